// Installing a network printer, written once and run over each spooler back
// end: the file store (NetworkInstallTests.cpp) and a private CUPS server
// (e2e/NetworkInstallCupsTests.cpp). The scenarios are in
// NetworkInstallScenarios.cpp; a back end's own cases stay beside it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeDiscovery.h"
#include "FixtureUnavailable.h"
#include "InstallFixture.h"
#include "network/CNetworkDevice.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/KernelObjects.h"
#include "spooler/CSpoolerStore.h"
#include "spooler/PrinterList.h"

namespace ZRDeviceManager::testing {

// A spooler an install runs on, as the tests see it. One object serves every
// test of its suite; Start and Stop bracket each test, Finish the suite.
class ISpoolerBackEnd {
public:
    virtual ~ISpoolerBackEnd() = default;
    // Makes the spooler for a test whose folder is `root`; empty when it
    // runs, otherwise why it cannot run here.
    virtual std::string Start(const std::filesystem::path& root) = 0;
    // Removes what the test left and lets the spooler go.
    virtual void Stop() = 0;
    // After the last test of the suite.
    virtual void Finish() {}
    // What the tests' names end in.
    virtual const char* Name() const = 0;

    virtual ZRWinApi::ISpoolerApi* Api() = 0;
    // The address of printer 0 or 1, where its queues print.
    virtual std::string Address(int printer) const = 0;
    // The queues as the spooler itself lists them (name, port).
    virtual std::vector<PrinterListEntry> Queues() const = 0;
    // The port records the spooler keeps.
    virtual std::vector<SpoolerPort> Ports() const = 0;
    // The folder of the records processes share, the files in it whose
    // locks they share, and the bound of one spooler call.
    virtual std::filesystem::path RecordsFolder() const = 0;
    virtual std::vector<std::string> Locks() const = 0;
    virtual DWORD CallLimitMs() const = 0;
    // Forgets what printer `printer` has received, and waits (bounded) until it
    // has received one whole document of `bytes`.
    virtual void ForgetArrivals(int printer) = 0;
    virtual void ExpectArrival(int printer, size_t bytes) = 0;
};

inline void PrintTo(ISpoolerBackEnd* backEnd, std::ostream* os)
{
    *os << backEnd->Name();
}

constexpr int kAllServices = 0x01 | 0x02 | 0x10 | 0x20;  // print, scan, Kovr, fax

class NetworkInstallTest : public InstallTest, public ::testing::WithParamInterface<ISpoolerBackEnd*> {
protected:
    static void TearDownTestSuite()
    {
        if (s_finish) s_finish->Finish();
        s_finish = nullptr;
    }
    void SetUp() override
    {
        s_finish = GetParam();
        if (const std::string why = Spooler().Start(m_root); !why.empty()) ZR_FIXTURE_UNAVAILABLE() << why;
        m_swap =
            std::make_unique<ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi>>(ZRWinApi::g_pSpoolerApi, Spooler().Api());
    }
    void TearDown() override
    {
        m_swap.reset();
        Spooler().Stop();
    }

    ISpoolerBackEnd& Spooler() const { return *GetParam(); }
    std::wstring Address(int printer) const { return ZRUtils::Utf8ToWide(Spooler().Address(printer)); }
    std::wstring Uri(int printer) const { return L"socket://" + Address(printer) + L":9100"; }

    // A discovered printer with the given services at `address` (printer 0's
    // when empty).
    std::unique_ptr<CNetworkDevice> Printer(int services, const std::wstring& serial = L"SN0001",
                                            std::wstring address = {})
    {
        if (address.empty()) address = Address(0);
        CRecord record(L"urn:uuid:3f2a0c1e-0000-4000-8000-000000000001", serial, L"Vennor 400", address, services);
        record.Mfg(L"QM").Host(L"printer1").Mac(L"00:11:22:33:44:55").Adapter(1);
        auto device = std::make_unique<CNetworkDevice>();
        EXPECT_EQ(device->Init(&record, nullptr), S_OK);
        return device;
    }
    // The queues the facade lists (the spooler's own list is Spooler().Queues()).
    static std::vector<PrinterListEntry> ListedQueues()
    {
        std::vector<PrinterListEntry> queues;
        ListPrinters(queues);
        return queues;
    }
    static bool HasQueue(const std::vector<PrinterListEntry>& queues, const std::wstring& name,
                         const std::wstring& port)
    {
        return std::any_of(queues.begin(), queues.end(),
                           [&](const PrinterListEntry& q) { return q.name == name && q.port == port; });
    }
    // Root nodes in the store (a fresh tree reads them).
    size_t RootNodes()
    {
        CDeviceTree::Instance().Reset((m_root / "no-usb").string());
        CDeviceTree::Instance().Rescan();
        size_t count = 0;
        for (DWORD handle : CDeviceTree::Instance().GetHandles())
            if (auto node = CDeviceTree::Instance().GetNode(handle); node && node->root) ++count;
        return count;
    }
    // Nothing of an install is left: no queue, no port record, no root node
    // and no record file.
    void ExpectNothingLeft(const std::string& what, const std::string& serial = "SN0001")
    {
        SCOPED_TRACE(what);
        EXPECT_TRUE(Spooler().Queues().empty());
        EXPECT_TRUE(ListedQueues().empty());
        EXPECT_TRUE(Spooler().Ports().empty());
        EXPECT_EQ(RootNodes(), 0u);
        EXPECT_FALSE(std::filesystem::exists(RecordPath(serial)));
    }
    // Prints `bytes` to the queue through the spooler facade and waits until
    // printer `printer` has received them.
    void PrintAndExpectArrival(const std::wstring& queueName, int printer, size_t bytes)
    {
        Spooler().ForgetArrivals(printer);
        HANDLE queue = nullptr;
        std::wstring name = queueName;
        ASSERT_TRUE(ZRWinApi::g_pSpoolerApi->OpenPrinterW(name.data(), &queue, nullptr)) << ZRWinApi::GetLastError();
        DOC_INFO_1W doc{const_cast<LPWSTR>(L"Installed printer page"), nullptr, nullptr};
        ASSERT_NE(ZRWinApi::g_pSpoolerApi->StartDocPrinterW(queue, 1, reinterpret_cast<BYTE*>(&doc)), 0u)
            << ZRWinApi::GetLastError();
        const std::string page(bytes, 'P');
        DWORD written = 0;
        EXPECT_TRUE(ZRWinApi::g_pSpoolerApi->StartPagePrinter(queue));
        EXPECT_TRUE(
            ZRWinApi::g_pSpoolerApi->WritePrinter(queue, page.data(), static_cast<DWORD>(page.size()), &written));
        EXPECT_TRUE(ZRWinApi::g_pSpoolerApi->EndPagePrinter(queue));
        EXPECT_TRUE(ZRWinApi::g_pSpoolerApi->EndDocPrinter(queue)) << ZRWinApi::GetLastError();
        ZRWinApi::g_pSpoolerApi->ClosePrinter(queue);
        Spooler().ExpectArrival(printer, bytes);
    }

private:
    static inline ISpoolerBackEnd* s_finish = nullptr;
    std::unique_ptr<ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi>> m_swap;
};

}  // namespace ZRDeviceManager::testing
