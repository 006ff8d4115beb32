/*
 * Reference-counted set-up and tear-down of the library. InitDeviceManagerLib installs the
 * platform back ends and creates the shared device-node cache on the first call. OpenDeviceManager
 * and CloseDeviceManager hand out and take back managers that the library records. The last
 * TermDeviceManagerLib deletes every manager still open and drops the cache. All counting and
 * recording happens under g_libLock, and Open and Close fail with DMError_NotInitialized while the
 * count is zero.
 */
#include "devicemanager/DeviceManagerLib.h"

#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "CDeviceManager.h"
#include "DeviceManagerLog.h"
#include "platform/winapi/UnavailableFacades.h"
#include "pnp/CDevNodeCache.h"
#include "pnp/CSysfsSetupApi.h"
#include "pnp/ClassInstallers.h"
#include "spooler/CPrinterClassInstaller.h"
#include "spooler/SpoolerChoice.h"

ZR_LOG_SOURCE_FILE(ZRDeviceManager::DeviceManagerLogModule)

namespace ZRDeviceManager {
namespace {

// The library's global state. Query threads initialise the library and open
// managers at the same time, so one lock guards all of it.
std::mutex g_libLock;
unsigned g_refCount = 0;
std::shared_ptr<CDevNodeCache> g_cache;
std::set<IDeviceManager*> g_managers;

}  // namespace

std::shared_ptr<CDevNodeCache> GetDevNodeCache()
{
    std::lock_guard<std::mutex> lock(g_libLock);
    // A copy of the shared pointer, so a caller keeps the cache alive even if the last
    // TermDeviceManagerLib resets g_cache meanwhile.
    return g_cache;
}

void InstallBackEnds()
{
    static std::mutex s_lock;
    std::lock_guard<std::mutex> lock(s_lock);
    // Only facades still set to the unavailable placeholders are replaced, so back ends installed
    // beforehand stay; the separate lock keeps concurrent first calls from racing here.
    if (ZRWinApi::g_pSetupApi == ZRWinApi::UnavailableSetupApi()) ZRWinApi::g_pSetupApi = SysfsSetupApi();
    if (ZRWinApi::g_pSpoolerApi == ZRWinApi::UnavailableSpoolerApi()) ZRWinApi::g_pSpoolerApi = ChosenSpooler();
    RegisterClassInstaller(L"Printer", PrinterClassInstaller());
}

HRESULT InitDeviceManagerLib()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::InitDeviceManagerLib");
    InstallBackEnds();
    std::lock_guard<std::mutex> lock(g_libLock);
    if (g_refCount == 0 && !g_cache) {
        try {
            g_cache = std::make_shared<CDevNodeCache>();
        } catch (const std::bad_alloc&) {
            return zrLog.SetResult(DMError_OutOfMemory);
        }
    }
    ++g_refCount;
    return zrLog.SetResult(S_OK);
}

HRESULT TermDeviceManagerLib()
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::TermDeviceManagerLib");
    std::set<IDeviceManager*> managers;
    {
        std::lock_guard<std::mutex> lock(g_libLock);
        if (g_refCount == 0) return zrLog.SetResult(DMError_NotInitialized);
        if (--g_refCount != 0) return zrLog.SetResult(S_OK);
        // The recorded managers are moved out under the lock and deleted only after it is
        // released.
        managers.swap(g_managers);
        g_cache.reset();
    }
    for (IDeviceManager* manager : managers) delete manager;
    return zrLog.SetResult(S_OK);
}

HRESULT OpenDeviceManager(IDeviceManager** out)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::OpenDeviceManager");
    std::lock_guard<std::mutex> lock(g_libLock);
    if (g_refCount == 0) return zrLog.SetResult(DMError_NotInitialized);
    if (!out) return zrLog.SetResult(DMError_InvalidArgument);
    try {
        auto manager = std::make_unique<CDeviceManager>();
        // Recorded before ownership leaves the unique_ptr: if the insert throws, the unique_ptr
        // still deletes the manager.
        g_managers.insert(manager.get());
        *out = manager.release();
        return zrLog.SetResult(S_OK);
    } catch (const std::bad_alloc&) {
        return zrLog.SetResult(DMError_OutOfMemory);
    } catch (...) {
        return zrLog.SetResult(DMError_Unexpected);
    }
}

HRESULT CloseDeviceManager(IDeviceManager* manager)
{
    ZR_LOG_SCOPE(L"ZRDeviceManager::CloseDeviceManager");
    {
        std::lock_guard<std::mutex> lock(g_libLock);
        if (g_refCount == 0) return zrLog.SetResult(DMError_NotInitialized);
        // Only a manager recorded by OpenDeviceManager and not yet closed is deleted; a second
        // close of the same pointer finds nothing to erase.
        if (!g_managers.erase(manager)) return zrLog.SetResult(DMError_InvalidArgument);
    }
    delete manager;
    return zrLog.SetResult(S_OK);
}

}  // namespace ZRDeviceManager
