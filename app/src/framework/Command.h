// A queued unit of work and its result.
#pragma once

#include "app/TessfoldBoundary.h"

namespace ZRBusinessLogic {

class CCommandReceiver;

// Subclasses implement Execute and may set m_result. CCommandReceiver runs a queued command on its
// thread and then passes it to its invoker's Delete, which deletes it, so commands are heap
// objects.
class CCommand {
public:
    CCommand(CCommandReceiver* colleague, CCommandInvoker* invoker) : m_colleague(colleague), m_invoker(invoker) {}
    virtual ~CCommand() = default;
    CCommand(const CCommand&) = delete;
    CCommand& operator=(const CCommand&) = delete;

    virtual void Execute() = 0;

    CCommandReceiver* GetColleague() const { return m_colleague; }
    CCommandInvoker* GetInvoker() const { return m_invoker; }
    int GetResult() const { return m_result; }

protected:
    CCommandReceiver* m_colleague;
    CCommandInvoker* m_invoker;
    // Stays 0 unless Execute sets it.
    int m_result = 0;
};

}  // namespace ZRBusinessLogic
