// The test page handed out by the configuration service, printed through a
// private CUPS server (tests/e2e/cups.sh) into a PDF queue whose device is a
// file: the PDF that comes out is rendered with pdftoppm and must show the
// page inside the printable area; a queue CUPS does not know gives the
// spooler's error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "CupsFixture.h"
#include "FixtureUnavailable.h"
#include "SimulatedFleetSuite.h"
#include "devicemodel/ConfigJobInterfaces.h"
#include "devicemodel/configadaptors/ProgramResources.h"
#include "platform/winapi/CPrinterGdi.h"
#include "platform/winapi/ScopedApi.h"
#include "spooler/CCupsSpooler.h"

using namespace ZRDeviceModel;
using ZRDeviceModel::testing::Ref;

// Fontconfig keeps caches that it never frees (the PDF's fonts come through it);
// LeakSanitizer is told so when it runs.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

namespace fs = std::filesystem;

// A grey-scale picture read from a binary PGM file.
struct Picture {
    int width = 0, height = 0;
    std::string pixels;

    bool Load(const fs::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        std::string magic;
        int maxValue = 0;
        in >> magic >> width >> height >> maxValue;
        in.get();
        if (magic != "P5" || maxValue != 255 || width <= 0 || height <= 0) return false;
        pixels.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    bool Dark(int x, int y) const { return static_cast<unsigned char>(pixels[y * width + x]) < 128; }
};

class TestPageCupsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ZRTest::CCupsFixture::Available())
            ZR_FIXTURE_UNAVAILABLE() << "cupsd is not installed (scripts/bootstrap.sh)";
        if (::access("/usr/bin/pdftoppm", X_OK) != 0) ZR_FIXTURE_UNAVAILABLE() << "pdftoppm is not installed";
        ASSERT_TRUE(RegisterConfigService());
        cups.Start();
        pdf = fs::path(cups.OutputFolder()) / "page.pdf";
        std::string out;
        ASSERT_EQ(0, cups.Run({"lpadmin", "-p", "PdfQueue", "-E", "-v", "file://" + pdf.string(), "-m",
                               "lsb/usr/cupsfilters/Generic-PDF_Printer-PDF.ppd", "-o", "PageSize=A4"},
                              &out))
            << out;
        spooler = std::make_unique<ZRDeviceManager::CCupsSpooler>(cups.Socket(), (records.path / "cups").string());
        fleet = std::make_unique<ZRTest::CFleetFixture>(std::vector<std::string>{
            "--printers", "1", "--first-address", ZRTest::CFleetFixture::UniqueFirstAddress(), "--wsd-port", "0"});
        fleet->Start();
    }

    // The service's test page for the simulated printer.
    void Open(Ref<IConfigService>& config, Ref<ITestPage>& page)
    {
        device =
            std::make_unique<ZRDeviceModel::testing::CSimulatedPrinter>(fleet->Printers().at(0).address, L"SIMPAGE0");
        ASSERT_EQ(S_OK, ZRDeviceModel::testing::CreateConfigService(*device, config));
        ASSERT_EQ(S_OK, config.p->OpenSession(nullptr, 1500));
        ASSERT_EQ(S_OK, config.p->GetInterface(&page.p, nullptr));
    }

    ZRTest::CCupsFixture cups;
    ZRDeviceModelTest::CTempFolder records;
    fs::path pdf;
    std::unique_ptr<ZRDeviceManager::CCupsSpooler> spooler;
    std::unique_ptr<ZRTest::CFleetFixture> fleet;
    std::unique_ptr<ZRDeviceModel::testing::CSimulatedPrinter> device;
};

TEST_F(TestPageCupsTest, ThePrintedPdfShowsThePageInsideThePrintableArea)
{
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, spooler.get());
    ZRWinApi::CPrinterGdi gdi(spooler.get());
    ZRWinApi::CScopedApi<ZRWinApi::IGdiApi> swapGdi(ZRWinApi::g_pGdiApi, &gdi);
    Ref<IConfigService> config;
    Ref<ITestPage> page;
    Open(config, page);

    ASSERT_EQ(S_OK, page.p->PrintEMFPage(L"PdfQueue", TestPageResourceId, nullptr));
    // The wait ended because CUPS reported the job complete: its file is written.
    ASSERT_TRUE(fs::exists(pdf));
    std::string jobs;
    cups.Run({"lpstat", "-W", "completed", "-o", "PdfQueue"}, &jobs);
    EXPECT_NE(std::string::npos, jobs.find("PdfQueue-1")) << jobs;

    const int dpi = 50;
    std::string out;
    const fs::path prefix = records.path / "page";
    ASSERT_EQ(0,
              cups.Run({"pdftoppm", "-r", std::to_string(dpi), "-gray", "-singlefile", pdf.string(), prefix.string()},
                       &out))
        << out;
    Picture picture;
    ASSERT_TRUE(picture.Load(prefix.string() + ".pgm"));
    EXPECT_NEAR(8.27 * dpi, picture.width, 2);  // A4
    EXPECT_NEAR(11.69 * dpi, picture.height, 2);
    int left = picture.width, top = picture.height, right = -1, bottom = -1, dark = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (picture.Dark(x, y)) {
                ++dark;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(dark, picture.width * picture.height / 100) << "the page is blank";
    // The frame: inside the printable area (a quarter inch from each edge)
    // and close to it on every side.
    const int margin = dpi / 4;
    EXPECT_GE(left, margin);
    EXPECT_GE(top, margin);
    EXPECT_LE(right, picture.width - 1 - margin);
    EXPECT_LE(bottom, picture.height - 1 - margin);
    EXPECT_LE(left, margin + dpi / 4);
    EXPECT_LE(top, margin + dpi / 4);
    EXPECT_GE(right, picture.width - 1 - margin - dpi / 4);
    EXPECT_GE(bottom, picture.height - 1 - margin - dpi / 4);
    config.p->CloseSession();
}

TEST_F(TestPageCupsTest, AQueueCupsDoesNotKnowGivesTheSpoolersError)
{
    ZRWinApi::CScopedApi<ZRWinApi::ISpoolerApi> swap(ZRWinApi::g_pSpoolerApi, spooler.get());
    Ref<IConfigService> config;
    Ref<ITestPage> page;
    Open(config, page);
    const HRESULT hr = page.p->PrintEMFPage(L"NoSuchQueue", TestPageResourceId, nullptr);
    EXPECT_EQ(HResultFromWin32(ERROR_INVALID_PRINTER_NAME), hr);
    EXPECT_FALSE(fs::exists(pdf));
    config.p->CloseSession();
}

}  // namespace
