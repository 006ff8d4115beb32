/*
 * Turns the rows after an update into counts, and the counts into what the summary shows.
 * CountUpdateResults walks the rows once, reporting selected items to a callback and deselecting
 * the updated ones. SummarizeUpdate picks the message and the button states. SummaryText loads
 * that message for a language, and FormatSummaryText fills in the failure count.
 */
#include "ui/tessfold/UpdateSummary.h"

#include "platform/utils/StringUtils.h"
#include "ui/framework/DialogStrings.h"
#include "ui/resources/UIResourceIds.h"
#include "ui/resources/UIStringTables.h"

namespace ZRTessfoldUI {

using namespace ZRTessfold;

UpdateCounts CountUpdateResults(CDeviceRows& rows, const std::function<void(DeviceItem&)>& onCheckChanged)
{
    UpdateCounts counts;
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        DeviceItem* item = rows.Row(i).item.get();
        if (!item) continue;
        if (item->selected) {
            // The callback runs once for each selected item, a second time for a failed one, and a
            // second time after an updated one is deselected.
            onCheckChanged(*item);
            if (item->status == DeviceStatus_UpdateFailed) {
                onCheckChanged(*item);
                ++counts.failed;
            }
            if (item->status == DeviceStatus_UpdateSuccessful) {
                // An updated item leaves the selection, and the callback below sees the new state.
                item->selected = false;
                onCheckChanged(*item);
            }
            ++counts.selected;
        }
        // Eligible counts every row in Ready, Busy, UpdateFailed or UpdateSuccessful, whether
        // selected or not.
        switch (item->status) {
        case DeviceStatus_Ready:
        case DeviceStatus_Busy:
        case DeviceStatus_UpdateFailed:
        case DeviceStatus_UpdateSuccessful: ++counts.eligible; break;
        default: break;
        }
    }
    return counts;
}

UpdateSummary SummarizeUpdate(const UpdateCounts& counts)
{
    UpdateSummary summary;
    if (counts.failed > 0) {
        // A single failure has its own message; more failures take the plural one, which
        // FormatSummaryText fills with the count.
        summary.messageId = counts.failed == 1 ? IDS_ONE_UPDATE_FAILED : IDS_UPDATES_FAILED;
        summary.cancel = ButtonState::ShownEnabled;
        summary.setsUpdate = true;
        summary.updateEnabled = true;
        summary.subheadingId = IDS_SELECT_PRINTER;
        summary.selectAll = ButtonState::ShownEnabled;
        summary.deselectAllEnabled = true;
        return summary;
    }
    summary.messageId = counts.selected == 1 ? IDS_ONE_UPDATED : IDS_ALL_UPDATED;
    summary.cancel = ButtonState::Hidden;
    // Every eligible printer was updated: nothing is left to do but exit.
    const bool complete = counts.eligible == counts.selected;
    summary.exitTextId = complete ? IDS_EXIT : IDS_DONE;
    summary.subheadingId = complete ? IDS_UPDATE_COMPLETED : IDS_SELECT_PRINTER;
    summary.selectAll = complete ? ButtonState::ShownDisabled : ButtonState::ShownEnabled;
    summary.deselectAllEnabled = !complete;
    return summary;
}

std::wstring SummaryText(LANGID langId, const UpdateSummary& summary, const UpdateCounts& counts)
{
    std::wstring text;
    // Returns empty when the language or the message id has no string.
    if (!LoadUIString(langId, summary.messageId, text)) return std::wstring();
    return FormatSummaryText(text, summary, counts);
}

std::wstring FormatSummaryText(const std::wstring& text, const UpdateSummary& summary, const UpdateCounts& counts)
{
    // Only the plural failure message takes an argument, the failed count; every other text is
    // returned as loaded.
    if (summary.messageId == IDS_UPDATES_FAILED) return ZRUtils::FormatW(text.c_str(), counts.failed);
    return text;
}

unsigned SummaryMessageStyle(LANGID langId)
{
    constexpr unsigned kIconInformation = 0x40;
    constexpr unsigned kRightToLeft = 0x180000;  // right-aligned reading order
    return ZRMfcUi::IsRightToLeft(langId) ? kIconInformation | kRightToLeft : kIconInformation;
}

}  // namespace ZRTessfoldUI
