/*
 * Connects to a USB device by a device path that is either given directly or found through a
 * device manager's functions. It locks each channel with a named kernel event so that a second
 * holder gets IOError_Busy. Open and Close count sessions under a recursive mutex, because Open
 * reaches Init, and Init calls Cleanup and Close on the same thread. Paths that contain a listed
 * WinUSB class send I/O to bulk pipes; other paths use the base class handle. Paths of the printer
 * class get a 2048-byte shadow buffer, which lets small reads be served from one full-size device
 * read.
 */
#include "CIOUSB.h"

#include <cstring>
#include <cwctype>
#include <new>

#include "IOLog.h"
#include "UsbChannel.h"
#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDeviceFunction.h"
#include "devicemanager/IUSBDevice.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

ZR_LOG_SOURCE_FILE(ZRIOStack::IOUSBLogModule)

using ZRLogging::LOG_DEBUG;
using ZRLogging::LOG_ERROR;

namespace ZRIOStack {

namespace {
constexpr ULONG ShadowBufferSize = 2048;
const wchar_t* const WinUsbClasses[] = {
    L"afb4b8b5-6712-4af4-9c8e-127a201138d7",
    L"03ed8e60-777a-48c8-903e-73a76923f00a",
    L"4e5b5531-ac60-4623-8672-bd70f28de4cc",
};
const wchar_t PrinterClass[] = L"{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";

// Paths and class strings are compared in lower case, so a path matches a class string whatever
// its case.
std::wstring Lower(std::wstring text)
{
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}
}  // namespace

// ---- shadow buffer ----------------------------------------------------------

bool CIOUSB::ShadowBuffer::Allocate(ULONG size)
{
    Free();
    // Allocation uses nothrow, so a failure gives false rather than an exception, and the buffer
    // stays freed.
    storage = new (std::nothrow) BYTE[size];
    if (!storage) return false;
    capacity = size;
    return true;
}

void CIOUSB::ShadowBuffer::Free()
{
    delete[] storage;
    storage = nullptr;
    capacity = position = end = 0;
}

HRESULT CIOUSB::ShadowBuffer::CopyData(BYTE* buffer, ULONG size, ULONG* copied)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::ShadowBuffer::CopyData");
    if (!buffer || !copied || !storage) return zrLog.SetResult(IOError_Fail);
    // Only the unread part, end minus position, is handed out, and the position moves past it.
    ULONG amount = std::min(size, end - position);
    if (amount > 0) std::memcpy(buffer, storage + position, amount);
    position += amount;
    *copied = amount;
    return S_OK;
}

// ---- connection ---------------------------------------------------------------

CIOUSB::CIOUSB() : CIOCommon(0, 8000, 8000)
{
    // The auto-reset error event starts unsignaled; IsOpen treats a signaled event as a lost
    // connection.
    m_hErrorEvent = ZRWinApi::g_pKernelApi->CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_hErrorEvent) {
        ZR_LOG_NOSCOPE(LOG_ERROR, L"Unable to create event (%d)", ZRWinApi::GetLastError());
        // With no event, IsOpen reports open whenever a handle exists.
        m_hErrorEvent = INVALID_HANDLE_VALUE;
    }
}

CIOUSB::~CIOUSB()
{
    Cleanup();
}

IDeviceConnection* CIOUSB::Clone(bool)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::Clone");
    auto* clone = new (std::nothrow) CIOUSB();
    if (!clone) return nullptr;
    // A clone repeats the setup: with the same device and kept function types if it has a device,
    // otherwise with the same path. A failed setup deletes the clone and returns null.
    HRESULT hr = m_device ? clone->Initialize(m_device, m_functionTypes) : clone->Initialize(m_path.c_str());
    if (hr != S_OK) {
        delete clone;
        return nullptr;
    }
    clone->AddRef();
    return clone;
}

HRESULT CIOUSB::Initialize(const wchar_t*, ZRUtils::IProgress*)
{
    return S_OK;
}

HRESULT CIOUSB::Initialize(ZRDeviceManager::IDevice* device, const std::vector<DWORD>& functionTypes)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::Initialize");
    if (!device || functionTypes.empty()) return zrLog.SetResult(IOError_Fail);
    ZRDeviceManager::IUSBDevice* usb = nullptr;
    if (device->QueryUSBDevice(&usb) != S_OK || !usb) return zrLog.SetResult(IOError_Fail);
    m_device = usb;
    m_functionTypes.clear();
    for (DWORD type : functionTypes) {
        ZRDeviceManager::IDeviceFunction* function = nullptr;
        // Only the function types the device reports are kept, in the caller's order; LockChannel
        // later tries them in that order.
        if (usb->GetFunction(type, &function) == S_OK) m_functionTypes.push_back(type);
    }
    m_selectedType = 0;
    if (m_functionTypes.empty()) return zrLog.SetResult(IOError_Fail);
    return S_OK;
}

