// A fake window for the dialogs' logic: controls by id with their state, a
// message queue shared by every window of a test (the UI thread's, nested
// modal loops included), scripted message-box answers, and a check that only
// Post is ever called off the UI thread.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include <cstdlib>
#include <optional>
#include <string>

#include "FakeUIHost.h"
#include "platform/winapi/IRegistryApi.h"
#include "ui/dialogs/DialogWindow.h"
#include "ui/dialogs/TessfoldMainDlg.h"
#include "ui/dialogs/TessfoldProgressDlg.h"

// The library's exports.
extern "C" ZRBusinessLogic::IUISide* CreateUIInstance(ZRBusinessLogic::IEXESide* exeSide);
// DestroyUIInstance pairs with CreateUIInstance, so tests can build and release the library's UI
// side through its exports.
extern "C" void DestroyUIInstance(ZRBusinessLogic::IUISide* uiSide);

namespace ZRTessfoldUI::Testing {

// The UI thread's queue of posted work.
class FakeUIQueue {
public:
    // Posts from an owner are kept only between Open and Close; RunModal opens the window before
    // OnInitDialog, so work posted during initialisation survives.
    void Open(const void* owner)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open.insert(owner);
    }
    // Drops what the owner still has queued; later posts are dropped too.
    void Close(const void* owner)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_open.erase(owner);
        // Removing the owner's entries means no closure that captured a closed or destroyed window
        // runs later.
        std::erase_if(m_queue, [owner](const auto& entry) { return entry.first == owner; });
    }
    void Post(const void* owner, std::function<void()> fn)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Posts from an owner that was never opened, or is already closed, are dropped without
        // notice.
        if (!m_open.count(owner)) return;
        m_queue.emplace_back(owner, std::move(fn));
        // Posts can come from worker threads, so this wakes a RunUntil that is waiting on the UI
        // thread.
        m_wake.notify_all();
    }
    // Runs queued work until done() holds; false when nothing came in time.
    bool RunUntil(const std::function<bool()>& done)
    {
        // The deadline covers the whole run, not each item: twenty seconds in total.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // done is checked before each item, so a nested RunUntil for a child's modal run returns
        // once that child ends, and the outer run goes on draining the same queue.
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                // With a predicate, wait_until returns false only if the deadline passes while the
                // queue is still empty.
                if (!m_wake.wait_until(guard, deadline, [&] { return !m_queue.empty(); })) return false;
                // The work is moved out under the lock and run after the lock is released, so it
                // can Post or start a nested RunUntil without deadlocking on this non-recursive
                // mutex.
                fn = std::move(m_queue.front().second);
                m_queue.pop_front();
            }
            fn();
        }
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::set<const void*> m_open;
    std::deque<std::pair<const void*, std::function<void()>>> m_queue;
};

// Per-control state that the fake window's setters write and tests read; a control starts enabled
// and visible.
struct FakeItem {
    std::wstring text;
    bool enabled = true;
    bool visible = true;
    ZRMfcUi::PixelRect rect;
    int boldPoints = 0;
    bool centered = false;
    std::wstring toolTip;
    int position = 0;
    bool marquee = false;
    int marqueeInterval = 0;
};

struct MessageBoxCall {
    std::wstring text;
    std::wstring caption;
    unsigned style = 0;
};

// Implements IDialogWindow by recording each call into the public fields below. UI-thread calls
// pass through CheckThread, and item calls go through Find, which tolerates ids the template
// lacks.
class FakeDialogWindow : public ZRMfcUi::IDialogWindow {
public:
    // The thread that constructs the window counts as the UI thread, so windows must be built on
    // the test's main thread.
    explicit FakeDialogWindow(FakeUIQueue& queue) : m_queue(queue), m_uiThread(std::this_thread::get_id()) {}
    // Closing on destruction drops work still queued for this window, including lambdas that
    // captured it.
    ~FakeDialogWindow() override { m_queue.Close(this); }

