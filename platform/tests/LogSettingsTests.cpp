// Trace-log settings: the registry hierarchy (root, program, module, source
// file), the poll period, shared log-file records, the external monitor and
// records from several threads.
#include <algorithm>
#include <cstdlib>
#include <regex>
#include <thread>

#include "LogTestSupport.h"
#include "logging/ExtMonitor.h"
#include "platform/logging/TraceMonitor.h"
#include "platform/winapi/CRegistryApi.h"

using namespace ZRLogging;
using namespace ZRLogTest;

namespace {

// Source-file subkeys are looked up by the tag's lower-cased file name. The test keys below use
// mixed case, so the match ignores case.
constinit CLogSourceFile s_plainFile("src/Plain.cpp");
constinit CLogSourceFile s_specialFile("src/Special.cpp");
constinit CLogSourceFile s_storeFile("src/StoreSpecial.cpp");
constinit CLogSourceFile s_reReadFile("src/ReReadSpecial.cpp");
constinit CLogSourceFile s_programFile("src/ProgramSpecial.cpp");

class LogSettingsTest : public LogFixture {
protected:
    // Opens a scope for the given file and writes one record in it, so the entry and exit lines
    // surround that record.
    void Scope(const CLogSourceFile* file, DWORD flags, const wchar_t* text)
    {
        CLogFunction scope(&Module(), file, L"ZRTest::CFoo::Bar", 1);
        scope.LogSimpleString(flags, 2, text);
    }
    // Drops entry and exit lines, leaving only the records that passed the category filter.
    std::vector<std::wstring> Records() const
    {
        std::vector<std::wstring> out;
        for (auto& line : Lines())
            if (line.rfind(L"(->)", 0) != 0 && line.rfind(L"(<-)", 0) != 0) out.push_back(line);
        return out;
    }
};

TEST_F(LogSettingsTest, ProgramModuleAndSourceFileKeysOverrideInTurn)
{
    const std::wstring programKey = std::wstring(kRoot) + L"\\" + program;
    registry.SetDword(kRoot, L"LogCategories", 0xCFF);                           // errors and warnings
    registry.SetDword(programKey, L"LogInfoDetailLevel", 2);                     // program key: level 2
    registry.SetDword(ModuleKey(), L"LogCategories", 0xC4F);                     // module key: warnings, no errors
    registry.SetDword(ModuleKey() + L"\\sPeCiAl.CpP", L"LogCategories", 0xC9F);  // source file: errors, info

    // The plain file has no subkey and falls back to the module key: its error is dropped and its
    // warning written. Level-2 info passes because the program key set level 2, while level 3 is
    // dropped.
    Scope(&s_plainFile, LOG_ERROR, L"plain error");
    Scope(&s_plainFile, LOG_WARNING, L"plain warning");
    Scope(&s_plainFile, LogInfo(2), L"plain info 2");
    Scope(&s_plainFile, LogInfo(3), L"plain info 3");
    // The special file's subkey, matched despite its case, lets errors and level-2 info through
    // but not warnings. Its info line is tagged "(I2)", while the plain file's is not.
    Scope(&s_specialFile, LOG_ERROR, L"special error");
    Scope(&s_specialFile, LOG_WARNING, L"special warning");
    Scope(&s_specialFile, LogInfo(2), L"special info 2");
    // A record with no scope uses the module's own settings.
    Module().LogFormattedString(nullptr, LOG_WARNING, L"no scope warning");

    EXPECT_EQ(Records(), (std::vector<std::wstring>{L"(WN) plain warning", L"plain info 2", L"(##) special error",
                                                    L"(I2) special info 2", L"(WN) no scope warning"}));
}

// The same hierarchy through the .reg store: values written as an
// administrator would, a source-file subkey changed while the program runs.
TEST_F(LogSettingsTest, SettingsFromTheRegistryStore)
{
    // The settings live in a registry store kept in a temporary folder, and swap points
    // g_pRegistryApi at it.
    ZRTestSupport::CTempFolder hives;
    ZRWinApi::CRegistryApi store(hives.Path());
    ZRWinApi::CScopedApi<ZRWinApi::IRegistryApi> swap(ZRWinApi::g_pRegistryApi, &store);
    auto set = [&store](const std::wstring& path, const wchar_t* name, DWORD value) {
        HKEY key = nullptr;
        ASSERT_EQ(store.RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_ALL_ACCESS, &key, nullptr), 0);
        store.SetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        store.RegCloseKey(key);
    };
    HKEY root = nullptr;
    ASSERT_EQ(store.RegCreateKeyExW(HKEY_CURRENT_USER, kRoot, 0, KEY_ALL_ACCESS, &root, nullptr), 0);
    // The byte count includes the terminating null: (size + 1) wide characters.
    store.SetValue(root, L"LogFileName", REG_SZ, reinterpret_cast<const BYTE*>(logPath.c_str()),
                   static_cast<DWORD>((logPath.size() + 1) * sizeof(wchar_t)));
    store.RegCloseKey(root);
    set(kRoot, L"LogCategories", 0xC8F);
    set(ModuleKey(), L"LogCategories", 0xC4F);
    set(ModuleKey() + L"\\StoreSpecial.cpp", L"LogCategories", 0xC8F);

