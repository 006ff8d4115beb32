/*
 * Tests CRegistryApi, a registry-style key and value store. Each instance takes a folder and keeps
 * its keys in text files there: user.reg for HKEY_CURRENT_USER and system.reg for
 * HKEY_LOCAL_MACHINE, as the file checks show. Each test gets a fresh CTempFolder from the
 * fixture. Helpers build byte vectors, create keys, and read a value by first asking its size with
 * a null buffer and then fetching it. Persistence is checked through a second instance on the same
 * folder, and through two forked processes writing at once. Other tests cover case-insensitive
 * names, Win32 error codes, last-write times, damaged files, and the default folder set through
 * CScopedRegistryFolder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "RegistryTestSupport.h"
#include "platform/winapi/CRegistryApi.h"
#include "platform/winapi/testing/ScopedRegistryFolder.h"

using ZRTestSupport::CTempFolder;
using ZRTestSupport::ReadFileText;
using ZRTestSupport::WriteFileText;
using ZRWinApi::CRegistryApi;

namespace {

// Copies size raw bytes, so that value data can be compared byte for byte.
std::vector<BYTE> Bytes(const void* data, size_t size)
{
    const auto* p = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(p, p + size);
}

// One extra wchar_t is taken past size for the final NUL. A string built with embedded NULs, such
// as "one\0two\0" of size 8, gives 9 characters and so ends in two NULs, as REG_MULTI_SZ needs.
std::vector<BYTE> WideBytes(const std::wstring& text)  // with the terminating NUL(s) the caller put in
{
    return Bytes(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

HKEY CreateKey(CRegistryApi& api, HKEY root, const wchar_t* path)
{
    HKEY key = nullptr;
    // EXPECT rather than ASSERT lets a helper return; on failure key stays null and the test goes
    // on.
    EXPECT_EQ(ERROR_SUCCESS, api.RegCreateKeyExW(root, path, 0, KEY_ALL_ACCESS, &key, nullptr));
    return key;
}

// Two calls are made. The first has a null buffer and learns only the size. The second fills a
// buffer of that size, and data is then cut to the size actually written.
LONG Query(CRegistryApi& api, HKEY key, const wchar_t* name, DWORD& type, std::vector<BYTE>& data)
{
    DWORD size = 0;
    LONG error = api.RegQueryValueExW(key, name, &type, nullptr, &size);
    if (error != ERROR_SUCCESS) return error;
    data.assign(size, 0);
    error = api.RegQueryValueExW(key, name, &type, data.data(), &size);
    data.resize(size);
    return error;
}

DWORD ValueCount(CRegistryApi& api, HKEY key)
{
    DWORD count = 0;
    // Only the value count is asked for; the other outputs are passed as null.
    EXPECT_EQ(ERROR_SUCCESS, api.RegQueryInfoKeyW(key, nullptr, nullptr, &count, nullptr, nullptr));
    return count;
}

class RegistryStoreTests : public ::testing::Test {
protected:
    CTempFolder m_folder;
};

}  // namespace

TEST_F(RegistryStoreTests, EveryTypeReadsBackFromTheFileInAnotherInstance)
{
    const DWORD flags = 0x4000001F;
    const unsigned long long big = 0x0123456789ABCDEFull;
    // i * 7 wraps when cast to BYTE, which gives 70 varied byte values.
    std::vector<BYTE> longBinary(70);
    for (size_t i = 0; i < longBinary.size(); ++i) longBinary[i] = static_cast<BYTE>(i * 7);
    struct Case {
        const wchar_t* name;
        DWORD type;
        std::vector<BYTE> data;
    };
    // The cases cover each value type, the empty default name, a REG_SZ of 3 characters with no
    // terminator that must come back as exactly 6 bytes, zero-length binary, and a name whose
    // quotes and backslash must survive escaping in the file.
    const Case cases[] = {
        {L"Text", REG_SZ, WideBytes(L"C:\\log \"quoted\" \x00e4\x4e2d\U0001F600")},
        {L"", REG_SZ, WideBytes(L"default value")},
        {L"TwoLines", REG_SZ, WideBytes(L"line 1\r\nline 2")},
        {L"NoTerminator", REG_SZ, Bytes(L"abc", 3 * sizeof(wchar_t))},
        {L"Expand", REG_EXPAND_SZ, WideBytes(L"%HOME%/tessfold.log")},
        {L"Multi", REG_MULTI_SZ, WideBytes(std::wstring(L"one\0two\0", 8))},
        {L"Flags", REG_DWORD, Bytes(&flags, sizeof flags)},
        {L"Long binary", REG_BINARY, longBinary},
        {L"Empty binary", REG_BINARY, {}},
        {L"Quad", REG_QWORD, Bytes(&big, sizeof big)},
        {L"Name with \"quotes\" and \\", REG_SZ, WideBytes(L"x")},
    };
    {
        // The writer lives in its own block, so it is gone before the file is read and the reader
        // instance starts.
        CRegistryApi writer(m_folder.Path());
        HKEY key = CreateKey(writer, HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging");
        for (const auto& c : cases) {
            ASSERT_EQ(ERROR_SUCCESS,
                      writer.SetValue(key, c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size())));
        }
        writer.RegCloseKey(key);
    }
    const std::string text = ReadFileText(m_folder.File("user.reg"));
    // The header must sit at offset 0. Key sections appear in brackets, a DWORD is written as 8
    // lowercase hex digits, and the empty default name is written as @.
    EXPECT_EQ(0u, text.find("Windows Registry Editor Version 5.00\n"));
    EXPECT_NE(std::string::npos, text.find("[HKEY_CURRENT_USER\\Software\\QM\\ZR\\Logging]\n"));
    EXPECT_NE(std::string::npos, text.find("\"Flags\"=dword:4000001f\n"));
    EXPECT_NE(std::string::npos, text.find("@=\"default value\"\n"));

    CRegistryApi reader(m_folder.Path());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, reader.RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging", KEY_READ, &key));
    // The count matches the table only if every name stays distinct after reading back.
    EXPECT_EQ(std::size(cases), ValueCount(reader, key));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << static_cast<int>(c.type));
        DWORD type = 0;
        std::vector<BYTE> data;
        // The value must come back with the same type and the same bytes, including an empty
        // vector for the empty binary.
        ASSERT_EQ(ERROR_SUCCESS, Query(reader, key, c.name, type, data));
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.data, data);
    }
    reader.RegCloseKey(key);
}

TEST_F(RegistryStoreTests, NamesMatchWithoutRegardToCaseAndKeepTheirFirstSpelling)
{
    CRegistryApi api(m_folder.Path());
    HKEY created = CreateKey(api, HKEY_CURRENT_USER, L"Software\\QM\\ZR");
    const DWORD one = 1;
    const DWORD two = 2;
    // The temporary vector from Bytes lives until the end of the full expression, so its data
    // pointer is still valid during the call.
    ASSERT_EQ(ERROR_SUCCESS, api.SetValue(created, L"LogCategories", REG_DWORD, Bytes(&one, 4).data(), 4));

    HKEY opened = nullptr;
    // The same key opens through a path in different case. Setting "LOGCATEGORIES" then replaces
    // the existing value rather than adding a second, so the count stays 1.
    ASSERT_EQ(ERROR_SUCCESS, api.RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\qm\\Zr", KEY_READ, &opened));
    ASSERT_EQ(ERROR_SUCCESS, api.SetValue(opened, L"LOGCATEGORIES", REG_DWORD, Bytes(&two, 4).data(), 4));
    EXPECT_EQ(1u, ValueCount(api, created));

    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_EQ(ERROR_SUCCESS, Query(api, created, L"logcategories", type, data));
    EXPECT_EQ(Bytes(&two, 4), data);

    wchar_t name[32];
    DWORD length = 32;
    // Enumeration gives back the spelling used when the value was first stored, not the later one.
    ASSERT_EQ(ERROR_SUCCESS, api.RegEnumValueW(opened, 0, name, &length, nullptr, nullptr, nullptr));
    EXPECT_STREQ(L"LogCategories", name);
    length = 32;
    ASSERT_EQ(ERROR_SUCCESS, api.RegEnumKeyExW(HKEY_CURRENT_USER, 0, name, &length));
    EXPECT_STREQ(L"Software", name);
    // The length returned counts characters without the terminator: "Software" gives 8.
    EXPECT_EQ(8u, length);

    DWORD disposition = 0;
    HKEY again = nullptr;
    ASSERT_EQ(ERROR_SUCCESS,
              api.RegCreateKeyExW(HKEY_CURRENT_USER, L"software\\QM", 0, KEY_ALL_ACCESS, &again, &disposition));
    // The disposition reports that the key already existed, even though the path's case differs.
    EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
    for (HKEY k : {created, opened, again}) api.RegCloseKey(k);
}

TEST_F(RegistryStoreTests, ErrorsFollowTheWin32Rules)
{
    CRegistryApi api(m_folder.Path());
    HKEY key = CreateKey(api, HKEY_LOCAL_MACHINE, L"System\\Ports");
    HKEY sub = CreateKey(api, key, L"Child");
    const std::wstring text = L"twelve chars";
    ASSERT_EQ(ERROR_SUCCESS,
              api.SetValue(key, L"Name", REG_SZ, WideBytes(text).data(), static_cast<DWORD>(WideBytes(text).size())));

    // Sizes: a null buffer asks, a short buffer gets ERROR_MORE_DATA and the size needed.
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, api.RegQueryValueExW(key, L"Name", &type, nullptr, &size));
    EXPECT_EQ(13 * sizeof(wchar_t), size);
    BYTE small[8];
    size = sizeof small;
    // A buffer that is too small gets ERROR_MORE_DATA, and size and type are still set, so the
    // caller can retry with the right size.
    EXPECT_EQ(ERROR_MORE_DATA, api.RegQueryValueExW(key, L"Name", &type, small, &size));
    EXPECT_EQ(13 * sizeof(wchar_t), size);
    EXPECT_EQ(REG_SZ, type);
    wchar_t name[4];
    DWORD length = 4;
    // "Name" needs 5 characters with its terminator, so a buffer of 4 is too short.
    EXPECT_EQ(ERROR_MORE_DATA, api.RegEnumValueW(key, 0, name, &length, nullptr, nullptr, nullptr));

    EXPECT_EQ(ERROR_FILE_NOT_FOUND, api.RegQueryValueExW(key, L"Missing", &type, nullptr, &size));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, api.RegDeleteValueW(key, L"Missing"));
    HKEY missing = nullptr;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, api.RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\Nope", KEY_READ, &missing));
    // The path exists only under HKEY_LOCAL_MACHINE, so the two roots are kept apart.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, api.RegOpenKeyExW(HKEY_CURRENT_USER, L"System\\Ports", KEY_READ, &missing));
    length = 4;
    // The key has one sub-key, so index 1 is already past the end.
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, api.RegEnumKeyExW(key, 1, name, &length));
    EXPECT_EQ(ERROR_ACCESS_DENIED, api.RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"System\\Ports"));  // has a sub-key
    // HKEY_CLASSES_ROOT is refused as a handle here.
    EXPECT_EQ(ERROR_INVALID_HANDLE, api.RegQueryValueExW(HKEY_CLASSES_ROOT, L"x", &type, nullptr, &size));

    // A handle outlives its deleted key.
    EXPECT_EQ(ERROR_SUCCESS, api.RegDeleteKeyW(key, L"child"));
    // The sub-key was deleted through its parent by a name in different case. The open handle
    // remains, but queries through it report ERROR_KEY_DELETED.
    EXPECT_EQ(ERROR_KEY_DELETED, api.RegQueryValueExW(sub, L"Name", &type, nullptr, &size));
    EXPECT_EQ(ERROR_SUCCESS, api.RegCloseKey(sub));
    // Closing succeeds once; after that the handle is no longer known.
    EXPECT_EQ(ERROR_INVALID_HANDLE, api.RegCloseKey(sub));
    api.RegCloseKey(key);
    // Keys under HKEY_LOCAL_MACHINE are written to system.reg.
    EXPECT_NE(std::string::npos,
              ReadFileText(m_folder.File("system.reg")).find("[HKEY_LOCAL_MACHINE\\System\\Ports]"));
}

TEST_F(RegistryStoreTests, LastWriteTimeGrowsWithEveryChangeOfTheKeyAndPersists)
{
    CRegistryApi api(m_folder.Path());
    // The two FILETIME halves are joined into one 64-bit count, so times can be compared with
    // plain operators.
    auto timeOf = [&](CRegistryApi& a, HKEY key) {
        FILETIME ft{};
        EXPECT_EQ(ERROR_SUCCESS, a.RegQueryKeyLastWriteTime(key, &ft));
        return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    };
    HKEY module = CreateKey(api, HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging\\Tessfold");
    HKEY source = CreateKey(api, module, L"main.cpp");
    const auto created = timeOf(api, source);
    EXPECT_GT(created, 130000000000000000ull);  // a wall-clock time, after 2012

    const DWORD level = 4;
    const auto moduleBefore = timeOf(api, module);
    ASSERT_EQ(ERROR_SUCCESS,
              api.SetValue(source, L"LogInfoDetailLevel", REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4));
    const auto afterSet = timeOf(api, source);
    EXPECT_GT(afterSet, created);
    EXPECT_EQ(moduleBefore, timeOf(api, module));  // a change below does not touch the parent

    // Writing the same value again still counts as a change and moves the time forward.
    ASSERT_EQ(ERROR_SUCCESS,
              api.SetValue(source, L"LogInfoDetailLevel", REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4));
    EXPECT_GT(timeOf(api, source), afterSet);  // even within one clock tick
    HKEY other = CreateKey(api, module, L"other.cpp");
    EXPECT_GT(timeOf(api, module), moduleBefore);  // a new sub-key changes the parent

    CRegistryApi reader(m_folder.Path());
    HKEY again = nullptr;
    // A second instance, opening the key by a path in different case, reads the same time, so the
    // time is kept in the file exactly.
    ASSERT_EQ(ERROR_SUCCESS, reader.RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\qm\\zr\\logging\\tessfold\\MAIN.CPP",
                                                  KEY_READ, &again));
    EXPECT_EQ(timeOf(api, source), timeOf(reader, again));
    for (HKEY k : {module, source, other}) api.RegCloseKey(k);
    reader.RegCloseKey(again);
}

TEST_F(RegistryStoreTests, TwoProcessesWritingAtOnceKeepBothChanges)
{
    constexpr int kWrites = 40;
    // Each child gets its own instance and returns 1 on the first nonzero error. It writes 40
    // values and 40 sub-keys with names such as A0 to A39 or B0 to B39, so the two children never
    // share a name.
    auto writer = [&](wchar_t prefix) {
        CRegistryApi api(m_folder.Path());
        HKEY key = nullptr;
        if (api.RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", 0, KEY_ALL_ACCESS, &key, nullptr)) return 1;
        for (DWORD i = 0; i < kWrites; ++i) {
            const std::wstring name = std::wstring(1, prefix) + std::to_wstring(i);
            if (api.SetValue(key, name.c_str(), REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4)) return 1;
            HKEY sub = nullptr;
            if (api.RegCreateKeyExW(key, name.c_str(), 0, KEY_ALL_ACCESS, &sub, nullptr)) return 1;
            api.RegCloseKey(sub);
        }
        return 0;
    };
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        // _exit ends the child without running gtest teardown or atexit handlers; the exit code
        // alone carries the writer's result.
        if (children[i] == 0) ::_exit(writer(i == 0 ? L'A' : L'B'));
    }
    for (pid_t child : children) {
        int status = 0;
        // The parent waits for each child and needs a normal exit with status 0.
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
    }
    CRegistryApi api(m_folder.Path());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, api.RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Shared", KEY_READ, &key));
    DWORD subKeys = 0;
    DWORD values = 0;
    ASSERT_EQ(ERROR_SUCCESS, api.RegQueryInfoKeyW(key, &subKeys, nullptr, &values, nullptr, nullptr));
    // 80 of each means neither process lost the other's changes when the file was written.
    EXPECT_EQ(2u * kWrites, values);
    EXPECT_EQ(2u * kWrites, subKeys);
    api.RegCloseKey(key);
}

TEST_F(RegistryStoreTests, ChangesOfAnotherInstanceAreSeenAtTheNextRead)
{
    CRegistryApi first(m_folder.Path());
    CRegistryApi second(m_folder.Path());
    HKEY a = CreateKey(first, HKEY_CURRENT_USER, L"K");
    HKEY b = nullptr;
    // The second instance opens, by lower-case name, the key that the first created.
    ASSERT_EQ(ERROR_SUCCESS, second.RegOpenKeyExW(HKEY_CURRENT_USER, L"k", KEY_READ, &b));
    for (DWORD i = 0; i < 3; ++i) {
        ASSERT_EQ(ERROR_SUCCESS, first.SetValue(a, L"V", REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4));
        DWORD type = 0;
        std::vector<BYTE> data;
        // Each write by the first instance is visible to the second at its next query, without
        // reopening the key.
        ASSERT_EQ(ERROR_SUCCESS, Query(second, b, L"v", type, data));
        EXPECT_EQ(Bytes(&i, 4), data);
    }
    first.RegCloseKey(a);
    second.RegCloseKey(b);
}

TEST_F(RegistryStoreTests, MalformedFilesNeverCrashAndKeepWhatCanBeRead)
{
    // This valid section follows each damaged prefix, and it must still be read in full however
    // the prefix is broken.
    const std::string good = "[HKEY_CURRENT_USER\\Good]\n\"Ok\"=dword:00000007\n";
    const char* damaged[] = {
        "",
        "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n",
        "[\n]\n[]\n[HKEY_CURRENT_USER\n\"x\"=dword:1\n",
        "[HKEY_CURRENT_USER\\A]\n\"unterminated=\"abc\n\"v\"=dword:123456789\n\"w\"=dword:xyz\n",
        "[HKEY_CURRENT_USER\\A]\n\"h\"=hex:zz,01\n\"h2\"=hex(:01\n\"h3\"=hex(7):01,,02\n\"h4\"=hex:01,\\\n",
        "[HKEY_LOCAL_MACHINE\\Other]\n\"x\"=\"y\"\n[-HKEY_CURRENT_USER\\Gone]\n\"z\"=-\n@\n=\n\"\n",
        "[HKEY_CURRENT_USER\\A]\n;LastWrite=99999999999999999999999\n;LastWrite=\n\"s\"=\"a\\\n",
        "\xff\xfe\x00\x01garbage\x80\x81[HKEY_CURRENT_USER\\\xc3\x28]\n\"\xe2\x82\"=\"\xf0\x9f\"\n",
    };
    // A key path of 100000 components tests that a very deep key is handled.
    std::string deep = "[HKEY_CURRENT_USER";
    for (int i = 0; i < 100000; ++i) deep += "\\k";
    deep += "]\n\"v\"=dword:1\n";
    std::vector<std::string> prefixes(std::begin(damaged), std::end(damaged));
    prefixes.push_back(deep);
    for (const std::string& prefix : prefixes) {
        SCOPED_TRACE(prefix.substr(0, 80));
        // A newline separates the prefix from the good section, so the section starts on a line of
        // its own.
        WriteFileText(m_folder.File("user.reg"), prefix + "\n" + good);
        CRegistryApi api(m_folder.Path());
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, api.RegOpenKeyExW(HKEY_CURRENT_USER, L"Good", KEY_READ, &key));
        DWORD type = 0;
        std::vector<BYTE> data;
        const DWORD seven = 7;
        EXPECT_EQ(ERROR_SUCCESS, Query(api, key, L"Ok", type, data));
        EXPECT_EQ(Bytes(&seven, 4), data);
        api.RegCloseKey(key);
    }

    // Random damage of a valid file: every read answers, nothing crashes.
    std::string valid;
    {
        CRegistryApi api(m_folder.Path());
        HKEY key = CreateKey(api, HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging\\Tessfold");
        // Binary data, a string with escapes and a multi-string give the random edits a mix of
        // syntax to damage.
        std::vector<BYTE> blob(60, 0xA5);
        api.SetValue(key, L"Blob", REG_BINARY, blob.data(), static_cast<DWORD>(blob.size()));
        api.SetValue(key, L"Name", REG_SZ, WideBytes(L"x\\y\"z").data(),
                     static_cast<DWORD>(WideBytes(L"x\\y\"z").size()));
        api.SetValue(key, L"Multi", REG_MULTI_SZ, WideBytes(L"a").data(), static_cast<DWORD>(WideBytes(L"a").size()));
        api.RegCloseKey(key);
        valid = ReadFileText(m_folder.File("user.reg"));
    }
    // The fixed seed makes the same damage repeat on every run.
    std::mt19937 random(12345);
    for (int round = 0; round < 300; ++round) {
        std::string text = valid;
        // There are 1 to 8 edits. Each either overwrites a byte, erases 1 to 10 characters, or
        // inserts one of the 10 syntax characters in the literal.
        const int edits = 1 + static_cast<int>(random() % 8);
        // The check on empty text stops the loop before a modulo by zero.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text[at] = static_cast<char>(random()); break;
            case 1: text.erase(at, 1 + random() % 10); break;
            default: text.insert(at, 1, "[]\"\\=,:\n@;"[random() % 10]); break;
            }
        }
        WriteFileText(m_folder.File("user.reg"), text);
        CRegistryApi api(m_folder.Path());
        HKEY key = nullptr;
        // Damage may lose the key altogether, so values are read only when opening returns 0,
        // which is ERROR_SUCCESS.
        if (api.RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QM\\ZR\\Logging\\Tessfold", KEY_READ, &key) == 0) {
            wchar_t name[64];
            BYTE data[256];
            for (DWORD i = 0;; ++i) {
                // Both sizes are reset on each pass, because the call overwrites them.
                DWORD length = 64;
                DWORD size = sizeof data;
                const LONG error = api.RegEnumValueW(key, i, name, &length, nullptr, data, &size);
                if (error == ERROR_NO_MORE_ITEMS) break;
                // Every index before ERROR_NO_MORE_ITEMS must answer with success, or with
                // ERROR_MORE_DATA for data too large for the buffers.
                ASSERT_TRUE(error == ERROR_SUCCESS || error == ERROR_MORE_DATA);
            }
            api.RegCloseKey(key);
        }
    }
}

TEST_F(RegistryStoreTests, DefaultInstanceFollowsTheRegistryFolderVariable)
{
    // While this object is in place, a default-constructed instance uses the temporary folder, as
    // GetFolder shows.
    ZRWinApi::CScopedRegistryFolder registry(m_folder.Path());
    CRegistryApi api;
    EXPECT_EQ(m_folder.Path(), api.GetFolder());
    HKEY key = CreateKey(api, HKEY_LOCAL_MACHINE, L"Here");
    api.RegCloseKey(key);
    registry.Restore();
    // The key under HKEY_LOCAL_MACHINE lands in that folder's system.reg.
    EXPECT_NE(std::string::npos, ReadFileText(m_folder.File("system.reg")).find("[HKEY_LOCAL_MACHINE\\Here]"));
}
