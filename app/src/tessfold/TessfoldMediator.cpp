// Members, construction, the state machine, the initialisation on the command
// thread, the device-manager set-up and the library's requests.
#include "tessfold/TessfoldMediator.h"

#include <charconv>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AppLog.h"
#include "app/DeviceModelAccess.h"
#include "platform/utils/CommandLine.h"
#include "platform/utils/Environment.h"
#include "platform/utils/EscapeText.h"
#include "platform/utils/HeapArenas.h"
#include "platform/utils/MachineProblem.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/utils/UiLanguage.h"
#include "platform/winapi/ExitCuts.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"
#include "tessfold/StopRoad.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

namespace ZRTessfold {

HMODULE g_hModule = nullptr;

namespace {
constexpr wchar_t kSingleInstanceMutex[] = L"TFX_B84CAE09-D148-4d00-A72B-D002481E27C4";
constexpr int kAlreadyExists = 183;  // ERROR_ALREADY_EXISTS
}  // namespace

CTessfoldMediator::CTessfoldMediator() : m_language(ZRUtils::SelectUiLanguage())
{
    // Queries and updates run a thread per printer.
    ZRUtils::ShareHeapArenasAmongThreads();
    // The event is manual-reset and starts unsignalled, so once RequestStop sets it, it stays set
    // and every WaitForStop caller on any thread wakes, not just the first.
    m_stopEvent.Reset(ZRWinApi::g_pKernelApi->CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

CTessfoldMediator::~CTessfoldMediator()
{
    // Stops are released before anything else is torn down. The machine-problem listener captures
    // `this` and writes to m_installLog, so it is cleared before Deinit closes that log and before
    // the members go away.
    ReleaseStops(this);
    ZRUtils::SetMachineProblemListener(nullptr);
    Deinit();
    m_singleInstanceMutex.Reset();
    m_stopEvent.Reset();
}

std::wstring CTessfoldMediator::GetExecutablePath()
{
    // GetModuleFileNameW returns the buffer size when the path is cut short. The length is
    // therefore clamped to 511, so a 512-character result keeps 511 characters and never reads
    // past the buffer.
    wchar_t buffer[512] = {};
    const DWORD length = ZRWinApi::g_pKernelApi->GetModuleFileNameW(g_hModule, buffer, 512);
    return std::wstring(buffer, length < 512 ? length : 511);
}

int CTessfoldMediator::Init()
{
    ZR_LOG_SCOPE_INT(L"ZRTessfold::CTessfoldMediator::Init");
    // The command-line text is not handed over yet: the parser takes the
    // whole process command line.
    const wchar_t* text = GetCommandLine();
    // A null command line gives an empty parser, so every GetOption and HasOption below answers
    // false and the run is a normal windowed one.
    ZRUtils::CCommandLine commandLine = text != nullptr ? ZRUtils::CCommandLine(text) : ZRUtils::CCommandLine();
    std::wstring deviceFile;
    // The value of the "c" option is the device file. Because of the else-if chain below, user
    // mode wins when both "c" and "silent" are given, and m_silent then stays false.
    const bool userMode = commandLine.GetOption(L"c", deviceFile);
    const bool silent = commandLine.HasOption(L"silent");

    // The log sits next to the executable and shares its stem: the executable's path has its
    // extension swapped for ".log".
    m_installLog.CreateLog(ZRUtils::CPathUtils::StripExtension(GetExecutablePath()) + L".log");
    // The administrator reads the install log: why a file was ignored or no
    // printer could be read is there too, not only on standard error; as a
    // line of its own, also when a printer's line is under way.
    ZRUtils::SetMachineProblemListener([this](const std::string& line) { m_installLog.LogWholeLine(line); });

    if (userMode) {
        m_installLog.Log(L"PLW is running in user mode\n");
        m_userMode = true;
    } else if (silent) {
        m_installLog.Log(L"PLW is running in silent mode.\n");
        m_silent = true;
    } else {
        m_installLog.Log(L"PLW is running in normal mode.\n");
    }
    // The install log is open: a stop is this run's from here on, and one
    // that came before is acted on now, before anything else is read.
    AttachStops(this);
    // The device file is read only after AttachStops, so a stop that arrived earlier has already
    // been acted on before any file is parsed.
    if (m_userMode) ReadDeviceFile(deviceFile);
    return zrLog.SetReturn(0);
}

int CTessfoldMediator::Main()
{
    ZR_LOG_SCOPE_INT(L"ZRTessfold::CTessfoldMediator::Main");
    // EndStops runs only after RunMain has returned. Every path out of RunMain, including the
    // early single-instance return, passes through it.
    const int result = RunMain();
    // The result is known: a stop signal from here on does not replace it.
    EndStops(this);
    return zrLog.SetReturn(result);
}

int CTessfoldMediator::RunMain()
{
    HANDLE mutex = ZRWinApi::g_pKernelApi->CreateMutexW(nullptr, FALSE, kSingleInstanceMutex);
    // The last error is read straight after CreateMutexW, before any other kernel call can
    // overwrite it.
    const DWORD created = ZRWinApi::GetLastError();
    m_singleInstanceMutex.Reset(mutex);
    // A second instance finds the named mutex already there and exits with 183 as its exit code.
    // The first instance keeps the handle in m_singleInstanceMutex, so the name stays claimed
    // until FinishStopped or the destructor resets it.
    if (m_singleInstanceMutex.IsValid() && created == kAlreadyExists) return kAlreadyExists;

    if (GetPseudo()) {
        // Only the NoDisplay answer changes the outcome here. Any other answer from this window
        // ends the run with 0.
        if (ShowUI(0, static_cast<int>(ZRUtils::GetLocaleUiLanguage()), 1) == ZRBusinessLogic::ShowUI_NoDisplay)
            return ReportNoDisplay();
        return 0;
    }
    return RunStateMachine();
}

int CTessfoldMediator::ReportNoDisplay()
{
    const std::string display = ZRUtils::GetEnvironmentUtf8(L"DISPLAY").value_or("");
    const std::string wayland = ZRUtils::GetEnvironmentUtf8(L"WAYLAND_DISPLAY").value_or("");
    std::string reason;
    // When both variables are set, DISPLAY is the one named. For example, DISPLAY=":0" gives
    // `cannot open display ":0"; the windows cannot be shown, nothing was updated`.
    if (display.empty() && wayland.empty())
        reason = "DISPLAY is not set";
    else
        reason = "cannot open display \"" + (display.empty() ? wayland : display) + "\"";
    reason += "; the windows cannot be shown, nothing was updated";
    std::fprintf(stderr, "Tessfold: no display: %s\n", reason.c_str());
    std::fflush(stderr);
    m_installLog.Log(L"no display: %s\n", ZRUtils::Utf8ToWide(reason).c_str());
    return ZRBusinessLogic::ShowUI_NoDisplay;
}

int CTessfoldMediator::ShowUI(int type, ...)
{
    va_list args;
    va_start(args, type);
    // The variadic arguments are forwarded untouched, together with the feature set. The
    // colleague's answer is returned as the window's result, and callers compare it against
    // ShowUI_NoDisplay.
    const int r = m_colleagueObject.ShowUIV(&m_features, type, args);
    va_end(args);
    return r;
}

int CTessfoldMediator::RunStateMachine()
{
    ZR_LOG_SCOPE_INT(L"ZRTessfold::CTessfoldMediator::RunStateMachine");
    int state = State_Initialize;
    // A stop that arrived before the state machine started already fixes the exit code as
    // ExitCode_Stopped.
    m_exitCode = IsStopRequested() ? ExitCode_Stopped : 0;
    while (state != State_Exit) {
        if (state == State_Initialize) {
            // A silent run never enters the window states. It does its whole update in
            // RunSilentUpdate, which sets m_exitCode itself.
            if (m_silent) {
                RunSilentUpdate();
                break;
            }
            state = ProcessInitialize();
        } else if (state == State_MainScreen) {
            state = ProcessMainScreen();
            if (m_refresh) {
                m_installLog.Log(L"User selected <Refresh> button\n");
                // Deinit is called while m_refresh is still true, so it keeps the install log open
                // for the re-initialisation. Clearing the flag first would close the log.
                Deinit();
                m_refresh = false;
                state = State_Initialize;
            }
        } else {
            // Any state other than Initialize or MainScreen ends the loop.
            break;
        }
    }
    return zrLog.SetReturn(m_exitCode.load());
}

int CTessfoldMediator::ProcessInitialize()
{
    const int answer = ShowUI(3);
    if (answer == ZRBusinessLogic::ShowUI_NoDisplay) {
        // Nothing was scheduled: the printers are left as they are.
        m_exitCode = ReportNoDisplay();
        return State_Exit;
    }
    if (m_initError != 0) {
        // A failed initialisation shows the error window with the stored code and then ends.
        // m_exitCode stays as it was, 0 unless a stop set it.
        ShowUI(2, m_initError);
        return State_Exit;
    }
    // Only an answer of 1 from the initialisation window leads on to the main screen. Every other
    // answer exits.
    return answer == 1 ? State_MainScreen : State_Exit;
}

int CTessfoldMediator::ProcessMainScreen()
{
    // The main screen always leads to exit once its window returns. The loop goes round again only
    // when the window has called SetRefresh(true).
    ShowUI(1);
    return State_Exit;
}

void CTessfoldMediator::RunSilentUpdate()
{
    ZR_LOG_SCOPE(L"ZRTessfold::CTessfoldMediator::RunSilentUpdate");
    if (!InitFromFile()) {
        m_installLog.Log(L"Initialization failed!\n");
        // A timer or a deployment script sees only the exit code. The file
        // named is the one to mend: a firmware file that is not there, else
        // the configuration file.
        const std::wstring unusable = m_unusableFile.empty()
                                          ? ZRUtils::CPathUtils::StripExtension(GetExecutablePath()) + L".ini"
                                          : m_unusableFile;
        std::fprintf(stderr,
                     "Tessfold: configuration: %s cannot be used (see the install log); nothing was updated\n",
                     ZRUtils::WideToUtf8(unusable).c_str());
        std::fflush(stderr);
        // A stop takes precedence over the failure code, so a run that was stopped while its
        // configuration was being read ends as stopped.
        m_exitCode = IsStopRequested() ? ExitCode_Stopped : ExitCode_SilentUpdateFailed;
        return;
    }
    // The silent run follows a fixed order: open the library, find USB printers only (no network
    // discovery), fill the list, query, select, then transfer. Selection depends on the query
    // results, so it must follow SpawnKovrQueries.
    SetupDeviceManager();
    DoLocalDiscovery(nullptr);
    UpdateDevicesToListCtrl(nullptr);
    SpawnKovrQueries();
    SelectUsbDevicesForFlashing();
    Pellwright();
    {
        // A printer of a configured model that was found and could not be
        // queried or verified fails the run as one whose update failed; one
        // no firmware folder is for is not applicable, like an up-to-date one.
        std::lock_guard<std::mutex> lock(m_listLock);
        // The not-offered entries are appended after Pellwright has recorded its own outcomes. The
        // report therefore lists transferred printers first, then those not offered.
        m_outcomes.insert(m_outcomes.end(), m_notOffered.begin(), m_notOffered.end());
    }
    m_exitCode = ReportOutcomes(stderr);
}

int CTessfoldMediator::ReportOutcomes(FILE* out)
{
    bool failed = false;
    for (const FlashOutcome& outcome : GetOutcomes()) {
        // Versions come from the printer: escaped, so they cannot forge a line or drive the terminal.
        std::fprintf(out, "printer %s: %s, firmware %s -> %s\n", ZRUtils::WideToUtf8(outcome.address).c_str(),
                     outcome.result.c_str(),
                     ZRUtils::WideToUtf8(ZRUtils::EscapeControlCharacters(outcome.oldVersion)).c_str(),
                     ZRUtils::WideToUtf8(ZRUtils::EscapeControlCharacters(outcome.newVersion)).c_str());
        // One outcome that is neither updated nor notApplicable is enough to fail the run. For
        // example, one printer updated and one "not updated (...)" gives
        // ExitCode_SilentUpdateFailed.
        failed = failed || !(outcome.updated || outcome.notApplicable);
    }
    std::fflush(out);
    // A stop takes precedence over both success and failure as the exit code.
    if (IsStopRequested()) return ExitCode_Stopped;
    return failed ? ExitCode_SilentUpdateFailed : 0;
}

std::vector<FlashOutcome> CTessfoldMediator::GetOutcomes()
{
    std::lock_guard<std::mutex> lock(m_listLock);
    // The caller gets a copy of the outcomes, so it can iterate without holding m_listLock while
    // the workers keep appending.
    return m_outcomes;
}

void CTessfoldMediator::RecordOutcome(FlashOutcome outcome)
{
    std::lock_guard<std::mutex> lock(m_listLock);
    m_outcomes.push_back(std::move(outcome));
}

void CTessfoldMediator::NoteNotOffered(const DeviceEntry* entry, const char* why)
{
    std::lock_guard<std::mutex> lock(m_listLock);
    // std::map::emplace does nothing when the key is already present, and that is how only the
    // first reason for an entry is kept.
    m_notOfferedWhy.emplace(entry, why);
}

void CTessfoldMediator::RequestStop(int signal)
{
    // Only the first call gets past this line. Later signals return here without touching the exit
    // code, the event or standard error.
    if (m_stopRequested.exchange(true)) return;
    // The low 32 bits hold the tick deadline, and bit 32 keeps the stored value non-zero even if
    // the deadline wraps to tick 0. With the default 10000 ms time-out the deadline is now +
    // 60000.
    m_stopCut.store(1ULL << 32 | (ZRWinApi::g_pKernelApi->GetTickCount() + StopCutMs()));
    m_exitCode = ExitCode_Stopped;
    if (m_stopEvent.IsValid()) ZRWinApi::g_pKernelApi->SetEvent(m_stopEvent.Get());
    bool updating = false;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        // m_updateRunning is written by the update run on another thread, so it is read under the
        // lock.
        updating = m_updateRunning;
    }
    // Once it has begun to query its printers, the silent run ends by its
    // own road, with its report; before, it ends here as a windowed one does.
    if (m_silent && m_printersReached) return;
    // Whoever sent the signal (a terminal, a service manager) learns at
    // once what it does; the window shows it too.
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
    if (updating) {
        const DWORD cutSeconds = StopCutMs() / 1000;
        std::fprintf(stderr,
                     "Tessfold: stopped by %s: no further printer is updated; the program ends (%d) once the "
                     "transfers under way have ended, cutting off those still under way after %lu s (a second "
                     "signal cuts them off at once)\n",
                     name, ExitCode_Stopped & 0xFF, static_cast<unsigned long>(cutSeconds));
        std::fflush(stderr);
        m_colleagueObject.ShowStatusText(
            ZRUtils::FormatW(L"Stopping: the transfers under way finish (those still under way after %lu s are cut "
                             L"off), then the program ends.",
                             cutSeconds)
                .c_str());
        // The update run calls FinishStopped at its end.
        return;
    }
    std::fprintf(stderr, "Tessfold: stopped by %s: no update was under way; the program ends (%d)\n", name,
                 ExitCode_Stopped & 0xFF);
    std::fflush(stderr);
    // Reached only when no update is running. FinishStopped does not return, because it ends the
    // process.
    FinishStopped();
}

bool CTessfoldMediator::IsStopCutDue(DWORD now) const
{
    const ULONGLONG cut = m_stopCut.load();
    // The signed 32-bit difference survives the tick counter wrapping. For example, a deadline of
    // 0xFFFFFF00 and now = 0x100 give a difference of 0x200, which is at or past the deadline, so
    // the cut is due.
    return cut != 0 && static_cast<std::int32_t>(now - static_cast<DWORD>(cut)) >= 0;
}

DWORD CTessfoldMediator::FlashWriteTimeout()
{
    const std::string text = ZRUtils::GetEnvironmentUtf8(L"TESSFOLD_FLASH_WRITE_TIMEOUT_MS").value_or("");
    // Digits only, all of them: "5000x" is no 5 seconds. Only ever shorter.
    DWORD ms = 0;
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, ms);
    const bool whole = error == std::errc{} && stop == end;
    // A set variable takes effect only if it is all digits, non-zero and below 10000. "5000" gives
    // 5000; "5000x", "0" and "20000" all give 10000, as does an unset variable, because from_chars
    // then fails.
    return whole && ms > 0 && ms < kFlashWriteTimeoutMs ? ms : kFlashWriteTimeoutMs;
}

bool CTessfoldMediator::WaitForStop(DWORD milliseconds)
{
    if (!m_stopEvent.IsValid()) {
        // Without an event the wait cannot end early: it sleeps for the whole time and only then
        // reports whether a stop came in meanwhile.
        ZRWinApi::g_pKernelApi->Sleep(milliseconds);
        return IsStopRequested();
    }
    // This returns true only when the stop event was signalled within the time given. A time-out
    // or a failed wait returns false.
    return ZRWinApi::g_pKernelApi->WaitForSingleObject(m_stopEvent.Get(), milliseconds) == WAIT_OBJECT_0;
}

void CTessfoldMediator::FinishStopped()
{
    // The windows may be in a modal loop, even asking a question: the
    // process ends here, its install log closed with its end line.
    std::call_once(m_finishStopped, [this] {
        // The results the summary window would have shown (it is not shown:
        // nobody may be there to confirm it).
        ReportOutcomes(stderr);
        m_installLog.CloseInstallLog();
        m_singleInstanceMutex.Reset();
        std::fflush(nullptr);
        // Nothing should be open here; what is, is cut, never ended in order.
        ZRWinApi::CutListedChannels();
        // _Exit skips destructors and atexit handlers, which is why the log, the mutex and the
        // streams are closed or flushed by hand just before. 1223 & 0xFF is 199.
        std::_Exit(ExitCode_Stopped & 0xFF);
    });
}

void CTessfoldMediator::SelectUsbDevicesForFlashing()
{
    std::lock_guard<std::mutex> lock(m_listLock);
    // Both values are rebuilt on each call, so calling it again after a refresh does not carry
    // over counts or outcomes from an earlier pass.
    m_devicesToFlash = 0;
    m_notOffered.clear();
    if (m_localDevices == nullptr) {
        m_installLog.Log(L"No USB device found that can be set for flashing!\n");
        return;
    }
    for (DeviceEntry* entry : m_deviceList) {
        // Busy printers are selected just like Ready ones. Every other status is either skipped or
        // recorded as not offered.
        if (entry->status == DeviceStatus_Ready || entry->status == DeviceStatus_Busy) {
            entry->selected = true;
            ++m_devicesToFlash;
            m_installLog.Log(L"%s (FW version:%s) is set to flash\n", entry->address.c_str(),
                             entry->firmwareVersion.c_str());
        } else {
            m_installLog.Log(L"%s (FW version:%s) cannot be set to flash\n", entry->address.c_str(),
                             entry->firmwareVersion.c_str());
            // Up-to-date printers appear in neither list, so they never count against the silent
            // run's result.
            if (entry->status == DeviceStatus_UpToDate) continue;
            const auto why = m_notOfferedWhy.find(entry);
            // A reason noted for the entry takes precedence: a NotApplicable entry is reported as
            // not applicable only if no query failure was noted for it.
            if (why == m_notOfferedWhy.end() && entry->status == DeviceStatus_NotApplicable &&
                m_noFolderFits.count(entry) != 0) {
                m_notOffered.push_back({entry->address, entry->firmwareVersion, entry->firmwareVersion,
                                        "not applicable (no firmware folder of the configuration is for its "
                                        "download id)",
                                        false, true});
                continue;
            }
            // Any other unselected printer fails the run. Its old and new versions are both its
            // current one, and the first noted reason is used, or a generic one if none was noted.
            m_notOffered.push_back({entry->address, entry->firmwareVersion, entry->firmwareVersion,
                                    std::string("not updated (") +
                                        (why != m_notOfferedWhy.end() ? why->second : "not ready to be updated") +
                                        ")",
                                    false});
        }
    }
}

int CTessfoldMediator::InitializeDevices()
{
    ZR_LOG_SCOPE_INT(L"ZRTessfold::CTessfoldMediator::InitializeDevices");
    m_initError = 0;
    {
        // The aggregator's 7 matches the seven step() calls. Each step is taken even when its
        // stage was skipped, so the progress always reaches its end.
        ZRUtils::CProgressAggregator aggregator(&m_colleagueObject, 7);
        auto step = [&]() {
            if (!aggregator.Step(0)) ZR_LOG(ZRLogging::LOG_WARNING, L"CProgressAggregator step error!");
        };
        // Once m_initError is set, every later stage is skipped. User mode swaps the three
        // discovery stages for UpdateUserSpecifiedDevices.
        if (!InitFromFile()) m_initError = TessfoldError_Configuration;
        step();
        if (m_initError == 0) SetupDeviceManager();
        step();
        if (m_initError == 0 && m_userMode) UpdateUserSpecifiedDevices(&aggregator);
        step();
        if (m_initError == 0 && !m_userMode) DoLocalDiscovery(&aggregator);
        step();
        if (m_initError == 0 && !m_userMode) DoNetworkDiscovery();
        step();
        if (m_initError == 0 && !m_userMode) UpdateDevicesToListCtrl(&aggregator);
        step();
        if (m_initError == 0) SpawnKovrQueries();
        step();
    }
    // The dialog is closed only after the aggregator's scope has ended, and the method always
    // returns 0. Callers read the outcome from GetInitializationError.
    m_colleagueObject.CloseCurrentDialog();
    return zrLog.SetReturn(0);
}

bool CTessfoldMediator::SetupDeviceManager()
{
    ZR_LOG_SCOPE_BOOL(L"ZRTessfold::CTessfoldMediator::SetupDeviceManager");
    // A second call without Deinit in between is refused and the open manager is left alone.
    if (m_deviceManagerOpen) {
        ZR_LOG(ZRLogging::LOG_WARNING, L"InitDeviceManagerLib already initialized!");
        return zrLog.SetReturn(false);
    }
    HRESULT hr = g_pDeviceManagerLibrary->InitDeviceManagerLib();
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"InitDeviceManagerLib failed, err =%d", hr);
        return zrLog.SetReturn(false);
    }
    hr = g_pDeviceManagerLibrary->OpenDeviceManager(&m_deviceManager);
    if (FAILED(hr)) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"OpenDeviceManager failed, err =%d", hr);
        // On failure the handle is nulled, so Deinit and the user-mode CloseDevice path never use
        // a half-opened manager.
        m_deviceManager = nullptr;
        return zrLog.SetReturn(false);
    }
    m_deviceManagerOpen = true;
    return zrLog.SetReturn(true);
}

