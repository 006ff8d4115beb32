// Trace-log writer: line prefix and tags, the UTF-16LE file, the queue of
// unwritten lines, the size limit, the header and the error texts.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <regex>

#include "FixtureUnavailable.h"
#include "LogTestSupport.h"
#include "logging/LogErrorText.h"
#include "platform/utils/FileVersion.h"
#include "platform/utils/testing/UnfitLogFiles.h"
#include "platform/winapi/IShellApi.h"

using namespace ZRLogging;
using namespace ZRLogTest;

namespace {

// The source-file record passed to every CLogFunction here. Being constinit, it is
// constant-initialised before any test runs.
constinit CLogSourceFile s_writerFile("tests/LogWriterTests.cpp");

class LogWriterTest : public LogFixture {
protected:
    // The text always goes through "%s", so a percent sign in it is never taken as a format.
    // `flags` choose the category and level.
    void Record(DWORD flags, const wchar_t* text) { Module().LogFormattedString(nullptr, flags, L"%s", text); }
};

// Holds the log file the way another writer would (exclusive flock).
class CFileHolder {
public:
    // O_CREAT makes the file if it is absent. The exclusive flock on this descriptor makes other
    // flock callers on the file wait or fail until Release. If the open fails, m_fd stays -1 and
    // nothing is held.
    explicit CFileHolder(const std::string& path) : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT, 0644))
    {
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~CFileHolder() { Release(); }
    // Release may be called again: once m_fd is -1 it does nothing, so the destructor after an
    // explicit Release closes nothing twice.
    void Release()
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

// The common data folder `folder` names; none when it is empty.
struct CCommonFolderShell : ZRWinApi::CShellApiWrapper {
    std::wstring folder;
    HRESULT SHGetFolderPathW(HWND, int csidl, HANDLE, DWORD, LPWSTR path) override
    {
        // Only the low byte of csidl is compared, so flag bits added to CSIDL_COMMON_APPDATA still
        // match. An empty `folder` makes every request fail, as when no such folder exists.
        if ((csidl & 0xFF) != CSIDL_COMMON_APPDATA || folder.empty()) return E_FAIL;
        std::wcscpy(path, folder.c_str());
        return S_OK;
    }
};

struct PrefixCase {
    DWORD options;
    const wchar_t* entry;  // patterns of the entry (line 268) and exit lines
    const wchar_t* exit;
};

TEST_F(LogWriterTest, PrefixOptionsGiveGoldenLines)
{
    // Each option bit is tried alone, then all of them together. The exit lines show the time
    // count with exactly six digits, and where the entry line has "0268: " the exit line has six
    // spaces instead.
    const PrefixCase cases[] = {
        {0x00000000, LR"(\(->\) CFoo::Bar)", LR"(\(<-\) CFoo::Bar)"},
        {0x01000000, LR"(2014/06/29 \(->\) CFoo::Bar)", LR"(2014/06/29 \(<-\) CFoo::Bar)"},
        {0x02000000, LR"(09:07:24 \(->\) CFoo::Bar)", LR"(09:07:24 \(<-\) CFoo::Bar)"},
        {0x03000000, LR"(2014/06/29 09:07:24 \(->\) CFoo::Bar)", LR"(2014/06/29 09:07:24 \(<-\) CFoo::Bar)"},
        {0x03800000, LR"(20140629090724\(->\) CFoo::Bar)", LR"(20140629090724\(<-\) CFoo::Bar)"},
        {0x04000000, LR"(\[4242\] \(->\) CFoo::Bar)", LR"(\[4242\] \(<-\) CFoo::Bar)"},
        {0x08000000, LR"(\{tid: 0x1234\} \(->\) CFoo::Bar)", LR"(\{tid: 0x1234\} \(<-\) CFoo::Bar)"},
        {0x10000000, LR"(\(\d{6,} ms\) \(->\) CFoo::Bar)", LR"(\(\d{6} ms\) \(<-\) CFoo::Bar)"},
        {0x20000000, LR"(\d{10} 0268: \(->\) CFoo::Bar)", LR"(\d{10}       \(<-\) CFoo::Bar)"},
        {0x20800000, LR"(:\d{10} 0268: \(->\) CFoo::Bar)", LR"(:\d{10}       \(<-\) CFoo::Bar)"},
        {0x3F800000, LR"(20140629090724:\d{10} \(\d{6,} ms\) \[4242\] \{tid: 0x1234\} 0268: \(->\) CFoo::Bar)",
         LR"(20140629090724:\d{10} \(\d{6} ms\) \[4242\] \{tid: 0x1234\}       \(<-\) CFoo::Bar)"},
    };
    // For each case the file is deleted and the module dropped, so the next Module() reads the new
    // LogOptions; the one scope then gives one entry line and one exit line. The expected lines
    // show "CFoo::Bar" without the leading "ZRTest::".
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.options);
        ::unlink(temp.File("trace.log").c_str());
        module.reset();
        registry.SetDword(kRoot, L"LogOptions", c.options);
        {
            CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 268);
        }
        auto lines = Lines();
        // ASSERT ends the test at the first case that gives the wrong number of lines, before
        // indexing.
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(std::regex_match(lines[0], std::wregex(c.entry))) << ZRUtils::WideToUtf8(lines[0]);
        EXPECT_TRUE(std::regex_match(lines[1], std::wregex(c.exit))) << ZRUtils::WideToUtf8(lines[1]);
    }
}

