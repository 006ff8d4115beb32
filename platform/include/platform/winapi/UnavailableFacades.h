// The instances g_pSetupApi and g_pSpoolerApi start with: every call fails
// cleanly (CR_FAILURE, or FALSE / null / 0 with ERROR_NOT_SUPPORTED for the
// device tree and RPC_S_SERVER_UNAVAILABLE for the spooler) until a back end
// is installed. The device manager installs its own when it starts.
#pragma once

#include "platform/winapi/ISetupApi.h"
#include "platform/winapi/ISpoolerApi.h"

namespace ZRWinApi {

ISetupApi* UnavailableSetupApi();
ISpoolerApi* UnavailableSpoolerApi();

}  // namespace ZRWinApi
