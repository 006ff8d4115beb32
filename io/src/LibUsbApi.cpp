// The vendor USB channel over libusb-1.0: asynchronous bulk transfers,
// waited for with libusb's event handling and stopped with
// libusb_cancel_transfer.
#include <libusb.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "UsbChannel.h"

namespace ZRIOStack {

namespace {

// Maps a libusb error code to the Win32 error the connection layer works with; any code not listed
// here becomes ERROR_READ_FAULT, whatever the direction of the transfer.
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

// Maps the status libusb left in a finished transfer; a cancelled one becomes
// ERROR_OPERATION_ABORTED, the error IIOTransfer::GetResult promises for a transfer stopped before
// any byte moved.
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

// Parses the first whitespace-separated token of a file in the given base and fails when the file
// is unreadable or the token has trailing characters: "0a" fails in base 10 (parsing stops at 'a')
// but gives 10 in base 16. *value is written even when the answer is false.
bool ReadNumber(const std::string& file, int base, long* value)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text)) return false;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, base);
    return end && *end == '\0';
}

// One libusb context for the whole process, created on first use by a static initializer; if
// libusb_init fails, the null is kept and every later call answers null, so OpenInterface fails
// from then on.
libusb_context* Context()
{
    static libusb_context* context = [] {
        libusb_context* created = nullptr;
        return libusb_init(&created) == 0 ? created : nullptr;
    }();
    return context;
}

// Owns one submitted libusb_transfer; m_completed is set by OnDone, which libusb runs from inside
// its event handling, so Wait, GetResult and the destructor all drive events until that flag is
// set.
class CLibUsbTransfer : public IIOTransfer {
public:
    CLibUsbTransfer(libusb_context* context, libusb_transfer* transfer) : m_context(context), m_transfer(transfer)
    {
        // user_data points back at this object so the static callback can find it, so the object
        // must keep its address while the transfer is in flight; the heap allocation behind
        // overlapped.transfer keeps it there.
        m_transfer->user_data = this;
        m_transfer->callback = &CLibUsbTransfer::OnDone;
    }
    ~CLibUsbTransfer() override
    {
        if (!m_completed) {  // never free a transfer the kernel still holds
            // Cancelling and then handling events until the callback runs means libusb no longer
            // touches the transfer or its buffer when it is freed below.
            libusb_cancel_transfer(m_transfer);
            while (!m_completed) libusb_handle_events_completed(m_context, &m_completed);
        }
        libusb_free_transfer(m_transfer);
    }

    // On failure the flag is set so the destructor frees the transfer at once instead of
    // cancelling and waiting for a callback that will never come.
    bool Submit(DWORD* error)
    {
        int rc = libusb_submit_transfer(m_transfer);
        if (rc != 0) {
            m_completed = 1;
            *error = LibUsbToWin32(rc);
            return false;
        }
        return true;
    }

    DWORD Wait(DWORD ms) override
    {
        if (m_completed) return WAIT_OBJECT_0;
        // Splits the milliseconds into a timeval: 1500 becomes 1 s and 500000 µs. One round of
        // event handling may return before that time is up, so a WAIT_TIMEOUT here does not mean
        // the whole wait passed.
        timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        if (libusb_handle_events_timeout_completed(m_context, &tv, &m_completed) != 0) return WAIT_FAILED;
        return m_completed ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }

    bool GetResult(ULONG* transferred, DWORD* error) override
    {
        while (!m_completed) libusb_handle_events_completed(m_context, &m_completed);
        *transferred = static_cast<ULONG>(m_transfer->actual_length);
        // A transfer cancelled after some bytes moved reports those bytes.
        if (m_transfer->status == LIBUSB_TRANSFER_COMPLETED ||
            (m_transfer->status == LIBUSB_TRANSFER_CANCELLED && m_transfer->actual_length > 0)) {
            *error = ERROR_SUCCESS;
            return true;
        }
        *error = TransferStatusToWin32(m_transfer->status);
        return false;
    }

    // LIBUSB_ERROR_NOT_FOUND means the transfer is no longer in flight in libusb, so it counts as
    // success; the end is still collected through Wait or GetResult.
    bool Cancel(DWORD* error) override
    {
        if (m_completed) return true;
        int rc = libusb_cancel_transfer(m_transfer);
        if (rc != 0 && rc != LIBUSB_ERROR_NOT_FOUND) {
            *error = LibUsbToWin32(rc);
            return false;
        }
        return true;
    }

private:
    // Only flags the end; status and actual_length are read afterwards from the transfer itself.
    static void LIBUSB_CALL OnDone(libusb_transfer* transfer)
    {
        static_cast<CLibUsbTransfer*>(transfer->user_data)->m_completed = 1;
    }

    libusb_context* m_context;
    libusb_transfer* m_transfer;
    int m_completed = 0;
};

// Holds an open device handle with one claimed interface; the destructor releases the interface
// before closing the handle, and copying is deleted because a copy would release and close them
// twice.
class CLibUsbInterface : public IUsbInterface {
public:
    CLibUsbInterface(libusb_context* context, libusb_device_handle* handle, int interfaceNumber)
        : m_context(context), m_handle(handle), m_interface(interfaceNumber)
    {
    }
    ~CLibUsbInterface() override
    {
        libusb_release_interface(m_handle, m_interface);
        libusb_close(m_handle);
    }
    CLibUsbInterface(const CLibUsbInterface&) = delete;
    CLibUsbInterface& operator=(const CLibUsbInterface&) = delete;

