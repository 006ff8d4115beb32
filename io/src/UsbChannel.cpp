/*
 * Opens USB device paths and moves bytes over a claimed vendor interface. OpenUsbPath strips the
 * class suffix from a path. It then either opens a printer-class node by name inside the usblp
 * folder and wraps the fd, or opens the named interface folder through the WinUSB facade and wraps
 * it in a CWinUsbChannel. Bytes on that channel move only through StartPipe. StartPipe issues a
 * pipe read or write with a CWinUsbTransfer's OVERLAPPED record; if the call goes pending, it
 * hands that transfer to the caller's IOOverlapped for waiting, collecting or cancelling.
 */
#include "UsbChannel.h"

#include <utility>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "platform/winapi/UniqueFd.h"

namespace ZRIOStack {

namespace {

// One pipe transfer through the WinUSB facade; its overlapped record lives
// here until the result is collected.
class CWinUsbTransfer : public IIOTransfer {
public:
    // Keeps the interface handle without freeing it; only the channel's destructor frees it.
    CWinUsbTransfer(WINUSB_INTERFACE_HANDLE usb, UCHAR pipeId) : m_usb(usb), m_pipeId(pipeId) {}
    ~CWinUsbTransfer() override
    {
        if (!m_pending) return;
        // Never leave a transfer behind that still writes into its buffer.
        ZRWinApi::g_pWinUsbApi->WinUsb_AbortPipe(m_usb, m_pipeId);
        DWORD moved = 0;
        // Blocks until the aborted transfer has finished, so neither the OVERLAPPED record nor the
        // caller's buffer is touched once this object is gone.
        ZRWinApi::g_pWinUsbApi->WinUsb_GetOverlappedResult(m_usb, &m_overlapped, &moved, TRUE);
    }
    CWinUsbTransfer(const CWinUsbTransfer&) = delete;
    CWinUsbTransfer& operator=(const CWinUsbTransfer&) = delete;

    LPOVERLAPPED Overlapped() { return &m_overlapped; }
    void SetPending() { m_pending = true; }

    DWORD Wait(DWORD ms) override
    {
        // A transfer that finished at once, or whose result was already collected, needs no wait.
        if (!m_pending) return WAIT_OBJECT_0;
        return ZRWinApi::g_pWinUsbApi->WaitForOverlapped(m_usb, &m_overlapped, ms);
    }

    bool GetResult(ULONG* transferred, DWORD* error) override
    {
        *transferred = m_moved;
        *error = m_error;
        // Only the first call after a pending start blocks to collect the outcome, and it clears
        // m_pending first, so later calls get the cached values. Example: aborted after 12 bytes
        // gives 12 and ERROR_SUCCESS, but aborted with 0 bytes stays a failure.
        if (m_pending) {
            DWORD moved = 0;
            m_pending = false;
            m_error = ZRWinApi::g_pWinUsbApi->WinUsb_GetOverlappedResult(m_usb, &m_overlapped, &moved, TRUE)
                          ? ERROR_SUCCESS
                          : ZRWinApi::GetLastError();
            m_moved = moved;
            // A transfer cancelled after some bytes moved reports those bytes.
            if (m_error == ERROR_OPERATION_ABORTED && m_moved > 0) m_error = ERROR_SUCCESS;
            *transferred = m_moved;
            *error = m_error;
        }
        return *error == ERROR_SUCCESS;
    }

