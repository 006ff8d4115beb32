// Test automation of the real windows, active only when the environment
// names a script (TESSFOLD_UI_AUTOMATION) and a record file
// (TESSFOLD_UI_AUTOMATION_RECORD). No X automation tool is installed on the
// machines the GUI tests run on, and the controls of a GTK window are not X
// windows a test could find from outside; so the library itself records
// what every window shows and, from the script, drives them with real input
// events (XTest mouse clicks at the controls' places), only ever into its
// own process's windows: another program on the display may have a window
// at the same place.
//
// Script: one action per line, "<template id|message> <action> [args]",
// taken in order for each window of that template when it is shown:
//   wait-rows <list id> <n>     until the list holds n rows
//   wait-enabled <id>           until the control is enabled
//   wait-text <id> <words>      until the control's label holds the words
//   click <id>                  a left click in the middle of the control,
//                               its window raised; never into another
//                               program's window. Without an X display, or
//                               with no window of this process there for
//                               30 s, the program says why on standard error
//                               and in the record and ends with 70
//   screenshot <png path>       the window as it is on the screen
//   sleep <ms>
//   record                      the window's state as the record shows it
// Message boxes take "message click ok|yes|no" and "message screenshot".
// Record: "shown|state|closing <template> <title>", "item <id> <visible> <enabled> <text>",
// "place <id> <x> <width>" (pixels in the window as shown),
// "columns <list id> <client width> <column widths...>",
// "list <id> <row> <checked|unchecked> <cells joined by |>", "message <caption>|<text>",
// "closed <template> <result>", "done <action>", "failed <action> <id> in <window>: <why>".
//
// The windows know nothing of it: it subscribes to their events when the
// library loads.
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/tooltip.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "WxDialogWindow.h"
#include "WxScreenCapture.h"
#include "WxXInput.h"
#include "platform/utils/Environment.h"
#include "platform/utils/FileText.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/UniqueHandle.h"

namespace ZRTessfoldUI::WxHost::Automation {

namespace {

struct Action {
    std::string verb;
    std::vector<std::string> args;
};

class CScript {
public:
    static CScript* Get()
    {
        static std::unique_ptr<CScript> script = Load();
        return script.get();
    }

    // Line by line, so the record holds what happened up to a crash.
    void Record(const std::string& line)
    {
        ZRWinApi::IKernelApi& kernel = *ZRWinApi::g_pKernelApi;
        const ZRWinApi::CUniqueHandle file(kernel.CreateFileW(m_recordPath.c_str(), FILE_APPEND_DATA,
                                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.IsValid()) return;
        const std::string text = line + "\n";
        DWORD written = 0;
        kernel.WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }

    // The actions for a window of this key, in order, taken out of the script
    // up to the next action that belongs to another window shown later
    // ("next <key>" lines start a new window of the same key).
    std::deque<Action> TakeFor(const std::string& key)
    {
        std::deque<Action> actions;
        auto& queue = m_actions[key];
        while (!queue.empty()) {
            Action action = queue.front();
            queue.pop_front();
            if (action.verb == "next") break;
            actions.push_back(action);
        }
        return actions;
    }

private:
    static std::unique_ptr<CScript> Load()
    {
        const std::string scriptPath = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_UI_AUTOMATION").value_or("");
        const std::string recordPath = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_UI_AUTOMATION_RECORD").value_or("");
        if (scriptPath.empty() || recordPath.empty()) return nullptr;
        auto script = std::make_unique<CScript>();
        script->m_recordPath = ZRUtils::Utf8ToWide(recordPath);
        std::string text;
        ZRUtils::ReadFileText(ZRUtils::Utf8ToWide(scriptPath), text);
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string key;
            Action action;
            if (!(words >> key >> action.verb)) continue;
            std::string arg;
            while (words >> arg) action.args.push_back(arg);
            script->m_actions[key].push_back(action);
        }
        return script;
    }

