// Progress sinks with cancellation.
//
// A long operation reports through an IProgress pointer (null when nobody
// listens). A false answer means "stop": the operation ends and returns
// ProgressError_Cancelled. An operation of several steps builds a
// CProgressAggregator on its stack over the sink it was given; the aggregator
// maps each step's 0-100 % into the step's share of the parent's range.
//
// A sink belongs to the thread that runs the operation; none of these classes
// is thread-safe.
#pragma once

#include <cstdarg>

#include "platform/ResultCodes.h"
#include "platform/WinTypes.h"

namespace ZRUtils {

// The code every layer passes on once a progress report answered false.
constexpr HRESULT ProgressError_Cancelled = ZRResult::Error_Cancelled;

class IProgress {
public:
    // Reports `percent` with a status code (0 when none) and further arguments
    // that travel unchanged to the top sink. Answers true to go on.
    virtual bool Progress(double percent, DWORD code, ...) = 0;
    // Re-reports the last percentage with a new status code.
    virtual bool Update(DWORD code, ...) = 0;
    // The sink's own reaction; every implementation overrides it.
    virtual bool OnProgress(double percent, DWORD code, va_list args) = 0;
    // Enters (true) or leaves (false) a nesting level; returns the old level.
    virtual int Nest(bool enter) = 0;
    virtual int GetNestLevel() = 0;
    virtual ~IProgress() = default;
};

// Common base: keeps the nest level, the last percentage and the active flag.
// Once a report answered false, every later report answers false at once.
class CProgress : public IProgress {
public:
    CProgress() = default;
    bool Progress(double percent, DWORD code, ...) override;
    bool Update(DWORD code, ...) override;
    int Nest(bool enter) override;
    int GetNestLevel() override;

protected:
    int m_nestLevel = 0;
    double m_lastPercent = 0.0;
    bool m_active = true;
};

// Splits the parent's range (or its current step's range) into `stepCount`
// equal steps. Reports inside a step are capped at 99.9 %, so a step ends only
// through Step/Steps. Reports go to the parent's OnProgress directly.
// Without a parent the aggregator computes percentages and answers true.
class CProgressAggregator final : public CProgress {
public:
    CProgressAggregator(IProgress* parent, unsigned stepCount);
    // Completes this aggregator's share when it ends early and was not stopped.
    ~CProgressAggregator() override;
    CProgressAggregator(const CProgressAggregator&) = delete;
    CProgressAggregator& operator=(const CProgressAggregator&) = delete;

    bool Update(DWORD code, ...) override;
    bool OnProgress(double percent, DWORD code, va_list args) override;
    // Ends the current step (reports its end to the parent) and counts it.
    virtual bool Step(DWORD code, ...);
    // Up to `count` steps while the answers stay true.
    virtual bool Steps(unsigned count, DWORD code, ...);

    double GetOverallPercent(double percent) const;
    unsigned GetStepsDone() const { return m_stepsDone; }

private:
    bool AdvanceStep(DWORD code, va_list args);
    bool ReportToParent(double percent, DWORD code, ...);
    bool ForwardToParent(double percent, DWORD code, va_list args);

    unsigned m_stepsDone = 0;
    unsigned m_stepCount;
    IProgress* m_parent;
    CProgressAggregator* m_parentAggregator;  // m_parent when it is an aggregator, else null
    double m_stepWeight;
};

// A sink whose every report answers "go on".
class CNullProgress : public CProgress {
public:
    bool OnProgress(double, DWORD, va_list) override { return true; }
};

}  // namespace ZRUtils