    bool Cancel(DWORD* error) override
    {
        // With nothing pending there is nothing to abort, which counts as success; `error` is
        // written only when the abort fails.
        if (!m_pending || ZRWinApi::g_pWinUsbApi->WinUsb_AbortPipe(m_usb, m_pipeId)) return true;
        *error = ZRWinApi::GetLastError();
        return false;
    }

private:
    WINUSB_INTERFACE_HANDLE m_usb;
    UCHAR m_pipeId;
    OVERLAPPED m_overlapped{};
    bool m_pending = false;
    ULONG m_moved = 0;
    DWORD m_error = ERROR_SUCCESS;
};

}  // namespace

CWinUsbChannel::~CWinUsbChannel()
{
    ZRWinApi::g_pWinUsbApi->WinUsb_Free(m_usb);
}

bool CWinUsbChannel::StartPipe(UCHAR pipeId, BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped)
{
    *transferred = 0;
    // Created before the call because its OVERLAPPED record must outlive an operation that goes
    // pending.
    auto transfer = std::make_unique<CWinUsbTransfer>(m_usb, pipeId);
    ZRWinApi::IWinUsbApi* api = ZRWinApi::g_pWinUsbApi;
    // Bit 7 of the pipe id picks the direction: 0x81 reads, 0x01 writes.
    const BOOL done = (pipeId & 0x80)
                          ? api->WinUsb_ReadPipe(m_usb, pipeId, buffer, size, transferred, transfer->Overlapped())
                          : api->WinUsb_WritePipe(m_usb, pipeId, buffer, size, transferred, transfer->Overlapped());
    // Finished at once: the transfer was never marked pending, so its destructor aborts nothing.
    if (done) return true;
    overlapped.error = ZRWinApi::GetLastError();
    // Only a pending call hands its transfer over; any other error returns false with just
    // overlapped.error set.
    if (overlapped.error == ERROR_IO_PENDING) {
        transfer->SetPending();
        overlapped.transfer = std::move(transfer);
    }
    return false;
}

bool CWinUsbChannel::StartRead(BYTE*, ULONG, ULONG*, IOOverlapped& overlapped)
{
    overlapped.error = ERROR_INVALID_FUNCTION;
    return false;
}

bool CWinUsbChannel::StartWrite(const BYTE*, ULONG, ULONG*, IOOverlapped& overlapped)
{
    overlapped.error = ERROR_INVALID_FUNCTION;
    return false;
}

UsbEnvironment& GetUsbEnvironment()
{
    static UsbEnvironment environment;
    return environment;
}

std::unique_ptr<IIOHandle> OpenUsbPath(const std::wstring& path, DWORD* error)
{
    *error = ERROR_SUCCESS;
    std::wstring target = path;
    // Cuts from the last "#{": "usblp:lp0#{X}" becomes "usblp:lp0", and a path without one stays
    // as is.
    size_t classStart = target.rfind(L"#{");
    if (classStart != std::wstring::npos) target.erase(classStart);
    // A name must not leave its folder.
    auto invalid = [](const std::wstring& name) {
        return name.empty() || name.find(L'/') != std::wstring::npos || name == L"." || name == L"..";
    };
    UsbEnvironment& environment = GetUsbEnvironment();
    if (target.rfind(L"usblp:", 0) == 0) {
        // Both prefixes are 6 characters, so this leaves only the name.
        std::wstring name = target.substr(6);
        if (invalid(name)) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        ZRWinApi::CUniqueFd folder(
            ZRWinApi::g_pKernelApi->OpenFolder(ZRUtils::Utf8ToWide(environment.usblpDir).c_str()));
        // Opening relative to the folder handle keeps the name inside that folder. If the folder
        // fails to open, fd stays -1 and the error comes from that failed open.
        ZRWinApi::CUniqueFd fd(
            folder.IsValid() ? ZRWinApi::g_pKernelApi->OpenFileAt(folder.Get(), ZRUtils::WideToUtf8(name).c_str(),
                                                                  GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING)
                             : -1);
        if (!fd.IsValid()) {
            // A printer channel another program holds open is a sharing
            // violation, as opening a busy device reports it on Windows.
            *error = ZRWinApi::GetLastError();
            if (*error == ERROR_BUSY) *error = ERROR_SHARING_VIOLATION;
            return nullptr;
        }
        return MakeFdIOHandle(std::move(fd));
    }
    if (target.rfind(L"usbif:", 0) == 0) {
        std::wstring name = target.substr(6);
        if (invalid(name)) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        const std::wstring folder = ZRUtils::Utf8ToWide(environment.sysfsDevicesDir) + L"/" + name;
        WINUSB_INTERFACE_HANDLE usb = INVALID_WINUSB_INTERFACE_HANDLE;
        if (!ZRWinApi::g_pWinUsbApi->OpenInterface(folder.c_str(), &usb)) {
            *error = ZRWinApi::GetLastError();
            return nullptr;
        }
        return std::make_unique<CWinUsbChannel>(usb);
    }
    *error = ERROR_PATH_NOT_FOUND;
    return nullptr;
}

}  // namespace ZRIOStack
