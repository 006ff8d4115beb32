// Resources of the user-interface library other than its strings, templates
// and pictures: the notification-area menu in every language.
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRTessfoldUI {

// The notification-area menu and its one command.
constexpr unsigned kTrayMenuId = 3303;
constexpr unsigned kTrayMenuExitCommand = 3304;

// The text of a menu command in a language (no "&" mnemonic); false for an
// unknown menu, command or language.
bool LoadMenuItemText(unsigned menuId, unsigned command, LANGID langId, std::wstring& text);

}  // namespace ZRTessfoldUI
