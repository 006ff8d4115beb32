// The program's representative of the user-interface library: loads it,
// binds its two exports, keeps its IUISide object and forwards the
// mediator's requests to it. Requests made while no IUISide exists answer
// 487 (ERROR_INVALID_ADDRESS); progress reports then answer "go on".
#pragma once

#include <atomic>
#include <string>

#include "app/TessfoldBoundary.h"
#include "framework/CommandReceiver.h"
#include "platform/utils/Progress.h"

namespace ZRBusinessLogic {

class CMediator;

class IProgressLifeTime {
public:
    virtual ~IProgressLifeTime() = default;
    virtual void BeginProgress(int id, int arg) = 0;
    virtual void EndProgress(int id) = 0;
};

class CUIColleague : public CThreadedCommandReceiver,
                     public virtual IEXESide,
                     public ZRUtils::CProgress,
                     public IProgressLifeTime {
public:
    explicit CUIColleague(CMediator* mediator);
    ~CUIColleague() override;

    bool IsReceiverPaused() override;

    // Loads the library, binds CreateUIInstance/DestroyUIInstance, creates the
    // library's object and starts the receiver thread. 0 or the loader's error.
    virtual int LoadUI(const std::wstring& name, const std::wstring& dllPath, bool threaded);
    virtual void UnloadUI();
    virtual IUISide* GetUI() { return m_ui; }
    virtual CMediator* GetMediator() { return m_mediator; }
    virtual int BeginStartup();
    virtual int EndStartup();
    virtual int ShowUI(IUIFeatures* features, int type, ...);
    virtual int ShowUIV(IUIFeatures* features, int type, va_list args);
    virtual int ExecuteCommand(int command, ...);
    virtual int Initialize(bool threaded);
    using CThreadedCommandReceiver::Initialize;

    // IEXESide
    const std::wstring& GetUIName() const override { return m_uiName; }
    const std::wstring& GetAppArgument() const override { return m_appArgument; }

    // CProgress: forwards to the library's StepProgress.
    bool OnProgress(double percent, DWORD code, va_list args) override;

    // IProgressLifeTime
    void BeginProgress(int id, int arg) override;
    void EndProgress(int id) override;

private:
    CMediator* m_mediator;
    HMODULE m_module = nullptr;
    std::wstring m_uiName;
    std::wstring m_appArgument;
    IUISide* m_ui = nullptr;
    CreateUIInstanceFn m_create = nullptr;
    DestroyUIInstanceFn m_destroy = nullptr;
    bool m_initialised = false;
    std::atomic<bool> m_startupShowing{true};
    int m_currentProgress = 0;
    bool m_threaded = true;
};

}  // namespace ZRBusinessLogic
