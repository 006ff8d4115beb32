// Device-interface paths the USB device functions carry as their address (the
// USB connection opens them). They hold no "/" so that the HTTP client can
// take a service address apart at its first "/".
//
//   "usblp:lpN#{INTERFACE-CLASS}"        a printer-class interface held by
//                                        usblp: /dev/usb/lpN
//   "usbif:<sysfs name>#{INTERFACE-CLASS}" an interface claimed through libusb,
//                                        e.g. "usbif:1-4:1.1#{...}" for
//                                        /sys/bus/usb/devices/1-4:1.1
// The interface class (upper-case braced GUID) selects the channel kind: a
// WinUSB class GUID selects the vendor channel.
#pragma once

#include <string>

namespace ZRDeviceManager {

std::wstring MakeUsblpPath(unsigned minor, const std::wstring& interfaceClass);
std::wstring MakeUsbInterfacePath(const std::wstring& sysfsName, const std::wstring& interfaceClass);

}  // namespace ZRDeviceManager
