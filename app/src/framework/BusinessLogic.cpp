/*
 * Implements the facade by forwarding each call to the mediator it was built with, inside a scope
 * trace that records the integer answer through SetReturn.
 */
#include "framework/BusinessLogic.h"

#include "AppLog.h"

ZR_LOG_SOURCE_FILE(ZRBusinessLogic::BusinessLogicLogModule)

namespace ZRBusinessLogic {

int CBusinessLogic::LoadUI(const std::wstring& name, const std::wstring& dllPath, bool threaded)
{
    ZR_LOG_SCOPE_INT(L"ZRBusinessLogic::CBusinessLogic::LoadUI");
    // m_mediator is never checked for null, so the facade needs its mediator for its whole life;
    // CBusinessLogicFactory hands it the mediator it owns.
    return zrLog.SetReturn(m_mediator->LoadUI(name, dllPath, threaded));
}

int CBusinessLogic::Init()
{
    ZR_LOG_SCOPE_INT(L"ZRBusinessLogic::CBusinessLogic::Init");
    return zrLog.SetReturn(m_mediator->Init());
}

int CBusinessLogic::Run(bool threaded)
{
    ZR_LOG_SCOPE_INT(L"ZRBusinessLogic::CBusinessLogic::Run");
    return zrLog.SetReturn(m_mediator->Run(threaded));
}

int CBusinessLogic::DeInit()
{
    ZR_LOG_SCOPE_INT(L"ZRBusinessLogic::CBusinessLogic::DeInit");
    // Deinit answers nothing, so the facade has no error of its own to report here.
    m_mediator->Deinit();
    return zrLog.SetReturn(0);
}

void CBusinessLogic::SetPseudo(bool pseudo)
{
    ZR_LOG_SCOPE(L"ZRBusinessLogic::CBusinessLogic::SetPseudo");
    m_mediator->SetPseudo(pseudo);
}

void CBusinessLogic::SetCommandLine(const wchar_t* commandLine)
{
    ZR_LOG_SCOPE(L"ZRBusinessLogic::CBusinessLogic::SetCommandLine");
    m_mediator->SetCommandLine(commandLine);
}

}  // namespace ZRBusinessLogic