HRESULT CIOUSB::Initialize(const wchar_t* address)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::Initialize");
    m_device = nullptr;
    m_selectedType = 0;
    return zrLog.SetResult(Init(address));
}

HRESULT CIOUSB::Init(const wchar_t* path)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::Init");
    if (!path || !*path) return zrLog.SetResult(IOError_Fail);
    // Cleanup ends all sessions, closes the handle and releases the channel lock before the path
    // changes.
    Cleanup();
    m_path = path;
    ZR_LOG(LOG_DEBUG, L"CIOUSB address is %s", m_path.c_str());
    std::wstring lower = Lower(m_path);
    m_winUsb = false;
    for (const wchar_t* guid : WinUsbClasses)
        if (lower.find(guid) != std::wstring::npos) m_winUsb = true;
    if (m_winUsb) ZR_LOG(LOG_DEBUG, L"WinUSB IO detected");
    m_shadow.Free();
    // The shadow buffer exists only for printer-class paths; without it, Read goes straight to the
    // base class.
    if (lower.find(Lower(PrinterClass)) != std::wstring::npos && !m_shadow.Allocate(ShadowBufferSize))
        return zrLog.SetResult(IOError_Fail);
    return S_OK;
}

const wchar_t* CIOUSB::GetServiceAddress()
{
    return m_path.empty() ? nullptr : m_path.c_str();
}

void CIOUSB::FreeWinUsb()
{
    m_winUsbInterface = nullptr;
    m_bulkIn = m_bulkOut = 0;
}

void CIOUSB::CloseHandle()
{
    FreeWinUsb();
    m_hIO.reset();
}

bool CIOUSB::IsOpen()
{
    if (!HasHandle()) return false;
    if (m_hErrorEvent == INVALID_HANDLE_VALUE) return true;
    // A zero timeout makes this a poll that does not block; if the auto-reset event was signaled,
    // the wait also clears it.
    return ZRWinApi::g_pKernelApi->WaitForSingleObject(m_hErrorEvent, 0) != WAIT_OBJECT_0;
}

HRESULT CIOUSB::Open(ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::Open");
    ZRUtils::CProgressAggregator aggregator(progress, 2);
    std::lock_guard<std::recursive_mutex> guard(m_openLock);

    if (HasHandle()) {
        if (!IsOpen()) CloseHandle();
        if (HasHandle()) {
            // A live handle with a count of zero or less is set to 0 first, so this Open counts as
            // one session.
            if (m_sessionCount <= 0) {
                ZR_LOG(LOG_DEBUG, L"Open called, m_hio != INVALID_HANDLE_VALUE, but m_lSessionCount = %d",
                       m_sessionCount);
                m_sessionCount = 0;
            }
            ++m_sessionCount;
            ZR_LOG(LOG_DEBUG, L"Open success, session count %d", m_sessionCount);
            return S_OK;
        }
    }

    HRESULT hr = S_OK;
    if (m_device) {
        HRESULT refresh = m_device->Refresh(&aggregator);
        if (refresh != S_OK) {
            ZR_LOG(LOG_ERROR, L"Failed to refresh device (%d)", refresh);
            // Device manager errors are mapped to connection errors before they are returned.
            hr = MapDeviceManagerError(refresh);
        } else if (!aggregator.Step(0)) {
            hr = IOError_Cancelled;
        } else {
            ZRDeviceManager::IDeviceFunction* function = nullptr;
            // With a device, LockChannel sets m_path through Init; with an address, m_path was set
            // earlier by Initialize.
            hr = LockChannel(&function);
        }
    }
    if (hr == S_OK && m_path.empty()) hr = IOError_Fail;
    if (hr == S_OK && !aggregator.Step(0)) hr = IOError_Cancelled;
    if (hr == S_OK) {
        DWORD error = 0;
        m_hIO = OpenUsbPath(m_path, &error);
        if (!m_hIO) {
            ZR_LOG(LOG_ERROR, L"CreateFile failed with err = %d", error);
            hr = IOError_Fail;
        } else if (m_writeOnly) {
            m_hIO->SetWriteOnly();
        }
    }
    if (hr != S_OK) {
        // Any failure frees the handle and the channel lock, so a failed Open leaves nothing held.
        Cleanup();
        return zrLog.SetResult(hr);
    }

    if (m_winUsb) {
        // The vendor interface was claimed by the open; find its bulk pipes.
        m_winUsbInterface = dynamic_cast<CWinUsbChannel*>(m_hIO.get());
        USB_INTERFACE_DESCRIPTOR setting{};
        if (m_winUsbInterface &&
            ZRWinApi::g_pWinUsbApi->WinUsb_QueryInterfaceSettings(m_winUsbInterface->Interface(), 0, &setting)) {
            for (UCHAR index = 0; index < setting.bNumEndpoints; ++index) {
                WINUSB_PIPE_INFORMATION pipe{};
                if (!ZRWinApi::g_pWinUsbApi->WinUsb_QueryPipe(m_winUsbInterface->Interface(), 0, index, &pipe) ||
                    pipe.PipeType != UsbdPipeTypeBulk)
                    continue;
                // Bit 0x80 of a USB endpoint address marks the IN direction, so such pipes are
                // used for reads and the others for writes.
                if (pipe.PipeId & 0x80)
                    m_bulkIn = pipe.PipeId;
                else
                    m_bulkOut = pipe.PipeId;
            }
        }
    }
    ++m_sessionCount;
    ZR_LOG(LOG_DEBUG, L"Open success, session count %d", m_sessionCount);
    // The event is cleared so that an error from a previous session does not mark this one closed.
    if (m_hErrorEvent != INVALID_HANDLE_VALUE) ZRWinApi::g_pKernelApi->ResetEvent(m_hErrorEvent);
    return S_OK;
}

