// Resources of the user-interface library other than its strings, templates
// and pictures: the notification-area menu in every language and the
// library's version data.
#pragma once

#include <cstdint>
#include <string>

#include "platform/WinTypes.h"

namespace ZRTessfoldUI {

// The notification-area menu and its one command.
constexpr unsigned kTrayMenuId = 3303;
constexpr unsigned kTrayMenuExitCommand = 3304;

// The text of a menu command in a language (no "&" mnemonic); false for an
// unknown menu, command or language.
bool LoadMenuItemText(unsigned menuId, unsigned command, LANGID langId, std::wstring& text);

struct UIVersionInfo {
    std::uint16_t fileVersion[4];
    const wchar_t* productVersion;
    LANGID translationLanguage;
    std::uint16_t translationCodePage;
    const wchar_t* fileDescription;
    const wchar_t* internalName;
    const wchar_t* comments;
    const wchar_t* originalFilename;
    const wchar_t* productName;
};

const UIVersionInfo& GetUIVersionInfo();

}  // namespace ZRTessfoldUI
