// Key functions of the boundary classes: their type information is emitted
// here, once, in the program, and the library binds to it when it is loaded.
#include "app/TessfoldBoundary.h"

#include "framework/Command.h"

namespace ZRBusinessLogic {

CCommandInvoker::~CCommandInvoker() = default;

void CCommandInvoker::Delete(CCommand* command)
{
    delete command;
}

IEXESide::~IEXESide() = default;
IUIFeatures::~IUIFeatures() = default;
IUISide::~IUISide() = default;

}  // namespace ZRBusinessLogic

namespace ZRTessfold {

ITessfoldEXESide::~ITessfoldEXESide() = default;
ITessfoldUISide::~ITessfoldUISide() = default;

}  // namespace ZRTessfold