void CTessfoldMediator::Deinit()
{
    ZR_LOG_SCOPE(L"ZRTessfold::CTessfoldMediator::Deinit");
    DeviceList entries;
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        // The list is swapped out under the lock and the entries are deleted outside it. This
        // keeps CloseDevice calls out of the locked region and leaves the library reading an empty
        // list.
        entries.swap(m_deviceList);
        m_notOfferedWhy.clear();
        m_noFolderFits.clear();
    }
    for (DeviceEntry* entry : entries) {
        // Only user mode closes each entry's device on its own. Discovered devices are released
        // together through DestroyDevices below.
        if (m_userMode && entry->device != nullptr && m_deviceManager != nullptr) {
            if (FAILED(m_deviceManager->CloseDevice(entry->device)))
                ZR_LOG(ZRLogging::LOG_ERROR, L"Error in CloseDevice()!");
        }
        delete entry;
    }
    // Without an open manager there is nothing left to release beyond the entries.
    if (!m_deviceManagerOpen) return;
    if (m_localDevices != nullptr && FAILED(m_deviceManager->DestroyDevices(m_localDevices)))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Error in DestroyDevices()!");
    if (m_networkDevices != nullptr && FAILED(m_deviceManager->DestroyDevices(m_networkDevices)))
        ZR_LOG(ZRLogging::LOG_ERROR, L"Error in DestroyDevices()!");
    m_localDevices = nullptr;
    m_networkDevices = nullptr;
    g_pDeviceManagerLibrary->CloseDeviceManager(m_deviceManager);
    m_deviceManagerOpen = false;
    m_deviceManager = nullptr;
    g_pDeviceManagerLibrary->TermDeviceManagerLib();
    // A refresh keeps the install log open for the next Initialize pass. Every other Deinit closes
    // it.
    if (!m_refresh) m_installLog.CloseInstallLog();
}

