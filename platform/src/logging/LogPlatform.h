// The operating-system services the trace log needs, in one place. Time,
// sleeps, thread ids and environment go through the kernel facade when it is
// installed (so a fake clock drives the poll period and the file retries);
// before the facades exist (static initialisation) a direct fallback is used.
#pragma once

#include <ctime>
#include <string>

#include "platform/WinTypes.h"

namespace ZRLogging {

// The thread's last-error value (the kernel layer's thread-local value).
DWORD ReadThreadLastError();
void WriteThreadLastError(DWORD error);

// Microseconds of a monotonic clock (the performance counter of the trace log).
long long MonotonicMicroseconds();

// Number of live structured-exception objects (an exception is propagating).
long LiveStructuredExceptionCount();

// The tick count for the trace's periods (coarse steps of a few ms).
DWORD LogTickCount();
void LogSleep(DWORD milliseconds);
DWORD LogThreadId();
DWORD LogProcessId();

// Base name (no folder, no extension) of the executable or shared library
// that holds the platform layer's code.
std::wstring HoldingFileBaseName();
// File name (with extension, without folder) of the process's executable.
std::wstring ProgramFileName();
// Full path of the process's executable.
std::wstring ExecutableFullPath();
std::wstring ProcessCommandLine();
// The executable's FileVersion text, or empty when it has none.
std::wstring ExecutableFileVersion();
// The common application-data folder (created when missing), or empty.
std::wstring CommonAppDataFolder();

// Expands %NAME% environment references; answers false (text unchanged) when
// the result would exceed `limit` characters.
bool ExpandEnvironment(std::wstring& text, std::size_t limit);

// Local time of now; false when the conversion fails.
bool LocalNow(std::tm& out);

// The debugger output: standard error on Linux. Tests replace the sink.
using DebugOutputSink = void (*)(const std::wstring& text);
void DebugOutput(const std::wstring& text);
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

}  // namespace ZRLogging