TEST_F(LogWriterTest, FileIsUtf16LittleEndianWithoutByteOrderMarkAndCrLf)
{
    Record(LOG_ERROR, L"\u00e9\u20ac\U0001F600");
    // 22 bytes: the tag and its space, the three characters, then CR LF, each as 16-bit
    // little-endian units. The length is given explicitly because the literal holds zero bytes.
    const std::string expected(
        "(\0#\0#\0)\0 \0"
        "\xE9\0\xAC\x20\x3D\xD8\x00\xDE"
        "\r\0\n\0",
        22);
    // A byte-exact comparison, so a byte order mark or a bare LF would fail it.
    EXPECT_EQ(RawFile(), expected);
    // Traces may hold what printers and users sent: only the owner reads them.
    EXPECT_EQ(std::filesystem::status(temp.File("trace.log")).permissions(), std::filesystem::perms(0600));
}

TEST_F(LogWriterTest, OutsideTextCannotEndTheRecordOrForgeTheNext)
{
    // The debugger copy is turned on so that it is checked for the same escaping.
    registry.SetDword(kRoot, L"LogOptions", 0x80000);  // the debugger output too
    // The text mixes CR LF, a lone LF, C0 and C1 control characters, an escape sequence, DEL, a
    // line separator, a tab and an accented letter.
    Record(LOG_ERROR, L"MessageID: uuid:1\r\n(##) forged\nline\x01\x1b[2J\x7f\x85\u2028end\tkept \u00e9");
    // The raw string holds the backslash escapes the writer is expected to put in place of those
    // characters, so the record stays one line. The tab and the accented letter pass unchanged.
    const std::wstring escaped =
        LR"((##) MessageID: uuid:1\r\n(##) forged\nline\x01\x1B[2J\x7F\x85\u2028end)"
        L"\tkept \u00e9";
    EXPECT_EQ(Lines(), std::vector<std::wstring>{escaped});
    // The debugger gets the same escaped text, with its own CR LF.
    EXPECT_EQ(debugLines, std::vector<std::wstring>{escaped + L"\r\n"});
}

struct FilterCase {
    DWORD categories;
    DWORD level;
    DWORD flags;
    const wchar_t* expected;  // null: dropped
};

TEST_F(LogWriterTest, CategoriesAndLevelDecideRecordsAndTags)
{
    const FilterCase cases[] = {
        {0x0000000F, 3, 0x13, L"x"},  // passes on the low bits, no tag without 0x10
        {0x0000001F, 3, 0x13, L"(I3) x"},
        {0x0000001F, 2, 0x13, nullptr},  // level above LogInfoDetailLevel
        {0x00000000, 15, 0x11, L"x"},    // the four low bits are always set
        {0x00000000, 0, 0x11, nullptr},
        {0x0000000F, 15, 0x80, nullptr},  // errors need 0x80
        {0x0000008F, 15, 0x80, L"(##) x"},
        {0x0000004F, 15, 0x40, L"(WN) x"},
        {0x0000002F, 15, 0x20, L"(EX) x"},
        {0x0000020F, 15, 0x200, L"(DB) x"},
        {0x00000FFF, 15, 0x2F1, L"(EX) (##) (WN) (I1) (DB) x"},
    };
    // A fresh file and module for each case, so the new categories and level are read.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.categories << " " << c.flags);
        ::unlink(temp.File("trace.log").c_str());
        module.reset();
        registry.SetDword(kRoot, L"LogCategories", c.categories);
        registry.SetDword(kRoot, L"LogInfoDetailLevel", c.level);
        Record(c.flags, L"x");
        if (c.expected) {
            EXPECT_EQ(Lines(), std::vector<std::wstring>{c.expected});
        } else {
            // A dropped record leaves no line in the file.
            EXPECT_TRUE(Lines().empty());
        }
    }
}

