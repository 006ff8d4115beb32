// The main window's printer list: five columns, a check box per row, grey
// rows that cannot be checked, sorting by column. The rows and their records
// live here (the main window owns the list); the host list only shows them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ui/dialogs/DialogWindow.h"
#include "ui/tessfold/DeviceRows.h"

namespace ZRTessfoldUI {

class CDeviceListCtrl {
public:
    static constexpr int kControlId = 1003;

    // loadString: a text in the dialog's language.
    CDeviceListCtrl(ZRMfcUi::IDialogWindow& window, std::function<std::wstring(unsigned)> loadString)
        : m_window(window), m_loadString(std::move(loadString))
    {
    }

    // Called with a row's record after a click on its check box changed the
    // record's selected flag (the main window's OnDeviceCheckChanged).
    std::function<void(DeviceItem&)> onCheckChanged;

    CDeviceRows& Rows() { return m_rows; }
    const CDeviceRows& Rows() const { return m_rows; }

    // The columns; check boxes, full-row and single selection.
    void InitColumns();
    // Merges the program's list (read as one copy under its lock) and shows
    // the rows, the list's redraw held until the merge is shown. Check boxes
    // of grey rows keep their state, as every check change is refused on them.
    PopulateResult Populate(ZRTessfold::ITessfoldEXESide& app);

    // The order of two records for a column (the status column reversed).
    static int CompareRows(const DeviceItem& a, const DeviceItem& b, int column)
    {
        return ZRTessfoldUI::CompareRows(a, b, column);
    }
    // Grey text for rows that cannot be checked.
    ZRMfcUi::ListColour GetRowTextColor(std::size_t row, int column) const;
    // Column -1 is the control's own background.
    ZRMfcUi::ListColour GetRowBkColor(std::size_t row, int column) const;

    // Sets a row's check box unless the list refuses the change (grey rows).
    void SetCheck(std::size_t row, bool checked);
    // A click on a row's check box: the record's selected flag follows the
    // click, the parent is told, then the box toggles unless refused.
    void OnCheckClick(std::size_t row);
    // A click on a column header: ascending first, reversed on a repeat.
    void OnHeaderClick(int column);

    // Frees every row and its record.
    void DeleteAllItems();
    // Brings the host list to the rows: rows that moved are taken out and
    // put back at their places (as few as keep the others in order), rows
    // that changed are set again; the rest is left alone.
    void Refresh();

private:
    ZRMfcUi::ListRowView RowView(std::size_t row) const;
    void ReplaceAllRows();

    ZRMfcUi::IDialogWindow& m_window;
    std::function<std::wstring(unsigned)> m_loadString;
    CDeviceRows m_rows;
    std::vector<std::size_t> m_shown;  // the sequence of each row the host list shows, in its order
    int m_sortColumn = Column_Status;
    bool m_sortAscending = false;
};

}  // namespace ZRTessfoldUI
