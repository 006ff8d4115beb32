// Installing a network printer (NetworkInstallScenarios.cpp) on the spooler's
// file store: a page printed to a queue lands in the store's "printed" folder.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "NetworkInstallSuite.h"

namespace ZRDeviceManager::testing {
namespace {

class CFileStoreBackEnd : public ISpoolerBackEnd {
public:
    std::string Start(const std::filesystem::path& root) override
    {
        m_store = std::make_unique<CSpoolerStore>((root / "file-store").string(), true, kCallLimitMs);
        return {};
    }
    void Stop() override { m_store.reset(); }
    const char* Name() const override { return "FileStore"; }

    ZRWinApi::ISpoolerApi* Api() override { return m_store.get(); }
    // No printer answers there: the store never reaches one.
    std::string Address(int printer) const override { return printer == 0 ? "127.0.0.2" : "127.0.0.5"; }
    std::vector<PrinterListEntry> Queues() const override
    {
        std::vector<PrinterListEntry> queues;
        for (const SpoolerPrinter& printer : m_store->Load().printers) queues.push_back({printer.name, printer.port});
        return queues;
    }
    std::vector<SpoolerPort> Ports() const override { return m_store->Load().ports; }
    std::filesystem::path RecordsFolder() const override { return m_store->Folder(); }
    std::vector<std::string> Locks() const override { return {"spooler.lock"}; }
    DWORD CallLimitMs() const override { return kCallLimitMs; }
    void ForgetArrivals(int) override { std::filesystem::remove_all(Printed()); }
    // The store "prints" as the document ends; there is nothing to wait for.
    void ExpectArrival(int, size_t bytes) override
    {
        size_t documents = 0;
        std::error_code none;
        for (const auto& entry : std::filesystem::directory_iterator(Printed(), none)) {
            ++documents;
            EXPECT_EQ(entry.file_size(), bytes) << entry.path();
        }
        EXPECT_EQ(documents, 1u);
    }

private:
    static constexpr DWORD kCallLimitMs = 2000;

    std::filesystem::path Printed() const { return std::filesystem::path(m_store->Folder()) / "printed"; }

    std::unique_ptr<CSpoolerStore> m_store;
};

CFileStoreBackEnd g_fileStore;

INSTANTIATE_TEST_SUITE_P(, NetworkInstallTest, ::testing::Values(&g_fileStore));

}  // namespace
}  // namespace ZRDeviceManager::testing