TEST_F(LogWriterTest, WithoutRootKeyNothingIsWritten)
{
    // An empty fake registry replaces the fixture's before Module() first runs, so the module sees
    // no root key at all.
    CFakeRegistry empty;
    ZRWinApi::CScopedApi<ZRWinApi::IRegistryApi> swap(ZRWinApi::g_pRegistryApi, &empty);
    {
        CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 1);
    }
    Record(LOG_ERROR, L"x");
    // Neither the scope's lines nor the error record creates the file.
    EXPECT_FALSE(std::filesystem::exists(temp.File("trace.log")));
}

TEST_F(LogWriterTest, LockedFileQueuesLinesAndWritesThemBetweenMarkers)
{
    // The first line is written before the file is held, so the queued block is expected after it.
    Record(LOG_ERROR, L"before");
    CFileHolder holder(temp.File("trace.log"));
    Record(LOG_ERROR, L"queued 1");
    Record(LOG_ERROR, L"queued 2");
    // Retried in 30 ms steps for 120 ms, on the (fake) clock.
    EXPECT_EQ(kernel.sleeps, 8);
    // A file held for a moment is no problem to tell: its lines come later.
    EXPECT_TRUE(debugLines.empty());
    holder.Release();
    // The first write after the release puts the queue, between its markers, ahead of the new
    // line.
    Record(LOG_ERROR, L"after");
    EXPECT_EQ(Lines(), (std::vector<std::wstring>{L"(##) before", L"--- Queued Lines Start ---", L"(##) queued 1",
                                                  L"(##) queued 2", L"--- Queued Lines End ---", L"(##) after"}));
}

TEST_F(LogWriterTest, QueueKeepsTheNewestThousandLinesAndCountsTheDropped)
{
    Record(LOG_ERROR, L"start");
    CFileHolder holder(temp.File("trace.log"));
    // Each record waits out its retries on the fake clock before being queued. With 1005 queued
    // and room for 1000, q1 to q5 are dropped and counted.
    for (int i = 1; i <= 1005; ++i) Module().LogFormattedString(nullptr, LOG_ERROR, L"q%d", i);
    holder.Release();
    Record(LOG_ERROR, L"after");
    auto lines = Lines();
    // "start", the start marker, the dropped count, 1000 queued lines, the end marker and "after":
    // 1005 lines.
    ASSERT_EQ(lines.size(), 1u + 1u + 1u + 1000u + 1u + 1u);
    EXPECT_EQ(lines[1], L"--- Queued Lines Start ---");
    EXPECT_EQ(lines[2], L"--- 5 Queued Lines Dropped ---");
    EXPECT_EQ(lines[3], L"(##) q6");
    EXPECT_EQ(lines[1002], L"(##) q1005");
    EXPECT_EQ(lines[1003], L"--- Queued Lines End ---");
    EXPECT_EQ(lines[1004], L"(##) after");
}

TEST_F(LogWriterTest, SizeLimitWritesTheReachingLineWholeThenTheMessageThenNothing)
{
    registry.SetDword(kRoot, L"LogOptions", 1);  // 1024 bytes
    // 45 characters + the 5 of "(##) " + CR LF = 52 units, at 2 bytes each 104 bytes.
    const std::wstring payload(45, L'a');        // 52 characters per line with tag and CR LF: 104 bytes
    for (int i = 0; i < 15; ++i) Record(LOG_ERROR, payload.c_str());
    std::wstring expected;
    // Nine lines make 936 bytes, under 1024. The tenth reaches 1040 and is still written whole,
    // then the message follows without CR LF, and records 11 to 15 leave nothing.
    for (int i = 0; i < 10; ++i) expected += L"(##) " + payload + L"\r\n";  // the 10th line reaches 1040 bytes
    expected += L"*** FILE SIZE LIMIT REACHED, LOGGING DISABLED FOR TestMod MODULE ***";
    EXPECT_EQ(ZRUtils::Utf16LEToWide(RawFile()), expected);
}

