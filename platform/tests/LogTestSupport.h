// Test support of the trace log: an in-memory registry, a kernel facade with
// a fixed clock, thread and process id, and a fixture that installs both and
// reads the UTF-16LE log file back.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <cwctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RegistryTestSupport.h"
#include "logging/LogPlatform.h"
#include "logging/LogSettings.h"
#include "platform/logging/Log.h"
#include "platform/utils/StringUtils.h"
#include "platform/winapi/IRegistryApi.h"
#include "platform/winapi/KernelApiWrapper.h"
#include "platform/winapi/ScopedApi.h"

namespace ZRLogTest {

// Registry keys in memory; names compared without regard to case.
class CFakeRegistry : public ZRWinApi::IRegistryApi {
public:
    // One node of the fake tree. `values` maps a folded value name to its registry type and raw
    // bytes, and `subKeys` owns the children under folded names. `order` keeps each child's name
    // as first spelled, in creation order, for RegEnumKeyExW. `lastWrite` is a stamp from the
    // registry's counter, not a time.
    struct Key {
        std::map<std::wstring, std::pair<DWORD, std::vector<BYTE>>> values;
        std::map<std::wstring, std::unique_ptr<Key>> subKeys;  // by folded name
        std::vector<std::wstring> order;                       // names as created
        std::uint64_t lastWrite = 0;
    };

    // "A\\B\\C" below HKCU, created when missing.
    Key& At(const std::wstring& path) { return AtBelow(m_root, path); }
    // Sets the value and marks the key written (unless `touch` is false).
    void SetDword(const std::wstring& path, const std::wstring& name, DWORD value, bool touch = true)
    {
        // The DWORD is stored as its own bytes, so RegQueryValueExW hands back REG_DWORD data of
        // sizeof(DWORD) bytes.
        std::vector<BYTE> data(sizeof value);
        std::memcpy(data.data(), &value, sizeof value);
        Key& key = At(path);
        key.values[Fold(name)] = {REG_DWORD, data};
        // With `touch` false the key keeps its earlier stamp, so RegQueryKeyLastWriteTime reports
        // no change although the value differs.
        if (touch) key.lastWrite = ++m_clock;
    }
    void SetString(const std::wstring& path, const std::wstring& name, const std::wstring& value)
    {
        // The size counts the terminating null: "abc" takes (3 + 1) * sizeof(wchar_t) bytes,
        // copied straight from c_str().
        std::vector<BYTE> data((value.size() + 1) * sizeof(wchar_t));
        std::memcpy(data.data(), value.c_str(), data.size());
        Key& key = At(path);
        key.values[Fold(name)] = {REG_SZ, data};
        // Every stamp comes from the one shared counter, so a later write anywhere in the tree
        // gets a strictly greater stamp.
        key.lastWrite = ++m_clock;
    }

