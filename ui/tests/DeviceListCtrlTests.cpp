/*
 * Tests the device list control against a fake dialog window, with English strings so header and
 * status texts compare literally. Each test loads entries into the fake program side, calls
 * Populate, and reads back the rows, cells, colours and column widths the control wrote to the
 * fake window. The fixture records every serial number the list reports through its check-changed
 * callback in told, and lays out the columns before each test.
 */
#include <gtest/gtest.h>

#include "DialogFakeWindow.h"
#include "ui/dialogs/DeviceListCtrl.h"
#include "ui/framework/DialogStrings.h"

namespace ZRTessfoldUI {
namespace {

using namespace Testing;
using namespace ZRTessfold;
using ZRMfcUi::ListColour;

class DeviceListCtrlTest : public ::testing::Test {
protected:
    // Registering the control's id before any list call lets the fake window's lookups find a real
    // item, so none of the list's calls land in unknownIds.
    DeviceListCtrlTest()
    {
        window.items[CDeviceListCtrl::kControlId] = {};
        // Check clicks on rows with a record report here; the last test compares told against the
        // rows it clicked.
        list.onCheckChanged = [this](DeviceItem& item) { told.push_back(item.serialNumber); };
        // The five headers, widths and cut-last flags checked by the column test are all written
        // here.
        list.InitColumns();
    }

    // Members are built in declaration order and destroyed in reverse, so the language is set
    // before the list loads any string.
    ScopedUserLanguage userLanguage{"en_US"};
    // The queue is declared before the window because the window's destructor closes itself on the
    // queue, so the queue must outlive it.
    FakeUIQueue queue;
    FakeDialogWindow window{queue};
    CDeviceListCtrl list{window, [](unsigned id) { return ZRMfcUi::LoadDialogString(1033, id, false); }};
    DialogTestApp app;
    std::vector<std::wstring> told;
};

TEST_F(DeviceListCtrlTest, GreyRowsKeepTheirCheckBoxThroughRepopulation)
{
    // The entry's selected flag sets the box, except on grey rows.
    app.SetEntries({Entry(L"A", DeviceStatus_Ready, L"1.0", true), Entry(L"B", DeviceStatus_UpToDate, L"1.0", true)});
    // A is Ready and selected, so its box is checked; B is up to date, so its box stays clear
    // although its entry is selected.
    list.Populate(app);
    ASSERT_EQ((std::vector<std::wstring>{L"A", L"B"}), window.Column(Column_SerialNumber));
    EXPECT_TRUE(window.rows[0].checked);
    EXPECT_FALSE(window.rows[1].checked);

    // A succeeded and the program unselected it: its mark stays; B became
    // Ready and takes the entry's flag.
    app.SetEntries(
        {Entry(L"A", DeviceStatus_UpdateSuccessful, L"1.1", false), Entry(L"B", DeviceStatus_Ready, L"1.0", true)});
    list.Populate(app);
    // The merge re-sorts by status, which moves the updated A below B.
    ASSERT_EQ((std::vector<std::wstring>{L"B", L"A"}), window.Column(Column_SerialNumber));
    EXPECT_TRUE(window.rows[0].checked);
    // A's box stays checked even though its entry is now unselected, because its row has turned
    // grey.
    EXPECT_TRUE(window.rows[1].checked);
    EXPECT_EQ(L"1.1", window.rows[1].cells[Column_FirmwareVersion]);
    EXPECT_EQ(L"Update successful", window.rows[1].cells[Column_Status]);
    EXPECT_EQ(ListColour::GrayText, window.rows[1].text);
    EXPECT_EQ(ListColour::ButtonFace, window.rows[1].background);
    EXPECT_EQ(ListColour::White, window.rows[0].background);
    // For subitem -1 the control reports the list background, while the row view itself carries
    // white.
    EXPECT_EQ(ListColour::ListBackground, list.GetRowBkColor(0, -1));
}

TEST_F(DeviceListCtrlTest, ColumnsAndTheSerialColumnNarrowingAt18Rows)
{
    ASSERT_EQ(5u, window.columns.size());
    const std::wstring headers[] = {L"     Serial Number", L"Host Name", L"Port/Address", L"Version", L"Status"};
    const int widths[] = {135, 120, 100, 110, 190};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(headers[i], window.columns[i].header);
        EXPECT_EQ(widths[i], window.columns[i].width);
        // Only the version column, index 3, is marked to be cut after the others.
        EXPECT_EQ(i == 3, window.columns[i].cutLast) << i;  // the version is cut after the others
    }
    std::vector<DeviceEntry> entries;
    for (int i = 0; i < 17; ++i) entries.push_back(Entry(std::to_wstring(i).c_str(), DeviceStatus_Ready));
    app.SetEntries(entries);
    list.Populate(app);
    EXPECT_EQ(135, window.columns[0].width);
    entries.push_back(Entry(L"17", DeviceStatus_Ready));
    app.SetEntries(entries);
    list.Populate(app);
    // The eighteenth row narrows the serial column from 135 to 118, while the other columns keep
    // their widths.
    EXPECT_EQ(118, window.columns[0].width);
}

TEST_F(DeviceListCtrlTest, HeaderClicksSortAndCheckClicksFollowTheRow)
{
    app.SetEntries(
        {Entry(L"b", DeviceStatus_Ready), Entry(L"C", DeviceStatus_Busy, L""), Entry(L"a", DeviceStatus_Ready)});
    list.Populate(app);
    list.OnHeaderClick(Column_SerialNumber);
    // Ordinal order puts the upper-case C before both lower-case serials.
    EXPECT_EQ((std::vector<std::wstring>{L"C", L"a", L"b"}), window.Column(Column_SerialNumber));  // ordinal
    list.OnHeaderClick(Column_SerialNumber);
    EXPECT_EQ((std::vector<std::wstring>{L"b", L"a", L"C"}), window.Column(Column_SerialNumber));
    // An index past the five columns leaves the order untouched.
    list.OnHeaderClick(7);  // no such column
    EXPECT_EQ((std::vector<std::wstring>{L"b", L"a", L"C"}), window.Column(Column_SerialNumber));

    // Row indexes follow the current display order b, a, C, so row 1 is a and row 2 is C.
    list.OnCheckClick(1);  // "a"
    list.OnCheckClick(2);  // "C": grey, told but not checked
    list.OnCheckClick(9);  // beyond the rows
    // The grey row C is still reported, but its box and its record's flag stay clear, as the
    // checks below show.
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"C"}), told);
    EXPECT_TRUE(window.rows[1].checked);
    EXPECT_TRUE(list.Rows().Row(1).item->selected);
    EXPECT_FALSE(window.rows[2].checked);
    EXPECT_FALSE(list.Rows().Row(2).item->selected);

    // A row without record toggles and tells nobody.
    list.Rows().AppendBareRow();
    // Row 3 is the bare row just appended; its box toggles, but no serial can be reported for it.
    list.OnCheckClick(3);
    EXPECT_TRUE(window.rows[3].checked);
    EXPECT_EQ(2u, told.size());
    EXPECT_EQ(ListColour::White, list.GetRowBkColor(3, 0));

    // This clears both the window's row views and the model's rows.
    list.DeleteAllItems();
    EXPECT_TRUE(window.rows.empty());
    EXPECT_EQ(0u, list.Rows().Count());
}

}  // namespace
}  // namespace ZRTessfoldUI
