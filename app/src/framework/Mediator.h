// The mediator: a command receiver whose command thread runs the long work
// the user interface schedules while the main thread runs the application's
// Main (its modal windows).
#pragma once

#include <string>

#include "framework/CommandReceiver.h"
#include "framework/UIFeatures.h"
#include "platform/winapi/UniqueHandle.h"

namespace ZRBusinessLogic {

class CUIColleague;

class CMediator : public CCommandReceiver {
public:
    CMediator() = default;
    ~CMediator() override;

    virtual int LoadUI(const std::wstring& name, const std::wstring& dllPath, bool threaded) = 0;
    virtual int Init() = 0;
    virtual void Deinit() = 0;
    // The framework's own start-up routine (start-up screen); unused here.
    virtual void Main(int unused);
    virtual int Main() = 0;
    // Starts the command thread (threaded), runs Main on the calling thread,
    // stops and joins the command thread, unloads the user interface. An
    // exception escaping Main becomes the answer: a CWin32Exception its code,
    // any other standard exception 574.
    virtual int Run(bool threaded);
    virtual IUIFeatures* GetFeatures() { return nullptr; }
    virtual bool GetPseudo() const { return m_pseudo; }
    virtual void SetPseudo(bool pseudo) { m_pseudo = pseudo; }
    virtual const wchar_t* GetCommandLine() const { return m_commandLine; }
    virtual void SetCommandLine(const wchar_t* commandLine) { m_commandLine = commandLine; }

    CUIColleague* GetColleague() const { return m_colleague; }

protected:
    CUIColleague* m_colleague = nullptr;
    CUIFeatures m_features;

private:
    static unsigned CommandThreadStub(void* mediator);
    int RunSteps(bool threaded);

    ZRWinApi::CUniqueHandle m_commandThread;
    bool m_pseudo = false;
    const wchar_t* m_commandLine = nullptr;  // not owned
};

// Embeds the colleague C and binds it to the concrete mediator M. The
// colleague is built while M is not yet constructed, so it receives the
// mediator as CMediator and turns it into M only when it is used.
template <typename C, typename M>
class CMediatorTemplate : public CMediator {
public:
    CMediatorTemplate() : m_colleagueObject(this) { m_colleague = &m_colleagueObject; }
    ~CMediatorTemplate() override = default;

    int LoadUI(const std::wstring& name, const std::wstring& dllPath, bool threaded) override
    {
        m_uiName = name;
        return m_colleagueObject.LoadUI(name, dllPath, threaded);
    }

protected:
    C m_colleagueObject;
    std::wstring m_uiName;
};

}  // namespace ZRBusinessLogic