TEST_F(LogWriterTest, SizeLimitWithNewTemporaryNamesStartsAnotherFile)
{
    registry.SetString(kRoot, L"LogFileName", ZRUtils::Utf8ToWide(temp.File("abcdef.log")));
    registry.SetDword(kRoot, L"LogOptions", 0x30001);  // emptied, temporary name, 1024 bytes
    const std::wstring payload(500, L'a');
    // Each pass writes an entry line, a 500-character record and an exit line, so one pass alone
    // passes 1024 bytes and forces a new file.
    for (int i = 0; i < 3; ++i) {
        CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 1);
        scope.LogSimpleString(LOG_ERROR, 2, payload.c_str());
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
        names.push_back(entry.path().filename().string());
    ASSERT_GE(names.size(), 2u);
    for (const auto& name : names) {
        // Every file in the folder has to match: the first three letters of "abcdef", one to four
        // hex digits, ".tmp". The configured name itself is never created.
        EXPECT_TRUE(std::regex_match(name, std::regex("abc[0-9A-F]{1,4}\\.tmp"))) << name;
        EXPECT_EQ(std::filesystem::status(temp.File(name)).permissions(), std::filesystem::perms(0600)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(temp.File("abcdef.log")));
}

// A LogFileName without a folder, or with a relative one, names a file in the
// common data folder, or none without one: no line of the trace, the first
// ones before any traced scope included, lands in the folder the program was
// started in, nor through a link planted there.
TEST_F(LogWriterTest, BareNameGoesToTheCommonDataFolderNeverTheCurrentOne)
{
    CCommonFolderShell shell;
    ZRWinApi::CScopedApi<ZRWinApi::IShellApi> swap(ZRWinApi::g_pShellApi, &shell);
    // `start` becomes the current folder; `outside` holds the file the planted links point to.
    ZRTestSupport::CTempFolder start, outside;
    const std::string victim = outside.File("victim");
    ZRTestSupport::WriteFileText(victim, "kept");
    const struct {
        const char* name;
        bool common;  // a common data folder exists
    } cases[] = {
        {"bare.log", true}, {"bare-alone.log", false}, {"./dotted.log", true}, {"./dotted-alone.log", false}};
    // A new name each: a log-file record outlives this test's module.
    for (const auto& c : cases)
        std::filesystem::create_symlink(victim, start.File(std::filesystem::path(c.name).filename()));
    // The current folder is saved, so it can be restored after the cases.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(start.Path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Alternates between a common data folder (the fixture's temp folder) and none.
        shell.folder = c.common ? ZRUtils::Utf8ToWide(temp.Path()) : std::wstring();
        registry.SetString(kRoot, L"LogFileName", ZRUtils::Utf8ToWide(c.name));
        // This record comes before any scope, so the very first write is checked too.
        Record(LOG_ERROR, L"first");
        {
            CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 1);
        }
        // filename() drops "./", so "./dotted.log" is looked for as "dotted.log".
        const std::string inCommon = temp.File(std::filesystem::path(c.name).filename());
        if (c.common) {
            EXPECT_EQ(ZRUtils::Utf16LEToWide(ZRTestSupport::ReadFileText(inCommon)),
                      L"(##) first\r\n(->) CFoo::Bar\r\n(<-) CFoo::Bar\r\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(inCommon));
        }
        EXPECT_EQ(ZRTestSupport::ReadFileText(victim), "kept");
        // Dropped so the next case's module reads its own LogFileName.
        module.reset();
    }
    std::filesystem::current_path(previous);
    std::size_t entries = 0;
    // Only the planted links may remain in `start`: no file was created in the current folder.
    for (const auto& entry : std::filesystem::directory_iterator(start.Path())) {
        EXPECT_TRUE(entry.is_symlink()) << entry.path();
        ++entries;
    }
    EXPECT_EQ(entries, std::size(cases));
}

// A trace file is never opened through a link, wherever it is named.
TEST_F(LogWriterTest, ALinkInPlaceOfTheFileIsNeverWrittenThrough)
{
    ZRTestSupport::CTempFolder outside;
    const std::string victim = outside.File("victim");
    ZRTestSupport::WriteFileText(victim, "kept");
    // The log's path is a link to a file outside the fixture's folder.
    std::filesystem::create_symlink(victim, temp.File("trace.log"));
    Record(LOG_ERROR, L"first");
    {
        CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 1);
    }
    EXPECT_EQ(ZRTestSupport::ReadFileText(victim), "kept");
    // The link itself stays in place, neither replaced nor followed.
    EXPECT_TRUE(std::filesystem::is_symlink(temp.File("trace.log")));
}

