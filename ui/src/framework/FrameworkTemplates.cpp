/*
 * Builds the in-memory layouts of the generic error and generic progress dialogs, with sizes and
 * positions in dialog units. Each public accessor keeps its template in a function-local static.
 * That static is built once, on the first call, and the same object is returned every time after.
 */
#include "ui/framework/FrameworkTemplates.h"

#include "ui/resources/UIResourceIds.h"

namespace ZRMfcUi {

namespace {

using K = ControlKind;

// A template in "MS Shell Dlg" of the given size and points.
DialogTemplate Template(int id, short cx, short cy, int points, std::vector<DialogItemTemplate> items)
{
    DialogTemplate t;
    t.id = id;
    t.cx = cx;
    t.cy = cy;
    t.fontName = L"MS Shell Dlg";
    t.fontPoints = points;
    t.items = std::move(items);
    return t;
}

DialogTemplate MakeGenericProgressTemplate()
{
    // Status text at the top left, the bar under it, a percentage label to the right of the bar, a
    // push button at the top right and an icon slot at the lower right, in a 270 by 44 dialog.
    DialogTemplate t = Template(ZRTessfoldUI::IDD_GENERIC_PROGRESS, 270, 44, 8,
                                {
                                    {15007, K::Static, 4, 6, 200, 8, true, L"Processing ...", 0},
                                    {15001, K::ProgressBar, 4, 22, 200, 14, true, L"", 0},
                                    {15010, K::Static, 214, 25, 24, 9, true, L"0%", 0},
                                    {15009, K::PushButton, 214, 5, 50, 14, true, L"&Cancel", 0},
                                    {15008, K::StaticIcon, 242, 19, 20, 20, true, L"", 0},
                                });
    // A caption-less tool window.
    t.caption = false;
    // With no caption and no system menu, the window offers no close box.
    t.systemMenu = false;
    t.toolWindow = true;
    return t;
}

}  // namespace

const DialogTemplate& GenericErrorTemplate()
{
    // An icon slot at the left, a text area 252 units wide, and three 61-unit buttons along the
    // bottom spaced 71 units apart. The first of these buttons is the default one.
    static const DialogTemplate t = Template(ZRTessfoldUI::IDD_GENERIC_ERROR, 300, 82, 9,
                                             {
                                                 {15015, K::StaticIcon, 7, 19, 20, 20, true, L"", 0},
                                                 {15014, K::Static, 41, 17, 252, 42, true, L"", 0},
                                                 {15011, K::DefaultPushButton, 91, 61, 61, 14, false, L"", 0},
                                                 {15012, K::PushButton, 162, 61, 61, 14, false, L"", 0},
                                                 {15013, K::PushButton, 233, 61, 61, 14, false, L"", 0},
                                             });
    return t;
}

const DialogTemplate& GenericProgressTemplate()
{
    static const DialogTemplate t = MakeGenericProgressTemplate();
    return t;
}

}  // namespace ZRMfcUi
