// Registers the configuration service under its id.
//
// The program calls RegisterConfigService at the start of main, not from a
// static initialiser: a registration made before the platform layer's own
// static objects are initialised leaves counted objects to be released after
// those objects are destroyed at exit.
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

// The process's one registrar, made on the first call; later calls register
// nothing more. Answers IsRegistered.
bool RegisterConfigService();

}  // namespace ZRDeviceModel
