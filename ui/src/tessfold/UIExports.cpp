// The library's two exports, bound by name by the program.
#include "platform/logging/TraceMonitor.h"
#include "ui/tessfold/TessfoldUI.h"

namespace ZRTessfoldUI {
namespace {
IDialogFactory* g_dialogFactory = nullptr;
}

IDialogFactory* GetDialogFactory()
{
    return g_dialogFactory;
}

void SetDialogFactory(IDialogFactory* factory)
{
    g_dialogFactory = factory;
}

}  // namespace ZRTessfoldUI

extern "C" ZR_BOUNDARY_API ZRBusinessLogic::IUISide* CreateUIInstance(ZRBusinessLogic::IEXESide* exeSide)
{
    ZRTessfoldUI::IDialogFactory* factory = ZRTessfoldUI::GetDialogFactory();
    if (!factory) return nullptr;
    return ZRTessfoldUI::CreateTessfoldUI(exeSide, *factory);
}

extern "C" ZR_BOUNDARY_API void DestroyUIInstance(ZRBusinessLogic::IUISide* uiSide)
{
    auto* ui = dynamic_cast<ZRTessfoldUI::CTessfoldUI*>(uiSide);
    if (!ui) return;
    // The parent's window is not ours to destroy: detach it, free the wrapper.
    std::unique_ptr<ZRMfcUi::CParentWindow> parent = ui->ReleaseParent();
    if (parent) parent->Detach();
    delete ui;
    // The program releases the library next: its monitor's end.
    ZRLogging::ShutdownTraceMonitor();
}
