// The error that ends the program's initialisation, shown in the message
// dialog with one OK button.
#pragma once

#include "ui/framework/ZRGenericError.h"

namespace ZRTessfoldUI {

// Maps 0x83E8FFF6 to "Invalid configuration file", labels the third button
// OK with result 1, shows the code's text and runs the dialog; its result.
int ShowInitializationError(ZRMfcUi::CZRGenericError& dialog, HRESULT code);

}  // namespace ZRTessfoldUI
