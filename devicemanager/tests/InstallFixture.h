// A private world for installing network printers: a registry, a spooler
// store, a record folder and an empty device tree, all in a temporary folder,
// with a configured model and hardware ID.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "devicemanager/NetworkUtils.h"
#include "platform/winapi/CRegistryApi.h"
#include "platform/winapi/ScopedApi.h"
#include "platform/winapi/testing/FakeAdapters.h"
#include "platform/winapi/testing/FakeClockKernelApi.h"
#include "pnp/DeviceTree.h"
#include "spooler/CSpoolerStore.h"
#include "utils/NetworkRecordFolder.h"

namespace ZRDeviceManager::testing {

// Given to SetConfiguredModelNameReader, so installs are limited to this model name.
inline std::wstring InstallModel()
{
    return L"QM Vennor 400";
}
inline std::wstring InstallHardwareId()
{
    // Given to CPrintUtils::SetHardwareIdReader for the lifetime of each test.
    return L"Vennor_400&WSD&IP_PRINT";
}

// The members are built in declaration order, so each swap follows the object it points at, and
// the folder is emptied before the registry is opened on it.
class InstallTest : public ::testing::Test {
protected:
    // The process id plus a counter shared by all instances gives every test its own folder, even
    // when fixtures of several tests exist in one process.
    InstallTest()
        : m_root(std::filesystem::temp_directory_path() /
                 ("zr-dm-install-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count))),
          m_registry(((void)std::filesystem::remove_all(m_root), (m_root / "registry").string())),
          m_registrySwap(ZRWinApi::g_pRegistryApi, &m_registry),
          m_spooler((m_root / "spooler").string()),
          m_spoolerSwap(ZRWinApi::g_pSpoolerApi, &m_spooler),
          m_clockSwap(ZRWinApi::g_pKernelApi, &m_clock)
    {
        // Only the root is created here; the registry and the spooler store received paths below
        // it while the members were initialised.
        std::filesystem::create_directories(m_root);
        // The folder is never created, so the device tree sees no USB devices.
        CDeviceTree::Instance().Reset((m_root / "no-usb").string());
        SetNetworkDevicesFolder((m_root / "NetworkDevices").wstring());
        SetConfiguredModelNameReader(&InstallModel);
        ZRUtils::CPrintUtils::SetHardwareIdReader(&InstallHardwareId);
    }
    // The readers and the folder are reset in the body; the swap members are destroyed only after
    // the body has run, in reverse declaration order.
    ~InstallTest() override
    {
        ZRUtils::CPrintUtils::SetHardwareIdReader(nullptr);
        SetConfiguredModelNameReader(nullptr);
        SetNetworkDevicesFolder(L"");
        CDeviceTree::Instance().Reset("/nonexistent");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::filesystem::path RecordPath(const std::string& key) const
    {
        // Record files are named after their key with .ini, directly in the NetworkDevices folder
        // given to SetNetworkDevicesFolder.
        return m_root / "NetworkDevices" / (key + ".ini");
    }
    std::string ReadFile(const std::filesystem::path& path) const
    {
        std::ifstream file(path);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    static inline int s_count = 0;
    std::filesystem::path m_root;
    ZRWinApi::CRegistryApi m_registry;
    ZRWinApi::CScopedApi<ZRWinApi::IRegistryApi> m_registrySwap;
    CSpoolerStore m_spooler;
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> m_spoolerSwap;
    // Spooler polls (purging queues, driver removal) pass at once.
    ZRWinApi::CFakeClockKernelApi m_clock;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> m_clockSwap;
    // No local subnet: every printer counts as off the machine's networks.
    ZRWinApi::CFakeAdapters m_adapters;
    // The initialiser is written at the declaration, but it still runs in declaration order, after
    // m_clockSwap.
    ZRWinApi::CScopedApi<ZRWinApi::IIPHelperApi> m_adaptersSwap{ZRWinApi::g_pIPHelperApi, &m_adapters};
};

}  // namespace ZRDeviceManager::testing