    Scope(&s_plainFile, LOG_ERROR, L"plain error");
    Scope(&s_plainFile, LOG_WARNING, L"plain warning");
    Scope(&s_storeFile, LOG_ERROR, L"special error");
    set(ModuleKey() + L"\\StoreSpecial.cpp", L"LogCategories", 0xC0F);
    // Moving past the poll period makes the changed subkey (0xC0F) take effect, so the error after
    // the change is dropped.
    kernel.tick += 31000;
    Scope(&s_storeFile, LOG_ERROR, L"special error after the change");
    EXPECT_EQ(Records(), (std::vector<std::wstring>{L"(WN) plain warning", L"(##) special error"}));

    // A change this process stores is read at the next record, before the
    // poll period has passed.
    set(ModuleKey(), L"LogCategories", 0xC8F);
    // There is no tick advance here, yet the module key's new value (0xC8F) is already in force.
    Module().LogFormattedString(nullptr, LOG_ERROR, L"after a stored change");
    EXPECT_EQ(Records().back(), L"(##) after a stored change");

    // Every module reads it, not only the first to record after the change.
    ZRLogging::CLogModule other(L"OtherMod", "Jun 29 2014", "09:07:24", 30);
    set(kRoot, L"LogCategories", 0xC4F);
    // The other module still reads 0xC4F, so this error is not written.
    other.LogFormattedString(nullptr, LOG_ERROR, L"other module before the change");
    set(kRoot, L"LogCategories", 0xC8F);
    // Both modules see the root change at once, with no tick advance between the store and the
    // records.
    Module().LogFormattedString(nullptr, LOG_ERROR, L"first record after the change");
    other.LogFormattedString(nullptr, LOG_ERROR, L"other module after the change");
    const std::vector<std::wstring> records = Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(std::count(records.begin(), records.end(), L"(##) other module before the change"), 0);
    EXPECT_EQ(
        std::vector<std::wstring>(records.end() - 2, records.end()),
        (std::vector<std::wstring>{L"(##) first record after the change", L"(##) other module after the change"}));
}

// touch=false writes the value without moving the key's last-write time, so after the period the
// subkey is not read again and "two" is still written. The later write moves that time, and
// "three" is dropped under 0xC0F.
TEST_F(LogSettingsTest, SourceFileSubkeyIsReReadOnlyWhenItsKeyChanged)
{
    const std::wstring special = ModuleKey() + L"\\rereadspecial.cpp";
    registry.SetDword(kRoot, L"LogCategories", 0xC8F);
    registry.SetDword(special, L"LogCategories", 0xC8F);
    registry.SetDword(special, L"LogInfoDetailLevel", 15);
    Scope(&s_reReadFile, LOG_ERROR, L"one");

    registry.SetDword(special, L"LogCategories", 0xC0F, /*touch=*/false);
    kernel.tick += 31000;
    Scope(&s_reReadFile, LOG_ERROR, L"two");  // same last-write time: not re-read

    registry.SetDword(special, L"LogInfoDetailLevel", 15);  // the key is written
    kernel.tick += 31000;
    Scope(&s_reReadFile, LOG_ERROR, L"three");
    EXPECT_EQ(Records(), (std::vector<std::wstring>{L"(##) one", L"(##) two"}));
}