    std::wstring m_recordPath;
    std::map<std::string, std::deque<Action>> m_actions;
};

std::string Utf8(const wxString& text)
{
    return std::string(text.utf8_str());
}

void SaveScreenshot(wxWindow& window, const std::string& path)
{
    // No tooltip of the last click in the picture.
    wxToolTip::Enable(false);
    wxUIActionSimulator().MouseMove(window.GetScreenRect().GetBottomRight() + wxPoint(40, 40));
    wxMilliSleep(300);
    // What changed is drawn before the picture is taken.
    window.Refresh();
    window.Update();
    wxYield();
    wxToolTip::Enable(true);
    const wxRect rect = window.GetScreenRect();
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    if (!CaptureScreen(rect.GetX(), rect.GetY(), rect.GetWidth(), rect.GetHeight(), width, height, rgb)) return;
    wxImage image(width, height, rgb.data(), true);
    image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

// A click of the script that keeps finding no window of this process at
// its place gives up after this long: a window manager raises ours well
// within it, and nothing else will.
constexpr std::chrono::seconds kClickPatience{30};

struct ClickTry {
    bool clicked = false;
    bool noDisplay = false;
    std::string missing;  // what kept it from clicking
};
const ClickTry kNoDisplay{false, true, "no X display (the toolkit does not run on X)"};

// A left click in the middle of the control, its window raised first, only
// when the window there is this process's (ClickIfOurs).
ClickTry Click(wxWindow& control)
{
    const wxPoint centre =
        control.ClientToScreen(wxPoint(control.GetSize().GetWidth() / 2, control.GetSize().GetHeight() / 2));
    if (!MovePointer(centre.x, centre.y)) return kNoDisplay;
    // Let the control see the pointer arrive before the button goes down.
    wxYield();
    wxMilliSleep(50);
    wxYield();
    const long owner = ClickIfOurs(centre.x, centre.y, [&control] { wxGetTopLevelParent(&control)->Raise(); });
    const long self = static_cast<long>(::getpid());
    if (owner == self) return {true, false, ""};
    if (owner < 0) return kNoDisplay;
    return {false, false,
            "no window of process " + std::to_string(self) + " at (" + std::to_string(centre.x) + ", " +
                std::to_string(centre.y) + "), " +
                (owner > 0 ? "the window there is process " + std::to_string(owner) + "'s"
                           : std::string("no window there names its process"))};
}

// The script cannot go on: said on standard error and in the record, and
// the program ends (its windows would wait for a user who is not there).
[[noreturn]] void Fail(const std::string& what)
{
    CScript::Get()->Record("failed " + what);
    std::fprintf(stderr, "Tessfold: the scripted UI failed: %s\n", what.c_str());
    std::fflush(nullptr);
    std::_Exit(EX_SOFTWARE);
}

// Runs a window's actions one after the other, polling its conditions.
class CRunner : public wxTimer {
public:
    CRunner(std::string name, wxWindow& window, std::function<wxWindow*(int)> find, std::deque<Action> actions,
            std::function<void()> record = nullptr)
        : m_name(std::move(name)),
          m_window(window),
          m_find(std::move(find)),
          m_actions(std::move(actions)),
          m_record(std::move(record))
    {
        Start(100);
    }

    void Notify() override
    {
        while (!m_actions.empty()) {
            const Action& action = m_actions.front();
            if (!Ready(action) || !Perform(action)) return;
            CScript::Get()->Record("done " + action.verb);
            m_actions.pop_front();
            // One input action per tick, so the window handles it first.
            return;
        }
        Stop();
    }

private:
    int Arg(const Action& action, std::size_t i) const
    {
        return i < action.args.size() ? std::atoi(action.args[i].c_str()) : 0;
    }

    bool Ready(const Action& action)
    {
        if (!m_window.IsShownOnScreen()) return false;
        if (action.verb == "wait-rows") {
            auto* list = dynamic_cast<wxListCtrl*>(m_find(Arg(action, 0)));
            return list && list->GetItemCount() >= Arg(action, 1);
        }
        if (action.verb == "wait-text") {
            wxWindow* control = m_find(Arg(action, 0));
            std::string words;
            for (std::size_t i = 1; i < action.args.size(); ++i) words += (i > 1 ? " " : "") + action.args[i];
            return control && Utf8(control->GetLabel()).find(words) != std::string::npos;
        }
        if (action.verb == "wait-enabled" || action.verb == "click") {
            wxWindow* control = m_find(Arg(action, 0));
            return control && control->IsShown() && control->IsEnabled();
        }
        if (action.verb == "sleep") {
            if (m_sleepTicks < 0) m_sleepTicks = Arg(action, 0) / 100;
            if (m_sleepTicks-- > 0) return false;
            m_sleepTicks = -1;
        }
        return true;
    }

    // False: not done yet, taken again on the next tick.
    bool Perform(const Action& action)
    {
        if (action.verb == "click") {
            wxWindow* control = m_find(Arg(action, 0));
            if (!control) return true;
            const ClickTry result = Click(*control);
            if (result.clicked) {
                m_clickSince.reset();
                return true;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!m_clickSince) m_clickSince = now;
            // No display comes later; another window over ours may go.
            if (result.noDisplay || now - *m_clickSince >= kClickPatience)
                Fail("click " + (action.args.empty() ? std::string() : action.args[0]) + " in " + m_name + ": " +
                     result.missing +
                     (result.noDisplay ? "" : ", for " + std::to_string(kClickPatience.count()) + " s"));
            return false;
        }
        if (action.verb == "screenshot" && !action.args.empty()) {
            SaveScreenshot(m_window, action.args[0]);
        } else if (action.verb == "record" && m_record) {
            m_record();
        }
        return true;
    }

    std::string m_name;  // the window's template id, or "message"
    wxWindow& m_window;
    std::function<wxWindow*(int)> m_find;
    std::deque<Action> m_actions;
    std::function<void()> m_record;
    int m_sleepTicks = -1;
    std::optional<std::chrono::steady_clock::time_point> m_clickSince;  // the click's first try
};

std::map<const void*, std::unique_ptr<CRunner>> g_runners;

void RecordWindow(CWxDialogWindow& window, const char* event)
{
    CScript* script = CScript::Get();
    script->Record(std::string(event) + " " + std::to_string(window.GetTemplateId()) + " " +
                   Utf8(window.GetDialog()->GetTitle()));
    if (window.IsMirrored()) script->Record("layout right-to-left");
    for (int id : window.ItemIds()) {
        wxWindow* control = window.GetItem(id);
        script->Record("item " + std::to_string(id) + " " + (control->IsShown() ? "shown" : "hidden") + " " +
                       (control->IsEnabled() ? "enabled" : "disabled") + " " +
                       ZRUtils::WideToUtf8(window.GetItemText(id)));
        script->Record("place " + std::to_string(id) + " " + std::to_string(control->GetPosition().x) + " " +
                       std::to_string(control->GetSize().GetWidth()));
        if (auto* list = dynamic_cast<wxListCtrl*>(control)) {
            std::string widths;
            for (int column = 0; column < list->GetColumnCount(); ++column)
                widths += " " + std::to_string(list->GetColumnWidth(column));
            script->Record("columns " + std::to_string(id) + " " + std::to_string(list->GetClientSize().GetWidth()) +
                           widths);
            // What each column's widest cell text takes in the list's font:
            // a column at least as wide shows it whole.
            std::string texts;
            for (int column = 0; column < list->GetColumnCount(); ++column) {
                int widest = 0;
                for (long row = 0; row < list->GetItemCount(); ++row)
                    widest = std::max(widest, list->GetTextExtent(list->GetItemText(row, column)).x);
                texts += " " + std::to_string(widest);
            }
            script->Record("texts " + std::to_string(id) + texts);
            for (long row = 0; row < list->GetItemCount(); ++row) {
                std::string cells;
                for (int column = 0; column < list->GetColumnCount(); ++column)
                    cells += (column ? "|" : "") + Utf8(list->GetItemText(row, column));
                script->Record("list " + std::to_string(id) + " " + std::to_string(row) + " " +
                               (list->IsItemChecked(row) ? "checked " : "unchecked ") + cells);
            }
        }
    }
}

// Watches the windows when the environment names a script and a record file.
class CAutomation : public IWindowEvents {
public:
    void WindowShown(CWxDialogWindow& window) override
    {
        CScript* script = CScript::Get();
        std::deque<Action> actions = script->TakeFor(std::to_string(window.GetTemplateId()));
        wxDialog* dialog = window.GetDialog();
        dialog->CallAfter([&window, dialog, actions] {
            RecordWindow(window, "shown");
            g_runners[dialog] = std::make_unique<CRunner>(
                std::to_string(window.GetTemplateId()), *dialog, [&window](int id) { return window.GetItem(id); },
                actions, [&window] { RecordWindow(window, "state"); });
        });
    }

    void WindowClosing(CWxDialogWindow& window) override
    {
        CScript* script = CScript::Get();
        // The final state, then the window's end.
        RecordWindow(window, "closing");
        g_runners.erase(window.GetDialog());
        script->Record("closed " + std::to_string(window.GetTemplateId()) + " " +
                       std::to_string(window.GetDialog()->GetReturnCode()));
    }

    void MessageBoxShown(wxDialog& box, const std::wstring& text, const std::wstring& caption) override
    {
        CScript* script = CScript::Get();
        script->Record("message " + ZRUtils::WideToUtf8(caption) + "|" + ZRUtils::WideToUtf8(text));
        std::deque<Action> actions = script->TakeFor("message");
        // The message box's buttons by their answer.
        auto find = [&box](int answer) -> wxWindow* {
            switch (answer) {
            case 1: return box.FindWindow(wxID_OK);
            case 6: return box.FindWindow(wxID_YES);
            case 7: return box.FindWindow(wxID_NO);
            default: return nullptr;
            }
        };
        for (Action& action : actions) {
            if (action.verb == "click" && !action.args.empty()) {
                const std::string& which = action.args[0];
                action.args[0] = which == "yes" ? "6" : which == "no" ? "7" : "1";
            }
        }
        g_runners[&box] = std::make_unique<CRunner>("message", box, find, actions);
    }

    void MessageBoxClosed(wxDialog& box) override { g_runners.erase(&box); }
};

CAutomation g_automation;

struct CSubscription {
    CSubscription()
    {
        if (CScript::Get()) SubscribeWindowEvents(&g_automation);
    }
} g_subscription;

}  // namespace
}  // namespace ZRTessfoldUI::WxHost::Automation
