/*
 * Keeps a list view in step with the device rows held in m_rows. Populate fills the rows from the
 * program's device list, check and header clicks change them, and Refresh then brings the view
 * into line. m_shown records, for each view row, the sequence of the model row it shows. From it
 * Refresh finds the view rows that still stand in model order, keeps them, deletes the rest, and
 * inserts or rewrites only what moved or changed. When sequences cannot be matched, ReplaceAllRows
 * sets every row at once.
 */
#include "ui/dialogs/DeviceListCtrl.h"

#include <algorithm>
#include <limits>

namespace ZRTessfoldUI {

using ZRMfcUi::ListColour;

namespace {

// Marks one longest increasing subsequence of distinct values: the rows that
// can stay while the others move.
std::vector<bool> LongestIncreasing(const std::vector<std::size_t>& values)
{
    // kNone marks a value with no predecessor and ends the walk back through previous.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> tails;  // per length, the index of the smallest last value
    std::vector<std::size_t> previous(values.size(), kNone);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // For each value, lower_bound finds the first length whose smallest tail is not below it;
        // the value replaces that tail or, past the end, makes a longer run. Example {2,0,1}:
        // tails become {0}, then {1}, then {1,2} with previous[2]=1. The walk back marks indexes 2
        // and 1, so those view rows stay and view row 0 moves.
        auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                   [&](std::size_t tail, std::size_t value) { return values[tail] < value; });
        if (at != tails.begin()) previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> marked(values.size(), false);
    // The last tail ends a longest run; empty input starts at kNone and marks nothing.
    for (std::size_t i = tails.empty() ? kNone : tails.back(); i != kNone; i = previous[i]) marked[i] = true;
    return marked;
}

}  // namespace

void CDeviceListCtrl::InitColumns()
{
    std::vector<ZRMfcUi::ListColumn> columns;
    for (int column = 0; column < Column_Count; ++column)
        columns.push_back({m_loadString(ColumnHeaderStringId(column)), ColumnWidth(column, m_rows.Count()),
                           column == Column_FirmwareVersion});
    m_window.InitList(kControlId, columns);
    // With m_shown empty, the next Refresh sees every model row as missing and inserts each one.
    m_shown.clear();
}

PopulateResult CDeviceListCtrl::Populate(ZRTessfold::ITessfoldEXESide& app)
{
    // The outer update bracket spans both the model merge and Refresh, whose own bracket nests
    // inside it.
    m_window.BeginListUpdate(kControlId);
    const std::vector<ZRTessfold::DeviceEntry> entries = app.CopyDeviceList();
    const PopulateResult result = m_rows.Populate(entries);
    // An empty list is not merged and not sorted: a header click's sort stays.
    if (!entries.empty()) {
        // Status descending is left current, so a later click on the Status header flips to
        // ascending, while a click on another column sorts it ascending.
        m_sortColumn = Column_Status;
        m_sortAscending = false;
    }
    // ColumnWidth depends on the row count, so the serial column is resized only when rows were
    // added.
    if (result.rowsAdded > 0)
        m_window.SetListColumnWidth(kControlId, Column_SerialNumber,
                                    ColumnWidth(Column_SerialNumber, m_rows.Count()));
    Refresh();
    m_window.EndListUpdate(kControlId);
    return result;
}

ListColour CDeviceListCtrl::GetRowTextColor(std::size_t row, int) const
{
    // Rows out of range or without an item get normal text; grey is only for an item that
    // IsSelectable rejects.
    const DeviceItem* item = row < m_rows.Count() ? m_rows.Row(row).item.get() : nullptr;
    return item && !IsSelectable(*item) ? ListColour::GrayText : ListColour::ListText;
}

ListColour CDeviceListCtrl::GetRowBkColor(std::size_t row, int column) const
{
    // Column -1 asks for the row's background outside any cell.
    if (column == -1) return ListColour::ListBackground;
    const DeviceItem* item = row < m_rows.Count() ? m_rows.Row(row).item.get() : nullptr;
    if (item && !IsSelectable(*item)) return ListColour::ButtonFace;
    return ListColour::White;
}

void CDeviceListCtrl::SetCheck(std::size_t row, bool checked)
{
    if (row < m_rows.Count()) SetRowCheck(m_rows.Row(row), checked);
}