    // The returned handle is the Key's address. Keys are never removed (RegDeleteKeyW fails), so a
    // handle stays valid as long as this registry exists, and closing has nothing to release.
    LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, REGSAM, PHKEY result) override
    {
        Key* found = Find(key, subKey);
        if (!found) return ERROR_FILE_NOT_FOUND;
        *result = reinterpret_cast<HKEY>(found);
        return ERROR_SUCCESS;
    }
    LONG RegCloseKey(HKEY) override { return ERROR_SUCCESS; }
    // Missing keys along `subKey` are created. The call fails only when Resolve yields null, that
    // is, for a null handle.
    LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result, LPDWORD) override
    {
        Key* parent = Resolve(key);
        if (!parent) return ERROR_INVALID_HANDLE;
        *result = reinterpret_cast<HKEY>(&AtBelow(*parent, subKey));
        return ERROR_SUCCESS;
    }
    LONG RegDeleteKeyW(HKEY, LPCWSTR) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD type, BYTE* data, LPDWORD dataSize) override
    {
        Key* k = Resolve(key);
        if (!k) return ERROR_INVALID_HANDLE;
        auto it = k->values.find(Fold(valueName));
        if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
        if (type) *type = it->second.first;
        DWORD size = static_cast<DWORD>(it->second.second.size());
        // The size check applies only when both a buffer and a size are given. With a null `data`
        // the call just reports the size, which supports the usual query-size-then-read pattern.
        if (data && dataSize && *dataSize < size) {
            *dataSize = size;
            return ERROR_MORE_DATA;
        }
        if (data) std::memcpy(data, it->second.second.data(), size);
        if (dataSize) *dataSize = size;
        return ERROR_SUCCESS;
    }
    LONG SetValue(HKEY, LPCWSTR, DWORD, const BYTE*, DWORD) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    LONG RegDeleteValueW(HKEY, LPCWSTR) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    // Children are enumerated by index over `order`, with their names spelled as first created.
    LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength) override
    {
        Key* k = Resolve(key);
        if (!k) return ERROR_INVALID_HANDLE;
        if (index >= k->order.size()) return ERROR_NO_MORE_ITEMS;
        const std::wstring& n = k->order[index];
        // On input *nameLength counts room for the terminator; on success it is set to the length
        // without it. For example "Log" fails with ERROR_MORE_DATA when *nameLength is 3 and
        // succeeds with 4, leaving it at 3.
        if (n.size() + 1 > *nameLength) return ERROR_MORE_DATA;
        std::wmemcpy(name, n.c_str(), n.size() + 1);
        *nameLength = static_cast<DWORD>(n.size());
        return ERROR_SUCCESS;
    }
    // Values are never enumerated: any caller sees a key without values.
    LONG RegEnumValueW(HKEY, DWORD, LPWSTR, LPDWORD, LPDWORD, BYTE*, LPDWORD) override { return ERROR_NO_MORE_ITEMS; }
    LONG RegQueryInfoKeyW(HKEY, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD) override
    {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    LONG RegQueryKeyLastWriteTime(HKEY key, FILETIME* lastWriteTime) override
    {
        Key* k = Resolve(key);
        if (!k) return ERROR_INVALID_HANDLE;
        // The 64-bit stamp is split into FILETIME halves: stamp 5 gives low 5 and high 0.
        lastWriteTime->dwLowDateTime = static_cast<DWORD>(k->lastWrite);
        lastWriteTime->dwHighDateTime = static_cast<DWORD>(k->lastWrite >> 32);
        return ERROR_SUCCESS;
    }

    // Counts each call of Find, that is each RegOpenKeyExW, including failed ones.
    int opens = 0;

private:
    static std::wstring Fold(std::wstring s)
    {
        // Names are lowered character by character with towlower, so "LogOptions" and "logoptions"
        // reach the same entry.
        for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
        return s;
    }
    // Any handle other than HKEY_CURRENT_USER is taken as a Key pointer handed out by open or
    // create, so only those handles are meaningful here.
    Key* Resolve(HKEY key) { return key == HKEY_CURRENT_USER ? &m_root : reinterpret_cast<Key*>(key); }
    Key* Find(HKEY key, LPCWSTR subKey)
    {
        ++opens;
        Key* k = Resolve(key);
        std::wstring path = subKey ? subKey : L"";
        std::size_t start = 0;
        // The loop runs while start <= size, so the last component is handled too. Empty parts
        // from leading, doubled or trailing backslashes are skipped, and an empty path returns the
        // starting key. For "A\\B": part "A" (start becomes 2), then part "B" (start becomes 4,
        // and the loop ends). A missing part ends the walk with null.
        while (k && start <= path.size()) {
            std::size_t end = path.find(L'\\', start);
            if (end == std::wstring::npos) end = path.size();
            std::wstring part = path.substr(start, end - start);
            if (!part.empty()) {
                auto it = k->subKeys.find(Fold(part));
                k = it == k->subKeys.end() ? nullptr : it->second.get();
            }
            start = end + 1;
        }
        return k;
    }
    // This is the same walk as Find, but each missing part is created. Only the first creation
    // records a name in `order`, so "Logging" followed by "LOGGING" leaves one child named
    // "Logging".
    Key& AtBelow(Key& parent, const std::wstring& path)
    {
        Key* key = &parent;
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find(L'\\', start);
            if (end == std::wstring::npos) end = path.size();
            std::wstring part = path.substr(start, end - start);
            if (!part.empty()) {
                auto& slot = key->subKeys[Fold(part)];
                if (!slot) {
                    slot = std::make_unique<Key>();
                    key->order.push_back(part);
                }
                key = slot.get();
            }
            start = end + 1;
        }
        return *key;
    }

    // Stands for HKEY_CURRENT_USER; every path the tests write is below it.
    Key m_root;
    std::uint64_t m_clock = 0;
};

// Fixed clock (advanced by Sleep), thread id, process id and local time.
class CFakeKernel : public ZRWinApi::CKernelApiWrapper {
public:
    // The tick moves only through Sleep, so retry loops end without real waiting, and tests can
    // count the sleeps.
    DWORD GetTickCount() override { return tick; }
    void Sleep(DWORD milliseconds) override
    {
        tick += milliseconds;
        ++sleeps;
    }
    // These fixed ids appear in the golden prefixes as "{tid: 0x1234}" and "[4242]".
    DWORD GetCurrentThreadId() override { return 0x1234; }
    DWORD GetCurrentProcessId() override { return 4242; }
    // The fields are in SYSTEMTIME order: year, month, day of week, day, hour, minute, second,
    // milliseconds. The prefix tests expect exactly this time.
    void GetLocalTime(LPSYSTEMTIME time) override { *time = SYSTEMTIME{2014, 6, 0, 29, 9, 7, 24, 0}; }