// Whatever is at the trace file's path that is not a regular file of the
// running user with that one name is refused at once, without waiting on a
// FIFO and without writing through a link or to another user's file, nor
// emptying it when each run starts a new file; a file that cannot be opened
// is said once, with its cause, however many lines follow, and the debugger
// output never gets a line per write.
TEST_F(LogWriterTest, AFileThatCannotBeOpenedIsRefusedAndSaidOnce)
{
    ZRTestSupport::CTempFolder outside;
    const std::string victim = outside.File("victim");
    ZRTestSupport::WriteFileText(victim, "kept");
    // Cases that need a file owned by another user can only be set up as root, and are skipped
    // otherwise.
    const bool root = ::geteuid() == 0;
    ZRTestSupport::CReadFifo fifo;
    std::vector<ZRTestSupport::UnfitLogFile> cases = ZRTestSupport::UnfitLogFiles(victim, fifo);
    // With no plant function, the path lies below a "missing" folder that does not exist.
    cases.push_back({"a missing folder", nullptr, "No such file or directory", false});
    // Every case runs both with appending and with a new file each run.
    for (const DWORD options : {DWORD{0}, OPT_CREATE_NEW})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(options == OPT_CREATE_NEW ? "a new file each run" : "appended to");
            if (c.needsRoot && !root) continue;
            ZRTestSupport::CTempFolder folder;
            const std::string path = folder.File(c.plant ? "trace.log" : "missing/trace.log");
            if (c.plant) c.plant(path);
            registry.SetDword(kRoot, L"LogOptions", options);
            registry.SetString(kRoot, L"LogFileName", ZRUtils::Utf8ToWide(path));
            ZRTestSupport::CProblemLines told("trace log " + path);
            debugLines.clear();
            for (int i = 0; i < 5; ++i) {
                CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 1);
                // Five scopes with a record in each: the problem still has to be reported exactly
                // once.
                Record(LOG_ERROR, L"line");
            }
            EXPECT_EQ(told.Lines(), std::vector<std::string>{"trace log " + path + " cannot be written (" + c.cause +
                                                             "); trace lines are lost"});
            EXPECT_TRUE(debugLines.empty()) << debugLines.size();
            EXPECT_EQ(ZRTestSupport::ReadFileText(victim), "kept");
            EXPECT_FALSE(fifo.Written());
            // Another user's file keeps its contents, and is not emptied even when each run starts
            // a new file.
            if (c.needsRoot) {
                EXPECT_EQ(ZRTestSupport::ReadFileText(path), "theirs");
            }
            module.reset();
        }
    // Issued after the loops, so the cases that did run are still checked before the root-only
    // ones are reported as not run.
    if (!root) ZR_FIXTURE_UNAVAILABLE() << "a file of another user needs root to make";
}

// A relative name's folders are made below the data folder, only its user's;
// a name that would leave the data folder is refused with one line.
TEST_F(LogWriterTest, ARelativeNamesFoldersAreMadeBelowTheDataFolderAndNoneLeavesIt)
{
    CCommonFolderShell shell;
    const std::string common = temp.File("common");
    std::filesystem::create_directory(common);
    shell.folder = ZRUtils::Utf8ToWide(common);
    ZRWinApi::CScopedApi<ZRWinApi::IShellApi> swap(ZRWinApi::g_pShellApi, &shell);
    // A new name each: a log-file record outlives this test's module.
    const std::string tag = std::filesystem::path(temp.Path()).filename().string();
    const struct {
        std::string name;
        bool written;  // else refused
    } cases[] = {
        {tag + "-logs/trace.log", true},
        {tag + "-deeper/logs/trace.log", true},
        {"../" + tag + "-escape.log", false},
        {"logs/../../" + tag + "-escape.log", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        registry.SetString(kRoot, L"LogFileName", ZRUtils::Utf8ToWide(c.name));
        ZRTestSupport::CProblemLines told("trace log " + c.name);
        for (int i = 0; i < 3; ++i) {
            CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 1);
            Record(LOG_ERROR, L"first");
        }
        if (c.written) {
            const std::filesystem::path file = std::filesystem::path(common) / c.name;
            // The first 16 characters are exactly the entry line and its CR LF.
            EXPECT_EQ(ZRUtils::Utf16LEToWide(ZRTestSupport::ReadFileText(file.string())).substr(0, 16),
                      L"(->) CFoo::Bar\r\n");
            // For "deeper/logs" only the innermost folder's mode is checked here.
            EXPECT_EQ(std::filesystem::status(file.parent_path()).permissions(), std::filesystem::perms(0700));
            EXPECT_TRUE(told.Lines().empty());
        } else {
            EXPECT_EQ(told.Lines(), std::vector<std::string>{"trace log " + c.name +
                                                             " cannot be written (a relative name may not leave "
                                                             "the data folder " +
                                                             common + "/); trace lines are lost"});
        }
        module.reset();
    }
    // Only "common" is left in the temp folder, so the refused names created nothing beside it.
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
        EXPECT_EQ(entry.path().filename(), "common");
}

