// One printer job as the job list and the job documents describe it, and
// the codes of its state and category (1-based positions of the schema
// literals, 0 when unknown).
#pragma once

#include <string>

#include "platform/WinTypes.h"

namespace ZRDeviceModel {

enum : LONG {
    JobState_Unknown = 0,
    JobState_Processing = 1,
    JobState_ProcessingError = 2,
    JobState_Blocked = 3,
    JobState_Suspended = 4,
    JobState_Canceled = 5,
    JobState_Completed = 6,
};

enum : LONG {
    JobCategory_Unknown = 0,
    JobCategory_Print = 1,
    JobCategory_Scan = 2,
    JobCategory_ScanPreview = 3,
    JobCategory_Copy = 4,
    JobCategory_CopyPreview = 5,
    JobCategory_FaxUpload = 6,
    JobCategory_FwUpgrade = 7,
    JobCategory_FaxPCSend = 8,
    JobCategory_FaxTest = 9,
};

struct FWJobInfo {
    std::wstring JobUrl;  // the key of the job
    LONG JobState = JobState_Unknown;
    LONG JobCategory = JobCategory_Unknown;
    std::wstring JobStateUpdate;
};

// Every state but Canceled and Completed counts as active, unknown included.
constexpr bool IsActiveJobState(LONG state)
{
    return state != JobState_Canceled && state != JobState_Completed;
}

}  // namespace ZRDeviceModel