// A module named like the program takes the program key as its module key. The source-file subkey
// under the program key applies, and the subkey named after the program is not read.
TEST_F(LogSettingsTest, ModuleNamedLikeTheProgramReadsTheProgramKey)
{
    const std::wstring programKey = std::wstring(kRoot) + L"\\" + program;
    registry.SetDword(kRoot, L"LogCategories", 0xC0F);
    registry.SetDword(programKey, L"LogCategories", 0xC4F);
    registry.SetDword(programKey + L"\\programspecial.cpp", L"LogCategories", 0xC8F);
    registry.SetDword(programKey + L"\\" + program, L"LogCategories", 0xC0F);  // not read: it is the program key
    // Replaces the fixture's module with one named like the program.
    module = std::make_unique<CLogModule>(program.c_str(), "Jun 29 2014", "09:07:24", 30);

    Scope(&s_plainFile, LOG_WARNING, L"plain warning");
    Scope(&s_programFile, LOG_ERROR, L"special error");
    EXPECT_EQ(Records(), (std::vector<std::wstring>{L"(WN) plain warning", L"(##) special error"}));
}

// Under the default mask, a first record leaves the module key missing. After bit 0x1000000 is
// added at the root, a fresh module's first record creates it.
TEST_F(LogSettingsTest, RootCategoryBitCreatesTheMissingModuleKey)
{
    HKEY key = nullptr;
    Scope(&s_plainFile, LOG_ERROR, L"x");
    EXPECT_NE(registry.RegOpenKeyExW(HKEY_CURRENT_USER, ModuleKey().c_str(), KEY_READ, &key), ERROR_SUCCESS);
    module.reset();
    registry.SetDword(kRoot, L"LogCategories", 0x1000FFF);
    Scope(&s_plainFile, LOG_ERROR, L"x");
    EXPECT_EQ(registry.RegOpenKeyExW(HKEY_CURRENT_USER, ModuleKey().c_str(), KEY_READ, &key), ERROR_SUCCESS);
}

// A change becomes visible only once the period has passed: with the 30-second default, 29999 ms
// is too soon and 30001 ms is enough. With 5, 4000 ms is too soon and 5001 ms is enough.
TEST_F(LogSettingsTest, SettingsAreReReadAfterThePollPeriod)
{
    struct Case {
        DWORD pollTime;  // LogParmsPollTime; 0 means 30 seconds
        DWORD waitMs;
        bool changed;
    };
    const Case cases[] = {{0, 29999, false}, {0, 30001, true}, {5, 4000, false}, {5, 5001, true}};
    for (const auto& c : cases) {
        ::unlink(temp.File("trace.log").c_str());
        module.reset();
        registry.SetDword(kRoot, L"LogParmsPollTime", c.pollTime);
        registry.SetDword(kRoot, L"LogCategories", 0xC8F);
        Scope(&s_plainFile, LOG_ERROR, L"first");
        registry.SetDword(kRoot, L"LogCategories", 0xC0F);
        kernel.tick += c.waitMs;
        Scope(&s_plainFile, LOG_ERROR, L"second");
        // 0xC0F drops errors, so when the change is read only "first" remains.
        EXPECT_EQ(Records().size(), c.changed ? 1u : 2u) << c.pollTime << " " << c.waitMs;
    }
}