// ---- the library's requests ------------------------------------------------------

DeviceEntry* CTessfoldMediator::AddNewDeviceToList()
{
    // The entry is owned by m_deviceList from here on and is deleted only in Deinit.
    auto* entry = new DeviceEntry();
    std::lock_guard<std::mutex> lock(m_listLock);
    m_deviceList.push_back(entry);
    return entry;
}

bool CTessfoldMediator::Shutdown(bool force)
{
    // A forced shutdown is always allowed. Otherwise a single entry still Updating refuses it.
    if (force) return true;
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const DeviceEntry* entry : m_deviceList) {
        if (entry->status == DeviceStatus_Updating) return false;
    }
    return true;
}

void CTessfoldMediator::SetRefresh(bool refresh)
{
    m_refresh = refresh;
}

void CTessfoldMediator::Select(const DeviceEntry& item)
{
    std::lock_guard<std::mutex> lock(m_listLock);
    for (DeviceEntry* entry : m_deviceList) {
        // Entries are matched by serial number, and only the first match takes the new selection.
        // An unknown serial changes nothing.
        if (entry->serialNumber == item.serialNumber) {
            entry->selected = item.selected;
            return;
        }
    }
}

void CTessfoldMediator::StartUpdate()
{
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        int count = 0;
        for (DeviceEntry* entry : m_deviceList) {
            if (entry->selected) {
                // Every selected entry is marked Updating and m_devicesToFlash is recounted from
                // the selection. The colleague is notified only after the lock is released.
                entry->status = DeviceStatus_Updating;
                ++count;
            }
        }
        m_devicesToFlash = count;
    }
    NotifyDeviceListChanged();
}

