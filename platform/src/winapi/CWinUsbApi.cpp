// The vendor USB pipes facade over libusb-1.0: asynchronous bulk transfers,
// completed while a caller handles libusb's events and stopped with
// libusb_cancel_transfer. The library is set up on first use; without it
// every open fails, as the facade does on Windows without its library.
#include <libusb.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/utils/StringUtils.h"
#include "platform/winapi/IWinUsbApi.h"
#include "platform/winapi/KernelObjects.h"

namespace ZRWinApi {

namespace {

// Maps libusb return codes to the Win32 errors that callers of this facade test. Any code not
// listed, such as LIBUSB_ERROR_IO or LIBUSB_ERROR_PIPE, becomes ERROR_READ_FAULT, and this holds
// for writes as well as reads.
DWORD LibUsbToWin32(int code)
{
    switch (code) {
    case LIBUSB_SUCCESS: return ERROR_SUCCESS;
    case LIBUSB_ERROR_ACCESS: return ERROR_ACCESS_DENIED;
    case LIBUSB_ERROR_NO_DEVICE: return ERROR_DEVICE_NOT_CONNECTED;
    case LIBUSB_ERROR_NOT_FOUND: return ERROR_FILE_NOT_FOUND;
    case LIBUSB_ERROR_BUSY: return ERROR_SHARING_VIOLATION;
    case LIBUSB_ERROR_TIMEOUT: return ERROR_TIMEOUT;
    case LIBUSB_ERROR_NO_MEM: return ERROR_NOT_ENOUGH_MEMORY;
    case LIBUSB_ERROR_INVALID_PARAM: return ERROR_INVALID_PARAMETER;
    default: return ERROR_READ_FAULT;
    }
}

// Maps a finished transfer's status to the error that GetOverlappedResult reports. A cancel from
// AbortPipe or WinUsb_Free shows up as ERROR_OPERATION_ABORTED; a stall, an overflow or any other
// status falls back to ERROR_READ_FAULT.
DWORD TransferStatusToWin32(int status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return ERROR_SUCCESS;
    case LIBUSB_TRANSFER_CANCELLED: return ERROR_OPERATION_ABORTED;
    case LIBUSB_TRANSFER_TIMED_OUT: return ERROR_TIMEOUT;
    case LIBUSB_TRANSFER_NO_DEVICE: return ERROR_DEVICE_NOT_CONNECTED;
    default: return ERROR_READ_FAULT;
    }
}

// Sets the thread's last error and returns FALSE, so each failing path is a single return.
// StartPipe also ends its success path with it, because a submitted transfer reports FALSE with
// ERROR_IO_PENDING, as overlapped Win32 I/O does.
BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Reads the first whitespace-separated token of an attribute file and parses it in the given base.
// It fails when the file is missing or empty, or when characters are left over, e.g. "3x" in base
// 10. In base 16, "0a" gives 10.
bool ReadNumber(const std::string& file, int base, long* value)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) return false;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, base);
    return end && *end == '\0';
}

// Creates the single libusb context on the first call; the function-local static runs this once
// even when threads race. If libusb_init fails, the null result is kept for good, and every later
// OpenInterface fails with ERROR_DEVICE_NOT_CONNECTED without trying again.
libusb_context* Context()
{
    static libusb_context* context = [] {
        libusb_context* created = nullptr;
        return libusb_init(&created) == 0 ? created : nullptr;
    }();
    return context;
}

// One started transfer; the overlapped record's Internal points at it until
// the transfer is collected.
struct CPipeTransfer {
    // Owned by this record from StartPipe until GetOverlappedResult or WinUsb_Free frees both.
    libusb_transfer* transfer = nullptr;
    // An int because libusb's *_completed event functions take an int pointer as the flag that
    // ends their wait.
    int completed = 0;  // set by the completion callback while events are handled
};

// What a WINUSB_INTERFACE_HANDLE points at.
struct CUsbInterface {
    // The context returned by Context(); events are handled on it to finish this interface's
    // transfers.
    libusb_context* context;
    libusb_device_handle* device;
    // The interface number claimed at open and released in WinUsb_Free.
    int number;
    std::mutex lock;  // guards `pending`
    // Transfers that were submitted and not yet collected. AbortPipe searches this list by
    // endpoint, and WinUsb_Free cancels and drains whatever is left in it.
    std::vector<CPipeTransfer*> pending;
};

