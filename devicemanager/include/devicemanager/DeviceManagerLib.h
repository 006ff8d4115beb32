// Entry points of the device-manager library. The library keeps its global
// state (Plug-and-Play relation cache, open managers) alive by reference
// counting: every InitDeviceManagerLib is matched by a TermDeviceManagerLib.
// All five functions may be called from several threads at once.
#pragma once

#include "devicemanager/DeviceManagerErrors.h"
#include "devicemanager/IDeviceManager.h"

namespace ZRDeviceManager {

// Installs the library's back ends of the platform facades: the device tree
// from sysfs as g_pSetupApi and the chosen spooler (CUPS or the file store)
// as g_pSpoolerApi, each only while the facade still holds the platform's
// "unavailable" instance (a test's double stays), and the print queues as
// the class installer of "Printer" device nodes. The program calls it at
// its start; InitDeviceManagerLib calls it too.
void InstallBackEnds();
// 0, or DMError_OutOfMemory when the global state cannot be created.
HRESULT InitDeviceManagerLib();
// 0; DMError_NotInitialized when not initialised. The call that brings the
// count to 0 deletes every open manager (and its collections) and the cache.
HRESULT TermDeviceManagerLib();
// 0 with a new manager owned by the library; DMError_NotInitialized,
// DMError_InvalidArgument (null out), DMError_OutOfMemory, DMError_Unexpected.
HRESULT OpenDeviceManager(IDeviceManager** out);
// 0; DMError_NotInitialized; DMError_InvalidArgument for an unknown manager.
HRESULT CloseDeviceManager(IDeviceManager* manager);

}  // namespace ZRDeviceManager
