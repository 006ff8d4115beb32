// What the framework's own dialogs (error and generic progress) ask of their
// window beyond IDialogWindow: system icons, a button's ideal width, the
// animation control. The wx window implements both interfaces; a window
// without them shows no icons and no animation.
#pragma once

#include "ui/dialogs/DialogWindow.h"

namespace ZRMfcUi {

// System icons of a message dialog.
enum class SystemIcon { None, Error, Information, Warning, Question };

class IDialogWindowExtras {
public:
    virtual ~IDialogWindowExtras() = default;
    // Shows a system icon (32 x 32) in an icon control; false when it
    // cannot be loaded.
    virtual bool SetItemSystemIcon(int id, SystemIcon icon) = 0;
    // The width a button needs for its label.
    virtual int GetItemIdealWidth(int id) const = 0;
    // The system's width of a window edge, in pixels.
    virtual int GetEdgeWidth() const = 0;
    // Cuts a library bitmap into square frames of frameSize pixels for an
    // animation control (maskColour transparent); the number of frames.
    virtual int LoadAnimationFrames(int id, unsigned bitmapId, int frameSize, unsigned maskColour) = 0;
    // Shows frame index of the animation control.
    virtual void ShowAnimationFrame(int id, int index) = 0;
    // Centres the window on its owner (or the screen).
    virtual void CenterWindow() = 0;
    // Notification area: the tray menu at (x, y) with the item at position
    // defaultItem as default (-1: none); a balloon tip on the icon, false
    // when the desktop shows none.
    virtual void PopupTrayMenu(int defaultItem, int x, int y) = 0;
    virtual bool ShowTrayBalloon(const std::wstring& title, const std::wstring& text, unsigned timeoutMs,
                                 unsigned flags) = 0;
};

// The extras of a window, null when it offers none.
inline IDialogWindowExtras* ExtrasOf(IDialogWindow* window)
{
    return dynamic_cast<IDialogWindowExtras*>(window);
}

}  // namespace ZRMfcUi
