// The end of the trace log's external monitor.
#pragma once

namespace ZRLogging {

// Tells the external monitor of this program or library Shutdown and releases
// it. Trace-log modules are never destroyed (objects trace from their
// destructors at exit), so the holding file calls this once it is done: the
// program at the end of main, the user-interface library when the program
// releases it. Tracing goes on working; the same monitor class is not created
// again.
void ShutdownTraceMonitor();

}  // namespace ZRLogging
