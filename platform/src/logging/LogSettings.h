// Settings records of the trace log (implementation only).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "platform/WinTypes.h"

namespace ZRLogging {

// One per distinct log-file path. Shared by every module of the process that
// writes to the path; `lock` serialises their writes, byte count,
// indentation and path (modules hold only their own module lock otherwise).
class CLogFileRecord {
public:
    std::recursive_mutex lock;
    std::atomic<bool> awaitingPreparation{true};
    std::wstring configuredPath;  // the expanded LogFileName, the record's key
    std::wstring target;          // the file it names (LogFileTarget): absolute, or empty for none
    std::wstring path;            // the file written; the full path after preparation
    DWORD bytesWritten = 0;       // the file's size as last written
    std::wstring indentation;     // blanks, two per open scope
    std::string refusal;          // why a configured name has no target
    bool problemTold = false;     // a file that cannot be written is said once
};

class CLogSettings {
public:
    std::uint64_t lastWriteTime = 0;  // FILETIME of the key (source-file records only)
    DWORD logInfoDetailLevel = 0;
    DWORD logCategories = 0;
    DWORD logOptions = 0;
    CLogFileRecord* logFile = nullptr;  // owned by the settings block
    bool awaitingPreparation = true;    // used only without log file
    CLogSettings* origin = nullptr;     // in a module's copy: the block's record it was taken from
};

// LogOptions bits.
constexpr DWORD OPT_SIZE_LIMIT_MASK = 0x0000FFFF;
constexpr DWORD OPT_CREATE_NEW = 0x10000;
constexpr DWORD OPT_TEMP_NAME = 0x20000;
constexpr DWORD OPT_DEBUGGER = 0x80000;
constexpr DWORD OPT_INDENT = 0x200000;
constexpr DWORD OPT_DURATION = 0x400000;
constexpr DWORD OPT_COMPACT_DATE_TIME = 0x800000;
constexpr DWORD OPT_DATE = 0x1000000;
constexpr DWORD OPT_TIME = 0x2000000;
constexpr DWORD OPT_PROCESS_ID = 0x4000000;
constexpr DWORD OPT_THREAD_ID = 0x8000000;
constexpr DWORD OPT_DELTA_MS = 0x10000000;
constexpr DWORD OPT_STAMP_AND_LINE = 0x20000000;

// LogCategories bits beyond the record flags.
constexpr DWORD CAT_LOW_LEVELS = 0xF;               // always set after a reading
constexpr DWORD CAT_HEADER = 0x40000000;            // header at the start of each log file
constexpr DWORD CAT_CREATE_MODULE_KEY = 0x1000000;  // root key: create the module key when missing

// The settings state shared by all modules of the process (on Windows a named
// memory block per holding file and process; the platform layer is linked
// statically into each deliverable, so one static object has that scope).
class CSettingsBlock {
public:
    static constexpr DWORD LockWaitMs = 50;

    // Serialises refreshes and lookups; waits of at most 50 ms. A plain mutex
    // polled with try_lock: the sanitizers do not see timed_mutex's clock lock.
    class CTimedLock {
    public:
        bool try_lock_for(std::chrono::milliseconds wait);
        void lock() { m_mutex.lock(); }
        bool try_lock() { return m_mutex.try_lock(); }
        void unlock() { m_mutex.unlock(); }

    private:
        std::mutex m_mutex;
    };
    CTimedLock mutex;
    long referenceCount = 0;
    std::mutex defaultIndentationLock;
    std::wstring defaultIndentation;  // indentation of records without log file
    std::atomic<DWORD> lastRefreshTick{0};
    // Union of the source-file records' categories and their highest
    // information level, for the modules' quick filter.
    std::atomic<DWORD> sourceFilePassCategories{0};
    std::atomic<DWORD> sourceFileMaxInfoLevel{0};
    std::map<std::wstring, CLogSettings> sourceFileSettings;  // key: lower-cased file name
    std::list<CLogFileRecord> logFiles;                       // in order of creation

    // The record configured with exactly this path, appended when missing.
    CLogFileRecord* FindOrAddLogFile(const std::wstring& configuredPath);
    void Clear();
};

CSettingsBlock& TheSettingsBlock();

}  // namespace ZRLogging
