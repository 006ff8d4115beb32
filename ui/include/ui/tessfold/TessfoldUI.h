// The library's object on the boundary: runs the program's windows by type
// and carries the update flow's notifications to the current dialog.
#pragma once

#include "platform/ResultCodes.h"
#include "ui/framework/UISideFrontEnd.h"

namespace ZRTessfoldUI {

// The code the searching dialog maps to "Invalid configuration file".
constexpr HRESULT kInvalidConfigurationFile = ZRResult::Error_InvalidConfiguration;

enum ShowUIType {
    ShowUI_MainWindowPseudo = 0,
    ShowUI_MainWindow = 1,
    ShowUI_Error = 2,
    ShowUI_Searching = 3,
};

class CTessfoldUI : public ZRMfcUi::CUISideFrontEnd<ZRTessfold::ITessfoldUISide> {
public:
    CTessfoldUI(ZRTessfold::ITessfoldEXESide* app, std::unique_ptr<ZRMfcUi::CParentWindow> parent,
                IDialogFactory& factory);
    ~CTessfoldUI() override;

    void NotifyDeviceListChanged() override;
    void NotifyCloseOverallProgress() override;
    void NotifyUpdateFinished() override;
    void CloseCurrentDialog() override;

    void BeginProgress(int buttonMode) override;
    void EndProgress() override;
    int ShowUI(ZRBusinessLogic::IUIFeatures* features, int type, va_list args) override;
    bool StepProgress(double percent, int hasText, va_list args) override;

    ZRTessfold::ITessfoldEXESide* GetApp() const { return m_app; }

private:
    void SendToCurrent(ZRMfcUi::Notification notification);
    int RunSearching();

    ZRTessfold::ITessfoldEXESide* m_app;
};

// The program side seen through its application interface; the object made
// for it, or null when the side is not the program's (or is null).
CTessfoldUI* CreateTessfoldUI(ZRBusinessLogic::IEXESide* exeSide, IDialogFactory& factory);

}  // namespace ZRTessfoldUI