// Records that write nothing (no log file, or flags the settings do not let
// through) read the store once, then again only after the poll period, which
// still brings a changed setting in.
TEST_F(LogSettingsTest, StoreIsReadOncePerPollPeriodWhetherOrNotAnythingIsWritten)
{
    struct Case {
        const wchar_t* logFileName;
        DWORD flags;
    } cases[] = {{L"", LOG_ERROR}, {nullptr, LOG_DEBUG}, {nullptr, LogInfo(9)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        module.reset();
        registry.SetString(kRoot, L"LogFileName", c.logFileName ? c.logFileName : logPath.c_str());
        registry.SetDword(kRoot, L"LogCategories", 0xC8F);
        registry.SetDword(kRoot, L"LogInfoDetailLevel", 2);
        Module().LogFormattedString(nullptr, c.flags, L"first");
        // registry.opens counts key opens in the test registry. The hundred quiet records after
        // the first must open none.
        const int opens = registry.opens;
        for (int i = 0; i < 100; ++i) Module().LogFormattedString(nullptr, c.flags, L"quiet %d", i);
        EXPECT_EQ(registry.opens, opens);

        registry.SetDword(kRoot, L"LogCategories", 0xFFF);
        registry.SetDword(kRoot, L"LogInfoDetailLevel", 15);
        registry.SetString(kRoot, L"LogFileName", logPath);
        // After the period, every category, level 15 and the log file are in force, so this record
        // is written whatever its flags.
        kernel.tick += 30001;
        Module().LogFormattedString(nullptr, c.flags, L"after the period");
        EXPECT_GT(registry.opens, opens);
        const auto records = Records();
        ASSERT_FALSE(records.empty());
        EXPECT_NE(records.back().find(L"after the period"), std::wstring::npos);
        ::unlink(temp.File("trace.log").c_str());
    }
}

TEST_F(LogSettingsTest, LogFileNameExpandsEnvironmentReferences)
{
    ::setenv("ZR_LOG_TEST_DIR", temp.Path().c_str(), 1);
    // %NAME% references in LogFileName are replaced from the environment.
    registry.SetString(kRoot, L"LogFileName", L"%ZR_LOG_TEST_DIR%/expanded.log");
    Scope(&s_plainFile, LOG_ERROR, L"x");
    ::unsetenv("ZR_LOG_TEST_DIR");
    EXPECT_TRUE(std::filesystem::exists(temp.File("expanded.log")));
}

TEST_F(LogSettingsTest, TwoModulesNamingOneFileShareItsIndentation)
{
    // Indentation follows the file: the other module's record inside this module's scope is
    // indented one level.
    registry.SetDword(kRoot, L"LogOptions", 0x200000);
    CLogModule other(L"OtherMod", "Jun 29 2014", "09:07:24", 30);
    {
        CLogFunction scope(&Module(), &s_plainFile, L"ZRTest::CFoo::Outer", 1);
        other.LogFormattedString(nullptr, LOG_WARNING, L"from the other module");
    }
    EXPECT_EQ(Lines(),
              (std::vector<std::wstring>{L"(->) CFoo::Outer", L"(WN)   from the other module", L"(<-) CFoo::Outer"}));
}

// Every call is recorded in one static list, so the test can read the calls whichever instance the
// logger made.
class CRecordingMonitor : public IExtMonitor {
public:
    static inline std::vector<std::wstring> calls;
    HRESULT Initialize(const std::wstring& p) override { return Note(L"Initialize " + p); }
    HRESULT Shutdown(const std::wstring& p) override { return Note(L"Shutdown " + p); }
    HRESULT NotifyClass(const std::wstring& p) override { return Note(L"Class " + p); }
    HRESULT NotifyEnter(const std::wstring& p) override { return Note(L"Enter " + p); }
    HRESULT NotifyExit(const std::wstring& p) override { return Note(L"Exit " + p); }

private:
    static HRESULT Note(std::wstring call)
    {
        calls.push_back(std::move(call));
        return S_OK;
    }
};

TEST_F(LogSettingsTest, ExternalMonitorOnlyFromTheBuiltInTable)
{
    const std::wstring known = L"{11111111-2222-3333-4444-555555555555}";
    // Registers a factory under this class id. The test relies on only registered ids producing a
    // monitor.
    AddKnownExtMonitorClass(known, [] { return std::unique_ptr<IExtMonitor>(new CRecordingMonitor); });
    const std::wstring programKey = std::wstring(kRoot) + L"\\" + program;

    // This id is not registered, so no monitor is made despite the flags.
    registry.SetString(programKey, L"ExtMonitorCLSID", L"{99999999-0000-0000-0000-000000000000}");
    registry.SetDword(programKey, L"ExtMonitorFlags", 7);
    CRecordingMonitor::calls.clear();
    {
        CLogFunction scope(&Module(), &s_plainFile, L"ZRTest::CFoo::Bar", 1);
    }
    EXPECT_TRUE(CRecordingMonitor::calls.empty());  // unknown class: no monitor

    registry.SetString(programKey, L"ExtMonitorCLSID", known);
    registry.SetString(programKey, L"ExtMonitorParmFile", L"");
    // Moving past the poll period makes the new class id take effect.
    kernel.tick += 31000;
    {
        CLogFunction scope(&Module(), &s_plainFile, L"ZRTest::CFoo::Bar", 1);
    }
    // Another class: the current monitor is shut down.
    registry.SetString(programKey, L"ExtMonitorCLSID", L"{00000000-0000-0000-0000-000000000000}");
    // Switching to an unregistered id shuts the current monitor down, passing the program name.
    kernel.tick += 31000;
    Module().LogFormattedString(nullptr, LOG_ERROR, L"x");
    RemoveKnownExtMonitorClass(known);
    // An empty ExtMonitorParmFile reaches Initialize as "<unknown>". With flags 7 the monitor gets
    // Class, Enter and Exit calls, while the next test, with flags 2, expects only Enter.
    EXPECT_EQ(CRecordingMonitor::calls,
              (std::vector<std::wstring>{L"Initialize <unknown>", L"Class CFoo", L"Enter CFoo::Bar",
                                         L"Exit CFoo::Bar", L"Shutdown " + program}));
}

TEST_F(LogSettingsTest, ShutdownAtTheEndTellsTheMonitorAndTracingGoesOn)
{
    const std::wstring known = L"{11111111-2222-3333-4444-666666666666}";
    AddKnownExtMonitorClass(known, [] { return std::unique_ptr<IExtMonitor>(new CRecordingMonitor); });
    const std::wstring programKey = std::wstring(kRoot) + L"\\" + program;
    registry.SetString(programKey, L"ExtMonitorCLSID", known);
    registry.SetDword(programKey, L"ExtMonitorFlags", 2);
    CRecordingMonitor::calls.clear();
    kernel.tick += 31000;
    {
        CLogFunction scope(&Module(), &s_plainFile, L"ZRTest::CFoo::Bar", 1);
    }
    // After shutdown the monitor has been told, yet the later scope still writes its lines, and
    // passing the poll period brings no new Initialize.
    ShutdownTraceMonitor();
    // Later records (destructors at exit) still trace, and bring no new monitor.
    kernel.tick += 31000;
    {
        CLogFunction scope(&Module(), &s_plainFile, L"ZRTest::CFoo::Baz", 1);
    }
    RemoveKnownExtMonitorClass(known);
    EXPECT_EQ(CRecordingMonitor::calls,
              (std::vector<std::wstring>{L"Initialize <unknown>", L"Enter CFoo::Bar", L"Shutdown " + program}));
    const auto lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"(->) CFoo::Baz"), lines.end());
}

TEST_F(LogSettingsTest, ThreadsAndModulesWritingOneFileKeepEveryLineWhole)
{
    CLogModule other(L"OtherMod", "Jun 29 2014", "09:07:24", 30);
    // Creates the fixture's module on this thread before the workers dereference it directly.
    Module();
    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            CLogModule& m = (t % 2) ? other : *module;
            for (int i = 0; i < kLines; ++i) {
                CLogFunction scope(&m, &s_plainFile, L"ZRTest::CFoo::Bar", 1);
                scope.LogFormattedString(LOG_ERROR, 2, L"thread %d line %d", t, i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto lines = Lines();
    // Four threads, two per module, each write 50 scopes of three lines: 600 lines in all. Each
    // line must match the whole pattern, so none is split or mixed with another.
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines * 3));
    for (auto& line : lines)
        EXPECT_TRUE(std::regex_match(line, std::wregex(LR"(\((->|<-)\) CFoo::Bar|\(##\) thread \d line \d+)")))
            << ZRUtils::WideToUtf8(line);
}

}  // namespace
