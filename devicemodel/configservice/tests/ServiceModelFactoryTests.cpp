/*
 * These tests cover the service-model factory and the process-wide service registry, using a fake
 * service whose Initialize result and received arguments go through the global script. SetUp
 * resets the script and registers a factory for the fake service and one for a class that is not a
 * service. TearDown then checks that no object of either kind is still alive, so every failure
 * path must destroy what it built. Further tests cover replacing a registered factory, the device
 * manager's lifetime, finding devices by friendly name or serial in a fixture USB tree, and
 * cancelling through a progress object at each stage.
 */
#include <gtest/gtest.h>

#include "FixtureTree.h"
#include "devicemanager/DeviceManagerLib.h"
#include "devicemanager/testing/FakeDevices.h"
#include "devicemodel/configservice/ServiceModelFactory.h"
#include "devicemodel/configservice/ServiceRegistry.h"

namespace ZRDeviceModel {
namespace {

// A service whose Initialize answers what the test sets; counts live objects.
struct ServiceScript {
    // Returned by every Initialize call; tests set it to drive the factory's failure path.
    HRESULT initializeResult = S_OK;
    // Raised by each constructor and lowered by each destructor of both test classes; zero means
    // everything built was destroyed.
    int live = 0;
    int initializeCalls = 0;
    ZRUtils::IProgress* seenProgress = nullptr;
    ZRDeviceManager::IDevice* seenDevice = nullptr;
    // Holds a copy of the list the factory passed through, so tests can compare it with what the
    // caller gave.
    FunctionTypeList seenTypes;
};
// Shared by the fake classes and the tests; SetUp resets it before every fixture test, and a loop
// that runs twice resets it itself.
ServiceScript g_script;

class CFakeService : public IDisposableImpl, public IServiceModelBase {
public:
    CFakeService() { ++g_script.live; }
    ~CFakeService() override { --g_script.live; }
    HRESULT Initialize(ZRDeviceManager::IDevice* device, ZRUtils::IProgress* progress,
                       FunctionTypeList types) override
    {
        // Records every argument before answering, so a test can check both what the factory
        // forwarded and whether Initialize ran at all.
        ++g_script.initializeCalls;
        g_script.seenDevice = device;
        g_script.seenProgress = progress;
        g_script.seenTypes = types;
        return g_script.initializeResult;
    }
    // The remaining members do nothing; the factory tests only exercise construction, Initialize
    // and destruction.
    HRESULT OpenSession(ZRUtils::IProgress*, int) override { return S_OK; }
    HRESULT CloseSession() override { return S_OK; }
    HRESULT GetDevice(ZRDeviceManager::IDevice**) override { return S_OK; }
    HRESULT GetHTTPClient(ZRIOStack::IHTTPClient**) override { return S_OK; }
    HRESULT GetFriendlyName(std::wstring&) override { return S_OK; }
    HRESULT GetFunctionTypes(FunctionTypeList&) override { return S_OK; }
    HRESULT PurgeXmlFileCache() override { return S_OK; }
};

// Not a service at all: the factory must refuse it.
class CNotAService : public IDisposableImpl {
public:
    // This class also counts itself, so TearDown proves the factory destroyed the object after
    // refusing it.
    CNotAService() { ++g_script.live; }
    ~CNotAService() override { --g_script.live; }
};

// The registry is a singleton that outlives each test, so SetUp registers these ids again every
// time, replacing the previous factories.
constexpr int kFakeServiceId = 901;
constexpr int kBrokenServiceId = 902;

class ServiceModelFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = ServiceScript{};
        // The new factory has no reference of its own; the registry takes the one that keeps it
        // alive, as the replacement test shows.
        auto* factory = new CServiceFactory<CFakeService>();
        ASSERT_EQ(S_OK, CServiceRegistry::Instance().RegisterServiceFactory(kFakeServiceId, factory));
        auto* broken = new CServiceFactory<CNotAService>();
        ASSERT_EQ(S_OK, CServiceRegistry::Instance().RegisterServiceFactory(kBrokenServiceId, broken));
    }
    // A nonzero count means a service or refused object leaked on some path.
    void TearDown() override { EXPECT_EQ(0, g_script.live); }

    ZRDeviceManager::testing::CFakeNetworkDevice device;
    CServiceModelFactory factory;
};

