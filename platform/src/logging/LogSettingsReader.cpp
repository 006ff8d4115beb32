// Reading the trace-log settings from the registry: root key, program key,
// module key and one subkey per source file.
#include <algorithm>
#include <vector>

#include "logging/ExtMonitor.h"
#include "logging/LogPlatform.h"
#include "logging/LogSettings.h"
#include "platform/logging/CLogModule.h"
#include "platform/winapi/CRegistryApi.h"
#include "platform/winapi/IRegistryApi.h"

namespace ZRLogging {

namespace {
constexpr const wchar_t* kRootKey = L"Software\\QM\\ZR\\Logging";
constexpr std::size_t kMaxExpandedPath = 260;

// Closes a key of the registry facade when it goes out of scope.
class CRegKey {
public:
    CRegKey() = default;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey()
    {
        if (m_key && ZRWinApi::g_pRegistryApi) ZRWinApi::g_pRegistryApi->RegCloseKey(m_key);
    }
    bool Open(HKEY parent, const std::wstring& subKey)
    {
        auto* api = ZRWinApi::g_pRegistryApi;
        return api && api->RegOpenKeyExW(parent, subKey.c_str(), KEY_READ, &m_key) == ERROR_SUCCESS;
    }
    bool Create(HKEY parent, const std::wstring& subKey)
    {
        auto* api = ZRWinApi::g_pRegistryApi;
        DWORD disposition = 0;
        // Creates the key when missing and opens it for reading; the disposition (created or
        // opened) is not used.
        return api && api->RegCreateKeyExW(parent, subKey.c_str(), REG_OPTION_NON_VOLATILE, KEY_READ, &m_key,
                                           &disposition) == ERROR_SUCCESS;
    }
    HKEY Get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

private:
    HKEY m_key = nullptr;
};

// A value of another type than the one asked for counts as absent.
bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    // A REG_DWORD of any size other than four bytes is refused as well. The target is written only
    // on success, so a caller's default stands.
    if (ZRWinApi::g_pRegistryApi->RegQueryValueExW(key, name, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof data)
        return false;
    value = data;
    return true;
}

bool ReadString(HKEY key, const wchar_t* name, std::wstring& value)
{
    DWORD type = 0;
    DWORD size = 0;
    auto* api = ZRWinApi::g_pRegistryApi;
    if (api->RegQueryValueExW(key, name, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) return false;
    // The size query may or may not count the terminator, so one extra zeroed character makes the
    // buffer always end in one. Example: 8 bytes for "abc" and its terminator give a buffer of 5
    // characters with 8 readable bytes.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    DWORD bytes = static_cast<DWORD>((buffer.size() - 1) * sizeof(wchar_t));
    if (api->RegQueryValueExW(key, name, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    std::size_t length = bytes / sizeof(wchar_t);
    while (length > 0 && buffer[length - 1] == L'\0') --length;
    value.assign(buffer.data(), length);
    return true;
}

std::wstring LowerAscii(std::wstring text)
{
    for (auto& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// The subkey's last-write time. A registry without times (the call not
// implemented) makes every subkey count as changed: its settings are then
// re-read at every refresh.
bool LastWriteTime(HKEY key, std::uint64_t& time)
{
    FILETIME written{};
    if (ZRWinApi::g_pRegistryApi->RegQueryKeyLastWriteTime(key, &written) != ERROR_SUCCESS) return false;
    // The two 32-bit halves form one 64-bit count: high 1 and low 2 give 4294967298.
    time = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return true;
}
}  // namespace

void CLogModule::ReadSettingsKey(HKEY key, CLogSettings& settings, const CLogSettings* fallback)
{
    // Absent values leave the settings as they were, so keys read one after another layer over
    // each other.
    DWORD value = 0;
    if (ReadDword(key, L"LogInfoDetailLevel", value)) settings.logInfoDetailLevel = value;
    if (ReadDword(key, L"LogCategories", value)) settings.logCategories = value;
    // Set after the read, so a LogCategories value without the low bits still passes them.
    settings.logCategories |= CAT_LOW_LEVELS;
    if (ReadDword(key, L"LogOptions", value)) settings.logOptions = value;

    std::wstring path;
    if (ReadString(key, L"LogFileName", path)) {
        // Unexpanded when the expansion fails. The case of the path is kept:
        // Linux file names are case-sensitive.
        ExpandEnvironment(path, kMaxExpandedPath);
        // Equal expanded paths share one CLogFileRecord; an empty name names no file of its own.
        settings.logFile = path.empty() ? nullptr : m_block->FindOrAddLogFile(path);
    }
    // A record that had no file and names none takes the fallback's file, so a source-file record
    // writes where the module does.
    if (!settings.logFile) settings.logFile = fallback ? fallback->logFile : nullptr;
}

void CLogModule::ReadSourceFileSettings(HKEY moduleKey)
{
    auto* api = ZRWinApi::g_pRegistryApi;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        if (api->RegEnumKeyExW(moduleKey, index, name, &nameLength) != ERROR_SUCCESS) break;
        std::wstring subKeyName(name, nameLength);
        std::wstring fileName = LowerAscii(subKeyName);
        CRegKey subKey;
        if (!subKey.Open(moduleKey, subKeyName)) continue;  // an unopenable subkey is skipped
        std::uint64_t lastWrite = 0;
        bool haveTime = LastWriteTime(subKey.Get(), lastWrite);

        auto found = m_block->sourceFileSettings.find(fileName);
        bool created = found == m_block->sourceFileSettings.end();
        // A new record starts from the module's defaults; an existing one keeps its own values for
        // those absent from the subkey.
        CLogSettings record;
        if (created) {
            record.logInfoDetailLevel = m_defaults->logInfoDetailLevel;
            record.logCategories = m_defaults->logCategories;
            record.logOptions = m_defaults->logOptions;
            record.logFile = m_defaults->logFile;
        } else {
            // A stored time no older than the key's means nothing changed since the last reading;
            // without a time the record is always re-read.
            if (haveTime && found->second.lastWriteTime >= lastWrite) continue;
            record = found->second;
        }
        ReadSettingsKey(subKey.Get(), record, m_defaults.get());
        record.lastWriteTime = lastWrite;
        record.origin = nullptr;
        m_block->sourceFileSettings[fileName] = record;
    }
}

void CLogModule::ReadExtMonitor(HKEY programKey)
{
    std::wstring clsid;
    // No CLSID (absent, not a string, or empty) leaves the monitor unconfigured.
    if (!ReadString(programKey, L"ExtMonitorCLSID", clsid) || clsid.empty()) return;
    DWORD flags = 0;
    bool haveFlags = ReadDword(programKey, L"ExtMonitorFlags", flags);
    std::wstring parameterFile;
    ReadString(programKey, L"ExtMonitorParmFile", parameterFile);
    m_monitor->Configure(clsid, haveFlags, flags, parameterFile, m_programFileName);
}

void CLogModule::RefreshSettings(CSettingsBlock& block)
{
    // The first record of the module reads its settings; after that the
    // poll period or a change stored by this process does, whether or not a
    // log file was ever opened (a module that writes nothing would otherwise
    // re-read the store on every record).
    DWORD now = LogTickCount();
    const unsigned long changes = ZRWinApi::RegistryChangeCount();
    // Skips the read while all three hold: the settings were read, no registry change was counted
    // in this process, and the shared block's last refresh is at most one poll period old.
    // Unsigned subtraction survives tick wraparound: a last tick of 0xFFFFFFF0 and a current tick
    // of 0x10 give 32 ms.
    if (m_settingsRead.load(std::memory_order_acquire) && changes == m_seenRegistryChanges &&
        static_cast<DWORD>(now - block.lastRefreshTick) <= m_pollPeriod)
        return;
    m_seenRegistryChanges = changes;

    // Stamped before reading as well, so other modules checking the shared block meanwhile see a
    // fresh refresh.
    block.lastRefreshTick = now;
    ResetSettings();
    if (ZRWinApi::g_pRegistryApi) {
        CRegKey root;
        if (root.Open(HKEY_CURRENT_USER, kRootKey)) {
            DWORD pollSeconds = m_pollPeriod.load() / 1000;
            // LogParmsPollTime is in seconds. When it is absent the current period stays, and zero
            // means 30 s; a value of 5 gives 5000 ms.
            ReadDword(root.Get(), L"LogParmsPollTime", pollSeconds);
            m_pollPeriod = (pollSeconds ? pollSeconds : 30) * 1000;
            ReadSettingsKey(root.Get(), *m_defaults, nullptr);

            std::wstring programName = m_programFileName;
            std::wstring programStem = programName.substr(0, programName.find_last_of(L'.'));
            // The module key is the program's key when the module carries the program's stem, and
            // a subkey of it otherwise: program "app.exe" with module "plug" gives "app.exe\plug".
            std::wstring moduleKeyName = programName;
            if (m_moduleName != programStem) moduleKeyName += L"\\" + m_moduleName;

            CRegKey moduleKey;
            // The create flag comes from the categories read so far (the root key), before the
            // program key is read.
            if (m_defaults->logCategories & CAT_CREATE_MODULE_KEY)
                moduleKey.Create(root.Get(), moduleKeyName);
            else
                moduleKey.Open(root.Get(), moduleKeyName);

            CRegKey programKey;
            // Layering order is root, then program, then module key, each overriding the values
            // before it. The module key and its source-file subkeys are read only when the program
            // key exists.
            if (programKey.Open(root.Get(), programName)) {
                ReadSettingsKey(programKey.Get(), *m_defaults, nullptr);
                ReadExtMonitor(programKey.Get());
                if (moduleKey) {
                    ReadSettingsKey(moduleKey.Get(), *m_defaults, nullptr);
                    ReadSourceFileSettings(moduleKey.Get());
                }
            }
        }
    }
    // Restamped after the reading, so the period counts from its end.
    block.lastRefreshTick = LogTickCount();

    // The quick filter passes a record if any source-file record could: it uses the union of their
    // categories and their highest level.
    DWORD categories = 0;
    DWORD level = 0;
    for (const auto& entry : block.sourceFileSettings) {
        categories |= entry.second.logCategories;
        level = std::max(level, entry.second.logInfoDetailLevel);
    }
    block.sourceFilePassCategories = categories;
    block.sourceFileMaxInfoLevel = level;
    m_passCategories = m_defaults->logCategories;
    m_maxInfoLevel = m_defaults->logInfoDetailLevel;
    // The release store publishes the filter and defaults to threads that see m_settingsRead
    // through the acquire load above.
    m_settingsRead.store(true, std::memory_order_release);
}

}  // namespace ZRLogging
