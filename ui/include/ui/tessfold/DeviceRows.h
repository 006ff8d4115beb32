// The rows of the main window's device list without the control: the records
// each row carries, which rows are greyed, how rows sort, how check-box clicks
// change the selection, and the merge of the program's device list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/TessfoldBoundary.h"

namespace ZRTessfoldUI {

// A row's record: a copy of the program's entry that can be handed back to
// its Select (device null, target version and update file empty).
using DeviceItem = ZRTessfold::DeviceEntry;

enum DeviceListColumn {
    Column_SerialNumber = 0,
    Column_HostName = 1,
    Column_Address = 2,
    Column_FirmwareVersion = 3,
    Column_Status = 4,
    Column_Count = 5,
};

// The string id of a status text; 0 for a status without text.
unsigned StatusStringId(std::int32_t status);
// The header string id and width in pixels of a column.
unsigned ColumnHeaderStringId(int column);
int ColumnWidth(int column, std::size_t rowCount);

// Rows that are drawn grey and whose check box cannot change.
bool IsSelectable(const DeviceItem& item);

// Ordinal comparison for sorting by a column; the status column sorts in
// reverse, so a descending sort by it lists Ready rows first.
int CompareRows(const DeviceItem& a, const DeviceItem& b, int column);

// Whether the list lets a row's item state change (check box bits 0xF000).
bool AllowItemStateChange(const DeviceItem* item, unsigned oldState, unsigned newState);

// The record's selected flag after a click on its check box, given the box's
// state when the click is reported (the list toggles it afterwards).
bool SelectedAfterCheckClick(const DeviceItem& item, bool checkedWhenClicked);

struct DeviceRow {
    std::unique_ptr<DeviceItem> item;  // null: a row without record
    bool checked = false;
    // 0 for the first row made since the list was last emptied, then 1, 2,
    // ...: the row's identity while rows move.
    std::size_t sequence = 0;
    // The row's place among the rows of its status during a merge.
    std::int64_t rank = 0;
    // The row's texts, colours or check box changed since the list showed it.
    bool changed = true;
};

// Sets a row's check box unless the list refuses the change (grey rows);
// true when the box changed.
bool SetRowCheck(DeviceRow& row, bool checked);

struct PopulateResult {
    bool selectAllEnabled = false;
    std::size_t rowsAdded = 0;  // the window shows itself and leaves the tray
};

// Rows keep their addresses while the list sorts.
class CDeviceRows {
public:
    std::size_t Count() const { return m_rows.size(); }
    DeviceRow& Row(std::size_t index) { return *m_rows[index]; }
    const DeviceRow& Row(std::size_t index) const { return *m_rows[index]; }
    // A row without record, as a host may insert.
    void AppendBareRow();

    // Merges the program's entries by serial number (exact, case-sensitive):
    // known rows are updated in place, new ones appended; rows are never
    // removed. A row's check box follows its entry unless the row is grey
    // (its box cannot change). The list ends as a stable sort by status
    // after each entry would leave it: Ready first, rows without record
    // last, rows of equal status in the order they had, so a sort the user
    // chose stays among them. Linear in the rows and entries, plus a sort
    // when the order changed.
    PopulateResult Populate(const std::vector<ZRTessfold::DeviceEntry>& entries);
    // The same from the program's list, read as one copy under its lock,
    // since worker threads change entries while the list is shown.
    PopulateResult Populate(ZRTessfold::ITessfoldEXESide& app) { return Populate(app.CopyDeviceList()); }

    void SortBy(int column, bool ascending);
    bool IsAllEntrySelected() const;
    bool IsAnyEntrySelected() const;
    void Clear();

private:
    DeviceRow& Append(std::unique_ptr<DeviceItem> item);

    std::vector<std::unique_ptr<DeviceRow>> m_rows;
    std::unordered_map<std::wstring, DeviceRow*> m_bySerial;  // rows with record
};

}  // namespace ZRTessfoldUI
