// A private copy of a fixture sysfs tree the device tree is pointed at, so a
// test can unplug devices by removing their folders.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "devicemanager/DeviceManager.h"
#include "devices/CUSBDevice.h"
#include "pnp/DeviceTree.h"
#include "utils/NetworkRecordFolder.h"

namespace ZRDeviceManager::testing {

inline std::wstring NoUsbIdFilter()
{
    return L"";
}
inline std::wstring Vid1234Filter()
{
    return L"vid_1234";
}

class CFixtureTree {
public:
    explicit CFixtureTree(const char* name)
    {
        namespace fs = std::filesystem;
        m_root =
            fs::temp_directory_path() / ("zr-dm-" + std::to_string(::getpid()) + "-" + std::to_string(++s_count));
        fs::remove_all(m_root);
        fs::copy(fs::path(ZR_DM_FIXTURE_DIR) / name, m_root,
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        CDeviceTree::Instance().Reset(m_root.string());
        SetUsbIdFilterReader(&NoUsbIdFilter);
        // Queues written by a test stay in the private copy, in the file-backed store
        // (unless the process chose its spooler before).
        ::setenv("TESSFOLD_SPOOLER", "file", 0);
        ::setenv("TESSFOLD_SPOOLER_DIR", (m_root / ".spooler").c_str(), 1);
    }
    ~CFixtureTree()
    {
        SetUsbIdFilterReader(nullptr);
        CDeviceTree::Instance().Reset("/nonexistent");
        CUsbRuleTable rules;
        rules.Parse(g_builtinUsbInterfaceRules);
        CDeviceTree::Instance().SetRules(rules);
        ::unsetenv("TESSFOLD_SPOOLER_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    CFixtureTree(const CFixtureTree&) = delete;
    CFixtureTree& operator=(const CFixtureTree&) = delete;

    // Removes a device and its interfaces, as an unplug does.
    void Unplug(const std::string& device)
    {
        for (const auto& entry : std::filesystem::directory_iterator(m_root)) {
            const std::string name = entry.path().filename().string();
            if (name == device || name.rfind(device + ":", 0) == 0) std::filesystem::remove_all(entry.path());
        }
    }
    std::string Root() const { return m_root.string(); }

private:
    static inline int s_count = 0;
    std::filesystem::path m_root;
};

// Initialises the library for one test and opens a manager.
class CDeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No network-device records: the installation's data folder stays untouched.
        SetNetworkDevicesFolder(L"/nonexistent/zr-dm-test/NetworkDevices");
        ASSERT_EQ(InitDeviceManagerLib(), S_OK);
        ASSERT_EQ(OpenDeviceManager(&m_manager), S_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(CloseDeviceManager(m_manager), S_OK);
        EXPECT_EQ(TermDeviceManagerLib(), S_OK);
        SetNetworkDevicesFolder(L"");
    }

    IDeviceManager* m_manager = nullptr;
};

}  // namespace ZRDeviceManager::testing
