// When the main window may close, and what it asks first: the quit question
// (2019), the abort question (3101) and the program's shutdown check.
#pragma once

#include <optional>
#include <string>

#include "app/TessfoldBoundary.h"
#include "ui/tessfold/UpdateSummary.h"

namespace ZRTessfoldUI {

// What the rules need of the window.
class ICloseActions {
public:
    virtual ~ICloseActions() = default;
    // A yes/no message box; true for Yes.
    virtual bool AskYesNo(const std::wstring& text, const std::wstring& caption, unsigned style) = 0;
    // Shows the window and removes the notification-area icon.
    virtual void ShowAndLeaveTray() = 0;
    // Adds the notification-area icon and, when that succeeds, hides the window.
    virtual void HideInTray() = 0;
    // Frees every row's record, deletes the rows, ends the modal run with 2.
    virtual void CloseWindow() = 0;
    virtual void LogError(const char* line) = 0;
};

// True when closing must ask the quit question: some row still has status
// Ready, Busy or Update failed, and no update has completed without failures.
bool NeedsQuitQuestion(const CDeviceRows& rows, const std::optional<UpdateCounts>& lastSummary);

class CCloseRules {
public:
    CCloseRules(ZRTessfold::ITessfoldEXESide& app, ICloseActions& actions, LANGID langId)
        : m_app(app), m_actions(actions), m_langId(langId)
    {
    }

    // Exit and Cancel buttons, the close command, Enter: closes through
    // OnCancel when no printer is being updated, else hides in the tray.
    void OnButtonCancel(const CDeviceRows& rows, const std::optional<UpdateCounts>& lastSummary);
    void OnCancel(const CDeviceRows& rows, const std::optional<UpdateCounts>& lastSummary);
    void OnTrayMenuExit(const CDeviceRows& rows, const std::optional<UpdateCounts>& lastSummary,
                        const std::wstring& windowTitle);
    // True when the session may end.
    bool OnQueryEndSession(const std::wstring& windowTitle);

private:
    std::wstring Text(unsigned id) const;

    ZRTessfold::ITessfoldEXESide& m_app;
    ICloseActions& m_actions;
    LANGID m_langId;
};

}  // namespace ZRTessfoldUI
