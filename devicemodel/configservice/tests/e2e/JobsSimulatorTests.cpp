// The device jobs through the configuration service against simulated
// printers: each internal page started and followed to completion, then
// cancelled; pen cleaning level by level with the verification page; pen
// alignment in each of its three modes through its states, and cancelled;
// what a printer does not offer gives 0x83E8FFF6, a missing calibration
// service 0x83E8E8FB.
#include <gtest/gtest.h>

#include <functional>

#include "SimulatedFleetSuite.h"
#include "devicemodel/ConfigJobInterfaces.h"
#include "devicemodel/common/FWJobInfo.h"

using namespace ZRDeviceModel;
using ZRDeviceModel::testing::Ref;

namespace {

// kNotSupported is returned for an interface or level the printer's entry does not offer.
// kInterfaceUnavailable is returned for alignment when the calibration mode is null.
constexpr HRESULT kNotSupported = MakeHResult(0x83E8FFF6u);
constexpr HRESULT kInterfaceUnavailable = MakeHResult(0x83E8E8FBu);
// Upper bound for each wait. Jobs in the fleet take 0.3 s per job or step, so this is reached only
// when a job hangs.
constexpr DWORD kWaitMs = 30000;

// The enumerators follow the order of the entries FleetPrinters returns, so each value is a
// printer index: kAllPages is 0 and kAutomatic is 4. Reordering either side breaks the match.
enum JobsPrinter { kAllPages, kBare, kManual, kSemiAutomatic, kAutomatic };

class JobsSimulatorTest : public ZRDeviceModel::testing::TSimulatedFleetSuite<JobsSimulatorTest> {
public:
    // Printer 0 offers all ten internal page types with calibration mode null. Printer 1 offers
    // only diagnosticsPage, with an empty alignmentModes list while calibration is automatic.
    // Printers 2 to 4 are built by aligned.
    static std::string FleetPrinters()
    {
        // Of these, the three cleaning types give the pen cleaning levels 1 to 3, and
        // cleaningVerificationPage gives the verification page.
        const std::string pages = R"("internalPrintTypes": ["configurationPage", "diagnosticsPage",
            "pqDiagnosticsPage", "lineFeedCalibrationPage", "ribSmearCleaningPage", "wirelessNetworkPage",
            "cleaningPage", "cleaningPageLevel2", "cleaningPageLevel3", "cleaningVerificationPage"])";
        // aligned gives an entry whose consumables offer exactly one alignment mode and whose
        // calibration runs in that same mode, with 0.3 s steps and two patterns. For example,
        // aligned("manual") yields "alignmentModes": ["manual"] together with "mode": "manual".
        auto aligned = [](const char* mode) {
            return std::string(R"({"jobSeconds": 0.3, "consumables": {"alignmentModes": [")") + mode +
                   R"("]}, "calibration": {"mode": ")" + mode + R"(", "stepSeconds": 0.3, "patterns": 2}})";
        };
        // The first two entries are written out literally and joined by ",\n  " to the three
        // aligned ones. That makes five entries, matching JobsPrinter.
        return R"(
  {"jobSeconds": 0.3, )" +
               pages + R"(, "calibration": {"mode": null}},
  {"internalPrintTypes": ["diagnosticsPage"], "consumables": {"alignmentModes": []}, "calibration": {"mode": "automatic"}},
  )" + aligned("manual") +
               ",\n  " + aligned("semiAutomatic") + ",\n  " + aligned("automatic");
    }

