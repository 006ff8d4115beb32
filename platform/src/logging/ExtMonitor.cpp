/*
 * Keeps a table of monitor factories keyed by class identifier text, and the one monitor state of
 * the process that modules notify. Configure runs when the configured identifier text changes: it
 * shuts down the old monitor, looks up the factory, creates the new monitor and sends it
 * Initialize. Notify forwards class names, entries and exits to the monitor, according to the
 * configured flags, while Release sends Shutdown, which also destroys the monitor. The table has
 * its own mutex. The monitor state uses a recursive mutex because Configure and Release call
 * Notify while holding it.
 */
#include "logging/ExtMonitor.h"

#include <map>

#include "logging/LogPlatform.h"
#include "platform/logging/TraceMonitor.h"

namespace ZRLogging {

namespace {
// Only ASCII a to z are upper-cased, so identifiers differing in the case of their hex letters map
// to the same key.
std::wstring FoldCase(std::wstring text)
{
    for (auto& c : text) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return text;
}

struct KnownClasses {
    std::mutex lock;
    std::map<std::wstring, ExtMonitorFactory> factories;
};

KnownClasses& Known()
{
    static KnownClasses s_known;
    return s_known;
}

ExtMonitorFactory FindKnown(const std::wstring& clsidText)
{
    auto& known = Known();
    std::lock_guard<std::mutex> guard(known.lock);
    auto it = known.factories.find(FoldCase(clsidText));
    return it == known.factories.end() ? nullptr : it->second;
}
}  // namespace

bool AddKnownExtMonitorClass(const std::wstring& clsidText, ExtMonitorFactory factory)
{
    auto& known = Known();
    std::lock_guard<std::mutex> guard(known.lock);
    // An existing key is kept unchanged, and the answer is then false.
    return known.factories.emplace(FoldCase(clsidText), factory).second;
}

void RemoveKnownExtMonitorClass(const std::wstring& clsidText)
{
    auto& known = Known();
    std::lock_guard<std::mutex> guard(known.lock);
    known.factories.erase(FoldCase(clsidText));
}

CExtMonitorSettings::~CExtMonitorSettings() = default;

void CExtMonitorSettings::Configure(const std::wstring& clsidText, bool haveFlags, DWORD flags,
                                    const std::wstring& parameterFile, const std::wstring& programFileName)
{
    if (clsidText.empty()) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (haveFlags) m_flags = flags;
    // New flags take effect even when the text is unchanged; the same text keeps the current
    // monitor.
    if (clsidText == m_clsidText) return;
    m_clsidText = clsidText;
    // The old monitor is shut down before the lookup, so an unknown new class leaves no monitor.
    Release(programFileName);
    ExtMonitorFactory factory = FindKnown(clsidText);
    if (!factory) return;
    try {
        m_monitor = factory();
    } catch (...) {
        m_monitor.reset();
    }
    if (m_monitor) Notify(ExtMonitorNotify::Initialize, parameterFile);
}

HRESULT CExtMonitorSettings::Notify(ExtMonitorNotify kind, const std::wstring& text)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_monitor) return E_NOTIMPL;
    // Empty text is shown to the monitor as "<unknown>".
    const std::wstring& given = text.empty() ? std::wstring(L"<unknown>") : text;
    switch (kind) {
    case ExtMonitorNotify::Initialize: return m_monitor->Initialize(given);
    case ExtMonitorNotify::Shutdown: {
        HRESULT hr = m_monitor->Shutdown(given);
        // Destroyed even when Shutdown reports a failure.
        m_monitor.reset();
        return hr;
    }
    case ExtMonitorNotify::ClassName:
        // Compared with the raw text, and remembered even when class names are not forwarded.
        if (text == m_lastClassName) return S_OK;
        m_lastClassName = text;
        return (m_flags & EXTMON_CLASS_NAMES) ? m_monitor->NotifyClass(given) : S_OK;
    case ExtMonitorNotify::Enter: return (m_flags & EXTMON_ENTRIES) ? m_monitor->NotifyEnter(given) : S_OK;
    case ExtMonitorNotify::Exit: return (m_flags & EXTMON_EXITS) ? m_monitor->NotifyExit(given) : S_OK;
    }
    return E_NOTIMPL;
}

bool CExtMonitorSettings::HasMonitor()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_monitor != nullptr;
}

void CExtMonitorSettings::Release(const std::wstring& programFileName)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_monitor) Notify(ExtMonitorNotify::Shutdown, programFileName);
    // Cleared so that a later monitor receives the first class name again.
    m_lastClassName.clear();
}

CExtMonitorSettings& TheExtMonitorSettings()
{
    static CExtMonitorSettings s_monitor;
    return s_monitor;
}

void ShutdownTraceMonitor()
{
    TheExtMonitorSettings().Release(ProgramFileName());
}

}  // namespace ZRLogging
