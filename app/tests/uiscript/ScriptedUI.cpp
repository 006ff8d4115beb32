// A user-interface library for tests: shows nothing and acts like a user
// from a small script, recording every call it receives.
//
// Environment:
//   TESSFOLD_TEST_UI_SCRIPT  script file (optional). One command per line:
//       search N          answer of the search window (default 1)
//       main ACTIONS...   one line per main window, in order; actions:
//                         select-all (every row with status 0 or 1),
//                         select SERIAL, update (StartUpdate, SchedulePellwright,
//                         wait for the update-finished notification),
//                         refresh (SetRefresh(true) and close),
//                         wait-file PATH (until the file exists, at most a minute)
//       schedule-fails    the search window behaves as if scheduling failed
//       end-wait-file PATH  when the library is unloaded (the run's result is
//                         known), records "destroy", then waits until the
//                         file exists (at most a minute)
//   TESSFOLD_TEST_UI_RECORD  file the record lines are appended to (optional).
// A main window without a script line just closes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/TessfoldBoundary.h"

using namespace ZRBusinessLogic;
using namespace ZRTessfold;

namespace {

// Each character at or above 0x80 becomes '?', so record lines stay ASCII; L"Ü1" records as "?1".
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text) out += (c < 0x80) ? static_cast<char>(c) : '?';
    return out;
}

// Each byte becomes one wide character, which holds for the ASCII serial numbers a script gives.
std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

class CScriptedUI : public IUISide, public ITessfoldUISide {
public:
    // The record path is read first because the Record("create") below needs it. Unknown script
    // commands are ignored. The "main" lines are kept in file order and used one per main window.
    explicit CScriptedUI(ITessfoldEXESide* exe) : m_exe(exe)
    {
        if (const char* path = std::getenv("TESSFOLD_TEST_UI_RECORD")) m_recordPath = path;
        if (const char* path = std::getenv("TESSFOLD_TEST_UI_SCRIPT")) {
            std::ifstream script(path);
            std::string line;
            while (std::getline(script, line)) {
                std::istringstream words(line);
                std::string command;
                words >> command;
                if (command == "search") {
                    words >> m_searchAnswer;
                } else if (command == "schedule-fails") {
                    m_scheduleFails = true;
                } else if (command == "end-wait-file") {
                    words >> m_endWaitFile;
                } else if (command == "main") {
                    std::vector<std::string> actions;
                    std::string word;
                    while (words >> word) actions.push_back(word);
                    m_mainScript.push_back(actions);
                }
            }
        }
        Record("create");
    }
    // "destroy" is recorded before waiting, so a test that watches the record learns of the unload
    // before it creates the end-wait file.
    ~CScriptedUI() override
    {
        Record("destroy");
        if (!m_endWaitFile.empty()) WaitForFile(m_endWaitFile);
    }

    // IUISide
    const std::wstring& GetName() const override { return m_name; }
    void BeginProgress(int mode) override { Record("begin-progress " + std::to_string(mode)); }
    void EndProgress() override { Record("end-progress"); }
    int BeginStartup() override
    {
        Record("begin-startup");
        return 0;
    }
    int EndStartup() override
    {
        Record("end-startup");
        return 0;
    }
    // The va_arg reads must match, in count and order, what the caller passes for each type. Type
    // 2 records its int as eight hex digits, for example 255 gives "error 0x000000FF". Unknown
    // types, like ExecuteCommand, return 87.
    int ShowUI(IUIFeatures* features, int type, va_list args) override
    {
        Record("show " + std::to_string(type) + (features != nullptr ? " features" : ""));
        switch (type) {
        case 0: {
            const int lang = va_arg(args, int);
            const int flag = va_arg(args, int);
            Record("pseudo " + std::to_string(lang != 0) + " " + std::to_string(flag));
            return 1;
        }
        case 1: return RunMainWindow();
        case 2: {
            char text[32];
            std::snprintf(text, sizeof text, "error 0x%08X", static_cast<unsigned>(va_arg(args, int)));
            Record(text);
            return 1;
        }
        case 3: return RunSearchWindow();
        default: return 87;
        }
    }
    int ExecuteCommand(int command, va_list) override
    {
        Record("execute " + std::to_string(command));
        return 87;
    }
    // Only the last percent is kept, and RunSearchWindow reads it after the dialog closes.
    bool StepProgress(double percent, int, va_list) override
    {
        m_lastPercent = percent;
        return true;
    }
    void* GetParentWindow() override { return nullptr; }