protected:
    template <class I>
    void RunAndCancelPage(Ref<IConfigService>& config, const char* literal)
    {
        SCOPED_TRACE(literal);
        // Sets printer 0's jobs to 0.3 s so the first run completes well inside kWaitMs.
        State(kAllPages, R"({"jobSeconds": 0.3})");
        {
            Ref<I> page;
            ASSERT_EQ(S_OK, config.p->GetInterface(&page.p, nullptr));
            ASSERT_EQ(S_OK, page.p->StartPage(nullptr));
            EXPECT_EQ(S_OK, page.p->WaitOnPage(true, kWaitMs, nullptr));
            LONG state = 0;
            EXPECT_EQ(S_OK, page.p->GetJobState(&state));
            EXPECT_EQ(JobState_Completed, state);
            EXPECT_EQ(S_OK, page.p->Finish());
        }
        // The posted text must contain "JobType": "<literal>", which proves the interface sent its
        // own page type.
        EXPECT_NE(std::string::npos, Puts(kAllPages).find(std::string("\"JobType\": \"") + literal + "\""));
        // Second run: a job that takes long is cancelled.
        State(kAllPages, R"({"jobSeconds": 600})");
        Ref<I> page;
        ASSERT_EQ(S_OK, config.p->GetInterface(&page.p, nullptr));
        ASSERT_EQ(S_OK, page.p->StartPage(nullptr));
        EXPECT_EQ(S_OK, page.p->CancelPage(nullptr));
        LONG state = 0;
        EXPECT_EQ(S_OK, page.p->GetJobState(&state));
        // Cancelled is expected as soon as CancelPage returns, with no wait in between.
        EXPECT_EQ(JobState_Canceled, state);
    }
};

// One session serves all six page interfaces, one after another.
TEST_F(JobsSimulatorTest, EachInternalPageRunsToCompletionAndIsCancelledInASecondRun)
{
    Ref<IConfigService> config;
    Open(kAllPages, config);
    RunAndCancelPage<IPrinterStatusReport>(config, "configurationPage");
    RunAndCancelPage<IDiagnosticPage>(config, "diagnosticsPage");
    RunAndCancelPage<IPrintQualityDiagnosticPage>(config, "pqDiagnosticsPage");
    RunAndCancelPage<ILinefeedCalibrationPage>(config, "lineFeedCalibrationPage");
    RunAndCancelPage<IRibCleanPrinter>(config, "ribSmearCleaningPage");
    RunAndCancelPage<IWirelessNetworkPage>(config, "wirelessNetworkPage");
    config.p->CloseSession();
}

TEST_F(JobsSimulatorTest, PenCleaningLevelByLevelWithTheVerificationPage)
{
    // The job time is set before the session is opened.
    State(kAllPages, R"({"jobSeconds": 0.3})");
    Ref<IConfigService> config;
    Open(kAllPages, config);
    Ref<ICleanPens> pens;
    ASSERT_EQ(S_OK, config.p->GetInterface(&pens.p, nullptr));
    LONG level = 0;
    // Three levels, matching the three cleaning page types in printer 0's entry.
    ASSERT_EQ(S_OK, pens.p->GetMaxCleanPensLevel(&level));
    EXPECT_EQ(3, level);
    EXPECT_TRUE(pens.p->IsVerificationPageSupported());
    for (LONG n = 1; n <= level; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(S_OK, pens.p->StartCleanPens(n, nullptr));
        EXPECT_EQ(S_OK, pens.p->WaitOnCleanPens(true, kWaitMs, nullptr));
    }
    // A level above the maximum is refused with kNotSupported.
    EXPECT_EQ(kNotSupported, pens.p->StartCleanPens(4, nullptr));
    ASSERT_EQ(S_OK, pens.p->PrintCleanPensVerificationPage(nullptr));
    EXPECT_EQ(S_OK, pens.p->WaitOnVerificationPage(true, kWaitMs, nullptr));
    EXPECT_EQ(S_OK, pens.p->Finish());
    const std::string writes = Puts(kAllPages);
    // at carries each match forward so the next search starts there. A page posted out of order is
    // not found. Once one search misses, at is npos and every later search misses too.
    std::size_t at = 0;
    for (const char* page :
         {"cleaningPage", "cleaningPageLevel2", "cleaningPageLevel3", "cleaningVerificationPage"}) {
        at = writes.find(std::string("\"JobType\": \"") + page + "\"", at);
        EXPECT_NE(std::string::npos, at) << page << " not posted in order: " << writes;
    }
    config.p->CloseSession();
}