// Both null and INVALID_WINUSB_INTERFACE_HANDLE, which OpenInterface leaves behind on failure,
// give null here, so callers fail with ERROR_INVALID_HANDLE.
CUsbInterface* Interface(WINUSB_INTERFACE_HANDLE handle)
{
    if (!handle || handle == INVALID_WINUSB_INTERFACE_HANDLE) return nullptr;
    return static_cast<CUsbInterface*>(handle);
}

// Recovers the record that StartPipe stored in Internal. Once GetOverlappedResult has zeroed
// Internal, the same OVERLAPPED gives null and is rejected as an invalid parameter.
CPipeTransfer* Pending(LPOVERLAPPED overlapped)
{
    return overlapped ? reinterpret_cast<CPipeTransfer*>(overlapped->Internal) : nullptr;
}

// Runs on whichever thread is inside a libusb event-handling call. It only raises the flag;
// freeing is left to whoever collects the transfer.
void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer)
{
    static_cast<CPipeTransfer*>(transfer->user_data)->completed = 1;
}

// libusb_handle_events_completed may return after handling unrelated events, so the flag is
// checked again on each pass. StartPipe gives transfers no timeout, so this waits until the
// transfer completes, fails or is cancelled.
void WaitCompleted(CUsbInterface* usb, CPipeTransfer* pending)
{
    while (!pending->completed) libusb_handle_events_completed(usb->context, &pending->completed);
}

// Finds the alternate setting of the claimed interface.
const libusb_interface_descriptor* FindSetting(const libusb_config_descriptor* config, int number, UCHAR alternate)
{
    // Walks every interface and each of its alternate settings, and returns the first entry that
    // matches both numbers. It returns null when, for example, alternate 1 is asked for on an
    // interface that has only setting 0.
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& entry = config->interface[i];
        for (int a = 0; a < entry.num_altsetting; ++a) {
            const libusb_interface_descriptor& setting = entry.altsetting[a];
            if (setting.bInterfaceNumber == number && setting.bAlternateSetting == alternate) return &setting;
        }
    }
    return nullptr;
}

// Runs `use` on the alternate setting's descriptor; false with the last
// error set when the configuration or the setting cannot be read.
template <typename TUse>
BOOL WithSetting(WINUSB_INTERFACE_HANDLE handle, UCHAR alternate, TUse use)
{
    CUsbInterface* usb = Interface(handle);
    if (!usb) return Fail(ERROR_INVALID_HANDLE);
    libusb_config_descriptor* config = nullptr;
    const int rc = libusb_get_active_config_descriptor(libusb_get_device(usb->device), &config);
    if (rc != 0) return Fail(LibUsbToWin32(rc));
    const libusb_interface_descriptor* setting = FindSetting(config, usb->number, alternate);
    // The setting points into config, so `use` runs before the descriptor is freed; nothing taken
    // from the setting may be kept by reference after this call.
    const BOOL result = setting ? use(*setting) : Fail(ERROR_NO_MORE_ITEMS);
    libusb_free_config_descriptor(config);
    return result;
}

// Submits one bulk transfer in either direction and reports it as pending. The record goes into
// the OVERLAPPED's Internal and must be collected with WinUsb_GetOverlappedResult on the same
// handle. *transferred is only ever set to 0 here; the byte count comes at collection. libusb
// reads or fills the buffer directly, so the buffer has to stay valid until the transfer is
// collected.
BOOL StartPipe(WINUSB_INTERFACE_HANDLE handle, UCHAR pipeId, UCHAR* buffer, ULONG length, ULONG* transferred,
               LPOVERLAPPED overlapped)
{
    CUsbInterface* usb = Interface(handle);
    if (!usb) return Fail(ERROR_INVALID_HANDLE);
    // An OVERLAPPED is required because it is the only place the pending record is kept. A null
    // buffer is accepted only with length 0.
    if (!overlapped || (!buffer && length > 0)) return Fail(ERROR_INVALID_PARAMETER);
    if (transferred) *transferred = 0;
    auto* pending = new (std::nothrow) CPipeTransfer;
    // No isochronous packets are needed for bulk; the libusb allocation is skipped when the
    // record's allocation failed.
    libusb_transfer* transfer = pending ? libusb_alloc_transfer(0) : nullptr;
    if (!transfer) {
        delete pending;
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // A timeout of 0 means the transfer waits until it completes or is cancelled; the record
    // becomes the callback's user_data.
    libusb_fill_bulk_transfer(transfer, usb->device, pipeId, buffer, static_cast<int>(length), &OnTransferDone,
                              pending, 0);
    pending->transfer = transfer;
    // The lock is held across the submit and the push_back, so AbortPipe and WinUsb_Free never
    // walk the list while a submitted transfer is still missing from it.
    std::lock_guard<std::mutex> guard(usb->lock);
    const int rc = libusb_submit_transfer(transfer);
    if (rc != 0) {
        // libusb does not keep a transfer whose submission failed, so both objects are freed here
        // and the OVERLAPPED is left untouched.
        libusb_free_transfer(transfer);
        delete pending;
        return Fail(LibUsbToWin32(rc));
    }
    usb->pending.push_back(pending);
    overlapped->Internal = reinterpret_cast<ULONG_PTR>(pending);
    overlapped->InternalHigh = 0;
    return Fail(ERROR_IO_PENDING);
}

}  // namespace

