/*
 * Builds the in-memory templates for the main window and the progress dialog. Each is made once,
 * on first use, by a function-local static and returned by reference, so callers share one
 * template.
 */
#include "ui/dialogs/DialogTemplate.h"

#include "ui/resources/UIResourceIds.h"

namespace ZRMfcUi {

namespace {

DialogTemplate MakeMainWindowTemplate()
{
    DialogTemplate t;
    t.id = ZRTessfoldUI::IDD_MAIN;
    t.cx = 450;
    t.cy = 275;
    t.fontName = L"MS Shell Dlg";
    t.fontPoints = 8;
    t.whiteBackground = true;
    using K = ControlKind;
    // Exit and Unselect All are the only entries whose seventh field is false. Each shares its
    // rectangle with Cancel or Select All respectively, and the main window shows one of each pair
    // at a time.
    t.items = {
        {1017, K::PushButton, 365, 257, 80, 14, false, L"E&xit", 0},
        {1023, K::StaticIcon, 23, 15, 20, 20, true, L"", 101},
        {1002, K::PushButton, 6, 234, 80, 14, true, L"&Select All", 0},
        {1014, K::PushButton, 6, 234, 80, 14, false, L"Unselect &All", 0},
        {1001, K::PushButton, 365, 257, 80, 14, true, L"&Cancel", 0},
        {1005, K::PushButton, 283, 257, 80, 14, true, L"&Update", 0},
        {1003, K::ListView, 5, 65, 439, 164, true, L"", 0},
        {1079, K::Static, 80, 17, 318, 17, true, L"", 0},
        {1080, K::Static, 80, 38, 360, 22, true, L"", 0},
        {-1, K::EtchedLine, 5, 253, 440, 5, true, L"", 0},
        {1083, K::PushButton, 88, 234, 80, 14, true, L"&Refresh", 0},
    };
    return t;
}

DialogTemplate MakeProgressDialogTemplate()
{
    DialogTemplate t;
    t.id = ZRTessfoldUI::IDD_PROGRESS;
    t.cx = 315;
    t.cy = 89;
    t.fontName = L"MS Shell Dlg";
    t.fontPoints = 8;
    t.toolWindow = true;
    using K = ControlKind;
    t.items = {
        {1008, K::Static, 16, 16, 281, 32, true, L"", 0},
        {1009, K::ProgressBar, 16, 58, 209, 14, true, L"", 0},
        {2, K::PushButton, 229, 57, 80, 14, true, L"&Cancel", 0},
    };
    return t;
}

}  // namespace

const DialogTemplate& MainWindowTemplate()
{
    // The language makes this static's initialisation happen once, even when calls overlap.
    static const DialogTemplate t = MakeMainWindowTemplate();
    return t;
}

const DialogTemplate& ProgressDialogTemplate()
{
    static const DialogTemplate t = MakeProgressDialogTemplate();
    return t;
}

}  // namespace ZRMfcUi
