// Page types a printer prints by itself: the 1-based positions of the
// literals of the internal-print JobType (53 of them), 0 when unknown. A set
// of supported page types is an ordered set of these codes.
#pragma once

#include <set>

#include "platform/WinTypes.h"

namespace ZRDeviceModel {

using SupportedPageSet = std::set<int>;

enum : int {
    JobType_Unknown = 0,
    JobType_CleaningPage = 2,
    JobType_CleaningPageLevel2 = 3,
    JobType_CleaningPageLevel3 = 4,
    JobType_CleaningVerificationPage = 6,
    JobType_ConfigurationPage = 10,
    JobType_DiagnosticsPage = 12,
    JobType_LineFeedCalibrationPage = 26,
    JobType_PqDiagnosticsPage = 34,
    JobType_RibSmearCleaningPage = 36,
    JobType_WirelessNetworkPage = 41,
    JobType_Count = 53,
};

}  // namespace ZRDeviceModel