TEST_F(ServiceModelFactoryTest, ByDeviceRefusesNullArgumentsAndUnknownIds)
{
    // Seeding the out pointer with a non-null value lets the later checks prove that the failing
    // calls wrote nullptr.
    IServiceModelBase* out = reinterpret_cast<IServiceModelBase*>(&device);  // garbage the call must clear
    EXPECT_EQ(E_INVALIDARG, factory.CreateServiceAccess(kFakeServiceId, nullptr, nullptr, &out, {}));
    EXPECT_EQ(E_INVALIDARG, factory.CreateServiceAccess(kFakeServiceId, &device, nullptr, nullptr, {}));
    EXPECT_EQ(ServiceError_NotRegistered, factory.CreateServiceAccess(12345, &device, nullptr, &out, {}));
    EXPECT_EQ(nullptr, out);
    // The broken factory builds an object that is not a service: the call refuses it, clears out
    // and never calls Initialize, and TearDown confirms the object was destroyed.
    EXPECT_EQ(DM_E_INTERFACE_UNAVAILABLE, factory.CreateServiceAccess(kBrokenServiceId, &device, nullptr, &out, {}));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(0, g_script.initializeCalls);
}

TEST_F(ServiceModelFactoryTest, ByDeviceHandsOutAnInitialisedServiceWithOneReference)
{
    IServiceModelBase* out = nullptr;
    ZRUtils::CNullProgress progress;
    // The progress object and the list of function types must reach Initialize unchanged.
    ASSERT_EQ(S_OK, factory.CreateServiceAccess(kFakeServiceId, &device, &progress, &out, {1, 3, 4, 5}));
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(&progress, g_script.seenProgress);
    EXPECT_EQ((FunctionTypeList{1, 3, 4, 5}), g_script.seenTypes);
    EXPECT_EQ(1, g_script.live);
    // After DestroyServiceAccess the live count drops to zero, so the pointer handed out held the
    // only reference.
    EXPECT_EQ(S_OK, factory.DestroyServiceAccess(out));
    EXPECT_EQ(0, g_script.live);
    EXPECT_EQ(E_FAIL, factory.DestroyServiceAccess(nullptr));
}

TEST_F(ServiceModelFactoryTest, FailedInitialisationDestroysTheServiceAndPassesItsCode)
{
    // Each code Initialize returns must come back unchanged, with out cleared and the half-built
    // service destroyed before the next round.
    for (HRESULT code : {MakeHResult(0x83E8E8FAu), MakeHResult(0x83E8FFFCu), E_INVALIDARG}) {
        g_script.initializeResult = code;
        IServiceModelBase* out = nullptr;
        EXPECT_EQ(code, factory.CreateServiceAccess(kFakeServiceId, &device, nullptr, &out, {}));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(0, g_script.live);
    }
}

// Id 903 is used by no fixture, so this test's registrations do not touch the ones SetUp makes.
TEST(ServiceRegistryTest, ReplacingAFactoryReleasesTheOldOneAndNullIsRefused)
{
    auto* first = new CServiceFactory<CFakeService>();
    first->AddRef();  // the test's own reference shows what the registry holds
    auto& registry = CServiceRegistry::Instance();
    ASSERT_EQ(S_OK, registry.RegisterServiceFactory(903, first));
    // Two references: the test's own and the one the registry took.
    EXPECT_EQ(2, first->GetRefCount());
    ASSERT_EQ(S_OK, registry.RegisterServiceFactory(903, new CServiceFactory<CFakeService>()));
    // Replacing the factory made the registry drop its reference to the first one, leaving only
    // the test's.
    EXPECT_EQ(1, first->GetRefCount());
    // A null factory is refused, and the lookup below shows the replacement stays registered.
    EXPECT_EQ(E_INVALIDARG, registry.RegisterServiceFactory(903, nullptr));

    IServiceFactory* found = nullptr;
    ASSERT_EQ(S_OK, registry.GetServiceFactory(903, &found));
    // The lookup returns the replacement and adds a reference, which the test releases next.
    EXPECT_NE(static_cast<IServiceFactory*>(first), found);
    found->Release();
    first->Release();
    // An unknown id also clears the out pointer.
    EXPECT_EQ(ServiceError_NotRegistered, registry.GetServiceFactory(904, &found));
    EXPECT_EQ(nullptr, found);
}

// The device-manager library is real here: after the factory is gone, the
// library it initialised is terminated again.
TEST(ServiceModelFactoryDeviceManagerTest, OpensTheManagerOnceAndTerminatesTheLibraryItInitialised)
{
    {
        // The factory lives in an inner scope so its destructor has run before the library is
        // checked below.
        CServiceModelFactory factory;
        ZRDeviceManager::IDeviceManager* first = nullptr;
        ZRDeviceManager::IDeviceManager* second = nullptr;
        ASSERT_EQ(S_OK, factory.AccessDeviceManager(&first));
        ASSERT_EQ(S_OK, factory.AccessDeviceManager(&second));
        EXPECT_NE(nullptr, first);
        // A second access returns the manager opened by the first instead of opening another one.
        EXPECT_EQ(first, second);
        EXPECT_EQ(S_OK, factory.ReleaseDeviceManager());
        // Access is accepted with a null out pointer after the release.
        ASSERT_EQ(S_OK, factory.AccessDeviceManager(nullptr));
    }
    ZRDeviceManager::IDeviceManager* manager = nullptr;
    // With the factory gone, opening a manager reports the library as not initialised, so the
    // factory terminated the library it had started.
    EXPECT_EQ(ZRDeviceManager::DMError_NotInitialized, ZRDeviceManager::OpenDeviceManager(&manager));
}

