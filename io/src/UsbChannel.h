// The two USB channel kinds under the USB connection: the usblp character
// device of the printer class, and a vendor (WinUSB-class) interface claimed
// through the WinUSB facade.
//
// Device paths (see devicemanager/DevicePaths.h) hold no "/":
//   "usblp:<node>#{CLASS}"       the usblp character device <usblp dir>/<node>
//   "usbif:<sysfs name>#{CLASS}" the interface <sysfs dir>/<sysfs name>
#pragma once

#include <memory>
#include <string>

#include "IOHandle.h"
#include "platform/winapi/IWinUsbApi.h"

namespace ZRIOStack {

// A claimed vendor interface, freed with the handle. Bytes move only
// through its bulk pipes (StartPipe); the plain reads and writes fail.
class CWinUsbChannel : public IIOHandle {
public:
    explicit CWinUsbChannel(WINUSB_INTERFACE_HANDLE usb) : m_usb(usb) {}
    ~CWinUsbChannel() override;
    CWinUsbChannel(const CWinUsbChannel&) = delete;
    CWinUsbChannel& operator=(const CWinUsbChannel&) = delete;

    WINUSB_INTERFACE_HANDLE Interface() const { return m_usb; }
    // One bulk transfer on a pipe (bit 7 of the id set: in), in the
    // start/wait/cancel model of IIOHandle.
    bool StartPipe(UCHAR pipeId, BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped);

    bool StartRead(BYTE*, ULONG, ULONG*, IOOverlapped& overlapped) override;
    bool StartWrite(const BYTE*, ULONG, ULONG*, IOOverlapped& overlapped) override;

private:
    WINUSB_INTERFACE_HANDLE m_usb;
};

// Test seam: the folders the paths resolve in.
struct UsbEnvironment {
    std::string usblpDir = "/dev/usb";
    std::string sysfsDevicesDir = "/sys/bus/usb/devices";
};
UsbEnvironment& GetUsbEnvironment();

// Opens a device path: the usblp node as a non-blocking fd handle, or the
// vendor interface as a CWinUsbChannel. Null with `error` set on failure.
std::unique_ptr<IIOHandle> OpenUsbPath(const std::wstring& path, DWORD* error);

}  // namespace ZRIOStack
