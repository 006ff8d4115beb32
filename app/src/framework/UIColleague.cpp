/*
 * Implements the program's side of the boundary. LoadUI reads the app option, loads the library,
 * binds CreateUIInstance and DestroyUIInstance and creates the library's object with this
 * colleague as its IEXESide. The other methods forward to that object, answering 487 when none is
 * loaded, and keep two pieces of state: whether the start-up screen is showing and which progress
 * id is open. UnloadUI undoes LoadUI, and the destructor runs it too.
 */
#include "framework/UIColleague.h"

#include "AppLog.h"
#include "framework/Mediator.h"
#include "platform/utils/CommandLine.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

ZR_LOG_SOURCE_FILE(ZRBusinessLogic::BusinessLogicLogModule)

namespace ZRBusinessLogic {

namespace {
constexpr int kNoUI = 487;  // ERROR_INVALID_ADDRESS
}

CUIColleague::CUIColleague(CMediator* mediator) : m_mediator(mediator) {}

CUIColleague::~CUIColleague()
{
    UnloadUI();
}

bool CUIColleague::IsReceiverPaused()
{
    // exchange clears and reads the flag in one step, so the receiver thread ends a shown start-up
    // screen once, at its next pass; the answer is always false, so the thread never sleeps.
    if (m_startupShowing.exchange(false)) EndStartup();
    return false;
}

int CUIColleague::LoadUI(const std::wstring& name, const std::wstring& dllPath, bool threaded)
{
    ZR_LOG_SCOPE_INT(L"ZRBusinessLogic::CUIColleague::LoadUI");
    m_uiName = name;

    // The handed-over text holds the arguments without the program name; a
    // leading space makes its first word count as an argument.
    const wchar_t* text = m_mediator != nullptr ? m_mediator->GetCommandLine() : nullptr;
    // For example, a null text gives "_ " and no options.
    const std::wstring line = L"_ " + std::wstring(text != nullptr ? text : L"");
    ZRUtils::CCommandLine commandLine(line.c_str());
    std::wstring app;
    // An absent app option, or one with an empty value, leaves the argument empty.
    m_appArgument = commandLine.GetOption(L"app", app) && !app.empty() ? app : std::wstring();

    m_module = ZRWinApi::g_pKernelApi->LoadLibraryW(dllPath.c_str());
    if (m_module == nullptr) return zrLog.SetReturn(static_cast<int>(ZRWinApi::GetLastError()));

    m_create =
        reinterpret_cast<CreateUIInstanceFn>(ZRWinApi::g_pKernelApi->GetProcAddress(m_module, "CreateUIInstance"));
    m_destroy =
        reinterpret_cast<DestroyUIInstanceFn>(ZRWinApi::g_pKernelApi->GetProcAddress(m_module, "DestroyUIInstance"));
    // Without both exports the library is freed again and the loader's error is answered; the
    // object must later be destroyed by the library that created it.
    if (m_create == nullptr || m_destroy == nullptr) {
        const int error = static_cast<int>(ZRWinApi::GetLastError());
        ZRWinApi::g_pKernelApi->FreeLibrary(m_module);
        m_module = nullptr;
        m_create = nullptr;
        m_destroy = nullptr;
        return zrLog.SetReturn(error);
    }
    // A null answer leaves m_ui null, and every forwarding method then behaves as if no interface
    // were loaded.
    m_ui = m_create(static_cast<IEXESide*>(this));

    // On failure the library and its object stay loaded; UnloadUI or the destructor releases them.
    const int r = Initialize(threaded);
    if (r != 0) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"%s failed", L"CUIColleague::Initialize ();");
        return zrLog.SetReturn(r);
    }
    return zrLog.SetReturn(0);
}

int CUIColleague::Initialize(bool threaded)
{
    m_threaded = threaded;
    if (threaded) {
        const int r = CThreadedCommandReceiver::Initialize();
        if (r != 0) {
            ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"%s failed", L"CThreadedCommandReceiver::Initialize ()");
            return r;
        }
    }
    m_initialised = true;
    return 0;
}

void CUIColleague::UnloadUI()
{
    // The receiver thread is joined first so it cannot call EndStartup on an object being
    // destroyed, and DestroyUIInstance runs before the library is freed; every field is then
    // cleared, so a second call does nothing.
    if (m_threaded) UnInitialize();
    if (m_destroy != nullptr && m_ui != nullptr) m_destroy(m_ui);
    if (m_module != nullptr) ZRWinApi::g_pKernelApi->FreeLibrary(m_module);
    m_module = nullptr;
    m_ui = nullptr;
    m_create = nullptr;
    m_destroy = nullptr;
    m_initialised = false;
}

int CUIColleague::BeginStartup()
{
    if (m_ui == nullptr) return kNoUI;
    const int r = m_ui->BeginStartup();
    // Only an answer of 0 marks the screen as showing; BeginProgress is refused while it is.
    m_startupShowing = (r == 0);
    return r;
}

int CUIColleague::EndStartup()
{
    m_startupShowing = false;
    return m_ui != nullptr ? m_ui->EndStartup() : kNoUI;
}

int CUIColleague::ShowUI(IUIFeatures* features, int type, ...)
{
    va_list args;
    va_start(args, type);
    const int r = ShowUIV(features, type, args);
    va_end(args);
    return r;
}

int CUIColleague::ShowUIV(IUIFeatures* features, int type, va_list args)
{
    return m_ui != nullptr ? m_ui->ShowUI(features, type, args) : kNoUI;
}

int CUIColleague::ExecuteCommand(int command, ...)
{
    if (m_ui == nullptr) return kNoUI;
    va_list args;
    va_start(args, command);
    const int r = m_ui->ExecuteCommand(command, args);
    va_end(args);
    return r;
}

bool CUIColleague::OnProgress(double percent, DWORD code, va_list args)
{
    if (m_ui == nullptr) return true;
    // Without an interface the answer is true, so the caller keeps going; code only says whether
    // the arguments carry text.
    return m_ui->StepProgress(percent, code != 0 ? 1 : 0, args);
}

void CUIColleague::BeginProgress(int id, int arg)
{
    // One progress at a time: BeginProgress(5) followed by BeginProgress(7) ignores the second
    // call, EndProgress(7) then does nothing and EndProgress(5) closes the first. Id 0 is never
    // recorded as open.
    if (m_ui == nullptr || m_currentProgress != 0 || m_startupShowing) return;
    m_currentProgress = id;
    m_ui->BeginProgress(arg);
}

void CUIColleague::EndProgress(int id)
{
    if (id != m_currentProgress) return;
    m_currentProgress = 0;
    if (m_ui != nullptr) m_ui->EndProgress();
}

}  // namespace ZRBusinessLogic