    // ITessfoldUISide
    void NotifyDeviceListChanged() override { Record("notify list-changed"); }
    void NotifyCloseOverallProgress() override { Record("notify close-progress"); }
    // This wakes an "update" action that is blocked in WaitFor(m_updateFinished).
    void NotifyUpdateFinished() override
    {
        Record("notify update-finished");
        Signal(m_updateFinished);
    }
    // This wakes RunSearchWindow, which waits on m_closed after scheduling the search.
    void CloseCurrentDialog() override
    {
        Record("close-dialog");
        Signal(m_closed);
    }

private:
    // The lock keeps lines from the notification callbacks and the window code from interleaving.
    // The file is opened and closed for each line, so every recorded line is on disk even if the
    // process is killed. Without a record path, nothing is written.
    void Record(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        if (m_recordPath.empty()) return;
        if (FILE* file = std::fopen(m_recordPath.c_str(), "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
    }

    // The flag is set under the same lock WaitFor holds. A signal that comes before the wait is
    // therefore not lost: the predicate sees the flag already true.
    void Signal(bool& flag)
    {
        std::lock_guard<std::mutex> lock(m_waitLock);
        flag = true;
        m_wake.notify_all();
    }

    // The wait gives up after ten minutes and returns false. The flag is cleared either way, so
    // the next wait needs a new signal.
    bool WaitFor(bool& flag)
    {
        std::unique_lock<std::mutex> lock(m_waitLock);
        const bool done = m_wake.wait_for(lock, std::chrono::minutes(10), [&] { return flag; });
        flag = false;
        return done;
    }

    // The file is polled 6000 times at 10 ms, about one minute. On timeout it returns silently and
    // the script carries on.
    static void WaitForFile(const std::string& path)
    {
        for (int n = 0; n < 6000; ++n) {
            if (FILE* file = std::fopen(path.c_str(), "r")) {
                std::fclose(file);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    int RunSearchWindow()
    {
        Record("langid " + std::to_string(m_exe->GetLangId() != 0));
        // With schedule-fails, 14 stands in for the scheduler's result without calling it. Any
        // nonzero result closes the window at once with 1 and skips the wait.
        const int scheduled = m_scheduleFails ? 14 : m_exe->ScheduleInitializeDevices();
        if (scheduled != 0) return 1;
        if (!WaitFor(m_closed)) Record("search-timeout");
        // The percent is rounded to the nearest whole number: 99.6 records as 100, 42.4 as 42.
        Record("search-progress " + std::to_string(static_cast<int>(m_lastPercent + 0.5)));
        return m_searchAnswer;
    }

    void RecordDevices()
    {
        for (const DeviceEntry& entry : m_exe->CopyDeviceList()) {
            Record("device " + Narrow(entry.serialNumber) + " status=" + std::to_string(entry.status) +
                   " fw=" + Narrow(entry.firmwareVersion) + " address=" + Narrow(entry.address) +
                   " host=" + Narrow(entry.hostName) + " selected=" + std::to_string(entry.selected));
        }
    }

    // Each call uses the next script line. Once the lines run out, the actions are empty and the
    // window records a shutdown and closes.
    int RunMainWindow()
    {
        const std::wstring* model = m_exe->GetModelName();
        Record("model " + (model != nullptr ? Narrow(*model) : std::string()));
        RecordDevices();
        std::vector<std::string> actions;
        if (m_mainIndex < m_mainScript.size()) actions = m_mainScript[m_mainIndex++];
        for (size_t i = 0; i < actions.size(); ++i) {
            const std::string& action = actions[i];
            Record("action " + action);
            if (action == "select-all") {
                // Each row is a copy, and only Ready or Busy rows are selected. The device pointer
                // is cleared before the copy is passed to Select.
                for (DeviceEntry row : m_exe->CopyDeviceList()) {
                    if (row.status != DeviceStatus_Ready && row.status != DeviceStatus_Busy) continue;
                    row.selected = true;
                    row.device = nullptr;
                    m_exe->Select(row);
                }
            } else if (action == "select" && i + 1 < actions.size()) {
                DeviceEntry row;
                row.serialNumber = Widen(actions[++i]);
                row.selected = true;
                m_exe->Select(row);
            } else if (action == "update") {
                // Shutdown is tried while the update is running and its result recorded. The wait
                // for the finished notification happens only if SchedulePellwright returned 0.
                m_exe->StartUpdate();
                Record("shutdown-while-updating " + std::to_string(m_exe->Shutdown(false)));
                if (m_exe->SchedulePellwright() == 0 && !WaitFor(m_updateFinished)) Record("update-timeout");
                RecordDevices();
            } else if (action == "wait-file" && i + 1 < actions.size()) {
                WaitForFile(actions[++i]);
            } else if (action == "refresh") {
                m_exe->SetRefresh(true);
                return 1;
            }
        }
        Record("shutdown " + std::to_string(m_exe->Shutdown(false)));
        return 1;
    }

    ITessfoldEXESide* m_exe;
    std::wstring m_name;
    std::string m_recordPath;
    std::mutex m_recordLock;
    std::mutex m_waitLock;
    std::condition_variable m_wake;
    bool m_closed = false;
    bool m_updateFinished = false;
    int m_searchAnswer = 1;
    bool m_scheduleFails = false;
    std::string m_endWaitFile;
    std::vector<std::vector<std::string>> m_mainScript;
    size_t m_mainIndex = 0;
    // This is atomic so StepProgress and RunSearchWindow can use it without taking a lock.
    std::atomic<double> m_lastPercent{0.0};
};

}  // namespace

// It returns null when the application's side does not offer ITessfoldEXESide.
extern "C" __attribute__((visibility("default"))) IUISide* CreateUIInstance(IEXESide* exeSide)
{
    auto* tessfold = dynamic_cast<ITessfoldEXESide*>(exeSide);
    if (tessfold == nullptr) return nullptr;  // every window needs the application's side
    return new CScriptedUI(tessfold);
}

// For an instance of another class the cast yields null, and deleting null does nothing.
extern "C" __attribute__((visibility("default"))) void DestroyUIInstance(IUISide* uiSide)
{
    delete dynamic_cast<CScriptedUI*>(uiSide);
}
