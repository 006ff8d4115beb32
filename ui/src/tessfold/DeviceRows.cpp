#include "ui/tessfold/DeviceRows.h"

#include <algorithm>
#include <utility>

#include "ui/resources/UIResourceIds.h"

namespace ZRTessfoldUI {

using namespace ZRTessfold;

unsigned StatusStringId(std::int32_t status)
{
    switch (status) {
    case DeviceStatus_Ready: return IDS_STATUS_READY;
    case DeviceStatus_Busy: return IDS_STATUS_BUSY;
    case DeviceStatus_Updating: return IDS_STATUS_UPDATING;
    case DeviceStatus_Disconnected: return IDS_STATUS_DISCONNECTED;
    case DeviceStatus_UpdateFailed: return IDS_STATUS_UPDATE_FAILED;
    case DeviceStatus_UpdateSuccessful: return IDS_STATUS_UPDATE_SUCCEEDED;
    case DeviceStatus_SendingFailed: return IDS_STATUS_SEND_FAILED;
    case DeviceStatus_SendingSuccessful: return IDS_STATUS_SEND_SUCCEEDED;
    case DeviceStatus_UpToDate: return IDS_STATUS_UP_TO_DATE;
    case DeviceStatus_NotApplicable: return IDS_STATUS_NOT_APPLICABLE;
    case DeviceStatus_NotFound: return IDS_NOT_FOUND;
    default: return 0;
    }
}

unsigned ColumnHeaderStringId(int column)
{
    static const unsigned kIds[Column_Count] = {IDS_COLUMN_SERIAL_NUMBER, IDS_COLUMN_HOST_NAME, IDS_COLUMN_PORT,
                                                IDS_COLUMN_VERSION, IDS_COLUMN_STATUS};
    return column >= 0 && column < Column_Count ? kIds[column] : 0;
}

int ColumnWidth(int column, std::size_t rowCount)
{
    static const int kWidths[Column_Count] = {135, 120, 100, 110, 190};
    if (column == Column_SerialNumber && rowCount >= 18) return 118;
    return column >= 0 && column < Column_Count ? kWidths[column] : 0;
}

bool IsSelectable(const DeviceItem& item)
{
    switch (item.status) {
    case DeviceStatus_UpdateSuccessful:
    case DeviceStatus_UpToDate:
    case DeviceStatus_NotApplicable:
    case DeviceStatus_NotFound: return false;
    case DeviceStatus_Busy: return !item.firmwareVersion.empty();
    default: return true;
    }
}

namespace {

// Ordinal by UTF-16 code unit: characters above the basic plane compare by
// their high surrogate, as the program's texts do on the original platform.
unsigned FirstCodeUnit(wchar_t ch)
{
    const auto code = static_cast<std::uint32_t>(ch);
    return code > 0xFFFF ? 0xD800 + ((code - 0x10000) >> 10) : code;
}

int CompareOrdinal(const std::wstring& a, const std::wstring& b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        const unsigned ua = FirstCodeUnit(a[i]);
        const unsigned ub = FirstCodeUnit(b[i]);
        if (ua != ub) return ua < ub ? -1 : 1;
        return a[i] < b[i] ? -1 : 1;  // same high surrogate: the low one decides
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

template <typename T>
bool Assign(T& field, const T& value)
{
    if (field == value) return false;
    field = value;
    return true;
}

// A row's record takes the entry's values (its serial number is the key and
// stays); true when something the row shows changed.
bool AssignEntry(DeviceItem& item, const DeviceEntry& entry)
{
    bool shown = Assign(item.hostName, entry.hostName);
    shown |= Assign(item.firmwareVersion, entry.firmwareVersion);
    shown |= Assign(item.address, entry.address);
    shown |= Assign(item.status, entry.status);
    item.value1 = entry.value1;
    item.value2 = entry.value2;
    item.value3 = entry.value3;
    return shown;
}

// The order after a merge: ascending status (the status column sorted
// descending), then the rank; rows without record last. Ranks differ
// among equal statuses, so the order is total.
bool StatusOrderBefore(const std::unique_ptr<DeviceRow>& a, const std::unique_ptr<DeviceRow>& b)
{
    if (a->item && b->item) {
        const int order = CompareRows(*a->item, *b->item, Column_Status);
        if (order != 0) return order > 0;
    } else if (a->item || b->item) {
        return a->item != nullptr;
    }
    return a->rank < b->rank;
}

// The lowest and highest rank given to the rows of each status. Bounds that
// a row has since left stay: they only have to enclose the rows there.
class CStatusRanks {
public:
    void Include(std::int32_t status, std::int64_t rank)
    {
        auto [bounds, added] = m_bounds.try_emplace(status, rank, rank);
        if (added) return;
        bounds->second.first = std::min(bounds->second.first, rank);
        bounds->second.second = std::max(bounds->second.second, rank);
    }
    // Before every row of the status, or after every one.
    std::int64_t Outside(std::int32_t status, bool first, std::int64_t otherwise)
    {
        const auto bounds = m_bounds.find(status);
        const std::int64_t rank = bounds == m_bounds.end() ? otherwise
                                  : first                  ? bounds->second.first - 1
                                                           : bounds->second.second + 1;
        Include(status, rank);
        return rank;
    }

private:
    std::unordered_map<std::int32_t, std::pair<std::int64_t, std::int64_t>> m_bounds;
};

}  // namespace

int CompareRows(const DeviceItem& a, const DeviceItem& b, int column)
{
    switch (column) {
    case Column_SerialNumber: return CompareOrdinal(a.serialNumber, b.serialNumber);
    case Column_HostName: return CompareOrdinal(a.hostName, b.hostName);
    case Column_Address: return CompareOrdinal(a.address, b.address);
    case Column_FirmwareVersion: return CompareOrdinal(a.firmwareVersion, b.firmwareVersion);
    case Column_Status: return a.status > b.status ? -1 : (a.status < b.status ? 1 : 0);
    default: return 0;
    }
}

bool AllowItemStateChange(const DeviceItem* item, unsigned oldState, unsigned newState)
{
    constexpr unsigned kStateImageMask = 0xF000;
    if (!item || ((oldState ^ newState) & kStateImageMask) == 0) return true;
    return IsSelectable(*item);
}

bool SelectedAfterCheckClick(const DeviceItem& item, bool checkedWhenClicked)
{
    return IsSelectable(item) && !checkedWhenClicked;
}

bool SetRowCheck(DeviceRow& row, bool checked)
{
    constexpr unsigned kUnchecked = 0x1000;
    constexpr unsigned kChecked = 0x2000;
    if (row.checked == checked) return false;
    if (!AllowItemStateChange(row.item.get(), row.checked ? kChecked : kUnchecked, checked ? kChecked : kUnchecked))
        return false;
    row.checked = checked;
    row.changed = true;
    return true;
}

void CDeviceRows::AppendBareRow()
{
    Append(nullptr);
}

DeviceRow& CDeviceRows::Append(std::unique_ptr<DeviceItem> item)
{
    auto row = std::make_unique<DeviceRow>();
    row->item = std::move(item);
    row->sequence = m_rows.size();
    if (row->item) m_bySerial.emplace(row->item->serialNumber, row.get());
    m_rows.push_back(std::move(row));
    return *m_rows.back();
}

void CDeviceRows::Clear()
{
    m_bySerial.clear();
    m_rows.clear();
}

void CDeviceRows::SortBy(int column, bool ascending)
{
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [&](const std::unique_ptr<DeviceRow>& a, const std::unique_ptr<DeviceRow>& b) {
                         // Rows without record go last.
                         if (!a->item || !b->item) return a->item && !b->item;
                         const int order = CompareRows(*a->item, *b->item, column);
                         return ascending ? order < 0 : order > 0;
                     });
}

PopulateResult CDeviceRows::Populate(const std::vector<DeviceEntry>& entries)
{
    PopulateResult result;
    if (entries.empty()) return result;
    // The list sorts by status after each entry, keeping rows of equal
    // status in the order they have, which may be one the user chose by a
    // header click. The first sort orders by status, then by where rows
    // stand now; after it the list is in status order, so a row whose status
    // code grows goes before its new equals, one whose code falls after them,
    // a new row after them. Ranks record that; one sort at the end places
    // every row.
    CStatusRanks ranks;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        DeviceRow& row = *m_rows[i];
        row.rank = static_cast<std::int64_t>(i);
        if (row.item) ranks.Include(row.item->status, row.rank);
    }
    bool first = true;
    for (const DeviceEntry& entry : entries) {
        auto found = m_bySerial.find(entry.serialNumber);
        if (found != m_bySerial.end()) {
            DeviceRow& row = *found->second;
            const std::int32_t before = row.item->status;
            if (AssignEntry(*row.item, entry)) row.changed = true;
            if (first)
                ranks.Include(entry.status, row.rank);
            else if (entry.status != before)
                row.rank = ranks.Outside(entry.status, entry.status > before, row.rank);
            first = false;
            if (entry.status == DeviceStatus_Ready || entry.status == DeviceStatus_Busy ||
                entry.status == DeviceStatus_UpdateFailed)
                result.selectAllEnabled = true;
            SetRowCheck(row, entry.selected);
            continue;
        }
        auto item = std::make_unique<DeviceItem>();
        item->serialNumber = entry.serialNumber;
        AssignEntry(*item, entry);
        if (entry.status == DeviceStatus_Ready || entry.status == DeviceStatus_Busy) result.selectAllEnabled = true;
        DeviceRow& row = Append(std::move(item));
        row.rank = ranks.Outside(entry.status, false, static_cast<std::int64_t>(m_rows.size()));
        first = false;
        SetRowCheck(row, entry.selected);
        ++result.rowsAdded;
    }
    if (!std::is_sorted(m_rows.begin(), m_rows.end(), StatusOrderBefore))
        std::sort(m_rows.begin(), m_rows.end(), StatusOrderBefore);
    return result;
}

bool CDeviceRows::IsAllEntrySelected() const
{
    bool anyReady = false;
    for (const auto& row : m_rows) {
        if (!row->item || row->item->status != DeviceStatus_Ready) continue;
        if (!row->item->selected) return false;
        anyReady = true;
    }
    return anyReady;
}

bool CDeviceRows::IsAnyEntrySelected() const
{
    return std::any_of(m_rows.begin(), m_rows.end(),
                       [](const std::unique_ptr<DeviceRow>& row) { return row->item && row->item->selected; });
}

}  // namespace ZRTessfoldUI
