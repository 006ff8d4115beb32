// The job factory road of the service with a job-factory export of this test
// program: a factory that fails its initialisation is never handed out.
#include "StubPrinter.h"

namespace ZRDeviceModel {
namespace {

// Script shared by the fixture, the scripted factory and the export below: each test sets the
// fields it needs before calling the service, and SetUp puts every field back to these defaults.
struct JobFactoryScript {
    bool produce = true;
    HRESULT initializeResult = S_OK;
    HRESULT createResult = S_OK;
    // Counts CScriptedJobFactory objects not yet destroyed; TearDown requires zero, so a factory
    // the service keeps or leaks fails the test.
    int live = 0;
    ZRDeviceManager::IDevice* device = nullptr;
    // Set by Initialize: true only when all four of its arguments are non-null.
    bool initializedWithEverything = false;
};
JobFactoryScript g_jobs;

// Job factory whose Initialize and every CreateInterface answer the scripted results, each
// CreateInterface leaving its out pointer null, while the constructor and destructor keep
// g_jobs.live.
class CScriptedJobFactory : public IDisposableImpl, public IConfigJobFactory {
public:
    CScriptedJobFactory() { ++g_jobs.live; }
    ~CScriptedJobFactory() override { --g_jobs.live; }

    HRESULT Initialize(IXmlDocumentFactory* factory, IXmlDocumentCache* cache, ZRIOStack::IHTTPClient* client,
                       CConfigDataAdaptor* adaptor) override
    {
        g_jobs.initializedWithEverything = factory && cache && client && adaptor;
        return g_jobs.initializeResult;
    }
// Expands to one CreateInterface override per job interface, so every job the service can ask for
// gets g_jobs.createResult and a null object.
#define ZR_SCRIPTED_CREATE(Interface)                                      \
    HRESULT CreateInterface(Interface** out, ZRUtils::IProgress*) override \
    {                                                                      \
        *out = nullptr;                                                    \
        return g_jobs.createResult;                                        \
    }
    ZR_SCRIPTED_CREATE(IPrinterStatusReport)
    ZR_SCRIPTED_CREATE(IRibCleanPrinter)
    ZR_SCRIPTED_CREATE(IWirelessNetworkPage)
    ZR_SCRIPTED_CREATE(IPrintQualityDiagnosticPage)
    ZR_SCRIPTED_CREATE(ILinefeedCalibrationPage)
    ZR_SCRIPTED_CREATE(ITestPage)
    ZR_SCRIPTED_CREATE(IDiagnosticPage)
    ZR_SCRIPTED_CREATE(ICleanPens)
    ZR_SCRIPTED_CREATE(IPenAlignment)
#undef ZR_SCRIPTED_CREATE
};

class JobFactoryTest : public testing::StubServiceTest {
protected:
    void SetUp() override
    {
        // Reset before the base SetUp so that anything it triggers already sees the defaults.
        g_jobs = JobFactoryScript{};
        StubServiceTest::SetUp();
    }
    void TearDown() override
    {
        StubServiceTest::TearDown();
        // Checked after the base TearDown, so every factory must be gone once the service has been
        // torn down.
        EXPECT_EQ(0, g_jobs.live);
    }
};

TEST_F(JobFactoryTest, AnInitialisedFactoryIsHandedOutWithTheCallersReferenceOnly)
{
    IConfigJobFactory* factory = nullptr;
    ASSERT_EQ(S_OK, service->GetInterface(&factory, nullptr));
    ASSERT_NE(nullptr, factory);
    EXPECT_EQ(&printer, g_jobs.device);
    EXPECT_TRUE(g_jobs.initializedWithEverything);
    // The export's AddRef gives the only reference; Release reaching 0 shows the service kept none
    // of its own.
    EXPECT_EQ(0, factory->Release());
}

TEST_F(JobFactoryTest, AFactoryThatFailsItsInitialisationIsReleasedAndNotHandedOut)
{
    g_jobs.initializeResult = MakeHResult(0x83E8E8F9u);
    // Non-null dummy, so the test sees the service overwrite it with null.
    IConfigJobFactory* factory = reinterpret_cast<IConfigJobFactory*>(this);
    EXPECT_EQ(MakeHResult(0x83E8E8F9u), service->GetInterface(&factory, nullptr));
    EXPECT_EQ(nullptr, factory);
    EXPECT_EQ(0, g_jobs.live);
    // The jobs then fail with the same code.
    ITestPage* page = reinterpret_cast<ITestPage*>(this);
    // A job interface needs the factory, so it answers with the same Initialize failure and a null
    // page.
    EXPECT_EQ(MakeHResult(0x83E8E8F9u), service->GetInterface(&page, nullptr));
    EXPECT_EQ(nullptr, page);
}

TEST_F(JobFactoryTest, JobsAnswerWhatTheFactoryCreatesAndTheFactoryIsReleased)
{
    g_jobs.createResult = ConfigError_NotSupported;
    IWirelessNetworkPage* page = nullptr;
    EXPECT_EQ(ConfigError_NotSupported, service->GetInterface(&page, nullptr));
    EXPECT_EQ(nullptr, page);
    // Zero live factories shows the factory made for this job was released after CreateInterface
    // answered.
    EXPECT_EQ(0, g_jobs.live);
}

TEST_F(JobFactoryTest, NoFactoryFromTheExportIsNoFactoryAndFailsTheJobs)
{
    g_jobs.produce = false;
    IConfigJobFactory* factory = reinterpret_cast<IConfigJobFactory*>(this);
    // A null factory from the export is still S_OK, with a null out pointer.
    EXPECT_EQ(S_OK, service->GetInterface(&factory, nullptr));
    EXPECT_EQ(nullptr, factory);
    ICleanPens* pens = nullptr;
    // Jobs without a factory answer E_OUTOFMEMORY.
    EXPECT_EQ(E_OUTOFMEMORY, service->GetInterface(&pens, nullptr));
    EXPECT_EQ(nullptr, pens);
}

}  // namespace
}  // namespace ZRDeviceModel

// The program's export, as this test program provides it.
extern "C" ZRDeviceModel::IConfigJobFactory* Create_Config_JobFactory(ZRDeviceManager::IDevice* device)
{
    using namespace ZRDeviceModel;
    // Recorded before the produce check, so the device is seen even when no factory is made.
    g_jobs.device = device;
    if (!g_jobs.produce) return nullptr;
    auto* factory = new CScriptedJobFactory();
    // The one reference handed to the caller of the export.
    factory->AddRef();
    return factory;
}
