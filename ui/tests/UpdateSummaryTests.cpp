/*
 * Checks how the results of an update are counted and turned into a summary. CDeviceRows::Populate
 * takes the device entries from the app, CountUpdateResults walks the rows, calling back with
 * items and giving the failed, selected and eligible counts, and SummarizeUpdate maps counts to
 * the string ids and button states a summary shows. SummaryText builds the message for a language,
 * and SummaryMessageStyle gives the message box style.
 */
#include <gtest/gtest.h>

#include "FakeUIHost.h"
#include "ui/tessfold/UpdateSummary.h"

namespace ZRTessfoldUI {
namespace {

using namespace ZRTessfold;

TEST(UpdateSummaryTest, CountsAfterAnUpdate)
{
    Testing::FakeApp app;
    // The status code decides the row order and which counts an entry adds to.
    auto entry = [](const wchar_t* serial, std::int32_t status) {
        DeviceEntry e;
        e.serialNumber = serial;
        e.firmwareVersion = L"1.0";
        e.status = status;
        return e;
    };
    app.entries = {entry(L"ok", 5), entry(L"bad", 4), entry(L"idle", 0), entry(L"new", 8)};
    CDeviceRows rows;
    rows.Populate(app);
    // Populate copied the app's entries once.
    EXPECT_EQ(1, app.copies);
    // Every row but idle is selected.
    for (std::size_t i = 0; i < rows.Count(); ++i)
        rows.Row(i).item->selected = rows.Row(i).item->serialNumber != L"idle";

    std::vector<std::pair<std::wstring, bool>> reported;
    const UpdateCounts counts =
        CountUpdateResults(rows, [&](DeviceItem& item) { reported.emplace_back(item.serialNumber, item.selected); });
    EXPECT_EQ(1, counts.failed);
    EXPECT_EQ(3, counts.selected);  // the up-to-date row counts as selected too
    EXPECT_EQ(3, counts.eligible);  // Ready, Update failed, Update successful
    // Sorted by status: idle(0), bad(4), ok(5), new(8).
    const std::vector<std::pair<std::wstring, bool>> expected = {
        {L"bad", true}, {L"bad", true}, {L"ok", true}, {L"ok", false}, {L"new", true}};
    EXPECT_EQ(expected, reported);
}

TEST(UpdateSummaryTest, MessageAndButtonsByCounts)
{
    struct Case {
        UpdateCounts counts;
        const wchar_t* text;
        unsigned exitTextId;
        unsigned subheadingId;
        ButtonState selectAll;
    };
    // Failures give the failure text with the first count, singular for 1; without failures, a
    // second count of 1 gives the singular text, and equal second and third counts give exit text
    // 2004, subheading 1011 and a disabled Select All, unequal ones 2027, 1009 and an enabled one.
    const Case cases[] = {
        {{1, 1, 1},
         L"The update failed on 1 printer. Please turn the printer off, then on, and retry the update.",
         0,
         1009,
         ButtonState::ShownEnabled},
        {{3, 4, 5},
         L"The update failed on 3 printers. Turn these printers off, then on again, and retry the update.",
         0,
         1009,
         ButtonState::ShownEnabled},
        {{0, 1, 1}, L"The selected printer has been successfully updated.", 2004, 1011, ButtonState::ShownDisabled},
        {{0, 1, 2}, L"The selected printer has been successfully updated.", 2027, 1009, ButtonState::ShownEnabled},
        {{0, 3, 3}, L"The selected printers have been successfully updated.", 2004, 1011, ButtonState::ShownDisabled},
        {{0, 0, 2}, L"The selected printers have been successfully updated.", 2027, 1009, ButtonState::ShownEnabled},
    };
    for (const Case& c : cases) {
        const UpdateSummary summary = SummarizeUpdate(c.counts);
        EXPECT_EQ(c.text, SummaryText(1033, summary, c.counts));
        EXPECT_EQ(c.exitTextId, summary.exitTextId) << c.text;
        EXPECT_EQ(c.subheadingId, summary.subheadingId) << c.text;
        EXPECT_EQ(c.selectAll, summary.selectAll) << c.text;
        const bool failed = c.counts.failed > 0;
        // Cancel is shown only after a failure, which also sets and enables Update.
        EXPECT_EQ(failed ? ButtonState::ShownEnabled : ButtonState::Hidden, summary.cancel);
        EXPECT_EQ(failed, summary.setsUpdate && summary.updateEnabled);
        // Deselect All is enabled exactly when Select All is shown enabled.
        EXPECT_EQ(c.selectAll == ButtonState::ShownEnabled, summary.deselectAllEnabled);
    }
    // 1025 and 1037 add 0x180000 to the 0x40 that 1033 gets.
    EXPECT_EQ(0x40u, SummaryMessageStyle(1033));
    EXPECT_EQ(0x180040u, SummaryMessageStyle(1025));
    EXPECT_EQ(0x180040u, SummaryMessageStyle(1037));
}

}  // namespace
}  // namespace ZRTessfoldUI
