// Dialog templates as data: sizes and positions in dialog units, the font,
// and each control's kind, id, style and initial visibility. The wx host
// converts the units to pixels with the dialog font.
#pragma once

#include <string>
#include <vector>

namespace ZRMfcUi {

enum class ControlKind {
    PushButton,
    DefaultPushButton,
    Static,      // text
    StaticIcon,  // an icon at its real size
    EtchedLine,  // horizontal separator
    ListView,    // report view with border
    ProgressBar,
};

struct DialogItemTemplate {
    int id = -1;  // -1: a control without id
    ControlKind kind = ControlKind::Static;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    bool visible = true;
    std::wstring text;  // replaced at run time for controls with ids
    int iconId = 0;     // StaticIcon only
};

struct DialogTemplate {
    int id = 0;
    short cx = 0;
    short cy = 0;
    std::wstring fontName;
    int fontPoints = 8;
    bool caption = true;           // a title bar
    bool systemMenu = true;        // with the close box
    bool toolWindow = false;       // the small tool-window frame
    bool whiteBackground = false;  // the dialog and its text controls
    std::vector<DialogItemTemplate> items;

    const DialogItemTemplate* Find(int itemId) const
    {
        for (const DialogItemTemplate& item : items)
            if (item.id == itemId) return &item;
        return nullptr;
    }
};

// The main window (1000) and the searching/updating dialog (1013).
const DialogTemplate& MainWindowTemplate();
const DialogTemplate& ProgressDialogTemplate();

}  // namespace ZRMfcUi
