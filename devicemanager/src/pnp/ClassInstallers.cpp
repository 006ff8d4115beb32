#include "pnp/ClassInstallers.h"

#include <map>
#include <mutex>

#include "spooler/CPrinterClassInstaller.h"

namespace ZRDeviceManager {
namespace {

// A scanner node needs nothing beyond itself and its "DeviceData" values,
// which nothing on this platform reads yet.
class CImageClassInstaller : public IClassInstaller {
public:
    DWORD Install(const DeviceTreeNode&) override { return ERROR_SUCCESS; }
    DWORD Remove(const DeviceTreeNode&) override { return ERROR_SUCCESS; }
};

std::mutex g_lock;
std::map<std::wstring, IClassInstaller*>& Overrides()
{
    static std::map<std::wstring, IClassInstaller*> overrides;
    return overrides;
}

}  // namespace

IClassInstaller* FindClassInstaller(const std::wstring& className)
{
    {
        std::lock_guard<std::mutex> lock(g_lock);
        auto it = Overrides().find(ToUpper(className));
        if (it != Overrides().end()) return it->second;
    }
    static CImageClassInstaller s_image;
    if (EqualsNoCase(className, L"Printer")) return PrinterClassInstaller();
    if (EqualsNoCase(className, L"Image")) return &s_image;
    return nullptr;
}

void SetClassInstaller(const std::wstring& className, IClassInstaller* installer)
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (installer)
        Overrides()[ToUpper(className)] = installer;
    else
        Overrides().erase(ToUpper(className));
}

}  // namespace ZRDeviceManager
