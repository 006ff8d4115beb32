#include <gtest/gtest.h>

#include "ui/tessfold/DeviceRows.h"

namespace ZRTessfoldUI {
namespace {

using namespace ZRTessfold;

DeviceEntry Entry(const std::wstring& serial, std::int32_t status, const std::wstring& version = L"1.0",
                  bool selected = false)
{
    DeviceEntry entry;
    entry.serialNumber = serial;
    entry.hostName = L"host-" + serial;
    entry.address = L"10.0.0." + std::to_wstring(serial.size());
    entry.firmwareVersion = version;
    entry.status = status;
    entry.selected = selected;
    entry.value1 = 7;
    entry.targetFirmwareVersion = L"2.0";
    entry.updateFile = L"/fw/file.bin";
    return entry;
}

std::vector<std::wstring> Serials(const CDeviceRows& rows)
{
    std::vector<std::wstring> serials;
    for (std::size_t i = 0; i < rows.Count(); ++i)
        serials.push_back(rows.Row(i).item ? rows.Row(i).item->serialNumber : L"<bare>");
    return serials;
}

TEST(DeviceRowsTest, StatusTextsAndGreyRows)
{
    struct Case {
        std::int32_t status;
        std::wstring version;
        unsigned stringId;
        bool selectable;
    };
    const Case cases[] = {
        {0, L"1.0", 2200, true}, {1, L"1.0", 2201, true},  {1, L"", 2201, false},    {2, L"1.0", 2203, true},
        {3, L"1.0", 2202, true}, {4, L"1.0", 2206, true},  {5, L"1.0", 2207, false}, {6, L"1.0", 2209, true},
        {7, L"1.0", 2208, true}, {8, L"1.0", 2204, false}, {9, L"1.0", 2205, false}, {10, L"1.0", 2026, false},
        {11, L"1.0", 0, true},   {-1, L"", 0, true},
    };
    for (const Case& c : cases) {
        const DeviceEntry item = Entry(L"S", c.status, c.version);
        EXPECT_EQ(c.stringId, StatusStringId(c.status)) << c.status;
        EXPECT_EQ(c.selectable, IsSelectable(item)) << c.status;
        // A check click never selects a greyed row.
        EXPECT_EQ(c.selectable, SelectedAfterCheckClick(item, false)) << c.status;
        EXPECT_FALSE(SelectedAfterCheckClick(item, true)) << c.status;
        // Only check-box changes of greyed rows are refused.
        EXPECT_EQ(c.selectable, AllowItemStateChange(&item, 0x1000, 0x2000)) << c.status;
        EXPECT_TRUE(AllowItemStateChange(&item, 0x1000, 0x1002)) << c.status;
    }
    EXPECT_TRUE(AllowItemStateChange(nullptr, 0x1000, 0x2000));
}

TEST(DeviceRowsTest, CompareRowsByColumn)
{
    DeviceEntry a = Entry(L"ABC", 0), b = Entry(L"ABCD", 4);
    EXPECT_LT(CompareRows(a, b, Column_SerialNumber), 0);  // shorter first on an equal prefix
    EXPECT_GT(CompareRows(b, a, Column_SerialNumber), 0);
    EXPECT_EQ(0, CompareRows(a, a, Column_HostName));
    a.firmwareVersion = L"a";
    b.firmwareVersion = L"B";  // ordinal: upper case first
    EXPECT_GT(CompareRows(a, b, Column_FirmwareVersion), 0);
    EXPECT_GT(CompareRows(a, b, Column_Status), 0);  // reversed: higher status first
    EXPECT_EQ(0, CompareRows(a, b, 5));
    // UTF-16 order: a character beyond the basic plane sorts before U+E000.
    a.hostName = L"\U0001F600";
    b.hostName = L"\uE000";
    EXPECT_LT(CompareRows(a, b, Column_HostName), 0);
}

TEST(DeviceRowsTest, PopulateMergesBySerialAndSortsByStatus)
{
    CDeviceRows rows;
    PopulateResult result = rows.Populate(
        {Entry(L"s10", 10), Entry(L"s0", 0, L"1.0", true), Entry(L"s4", 4), Entry(L"s1", 1), Entry(L"S1", 8)});
    EXPECT_EQ(5u, result.rowsAdded);
    EXPECT_TRUE(result.selectAllEnabled);
    EXPECT_EQ((std::vector<std::wstring>{L"s0", L"s1", L"s4", L"S1", L"s10"}), Serials(rows));
    // The check box follows the entry; the record's flag does not.
    EXPECT_TRUE(rows.Row(0).checked);
    EXPECT_FALSE(rows.Row(0).item->selected);
    // The row copy leaves the program-only fields empty.
    EXPECT_TRUE(rows.Row(0).item->updateFile.empty());
    EXPECT_TRUE(rows.Row(0).item->targetFirmwareVersion.empty());
    EXPECT_EQ(7, rows.Row(0).item->value1);

    // Known serials update in place, unknown rows stay with their last values.
    rows.Row(0).item->selected = true;
    DeviceEntry changed = Entry(L"s0", 5, L"2.0");
    changed.hostName = L"renamed";
    result = rows.Populate({changed});
    EXPECT_EQ(0u, result.rowsAdded);
    EXPECT_FALSE(result.selectAllEnabled);
    EXPECT_EQ(5u, rows.Count());
    EXPECT_EQ((std::vector<std::wstring>{L"s1", L"s4", L"s0", L"S1", L"s10"}), Serials(rows));
    EXPECT_EQ(L"renamed", rows.Row(2).item->hostName);
    EXPECT_EQ(L"2.0", rows.Row(2).item->firmwareVersion);
    EXPECT_TRUE(rows.Row(2).item->selected);
    EXPECT_TRUE(rows.Row(2).checked);  // grey now: its box cannot change

    // An update in place enables Select All for Update failed, a new row does not.
    EXPECT_TRUE(rows.Populate({Entry(L"s10", 4)}).selectAllEnabled);
    EXPECT_FALSE(rows.Populate({Entry(L"new", 4)}).selectAllEnabled);
    EXPECT_FALSE(rows.Populate({}).selectAllEnabled);
}

// Rows of equal status keep the order they have, as a stable sort by status
// after each entry leaves them, not the order they were made in.
TEST(DeviceRowsTest, AMergeKeepsRowsOfEqualStatusInTheirOrder)
{
    CDeviceRows rows;
    rows.Populate({Entry(L"A", DeviceStatus_Busy), Entry(L"B", DeviceStatus_Ready)});
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"A"}), Serials(rows));
    // A falls to Ready: it goes after the Ready rows.
    rows.Populate({Entry(L"A", DeviceStatus_Ready)});
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"A"}), Serials(rows));
    // C rises to Busy: it goes before the Busy rows.
    rows.Populate({Entry(L"D", DeviceStatus_Busy), Entry(L"C", DeviceStatus_Ready)});
    rows.Populate({Entry(L"C", DeviceStatus_Busy)});
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"A", L"C", L"D"}), Serials(rows));

    // A header click's order stays among equals through merges that change
    // nothing; an empty list changes nothing at all.
    CDeviceRows sorted;
    auto named = [](const wchar_t* serial, const wchar_t* host, std::int32_t status) {
        DeviceEntry entry = Entry(serial, status);
        entry.hostName = host;
        return entry;
    };
    const std::vector<DeviceEntry> same = {named(L"b", L"h2", DeviceStatus_Ready),
                                           named(L"c", L"h3", DeviceStatus_Ready),
                                           named(L"a", L"h1", DeviceStatus_Ready)};
    sorted.Populate(same);
    sorted.SortBy(Column_HostName, true);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Serials(sorted));
    sorted.Populate(same);
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"b", L"c"}), Serials(sorted));
    sorted.Populate({named(L"d", L"h0", DeviceStatus_Busy), named(L"b", L"h2", DeviceStatus_Busy)});
    EXPECT_EQ((std::vector<std::wstring>{L"a", L"c", L"b", L"d"}), Serials(sorted));
    sorted.SortBy(Column_HostName, false);
    sorted.Populate({});
    EXPECT_EQ((std::vector<std::wstring>{L"c", L"b", L"a", L"d"}), Serials(sorted));
}