    DWORD tick = 1000;
    int sleeps = 0;
};

// A global because the sink is a plain function pointer with no context. While it is null,
// captured output is dropped.
inline std::vector<std::wstring>* g_debugLines = nullptr;
inline void CaptureDebugOutput(const std::wstring& text)
{
    if (g_debugLines) g_debugLines->push_back(text);
}

// Relative to HKEY_CURRENT_USER, which the fake registry's root stands for.
constexpr const wchar_t* kRoot = L"Software\\QM\\ZR\\Logging";

// A fresh module "TestMod" over the fake registry and kernel; the root key
// names a log file in a temporary folder.
class LogFixture : public ::testing::Test {
protected:
    // The swap members are declared after `kernel` and `registry`, so they are destroyed before
    // the fakes whose addresses they install.
    LogFixture() : m_kernelSwap(ZRWinApi::g_pKernelApi, &kernel), m_registrySwap(ZRWinApi::g_pRegistryApi, &registry)
    {
        // Source-file settings outlive every module but the last (the platform
        // layer's own module may live on in this process): start without them.
        {
            auto& block = ZRLogging::TheSettingsBlock();
            // The block's own timed lock guards the clear, as it guards the block's other users.
            std::lock_guard<ZRLogging::CSettingsBlock::CTimedLock> guard(block.mutex);
            block.sourceFileSettings.clear();
        }
        g_debugLines = &debugLines;
        // The previous sink is kept so the destructor can put it back.
        m_previousSink = ZRLogging::SetDebugOutputSink(&CaptureDebugOutput);
        logPath = ZRUtils::Utf8ToWide(temp.File("trace.log"));
        // The program's file name forms the middle of ModuleKey.
        program = ZRLogging::ProgramFileName();
        // The settings are written before any module exists. Module() creates the module lazily,
        // so a test can still change them first.
        registry.SetDword(kRoot, L"LogCategories", 0xFFF);
        registry.SetDword(kRoot, L"LogInfoDetailLevel", 15);
        registry.SetDword(kRoot, L"LogOptions", 0);
        registry.SetString(kRoot, L"LogFileName", logPath);
    }
    ~LogFixture() override
    {
        // The module is dropped before the sink is restored and `g_debugLines` is cleared, so
        // anything written while it ends still reaches this fixture's vector.
        module.reset();
        ZRLogging::SetDebugOutputSink(m_previousSink);
        g_debugLines = nullptr;
    }

    ZRLogging::CLogModule& Module()
    {
        // The module is created on first use and reads the settings then. Tests call
        // module.reset() to make the next call read changed settings.
        if (!module) module = std::make_unique<ZRLogging::CLogModule>(L"TestMod", "Jun 29 2014", "09:07:24", 30);
        return *module;
    }
    // For example "Software\\QM\\ZR\\Logging\\<program>\\TestMod".
    std::wstring ModuleKey() const { return std::wstring(kRoot) + L"\\" + program + L"\\TestMod"; }

    // The log file's lines, without their CR LF.
    std::vector<std::wstring> Lines() const
    {
        std::wstring text = ZRUtils::Utf16LEToWide(ZRTestSupport::ReadFileText(temp.File("trace.log")));
        std::vector<std::wstring> lines;
        std::size_t start = 0;
        // A final piece without CR LF still becomes a line, and a trailing CR LF adds no empty
        // line: "a\r\nb" gives {"a", "b"}, while "a\r\n" gives {"a"}.
        while (start < text.size()) {
            std::size_t end = text.find(L"\r\n", start);
            if (end == std::wstring::npos) {
                lines.push_back(text.substr(start));
                break;
            }
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    // The undecoded bytes, for byte-exact checks such as the absence of a byte order mark.
    std::string RawFile() const { return ZRTestSupport::ReadFileText(temp.File("trace.log")); }

    CFakeKernel kernel;
    CFakeRegistry registry;
    ZRTestSupport::CTempFolder temp;
    std::wstring logPath;
    std::wstring program;
    std::vector<std::wstring> debugLines;
    std::unique_ptr<ZRLogging::CLogModule> module;

private:
    ZRWinApi::CScopedApi<ZRWinApi::IKernelApi> m_kernelSwap;
    ZRWinApi::CScopedApi<ZRWinApi::IRegistryApi> m_registrySwap;
    ZRLogging::DebugOutputSink m_previousSink = nullptr;
};

}  // namespace ZRLogTest
