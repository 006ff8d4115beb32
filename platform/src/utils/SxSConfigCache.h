// The state behind CSxSConfig: one object per process in production, a
// fresh one per test.
#pragma once

#include <mutex>
#include <string>

#include "platform/utils/IniFile.h"

namespace ZRUtils {

class CSxSConfigCache {
public:
    std::wstring GetProductFolder();
    CIniFile& GetIniFile();
    std::wstring GetModelName();
    std::wstring GetDataFolder();

private:
    std::wstring ProductFolderLocked();
    void SetIniPathLocked();

    std::recursive_mutex m_lock;
    std::wstring m_productFolder;
    std::wstring m_iniPath;
    CIniFile m_iniFile;
    std::wstring m_modelName;
    std::wstring m_dataFolder;
};

}  // namespace ZRUtils
