#include "logging/LogSettings.h"

namespace ZRLogging {

CLogFileRecord* CSettingsBlock::FindOrAddLogFile(const std::wstring& configuredPath)
{
    for (auto& record : logFiles) {
        if (record.configuredPath == configuredPath) return &record;
    }
    auto& record = logFiles.emplace_back();
    record.configuredPath = configuredPath;
    record.path = configuredPath;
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
    logFiles.clear();
}

CSettingsBlock& TheSettingsBlock()
{
    static CSettingsBlock s_block;
    return s_block;
}

}  // namespace ZRLogging
