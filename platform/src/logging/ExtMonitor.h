// The optional external monitor of the trace log: an object told of class
// names, scope entries and exits. The registry value ExtMonitorCLSID selects
// it, but only among the classes of a built-in table: no code named by a
// setting is ever loaded.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/WinTypes.h"

namespace ZRLogging {

class IExtMonitor {
public:
    virtual ~IExtMonitor() = default;
    virtual HRESULT Initialize(const std::wstring& parameterFile) = 0;
    virtual HRESULT Shutdown(const std::wstring& programFileName) = 0;
    virtual HRESULT NotifyClass(const std::wstring& className) = 0;
    virtual HRESULT NotifyEnter(const std::wstring& displayName) = 0;
    virtual HRESULT NotifyExit(const std::wstring& displayName) = 0;
};

using ExtMonitorFactory = std::unique_ptr<IExtMonitor> (*)();

// The built-in table. Class identifiers are compared without regard to case
// (braces included). The program itself knows no monitor classes; tests add
// theirs. Answers false when the identifier is already known.
bool AddKnownExtMonitorClass(const std::wstring& clsidText, ExtMonitorFactory factory);
void RemoveKnownExtMonitorClass(const std::wstring& clsidText);

enum class ExtMonitorNotify { Initialize = 0, Shutdown = 1, ClassName = 2, Enter = 3, Exit = 4 };

constexpr DWORD EXTMON_CLASS_NAMES = 1;
constexpr DWORD EXTMON_ENTRIES = 2;
constexpr DWORD EXTMON_EXITS = 4;

// The monitor state shared by all modules of the process.
class CExtMonitorSettings {
public:
    virtual ~CExtMonitorSettings();

    // Called at every refresh with the program key's values; `clsidText`
    // empty means: no change. A class that is not in the table (or cannot be
    // created) leaves no monitor, and the text stays in use so that it is not
    // tried again until it changes.
    void Configure(const std::wstring& clsidText, bool haveFlags, DWORD flags, const std::wstring& parameterFile,
                   const std::wstring& programFileName);
    // E_NOTIMPL without monitor or for an unknown kind; an empty text stands as "<unknown>".
    HRESULT Notify(ExtMonitorNotify kind, const std::wstring& text);
    bool HasMonitor();
    void Release(const std::wstring& programFileName);

    long referenceCount = 0;  // modules attached (under the settings block's lock)

private:
    std::recursive_mutex m_lock;
    std::unique_ptr<IExtMonitor> m_monitor;
    std::wstring m_clsidText;
    std::wstring m_lastClassName;
    DWORD m_flags = 0;
};

CExtMonitorSettings& TheExtMonitorSettings();

}  // namespace ZRLogging
