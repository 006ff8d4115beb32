#include "ui/dialogs/UILogModule.h"

namespace ZRTessfoldUI {
ZR_LOG_DEFINE_MODULE(UILogModule, L"TessfoldUI")
// An empty name makes the module take the base name of the file that holds it.
ZR_LOG_DEFINE_MODULE(UIHoldingFileLogModule, L"")

namespace {
// Made at load time, as the library's other registrations are. Building a
// module touches only the process's settings block and the module file name,
// both of which work before any facade is installed.
[[maybe_unused]] const bool s_holdingFileModuleMade = (UIHoldingFileLogModule(), true);
}  // namespace
}  // namespace ZRTessfoldUI
