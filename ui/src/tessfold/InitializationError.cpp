/*
 * Shows the generic error dialog for an initialization failure: it maps the invalid-configuration
 * code to its own message, sets a single OK button, resolves the code to text and returns the
 * result of the modal dialog.
 */
#include "ui/tessfold/InitializationError.h"

#include "ui/resources/UIResourceIds.h"
#include "ui/tessfold/TessfoldUI.h"

namespace ZRTessfoldUI {

int ShowInitializationError(ZRMfcUi::CZRGenericError& dialog, HRESULT code)
{
    dialog.ResultCodeMap()[kInvalidConfigurationFile] = IDS_INVALID_CONFIGURATION;
    dialog.SetButton(2, IDS_OK, 1);
    std::wstring text;
    dialog.GetErrorMessage(code, text);
    dialog.SetMessageText(text);
    return dialog.DoModal();
}

}  // namespace ZRTessfoldUI
