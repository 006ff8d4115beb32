// The few operating-system services the trace log needs beyond the facades,
// in one place so that the tracer keeps no direct system dependencies.
#pragma once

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

}  // namespace ZRLogging

namespace ZRLogging {
// Base name (no folder, no extension) of the executable or shared library
// that holds the platform layer's code.
std::wstring HoldingFileBaseName();
// File name (with extension, without folder) of the process's executable.
std::wstring ProgramFileName();
}  // namespace ZRLogging
