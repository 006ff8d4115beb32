/*
 * Exercises CIniFile and the profile-string functions on a file in a temporary folder. Reads
 * follow the profile rules: sections and keys match without case, matching quotes are stripped,
 * padding is trimmed, and the first section or key of a name wins. The tests also cover numbers
 * and flags, long values, buffer truncation and defaults, writes that keep the other lines, UTF-8
 * paths and values, and two processes writing one file. Each test gets a fresh folder, and SetUp
 * points the fixture's CIniFile at config.ini inside it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "RegistryTestSupport.h"
#include "platform/utils/IniFile.h"
#include "platform/utils/StringUtils.h"
#include "utils/ProfileFile.h"

using ZRTestSupport::CTempFolder;
using ZRTestSupport::ReadFileText;
using ZRTestSupport::WriteFileText;
using ZRUtils::CIniFile;

namespace {

// Each line targets one rule. Unbalanced quotes are kept as they are. NoEquals and Empty read as
// not found, and only the first Twice counts. The lower-case [deviceinfo] repeats a section name,
// so its key is never seen. The line that starts with ';' is a comment.
const char kSample[] =
    "; settings\n"
    "[DeviceInfo]\n"
    "ModelName = \"Printer X\"\n"
    "Quoted='single'\n"
    "Unbalanced=\"open'\n"
    "  Padded   =   padded value   \n"
    "NoEquals\n"
    "Empty=\n"
    "Number=12abc\n"
    "Letters=abc\n"
    "Zero=0\n"
    "Negative=-5\n"
    "Flag=TRUE\n"
    "Answer=yes\n"
    "Twice=first\n"
    "Twice=second\n"
    "[deviceinfo]\n"
    "Other=in the second section\n"
    "[Directories]\n"
    ";DataFolder=/commented\n";

class IniFileTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the path is set here; the file does not exist until a test writes it or a write
        // creates it.
        m_path = m_folder.File("config.ini");
        m_ini.SetFilePath(ZRUtils::Utf8ToWide(m_path));
    }
    CTempFolder m_folder;
    std::string m_path;
    CIniFile m_ini;
};

}  // namespace

TEST_F(IniFileTests, ReadsValuesByTheProfileRules)
{
    WriteFileText(m_path, kSample);
    struct Case {
        const wchar_t* section;
        const wchar_t* key;
        bool found;
        const wchar_t* value;
    };
    const Case cases[] = {
        {L"DeviceInfo", L"ModelName", true, L"Printer X"},
        {L"DEVICEINFO", L"modelname", true, L"Printer X"},
        {L"DeviceInfo", L"Quoted", true, L"single"},
        {L"DeviceInfo", L"Unbalanced", true, L"\"open'"},
        {L"DeviceInfo", L"Padded", true, L"padded value"},
        {L"DeviceInfo", L"NoEquals", false, L""},
        {L"DeviceInfo", L"Empty", false, L""},
        {L"DeviceInfo", L"Twice", true, L"first"},
        {L"DeviceInfo", L"Other", false, L""},  // only the first section of a name counts
        {L"Directories", L"DataFolder", false, L""},
        {L"Missing", L"ModelName", false, L""},
    };
    // A configuration file's reader finds the same values.
    CIniFile safe;
    // RequireSafeFile is set before the path, and the same cases then run through both objects.
    safe.RequireSafeFile();
    safe.SetFilePath(ZRUtils::Utf8ToWide(m_path));
    for (const CIniFile* ini : {&m_ini, &safe}) {
        SCOPED_TRACE(ini == &safe ? "configuration file" : "profile functions");
        for (const auto& c : cases) {
            SCOPED_TRACE(ZRUtils::WideToUtf8(c.key));
            // The value starts as "unchanged", so a miss is seen to set it to empty rather than
            // leave it.
            std::wstring value = L"unchanged";
            EXPECT_EQ(c.found, ini->GetString(c.section, c.key, value));
            EXPECT_EQ(c.value, value);
        }
    }
    ZRUtils::NoCaseWString copy;
    EXPECT_TRUE(m_ini.GetStringCopy(L"DeviceInfo", L"ModelName", copy));
    // NoCaseWString compares without case, so "PRINTER x" equals the stored "Printer X".
    EXPECT_EQ(ZRUtils::NoCaseWString(L"PRINTER x"), copy);
}

TEST_F(IniFileTests, NumbersAndFlags)
{
    WriteFileText(m_path, kSample);
    struct IntCase {
        const wchar_t* key;
        bool found;
        std::int32_t value;
    };
    // "12abc" yields its leading digits, 12, and counts as found. "abc" has no digits, so the
    // value keeps its 99.
    for (const IntCase& c : {IntCase{L"Number", true, 12}, IntCase{L"Letters", false, 99}, IntCase{L"Zero", true, 0},
                             IntCase{L"Negative", true, -5}, IntCase{L"Missing", false, 99}}) {
        SCOPED_TRACE(ZRUtils::WideToUtf8(c.key));
        std::int32_t value = 99;
        EXPECT_EQ(c.found, m_ini.GetInt(L"DeviceInfo", c.key, value));
        EXPECT_EQ(c.value, value);
    }
    bool flag = false;
    EXPECT_TRUE(m_ini.GetBool(L"DeviceInfo", L"Flag", flag));
    EXPECT_TRUE(flag);
    // "yes" is found but reads as false for GetBool, while GetYesNo reads the same text as true.
    EXPECT_TRUE(m_ini.GetBool(L"DeviceInfo", L"Answer", flag));
    EXPECT_FALSE(flag);
    EXPECT_TRUE(m_ini.GetYesNo(L"DeviceInfo", L"Answer", flag));
    EXPECT_TRUE(flag);
}

TEST_F(IniFileTests, LongValuesAreReadWhole)
{
    // The lengths sit just below, at and well above 512. The CRLF line ends must not reach the
    // value, since the narrow read equals the value exactly.
    for (size_t length : {510u, 511u, 512u, 1500u}) {
        const std::string value(length, 'v');
        WriteFileText(m_path, "[S]\r\nKey=" + value + "\r\n");
        std::wstring wide;
        std::string narrow;
        EXPECT_TRUE(m_ini.GetString(L"S", L"Key", wide));
        EXPECT_EQ(length, wide.size());
        EXPECT_TRUE(m_ini.GetStringA("S", "Key", narrow));
        EXPECT_EQ(value, narrow);
    }
}

TEST_F(IniFileTests, ProfileBufferAndDefaultRules)
{
    WriteFileText(m_path, "[S]\nKey=abcdefg\n");
    const std::wstring path = ZRUtils::Utf8ToWide(m_path);
    wchar_t buffer[5];
    // A buffer of 5 holds four characters plus the terminator, so "abcdefg" is cut to "abcd" and 4
    // is returned. The key "key" matches "Key".
    EXPECT_EQ(4u, ZRUtils::GetPrivateProfileStringW(L"S", L"key", L"", buffer, 5, path.c_str()));
    EXPECT_STREQ(L"abcd", buffer);
    // Trailing spaces of the default are trimmed, so "de   " becomes "de", which has a count of 2.
    EXPECT_EQ(2u, ZRUtils::GetPrivateProfileStringW(L"S", L"none", L"de   ", buffer, 5, path.c_str()));
    EXPECT_STREQ(L"de", buffer);
    // A buffer size of 0 leaves no room for anything, and 0 is returned.
    EXPECT_EQ(0u, ZRUtils::GetPrivateProfileStringW(L"S", L"key", L"", buffer, 0, path.c_str()));
    // A missing file falls back to the default "no", which has a count of 2.
    EXPECT_EQ(2u, ZRUtils::GetPrivateProfileStringW(L"S", L"key", L"no", buffer, 5, L"/nonexistent/x.ini"));
}

TEST_F(IniFileTests, WritesCreateReplaceAndDeleteKeepingOtherLines)
{
    // Deleting from a file that does not exist counts as success and does not create it.
    EXPECT_TRUE(m_ini.DeleteKey(L"S", L"Missing"));  // nothing to delete: no file appears
    EXPECT_FALSE(std::filesystem::exists(m_path));

    EXPECT_TRUE(m_ini.SetString(L"DeviceInfo", L"ModelName", std::wstring(L"Printer \x00c4")));
    // A new file gets a section header and an unspaced key=value line with LF endings, and the
    // value is stored as UTF-8 (U+00C4 is C3 84).
    EXPECT_EQ("[DeviceInfo]\nModelName=Printer \xc3\x84\n", ReadFileText(m_path));

    // The file uses CRLF. The expected result keeps CRLF, the comment line and the blank lines.
    // New keys go at the end of their section before the blank line, and a new section is added at
    // the end of the file.
    WriteFileText(m_path, "; keep me\r\n[DeviceInfo]\r\nModelName = old\r\nUSBID=1\r\n\r\n[Directories]\r\nA=1\r\n");
    EXPECT_TRUE(m_ini.SetStringText(L"deviceinfo", L"MODELNAME", L"new"));
    EXPECT_TRUE(m_ini.SetYesNo(L"DeviceInfo", L"WSDInstall", 1));
    // The expected text shows SetYesNo writing "Yes" for 1 and "No" for 2.
    EXPECT_TRUE(m_ini.SetYesNo(L"DeviceInfo", L"Multicast", 2));
    EXPECT_TRUE(m_ini.SetBool(L"DeviceInfo", L"Flag", false));
    EXPECT_TRUE(m_ini.SetInt(L"Directories", L"Count", -42));
    EXPECT_TRUE(m_ini.DeleteKey(L"DIRECTORIES", L"a"));
    EXPECT_TRUE(m_ini.SetStringA("ConfigInfo", "PortNumber", "8080"));
    EXPECT_EQ(
        "; keep me\r\n[DeviceInfo]\r\nModelName=new\r\nUSBID=1\r\nWSDInstall=Yes\r\nMulticast=No\r\nFlag=false\r\n"
        "\r\n[Directories]\r\nCount=-42\r\n\r\n[ConfigInfo]\r\nPortNumber=8080\r\n",
        ReadFileText(m_path));

    // A line break would add lines nobody wrote.
    EXPECT_FALSE(m_ini.SetString(L"DeviceInfo", L"ModelName", std::wstring(L"x\n[Evil]\nKey=1")));
    std::wstring value;
    EXPECT_TRUE(m_ini.GetString(L"DeviceInfo", L"ModelName", value));
    EXPECT_EQ(L"new", value);
    // A default-constructed CIniFile has no path, so every write fails.
    EXPECT_FALSE(CIniFile().SetString(L"S", L"K", std::wstring(L"no path")));
}

TEST_F(IniFileTests, NarrowFormsUseUtf8Paths)
{
    CIniFile ini;
    EXPECT_FALSE(ini.SetFilePath(L""));
    ASSERT_TRUE(
        ini.SetFilePath(ZRUtils::Utf8ToWide(m_folder.File("Gr\xc3\xbc\xc3\x9f"
                                                          "e.ini"))));
    EXPECT_TRUE(ini.SetStringA("S", "K",
                               "Stra\xc3\x9f"
                               "e"));
    std::string narrow;
    // The lower-case "s" and "k" find the section and key written as "S" and "K".
    EXPECT_TRUE(ini.GetStringA("s", "k", narrow));
    EXPECT_EQ(
        "Stra\xc3\x9f"
        "e",
        narrow);
    std::wstring wide;
    EXPECT_TRUE(ini.GetString(L"S", L"K", wide));
    EXPECT_EQ(
        L"Stra\x00df"
        L"e",
        wide);
}

TEST_F(IniFileTests, TwoProcessesWritingAtOnceKeepBothChanges)
{
    constexpr int kWrites = 25;
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        // Each child writes 25 keys into its own section. _exit leaves the child without running
        // the test framework's exit handlers or static destructors.
        children[c] = ::fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0) {
            for (int i = 0; i < kWrites; ++i) {
                if (!m_ini.SetInt(c == 0 ? L"A" : L"B", L"K" + std::to_wstring(i), i)) ::_exit(1);
            }
            ::_exit(0);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Every key from both children must be present, so neither process's writes overwrote the
    // other's.
    for (const wchar_t* section : {L"A", L"B"}) {
        for (int i = 0; i < kWrites; ++i) {
            std::int32_t value = -1;
            EXPECT_TRUE(m_ini.GetInt(section, L"K" + std::to_wstring(i), value));
            EXPECT_EQ(i, value);
        }
    }
}