    // Script: runs on the UI thread once OnInitDialog has returned.
    std::function<void(FakeDialogWindow&)> onShown;
    // Script for the windows this one creates for its child dialogs.
    std::function<void(FakeDialogWindow&)> onChildShown;
    // Message-box answer; IDOK when not set.
    std::function<int(FakeDialogWindow&, const MessageBoxCall&)> onMessageBox;
    // When set, AddTrayIcon fails as if the shell refused the icon.
    bool refuseTrayIcon = false;

    // State.
    std::map<int, FakeItem> items;
    std::wstring title;
    bool rightToLeft = false;
    bool shown = false;
    bool systemMenu = true;
    int icon = 0;
    int waitCursors = 0;
    int flashes = 0;
    bool trayIcon = false;
    int trayMenu = 0;
    std::vector<ZRMfcUi::ListColumn> columns;
    std::vector<ZRMfcUi::ListRowView> rows;
    int rowWrites = 0;        // rows put in or set one by one
    int unheldRowWrites = 0;  // of those, outside Begin/EndListUpdate
    int listHolds = 0;        // Begin/EndListUpdate pairs open now
    std::vector<MessageBoxCall> messageBoxes;
    std::vector<FakeDialogWindow*> children;  // owned by their dialogs
    int modalRuns = 0;
    bool timedOut = false;
    // This is atomic because off-thread calls increment it from other threads.
    mutable std::atomic<int> offThreadCalls{0};
    // Ids asked for through Find that the current template does not have.
    std::set<int> unknownIds;

    // Actions of a user, on the UI thread.
    ZRMfcUi::IDialogHandler& Handler() { return *m_handler; }
    // Press and the other user actions are valid only inside RunModal, because m_handler is null
    // outside it.
    void Press(int id) { m_handler->OnCommand(id); }
    bool SysCommand(unsigned command) { return m_handler->OnSysCommand(command); }
    void ClickCheck(int row) { m_handler->OnListCheckClick(1003, row); }
    // Runs fn from the message loop, after what is queued now.
    void Later(std::function<void()> fn) { m_queue.Post(this, std::move(fn)); }
    // Unlike Find, at() throws for an id the template lacks, so a test's typo fails loudly.
    FakeItem& Item(int id) { return items.at(id); }
    bool Ended() const { return m_ended; }
    // Gathers one cell per row for the given column; at() throws if a row has fewer cells.
    std::vector<std::wstring> Column(int column) const
    {
        std::vector<std::wstring> cells;
        for (const auto& row : rows) cells.push_back(row.cells.at(column));
        return cells;
    }

    int RunModal(ZRMfcUi::CZRDialog& dialog, ZRMfcUi::IDialogHandler& handler,
                 const ZRMfcUi::DialogTemplate& dialogTemplate, bool rtl) override
    {
        CheckThread();
        ++modalRuns;
        // Every modal run rebuilds the controls from its own template, so state left by an earlier
        // run on the same window does not carry over.
        items.clear();
        for (const auto& item : dialogTemplate.items) {
            // Template entries with negative ids cannot be addressed and are skipped.
            if (item.id < 0) continue;
            FakeItem& fake = items[item.id];
            fake.visible = item.visible;
            fake.text = item.text;
            // One pixel per dialog unit.
            fake.rect = {item.x, item.y, item.x + item.cx, item.y + item.cy};
        }
        rightToLeft = rtl;
        shown = true;
        // The handler is set and the queue opened before AttachWindow and OnInitDialog, so actions
        // and posts made during initialisation reach this run.
        m_handler = &handler;
        m_ended = false;
        m_queue.Open(this);
        dialog.AttachWindow();
        handler.OnInitDialog();
        // onShown runs before the loop starts, so work it schedules with Later runs inside the
        // loop in post order.
        if (onShown) onShown(*this);
        // On timeout the failure is recorded and cleanup still runs, so one stuck dialog does not
        // hang the whole test binary.
        if (!m_queue.RunUntil([this] { return m_ended; })) {
            timedOut = true;
            ADD_FAILURE() << "modal run of template " << dialogTemplate.id << " never ended";
        }
        m_queue.Close(this);
        dialog.DetachWindow();
        shown = false;
        m_handler = nullptr;
        // m_result is not reset between runs, so a run that timed out returns the previous run's
        // result, or 0 on the first run.
        return m_result;
    }
    // Only sets the flag; RunUntil sees it at its next check, after the current work item returns.
    void EndModal(int result) override
    {
        CheckThread();
        m_result = result;
        m_ended = true;
    }
    // No CheckThread here: Post is the one call allowed off the UI thread.
    void Post(std::function<void()> fn) override { m_queue.Post(this, std::move(fn)); }
    // The child shares this queue so its nested modal run drains the same work; it takes
    // onChildShown as its own onShown, and the raw pointer in children stays valid only while the
    // caller owns the child.
    std::unique_ptr<ZRMfcUi::IDialogWindow> CreateChildWindow() override
    {
        CheckThread();
        auto child = std::make_unique<FakeDialogWindow>(m_queue);
        child->onShown = onChildShown;
        child->onMessageBox = onMessageBox;
        children.push_back(child.get());
        return child;
    }

