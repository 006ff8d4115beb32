// A fake toolkit host: dialogs with an emulated modal loop on the calling
// thread, a scripted program side, no display.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "ui/tessfold/TessfoldUI.h"

namespace ZRTessfoldUI::Testing {

// Emulates a modal dialog on the thread that calls DoModal. That thread sleeps on m_wake and, each
// time WakeUIThread signals it, runs the base's dispatch of sent notifications until End marks the
// loop over. Tests watch it through the hooks and the recorded notifications, their threads and
// the progress texts.
class FakeDialog : public ZRMfcUi::CZRDialog {
public:
    // Runs on the UI thread once the window is up.
    std::function<void(FakeDialog&)> onShown;
    // Runs on the UI thread when the modal loop has ended.
    std::function<void(FakeDialog&)> onEnded;
    // The result End is given when a Close notification is handled; main dialogs from the factory
    // use 2, searching dialogs keep 1.
    int closeResult = 1;
    // The loop then returns m_result as it stands, 0 unless End ran before.
    bool endOnFirstWake = false;  // ends without handling what was sent
    std::vector<ZRMfcUi::Notification> handled;
    std::vector<std::thread::id> handledOn;
    std::vector<std::wstring> steps;

    int DoModal() override
    {
        AttachWindow();
        if (onShown) onShown(*this);
        std::unique_lock<std::mutex> guard(m_loopLock);
        while (!m_ended) {
            // The predicate covers spurious wake-ups and a wake that came before the wait.
            // Clearing m_woken under the lock means a wake during dispatch is caught by the next
            // wait, not lost.
            m_wake.wait(guard, [&] { return m_woken || m_ended; });
            m_woken = false;
            if (endOnFirstWake) m_ended = true;
            // The lock is released for dispatch because handlers reach End or WakeUIThread, which
            // lock the same non-recursive mutex.
            guard.unlock();
            if (!m_ended) DispatchSentMessages();
            guard.lock();
        }
        guard.unlock();
        // The window is detached before onEnded runs, so that hook sees the dialog without its
        // window.
        DetachWindow();
        if (onEnded) onEnded(*this);
        return m_result;
    }
    bool IsWindowVisible() const override { return true; }
    bool StepProgress(double, const std::wstring* text) override
    {
        steps.push_back(text ? *text : L"<none>");
        return true;
    }
    // UI thread.
    void End(int result)
    {
        std::lock_guard<std::mutex> guard(m_loopLock);
        m_result = result;
        m_ended = true;
        m_wake.notify_all();
    }

protected:
    void OnNotification(ZRMfcUi::Notification notification) override
    {
        handled.push_back(notification);
        handledOn.push_back(std::this_thread::get_id());
        // handledOn lets tests check the thread a notification ran on; Close ends the loop with
        // closeResult.
        if (notification == ZRMfcUi::Notification::Close) End(closeResult);
    }
    // Called by the base when a notification is sent; setting m_woken under m_loopLock pairs with
    // the predicate in DoModal.
    void WakeUIThread() override
    {
        std::lock_guard<std::mutex> guard(m_loopLock);
        m_woken = true;
        m_wake.notify_all();
    }

private:
    std::mutex m_loopLock;
    std::condition_variable m_wake;
    bool m_woken = false;
    bool m_ended = false;
    int m_result = 0;
};

class FakeProgressWindow : public ZRMfcUi::IProgressWindow {
public:
    // shownWith doubles as the open state: a non-zero mode makes HasWindow true, Close resets it
    // to 0, and Show(0) would read as closed.
    void Show(int buttonMode) override { shownWith = buttonMode; }
    void Close() override { shownWith = 0; }
    bool HasWindow() const override { return shownWith != 0; }
    bool Step(double, const std::wstring*) override { return ++steps, true; }
    int shownWith = 0;
    int steps = 0;
};

// The hooks are copied into each dialog when it is created, so they must be set before the UI asks
// for that dialog.
class FakeDialogFactory : public IDialogFactory {
public:
    std::function<void(FakeDialog&)> onMainShown;
    std::function<void(FakeDialog&)> onSearchingShown;
    std::function<void(FakeDialog&)> onEnded;
    bool failMain = false;
    int mainShown = 0;
    bool lastPseudo = false;
    LANGID searchingLang = 0;
    std::vector<HRESULT> errors;
    // Not owning: valid only while the holder of that second window keeps it.
    FakeProgressWindow* startup = nullptr;  // the second window made

