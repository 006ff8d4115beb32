/*
 * Starts the application. It stores the module handle and reads the pseudo and uiDll options. With
 * no UI library given, it derives one from the executable's own file name, passed through
 * StripExtension, plus UI.so. It then builds the business logic through the factory and runs Init,
 * LoadUI and Run in that order, each only after the previous one returned 0. DeInit follows
 * whenever Init succeeded, and the first non-zero code is returned.
 */
#include "app/TessfoldMain.h"

#include "AppLog.h"
#include "framework/BusinessLogic.h"
#include "platform/utils/CommandLine.h"
#include "platform/utils/PathUtils.h"
#include "platform/winapi/IKernelApi.h"
#include "tessfold/TessfoldMediator.h"

ZR_LOG_SOURCE_FILE(ZRTessfold::AppLogModule)

namespace ZRTessfold {

class CTessfoldBusinessLogicFactory : public ZRBusinessLogic::CBusinessLogicFactory<CTessfoldMediator> {};

}  // namespace ZRTessfold

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int)
{
    ZR_LOG_SCOPE_INT(L"wWinMain");
    ZRTessfold::g_hModule = instance;

    const ZRUtils::CCommandLine options;
    const bool pseudo = options.HasOption(L"pseudo");
    std::wstring dllPath;
    if (!options.GetOption(L"uiDll", dllPath) || dllPath.empty()) {
        wchar_t buffer[512] = {};
        const DWORD length = ZRWinApi::g_pKernelApi->GetModuleFileNameW(instance, buffer, 512);
        // A name that fills all 512 characters is cut to 511 before the path is built.
        dllPath = ZRUtils::CPathUtils::StripExtension(std::wstring(buffer, length < 512 ? length : 511)) + L"UI.so";
    }

    int r = 0;
    {
        // The block scope ends the factory's lifetime before the result is returned.
        ZRTessfold::CTessfoldBusinessLogicFactory factory;
        ZRBusinessLogic::CBusinessLogic* logic = factory.GetBusinessLogic();
        r = logic->Init();
        if (r == 0) {
            logic->SetPseudo(pseudo);
            logic->SetCommandLine(commandLine);
            r = logic->LoadUI(std::wstring(), dllPath, true);
            if (r == 0) r = logic->Run(true);
            logic->DeInit();
        }
    }
    return zrLog.SetReturn(r);
}