    // The comma operator runs the thread check and then the assignment in one expression.
    void SetTitle(const std::wstring& text) override { CheckThread(), title = text; }
    std::wstring GetTitle() const override { return CheckThread(), title; }
    void SetItemText(int id, const std::wstring& text) override { Find(id).text = text; }
    std::wstring GetItemText(int id) const override { return Find(id).text; }
    void EnableItem(int id, bool enable) override { Find(id).enabled = enable; }
    void ShowItem(int id, bool show) override { Find(id).visible = show; }
    bool IsItemEnabled(int id) const override { return Find(id).enabled; }
    bool IsItemVisible(int id) const override { return Find(id).visible; }
    ZRMfcUi::PixelRect GetItemRect(int id) const override { return Find(id).rect; }
    void SetItemRect(int id, const ZRMfcUi::PixelRect& rect) override { Find(id).rect = rect; }
    void SetItemBoldFont(int id, int points) override { Find(id).boldPoints = points; }
    void CenterItemText(int id) override { Find(id).centered = true; }
    void AddToolTip(int id, const std::wstring& text) override { Find(id).toolTip = text; }
    void SetIcon(int iconId) override { CheckThread(), icon = iconId; }
    void BringWindowToTop() override { CheckThread(), shown = true; }
    void FlashUntilForeground() override { CheckThread(), ++flashes; }
    void ShowWindow(bool show) override { CheckThread(), shown = show; }
    bool IsWindowVisible() const override { return CheckThread(), shown; }
    void RemoveSystemMenu() override { CheckThread(), systemMenu = false; }
    void ShowWaitCursor() override { CheckThread(), ++waitCursors; }
    // The script receives a reference to the stored call, valid only during the callback, since a
    // later push_back may reallocate the vector.
    int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned style) override
    {
        CheckThread();
        messageBoxes.push_back({text, caption, style});
        return onMessageBox ? onMessageBox(*this, messageBoxes.back()) : ZRMfcUi::kIdOk;
    }
    void SetProgressPosition(int id, int position) override { Find(id).position = position; }
    void SetMarquee(int id, bool on, int intervalMs) override
    {
        Find(id).marquee = on;
        Find(id).marqueeInterval = intervalMs;
    }
    // Find serves only the thread and unknown-id checks; the window keeps a single column set
    // whatever the id.
    void InitList(int id, const std::vector<ZRMfcUi::ListColumn>& list) override
    {
        Find(id);
        columns = list;
    }
    // at() throws for a column index past those given to InitList.
    void SetListColumnWidth(int id, int column, int width) override { Find(id), columns.at(column).width = width; }
    void SetListRows(int id, const std::vector<ZRMfcUi::ListRowView>& list) override { Find(id), rows = list; }
    // ASSERT_LE in a void function reports the failure and returns, so an out-of-range insert is
    // reported and skipped.
    void InsertListRow(int id, std::size_t row, const ZRMfcUi::ListRowView& view) override
    {
        CountRowWrite(id);
        ASSERT_LE(row, rows.size());
        rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(row), view);
    }
    // Deletions are not counted as row writes.
    void DeleteListRow(int id, std::size_t row) override
    {
        Find(id);
        ASSERT_LT(row, rows.size());
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
    }
    void SetListRow(int id, std::size_t row, const ZRMfcUi::ListRowView& view) override
    {
        CountRowWrite(id);
        rows.at(row) = view;
    }
    void BeginListUpdate(int id) override { Find(id), ++listHolds; }
    // An End without a Begin is flagged, but the counter still decrements and goes negative.
    void EndListUpdate(int id) override
    {
        Find(id);
        EXPECT_GT(listHolds, 0);
        --listHolds;
    }
    // Expects icon id 101; a second add while an icon is present fails, just as a refused add
    // does.
    bool AddTrayIcon(int iconId, int menuId) override
    {
        CheckThread();
        EXPECT_EQ(101, iconId);
        if (refuseTrayIcon || trayIcon) return false;
        trayIcon = true;
        trayMenu = menuId;
        return true;
    }
    // Reports whether an icon was there to remove.
    bool RemoveTrayIcon() override
    {
        CheckThread();
        const bool was = trayIcon;
        trayIcon = false;
        return was;
    }