TEST(DeviceRowsTest, SelectionQueriesAndColumnWidth)
{
    CDeviceRows rows;
    EXPECT_FALSE(rows.IsAllEntrySelected());
    rows.Populate({Entry(L"a", 0), Entry(L"b", 0), Entry(L"c", 8)});
    rows.AppendBareRow();
    EXPECT_FALSE(rows.IsAnyEntrySelected());
    rows.Row(0).item->selected = true;
    EXPECT_TRUE(rows.IsAnyEntrySelected());
    EXPECT_FALSE(rows.IsAllEntrySelected());
    rows.Row(1).item->selected = true;
    EXPECT_TRUE(rows.IsAllEntrySelected());  // the up-to-date row does not count
    rows.SortBy(Column_SerialNumber, false);
    EXPECT_EQ((std::vector<std::wstring>{L"c", L"b", L"a", L"<bare>"}), Serials(rows));

    EXPECT_EQ(135, ColumnWidth(Column_SerialNumber, 17));
    EXPECT_EQ(118, ColumnWidth(Column_SerialNumber, 18));
    EXPECT_EQ(190, ColumnWidth(Column_Status, 18));
    EXPECT_EQ(2005u, ColumnHeaderStringId(Column_SerialNumber));
    EXPECT_EQ(2007u, ColumnHeaderStringId(Column_Status));
}

}  // namespace
}  // namespace ZRTessfoldUI
