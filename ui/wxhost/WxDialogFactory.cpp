// The dialogs of TessfoldUI.so on wx windows. The factory is registered when
// the library is loaded; wx itself starts only with the first window.
#include "WxDialogWindow.h"
#include "WxRuntime.h"
#include "ui/dialogs/TessfoldMainDlg.h"
#include "ui/dialogs/TessfoldProgressDlg.h"
#include "ui/framework/ProgressDlg.h"
#include "ui/tessfold/InitializationError.h"
#include "ui/tessfold/TessfoldUI.h"

namespace ZRTessfoldUI::WxHost {

namespace {

// Puts each dialog of the library on a wx window: every call makes a new CWxDialogWindow and
// passes its ownership to the dialog object that is returned.
class CWxDialogFactory : public IDialogFactory {
public:
    std::unique_ptr<ZRMfcUi::IProgressWindow> CreateProgressWindow(ZRMfcUi::CParentWindow* parent) override
    {
        return std::make_unique<ZRMfcUi::CProgressDlg>(std::make_unique<CWxDialogWindow>(), parent);
    }

    std::unique_ptr<ZRMfcUi::CZRDialog> CreateMainDialog(CTessfoldUI& ui, ZRMfcUi::CParentWindow* parent,
                                                         ZRBusinessLogic::IUIFeatures* features,
                                                         bool pseudoStrings) override
    {
        return std::make_unique<CTessfoldMainDlg>(*ui.GetApp(), std::make_unique<CWxDialogWindow>(), parent, features,
                                                  pseudoStrings);
    }

    std::unique_ptr<ZRMfcUi::CZRDialog> CreateSearchingDialog(ZRMfcUi::CParentWindow* parent, LANGID langId) override
    {
        return std::make_unique<CTessfoldProgressDlg>(std::make_unique<CWxDialogWindow>(), parent, true, langId);
    }

    int RunErrorDialog(ZRMfcUi::CParentWindow*, HRESULT code) override
    {
        // The error dialog lives only for this call, and its window with it; the caller gets the
        // value ShowInitializationError returns.
        ZRMfcUi::CZRGenericError dialog(std::make_unique<CWxDialogWindow>());
        return ShowInitializationError(dialog, code);
    }

    // The result of EnsureStarted is passed on unchanged, so asking for windows starts wx the
    // first time.
    bool StartWindows() override { return EnsureStarted(); }
};

CWxDialogFactory g_factory;

// g_registration is defined after g_factory, so it is built later and destroyed earlier: the
// factory is unregistered before it is destroyed.
struct CRegistration {
    CRegistration() { SetDialogFactory(&g_factory); }
    ~CRegistration() { SetDialogFactory(nullptr); }
} g_registration;

}  // namespace

}  // namespace ZRTessfoldUI::WxHost