class CWinUsbApi : public IWinUsbApi {
public:
    BOOL OpenInterface(LPCWSTR interfaceFolder, WINUSB_INTERFACE_HANDLE* interfaceHandle) override
    {
        if (!interfaceFolder || !interfaceHandle) return Fail(ERROR_INVALID_PARAMETER);
        *interfaceHandle = INVALID_WINUSB_INTERFACE_HANDLE;
        // "<devices>/1-4:1.1": the device is "<devices>/1-4".
        const std::string folder = ZRUtils::WideToUtf8(interfaceFolder);
        // Searching for ':' only after the last '/' ignores any colon in earlier path components.
        // The device folder is the text before that colon, and it supplies busnum and devnum;
        // bInterfaceNumber is read from the interface folder itself.
        const size_t slash = folder.rfind('/');
        const size_t colon = folder.find(':', slash == std::string::npos ? 0 : slash);
        if (colon == std::string::npos) return Fail(ERROR_FILE_NOT_FOUND);
        const std::string deviceFolder = folder.substr(0, colon);
        long bus = 0, address = 0, number = 0;
        // A missing or unparsable attribute is reported as ERROR_FILE_NOT_FOUND, the same as a
        // folder with no ':'.
        if (!ReadNumber(deviceFolder + "/busnum", 10, &bus) || !ReadNumber(deviceFolder + "/devnum", 10, &address) ||
            !ReadNumber(folder + "/bInterfaceNumber", 16, &number))
            return Fail(ERROR_FILE_NOT_FOUND);
        libusb_context* context = Context();
        if (!context) return Fail(ERROR_DEVICE_NOT_CONNECTED);
        libusb_device** list = nullptr;
        // A negative count, which means the listing failed, skips the loop and leaves rc as
        // LIBUSB_ERROR_NOT_FOUND.
        const ssize_t count = libusb_get_device_list(context, &list);
        libusb_device_handle* device = nullptr;
        int rc = LIBUSB_ERROR_NOT_FOUND;
        for (ssize_t i = 0; i < count; ++i) {
            // Bus and address name a device uniquely. The first match is opened and the loop
            // stops; a failed libusb_open leaves its own error in rc.
            if (libusb_get_bus_number(list[i]) == bus && libusb_get_device_address(list[i]) == address) {
                rc = libusb_open(list[i], &device);
                break;
            }
        }
        // Drops the list's device references; an opened handle keeps a reference of its own.
        if (list) libusb_free_device_list(list, 1);
        // When no device matched, rc is still LIBUSB_ERROR_NOT_FOUND, which becomes
        // ERROR_FILE_NOT_FOUND.
        if (rc != 0 || !device) return Fail(LibUsbToWin32(rc));
        // Lets libusb detach a kernel driver bound to the interface when it is claimed and
        // reattach it on release. The return value is ignored, so the claim is still attempted
        // where this is not supported.
        libusb_set_auto_detach_kernel_driver(device, 1);
        rc = libusb_claim_interface(device, static_cast<int>(number));
        // The record is created only after the claim succeeds; the two empty braces
        // value-initialize the mutex and the pending list.
        auto* usb =
            rc == 0 ? new (std::nothrow) CUsbInterface{context, device, static_cast<int>(number), {}, {}} : nullptr;
        // Undoes the open in reverse order: release only if the claim succeeded, then close. A
        // refused claim keeps its own mapped error, e.g. LIBUSB_ERROR_BUSY becomes
        // ERROR_SHARING_VIOLATION.
        if (!usb) {
            if (rc == 0) libusb_release_interface(device, static_cast<int>(number));
            libusb_close(device);
            return Fail(rc == 0 ? ERROR_NOT_ENOUGH_MEMORY : LibUsbToWin32(rc));
        }
        *interfaceHandle = usb;
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    }