    // Lists the endpoints of alternate setting 0 of the claimed interface number, each with its
    // address and the low two bits of bmAttributes (the USB transfer type, 2 for bulk). The list
    // is cleared first, and the answer is false when the configuration cannot be read or the
    // interface is not in it.
    bool QueryPipes(std::vector<UsbPipeInfo>& pipes) override
    {
        pipes.clear();
        libusb_config_descriptor* config = nullptr;
        if (libusb_get_active_config_descriptor(libusb_get_device(m_handle), &config) != 0) return false;
        bool found = false;
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& entry = config->interface[i];
            for (int a = 0; a < entry.num_altsetting; ++a) {
                const libusb_interface_descriptor& setting = entry.altsetting[a];
                if (setting.bInterfaceNumber != m_interface || setting.bAlternateSetting != 0) continue;
                found = true;
                for (int e = 0; e < setting.bNumEndpoints; ++e)
                    pipes.push_back({setting.endpoint[e].bEndpointAddress,
                                     static_cast<BYTE>(setting.endpoint[e].bmAttributes & 0x3)});
            }
        }
        libusb_free_config_descriptor(config);
        return found;
    }

    // Never completes at once: it answers false either with ERROR_IO_PENDING and the transfer in
    // overlapped, or with the failure. The buffer must stay valid until that transfer has ended.
    bool StartBulk(BYTE pipeId, BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped) override
    {
        *transferred = 0;
        libusb_transfer* raw = libusb_alloc_transfer(0);
        if (!raw) {
            overlapped.error = ERROR_NOT_ENOUGH_MEMORY;
            return false;
        }
        // A time-out of 0 gives the transfer no libusb limit, so only the caller's deadline and
        // Cancel end it; the null callback is replaced by the CLibUsbTransfer constructor.
        libusb_fill_bulk_transfer(raw, m_handle, pipeId, buffer, static_cast<int>(size), nullptr, nullptr, 0);
        auto transfer = std::make_unique<CLibUsbTransfer>(m_context, raw);
        DWORD error = 0;
        if (!transfer->Submit(&error)) {
            overlapped.error = error;
            return false;
        }
        overlapped.transfer = std::move(transfer);
        overlapped.error = ERROR_IO_PENDING;
        return false;
    }

    // The vendor channel moves bytes only through StartBulk on its pipes.
    bool StartRead(BYTE*, ULONG, ULONG*, IOOverlapped& overlapped) override
    {
        overlapped.error = ERROR_INVALID_FUNCTION;
        return false;
    }
    bool StartWrite(const BYTE*, ULONG, ULONG*, IOOverlapped& overlapped) override
    {
        overlapped.error = ERROR_INVALID_FUNCTION;
        return false;
    }

private:
    libusb_context* m_context;
    libusb_device_handle* m_handle;
    int m_interface;
};

class CLibUsbApi : public IUsbApi {
public:
    std::unique_ptr<IUsbInterface> OpenInterface(const std::string& interfaceDir, DWORD* error) override
    {
        libusb_context* context = Context();
        if (!context) {
            *error = ERROR_DEVICE_NOT_CONNECTED;
            return nullptr;
        }
        // "<devices>/1-4:1.1": the device is "<devices>/1-4".
        size_t slash = interfaceDir.rfind('/');
        // The colon is searched only after the last slash, so a colon earlier in the path is
        // ignored; with no colon the path names no interface.
        size_t colon = interfaceDir.find(':', slash == std::string::npos ? 0 : slash);
        if (colon == std::string::npos) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        std::string deviceDir = interfaceDir.substr(0, colon);
        long bus = 0, address = 0, number = 0;
        // busnum and devnum are decimal but bInterfaceNumber is hexadecimal, hence the different
        // bases.
        if (!ReadNumber(deviceDir + "/busnum", 10, &bus) || !ReadNumber(deviceDir + "/devnum", 10, &address) ||
            !ReadNumber(interfaceDir + "/bInterfaceNumber", 16, &number)) {
            *error = ERROR_FILE_NOT_FOUND;
            return nullptr;
        }
        libusb_device** list = nullptr;
        ssize_t count = libusb_get_device_list(context, &list);
        libusb_device_handle* handle = nullptr;
        int rc = LIBUSB_ERROR_NOT_FOUND;
        // A negative count (a failed list) skips the loop, leaving rc at LIBUSB_ERROR_NOT_FOUND,
        // which becomes ERROR_FILE_NOT_FOUND.
        for (ssize_t i = 0; i < count; ++i) {
            if (libusb_get_bus_number(list[i]) == bus && libusb_get_device_address(list[i]) == address) {
                rc = libusb_open(list[i], &handle);
                break;
            }
        }
        // Freeing the list with unref set is done after the open, because an opened handle holds
        // its own reference to the device.
        if (list) libusb_free_device_list(list, 1);
        if (rc != 0 || !handle) {
            *error = LibUsbToWin32(rc);
            return nullptr;
        }
        // Auto-detach lets the claim take an interface that a kernel driver is bound to; libusb
        // gives it back to that driver when the interface is released.
        libusb_set_auto_detach_kernel_driver(handle, 1);
        rc = libusb_claim_interface(handle, static_cast<int>(number));
        if (rc != 0) {
            // Closed here because no CLibUsbInterface owns the handle yet.
            libusb_close(handle);
            *error = LibUsbToWin32(rc);
            return nullptr;
        }
        return std::make_unique<CLibUsbInterface>(context, handle, static_cast<int>(number));
    }
};

}  // namespace

// One stateless instance for the whole process, so the returned pointer stays valid for as long as
// the program runs.
IUsbApi* GetLibUsbApi()
{
    static CLibUsbApi api;
    return &api;
}

}  // namespace ZRIOStack
