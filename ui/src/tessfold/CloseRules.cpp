/*
 * Decides what closing the window, the tray menu's Exit and the end of the session do. Each
 * handler first asks the application for an unforced Shutdown. When that succeeds, OnCancel asks
 * the quit question only if NeedsQuitQuestion finds devices still open, and otherwise closes the
 * window. When it is refused, Cancel hides the window in the tray, while tray Exit and session end
 * ask whether to abort and then force the shutdown.
 */
#include "ui/tessfold/CloseRules.h"

#include "ui/framework/DialogStrings.h"
#include "ui/resources/UIResourceIds.h"
#include "ui/resources/UIStringTables.h"

namespace ZRTessfoldUI {

using namespace ZRTessfold;

namespace {
constexpr unsigned kYesNoExclamation = 0x34;
constexpr unsigned kYesNo = 4;
constexpr unsigned kRightToLeft = 0x180000;
}  // namespace

bool NeedsQuitQuestion(const CDeviceRows& rows, const std::optional<UpdateCounts>& lastSummary)
{
    bool open = false;
    // A row counts as open when its record is Ready, Busy or UpdateFailed; rows without a record
    // are skipped.
    for (std::size_t i = 0; i < rows.Count(); ++i) {
        const DeviceItem* item = rows.Row(i).item.get();
        if (item && (item->status == DeviceStatus_Ready || item->status == DeviceStatus_Busy ||
                     item->status == DeviceStatus_UpdateFailed))
            open = true;
    }
    if (!open) return false;
    // The question is dropped only after a last update with at least one selected device and no
    // failures. For example, failed 0 with selected 1 skips it, while failed 0 with selected 0
    // still asks.
    return !(lastSummary && lastSummary->selected > 0 && lastSummary->failed == 0);
}

std::wstring CCloseRules::Text(unsigned id) const
{
    std::wstring text;
    // A missing string leaves the text empty, because LoadUIString's failure is ignored.
    LoadUIString(m_langId, id, text);
    return text;
}

void CCloseRules::OnButtonCancel(const CDeviceRows& rows, const std::optional<UpdateCounts>& lastSummary)
{
    // A successful unforced shutdown goes on to the close rules; a refusal only hides the window
    // in the tray.
    if (m_app.Shutdown(false))
        OnCancel(rows, lastSummary);
    else
        m_actions.HideInTray();
}

void CCloseRules::OnCancel(const CDeviceRows& rows, const std::optional<UpdateCounts>& lastSummary)
{
    if (NeedsQuitQuestion(rows, lastSummary)) {
        const std::wstring* model = m_app.GetModelName();
        const std::wstring caption = Text(IDS_CAPTION_PREFIX) + (model ? *model : std::wstring());
        const unsigned style =
            ZRMfcUi::IsRightToLeft(m_langId) ? kYesNoExclamation | kRightToLeft : kYesNoExclamation;
        if (!m_actions.AskYesNo(Text(IDS_CONFIRM_QUIT_INCOMPLETE), caption, style)) return;
    }
    m_actions.CloseWindow();
}

void CCloseRules::OnTrayMenuExit(const CDeviceRows& rows, const std::optional<UpdateCounts>& lastSummary,
                                 const std::wstring& windowTitle)
{
    if (m_app.Shutdown(false)) {
        OnCancel(rows, lastSummary);
        return;
    }
    if (m_actions.AskYesNo(Text(IDS_CONFIRM_EXIT_IN_PROGRESS), windowTitle, kYesNo)) {
        // If the forced shutdown is refused too, nothing closes and the tray is left as it is.
        if (m_app.Shutdown(true)) OnCancel(rows, lastSummary);
        return;
    }
    m_actions.ShowAndLeaveTray();
}

bool CCloseRules::OnQueryEndSession(const std::wstring& windowTitle)
{
    if (m_app.Shutdown(false)) return true;
    if (m_actions.AskYesNo(Text(IDS_CONFIRM_EXIT_IN_PROGRESS), windowTitle, kYesNo)) {
        // The session ends even when the forced shutdown is refused; the refusal is only logged.
        if (!m_app.Shutdown(true)) m_actions.LogError("Not safe to perform Shutdown()!");
        return true;
    }
    m_actions.ShowAndLeaveTray();
    return false;
}

}  // namespace ZRTessfoldUI
