// The generic business-logic facade and the factory that owns it with its
// mediator. Each facade operation forwards to the mediator inside a scope
// trace of its qualified name.
#pragma once

#include <string>

#include "framework/Mediator.h"

namespace ZRBusinessLogic {

class CBusinessLogic {
public:
    explicit CBusinessLogic(CMediator* mediator) : m_mediator(mediator) {}
    virtual ~CBusinessLogic() = default;

    virtual int LoadUI(const std::wstring& name, const std::wstring& dllPath, bool threaded);
    virtual int Init();
    virtual int Run(bool threaded);
    // Always 0, whatever the mediator answers.
    virtual int DeInit();
    virtual void SetPseudo(bool pseudo);
    virtual void SetCommandLine(const wchar_t* commandLine);

private:
    CMediator* m_mediator;
};

// Owns one facade and one mediator M; the mediator is destroyed first.
template <typename M>
class CBusinessLogicFactory {
public:
    CBusinessLogicFactory() : m_businessLogic(&m_mediator) {}
    virtual ~CBusinessLogicFactory() = default;
    CBusinessLogicFactory(const CBusinessLogicFactory&) = delete;
    CBusinessLogicFactory& operator=(const CBusinessLogicFactory&) = delete;

    virtual CBusinessLogic* GetBusinessLogic() { return &m_businessLogic; }
    M& GetMediator() { return m_mediator; }

private:
    // Declared first so it is destroyed last.
    CBusinessLogic m_businessLogic;
    M m_mediator;
};

}  // namespace ZRBusinessLogic