private:
    // Every write counts once; it also counts as unheld if no Begin/EndListUpdate pair is open.
    void CountRowWrite(int id)
    {
        Find(id);
        ++rowWrites;
        if (listHolds == 0) ++unheldRowWrites;
    }
    // Off-thread calls are counted rather than failed, and tests read offThreadCalls.
    void CheckThread() const
    {
        if (std::this_thread::get_id() != m_uiThread) ++offThreadCalls;
    }
    // Although const, Find records unknown ids through a const_cast and hands back the shared
    // m_none, so writes to missing controls pile up there instead of crashing.
    FakeItem& Find(int id) const
    {
        CheckThread();
        auto* self = const_cast<FakeDialogWindow*>(this);
        auto it = self->items.find(id);
        if (it == self->items.end()) {
            self->unknownIds.insert(id);
            return self->m_none;
        }
        return it->second;
    }

    FakeUIQueue& m_queue;
    std::thread::id m_uiThread;
    ZRMfcUi::IDialogHandler* m_handler = nullptr;
    bool m_ended = false;
    int m_result = 0;
    FakeItem m_none;
};

// The user's language for dialogs built with LANGID 0, without test switches.
class ScopedUserLanguage {
public:
    // Saves LANGUAGE and replaces it, and clears the global registry interface; the destructor
    // puts both back.
    explicit ScopedUserLanguage(const char* locale)
    {
        // The old value is kept only if one was set, so the destructor unsets the variable rather
        // than restoring an empty one.
        if (const char* old = std::getenv("LANGUAGE")) m_old = old;
        ::setenv("LANGUAGE", locale, 1);
        m_registry = ZRWinApi::g_pRegistryApi;
        ZRWinApi::g_pRegistryApi = nullptr;
    }
    ~ScopedUserLanguage()
    {
        ZRWinApi::g_pRegistryApi = m_registry;
        if (m_old)
            ::setenv("LANGUAGE", m_old->c_str(), 1);
        else
            ::unsetenv("LANGUAGE");
    }

private:
    std::optional<std::string> m_old;
    ZRWinApi::IRegistryApi* m_registry = nullptr;
};

// The program side with its list behind a lock, as worker threads change
// entries while the windows read them, and the update operations scripted.
class DialogTestApp : public FakeApp {
public:
    // By default scheduling returns 0; tests replace it to script other outcomes.
    std::function<int()> schedulePellwright = [] { return 0; };
    int startUpdates = 0;
    int cancelUpdates = 0;
    // Each SetRefresh argument, in call order.
    std::vector<bool> refreshes;

    // Windows copy the list while tests change it from other threads, hence the lock.
    void SetEntries(std::vector<ZRTessfold::DeviceEntry> list)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        entries = std::move(list);
    }
    void SetStatus(const std::wstring& serial, std::int32_t status)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (auto& entry : entries)
            if (entry.serialNumber == serial) entry.status = status;
    }
    // Hands out a copy under the lock and counts the copies, so tests can see how often the
    // windows read the list.
    std::vector<ZRTessfold::DeviceEntry> CopyDeviceList() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        ++copies;
        return entries;
    }
    // Records the item, then copies only its selected flag into the first entry with the same
    // serial; other fields stay as they were.
    void Select(const ZRTessfold::DeviceEntry& item) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        selected.push_back(item);
        for (auto& entry : entries)
            if (entry.serialNumber == item.serialNumber) {
                entry.selected = item.selected;
                break;
            }
    }
    void StartUpdate() override { ++startUpdates; }
    void CancelUpdate() override { ++cancelUpdates; }
    void SetRefresh(bool refresh) override { refreshes.push_back(refresh); }
    int SchedulePellwright() override { return schedulePellwright(); }
    LANGID GetLangId() override { return 1033; }
    // The live list must not be read by the windows.
    const ZRTessfold::DeviceList* GetDeviceList() override
    {
        // Failing here, rather than returning data, shows any window code that reaches the live
        // list instead of a copy.
        ADD_FAILURE() << "the live device list was read";
        return nullptr;
    }