HRESULT CIOUSB::Close()
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::Close");
    std::lock_guard<std::recursive_mutex> guard(m_openLock);
    if (HasHandle()) {
        --m_sessionCount;
        ZR_LOG(LOG_DEBUG, L"Close entered with valid m_hIO handle.  SessionCount has been decremented to %d",
               m_sessionCount);
        if (m_sessionCount < 0) {
            ZR_LOG(LOG_DEBUG, L"Entered CIOUSB::Close with a valid IO handle, but m_lSessionCount now equals %d",
                   m_sessionCount);
            m_sessionCount = 0;
        }
    }
    bool ended = true;
    // Only the last Close of a session releases the handle and the channel lock; earlier ones only
    // lower the count.
    if (m_sessionCount == 0) {
        // A write-only channel closes once the printer took the last block;
        // one that did not take it in time gets the soft reset.
        if (HasHandle() && m_writeOnly && m_hIO->Shutdown(m_writeTimeout).how != EndOfStream::How::InOrder) {
            ended = false;
            ZR_LOG(LOG_ERROR, L"The printer did not take the last block within %lu ms; the channel is reset",
                   m_writeTimeout);
            m_hIO->Cut();
        }
        if (HasHandle()) CloseHandle();
        UnlockChannelObject();
    }
    // A channel that had to be reset reports IOError_Fail, even though it is closed.
    return ended ? S_OK : zrLog.SetResult(IOError_Fail);
}

void CIOUSB::Cleanup()
{
    std::lock_guard<std::recursive_mutex> guard(m_openLock);
    // With the count forced to 0, Close lowers it to -1, clamps it back to 0, and so ends every
    // session at once.
    m_sessionCount = 0;
    Close();
}

HRESULT CIOUSB::LockChannel(ZRDeviceManager::IDeviceFunction** out)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::LockChannel");
    *out = nullptr;
    HRESULT hr = IOError_Fail;
    for (DWORD type : m_functionTypes) {
        ZRDeviceManager::IDeviceFunction* function = nullptr;
        HRESULT found = m_device->GetFunction(type, &function);
        // A function reported as not present stops the search with Error_DeviceNotInstalled; other
        // lookup or Init failures go on to the next type.
        if (found == ZRDeviceManager::DMError_NotPresent) {
            hr = Error_DeviceNotInstalled;
            break;
        }
        if (found != S_OK || !function) continue;
        *out = function;
        hr = Init(function->GetAddress().c_str());
        if (hr != S_OK) continue;
        std::wstring name = L"Global\\" + m_path;
        // Index 7 skips the "Global\" prefix, so only the backslashes in the path become '#': a
        // path a\b\c gives "Global\a#b#c".
        for (size_t i = 7; i < name.size(); ++i)
            if (name[i] == L'\\') name[i] = L'#';
        if (LockChannelObject(name) != S_OK) {
            hr = IOError_Busy;
            continue;
        }
        DWORD error = 0;
        // This test open only checks that the path opens and is closed at once; Open makes the
        // real one.
        std::unique_ptr<IIOHandle> probe = OpenUsbPath(m_path, &error);
        if (probe) {
            probe.reset();
            m_selectedType = static_cast<int>(type);
            hr = S_OK;
            break;
        }
        ZR_LOG(LOG_ERROR, L"CreateFile failed with err = %d", error);
        UnlockChannelObject();
    }
    return zrLog.SetResult(hr);
}

