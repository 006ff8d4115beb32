#include "ui/dialogs/UILogModule.h"

namespace ZRTessfoldUI {
ZR_LOG_DEFINE_MODULE(UILogModule, L"TessfoldUI")
}  // namespace ZRTessfoldUI
