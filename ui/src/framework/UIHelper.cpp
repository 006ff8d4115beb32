/*
 * Reads the UI-testing switches from the current user's registry through the global registry
 * wrapper, then settles the UI language.
 */
#include "ui/framework/UIHelper.h"

#include "platform/utils/UiLanguage.h"
#include "platform/winapi/IRegistryApi.h"

namespace ZRUtils {

namespace {

bool ReadDword(HKEY key, const wchar_t* name, DWORD& value)
{
    // Succeeds only when the query succeeds and returns exactly four bytes. On failure the output
    // is left untouched.
    DWORD type = 0;
    DWORD size = sizeof(value);
    DWORD data = 0;
    if (ZRWinApi::g_pRegistryApi->RegQueryValueExW(key, name, &type, reinterpret_cast<BYTE*>(&data), &size) !=
            ERROR_SUCCESS ||
        size != sizeof(DWORD))
        return false;
    value = data;
    return true;
}

}  // namespace

// Both flags are reset first. langId is both read and written: a non-zero value passed in is kept,
// and the registry LangID is used only when the caller passed 0 and testing is on. If the registry
// wrapper is null, or the key cannot be opened, the switches stay off.
void CUIHelper::GetUIFlags(bool& testSwitchesOn, bool& pseudoStrings, LANGID& langId)
{
    testSwitchesOn = false;
    pseudoStrings = false;
    HKEY key = nullptr;
    if (ZRWinApi::g_pRegistryApi &&
        ZRWinApi::g_pRegistryApi->RegOpenKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\QM\\ZR\\UITesting", KEY_READ, &key) ==
            ERROR_SUCCESS) {
        DWORD value = 0;
        if (ReadDword(key, L"On", value)) testSwitchesOn = value != 0;
        if (testSwitchesOn) {
            if (ReadDword(key, L"UsePseudoStrings", value)) pseudoStrings = value != 0;
            // Keeps only the low 16 bits of the stored value.
            if (langId == 0 && ReadDword(key, L"LangID", value)) langId = static_cast<LANGID>(value & 0xFFFF);
        }
        ZRWinApi::g_pRegistryApi->RegCloseKey(key);
    }
    // Whatever value was chosen is always passed through SelectUiLanguage.
    langId = SelectUiLanguage(langId);
}

}  // namespace ZRUtils
