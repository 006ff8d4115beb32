// Turns a device of the device manager into an openable connection of the
// right class. Static operations only.
#pragma once

#include <vector>

#include "io/IDeviceConnection.h"

namespace ZRIOStack {

class CIOFactory {
public:
    // By the device's connection type (1 USB, 2 network - HTTPS when the
    // device is secure, 4 test stub), initialised for the device and the
    // function types (a network device that is not installed is bound to its
    // IP address). One reference for the caller, or null. Not opened.
    static IDeviceConnection* CreateDeviceConnection(ZRDeviceManager::IDevice* device,
                                                     const std::vector<DWORD>& functionTypes);
    // The same, bound to `address` alone (network "ip:9100", USB a device path).
    static IDeviceConnection* CreateDeviceConnection(ZRDeviceManager::IDevice* device, const wchar_t* address);
    // A new, uninitialised network connection (HTTPS when `secure`) WITHOUT a
    // reference; null when memory runs out.
    static IDeviceConnection* CreateNetworkConnection(bool secure);
};

}  // namespace ZRIOStack
