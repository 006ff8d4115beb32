/*
 * Gives each model name its own shutdown window message number, registered under a name built from
 * the model, and logs the number.
 */
#include "platform/logging/Log.h"
#include "ui/framework/ZRDialog.h"

ZR_LOG_SOURCE_FILE(ZRLogging::UtilsLogModule)

namespace ZRUtils {

unsigned CShutdownHelper::GetWmShutdownMessage(const std::wstring& modelName)
{
    ZR_LOG_SCOPE(L"ZRUtils::CShutdownHelper::GetWmShutdownMessage");
    std::wstring name = L"WM_QM_SHUTDOWN_MESSAGE_" + modelName;
    // Index 23 is the length of the fixed prefix, so only spaces in the model name become
    // underscores. For example, "Model X" gives "WM_QM_SHUTDOWN_MESSAGE_Model_X".
    for (std::size_t i = 23; i < name.size(); ++i)
        if (name[i] == L' ') name[i] = L'_';
    const unsigned message = ZRMfcUi::RegisterWindowMessageName(name);
    ZR_LOG(ZRLogging::LOG_INFO | 1, L"GetWmShutdownMessage(%s) = %u", modelName.c_str(), message);
    return message;
}

}  // namespace ZRUtils
