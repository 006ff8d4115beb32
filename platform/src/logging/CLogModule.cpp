// The trace-log module: construction, destruction, the record entry points,
// the filter and the handling of records that come through a scope.
#include "platform/logging/CLogModule.h"

#include <algorithm>
#include <chrono>

#include "logging/ExtMonitor.h"
#include "logging/LogErrorText.h"
#include "logging/LogPlatform.h"
#include "logging/LogSettings.h"
#include "platform/logging/CLogFunction.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/CRegistryApi.h"

namespace ZRLogging {

namespace {
// Each byte is widened as an unsigned char, so a byte such as 0xE9 becomes U+00E9 rather than a
// negative value; a null pointer gives an empty string.
std::wstring WidenAscii(const char* text)
{
    std::wstring out;
    for (const char* p = text; p && *p; ++p) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
    return out;
}

// How long Construct, the destructor and IsEnabled wait for the shared settings block's lock
// before they give up instead of blocking.
constexpr std::chrono::milliseconds kBlockWait{CSettingsBlock::LockWaitMs};

// Set while this thread handles a record: a record made from inside (a
// facade or a monitor that traces) is dropped instead of re-entering the
// settings lock or the preparation of the file.
thread_local bool t_handlingRecord = false;

// Marks the current thread for the life of one record and restores the earlier mark afterwards, so
// the flag is false again once the outermost record returns. IsNested is true only when a record
// was already being handled on this thread.
class CHandlingRecord {
public:
    CHandlingRecord() : m_outer(t_handlingRecord) { t_handlingRecord = true; }
    ~CHandlingRecord() { t_handlingRecord = m_outer; }
    bool IsNested() const { return m_outer; }

private:
    bool m_outer;
};
}  // namespace

CLogModule::CLogModule(const wchar_t* moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds)
{
    Construct(moduleName ? std::wstring(moduleName) : std::wstring(), buildDate, buildTime, pollSeconds);
}

CLogModule::CLogModule(const char* moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds)
{
    // The narrow name is taken as UTF-8; a null name becomes empty, and Construct then puts a name
    // of its own in its place.
    Construct(moduleName ? ZRUtils::Utf8ToWide(moduleName) : std::wstring(), buildDate, buildTime, pollSeconds);
}

void CLogModule::Construct(std::wstring moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds)
{
    // Construction keeps the caller's thread error and errno as they were.
    CLastErrorRestore keepError;
    m_previousLineCounter = 0;
    m_builtOn = WidenAscii(buildDate) + L" " + WidenAscii(buildTime);
    m_moduleName = moduleName.empty() ? HoldingFileBaseName() : std::move(moduleName);
    // The period is kept in milliseconds: 0 seconds gives the default of 30000, and 5 gives 5000.
    m_pollPeriod = (pollSeconds ? pollSeconds : 30) * 1000;
    m_processText = ZRUtils::FormatW(L"[%ld] ", static_cast<LONG>(LogProcessId()));
    m_programFileName = ProgramFileName();

    // Attach the process's settings and monitor state. Without the block (its
    // lock not obtained in 50 ms) the module drops every record.
    CSettingsBlock& block = TheSettingsBlock();
    CExtMonitorSettings& monitor = TheExtMonitorSettings();
    // Both reference counts are raised together, under the block's lock. When the lock is not
    // obtained, neither count is raised and neither pointer is set here.
    if (block.mutex.try_lock_for(kBlockWait)) {
        ++block.referenceCount;
        ++monitor.referenceCount;
        m_block = &block;
        m_monitor = &monitor;
        block.mutex.unlock();
    }
    m_defaults = std::make_unique<CLogSettings>();
    m_recordSettings = std::make_unique<CLogSettings>();
    // Stored last, after the settings objects exist.
    m_enabled.store(true, std::memory_order_release);
}

CLogModule::~CLogModule()
{
    CLastErrorRestore keepError;
    // Records run under this same lock, so a record already in progress on another thread finishes
    // before the settings are freed.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_enabled.store(false, std::memory_order_release);
    m_defaults.reset();
    m_recordSettings.reset();
    // When the block's lock is not obtained in time, the counts stay raised and the shared state
    // is not freed.
    if (m_block && m_block->mutex.try_lock_for(kBlockWait)) {
        // The last module frees the shared state.
        if (--m_block->referenceCount == 0) m_block->Clear();
        // At zero, the monitor is released, which sends it Shutdown with the program's file name.
        if (m_monitor && --m_monitor->referenceCount == 0) m_monitor->Release(m_programFileName);
        m_block->mutex.unlock();
    }
    m_block = nullptr;
    m_monitor = nullptr;
    m_unwrittenLines.clear();
}

// Clears the defaults to zero. With logCategories at 0, IsEnabled refuses every flag for a record
// that uses the defaults. Does nothing once the destructor has freed them.
void CLogModule::ResetSettings()
{
    if (!m_defaults) return;
    m_defaults->lastWriteTime = 0;
    m_defaults->logInfoDetailLevel = 0;
    m_defaults->logCategories = 0;
    m_defaults->logOptions = 0;
    m_defaults->logFile = nullptr;
}

// ---- Entry points -------------------------------------------------------------

void CLogModule::LogSimpleString(CLogFunction* scope, DWORD flags, const wchar_t* text, bool complete)
{
    Record(scope, flags, text, complete, nullptr, nullptr);
}

void CLogModule::LogFormattedString(CLogFunction* scope, DWORD flags, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFormattedStringV(scope, flags, format, args);
    va_end(args);
}

void CLogModule::LogFormattedStringV(CLogFunction* scope, DWORD flags, const wchar_t* format, va_list args)
{
    // The copy leaves the caller's list usable, and it is passed by pointer so that Record can
    // tell a format from a ready text.
    va_list copy;
    va_copy(copy, args);
    Record(scope, flags, nullptr, true, format, &copy);
    va_end(copy);
}

// A ready text, or (with `args`) a format that is expanded only when the
// record passes the filter.
void CLogModule::Record(CLogFunction* scope, DWORD flags, const wchar_t* text, bool complete, const wchar_t* format,
                        va_list* args)
{
    // The cheap filter runs first, so a refused record sets no thread mark and takes no lock.
    if (!MightPass(flags)) return;
    CHandlingRecord handling;
    if (handling.IsNested()) return;
    CLastErrorRestore keepError;
    try {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        CLogSettings* settings = nullptr;
        // IsEnabled both refreshes and chooses the settings; the pointer it gives stays in use
        // only while m_lock is held.
        if (!IsEnabled(scope ? scope->m_sourceFile : nullptr, flags, &settings)) return;
        if (args)
            InternalLogFormattedString(settings, scope, flags, format, *args);
        else
            InternalLogSimpleString(settings, scope, flags, text, complete);
    } catch (...) {
        // Nothing reaches the traced operation.
    }
}

// ---- Filter -------------------------------------------------------------------

bool CLogModule::MightPass(DWORD flags) const
{
    if (!IsModuleEnabled()) return false;
    if (!m_block) return false;
    // Until the first read of the settings, everything might pass, so that IsEnabled gets to read
    // them. This test, like the two below it, may let a record through that IsEnabled then
    // refuses.
    if (!m_settingsRead.load(std::memory_order_acquire)) return true;
    if (ZRWinApi::RegistryChangeCount() != m_seenRegistryChanges.load(std::memory_order_relaxed))
        return true;  // the store changed: IsEnabled re-reads it
    // The difference is cast to DWORD, so it stays right across a wrap of the tick counter: a last
    // refresh at 0xFFFFFF00 and a current tick of 0x100 give 0x200, which is 512 ms.
    if (static_cast<DWORD>(LogTickCount() - m_block->lastRefreshTick.load(std::memory_order_relaxed)) >
        m_pollPeriod.load(std::memory_order_relaxed))
        return true;  // a re-read is due: IsEnabled does it
    // A record passes only when one of its flags is among the module's or the source files' pass
    // categories.
    const DWORD categories = m_passCategories.load(std::memory_order_relaxed) |
                             m_block->sourceFilePassCategories.load(std::memory_order_relaxed);
    if ((flags & categories) == 0) return false;
    // The larger of the two levels applies. A LOG_INFO record whose level bits are 3 is refused
    // when that level is 2.
    const DWORD level = std::max(m_maxInfoLevel.load(std::memory_order_relaxed),
                                 m_block->sourceFileMaxInfoLevel.load(std::memory_order_relaxed));
    return !((flags & LOG_INFO) && (flags & LOG_LEVEL_MASK) > level);
}

bool CLogModule::IsEnabled(const CLogSourceFile* sourceFile, DWORD flags, CLogSettings** settings)
{
    if (settings) *settings = nullptr;
    // Callers outside Record (such as a byte dump deciding whether to format)
    // reach the filter too; the module lock keeps a refresh from another
    // thread off the settings while they are read.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_block || !m_defaults) return false;
    std::unique_lock<CSettingsBlock::CTimedLock> blockLock(m_block->mutex, std::defer_lock);
    // A block lock not obtained in time drops the record.
    if (!blockLock.try_lock_for(kBlockWait)) return false;

    RefreshSettings(*m_block);
    CLogSettings* chosen = m_defaults.get();
    if (sourceFile) {
        // The settings are looked up by the source file's name; without an entry, or without a
        // source file, the module's defaults apply.
        auto found = m_block->sourceFileSettings.find(sourceFile->GetFileName());
        if (found != m_block->sourceFileSettings.end()) {
            // Another module may re-read the shared record once the block's
            // lock is released, so this record works on its own copy.
            *m_recordSettings = found->second;
            // origin keeps the address of the shared entry the copy came from.
            m_recordSettings->origin = &found->second;
            chosen = m_recordSettings.get();
        }
    }
    blockLock.unlock();

    if (settings) *settings = chosen;
    // Only the category test is made here; WouldWrite and InternalLogSimpleString add the
    // detail-level test.
    return (flags & chosen->logCategories) != 0;
}

bool CLogModule::WouldWrite(const CLogSourceFile* sourceFile, DWORD flags)
{
    if (!MightPass(flags)) return false;
    // The settings IsEnabled chose stay as they are while the lock is held.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CLogSettings* settings = nullptr;
    if (!IsEnabled(sourceFile, flags, &settings) || !settings) return false;
    // Unlike IsEnabled, this also applies the chosen detail level: LOG_INFO at level 3 is refused
    // when logInfoDetailLevel is 2.
    return !((flags & LOG_INFO) && (flags & LOG_LEVEL_MASK) > settings->logInfoDetailLevel);
}

// ---- Record handling ------------------------------------------------------------

void CLogModule::InternalLogFormattedString(CLogSettings* settings, CLogFunction* scope, DWORD flags,
                                            const wchar_t* format, va_list args)
{
    try {
        // A null format gives an empty text that is still written as a complete line. A failure
        // while formatting drops the record.
        std::wstring text = format ? ZRUtils::VFormatW(format, args) : std::wstring();
        InternalLogSimpleString(settings, scope, flags, text.c_str(), true);
    } catch (...) {
    }
}

void CLogModule::InternalLogSimpleString(CLogSettings* settings, CLogFunction* scope, DWORD flags,
                                         const wchar_t* text, bool complete)
{
    if (!settings) return;
    // The detail level comes from the settings IsEnabled chose, which may be a source file's own
    // copy.
    if ((flags & LOG_INFO) && (flags & LOG_LEVEL_MASK) > settings->logInfoDetailLevel) return;
    try {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (scope) {
            HandleScopeRecord(*settings, *scope, flags, text, complete);
        } else {
            WriteLine(*settings, flags & settings->logCategories, 0, text ? std::wstring(text) : std::wstring());
        }
    } catch (...) {
    }
}

void CLogModule::HandleScopeRecord(CLogSettings& settings, CLogFunction& scope, DWORD flags, const wchar_t* text,
                                   bool complete)
{
    // Text builds up in pending across incomplete records and is written as one line only when a
    // complete one arrives. The scope's display name is put in front once, when the scope asked
    // for it.
    std::wstring& pending = scope.Texts().pending;
    if (scope.m_namePending) {
        scope.m_namePending = false;
        pending.insert(0, std::wstring(scope.GetDisplayName()) + L", ");
    }
    if (text) pending += text;
    // Uses the log file's own flag when the settings have a file, and otherwise the settings'
    // flag. The file is prepared even for an incomplete record.
    bool awaiting = settings.logFile ? settings.logFile->awaitingPreparation.load() : settings.awaitingPreparation;
    if (awaiting) OpenLogFile(settings);
    if (!complete) return;

    const bool indent = (settings.logOptions & OPT_INDENT) != 0;
    // An exit takes the indentation back by 2 before its line, and an entry adds 2 after its line.
    // So an entry written at 0 spaces puts the scope's inner lines at 2, and the matching exit is
    // written at 0 again.
    if (flags & LOG_EXIT) {
        // A scope opened while its lines were filtered out has no start.
        if ((settings.logOptions & OPT_DURATION) && scope.m_startCounter != 0) {
            // The microseconds since WriteEntry read the clock; a start of 0 means the clock was
            // never read.
            pending += ZRUtils::FormatW(L" (Dur: %I64d us) ",
                                        static_cast<long long>(MonotonicMicroseconds() - scope.m_startCounter));
        }
        if (indent) ChangeIndentation(settings, -2);
    }

    WriteLine(settings, flags & settings.logCategories, scope.m_line, pending);
    pending.clear();

    if (flags & LOG_ENTRY) {
        if (m_monitor && m_monitor->HasMonitor()) {
            // The class name is sent before the entry; Notify passes it on only when it differs
            // from the last one sent.
            m_monitor->Notify(ExtMonitorNotify::ClassName, scope.GetClassName());
            m_monitor->Notify(ExtMonitorNotify::Enter, scope.GetDisplayName());
        }
        if (indent) ChangeIndentation(settings, +2);
    }
    if (flags & LOG_EXIT) {
        // m_hr is set by LogBoolReturn (false gives 1) or LogIntReturn (the value itself). For
        // example, a false return adds a line that begins "[Err: 0x00000001] ".
        if (scope.m_hr != 0) {
            WriteLine(settings, settings.logCategories & LOG_ERROR_TEXT, 0,
                      FormatErrorText(static_cast<DWORD>(scope.m_hr)));
        }
        if (m_monitor && m_monitor->HasMonitor()) m_monitor->Notify(ExtMonitorNotify::Exit, scope.GetDisplayName());
    }
}

void CLogModule::ChangeIndentation(CLogSettings& settings, int delta)
{
    // Shrinking below zero empties the text: with 1 space and delta -2, everything is erased.
    auto change = [delta](std::wstring& indentation) {
        if (delta > 0)
            indentation.append(static_cast<std::size_t>(delta), L' ');
        else
            indentation.erase(indentation.size() >= static_cast<std::size_t>(-delta)
                                  ? indentation.size() - static_cast<std::size_t>(-delta)
                                  : 0);
    };
    // Each log file's indentation is kept with the file and guarded by its lock, so every module
    // writing to that file shares one indentation. Without a file, the block's shared default
    // indentation is used.
    if (settings.logFile) {
        std::lock_guard<std::recursive_mutex> guard(settings.logFile->lock);
        change(settings.logFile->indentation);
    } else if (m_block) {
        std::lock_guard<std::mutex> guard(m_block->defaultIndentationLock);
        change(m_block->defaultIndentation);
    }
}

std::wstring CLogModule::CurrentIndentation(CLogSettings& settings)
{
    if (settings.logFile) {
        std::lock_guard<std::recursive_mutex> guard(settings.logFile->lock);
        // Returns a copy taken under the lock.
        return settings.logFile->indentation;
    }
    if (!m_block) return std::wstring();
    std::lock_guard<std::mutex> guard(m_block->defaultIndentationLock);
    return m_block->defaultIndentation;
}

}  // namespace ZRLogging