void CTessfoldMediator::CancelUpdate()
{
    {
        std::lock_guard<std::mutex> lock(m_listLock);
        for (DeviceEntry* entry : m_deviceList) {
            // Only selected entries go back to Ready. Unselected ones keep whatever status they
            // had.
            if (entry->selected) entry->status = DeviceStatus_Ready;
        }
    }
    NotifyDeviceListChanged();
}

std::vector<DeviceEntry> CTessfoldMediator::CopyDeviceList()
{
    std::lock_guard<std::mutex> lock(m_listLock);
    std::vector<DeviceEntry> copy;
    copy.reserve(m_deviceList.size());
    // The entries are copied by value under the lock, so the caller can read them while queries
    // and workers keep changing the originals.
    for (const DeviceEntry* entry : m_deviceList) copy.push_back(*entry);
    return copy;
}

void CTessfoldMediator::SetStatus(DeviceEntry* entry, int status)
{
    std::lock_guard<std::mutex> lock(m_listLock);
    // Every status write goes through the list lock, so readers such as Shutdown and
    // CopyDeviceList never see a write that is only half done.
    entry->status = status;
}

bool CTessfoldMediator::HasSerialNumber(const std::wstring& serial)
{
    std::lock_guard<std::mutex> lock(m_listLock);
    for (const DeviceEntry* entry : m_deviceList) {
        // An empty serial matches any entry whose serial is also empty.
        if (entry->serialNumber == serial) return true;
    }
    return false;
}

}  // namespace ZRTessfold
