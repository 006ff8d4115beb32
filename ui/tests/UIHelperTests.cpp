/*
 * Checks CUIHelper::GetUIFlags, which reads the UI-testing switches from one registry key through
 * the global registry API pointer and settles the UI language. FakeSwitchRegistry is put in that
 * pointer for each test: it opens the key only under HKEY_CURRENT_USER and only when the test gave
 * it values, serves those values as DWORDs and records the path, access mask and number of closes.
 * One table-driven test walks the switch combinations and language cases.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "platform/utils/UiLanguage.h"
#include "platform/winapi/IRegistryApi.h"
#include "ui/framework/UIHelper.h"

namespace ZRUtils {
namespace {

// The test-switch key only, with the values a test gives it.
class FakeSwitchRegistry : public ZRWinApi::CRegistryApiWrapper {
public:
    FakeSwitchRegistry() : CRegistryApiWrapper(nullptr) {}
    // nullopt makes every open fail, as a missing key would.
    std::optional<std::map<std::wstring, DWORD>> key;  // nullopt: the key is missing
    std::wstring openedPath;
    REGSAM openedAccess = 0;
    int closed = 0;

    LONG RegOpenKeyExW(HKEY root, LPCWSTR subKey, REGSAM access, PHKEY result) override
    {
        openedPath = subKey;
        openedAccess = access;
        // Path and access are recorded before the check, so even failed opens are seen.
        if (!key || root != HKEY_CURRENT_USER) return ERROR_FILE_NOT_FOUND;
        *result = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234));
        return ERROR_SUCCESS;
    }
    LONG RegCloseKey(HKEY) override { return ++closed, ERROR_SUCCESS; }
    LONG RegQueryValueExW(HKEY, LPCWSTR name, LPDWORD type, BYTE* data, LPDWORD size) override
    {
        // Reached only after a successful open, when key holds a map; a value name not in it gives
        // ERROR_FILE_NOT_FOUND.
        auto it = key->find(name);
        if (it == key->end()) return ERROR_FILE_NOT_FOUND;
        *type = REG_DWORD;
        *reinterpret_cast<DWORD*>(data) = it->second;
        *size = sizeof(DWORD);
        return ERROR_SUCCESS;
    }
};

class UIHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous pointer is kept so TearDown can restore it for later tests.
        m_saved = ZRWinApi::g_pRegistryApi;
        ZRWinApi::g_pRegistryApi = &registry;
    }
    void TearDown() override { ZRWinApi::g_pRegistryApi = m_saved; }

    FakeSwitchRegistry registry;

private:
    ZRWinApi::IRegistryApi* m_saved = nullptr;
};

TEST_F(UIHelperTest, SwitchesAndLanguage)
{
    struct Case {
        std::optional<std::map<std::wstring, DWORD>> key;
        LANGID given;
        bool on;
        bool pseudo;
        LANGID resolved;
    };
    using Values = std::map<std::wstring, DWORD>;
    // With no key both switches read off and the caller's 1031 stays; On=0 turns both off whatever
    // the other values say; with On=1, UsePseudoStrings sets pseudo, a nonzero given language
    // beats LangID, and LangID resolves as the resolved column lists (3082 to 1034, 0x0436 to
    // 1033).
    const Case cases[] = {
        {std::nullopt, 1031, false, false, 1031},
        {Values{{L"On", 0}, {L"UsePseudoStrings", 1}, {L"LangID", 1036}}, 0, false, false, 0},
        {Values{{L"On", 1}, {L"UsePseudoStrings", 1}, {L"LangID", 0x10407}}, 0, true, true, 1031},
        {Values{{L"On", 1}, {L"LangID", 1031}}, 1041, true, false, 1041},  // the caller's choice wins
        {Values{{L"On", 1}, {L"LangID", 3082}}, 0, true, false, 1034},     // a variant maps to its table
        {Values{{L"On", 1}, {L"LangID", 0x0436}}, 0, true, false, 1033},   // no table: English
    };
    for (const Case& c : cases) {
        registry.key = c.key;
        // Both start true so each case must set them, false included.
        bool on = true, pseudo = true;
        LANGID lang = c.given;
        CUIHelper::GetUIFlags(on, pseudo, lang);
        EXPECT_EQ(c.on, on) << c.given;
        EXPECT_EQ(c.pseudo, pseudo) << c.given;
        // A resolved value of 0 means the expected language is whatever SelectUiLanguage(0) picks
        // for the user.
        if (c.resolved != 0)
            EXPECT_EQ(c.resolved, lang) << c.given;
        else
            EXPECT_EQ(SelectUiLanguage(0), lang);  // the user's own language
    }
    EXPECT_EQ(L"SOFTWARE\\QM\\ZR\\UITesting", registry.openedPath);
    EXPECT_EQ(0x20019u, registry.openedAccess);
    // Five of the six cases have the key, so one close per successful open.
    EXPECT_EQ(5, registry.closed);
}

}  // namespace
}  // namespace ZRUtils
