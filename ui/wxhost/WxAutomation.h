// Test automation of the real windows, active only when the environment
// names a script (TESSFOLD_UI_AUTOMATION) and a record file
// (TESSFOLD_UI_AUTOMATION_RECORD). No X automation tool is installed on the
// machines the GUI tests run on, and the controls of a GTK window are not X
// windows a test could find from outside; so the library itself records
// what every window shows and, from the script, drives them with real input
// events (wxUIActionSimulator: XTest mouse clicks at the controls' places).
//
// Script: one action per line, "<template id|message> <action> [args]",
// taken in order for each window of that template when it is shown:
//   wait-rows <list id> <n>     until the list holds n rows
//   wait-enabled <id>           until the control is enabled
//   click <id>                  a left click in the middle of the control
//   screenshot <png path>       the window as it is on the screen
//   sleep <ms>
//   record                      the window's state as the record shows it
// Message boxes take "message click ok|yes|no" and "message screenshot".
// Record: "shown|state|closing <template> <title>", "item <id> <visible> <enabled> <text>",
// "place <id> <x> <width>" (pixels in the window as shown),
// "list <id> <row> <checked|unchecked> <cells joined by |>", "message <caption>|<text>",
// "closed <template> <result>", "done <action>".
#pragma once

#include <string>

class wxDialog;

namespace ZRTessfoldUI::WxHost {

class CWxDialogWindow;

namespace Automation {

void WindowShown(CWxDialogWindow& window);
void WindowClosing(CWxDialogWindow& window);
void MessageBoxShown(wxDialog& box, const std::wstring& text, const std::wstring& caption);
void MessageBoxClosed(wxDialog& box);

}  // namespace Automation
}  // namespace ZRTessfoldUI::WxHost
