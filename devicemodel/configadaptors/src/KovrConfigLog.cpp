/*
 * Defines the logging module that both the Wi-Fi and the network-apps adaptor files log to.
 */
#include "devicemodel/configadaptors/KovrConfigLog.h"

namespace ZRDeviceModel {
ZR_LOG_DEFINE_MODULE(KovrConfigLogModule, L"KOVR_Config")
}
