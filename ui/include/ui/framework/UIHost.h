// What the toolkit layer provides to the toolkit-free user-interface objects:
// the windows themselves. The wx host implements it in TessfoldUI.so; unit
// tests use a fake.
#pragma once

#include <memory>
#include <string>

#include "app/TessfoldBoundary.h"
#include "ui/framework/ZRDialog.h"

namespace ZRMfcUi {

// The parent of the library's dialogs: on Linux the process has no console
// window, so the wrapper holds none and the dialogs have no owner.
class CParentWindow {
public:
    void* GetHandle() const { return m_handle; }
    void Attach(void* handle) { m_handle = handle; }
    void* Detach()
    {
        void* handle = m_handle;
        m_handle = nullptr;
        return handle;
    }

private:
    void* m_handle = nullptr;
};

// The generic progress dialog as the front end drives it.
class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    // buttonMode 1: a Cancel button, 2: a Stop button.
    virtual void Show(int buttonMode) = 0;
    virtual void Close() = 0;
    virtual bool HasWindow() const = 0;
    // False when the user asked to stop.
    virtual bool Step(double percent, const std::wstring* text) = 0;
};

}  // namespace ZRMfcUi

namespace ZRTessfoldUI {

class CTessfoldUI;

class IDialogFactory {
public:
    virtual ~IDialogFactory() = default;
    virtual std::unique_ptr<ZRMfcUi::IProgressWindow> CreateProgressWindow(ZRMfcUi::CParentWindow* parent) = 0;
    // The main window; null when it cannot be made.
    virtual std::unique_ptr<ZRMfcUi::CZRDialog> CreateMainDialog(CTessfoldUI& ui, ZRMfcUi::CParentWindow* parent,
                                                                 ZRBusinessLogic::IUIFeatures* features,
                                                                 bool pseudoStrings) = 0;
    // The searching dialog in the given language.
    virtual std::unique_ptr<ZRMfcUi::CZRDialog> CreateSearchingDialog(ZRMfcUi::CParentWindow* parent,
                                                                      LANGID langId) = 0;
    // Shows the error dialog for a result code; the modal result.
    virtual int RunErrorDialog(ZRMfcUi::CParentWindow* parent, HRESULT code) = 0;
    // Starts the window system on the calling (main) thread; false when no
    // window can be opened here (no display).
    virtual bool StartWindows() { return true; }
};

// The factory the exports use; set by the toolkit layer when it is loaded.
IDialogFactory* GetDialogFactory();
void SetDialogFactory(IDialogFactory* factory);

}  // namespace ZRTessfoldUI
