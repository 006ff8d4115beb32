// The trace-log module of the device I/O library.
#pragma once

#include "platform/logging/Log.h"

namespace ZRIOStack {
ZR_LOG_DECLARE_MODULE(IOLogModule);
}  // namespace ZRIOStack
