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
    std::wstring GetCacheFolder();

private:
    std::wstring ProductFolderLocked();
    void SetIniPathLocked();
    // True when [Directories] DataFolder is set; `folder` is empty when the
    // setting is refused (not absolute).
    bool ConfiguredFolderLocked(std::wstring& folder);
    // The shell folder + "/QM/" + the product folder's name; "" on failure.
    std::wstring SystemFolderLocked(int csidl);

    std::recursive_mutex m_lock;
    std::wstring m_productFolder;
    std::wstring m_iniPath;
    CIniFile m_iniFile;
    std::wstring m_modelName;
    std::wstring m_dataFolder;
    std::wstring m_cacheFolder;
};

}  // namespace ZRUtils