    BOOL WinUsb_Free(WINUSB_INTERFACE_HANDLE interfaceHandle) override
    {
        CUsbInterface* usb = Interface(interfaceHandle);
        if (!usb) return Fail(ERROR_INVALID_HANDLE);
        // Never free a transfer libusb still holds: stop and collect the
        // ones nobody collected.
        std::vector<CPipeTransfer*> pending;
        {
            std::lock_guard<std::mutex> guard(usb->lock);
            // The list is taken out under the lock and drained without holding it, so the event
            // waits below do not hold the mutex that StartPipe, AbortPipe and GetOverlappedResult
            // take.
            pending.swap(usb->pending);
        }
        for (CPipeTransfer* transfer : pending) {
            // Only unfinished transfers are cancelled. Every transfer is then waited on, so its
            // callback has run before the transfer is freed.
            if (!transfer->completed) libusb_cancel_transfer(transfer->transfer);
            WaitCompleted(usb, transfer);
            libusb_free_transfer(transfer->transfer);
            delete transfer;
        }
        // Runs only once every listed transfer has been freed, so no transfer still refers to the
        // device being closed.
        libusb_release_interface(usb->device, usb->number);
        libusb_close(usb->device);
        delete usb;
        return TRUE;
    }

    // Copies the nine fields of the standard interface descriptor in USB order. A missing
    // alternate gives ERROR_NO_MORE_ITEMS, so a walk over alternates 0, 1, 2 and on stops with
    // that error at the first gap.
    BOOL WinUsb_QueryInterfaceSettings(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR alternateSetting,
                                       USB_INTERFACE_DESCRIPTOR* descriptor) override
    {
        if (!descriptor) return Fail(ERROR_INVALID_PARAMETER);
        return WithSetting(interfaceHandle, alternateSetting, [&](const libusb_interface_descriptor& setting) {
            *descriptor = {setting.bLength,
                           setting.bDescriptorType,
                           setting.bInterfaceNumber,
                           setting.bAlternateSetting,
                           setting.bNumEndpoints,
                           setting.bInterfaceClass,
                           setting.bInterfaceSubClass,
                           setting.bInterfaceProtocol,
                           setting.iInterface};
            return TRUE;
        });
    }

