// Registers the configuration service under its id before main runs.
#pragma once

namespace ZRDeviceModel {

class CConfigServiceRegistrar {
public:
    CConfigServiceRegistrar();

    // True once the registration succeeded; no service is requested before.
    static bool IsRegistered();

private:
    static bool registered;
};

}  // namespace ZRDeviceModel