private:
    std::mutex m_lock;
};

// Every entry gets the same address and a host name made from the serial, so sorting or matching
// by address tells entries apart only through other fields.
inline ZRTessfold::DeviceEntry Entry(const wchar_t* serial, std::int32_t status, const wchar_t* version = L"1.0",
                                     bool selected = false)
{
    ZRTessfold::DeviceEntry entry;
    entry.serialNumber = serial;
    entry.hostName = std::wstring(L"host-") + serial;
    entry.address = L"10.0.0.1";
    entry.firmwareVersion = version;
    entry.status = status;
    entry.selected = selected;
    return entry;
}

// Builds the real dialogs on fake windows; the test scripts the windows.
class DialogTestFactory : public IDialogFactory {
public:
    explicit DialogTestFactory(FakeUIQueue& queue) : m_queue(queue) {}
    std::function<void(FakeDialogWindow&)> onMainShown;
    std::function<void(FakeDialogWindow&)> onChildShown;
    std::function<void(FakeDialogWindow&)> onSearchingShown;
    std::function<int(FakeDialogWindow&, const MessageBoxCall&)> onMessageBox;

    std::unique_ptr<ZRMfcUi::IProgressWindow> CreateProgressWindow(ZRMfcUi::CParentWindow*) override
    {
        return std::make_unique<FakeProgressWindow>();
    }
    // The main window takes the test's scripts for itself and for its children, and its
    // message-box answers pass on to each child it creates.
    std::unique_ptr<ZRMfcUi::CZRDialog> CreateMainDialog(CTessfoldUI& ui, ZRMfcUi::CParentWindow* parent,
                                                         ZRBusinessLogic::IUIFeatures* features, bool pseudo) override
    {
        auto window = std::make_unique<FakeDialogWindow>(m_queue);
        window->onShown = onMainShown;
        window->onChildShown = onChildShown;
        window->onMessageBox = onMessageBox;
        return std::make_unique<CTessfoldMainDlg>(*ui.GetApp(), std::move(window), parent, features, pseudo);
    }
    // Only onShown is scripted for the searching window, so its message boxes answer IDOK.
    std::unique_ptr<ZRMfcUi::CZRDialog> CreateSearchingDialog(ZRMfcUi::CParentWindow* parent, LANGID langId) override
    {
        auto window = std::make_unique<FakeDialogWindow>(m_queue);
        window->onShown = onSearchingShown;
        return std::make_unique<CTessfoldProgressDlg>(std::move(window), parent, true, langId);
    }
    // The error dialog is never shown; it always returns 1.
    int RunErrorDialog(ZRMfcUi::CParentWindow*, HRESULT) override { return 1; }

private:
    FakeUIQueue& m_queue;
};

// Packs the variadic arguments into a va_list for IUISide::ShowUI and ends the list after the call
// returns.
inline int ShowUI(ZRBusinessLogic::IUISide& ui, int type, ...)
{
    va_list args;
    va_start(args, type);
    const int result = ui.ShowUI(nullptr, type, args);
    va_end(args);
    return result;
}

// hasText is the last named parameter, so va_start begins the extra arguments right after it.
inline bool StepUI(ZRBusinessLogic::IUISide& ui, double percent, int hasText, ...)
{
    va_list args;
    va_start(args, hasText);
    const bool result = ui.StepProgress(percent, hasText, args);
    va_end(args);
    return result;
}

}  // namespace ZRTessfoldUI::Testing