TEST_F(JobsSimulatorTest, WhatThePrinterDoesNotOfferIsNotSupported)
{
    Ref<IConfigService> config;
    Open(kBare, config);
    Ref<IDiagnosticPage> diagnostic;
    // diagnosticsPage is listed for printer 1, so its interface is granted.
    EXPECT_EQ(S_OK, config.p->GetInterface(&diagnostic.p, nullptr));
    EXPECT_NE(nullptr, diagnostic.p);
    Ref<IWirelessNetworkPage> wireless;
    // Pages not listed give kNotSupported and leave the out pointer null. The same holds for
    // cleaning, since no cleaning types are listed.
    EXPECT_EQ(kNotSupported, config.p->GetInterface(&wireless.p, nullptr));
    EXPECT_EQ(nullptr, wireless.p);
    Ref<ICleanPens> pens;
    EXPECT_EQ(kNotSupported, config.p->GetInterface(&pens.p, nullptr));
    EXPECT_EQ(nullptr, pens.p);
    // A calibration service without an alignment mode.
    Ref<IPenAlignment> alignment;
    // Printer 1's calibration mode is automatic but its alignmentModes list is empty, which gives
    // kNotSupported. This differs from a null calibration mode, which gives kInterfaceUnavailable.
    EXPECT_EQ(kNotSupported, config.p->GetInterface(&alignment.p, nullptr));
    EXPECT_EQ(nullptr, alignment.p);
    config.p->CloseSession();
}

TEST_F(JobsSimulatorTest, WithoutACalibrationServiceTheAlignmentInterfaceIsUnavailable)
{
    Ref<IConfigService> config;
    Open(kAllPages, config);
    Ref<IPenAlignment> alignment;
    EXPECT_EQ(kInterfaceUnavailable, config.p->GetInterface(&alignment.p, nullptr));
    EXPECT_EQ(nullptr, alignment.p);
    config.p->CloseSession();
}

TEST_F(JobsSimulatorTest, ManualAlignmentReadsThePatternsAndWritesTheChoices)
{
    Ref<IConfigService> config;
    Open(kManual, config);
    Ref<IPenAlignment> alignment;
    ASSERT_EQ(S_OK, config.p->GetInterface(&alignment.p, nullptr));
    LONG mode = 0;
    ASSERT_EQ(S_OK, alignment.p->GetPenAlignmentMode(&mode));
    // The mode code the manual printer reports is 2.
    EXPECT_EQ(2, mode);
    ASSERT_EQ(S_OK, alignment.p->StartPenAlignment(nullptr));
    ASSERT_EQ(S_OK, alignment.p->WaitOnAlignment(true, kWaitMs, nullptr));  // Printing -> ParmsRequested
    std::vector<CalibrationPattern> patterns;
    ASSERT_EQ(S_OK, alignment.p->GetAlignmentOptions(patterns, nullptr));
    ASSERT_EQ(2u, patterns.size());
    EXPECT_EQ(L"A", patterns[0].Identifier.EnglishString);  // named by its Id
    EXPECT_EQ(L"Pattern B", patterns[1].Identifier.EnglishString);
    // The first pattern must offer five choices, so index 2 below exists for it.
    ASSERT_EQ(5u, patterns[0].Choices.size());
    // A pattern left unchosen is refused before anything is sent.
    EXPECT_EQ(E_INVALIDARG, alignment.p->SetAligmentParameters(patterns, nullptr));
    // Every pattern gets the choice at index 2, which requires each to offer at least three.
    for (CalibrationPattern& pattern : patterns) pattern.SelectedChoice = pattern.Choices[2];
    // Once the choices are accepted, the job and calibration are complete with no further wait.
    ASSERT_EQ(S_OK, alignment.p->SetAligmentParameters(patterns, nullptr));
    LONG state = 0;
    EXPECT_EQ(S_OK, alignment.p->GetJobState(&state));
    EXPECT_EQ(JobState_Completed, state);
    EXPECT_EQ(S_OK, alignment.p->GetCalibrationState(&state, nullptr));
    EXPECT_EQ(7, state);  // CalibrationValid
    EXPECT_EQ(S_OK, alignment.p->FinishAlignment());
    config.p->CloseSession();
}

