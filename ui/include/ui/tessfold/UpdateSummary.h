// The summary the main window shows when an update has finished: what is
// counted, which message is shown and how the buttons are left.
#pragma once

#include <functional>
#include <string>

#include "platform/WinTypes.h"
#include "ui/tessfold/DeviceRows.h"

namespace ZRTessfoldUI {

struct UpdateCounts {
    int failed = 0;    // F: selected rows whose update failed
    int selected = 0;  // S: selected rows
    int eligible = 0;  // E: rows with status Ready, Busy, Update failed or Update successful
};

// Walks the rows after an update: a selected row is reported to onCheckChanged
// (twice when it failed); a successfully updated one is unselected first.
UpdateCounts CountUpdateResults(CDeviceRows& rows, const std::function<void(DeviceItem&)>& onCheckChanged);

enum class ButtonState { Unchanged, Hidden, ShownEnabled, ShownDisabled };

struct UpdateSummary {
    unsigned messageId = 0;   // 2020-2023
    unsigned exitTextId = 0;  // 2004 "E&xit" or 2027 "D&one"; 0: Exit hidden
    ButtonState cancel = ButtonState::Unchanged;
    bool updateEnabled = false;  // only when the summary sets Update
    bool setsUpdate = false;
    unsigned subheadingId = 0;  // 1009 or 1011
    ButtonState selectAll = ButtonState::Unchanged;
    bool deselectAllEnabled = false;
};

UpdateSummary SummarizeUpdate(const UpdateCounts& counts);

// The summary's message text in a language; 2021 carries the failed count.
std::wstring SummaryText(LANGID langId, const UpdateSummary& summary, const UpdateCounts& counts);
// The same from the already loaded text of summary.messageId.
std::wstring FormatSummaryText(const std::wstring& text, const UpdateSummary& summary, const UpdateCounts& counts);

// The summary message box style: information icon, right to left for
// Arabic and Hebrew.
unsigned SummaryMessageStyle(LANGID langId);

}  // namespace ZRTessfoldUI