void CDeviceListCtrl::OnCheckClick(std::size_t row)
{
    if (row >= m_rows.Count()) return;
    DeviceRow& target = m_rows.Row(row);
    // The item's new selection is decided from the box as it stood when clicked; the box is then
    // flipped to the opposite, even for a row with no item.
    const bool checkedWhenClicked = target.checked;
    if (DeviceItem* item = target.item.get()) {
        item->selected = SelectedAfterCheckClick(*item, checkedWhenClicked);
        if (onCheckChanged) onCheckChanged(*item);
    }
    SetCheck(row, !checkedWhenClicked);
    Refresh();
}

void CDeviceListCtrl::OnHeaderClick(int column)
{
    if (column < 0 || column >= Column_Count) return;
    // Example: after Populate, Status is descending; clicking Status gives ascending, and then
    // clicking Serial Number gives ascending.
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    m_rows.SortBy(column, m_sortAscending);
    Refresh();
}

void CDeviceListCtrl::DeleteAllItems()
{
    // The model, m_shown and the view are emptied together, so the next Refresh finds them
    // matching.
    m_rows.Clear();
    m_shown.clear();
    m_window.SetListRows(kControlId, {});
}

ZRMfcUi::ListRowView CDeviceListCtrl::RowView(std::size_t row) const
{
    ZRMfcUi::ListRowView view;
    const DeviceRow& source = m_rows.Row(row);
    view.checked = source.checked;
    // Colours come from the column 0 query, so the background is White or ButtonFace, never the -1
    // list background.
    view.text = GetRowTextColor(row, 0);
    view.background = GetRowBkColor(row, 0);
    view.cells.resize(Column_Count);
    if (const DeviceItem* item = source.item.get()) {
        view.cells[Column_SerialNumber] = item->serialNumber;
        view.cells[Column_HostName] = item->hostName;
        view.cells[Column_Address] = item->address;
        view.cells[Column_FirmwareVersion] = item->firmwareVersion;
        const unsigned statusId = StatusStringId(item->status);
        // A row without an item, or a status with string id 0, leaves its cell empty.
        if (statusId != 0) view.cells[Column_Status] = m_loadString(statusId);
    }
    return view;
}

void CDeviceListCtrl::Refresh()
{
    const std::size_t count = m_rows.Count();
    // Where each row stands now, by its sequence (0 to count - 1).
    std::vector<std::size_t> place(count, count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t sequence = m_rows.Row(i).sequence;
        // A sequence out of range, or one seen twice, cannot be mapped to a place, so the whole
        // view is replaced.
        if (sequence >= count || place[sequence] != count) return ReplaceAllRows();
        place[sequence] = i;
    }
    std::vector<std::size_t> shownPlaces;
    shownPlaces.reserve(m_shown.size());
    for (std::size_t sequence : m_shown) {
        // Rows are only ever added, or all emptied at once.
        if (sequence >= count) return ReplaceAllRows();
        shownPlaces.push_back(place[sequence]);
    }
    // stays[i] tells whether view row i keeps its place.
    const std::vector<bool> stays = LongestIncreasing(shownPlaces);

    m_window.BeginListUpdate(kControlId);
    std::vector<bool> shown(count, false);
    // Deleting from the back keeps the indexes of the earlier view rows valid.
    for (std::size_t i = m_shown.size(); i-- > 0;) {
        if (stays[i])
            shown[shownPlaces[i]] = true;
        else
            m_window.DeleteListRow(kControlId, i);
    }
    // Rows that stayed are in order: each missing row goes in at its place.
    m_shown.resize(count);
    // Example: count 3, m_shown {0,1}, and a new sequence 2 sorted to place 0 gives shownPlaces
    // {1,2}. Both rows stay, and only row 0 is inserted.
    for (std::size_t i = 0; i < count; ++i) {
        DeviceRow& row = m_rows.Row(i);
        if (!shown[i])
            m_window.InsertListRow(kControlId, i, RowView(i));
        else if (row.changed)
            m_window.SetListRow(kControlId, i, RowView(i));
        // changed is cleared for every row, so each one is rewritten at most once per change.
        row.changed = false;
        m_shown[i] = row.sequence;
    }
    m_window.EndListUpdate(kControlId);
}

// m_shown and the changed flags are rebuilt alongside the view, so the next Refresh starts from a
// matched view.
void CDeviceListCtrl::ReplaceAllRows()
{
    std::vector<ZRMfcUi::ListRowView> rows;
    rows.reserve(m_rows.Count());
    m_shown.clear();
    for (std::size_t i = 0; i < m_rows.Count(); ++i) {
        rows.push_back(RowView(i));
        m_rows.Row(i).changed = false;
        m_shown.push_back(m_rows.Row(i).sequence);
    }
    m_window.SetListRows(kControlId, rows);
}

}  // namespace ZRTessfoldUI