TEST_F(JobsSimulatorTest, SemiAutomaticAlignmentScansThePrintedPage)
{
    Ref<IConfigService> config;
    Open(kSemiAutomatic, config);
    Ref<IPenAlignment> alignment;
    ASSERT_EQ(S_OK, config.p->GetInterface(&alignment.p, nullptr));
    ASSERT_EQ(S_OK, alignment.p->StartPenAlignment(nullptr));
    ASSERT_EQ(S_OK, alignment.p->WaitOnAlignment(true, kWaitMs, nullptr));  // Printing -> ScanRequested
    LONG state = 0;
    ASSERT_EQ(S_OK, alignment.p->GetCalibrationState(&state, nullptr));
    // After printing, the semi-automatic printer reports state 3 and awaits the scan.
    EXPECT_EQ(3, state);
    ASSERT_EQ(S_OK, alignment.p->StartAlignmentScan(nullptr));
    EXPECT_EQ(S_OK, alignment.p->WaitOnAlignment(true, kWaitMs, nullptr));  // Scanning -> CalibrationValid
    EXPECT_EQ(S_OK, alignment.p->GetCalibrationState(&state, nullptr));
    EXPECT_EQ(7, state);
    std::vector<CalibrationPattern> patterns;
    // Pattern options belong only to the manual mode, so here they give E_NOTIMPL.
    EXPECT_EQ(E_NOTIMPL, alignment.p->GetAlignmentOptions(patterns, nullptr));
    alignment.p->FinishAlignment();
    config.p->CloseSession();
}

TEST_F(JobsSimulatorTest, AutomaticAlignmentEndsValid)
{
    Ref<IConfigService> config;
    Open(kAutomatic, config);
    Ref<IPenAlignment> alignment;
    ASSERT_EQ(S_OK, config.p->GetInterface(&alignment.p, nullptr));
    ASSERT_EQ(S_OK, alignment.p->StartPenAlignment(nullptr));
    // The automatic mode needs a single wait from start to a valid calibration.
    EXPECT_EQ(S_OK, alignment.p->WaitOnAlignment(true, kWaitMs, nullptr));
    LONG state = 0;
    EXPECT_EQ(S_OK, alignment.p->GetCalibrationState(&state, nullptr));
    EXPECT_EQ(7, state);  // CalibrationValid
    alignment.p->FinishAlignment();
    config.p->CloseSession();
}

TEST_F(JobsSimulatorTest, AnAlignmentCancelledInEachModeLeavesTheCalibrationRequired)
{
    for (JobsPrinter printer : {kManual, kSemiAutomatic, kAutomatic}) {
        // SCOPED_TRACE prints the printer's index.
        SCOPED_TRACE(printer);
        Ref<IConfigService> config;
        Open(printer, config);
        Ref<IPenAlignment> alignment;
        ASSERT_EQ(S_OK, config.p->GetInterface(&alignment.p, nullptr));
        ASSERT_EQ(S_OK, alignment.p->StartPenAlignment(nullptr));
        // Cancelled straight after starting, without waiting on any step.
        EXPECT_EQ(S_OK, alignment.p->CancelPenAlignment(nullptr));
        LONG state = 0;
        EXPECT_EQ(S_OK, alignment.p->GetCalibrationState(&state, nullptr));
        EXPECT_EQ(1, state);  // CalibrationRequired
        // The cancel must reach the printer as a write containing "Canceled".
        EXPECT_NE(std::string::npos, Puts(printer).find("Canceled")) << Puts(printer);
        config.p->CloseSession();
    }
}

}  // namespace
