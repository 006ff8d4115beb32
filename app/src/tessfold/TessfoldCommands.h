// The two commands the library schedules on the mediator's command thread.
#pragma once

#include "framework/Command.h"

namespace ZRTessfold {

class CTessfoldUIColleague;

class CInitializeDevicesCommand : public ZRBusinessLogic::CCommand {
public:
    explicit CInitializeDevicesCommand(CTessfoldUIColleague* colleague);
    void Execute() override;
};

class CPellwrightCommand : public ZRBusinessLogic::CCommand {
public:
    explicit CPellwrightCommand(CTessfoldUIColleague* colleague);
    void Execute() override;
};

}  // namespace ZRTessfold