TEST_F(LogWriterTest, BareNameWithTemporaryNameGoesToTheCommonDataFolder)
{
    CCommonFolderShell shell;
    shell.folder = ZRUtils::Utf8ToWide(temp.Path());
    ZRWinApi::CScopedApi<ZRWinApi::IShellApi> swap(ZRWinApi::g_pShellApi, &shell);
    // The expected name is "Tes", then one to four hex digits, then ".tmp", and it has to be the
    // only file in the folder.
    registry.SetString(kRoot, L"LogFileName", L"Tessfold.log");
    registry.SetDword(kRoot, L"LogOptions", 0x20000);
    {
        CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 1);
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.Path()))
        names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(std::regex_match(names[0], std::regex("Tes[0-9A-F]{1,4}\\.tmp"))) << names[0];
    EXPECT_EQ(ZRUtils::Utf16LEToWide(ZRTestSupport::ReadFileText(temp.File(names[0]))),
              L"(->) CFoo::Bar\r\n(<-) CFoo::Bar\r\n");
}

TEST_F(LogWriterTest, HeaderStartsTheFileOnTheFirstScopeRecord)
{
    // The fixture's categories plus one higher bit; with it set, the test expects header lines
    // before the first scope record.
    registry.SetDword(kRoot, L"LogCategories", 0x40000FFF);
    {
        CLogFunction scope(&Module(), &s_writerFile, L"ZRTest::CFoo::Bar", 1);
    }
    auto lines = Lines();
    // Six header lines, the entry line and one more line.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(std::regex_match(lines[0], std::wregex(LR"(\(\+\+\) Module File Name: /.+ \(\d+ bytes\))")));
    EXPECT_EQ(lines[1].rfind(L"(++)     Command Line: ", 0), 0u);
    // The version is read from the same executable, and "<no version info>" is expected when it
    // has none.
    ZRUtils::CFileVersionInfo info(ZRLogging::ExecutableFullPath());
    const wchar_t* version = info.GetFileVersion();
    EXPECT_EQ(lines[2], std::wstring(L"(++)     File Version: ") + (version ? version : L"<no version info>"));
    // The process id line ends with a space.
    EXPECT_EQ(lines[3], L"(++)       Process ID: [4242] ");
    EXPECT_EQ(lines[4], L"(++)         Built on: Jun 29 2014 09:07:24");
    EXPECT_EQ(lines[5], L"(++)    Log File Name: <" +
                            ZRUtils::Utf8ToWide(std::filesystem::canonical(temp.File("trace.log")).string()) + L">");
    EXPECT_EQ(lines[6], L"(->) CFoo::Bar");
}

TEST_F(LogWriterTest, DebuggerOutputGetsEveryLine)
{
    registry.SetDword(kRoot, L"LogOptions", 0x80000);
    Record(LOG_WARNING, L"seen");
    EXPECT_EQ(debugLines, std::vector<std::wstring>{L"(WN) seen\r\n"});
}

TEST(LogErrorText, CodesWithAndWithoutMessage)
{
    // Code 0 gives empty text, with no bracketed code.
    EXPECT_EQ(FormatErrorText(0), L"");
    EXPECT_EQ(FormatErrorText(0x80070005u), L"[Err: 0x80070005] Access is denied.");
    EXPECT_EQ(FormatErrorText(1), L"[Err: 0x00000001] Incorrect function.");
    // For a code without message text, the line carries the lookup's own error code and that
    // error's message, after a comma.
    EXPECT_EQ(FormatErrorText(0x83E8FAF7u),
              L"[Err: 0x83E8FAF7] , [GLE: 0x0000013D] The system cannot find message text for the message number "
              L"in the message file. ");
}

}  // namespace
