// The trace-log module: one static object per library (see Log.h for the
// macros that define and reach it). It filters records by the registry
// settings under HKCU "Software\QM\ZR\Logging" and writes them as lines to the
// configured UTF-16LE log file.
//
// Contract: every entry point may be called from any thread, at any time
// (also before construction has finished elsewhere or after destruction at
// exit: a disabled module drops records at once). Nothing is ever thrown or
// reported to the caller, and the thread's last error is left as it was.
#pragma once

#include <atomic>
#include <cstdarg>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/WinTypes.h"
#include "platform/logging/CLogSourceFile.h"
#include "platform/logging/LogFlags.h"

namespace ZRLogging {

class CLogFunction;
class CLogSettings;
class CLogFileRecord;
class CSettingsBlock;
class CExtMonitorSettings;

class CLogModule {
public:
    // An empty name means: the base name of the executable or shared library
    // that holds the module's code. `buildDate`/`buildTime` are __DATE__ and
    // __TIME__. A poll period of 0 seconds means 30.
    CLogModule(const wchar_t* moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds = 30);
    CLogModule(const char* moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds = 30);
    CLogModule(const CLogModule&) = delete;
    CLogModule& operator=(const CLogModule&) = delete;
    virtual ~CLogModule();

    // Zeroes the default settings (level, categories, options, log file).
    virtual void ResetSettings();

    // ---- Entry points (any thread) -------------------------------------
    // `scope` may be null (records outside any tracer use the module's
    // default settings). `complete` false only collects text in the scope's
    // pending text.
    void LogSimpleString(CLogFunction* scope, DWORD flags, const wchar_t* text, bool complete = true);
    // `format` is an MSVC-style wide format ("%s" wide, "%S" narrow).
    void LogFormattedString(CLogFunction* scope, DWORD flags, const wchar_t* format, ...);
    void LogFormattedStringV(CLogFunction* scope, DWORD flags, const wchar_t* format, va_list args);

    const std::wstring& GetModuleName() const { return m_moduleName; }
    const std::wstring& GetProgramFileName() const { return m_programFileName; }
    const std::wstring& GetBuiltOn() const { return m_builtOn; }
    DWORD GetPollPeriod() const { return m_pollPeriod.load(std::memory_order_relaxed); }
    bool IsModuleEnabled() const { return m_enabled.load(std::memory_order_acquire); }

    // The quick answer for a record that the settings read last cannot let
    // through: false only when no settings of this module (its own or any
    // source file's) pass `flags` and no re-read is due. A few atomic loads
    // and the tick count; no lock, no allocation. True means: ask IsEnabled.
    bool MightPass(DWORD flags) const;

    // Filter of one record (takes the module lock): refreshes the settings
    // when due and answers whether (flags AND LogCategories) is not 0, with
    // the settings that apply (source-file settings, else the defaults).
    bool IsEnabled(const CLogSourceFile* sourceFile, DWORD flags, CLogSettings** settings);
    // Whether a record with `flags` from `sourceFile` would be written now:
    // IsEnabled, and the detail level that IsEnabled leaves to the record.
    bool WouldWrite(const CLogSourceFile* sourceFile, DWORD flags);

    // Re-reads the registry when due (under the module lock and the block lock).
    void RefreshSettings(CSettingsBlock& block);

private:
    friend class CLogFunction;

    void Record(CLogFunction* scope, DWORD flags, const wchar_t* text, bool complete, const wchar_t* format,
                va_list* args);
    void Construct(std::wstring moduleName, const char* buildDate, const char* buildTime, DWORD pollSeconds);
    void InternalLogFormattedString(CLogSettings* settings, CLogFunction* scope, DWORD flags, const wchar_t* format,
                                    va_list args);
    void InternalLogSimpleString(CLogSettings* settings, CLogFunction* scope, DWORD flags, const wchar_t* text,
                                 bool complete);
    void HandleScopeRecord(CLogSettings& settings, CLogFunction& scope, DWORD flags, const wchar_t* text,
                           bool complete);
    std::wstring FormatLinePrefix(DWORD options, DWORD tagFlags, int line);
    static std::wstring FormatEventTags(DWORD tagFlags);
    void WriteLine(CLogSettings& settings, DWORD tagFlags, int line, const std::wstring& text);
    void WriteToFile(CLogSettings& settings, const std::wstring& prefix, const std::wstring& text);
    void OpenLogFile(CLogSettings& settings);
    void WriteHeader(CLogSettings& settings);
    void ChangeIndentation(CLogSettings& settings, int delta);
    std::wstring CurrentIndentation(CLogSettings& settings);
    void ReadSettingsKey(HKEY key, CLogSettings& settings, const CLogSettings* fallback);
    void ReadSourceFileSettings(HKEY moduleKey);
    void ReadExtMonitor(HKEY programKey);
    void QueueLine(std::wstring line);

    std::wstring m_moduleName;
    std::wstring m_programFileName;
    std::wstring m_builtOn;
    std::atomic<DWORD> m_pollPeriod{30000};
    std::wstring m_processText;
    std::unique_ptr<CLogSettings> m_defaults;
    std::unique_ptr<CLogSettings> m_recordSettings;  // this record's copy of source-file settings
    long long m_previousLineCounter = 0;
    CSettingsBlock* m_block = nullptr;          // per-process settings, shared by all modules
    CExtMonitorSettings* m_monitor = nullptr;   // per-process monitor state
    std::recursive_mutex m_lock;                // the module lock, around every record
    std::deque<std::wstring> m_unwrittenLines;  // bounded, see QueueLine
    std::size_t m_unwrittenChars = 0;
    unsigned long m_droppedLines = 0;
    std::atomic<bool> m_enabled{false};
    // Summary of the defaults for MightPass, stored after each re-read.
    std::atomic<bool> m_settingsRead{false};
    // RegistryChangeCount at this module's last refresh: a stored change is
    // read by every module, not only by the first to record after it.
    std::atomic<unsigned long> m_seenRegistryChanges{0};
    std::atomic<DWORD> m_passCategories{0};
    std::atomic<DWORD> m_maxInfoLevel{0};
};

}  // namespace ZRLogging
