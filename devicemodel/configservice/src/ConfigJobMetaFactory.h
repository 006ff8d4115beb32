// Obtains the job factory for a device from the program's export
// Create_Config_JobFactory.
#pragma once

#include "devicemodel/ConfigServiceInterfaces.h"

// The program's export. A weak reference: a program that provides no job
// factory links without it, and the service then refuses the job interfaces.
extern "C" ZRDeviceModel::IConfigJobFactory* Create_Config_JobFactory(ZRDeviceManager::IDevice* device)
    __attribute__((weak));

namespace ZRDeviceModel {

class CConfigJobMetaFactory {
public:
    virtual ~CConfigJobMetaFactory() = default;

    // True when the program provides the export.
    static bool IsAvailable() { return &Create_Config_JobFactory != nullptr; }
    // The export's job factory for the device with one reference for the
    // caller, or null (also when the program provides no export).
    IConfigJobFactory* Initialize(ZRDeviceManager::IDevice* device)
    {
        return IsAvailable() ? Create_Config_JobFactory(device) : nullptr;
    }
};

}  // namespace ZRDeviceModel
