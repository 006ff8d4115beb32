// Reading single values under HKEY_LOCAL_MACHINE of the registry store.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "devicemanager/DeviceManagerErrors.h"
#include "platform/winapi/CRegistryApi.h"
#include "platform/winapi/ScopedApi.h"
#include "pnp/CRegUtil.h"

namespace ZRDeviceManager {
namespace {

namespace fs = std::filesystem;

class RegUtilTest : public ::testing::Test {
protected:
    // Members are built in declaration order. The folder name is per process id, the comma
    // expression wipes any leftover folder before the registry store opens it, and only then is
    // the store swapped in as the registry facade that CRegUtil reads through.
    RegUtilTest()
        : m_folder((fs::temp_directory_path() / ("zr-dm-reg-" + std::to_string(::getpid()))).string()),
          m_registry((fs::remove_all(m_folder), m_folder)),
          m_swap(ZRWinApi::g_pRegistryApi, &m_registry)
    {
        // The tests read under HKLM\Software\ZrTest, so the key is made before the test body runs.
        // The destructor closes it before the folder is removed.
        EXPECT_EQ(m_registry.RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZrTest", REG_OPTION_NON_VOLATILE,
                                             KEY_ALL_ACCESS, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    ~RegUtilTest() override
    {
        m_registry.RegCloseKey(m_key);
        fs::remove_all(m_folder);
    }

    // Stores the characters exactly as given, with a byte length of count times sizeof(wchar_t).
    // So the caller decides whether a terminating zero is stored at all.
    void Set(const wchar_t* name, DWORD type, const std::vector<wchar_t>& chars)
    {
        ASSERT_EQ(m_registry.SetValue(m_key, name, type, reinterpret_cast<const BYTE*>(chars.data()),
                                      static_cast<DWORD>(chars.size() * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    std::string m_folder;
    ZRWinApi::CRegistryApi m_registry;
    ZRWinApi::CScopedApi<ZRWinApi::IRegistryApi> m_swap;
    HKEY m_key = nullptr;
};

TEST_F(RegUtilTest, TextValuesWithAndWithoutTerminatorAndOtherTypes)
{
    Set(L"WithZero", REG_SZ, {L'a', L'b', L'\0'});
    Set(L"NoZero", REG_SZ, {L'a', L'b'});
    Set(L"Expand", REG_EXPAND_SZ, {L'%', L'x', L'%', L'\0'});
    const wchar_t* key = L"Software\\ZrTest";
    std::wstring text;
    EXPECT_EQ(CRegUtil::GetValue(key, L"WithZero", text), S_OK);
    EXPECT_EQ(text, L"ab");
    EXPECT_EQ(CRegUtil::GetValue(key, L"NoZero", text), S_OK);
    EXPECT_EQ(text, L"ab");
    // REG_EXPAND_SZ is not accepted as text. An absent key gives DMError_InvalidArgument, not the
    // DMError_ValueNotFound that an absent value gives.
    EXPECT_EQ(CRegUtil::GetValue(key, L"Expand", text), DMError_WrongValueType);
    EXPECT_EQ(CRegUtil::GetValue(key, L"Missing", text), DMError_ValueNotFound);
    EXPECT_EQ(CRegUtil::GetValue(L"Software\\ZrMissing", L"WithZero", text), DMError_InvalidArgument);
}

TEST_F(RegUtilTest, MultiTextsEndAtTheEmptyText)
{
    Set(L"Two", REG_MULTI_SZ, {L'a', L'\0', L'b', L'\0', L'\0'});
    Set(L"OnlyTerminator", REG_MULTI_SZ, {L'\0'});
    Set(L"Unterminated", REG_MULTI_SZ, {L'a', L'\0', L'b', L'c'});
    const wchar_t* key = L"Software\\ZrTest";
    // Starts non-empty to show that each read replaces the list rather than appending to it.
    std::vector<std::wstring> list{L"old"};
    EXPECT_EQ(CRegUtil::GetValue(key, L"Two", list), S_OK);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"a", L"b"}));
    // A lone zero yields one empty string, not an empty list. An unterminated last string is still
    // kept, as "bc" shows.
    EXPECT_EQ(CRegUtil::GetValue(key, L"OnlyTerminator", list), S_OK);
    EXPECT_EQ(list, std::vector<std::wstring>{L""});
    EXPECT_EQ(CRegUtil::GetValue(key, L"Unterminated", list), S_OK);
    EXPECT_EQ(list, (std::vector<std::wstring>{L"a", L"bc"}));
}

TEST_F(RegUtilTest, NumbersAreFourByteDwords)
{
    const DWORD four = 4;
    const std::uint64_t eight = 8;
    ASSERT_EQ(m_registry.SetValue(m_key, L"Dword", REG_DWORD, reinterpret_cast<const BYTE*>(&four), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(m_registry.SetValue(m_key, L"Qword", REG_QWORD, reinterpret_cast<const BYTE*>(&eight), 8),
              ERROR_SUCCESS);
    ASSERT_EQ(m_registry.SetValue(m_key, L"Binary4", REG_BINARY, reinterpret_cast<const BYTE*>(&four), 4),
              ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(CRegUtil::GetValue(L"Software\\ZrTest", L"Dword", value), S_OK);
    EXPECT_EQ(value, 4u);
    // An eight-byte REG_QWORD gives DMError_Unexpected rather than being cut to a DWORD.
    // REG_BINARY is refused by its type even though its four bytes would fit.
    EXPECT_EQ(CRegUtil::GetValue(L"Software\\ZrTest", L"Qword", value), DMError_Unexpected);
    EXPECT_EQ(CRegUtil::GetValue(L"Software\\ZrTest", L"Binary4", value), DMError_WrongValueType);
    EXPECT_EQ(CRegUtil::GetValue(L"Software\\ZrTest", L"Missing", value), DMError_ValueNotFound);
}

}  // namespace
}  // namespace ZRDeviceManager
