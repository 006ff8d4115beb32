#include "ui/tessfold/TessfoldUI.h"

#include <new>

namespace ZRTessfoldUI {

using ZRMfcUi::CZRDialog;
using ZRMfcUi::Notification;

CTessfoldUI::CTessfoldUI(ZRTessfold::ITessfoldEXESide* app, std::unique_ptr<ZRMfcUi::CParentWindow> parent,
                         IDialogFactory& factory)
    : CUISideFrontEnd(app, std::move(parent), factory), m_app(app)
{
}

CTessfoldUI::~CTessfoldUI() = default;

void CTessfoldUI::SendToCurrent(Notification notification)
{
    WithCurrentDialog(
        [notification](CZRDialog* dialog) {
            if (dialog->HasWindow()) dialog->Send(notification);
            return 0;
        },
        0);
}

void CTessfoldUI::NotifyDeviceListChanged()
{
    SendToCurrent(Notification::DeviceListChanged);
}

void CTessfoldUI::NotifyCloseOverallProgress()
{
    SendToCurrent(Notification::CloseOverallProgress);
}

void CTessfoldUI::NotifyUpdateFinished()
{
    SendToCurrent(Notification::UpdateFinished);
}

void CTessfoldUI::CloseCurrentDialog()
{
    // A close that comes before the window exists is kept by the dialog
    // and carried out once the window is up (a fast configuration error).
    WithCurrentDialog(
        [](CZRDialog* dialog) {
            dialog->SendClose();
            return 0;
        },
        0);
}

// The program's progress goes through the start-up and searching dialogs only.
void CTessfoldUI::BeginProgress(int) {}

void CTessfoldUI::EndProgress() {}

bool CTessfoldUI::StepProgress(double percent, int hasText, va_list args)
{
    const std::wstring text = TakeText(hasText, args);
    const std::wstring* textArg = hasText ? &text : nullptr;
    if (m_startup->HasWindow()) return m_startup->Step(percent, textArg);
    return WithCurrentDialog(
        [&](CZRDialog* dialog) {
            if (dialog->HasWindow() && dialog->IsWindowVisible()) return dialog->StepProgress(percent, textArg);
            return true;
        },
        true);
}

int CTessfoldUI::RunSearching()
{
    std::unique_ptr<CZRDialog> dialog = m_factory.CreateSearchingDialog(GetParent(), m_app->GetLangId());
    if (!dialog) return 1;
    CZRDialog* previous = SetCurrentDialog(dialog.get());
    int result = 1;
    if (m_app->ScheduleInitializeDevices() == 0) result = dialog->DoModal();
    SetCurrentDialog(previous);
    return result;
}

int CTessfoldUI::ShowUI(ZRBusinessLogic::IUIFeatures* features, int type, va_list args)
{
    // Checked before the searching window schedules the initialisation: a
    // window that cannot open must leave no work behind for the shutdown.
    const bool window = type == ShowUI_MainWindowPseudo || type == ShowUI_MainWindow || type == ShowUI_Error ||
                        type == ShowUI_Searching;
    if (window && !m_factory.StartWindows()) return ZRBusinessLogic::ShowUI_NoDisplay;
    switch (type) {
    case ShowUI_MainWindowPseudo:
    case ShowUI_MainWindow: {
        std::unique_ptr<CZRDialog> dialog =
            m_factory.CreateMainDialog(*this, GetParent(), features, type == ShowUI_MainWindowPseudo);
        if (dialog) {
            CZRDialog* previous = SetCurrentDialog(dialog.get());
            dialog->DoModal();
            SetCurrentDialog(previous);
        }
        return 1;
    }
    case ShowUI_Error: {
        va_list copy;
        va_copy(copy, args);
        const HRESULT code = va_arg(copy, HRESULT);
        va_end(copy);
        return m_factory.RunErrorDialog(GetParent(), code);
    }
    case ShowUI_Searching: return RunSearching();
    default: return 87;
    }
}

CTessfoldUI* CreateTessfoldUI(ZRBusinessLogic::IEXESide* exeSide, IDialogFactory& factory)
{
    // Every dialog needs the application interface (title, language, list):
    // a side that does not offer it is refused.
    auto* app = dynamic_cast<ZRTessfold::ITessfoldEXESide*>(exeSide);
    if (!app) return nullptr;
    auto parent = std::unique_ptr<ZRMfcUi::CParentWindow>(new (std::nothrow) ZRMfcUi::CParentWindow());
    if (!parent) return nullptr;
    return new (std::nothrow) CTessfoldUI(app, std::move(parent), factory);
}

}  // namespace ZRTessfoldUI
