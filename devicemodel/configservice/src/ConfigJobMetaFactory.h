// Obtains the job factory for a device from the program's export
// Create_Config_JobFactory.
#pragma once

#include "devicemodel/ConfigServiceInterfaces.h"

// The program's export (CreateConfigJobFactory.cpp; a test program may bring
// its own).
extern "C" ZRDeviceModel::IConfigJobFactory* Create_Config_JobFactory(ZRDeviceManager::IDevice* device);

namespace ZRDeviceModel {

class CConfigJobMetaFactory {
public:
    virtual ~CConfigJobMetaFactory() = default;

    // The export's job factory for the device with one reference for the
    // caller, or null.
    IConfigJobFactory* Initialize(ZRDeviceManager::IDevice* device) { return Create_Config_JobFactory(device); }
};

}  // namespace ZRDeviceModel
