// A printer on the test-stub connection (its documents are canned files
// next to the test program) and a test whose service is open on it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ConfigService.h"
#include "TestDocuments.h"
#include "devicemanager/testing/FakeDevices.h"
#include "devicemodel/configservice/ConfigServiceRegistrar.h"
#include "devicemodel/configservice/ServiceModelFactory.h"
#include "platform/utils/PathUtils.h"

namespace ZRDeviceModel::testing {

namespace fs = std::filesystem;
using namespace ZRDeviceModelTest;

// Writes a canned answer (with its HTTP header) atomically: test programs
// may run side by side. The file cache points the stub at the canned folder
// next to the program; while it does not recognise the stub, the stub reads
// its default folder below the working directory, so both get the answers.
inline void WriteCanned(const std::string& uri, const std::string& body)
{
    const std::string text =
        "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
        body;
    const fs::path canned = fs::path(ZRUtils::WideToUtf8(ZRUtils::CPathUtils::GetPathOfExecutable())) / "TestData" /
                            "DeviceModel" / "CannedXmlFiles" / "Glimmora 4500 series";
    for (const fs::path& root : {canned, fs::current_path() / "TestData" / "HTTPClient"}) {
        const fs::path file = root / uri.substr(1);
        fs::create_directories(file.parent_path());
        const fs::path temporary = file.string() + "." + std::to_string(getpid());
        std::ofstream(temporary, std::ios::binary) << text;
        fs::rename(temporary, file);
    }
}

// A printer on the test-stub connection; its documents are the canned files.
class CStubPrinter : public ZRDeviceManager::testing::CFakeNetworkDevice {
public:
    CStubPrinter()
    {
        connectionType = 4;
        AddFunction(1, L"");
    }
    const std::wstring& GetModelName() const override { return model; }
    const std::wstring& GetSerialNumber() const override { return serial; }

    std::wstring model = L"Glimmora 4500 series";
    std::wstring serial = L"STUB0001";
};

class StubServiceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WriteCanned("/DevMgmt/DiscoveryTree.xml",
                    DiscoveryTreeXml("/DevMgmt/ProductConfigDyn.xml", "/DevMgmt/ProductStatusDyn.xml"));
        WriteCanned("/DevMgmt/ProductConfigDyn.xml",
                    ProductConfigXml("<dd:SerialNumber>STUB0001</dd:SerialNumber>"
                                     "<dd:Version><dd:Revision>FW_STUB_1</dd:Revision></dd:Version>"
                                     "<dd:FirmwareDownloadID>0A1B</dd:FirmwareDownloadID>"));
        WriteCanned(
            "/DevMgmt/ProductStatusDyn.xml",
            ProductStatusXml("<psdyn:Status><pscat:StatusCategory>inPowerSave</pscat:StatusCategory></psdyn:Status>"
                             "<psdyn:Status><pscat:StatusCategory>ready</pscat:StatusCategory></psdyn:Status>"
                             "<psdyn:AlertTable><psdyn:Alert><ad:ProductStatusAlertID>cartridgeLow"
                             "</ad:ProductStatusAlertID><ad:Severity>Warning</ad:Severity></psdyn:Alert>"
                             "</psdyn:AlertTable>"));
        // No auto-off offered.
        WriteCanned("/Sim/ProductConfigCap.xml",
                    Kovr(R"(<prdcfgcap2:ProductConfigCap xmlns:prdcfgcap2="{prdcfgcap2}"/>)"));
    }

    void SetUp() override
    {
        ASSERT_TRUE(RegisterConfigService());
        IServiceModelBase* base = nullptr;
        ASSERT_EQ(S_OK, factory.CreateServiceAccess(ServiceId_ConfigService, &printer, nullptr, &base, {1, 3, 4, 5}));
        ASSERT_EQ(S_OK, QueryInterface<IConfigService>(base, &service));
        base->Release();
        ASSERT_EQ(S_OK, service->OpenSession(nullptr, 1500));
    }
    void TearDown() override
    {
        if (service != nullptr) {
            service->CloseSession();
            service->Release();
        }
    }

    CStubPrinter printer;
    CServiceModelFactory factory;
    IConfigService* service = nullptr;
};

}  // namespace ZRDeviceModel::testing
