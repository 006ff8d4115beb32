/*
 * Runs the application either threaded or unthreaded. Threaded, a separate command thread drains
 * the mediator's own queue while the calling thread runs Main. Unthreaded, the calling thread
 * initialises COM and runs Main itself. Either way the handles are then closed and the user
 * interface unloaded, and Run turns exceptions escaping that work into the answer.
 */
#include "framework/Mediator.h"

#include <exception>

#include "AppLog.h"
#include "framework/UIColleague.h"
#include "platform/utils/Exceptions.h"
#include "platform/winapi/IComApi.h"
#include "platform/winapi/IKernelApi.h"
#include "platform/winapi/KernelObjects.h"

ZR_LOG_SOURCE_FILE(ZRBusinessLogic::BusinessLogicLogModule)

namespace ZRBusinessLogic {

namespace {
constexpr int kCancelled = 1223;
constexpr int kUnhandledException = 574;  // ERROR_UNHANDLED_EXCEPTION
}  // namespace

CMediator::~CMediator() = default;

void CMediator::Main(int)
{
    // Shows the start-up screen; any non-zero answer, 487 among them when no interface is loaded,
    // ends the screen again and stops the queue.
    if (m_colleague == nullptr) return;
    if (m_colleague->BeginStartup() != 0) {
        m_colleague->EndStartup();
        Stop();
    }
}

unsigned CMediator::CommandThreadStub(void* argument)
{
    auto* mediator = static_cast<CMediator*>(argument);
    ZRUtils::CSeTranslatorScope translator;
    int r = 0;
    const HRESULT com = ZRWinApi::g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // If COM cannot be initialised the thread ends at once with 0 and never serves the queue.
    if (SUCCEEDED(com)) {
        do {
            // Repeats until a stop is handled; empty wakes (1) and completed commands (0) keep it
            // going.
            r = mediator->WaitAndProcess();
        } while (r != kCancelled);
        ZRWinApi::g_pComApi->CoUninitialize();
    }
    return static_cast<unsigned>(r);
}

int CMediator::RunSteps(bool threaded)
{
    int r = 0;
    if (threaded) {
        const std::uintptr_t thread =
            ZRWinApi::g_pKernelApi->_beginthreadex(nullptr, 0, &CommandThreadStub, this, 0, nullptr);
        if (thread != 0) {
            m_commandThread.Reset(reinterpret_cast<HANDLE>(thread));
            struct JoinOnExit {
                CMediator* self;
                ~JoinOnExit()
                {
                    // Also when Main throws: the command thread must be gone
                    // before the mediator can be destroyed.
                    self->Stop();
                    ZRWinApi::WaitForSingleObject(self->m_commandThread.Get(), INFINITE);
                    self->m_commandThread.Reset();
                }
            } join{this};
            // If Main throws, the join above still runs and Run's catch supplies the answer
            // instead.
            r = Main();
        } else {
            // Thread creation failed: Main never runs and the last error becomes the answer.
            r = static_cast<int>(ZRWinApi::GetLastError());
            ZR_LOG_NOSCOPE(ZRLogging::LOG_ERROR, L"_beginthreadex(..&CMediator::CommandThreadStub...) returned %d",
                           r);
        }
    } else {
        const HRESULT com = ZRWinApi::g_pComApi->CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // A failed COM initialisation answers the HRESULT's low 16 bits, e.g. 0x8007000E gives 14;
        // on success Main's answer replaces it.
        r = static_cast<int>(static_cast<DWORD>(com) & 0xFFFF);
        if (SUCCEEDED(com)) {
            r = Main();
            ZRWinApi::g_pComApi->CoUninitialize();
        }
    }
    // In threaded mode this runs after the join, so no command thread still uses the handles; the
    // colleague's UnloadUI then stops its own receiver and destroys the library's object.
    CloseHandles();
    if (m_colleague != nullptr) m_colleague->UnloadUI();
    return r;
}

int CMediator::Run(bool threaded)
{
    ZR_LOG_SCOPE_INT(L"ZRBusinessLogic::CMediator::Run");
    ZRUtils::CSeTranslatorScope translator;
    // A failed Initialize returns before any thread is started or COM is touched.
    int r = Initialize();
    if (r != 0) {
        ZR_LOG(ZRLogging::LOG_ERROR, L"%s failed", L"IEXESide::Initialize()");
        return zrLog.SetReturn(r);
    }
    try {
        r = RunSteps(threaded);
    } catch (const ZRUtils::CWin32Exception& e) {
        // The exception's code becomes the answer; exceptions of other types are not caught here.
        r = static_cast<int>(e.GetExceptionCode());
        ZR_LOG(ZRLogging::LOG_ERROR, L"CMediator::Run() threw CWin32Exception %X", e.GetExceptionCode());
    } catch (const std::exception& e) {
        r = kUnhandledException;
        ZR_LOG(ZRLogging::LOG_ERROR, L"CMediator::Run() threw std::exception(%S)", e.what());
    }
    return zrLog.SetReturn(r);
}

}  // namespace ZRBusinessLogic