// Answers stop from the given percentage on.
class CStopAt : public ZRUtils::CProgress {
public:
    explicit CStopAt(double percent) : m_percent(percent) {}
    // Returning false asks the caller to stop; with a limit of 50, a report of 49.9 continues and
    // a report of 50 stops.
    bool OnProgress(double percent, DWORD, va_list) override { return percent < m_percent; }

private:
    double m_percent;
};

// Devices found by their keys in the device manager's fixture USB tree.
class ServiceByDeviceKeysTest : public ServiceModelFactoryTest {
protected:
    // Lookups by friendly name or serial in these tests resolve against the "usb-printers"
    // fixture.
    ZRDeviceManager::testing::CFixtureTree tree{"usb-printers"};
};

TEST_F(ServiceByDeviceKeysTest, FriendlyNameOpensTheDeviceMarksItSecureAndUsesTheDefaultFunctionTypes)
{
    IServiceModelBase* out = nullptr;
    // The final true makes the factory mark the opened device as secure, which the checks below
    // confirm.
    ASSERT_EQ(S_OK, factory.CreateServiceAccess(kFakeServiceId, ZRDeviceManager::DeviceFunction_Fax,
                                                L"Tessera MFP 9 Fax", nullptr, &out, true));
    ASSERT_NE(nullptr, out);
    ASSERT_NE(nullptr, g_script.seenDevice);
    // The serial comes from the fixture entry that holds this fax friendly name.
    EXPECT_EQ(L"Mfp77x", g_script.seenDevice->GetSerialNumber());
    EXPECT_TRUE(g_script.seenDevice->IsSecure());
    // No function types are given in this overload, so the service receives an empty list.
    EXPECT_TRUE(g_script.seenTypes.empty());
    out->Release();
    // The factory closes the device it opened before the manager (the
    // sanitizer build reports the device as leaked otherwise).
    EXPECT_EQ(S_OK, factory.ReleaseDeviceManager());
}

TEST_F(ServiceByDeviceKeysTest, UnknownKeysAndAFailedServiceGiveTheOverloadsCodes)
{
    IServiceModelBase* out = nullptr;
    // An unknown friendly name and an unknown serial both fail when the session is opened, before
    // any service exists.
    EXPECT_EQ(DM_E_SESSION_OPEN_FAILED,
              factory.CreateServiceAccess(kFakeServiceId, ZRDeviceManager::DeviceFunction_Fax, L"No Such Printer",
                                          nullptr, &out, false));
    EXPECT_EQ(DM_E_SESSION_OPEN_FAILED,
              factory.CreateServiceAccess(kFakeServiceId, L"NOSUCHSERIAL", 1, nullptr, &out, false, 0));
    EXPECT_EQ(nullptr, out);

    // The serial is known here, so the device opens and the code Initialize returns is passed back
    // as it stands.
    g_script.initializeResult = MakeHResult(0x83E8E8F8u);
    EXPECT_EQ(MakeHResult(0x83E8E8F8u),
              factory.CreateServiceAccess(kFakeServiceId, L"SN0001AB", 1, nullptr, &out, false, 0));
    EXPECT_EQ(nullptr, out);
}

TEST_F(ServiceByDeviceKeysTest, StopAfterOpeningOrAfterTheServiceReleasesEverything)
{
    // The opening ends at 50 %, the service at 100 %; stop at each in turn.
    for (int initialized : {0, 1}) {
        SCOPED_TRACE(initialized);
        // SetUp runs once per test, so the script is reset here for each round.
        g_script = ServiceScript{};
        CStopAt progress(initialized == 0 ? 50.0 : 100.0);
        IServiceModelBase* out = nullptr;
        EXPECT_EQ(DM_E_CANCELLED,
                  factory.CreateServiceAccess(kFakeServiceId, L"SN0001AB", 1, &progress, &out, false, 0));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(initialized, g_script.initializeCalls);
        // Cancelling at either point destroys the service, and out is left cleared.
        EXPECT_EQ(0, g_script.live);
    }
}

}  // namespace
}  // namespace ZRDeviceModel