    std::unique_ptr<ZRMfcUi::IProgressWindow> CreateProgressWindow(ZRMfcUi::CParentWindow*) override
    {
        auto window = std::make_unique<FakeProgressWindow>();
        m_progressMade++;
        if (m_progressMade == 2) startup = window.get();
        return window;
    }
    std::unique_ptr<ZRMfcUi::CZRDialog> CreateMainDialog(CTessfoldUI&, ZRMfcUi::CParentWindow*,
                                                         ZRBusinessLogic::IUIFeatures*, bool pseudo) override
    {
        // A refused main dialog leaves mainShown and lastPseudo unchanged.
        if (failMain) return nullptr;
        ++mainShown;
        lastPseudo = pseudo;
        auto dialog = std::make_unique<FakeDialog>();
        dialog->onShown = onMainShown;
        dialog->onEnded = onEnded;
        dialog->closeResult = 2;
        return dialog;
    }
    std::unique_ptr<ZRMfcUi::CZRDialog> CreateSearchingDialog(ZRMfcUi::CParentWindow*, LANGID langId) override
    {
        searchingLang = langId;
        auto dialog = std::make_unique<FakeDialog>();
        dialog->onShown = onSearchingShown;
        dialog->onEnded = onEnded;
        return dialog;
    }
    int RunErrorDialog(ZRMfcUi::CParentWindow*, HRESULT code) override
    {
        errors.push_back(code);
        return 1;
    }
    // Reports display, so a test can make the start of the windows fail.
    bool StartWindows() override { return display; }
    bool display = true;

private:
    int m_progressMade = 0;
};

// The program side: the operations the tests script, the rest inert.
class FakeApp : public ZRTessfold::ITessfoldEXESide {
public:
    // The scripted operations default to success: scheduling answers 0 and Shutdown agrees
    // whatever force is.
    std::function<int()> scheduleInitialize = [] { return 0; };
    std::function<bool(bool)> shutdown = [](bool) { return true; };
    std::vector<bool> shutdownCalls;
    std::vector<ZRTessfold::DeviceEntry> entries;
    std::vector<ZRTessfold::DeviceEntry> selected;
    int copies = 0;

    const std::wstring& GetUIName() const override { return m_empty; }
    const std::wstring& GetAppArgument() const override { return m_empty; }
    bool Shutdown(bool force) override
    {
        // Each force flag is recorded before the script answers, so shutdownCalls holds every call
        // in order.
        shutdownCalls.push_back(force);
        return shutdown(force);
    }
    void SetRefresh(bool) override {}
    ZRTessfold::DeviceEntry* AddNewDeviceToList() override { return nullptr; }
    void Select(const ZRTessfold::DeviceEntry& item) override { selected.push_back(item); }
    void StartUpdate() override {}
    void CancelUpdate() override {}
    int ScheduleInitializeDevices() override { return scheduleInitialize(); }
    int SchedulePellwright() override { return 0; }
    // Fixed at 1031 whatever locale the test sets.
    LANGID GetLangId() override { return 1031; }
    const ZRTessfold::DeviceList* GetDeviceList() override { return nullptr; }
    const std::wstring* GetModelName() override { return &m_model; }
    const std::wstring* GetFirmwareVersion() override { return &m_empty; }
    const std::wstring* GetUpdateFile() override { return &m_empty; }
    std::vector<ZRTessfold::DeviceEntry> CopyDeviceList() override
    {
        // Counting copies lets tests check the list is read through CopyDeviceList; entries are
        // returned by value.
        ++copies;
        return entries;
    }

private:
    std::wstring m_empty;
    std::wstring m_model = L"QM 4200";
};

}  // namespace ZRTessfoldUI::Testing
