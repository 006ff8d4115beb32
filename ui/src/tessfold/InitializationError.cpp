#include "ui/tessfold/InitializationError.h"

#include "ui/tessfold/TessfoldUI.h"

namespace ZRTessfoldUI {

int ShowInitializationError(ZRMfcUi::CZRGenericError& dialog, HRESULT code)
{
    dialog.ResultCodeMap()[kInvalidConfigurationFile] = 3201;
    dialog.SetButton(2, 513, 1);
    std::wstring text;
    dialog.GetErrorMessage(code, text);
    dialog.SetMessageText(text);
    return dialog.DoModal();
}

}  // namespace ZRTessfoldUI
