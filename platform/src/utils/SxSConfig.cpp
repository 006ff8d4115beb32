// The side-by-side configuration (see SxSConfig.h).
#include "platform/utils/SxSConfig.h"

#include "platform/logging/Log.h"
#include "platform/utils/MachineProblem.h"
#include "platform/utils/PathUtils.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IShellApi.h"
#include "utils/SxSConfigCache.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {
namespace {

// Joined to the product folder, that is the executable's folder, to locate the configuration.
constexpr wchar_t kIniName[] = L"config.ini";

CSxSConfigCache& ProcessCache()
{
    static CSxSConfigCache* const s_cache = new CSxSConfigCache();  // lives until exit, also for late callers
    return *s_cache;
}

}  // namespace

std::wstring CSxSConfigCache::ProductFolderLocked()
{
    // An empty result is not cached, so the next call derives it again. Callers of the *Locked
    // methods already hold m_lock.
    if (m_productFolder.empty()) {
        m_productFolder = CPathUtils::StripFilename(CPathUtils::GetPathOfExecutable());
    }
    return m_productFolder;
}

void CSxSConfigCache::SetIniPathLocked()
{
    if (m_iniPath.empty()) {
        const std::wstring folder = ProductFolderLocked();
        // With no product folder the path stays empty and is retried at the next call.
        if (!folder.empty()) m_iniPath = CPathUtils::CombinePath(folder, kIniName);
    }
    // Set only when it changes: other threads may be reading through the file.
    if (m_iniFile.GetFilePath() == m_iniPath && !m_iniPath.empty()) return;
    m_iniFile.RequireSafeFile();
    // Failure is only logged; callers still get the same CIniFile object.
    if (!m_iniFile.SetFilePath(m_iniPath)) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"CSxSConfig failed to set ini file path to %s", m_iniPath.c_str());
    }
}

std::wstring CSxSConfigCache::GetProductFolder()
{
    // The mutex is recursive because locked methods such as GetModelName and
    // ConfiguredFolderLocked call GetIniFile, which locks again.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return ProductFolderLocked();
}

CIniFile& CSxSConfigCache::GetIniFile()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SetIniPathLocked();
    // The lock is released on return, so reads through the returned reference are not made under
    // m_lock.
    return m_iniFile;
}

std::wstring CSxSConfigCache::GetModelName()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A missing key leaves the name empty, and each later call reads the ini file again.
    if (m_modelName.empty()) {
        std::wstring value;
        if (GetIniFile().GetString(L"DeviceInfo", L"ModelName", value)) m_modelName = value;
    }
    return m_modelName;
}

bool CSxSConfigCache::ConfiguredFolderLocked(std::wstring& folder)
{
    std::wstring configured;
    // A missing or empty setting returns false, letting the caller fall back to the shell folder.
    if (!GetIniFile().GetString(L"Directories", L"DataFolder", configured) || configured.empty()) return false;
    // A relative folder would follow the current directory: refused, and the
    // administrator learns of it without the trace log.
    if (configured.front() != CPathUtils::Separator) {
        ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"CSxSConfig: [Directories] DataFolder is not an absolute path: %s",
                       configured.c_str());
        ReportMachineProblem("configuration file " + WideToUtf8(m_iniPath) + ": [Directories] DataFolder \"" +
                             WideToUtf8(configured) +
                             "\" is not an absolute path: no data folder is used, so network printer records are "
                             "not kept and printers cannot be read or updated (they show as not applicable)");
        // Returning true with an empty folder makes the caller use no folder instead of the shell
        // folder. Since the empty value is not cached, each call repeats the check and the report.
        folder.clear();
        return true;
    }
    folder = configured;
    return true;
}

std::wstring CSxSConfigCache::SystemFolderLocked(int csidl)
{
    wchar_t common[MAX_PATH] = {};
    // MAX_PATH is the buffer size this call writes into.
    if (FAILED(ZRWinApi::g_pShellApi->SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, common)))
        return std::wstring();  // tried again at the next call
    const std::wstring product = CPathUtils::GetFileNamePart(ProductFolderLocked());
    // With a product folder ending in "Tool", this gives "<shell folder>/QM/Tool".
    return CPathUtils::CombinePath(CPathUtils::CombinePath(common, L"QM"), product);
}

std::wstring CSxSConfigCache::GetDataFolder()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_dataFolder.empty()) return m_dataFolder;
    if (ConfiguredFolderLocked(m_dataFolder)) return m_dataFolder;
    // An empty result on failure is not cached, so the next call asks the shell again.
    m_dataFolder = SystemFolderLocked(CSIDL_COMMON_APPDATA);
    if (!m_dataFolder.empty())
        ZR_LOG_NOSCOPE(ZRLogging::LogInfo(0), L"CSxSConfig::SetSxSProductFolder, data folder is %s",
                       m_dataFolder.c_str());
    return m_dataFolder;
}

std::wstring CSxSConfigCache::GetCacheFolder()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_cacheFolder.empty()) return m_cacheFolder;
    // A configured data folder holds the cache too.
    if (ConfiguredFolderLocked(m_cacheFolder)) return m_cacheFolder;
    m_cacheFolder = SystemFolderLocked(CSIDL_COMMON_CACHE);
    return m_cacheFolder;
}

std::wstring CSxSConfig::GetProductFolder()
{
    return ProcessCache().GetProductFolder();
}

CIniFile& CSxSConfig::_GetIniFile()
{
    return ProcessCache().GetIniFile();
}

std::wstring CSxSConfig::GetModelName()
{
    return ProcessCache().GetModelName();
}

std::wstring CSxSConfig::GetDataFolder()
{
    return ProcessCache().GetDataFolder();
}

std::wstring CSxSConfig::GetCacheFolder()
{
    return ProcessCache().GetCacheFolder();
}

}  // namespace ZRUtils
