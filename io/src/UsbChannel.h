// The two USB channel kinds under the USB connection and the seam over
// libusb-1.0 for the vendor (WinUSB-class) channel.
//
// Device paths (see devicemanager/DevicePaths.h) hold no "/":
//   "usblp:<node>#{CLASS}"       the usblp character device <usblp dir>/<node>
//   "usbif:<sysfs name>#{CLASS}" the interface <sysfs dir>/<sysfs name>, claimed through libusb
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IOHandle.h"

namespace ZRIOStack {

struct UsbPipeInfo {
    BYTE pipeId;    // endpoint address; bit 7 set: in
    BYTE pipeType;  // 2: bulk
};

// A claimed vendor interface; also the handle its transfers complete through.
class IUsbInterface : public IIOHandle {
public:
    // The endpoints of alternate setting 0.
    virtual bool QueryPipes(std::vector<UsbPipeInfo>& pipes) = 0;
    // One bulk transfer on a pipe, in the start/wait/cancel model of IIOHandle.
    virtual bool StartBulk(BYTE pipeId, BYTE* buffer, ULONG size, ULONG* transferred, IOOverlapped& overlapped) = 0;
};

class IUsbApi {
public:
    virtual ~IUsbApi() = default;
    // Opens and claims the interface of a sysfs interface directory; null
    // with `error` set when that fails.
    virtual std::unique_ptr<IUsbInterface> OpenInterface(const std::string& sysfsInterfaceDir, DWORD* error) = 0;
};

// The libusb implementation (process-wide).
IUsbApi* GetLibUsbApi();

// Test seams: the folders the paths resolve in, and the USB api.
struct UsbEnvironment {
    std::string usblpDir = "/dev/usb";
    std::string sysfsDevicesDir = "/sys/bus/usb/devices";
    IUsbApi* usbApi = nullptr;  // null: libusb
};
UsbEnvironment& GetUsbEnvironment();

// Opens a device path: the usblp node as a non-blocking fd handle, or the
// vendor interface through the USB api. Null with `error` set on failure.
std::unique_ptr<IIOHandle> OpenUsbPath(const std::wstring& path, DWORD* error);

}  // namespace ZRIOStack
