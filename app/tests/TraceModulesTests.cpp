// Every library of the program traces under the module name an administrator's
// per-module settings are keyed by: a setting under that name reaches the
// library's records, and only them.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cwctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AppLog.h"
#include "platform/logging/Log.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/ScopedRegistryFolder.h"

// The other libraries' modules (their accessors are private to each library).
namespace ZRIOStack {
ZR_LOG_DECLARE_MODULE(IOAbstractionLogModule);
ZR_LOG_DECLARE_MODULE(IONetworkLogModule);
ZR_LOG_DECLARE_MODULE(IOCommonLogModule);
ZR_LOG_DECLARE_MODULE(IOStubLogModule);
ZR_LOG_DECLARE_MODULE(IOUSBLogModule);
ZR_LOG_DECLARE_MODULE(HTTPClientLogModule);
}  // namespace ZRIOStack
namespace ZRDeviceManager {
ZR_LOG_DECLARE_MODULE(DeviceManagerLogModule);
}
namespace ZRDiscovery {
ZR_LOG_DECLARE_MODULE(DiscoveryLogModule);
}
namespace ZRDeviceModel {
ZR_LOG_DECLARE_MODULE(KovrCommonLogModule);
ZR_LOG_DECLARE_MODULE(ServiceModelLogModule);
ZR_LOG_DECLARE_MODULE(ConfigServiceLogModule);
ZR_LOG_DECLARE_MODULE(KovrConfigLogModule);
}  // namespace ZRDeviceModel

namespace {

namespace fs = std::filesystem;

// Every tick is a poll period later than the one before: each record re-reads
// the settings.
class CPollingKernel : public ZRWinApi::CKernelApiWrapper {
public:
    DWORD GetTickCount() override { return m_now += 60000; }

private:
    DWORD m_now = 0;
};

void SetValue(HKEY key, const wchar_t* name, DWORD type, const void* data, size_t size)
{
    ZRWinApi::g_pRegistryApi->SetValue(key, name, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size));
}

// Log paths are lower-cased when read, so the test uses lower-case paths.
std::wstring LowerCase(std::wstring text)
{
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring ReadLog(const std::wstring& path)
{
    std::ifstream file(ZRUtils::WideToUtf8(path), std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return ZRUtils::Utf16LEToWide(bytes.str());
}

TEST(TraceModulesTest, ASettingUnderEachModuleNameReachesThatLibrarysRecords)
{
    using Accessor = ZRLogging::CLogModule& (*)();
    const struct {
        Accessor module;
        const wchar_t* name;
    } modules[] = {
        {&ZRTessfold::AppLogModule, L"Tessfold"},
        {&ZRLogging::UtilsLogModule, L"Utils"},
        {&ZRBusinessLogic::BusinessLogicLogModule, L"BusinessLogicLib"},
        {&ZRDeviceManager::DeviceManagerLogModule, L"DeviceManagerLib"},
        {&ZRDiscovery::DiscoveryLogModule, L"DiscoveryLib"},
        {&ZRIOStack::IOAbstractionLogModule, L"IOAbstraction"},
        {&ZRIOStack::IONetworkLogModule, L"IONetwork"},
        {&ZRIOStack::IOCommonLogModule, L"IOCommon"},
        {&ZRIOStack::IOStubLogModule, L"IOStub"},
        {&ZRIOStack::IOUSBLogModule, L"IOUSB"},
        {&ZRIOStack::HTTPClientLogModule, L"HTTPClientLib"},
        {&ZRDeviceModel::KovrCommonLogModule, L"KovrCommon"},
        {&ZRDeviceModel::ServiceModelLogModule, L"ServiceModelLib"},
        {&ZRDeviceModel::ConfigServiceLogModule, L"ConfigService"},
        {&ZRDeviceModel::KovrConfigLogModule, L"KOVR_Config"},
    };
    const fs::path folder = fs::temp_directory_path() / ("zr-trace-modules-" + std::to_string(::getpid()));
    fs::create_directories(folder / "registry");
    ZRWinApi::CScopedRegistryFolder registry((folder / "registry").string());
    CPollingKernel kernel;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> swap(ZRWinApi::g_pKernelApi, &kernel);

    // Each module's own key: errors only, to a file named after the module.
    // The root key and the program key say nothing.
    const std::wstring root = L"Software\\QM\\ZR\\Logging";
    for (const auto& m : modules) {
        ASSERT_EQ(m.module().GetModuleName(), m.name);
        const std::wstring program = m.module().GetProgramFileName();
        const std::wstring programKey = root + L"\\" + program;
        const std::wstring moduleKey =
            program.substr(0, program.rfind(L'.')) == m.name ? programKey : programKey + L"\\" + m.name;
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, ZRWinApi::g_pRegistryApi->RegCreateKeyExW(HKEY_CURRENT_USER, moduleKey.c_str(), 0,
                                                                           KEY_ALL_ACCESS, &key, nullptr));
        const DWORD errors = ZRLogging::LOG_ERROR;
        SetValue(key, L"LogCategories", REG_DWORD, &errors, sizeof errors);
        const std::wstring file = LowerCase(ZRUtils::Utf8ToWide((folder / m.name).string()) + L".log");
        SetValue(key, L"LogFileName", REG_SZ, file.c_str(), (file.size() + 1) * sizeof(wchar_t));
        ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    }

    for (const auto& m : modules)
        m.module().LogFormattedString(nullptr, ZRLogging::LOG_ERROR, L"record of %s", m.name);
    for (const auto& m : modules) {
        const std::wstring file = LowerCase(ZRUtils::Utf8ToWide((folder / m.name).string()) + L".log");
        EXPECT_EQ(ReadLog(file), L"(##) record of " + std::wstring(m.name) + L"\r\n") << ZRUtils::WideToUtf8(m.name);
    }

    // The modules read the settings of the registry the process had before.
    registry.Restore();
    for (const auto& m : modules) m.module().LogFormattedString(nullptr, ZRLogging::LOG_ERROR, L"after the test");
    fs::remove_all(folder);
}

}  // namespace
