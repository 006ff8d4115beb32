// The templates of the framework's own dialogs.
#pragma once

#include "ui/dialogs/DialogTemplate.h"

namespace ZRMfcUi {

// The message dialog (508) and the generic progress dialog (15002).
const DialogTemplate& GenericErrorTemplate();
const DialogTemplate& GenericProgressTemplate();

}  // namespace ZRMfcUi
