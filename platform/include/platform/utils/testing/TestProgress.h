// Progress sinks for tests: one that answers "stop" to every report, one
// that records the percentages and can stop above a threshold.
#pragma once

#include <vector>

#include "platform/utils/Progress.h"

namespace ZRUtils {

// Answers "stop" to every report.
class CStopProgress : public CProgress {
public:
    bool OnProgress(double, DWORD, va_list) override { return false; }
};

// Records every percentage reported; answers stop once a report is above
// `stopAbove` (negative: never).
class CRecordingProgress : public CProgress {
public:
    explicit CRecordingProgress(double stopAbove = -1) : m_stopAbove(stopAbove) {}
    bool OnProgress(double percent, DWORD, va_list) override
    {
        reports.push_back(percent);
        return m_stopAbove < 0 || percent <= m_stopAbove;
    }
    std::vector<double> reports;

private:
    double m_stopAbove;
};

}  // namespace ZRUtils
