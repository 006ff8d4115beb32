// The I/O-handle abstraction under every connection: "start a transfer, wait
// for it in slices, cancel it at the deadline, collect its result", the model
// the connection base is written in (overlapped transfers on Windows).
//
// A handle owns one OS channel (a socket or device fd, a claimed USB
// interface) and is closed by its destructor. Each transfer is its own
// object, local to one Read or Write call, so a read and a write may run on
// one handle at the same time. A transfer must not outlive its handle, and
// its buffer stays in use until the transfer has ended (completed, failed,
// or cancelled and collected).
#pragma once

#include <memory>

#include "platform/WinTypes.h"
#include "platform/utils/Progress.h"
#include "platform/winapi/UniqueFd.h"
#include "platform/winapi/UniqueSocket.h"

namespace ZRIOStack {

class IIOTransfer {
public:
    virtual ~IIOTransfer() = default;
    // Waits up to `ms` for the transfer to end: WAIT_OBJECT_0 when it ended
    // (completed, failed or cancelled), WAIT_TIMEOUT, or WAIT_FAILED.
    virtual DWORD Wait(DWORD ms) = 0;
    // Waits for the end and answers true with the bytes moved, or false with
    // the error (ERROR_OPERATION_ABORTED when cancelled before any byte moved).
    virtual bool GetResult(ULONG* transferred, DWORD* error) = 0;
    // Asks a pending transfer to stop; false with the error when it cannot.
    virtual bool Cancel(DWORD* error) = 0;
};

// The per-call record of one transfer (the role of the overlapped record).
struct IOOverlapped {
    std::unique_ptr<IIOTransfer> transfer;  // set when the start answered ERROR_IO_PENDING
    DWORD error = ERROR_SUCCESS;            // error of a start that did not complete at once
};

// How the orderly end of a written stream went.
struct EndOfStream {
    enum class How {
        InOrder,  // the peer has every byte, the stream ended in order
        // The peer reset, yet may have all of it (sent, not confirmed):
        ResetAfterEnd,           // once the whole stream and its end went out (nothing unsent)
        ResetAfterAcknowledged,  // once it acknowledged every byte, the end not known to be out
        Reset,                   // with bytes unacknowledged, before the whole stream and its end were out
        Cut,                     // the stream was cut before its end (Cut): the close is a reset
        Stalled,                 // the peer acknowledged nothing for the time-out
        OutOfTime,               // the end's progress said stop (the transfer's bound or a stop)
        Failed,                  // the end could not be sent or its state read
    };
    How how = How::InOrder;
    ULONGLONG left = 0;  // bytes the peer had not acknowledged at the end
};

class IIOHandle {
public:
    virtual ~IIOHandle() = default;
    // Start one transfer. true: completed at once with *transferred bytes.
    // false: overlapped.error is ERROR_IO_PENDING (overlapped.transfer then
    // runs) or the failure.
    virtual bool StartRead(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped) = 0;
    virtual bool StartWrite(const BYTE* buffer, ULONG count, ULONG* transferred, IOOverlapped& overlapped) = 0;
    // True once the peer has closed the channel (a socket's FIN or hang-up).
    virtual bool IsPeerClosed() { return false; }
    // The channel carries one stream to the device and its caller reads
    // nothing from it. A socket reads and throws away what the device sent
    // whenever a write waits for room, and during the end (a socket closed
    // with unread bytes would reset its stream and drop the tail still
    // queued); a printer channel leaves it in the driver. The orderly end
    // waits until the device has every byte.
    virtual void SetWriteOnly() {}
    // The orderly end before the handle is closed. A socket is set
    // to close as a reset before its first byte is written; only this call
    // takes that back. A written socket in both directions is shut down at
    // once. A write-only one sends its end after the data, then waits for
    // the peer to acknowledge it (so every byte before it) and, when it
    // spoke, to end its side, and only then closes in order. The wait lasts
    // while the peer takes bytes: it ends when nothing was acknowledged for
    // `idleMs`, or when the progress given to SetEndProgress says stop. Any
    // answer but InOrder leaves the close a reset; a cut socket answers Cut.
    // A write-only printer channel waits up to `idleMs` for its last block
    // to be taken.
    virtual EndOfStream Shutdown(DWORD /*idleMs*/) { return {}; }
    // The sink the wait of a write-only stream's end asks between its
    // slices (null: none); it belongs to the thread that shuts down.
    virtual void SetEndProgress(ZRUtils::IProgress* /*progress*/) {}
    // Makes the coming close a cut the peer can tell from the end of a whole
    // transfer: a socket is reset (and no longer shut down in order), a
    // printer channel gets the printer class's soft reset. False when the
    // channel could not be told (the close still follows).
    virtual bool Cut() { return true; }
    // True while no transfer has been started on the channel.
    virtual bool IsUnused() const { return false; }
    // Takes what has already arrived, without waiting; 0 when nothing has
    // (or the handle cannot tell without waiting).
    virtual ULONG ReadArrived(BYTE* /*buffer*/, ULONG /*size*/) { return 0; }
};

// A character device opened non-blocking (the usblp printer channel, as the
// kernel facade's OpenFileAt opens it), driven through the kernel facade's
// descriptor operations. After end-of-stream a read stays pending (nothing
// more will come), so the caller's deadline ends it as a time-out.
std::unique_ptr<IIOHandle> MakeFdIOHandle(ZRWinApi::CUniqueFd fd);
// The same over a connected non-blocking socket, through the sockets facade
// (errors in its numbering).
std::unique_ptr<IIOHandle> MakeSocketIOHandle(ZRWinApi::CUniqueSocket socket);

}  // namespace ZRIOStack
