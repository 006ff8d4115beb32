/*
 * Supplies the translated text of one menu item, the tray menu's exit command, by language id.
 * LoadMenuItemText answers only for that menu and command and finds the language by a linear
 * search of a fixed table.
 */
#include "ui/resources/UIResourceData.h"

namespace ZRTessfoldUI {

namespace {

struct MenuItemText {
    LANGID langId;
    const wchar_t* text;
};

// Menu 3303 ("TrayMenu"), command 3304, in the library's 23 languages.
const MenuItemText kTrayMenuExit[] = {
    {1025, L"خروج"},      {1028, L"結束"},    {1029, L"Konec"},   {1030, L"Afslut"}, {1031, L"Beenden"},
    {1032, L"Έξοδος"},    {1033, L"Exit"},    {1034, L"Salir"},   {1035, L"Lopeta"}, {1036, L"Quitter"},
    {1037, L"יציאה"},     {1038, L"Kilépés"}, {1040, L"Esci"},    {1041, L"終了"},   {1042, L"끝내기"},
    {1043, L"Afsluiten"}, {1044, L"Avslutt"}, {1045, L"Zakończ"}, {1046, L"Sair"},   {1049, L"Выход"},
    {1053, L"Avsluta"},   {1055, L"Çıkış"},   {2052, L"退出"},
};

}  // namespace

bool LoadMenuItemText(unsigned menuId, unsigned command, LANGID langId, std::wstring& text)
{
    // Any other menu or command is not served here and leaves text untouched.
    if (menuId != kTrayMenuId || command != kTrayMenuExitCommand) return false;
    for (const MenuItemText& item : kTrayMenuExit) {
        if (item.langId == langId) {
            text = item.text;
            return true;
        }
    }
    // An unlisted language returns false and leaves text unchanged.
    return false;
}

}  // namespace ZRTessfoldUI
