/*
 * Holds the process-wide settings block: a polled lock with a deadline, the list of log-file
 * records keyed by configured path, and the reset that empties it. TheSettingsBlock creates the
 * single block on first use.
 */
#include "logging/LogSettings.h"

#include <thread>

#include "logging/LogFile.h"

namespace ZRLogging {

bool CSettingsBlock::CTimedLock::try_lock_for(std::chrono::milliseconds wait)
{
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polls every 200 µs; one try is made even when wait is zero.
    while (!m_mutex.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

CLogFileRecord* CSettingsBlock::FindOrAddLogFile(const std::wstring& configuredPath)
{
    for (auto& record : logFiles) {
        if (record.configuredPath == configuredPath) return &record;
    }
    // std::list keeps each record at its address, so CLogSettings::logFile pointers into it
    // survive later additions.
    auto& record = logFiles.emplace_back();
    record.configuredPath = configuredPath;
    // Resolved here once: every line, the first ones before any preparation
    // included, goes to this file (or a temporary one beside it).
    record.target = LogFileTarget(configuredPath, &record.refusal);
    record.path = record.target;
    return &record;
}

void CSettingsBlock::Clear()
{
    {
        std::lock_guard<std::mutex> guard(defaultIndentationLock);
        defaultIndentation.clear();
    }
    lastRefreshTick = 0;
    sourceFileSettings.clear();
    sourceFilePassCategories = 0;
    sourceFileMaxInfoLevel = 0;
    logFiles.clear();
}

CSettingsBlock& TheSettingsBlock()
{
    static CSettingsBlock s_block;
    return s_block;
}

}  // namespace ZRLogging
