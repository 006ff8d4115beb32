// Whole-program tests of the update road inside the test process: a clock
// that runs the verification waits at once, and the real device manager's
// printers found at their addresses.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AppFakes.h"
#include "FixtureUnavailable.h"
#include "FleetFixture.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "platform/utils/StringUtils.h"

namespace ZRTessfoldTest {

// The fake clock runs the 30 s verification waits at once (each still lets
// the printer take a little real time to install what it received); the
// clock also moves with real time, which the connections' deadlines need.
class CPacedKernel : public CFakeKernel {
public:
    DWORD GetTickCount() override
    {
        const auto real = std::chrono::steady_clock::now() - m_start;
        return CFakeKernel::GetTickCount() +
               static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(real).count());
    }
    void Sleep(DWORD milliseconds) override
    {
        if (milliseconds >= 1000) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        CFakeKernel::Sleep(milliseconds);
    }
    DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) override
    {
        if (milliseconds >= 1000 && milliseconds != INFINITE &&
            CFakeKernel::WaitForSingleObject(handle, 0) == WAIT_TIMEOUT)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return CFakeKernel::WaitForSingleObject(handle, milliseconds);
    }

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// The real device manager, holding the printers it found until the end.
class CFoundPrinters {
public:
    CFoundPrinters() { ZRDeviceManager::InitDeviceManagerLib(); }
    ~CFoundPrinters()
    {
        if (m_manager != nullptr) {
            for (ZRDeviceManager::INetworkDevice* device : devices) m_manager->CloseDevice(device);
            ZRDeviceManager::CloseDeviceManager(m_manager);
        }
        ZRDeviceManager::TermDeviceManagerLib();
    }
    // Finds the printer at the address (directed probe); false when it does not answer.
    bool Find(const std::string& address)
    {
        if (m_manager == nullptr && ZRDeviceManager::OpenDeviceManager(&m_manager) != S_OK) return false;
        ZRDeviceManager::INetworkDevice* device = nullptr;
        if (m_manager->FindNetworkDevice(ZRUtils::Utf8ToWide(address).c_str(), &device, nullptr, false) != S_OK ||
            device == nullptr)
            return false;
        devices.push_back(device);
        return true;
    }

    std::vector<ZRDeviceManager::INetworkDevice*> devices;

private:
    ZRDeviceManager::IDeviceManager* m_manager = nullptr;
};

// The application's fakes with the real configuration service, the real raw
// connection and the paced clock, and a fleet of simulated printers found by
// the device manager.
class CUpdateRoadTest : public ::testing::Test {
protected:
    // Starts the printers (a JSON list, or a count) over the defaults: model
    // "QM Sim 8600", revision FW_2024_01, ready, installing at once. Skips
    // the test when the simulator cannot start.
    void StartFleet(const std::string& printers)
    {
        ASSERT_TRUE(ZRDeviceModel::RegisterConfigService());
        const std::string file = app.folder + "/fleet.json";
        std::ofstream(file) << R"({"firstAddress": ")" + ZRTest::CFleetFixture::UniqueFirstAddress() + R"(",
 "defaults": {"model": "QM Sim 8600", "firmwareRevision": "FW_2024_01", "installSeconds": 0, "statuses": ["ready"]},
 "printers": )" + printers + "}";
        fleet = std::make_unique<ZRTest::CFleetFixture>(std::vector<std::string>{"--fleet", file});
        try {
            fleet->Start();
        } catch (const std::exception& e) {
            ZR_FIXTURE_UNAVAILABLE() << "simulated printers not available: " << e.what();
        }
        // Printers are found by their addresses only: no search on the machine's networks.
        setenv("TESSFOLD_DISCOVERY_INTERFACES", "none", 0);
        // The search waits on the real clock.
        ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> realKernel{ZRWinApi::g_pKernelApi, app.kernelSwap.Previous()};
        for (const ZRTest::FleetPrinter& printer : fleet->Printers()) ASSERT_TRUE(found.Find(printer.address));
        kernel.exePath = app.kernel.exePath;
    }

    CAppFixture app;
    CPacedKernel kernel;
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> pacedSwap{ZRWinApi::g_pKernelApi, &kernel};
    ZRWinApi::CScopedApi<ZRTessfold::IConfigServiceAccess> realService{ZRTessfold::g_pConfigServiceAccess,
                                                                       app.serviceSwap.Previous()};
    ZRWinApi::CScopedApi<ZRTessfold::IFlashConnector> realConnector{ZRTessfold::g_pFlashConnector,
                                                                    app.connectorSwap.Previous()};
    std::unique_ptr<ZRTest::CFleetFixture> fleet;
    CFoundPrinters found;
};

}  // namespace ZRTessfoldTest
