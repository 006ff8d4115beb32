#include "ui/dialogs/DeviceListCtrl.h"

#include <map>

namespace ZRTessfoldUI {

using ZRMfcUi::ListColour;

void CDeviceListCtrl::InitColumns()
{
    std::vector<ZRMfcUi::ListColumn> columns;
    for (int column = 0; column < Column_Count; ++column)
        columns.push_back({m_loadString(ColumnHeaderStringId(column)), ColumnWidth(column, m_rows.Count())});
    m_window.InitList(kControlId, columns);
}

PopulateResult CDeviceListCtrl::Populate(ZRTessfold::ITessfoldEXESide& app)
{
    std::map<const DeviceItem*, bool> checkedBefore;
    for (std::size_t i = 0; i < m_rows.Count(); ++i) checkedBefore[m_rows.Row(i).item.get()] = m_rows.Row(i).checked;

    const PopulateResult result = m_rows.Populate(app);

    // A grey row's check box cannot change: it keeps what it showed (a new
    // one stays clear).
    for (std::size_t i = 0; i < m_rows.Count(); ++i) {
        DeviceRow& row = m_rows.Row(i);
        if (!row.item || IsSelectable(*row.item)) continue;
        auto before = checkedBefore.find(row.item.get());
        row.checked = before != checkedBefore.end() && before->second;
    }
    m_sortColumn = Column_Status;
    m_sortAscending = false;
    if (result.rowsAdded > 0)
        m_window.SetListColumnWidth(kControlId, Column_SerialNumber,
                                    ColumnWidth(Column_SerialNumber, m_rows.Count()));
    Refresh();
    return result;
}

ListColour CDeviceListCtrl::GetRowTextColor(std::size_t row, int) const
{
    const DeviceItem* item = row < m_rows.Count() ? m_rows.Row(row).item.get() : nullptr;
    return item && !IsSelectable(*item) ? ListColour::GrayText : ListColour::ListText;
}

ListColour CDeviceListCtrl::GetRowBkColor(std::size_t row, int column) const
{
    if (column == -1) return ListColour::ListBackground;
    const DeviceItem* item = row < m_rows.Count() ? m_rows.Row(row).item.get() : nullptr;
    if (item && !IsSelectable(*item)) return ListColour::ButtonFace;
    return ListColour::White;
}

void CDeviceListCtrl::SetCheck(std::size_t row, bool checked)
{
    constexpr unsigned kUnchecked = 0x1000;
    constexpr unsigned kChecked = 0x2000;
    if (row >= m_rows.Count()) return;
    DeviceRow& target = m_rows.Row(row);
    const unsigned oldState = target.checked ? kChecked : kUnchecked;
    const unsigned newState = checked ? kChecked : kUnchecked;
    if (AllowItemStateChange(target.item.get(), oldState, newState)) target.checked = checked;
}

void CDeviceListCtrl::OnCheckClick(std::size_t row)
{
    if (row >= m_rows.Count()) return;
    DeviceRow& target = m_rows.Row(row);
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
    m_sortAscending = column == m_sortColumn ? !m_sortAscending : true;
    m_sortColumn = column;
    m_rows.SortBy(column, m_sortAscending);
    Refresh();
}

void CDeviceListCtrl::DeleteAllItems()
{
    m_rows.Clear();
    m_window.SetListRows(kControlId, {});
}

ZRMfcUi::ListRowView CDeviceListCtrl::RowView(std::size_t row) const
{
    ZRMfcUi::ListRowView view;
    const DeviceRow& source = m_rows.Row(row);
    view.checked = source.checked;
    view.text = GetRowTextColor(row, 0);
    view.background = GetRowBkColor(row, 0);
    view.cells.resize(Column_Count);
    if (const DeviceItem* item = source.item.get()) {
        view.cells[Column_SerialNumber] = item->serialNumber;
        view.cells[Column_HostName] = item->hostName;
        view.cells[Column_Address] = item->address;
        view.cells[Column_FirmwareVersion] = item->firmwareVersion;
        const unsigned statusId = StatusStringId(item->status);
        if (statusId != 0) view.cells[Column_Status] = m_loadString(statusId);
    }
    return view;
}

void CDeviceListCtrl::Refresh()
{
    std::vector<ZRMfcUi::ListRowView> rows;
    rows.reserve(m_rows.Count());
    for (std::size_t i = 0; i < m_rows.Count(); ++i) rows.push_back(RowView(i));
    m_window.SetListRows(kControlId, rows);
}

}  // namespace ZRTessfoldUI
