// One channel to one printer: opened and closed in nested sessions, read and
// written in raw bytes with deadlines, with a read lock and a write lock that
// its users hold around their reads and writes.
//
// Reference counted through IDisposable: every connection is handed out with
// one reference held by the receiver, who releases it with Dispose.
// Any thread may call a connection. Read and Write take no lock themselves:
// callers hold the write lock while writing and the read lock while reading.
#pragma once

#include <vector>

#include "platform/WinTypes.h"
#include "platform/utils/Disposable.h"
#include "platform/utils/Progress.h"

namespace ZRDeviceManager {
class IDevice;
}

namespace ZRIOStack {

class CAnswerDumps;
class IHTTPClient;
class IHTTPNavigateParams;

enum DeviceConnectionType : int {
    DeviceConnectionType_None = 0,
    DeviceConnectionType_USB = 1,
    DeviceConnectionType_Network = 2,
    DeviceConnectionType_TestStub = 4,
};

class IDeviceConnection : public virtual IDisposable {
public:
    virtual ~IDeviceConnection() = default;

    // A new connection to the same place with one reference, or null. The
    // network kinds make the HTTPS kind when `secure` is true; the USB
    // connection ignores the flag; the test stub answers itself.
    virtual IDeviceConnection* Clone(bool secure) = 0;
    // No effect, result 0, in every connection class.
    virtual HRESULT Initialize(const wchar_t* text, ZRUtils::IProgress* progress) = 0;
    // Binds to a device and the function types it may use (caller's order of preference).
    virtual HRESULT Initialize(ZRDeviceManager::IDevice* device, const std::vector<DWORD>& functionTypes) = 0;
    // Binds to an address: network "host[:port]", USB a device path.
    virtual HRESULT Initialize(const wchar_t* address) = 0;
    // True when the connection carries HTTP itself (the HTTPS connection).
    virtual bool SupportsNavigate() = 0;
    virtual HRESULT Navigate(IHTTPNavigateParams* params, IHTTPClient* client, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT Open(ZRUtils::IProgress* progress) = 0;
    virtual bool IsOpen() = 0;
    // Ends one session; the last one closes the channel in order. A plain
    // network connection's socket is set to close as a reset (linger 0)
    // before its first byte is written and only this close undoes that, so
    // every other end of a stream written to, the death of the process by
    // SIGKILL included, reaches the peer as a reset.
    virtual HRESULT Close() = 0;
    // Ends every session and closes the channel as a cut, for a transfer
    // that ended before its last byte: the peer can tell it from a whole
    // one. A plain network connection is reset (no orderly end of stream
    // after the bytes already sent); the HTTPS connection has no channel of
    // its own to cut and closes its session in order; a USB printer channel
    // gets the printer class's soft reset first, where the kernel offers it.
    virtual HRESULT Abort() = 0;
    // The connection carries one stream to the device and its caller reads
    // nothing: a plain network connection throws away what the device sends
    // (unread, it would turn the close into a reset that drops the tail of
    // the stream), and its last Close succeeds only once the device has
    // acknowledged every byte, waiting for that (while the device takes
    // bytes, until nothing moved for the write time-out) and for the end of
    // a device that spoke; a device that did not acknowledge is reset and
    // Close answers the failure, as for one that reset the stream with bytes
    // unacknowledged while part of it or its end was still unsent. One that
    // reset the stream once it acknowledged every byte (whether or not its
    // end went out), or once all of it and its end went out, may have it,
    // unconfirmed: Close answers IOResult_EndNotConfirmed. A USB printer
    // channel leaves what the device sends in the driver; its last Close
    // waits up to the write time-out for the last block to be taken.
    virtual void SetWriteOnly() {}
    virtual void LockRead() = 0;
    virtual void UnlockRead() = 0;
    virtual void LockWrite() = 0;
    virtual void UnlockWrite() = 0;
    // Read returns as soon as at least one byte arrived; a caller that needs
    // a whole block loops. Write succeeds only when all `count` bytes went;
    // otherwise it answers the time-out, cancel or failure code with the
    // bytes that did go in *bytesWritten. `progress` may be null.
    virtual HRESULT Read(BYTE* buffer, ULONG bufferSize, ULONG* bytesRead, ZRUtils::IProgress* progress) = 0;
    virtual HRESULT Write(const BYTE* buffer, ULONG count, ULONG* bytesWritten, ZRUtils::IProgress* progress) = 0;
    // What the last Close of a write-only stream asks while it waits for
    // the device to take the rest (null: nothing): a false answer ends the
    // wait, the close is a reset and Close answers the failure, unless the
    // device has already acknowledged every byte. The caller's thread
    // closes, and `progress` outlives that Close.
    virtual void SetEndProgress(ZRUtils::IProgress* progress) { (void)progress; }
    virtual DeviceConnectionType GetConnectionType() = 0;
    virtual const wchar_t* GetAddress() = 0;
    virtual const wchar_t* GetPort() = 0;
    virtual void SetPort(const wchar_t* port) = 0;
    virtual const wchar_t* GetServiceAddress() = 0;
    // Milliseconds; new values apply from the next deadline or wait slice.
    virtual ULONG GetOpenTimeout() = 0;
    virtual void SetOpenTimeout(ULONG ms) = 0;
    virtual ULONG GetReadTimeout() = 0;
    virtual void SetReadTimeout(ULONG ms) = 0;
    virtual ULONG GetWriteTimeout() = 0;
    virtual void SetWriteTimeout(ULONG ms) = 0;
    virtual ULONG GetReadWaitInterval() = 0;
    virtual void SetReadWaitInterval(ULONG ms) = 0;
    virtual ULONG GetWriteWaitInterval() = 0;
    virtual void SetWriteWaitInterval(ULONG ms) = 0;

    // For io's own HTTP client, under the read lock. The holder of this
    // connection's trace dumps, where the client holds an answer's reads
    // until its body is known; null when the connection dumps nothing.
    virtual CAnswerDumps* AnswerDumps() { return nullptr; }
    // Throws away, without waiting, what has already arrived on a channel
    // that has carried nothing yet or whose last answer was read to its end
    // (`lastAnswerWhole`); false when the channel cannot tell or do that.
    virtual bool DropStaleBytes(bool lastAnswerWhole)
    {
        (void)lastAnswerWhole;
        return false;
    }
};

}  // namespace ZRIOStack
