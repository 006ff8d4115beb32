// Everything a user of the device-manager library includes.
#pragma once

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemanager/DeviceTypes.h"
#include "devicemanager/IDevice.h"
#include "devicemanager/IDeviceDiscoveryCallback.h"
#include "devicemanager/IDeviceFunction.h"
#include "devicemanager/IDeviceManager.h"
#include "devicemanager/IDevices.h"
#include "devicemanager/INetworkDevice.h"
#include "devicemanager/IUSBDevice.h"