HRESULT CIOUSB::LockChannelObject(const std::wstring& name)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::LockChannelObject");
    if (m_channelLock.Get()) {
        ZR_LOG(LOG_ERROR, L"Entered MutexThread with a non-NULL mutex handle!");
        UnlockChannelObject();
    }
    // Access is limited by the kernel-object layer's per-user folder, so no
    // security descriptor is built: there is no way to end up "locked"
    // without a lock object.
    ZRWinApi::CUniqueHandle event(ZRWinApi::g_pKernelApi->CreateEventW(nullptr, FALSE, TRUE, name.c_str()));
    // The error is read right after creation, before another call can change it.
    DWORD error = ZRWinApi::GetLastError();
    if (!event.Get()) {
        ZR_LOG(LOG_ERROR, L"CreateMutex failed with error (%d)", error);
        return zrLog.SetResult(IOError_Busy);
    }
    // An existing event of this name means another holder has the channel, so it counts as busy.
    if (error == ERROR_ALREADY_EXISTS) {
        ZR_LOG(LOG_ERROR, L"CreateMutex failed with error ERROR_ALREADY_EXISTS");
        return zrLog.SetResult(IOError_Busy);
    }
    // The lock lasts as long as this handle is held; UnlockChannelObject releases it.
    m_channelLock = std::move(event);
    return S_OK;
}

void CIOUSB::UnlockChannelObject()
{
    m_channelLock.Reset();
}

bool CIOUSB::WriteImpl(const BYTE* buffer, ULONG count, ULONG* transferred, IOOverlapped& overlapped)
{
    if (m_winUsb) {
        if (!m_winUsbInterface) {
            overlapped.error = ERROR_INVALID_HANDLE;
            return false;
        }
        // StartPipe takes a non-const buffer, so the write buffer is cast; writes use the OUT bulk
        // pipe found in Open.
        return m_winUsbInterface->StartPipe(m_bulkOut, const_cast<BYTE*>(buffer), count, transferred, overlapped);
    }
    return CIOCommon::WriteImpl(buffer, count, transferred, overlapped);
}

bool CIOUSB::ReadImpl(BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped)
{
    if (m_winUsb) {
        if (!m_winUsbInterface) {
            overlapped.error = ERROR_INVALID_HANDLE;
            return false;
        }
        return m_winUsbInterface->StartPipe(m_bulkIn, buffer, size, transferred, overlapped);
    }
    return CIOCommon::ReadImpl(buffer, size, transferred, overlapped);
}

HRESULT CIOUSB::Read(BYTE* buffer, ULONG bufferSize, ULONG* bytesRead, ZRUtils::IProgress* progress)
{
    ZR_LOG_SCOPE(L"ZRIOStack::CIOUSB::Read");
    if (!buffer || !bytesRead) {
        ZR_LOG(LOG_ERROR, L"CIOUSB::Read called with NULL pointer(s).");
        return zrLog.SetResult(IOError_Fail);
    }
    *bytesRead = 0;
    if (!m_shadow.storage) {
        ZR_LOG(LOG_DEBUG, L"CIOUSB::Read: shadow buffer not active, delegating call to base class");
        // Without a shadow buffer, every read goes straight to the device.
        return zrLog.SetResult(CIOCommon::Read(buffer, bufferSize, bytesRead, progress));
    }
    // Bytes left from an earlier fill are served first without a device read: if 1500 bytes came
    // in for a 512-byte request, the next two calls get 512 and 476.
    if (m_shadow.position < m_shadow.end) {
        ZR_LOG(LOG_DEBUG, L"CIOUSB::Read: using shadow buffer to satisfy request");
        return zrLog.SetResult(m_shadow.CopyData(buffer, bufferSize, bytesRead));
    }
    // A request smaller than 2048 bytes fills the whole shadow buffer from the device and takes
    // its share from there.
    if (bufferSize < m_shadow.capacity) {
        ZR_LOG(LOG_DEBUG, L"CIOUSB::Read: filling shadow buffer");
        m_shadow.position = m_shadow.end = 0;
        ULONG filled = 0;
        HRESULT hr = CIOCommon::Read(m_shadow.storage, m_shadow.capacity, &filled, progress);
        if (hr != S_OK) return zrLog.SetResult(hr);
        m_shadow.end = filled;
        return zrLog.SetResult(m_shadow.CopyData(buffer, bufferSize, bytesRead));
    }
    // A request at least as large as the shadow buffer reads into the caller's buffer directly.
    ZR_LOG(LOG_DEBUG, L"CIOUSB::Read: requested size sufficient, delegating call to base class");
    return zrLog.SetResult(CIOCommon::Read(buffer, bufferSize, bytesRead, progress));
}

}  // namespace ZRIOStack
