#include "ui/framework/FrameworkTemplates.h"

namespace ZRMfcUi {

namespace {

DialogTemplate MakeGenericErrorTemplate()
{
    DialogTemplate t;
    t.id = 508;
    t.cx = 300;
    t.cy = 82;
    t.fontName = L"MS Shell Dlg";
    t.fontPoints = 9;
    using K = ControlKind;
    t.items = {
        {15015, K::StaticIcon, 7, 19, 20, 20, true, L"", 0},
        {15014, K::Static, 41, 17, 252, 42, true, L"", 0},
        {15011, K::DefaultPushButton, 91, 61, 61, 14, false, L"", 0},
        {15012, K::PushButton, 162, 61, 61, 14, false, L"", 0},
        {15013, K::PushButton, 233, 61, 61, 14, false, L"", 0},
    };
    return t;
}

DialogTemplate MakeGenericProgressTemplate()
{
    DialogTemplate t;
    t.id = 15002;
    t.cx = 270;
    t.cy = 44;
    t.fontName = L"MS Shell Dlg";
    t.fontPoints = 8;
    t.caption = false;
    t.systemMenu = false;
    t.toolWindow = true;
    using K = ControlKind;
    t.items = {
        {15007, K::Static, 4, 6, 200, 8, true, L"Processing ...", 0},
        {15001, K::ProgressBar, 4, 22, 200, 14, true, L"", 0},
        {15010, K::Static, 214, 25, 24, 9, true, L"0%", 0},
        {15009, K::PushButton, 214, 5, 50, 14, true, L"&Cancel", 0},
        {15008, K::StaticIcon, 242, 19, 20, 20, true, L"", 0},
    };
    return t;
}

}  // namespace

const DialogTemplate& GenericErrorTemplate()
{
    static const DialogTemplate t = MakeGenericErrorTemplate();
    return t;
}

const DialogTemplate& GenericProgressTemplate()
{
    static const DialogTemplate t = MakeGenericProgressTemplate();
    return t;
}

}  // namespace ZRMfcUi
