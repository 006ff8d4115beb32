// The trace-log writer: line prefix and tags, the UTF-16LE log file with its
// size limit and queue of unwritten lines, preparation and header.
#include <cerrno>
#include <cstring>
#include <cwchar>

#include "logging/LogFile.h"
#include "logging/LogPlatform.h"
#include "logging/LogSettings.h"
#include "platform/logging/CLogModule.h"
#include "platform/utils/EscapeText.h"
#include "platform/utils/MachineProblem.h"
#include "platform/utils/StringUtils.h"

namespace ZRLogging {

namespace {
constexpr std::size_t kWorkBufferChars = 260;
// About four retries follow the first open: sleeps of 30 ms go on until 120 ms of coarse ticks
// have passed.
constexpr DWORD kShareRetryPeriodMs = 120;
constexpr DWORD kShareRetryStepMs = 30;

// Bound of the queue of lines that could not be written (the file stayed
// locked): beyond it the oldest queued lines are dropped and counted.
constexpr std::size_t kMaxQueuedLines = 1000;
// Either bound trims the queue: 1000 lines or 256 Ki characters, with the markers not counted.
constexpr std::size_t kMaxQueuedChars = 256 * 1024;

const wchar_t* const kQueueStart = L"--- Queued Lines Start ---\r\n";
const wchar_t* const kQueueEnd = L"--- Queued Lines End ---\r\n";

// A trace file that cannot be opened or written is said once, where the
// administrator looks (standard error and the install log), never once a
// line: a trace may hold thousands of them.
void TellProblem(CLogFileRecord& record, const std::wstring& path, const std::string& cause)
{
    // The flag lives in the shared file record, so one report covers all modules writing that
    // path.
    if (record.problemTold) return;
    record.problemTold = true;
    ZRUtils::ReportMachineProblem("trace log " + ZRUtils::WideToUtf8(path) + " cannot be written (" + cause +
                                  "); trace lines are lost");
}

std::wstring FormatTime(const wchar_t* format, const std::tm& time)
{
    wchar_t buffer[kWorkBufferChars];
    // wcsftime answers 0 when the text does not fit in 260 characters, which makes that part
    // empty.
    std::size_t n = std::wcsftime(buffer, kWorkBufferChars, format, &time);
    return std::wstring(buffer, n);
}
}  // namespace

std::wstring CLogModule::FormatEventTags(DWORD tagFlags)
{
    std::wstring tags;
    // Tags come in this fixed order, and several may combine in one prefix.
    if (tagFlags & LOG_EXCEPTION) tags += L"(EX) ";
    if (tagFlags & LOG_ERROR) tags += L"(##) ";
    if (tagFlags & LOG_WARNING) tags += L"(WN) ";
    if (tagFlags & LOG_HEADER) tags += L"(++) ";
    if (tagFlags & LOG_INFO) tags += ZRUtils::FormatW(L"(I%d) ", static_cast<int>(tagFlags & LOG_LEVEL_MASK));
    if (tagFlags & LOG_DEBUG) tags += L"(DB) ";
    if (tagFlags & LOG_ENTRY) tags += L"(->) ";
    if (tagFlags & LOG_EXIT) tags += L"(<-) ";
    if (tagFlags & LOG_ERROR_TEXT) tags += L"(**) ";
    if (tagFlags & LOG_ENTRY_PARAMS) tags += L"(IP) ";
    return tags;
}

std::wstring CLogModule::FormatLinePrefix(DWORD options, DWORD tagFlags, int line)
{
    std::wstring prefix;
    const bool compact = (options & OPT_COMPACT_DATE_TIME) != 0;
    // The prefix runs in this order: date, time, stamp, delta, process, thread, line number, tags.
    // A failed local time drops the date and time only.
    if (options & (OPT_DATE | OPT_TIME)) {
        std::tm now{};
        if (LocalNow(now)) {
            if (options & OPT_DATE) prefix += FormatTime(compact ? L"%Y%m%d" : L"%Y/%m/%d ", now);
            if (options & OPT_TIME) prefix += FormatTime(compact ? L"%H%M%S" : L"%H:%M:%S ", now);
        }
    }
    if (options & OPT_STAMP_AND_LINE) {
        if (compact) prefix += L":";
        // The stamp keeps the last ten digits of the microsecond clock, so it repeats every 10000
        // seconds.
        prefix += ZRUtils::FormatW(L"%10.10I64d ", MonotonicMicroseconds() % 10000000000LL);
    }
    if (options & OPT_DELTA_MS) {
        // Milliseconds since the previous line of this module, as stored by WriteLine after each
        // line written with OPT_DELTA_MS.
        prefix += ZRUtils::FormatW(L"(%6.6I64d ms) ", (MonotonicMicroseconds() - m_previousLineCounter) / 1000);
    }
    if (options & OPT_PROCESS_ID) prefix += m_processText;
    if (options & OPT_THREAD_ID) prefix += ZRUtils::FormatW(L"{tid: 0x%04X} ", LogThreadId());
    if (options & OPT_STAMP_AND_LINE) prefix += line ? ZRUtils::FormatW(L"%04d: ", line) : std::wstring(6, L' ');
    prefix += FormatEventTags(tagFlags);
    return prefix;
}

void CLogModule::WriteLine(CLogSettings& settings, DWORD tagFlags, int line, const std::wstring& rawText)
{
    // A record is one line whatever its texts carry: values from printers and
    // files cannot end it and forge the next.
    const std::wstring text = ZRUtils::EscapeControlCharacters(rawText);
    std::wstring prefix = FormatLinePrefix(settings.logOptions, tagFlags, line);
    // The debugger line is built with CurrentIndentation; the file line gets the record's
    // indentation inside WriteToFile.
    if (settings.logOptions & OPT_DEBUGGER) DebugOutput(prefix + CurrentIndentation(settings) + text + L"\r\n");
    if (settings.logFile) {
        std::lock_guard<std::recursive_mutex> guard(settings.logFile->lock);
        // An empty path (no target) skips the file. The recursive lock lets WriteToFile take it
        // again on this thread.
        if (!settings.logFile->path.empty()) WriteToFile(settings, prefix, text);
    }
    if (settings.logOptions & OPT_DELTA_MS) m_previousLineCounter = MonotonicMicroseconds();
}

void CLogModule::QueueLine(std::wstring line)
{
    // The queue belongs to this module: a new queue starts with its marker and fresh counts.
    if (m_unwrittenLines.empty()) {
        m_unwrittenLines.emplace_back(kQueueStart);
        m_unwrittenChars = 0;
        m_droppedLines = 0;
    }
    m_unwrittenChars += line.size();
    m_unwrittenLines.push_back(std::move(line));
    // Keep the start marker; drop the oldest lines after it.
    while (m_unwrittenLines.size() > 2 &&
           (m_unwrittenLines.size() - 1 > kMaxQueuedLines || m_unwrittenChars > kMaxQueuedChars)) {
        m_unwrittenChars -= m_unwrittenLines[1].size();
        m_unwrittenLines.erase(m_unwrittenLines.begin() + 1);
        ++m_droppedLines;
    }
}

void CLogModule::WriteToFile(CLogSettings& settings, const std::wstring& prefix, const std::wstring& text)
{
    CLogFileRecord& record = *settings.logFile;
    std::lock_guard<std::recursive_mutex> guard(record.lock);
    // The low 16 bits are KiB: 0x40 gives 65536 bytes, and 0 means no limit.
    const DWORD limit = (settings.logOptions & OPT_SIZE_LIMIT_MASK) * 1024;
    // Lines over the limit are dropped, not queued; checking the stored count first spares the
    // open.
    if (limit != 0 && record.bytesWritten >= limit) return;

    // Another writer holds the file: retry for 120 ms in steps of 30 ms.
    CLogFile file;
    std::string cause;
    const DWORD firstTry = LogTickCount();
    DWORD error = file.Open(record.path, CLogFile::Mode::OpenAlways, &cause);
    while (error == ERROR_SHARING_VIOLATION && static_cast<DWORD>(LogTickCount() - firstTry) < kShareRetryPeriodMs) {
        LogSleep(kShareRetryStepMs);
        error = file.Open(record.path, CLogFile::Mode::OpenAlways, &cause);
    }
    if (error != ERROR_SUCCESS) {
        QueueLine(prefix + record.indentation + text + L"\r\n");
        // A file another writer holds is written later, the queued lines first.
        if (error != ERROR_SHARING_VIOLATION) TellProblem(record, record.path, cause);
        return;
    }

    DWORD position = file.Size();
    // The file's own size is checked too, since other modules or processes may have grown it; in
    // that case queued lines stay queued.
    if (limit != 0 && position >= limit) return;

    if (!m_unwrittenLines.empty()) {
        // The dropped count goes right after the start marker, ahead of the surviving lines.
        if (m_droppedLines != 0) {
            m_unwrittenLines.insert(
                m_unwrittenLines.begin() + 1,
                ZRUtils::FormatW(L"--- %lu Queued Lines Dropped ---\r\n", static_cast<DWORD>(m_droppedLines)));
        }
        m_unwrittenLines.emplace_back(kQueueEnd);
        while (!m_unwrittenLines.empty()) {
            // position adds each write's byte count to the size found at the open, so bytesWritten
            // follows the file.
            position += file.Write(m_unwrittenLines.front());
            m_unwrittenLines.pop_front();
        }
        m_unwrittenChars = 0;
        m_droppedLines = 0;
    }

    if (!prefix.empty()) position += file.Write(prefix);
    if (!record.indentation.empty()) position += file.Write(record.indentation);
    if (!text.empty()) position += file.Write(text);
    position += file.Write(L"\r\n");

    // The line that crosses the limit is written whole, and the notice follows it.
    if (limit != 0 && position >= limit) {
        position += file.Write(ZRUtils::FormatW(L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR %s MODULE ***",
                                                m_moduleName.c_str()));
        // Only a temporary-name file with OPT_CREATE_NEW starts over, and position 0 lets the next
        // lines pass the check above. Otherwise bytesWritten stops every later line at that check.
        if ((settings.logOptions & OPT_CREATE_NEW) && (settings.logOptions & OPT_TEMP_NAME)) {
            record.awaitingPreparation = true;  // the next scope record starts a new temporary file
            position = 0;
        }
    }
    record.bytesWritten = position;
    // Reported once per record, with the errno text of the last failed write.
    if (file.WriteError() != 0) TellProblem(record, record.path, std::strerror(file.WriteError()));
}

void CLogModule::OpenLogFile(CLogSettings& settings)
{
    if (!settings.logFile) {
        // No file: only the header (to the debugger output) and the flag.
        if (settings.logCategories & CAT_HEADER) WriteHeader(settings);
        settings.awaitingPreparation = false;
        // The block's original is updated only if its lock comes within 50 ms. Otherwise the
        // original still awaits preparation and only this module's copy is marked.
        if (settings.origin && m_block &&
            m_block->mutex.try_lock_for(std::chrono::milliseconds(CSettingsBlock::LockWaitMs))) {
            settings.origin->awaitingPreparation = false;
            m_block->mutex.unlock();
        }
        return;
    }

    CLogFileRecord& record = *settings.logFile;
    std::lock_guard<std::recursive_mutex> guard(record.lock);
    // Checked again under the record's lock: the first module to get it prepares the file, and
    // later ones return.
    if (!record.awaitingPreparation) return;  // another module prepared it meanwhile

    std::wstring path = record.target;
    if (!path.empty() && (settings.logOptions & OPT_TEMP_NAME)) {
        const auto slash = path.find_last_of(L'/');
        // Splits at the last '/', with the folder keeping its slash. With no slash, npos + 1 is 0,
        // so the folder is empty and the whole name is the prefix.
        path = CreateTempLogFile(path.substr(0, slash + 1), path.substr(slash + 1));
        if (path.empty()) TellProblem(record, record.target, std::strerror(errno));
    }
    if (!path.empty()) {
        record.path = path;
        CLogFile file;
        auto mode =
            (settings.logOptions & OPT_CREATE_NEW) ? CLogFile::Mode::CreateAlways : CLogFile::Mode::OpenAlways;
        std::string cause;
        // This open only creates or resets the file and resolves its full path; each line later
        // opens the file again in WriteToFile.
        const DWORD error = file.Open(path, mode, &cause);
        // A file held by another writer is not reported; its path stays unresolved and lines queue
        // until it is free.
        if (error == ERROR_SUCCESS)
            record.path = FullPathOf(path);
        else if (error != ERROR_SHARING_VIOLATION)
            TellProblem(record, path, cause);
    } else if (!record.refusal.empty()) {
        TellProblem(record, record.configuredPath, record.refusal);
    }
    // The header comes after the path is set, so "Log File Name" shows the full path, and before
    // the flag clears.
    if (settings.logCategories & CAT_HEADER) WriteHeader(settings);
    record.awaitingPreparation = false;
}

void CLogModule::WriteHeader(CLogSettings& settings)
{
    std::wstring executable = ExecutableFullPath();
    std::wstring moduleLine = L"Module File Name: " + executable;
    long long size = 0;
    if (FileSizeOf(executable, size)) moduleLine += ZRUtils::FormatW(L" (%ld bytes)", static_cast<LONG>(size));
    std::wstring version = ExecutableFileVersion();
    std::wstring logPath;
    if (settings.logFile) {
        // The path is read under the record's lock, since a preparation elsewhere may change it.
        std::lock_guard<std::recursive_mutex> guard(settings.logFile->lock);
        logPath = settings.logFile->path;
    }

    WriteLine(settings, LOG_HEADER, 0, moduleLine);
    WriteLine(settings, LOG_HEADER, 0, L"    Command Line: " + ProcessCommandLine());
    WriteLine(settings, LOG_HEADER, 0, L"    File Version: " + (version.empty() ? L"<no version info>" : version));
    WriteLine(settings, LOG_HEADER, 0, L"      Process ID: " + m_processText);
    WriteLine(settings, LOG_HEADER, 0, L"        Built on: " + m_builtOn);
    WriteLine(settings, LOG_HEADER, 0, L"   Log File Name: <" + logPath + L">");
}

}  // namespace ZRLogging
