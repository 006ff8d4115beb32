/*
 * Keeps two tables of class installers keyed by upper-cased class name, guarded by one mutex: the
 * registered table, seeded with a do-nothing installer for "IMAGE", and an override table. Lookup
 * checks overrides first, so an override shadows the registered installer until it is cleared.
 * Putting null erases an entry in either table.
 */
#include "pnp/ClassInstallers.h"

#include <map>
#include <mutex>

namespace ZRDeviceManager {
namespace {

// A scanner node needs nothing beyond itself and its "DeviceData" values,
// which nothing on this platform reads yet.
class CImageClassInstaller : public IClassInstaller {
public:
    DWORD Install(const DeviceTreeNode&) override { return ERROR_SUCCESS; }
    DWORD Remove(const DeviceTreeNode&) override { return ERROR_SUCCESS; }
};

using InstallerMap = std::map<std::wstring, IClassInstaller*>;  // by upper-case class name

std::mutex g_lock;
// Function-local statics build each table on first use, whatever order other files' static objects
// are constructed in.
InstallerMap& Registered()
{
    static CImageClassInstaller s_image;
    static InstallerMap registered{{L"IMAGE", &s_image}};
    return registered;
}
InstallerMap& Overrides()
{
    static InstallerMap overrides;
    return overrides;
}

// Upper-casing the name makes "Image" and "IMAGE" share one entry.
void Put(InstallerMap& map, const std::wstring& className, IClassInstaller* installer)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (installer)
        map[ToUpper(className)] = installer;
    else
        map.erase(ToUpper(className));
}

}  // namespace

IClassInstaller* FindClassInstaller(const std::wstring& className)
{
    const std::wstring key = ToUpper(className);
    std::lock_guard<std::mutex> lock(g_lock);
    for (InstallerMap* map : {&Overrides(), &Registered()}) {
        auto it = map->find(key);
        if (it != map->end()) return it->second;
    }
    return nullptr;
}

void RegisterClassInstaller(const std::wstring& className, IClassInstaller* installer)
{
    Put(Registered(), className, installer);
}

void SetClassInstaller(const std::wstring& className, IClassInstaller* installer)
{
    Put(Overrides(), className, installer);
}

}  // namespace ZRDeviceManager