    BOOL WinUsb_QueryPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR alternateSetting, UCHAR pipeIndex,
                          WINUSB_PIPE_INFORMATION* pipeInformation) override
    {
        if (!pipeInformation) return Fail(ERROR_INVALID_PARAMETER);
        return WithSetting(interfaceHandle, alternateSetting, [&](const libusb_interface_descriptor& setting) {
            if (pipeIndex >= setting.bNumEndpoints) return Fail(ERROR_NO_MORE_ITEMS);
            // Endpoints are indexed from 0 within the setting. The low two bits of bmAttributes
            // hold the transfer type (0 control, 1 isochronous, 2 bulk, 3 interrupt), which is the
            // order USBD_PIPE_TYPE follows, so attributes 0x02 give a bulk pipe.
            const libusb_endpoint_descriptor& endpoint = setting.endpoint[pipeIndex];
            *pipeInformation = {static_cast<USBD_PIPE_TYPE>(endpoint.bmAttributes & 0x3), endpoint.bEndpointAddress,
                                endpoint.wMaxPacketSize, endpoint.bInterval};
            return TRUE;
        });
    }

    BOOL WinUsb_ReadPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer, ULONG bufferLength,
                         ULONG* lengthTransferred, LPOVERLAPPED overlapped) override
    {
        // Bit 7 of an endpoint address marks the IN direction, so a read from an OUT address such
        // as 0x02 is refused before anything is submitted.
        if (!(pipeId & 0x80)) return Fail(ERROR_INVALID_PARAMETER);
        return StartPipe(interfaceHandle, pipeId, buffer, bufferLength, lengthTransferred, overlapped);
    }

    BOOL WinUsb_WritePipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId, UCHAR* buffer, ULONG bufferLength,
                          ULONG* lengthTransferred, LPOVERLAPPED overlapped) override
    {
        // Writes need an address with bit 7 clear, e.g. 0x02 but not 0x81.
        if (pipeId & 0x80) return Fail(ERROR_INVALID_PARAMETER);
        return StartPipe(interfaceHandle, pipeId, buffer, bufferLength, lengthTransferred, overlapped);
    }

    // Cancels each listed transfer on the endpoint without waiting; cancellation finishes
    // asynchronously. Each cancelled transfer must still be collected with GetOverlappedResult,
    // which then reports ERROR_OPERATION_ABORTED. Any other cancel error returns at once, leaving
    // the remaining transfers on that endpoint untouched.
    BOOL WinUsb_AbortPipe(WINUSB_INTERFACE_HANDLE interfaceHandle, UCHAR pipeId) override
    {
        CUsbInterface* usb = Interface(interfaceHandle);
        if (!usb) return Fail(ERROR_INVALID_HANDLE);
        std::lock_guard<std::mutex> guard(usb->lock);
        for (CPipeTransfer* pending : usb->pending) {
            if (pending->transfer->endpoint != pipeId) continue;
            // Already finished (not found) is fine: the result is collected as it is.
            const int rc = libusb_cancel_transfer(pending->transfer);
            if (rc != 0 && rc != LIBUSB_ERROR_NOT_FOUND) return Fail(LibUsbToWin32(rc));
        }
        return TRUE;
    }

    BOOL WinUsb_GetOverlappedResult(WINUSB_INTERFACE_HANDLE interfaceHandle, LPOVERLAPPED overlapped,
                                    LPDWORD numberOfBytesTransferred, BOOL wait) override
    {
        CUsbInterface* usb = Interface(interfaceHandle);
        if (!usb) return Fail(ERROR_INVALID_HANDLE);
        CPipeTransfer* pending = Pending(overlapped);
        if (!pending || !numberOfBytesTransferred) return Fail(ERROR_INVALID_PARAMETER);
        // With wait FALSE, only the flag is checked, and the flag changes only while some thread
        // handles libusb events, e.g. in WaitForOverlapped. With wait TRUE, this call handles
        // events itself.
        if (!wait && !pending->completed) return Fail(ERROR_IO_INCOMPLETE);
        WaitCompleted(usb, pending);
        {
            std::lock_guard<std::mutex> guard(usb->lock);
            // Once the record is off the list, WinUsb_Free no longer sees it, so the record is
            // freed only here.
            std::erase(usb->pending, pending);
        }
        const libusb_transfer* transfer = pending->transfer;
        *numberOfBytesTransferred = static_cast<DWORD>(transfer->actual_length);
        const DWORD error = TransferStatusToWin32(transfer->status);
        // Clearing Internal makes a second collection of the same OVERLAPPED fail with
        // ERROR_INVALID_PARAMETER. InternalHigh carries the byte count, as in a Win32 overlapped
        // result.
        overlapped->Internal = 0;
        overlapped->InternalHigh = *numberOfBytesTransferred;
        libusb_free_transfer(pending->transfer);
        delete pending;
        // A failed or cancelled transfer still reports its partial count, e.g. the bytes received
        // before AbortPipe cancelled it.
        if (error != ERROR_SUCCESS) return Fail(error);
        return TRUE;
    }

    // Handles events once, for at most the given time, and collects nothing; WAIT_OBJECT_0 still
    // has to be followed by GetOverlappedResult.
    DWORD WaitForOverlapped(WINUSB_INTERFACE_HANDLE interfaceHandle, LPOVERLAPPED overlapped,
                            DWORD milliseconds) override
    {
        CUsbInterface* usb = Interface(interfaceHandle);
        CPipeTransfer* pending = Pending(overlapped);
        if (!usb || !pending) {
            SetLastError(usb ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (pending->completed) return WAIT_OBJECT_0;
        // The milliseconds are split into seconds and microseconds: 2500 ms gives {2, 500000}.
        timeval tv{static_cast<time_t>(milliseconds / 1000), static_cast<suseconds_t>((milliseconds % 1000) * 1000)};
        const int rc = libusb_handle_events_timeout_completed(usb->context, &tv, &pending->completed);
        if (rc != 0) {
            SetLastError(LibUsbToWin32(rc));
            return WAIT_FAILED;
        }
        // libusb can return before the period ends after handling other events, so WAIT_TIMEOUT
        // does not mean the whole period has passed.
        return pending->completed ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
};

namespace {
// constinit builds the object before any dynamic initialization, so the pointer below can be used
// from other static initializers.
constinit CWinUsbApi s_winUsbApi;
}  // namespace

IWinUsbApi* g_pWinUsbApi = &s_winUsbApi;

}  // namespace ZRWinApi
