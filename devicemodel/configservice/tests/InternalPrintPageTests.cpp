// The six internal print pages: each posts its own page type, and a page the
// printer does not list refuses everything but Finish and the 503 budget.
#include <gtest/gtest.h>

#include "InternalPrintPage.h"
#include "InternalPrintTestSupport.h"

using namespace ZRDeviceModel;
using namespace ZRDeviceModelTest;
using namespace ZRDeviceModelTest::InternalPrint;

namespace {

template <class TPage>
std::string PostedPage()
{
    // The road records the client's requests, so LastPostBody can hand back what StartPage sent.
    CPrintRoad road;
    road.Accept(L"/Jobs/JobList/12");
    // All six job types are offered, so whichever page TPage is, it finds its own type in the list
    // and is supported.
    auto* page =
        new TPage({JobType_ConfigurationPage, JobType_DiagnosticsPage, JobType_PqDiagnosticsPage,
                   JobType_LineFeedCalibrationPage, JobType_RibSmearCleaningPage, JobType_WirelessNetworkPage});
    // The page starts with no reference: one AddRef here and one Release at the end destroy it, as
    // the other test's Release returning 0 shows.
    page->AddRef();
    std::string body;
    if (page->Initialize(nullptr, road.factories, road.cache, &road.client) == S_OK &&
        page->StartPage(nullptr) == S_OK)
        body = road.LastPostBody();
    page->Release();
    return body;
}

}  // namespace

// Each page type is built through PostedPage, so all six see the same list of offered job types
// and differ only in the type they post. A failed Initialize or StartPage leaves the body empty,
// and the message then shows which literal was missing.
TEST(InternalPrintPage, EachPagePostsItsOwnPageType)
{
    const std::pair<std::string, std::string> posted[] = {
        {PostedPage<CPrinterStatusReport>(), "configurationPage"},
        {PostedPage<CDiagnosticPage>(), "diagnosticsPage"},
        {PostedPage<CPrintQualityDiagnosticPage>(), "pqDiagnosticsPage"},
        {PostedPage<CLinefeedCalibrationPage>(), "lineFeedCalibrationPage"},
        {PostedPage<CRibCleanPrinter>(), "ribSmearCleaningPage"},
        {PostedPage<CWirelessNetworkPage>(), "wirelessNetworkPage"},
    };
    // The literal must be the text of an element, hence the ">" before it and the "</" after it.
    for (const auto& [body, literal] : posted)
        EXPECT_NE(std::string::npos, body.find(">" + literal + "</")) << literal << ": " << body;
}

TEST(InternalPrintPage, AnUnlistedPageRefusesEverythingButFinish)
{
    CPrintRoad road;
    // The printer lists only the configuration page, so the diagnostics page is not supported.
    auto* page = new CDiagnosticPage({JobType_ConfigurationPage});
    page->AddRef();
    EXPECT_FALSE(page->IsSupported());
    EXPECT_EQ(ConfigError_NotSupported, page->Initialize(nullptr, road.factories, road.cache, &road.client));
    EXPECT_EQ(ConfigError_NotSupported, page->StartPage(nullptr));
    EXPECT_EQ(ConfigError_NotSupported, page->CancelPage(nullptr));
    LONG state = 0;
    // The state variable is seeded; only the returned code is checked, not what GetJobState left
    // in it.
    EXPECT_EQ(ConfigError_NotSupported, page->GetJobState(&state));
    EXPECT_EQ(ConfigError_NotSupported, page->WaitOnPage(true, 1000, nullptr));
    // Finish is the one call that succeeds on an unsupported page.
    EXPECT_EQ(S_OK, page->Finish());
    // The busy wait time is accepted without a result; the request count after it shows that none
    // of these calls reached the HTTP client.
    page->SetTransientBusyWaitTime(1000);
    EXPECT_EQ(0u, road.client.requests.size());
    // Zero here shows that none of the refused calls kept a reference to the page.
    EXPECT_EQ(0, page->Release());
}
