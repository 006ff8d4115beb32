#include "logging/LogSettings.h"

namespace ZRLogging {

CLogFileRecord* CSettingsBlock::FindOrAddLogFile(const std::wstring& path)
{
    for (auto& record : logFiles) {
        if (record.path == path) return &record;
    }
    auto& record = logFiles.emplace_back();
    record.path = path;
    return &record;
}

void CSettingsBlock::Clear()
{
    defaultIndentation.clear();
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
