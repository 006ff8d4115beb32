#include "platform/utils/Progress.h"

#include <algorithm>

namespace ZRUtils {

// ---- CProgress ----------------------------------------------------------------

bool CProgress::Progress(double percent, DWORD code, ...)
{
    if (m_active) {
        m_lastPercent = percent;
        va_list args;
        va_start(args, code);
        m_active = OnProgress(percent, code, args);
        va_end(args);
    }
    return m_active;
}

bool CProgress::Update(DWORD code, ...)
{
    if (m_active) {
        va_list args;
        va_start(args, code);
        m_active = OnProgress(m_lastPercent, code, args);
        va_end(args);
    }
    return m_active;
}

int CProgress::Nest(bool enter)
{
    const int previous = m_nestLevel;
    if (enter)
        ++m_nestLevel;
    else if (m_nestLevel != 0)
        --m_nestLevel;
    return previous;
}

int CProgress::GetNestLevel()
{
    return m_nestLevel;
}

// ---- CProgressAggregator ------------------------------------------------------

CProgressAggregator::CProgressAggregator(IProgress* parent, unsigned stepCount)
    : m_stepCount(stepCount),
      m_parent(parent),
      m_parentAggregator(dynamic_cast<CProgressAggregator*>(parent)),
      m_stepWeight(100.0 / std::max(stepCount, 1u))
{
    m_nestLevel = (parent != nullptr && parent->GetNestLevel() != 0) ? 1 : 0;
}

CProgressAggregator::~CProgressAggregator()
{
    if (m_nestLevel == 0 && m_active && m_stepsDone < m_stepCount && m_parent != nullptr) ReportToParent(100.0, 0);
}

bool CProgressAggregator::ReportToParent(double percent, DWORD code, ...)
{
    va_list args;
    va_start(args, code);
    const bool goOn = m_parent->OnProgress(percent, code, args);
    va_end(args);
    return goOn;
}

bool CProgressAggregator::ForwardToParent(double percent, DWORD code, va_list args)
{
    // The arguments may be read once per report: hand the parent a copy.
    va_list copy;
    va_copy(copy, args);
    const bool goOn = m_parent->OnProgress(percent, code, copy);
    va_end(copy);
    return goOn;
}

double CProgressAggregator::GetOverallPercent(double percent) const
{
    if (m_stepsDone >= m_stepCount) return 100.0;
    return m_stepsDone * m_stepWeight + m_stepWeight * std::min(percent, 100.0) / 100.0;
}

bool CProgressAggregator::AdvanceStep(DWORD code, va_list args)
{
    if (!m_active) return false;
    // Nested, a step marks where the current step of the parent starts.
    const double overall = GetOverallPercent(m_nestLevel == 0 ? 100.0 : 0.0);
    m_lastPercent = overall;
    if (m_parent != nullptr) m_active = ForwardToParent(overall, code, args);
    if (m_nestLevel == 0) ++m_stepsDone;
    return m_active;
}

bool CProgressAggregator::Step(DWORD code, ...)
{
    va_list args;
    va_start(args, code);
    m_active = AdvanceStep(code, args);
    va_end(args);
    return m_active;
}

bool CProgressAggregator::Steps(unsigned count, DWORD code, ...)
{
    if (!m_active) return false;
    va_list args;
    va_start(args, code);
    for (unsigned i = 0; i < count && m_active; ++i) AdvanceStep(code, args);
    va_end(args);
    return m_active;
}

bool CProgressAggregator::Update(DWORD code, ...)
{
    if (m_active && m_parent != nullptr) {
        va_list args;
        va_start(args, code);
        m_active = m_parent->OnProgress(m_lastPercent, code, args);
        va_end(args);
    }
    return m_active;
}

// Operations nest aggregators deeply, so a report climbs the chain in a loop:
// climbing by recursion was the deepest use of a worker thread's stack. Each
// level maps the percentage into its range; the climb stops at an inactive
// level (answer false), at the top (answer true) or at the first sink that is
// no aggregator (its answer). Every level passed takes the answer as its own.
bool CProgressAggregator::OnProgress(double percent, DWORD code, va_list args)
{
    CProgressAggregator* level = this;
    bool goOn = false;
    for (;;) {
        if (!level->m_active) break;
        const double overall = level->GetOverallPercent(std::min(percent, 99.9));
        level->m_lastPercent = overall;
        if (level->m_parent == nullptr) {
            goOn = true;
            break;
        }
        if (level->m_parentAggregator == nullptr) {
            goOn = level->ForwardToParent(overall, code, args);
            break;
        }
        percent = overall;
        level = level->m_parentAggregator;
    }
    for (CProgressAggregator* passed = this;; passed = passed->m_parentAggregator) {
        passed->m_active = goOn;
        if (passed == level) break;
    }
    return goOn;
}

}  // namespace ZRUtils
