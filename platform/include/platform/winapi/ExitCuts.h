// Channels that carry a transfer the peer must never take for a whole one
// (a firmware stream ends where the printer sees the end of its stream).
// While a channel is listed, an early end of the process (a second stop
// signal, a fault, an exit with the channel still open) cuts it so that the
// peer can tell: a socket is reset (SO_LINGER 0: no orderly end of stream
// after the bytes already sent), a printer-class USB channel gets the
// class's soft reset (the printer drops what it holds of the job). The
// connections' sockets are set to linger 0 before their first byte anyway,
// which alone covers a SIGKILL, where no code of ours runs; a USB channel
// has no such setting.
//
// A channel is listed from its first write until its owner closes it; the
// owner unlists it before the descriptor is closed, so a listed number is
// never one that another open has reused. Any thread.
#pragma once

namespace ZRWinApi {

enum class ExitCutKind : unsigned char {
    Socket = 1,
    PrinterChannel = 2,
};

// Descriptors above 65535 are not listed (the process limit is far lower).
void ListForExitCut(int fd, ExitCutKind kind);
void UnlistForExitCut(int fd);

// Cuts every listed channel; they stay open. A socket's reset goes out when
// it is closed (at the latest by the end of the process), a printer
// channel's soft reset at once. Async-signal-safe: the last step of the stop
// signals' and the fault handler's exits. Also runs at exit().
void CutListedChannels();
// Only the sockets: safe while their writers still run, since nothing goes
// out before the close.
void CutListedSockets();

// Test seam: the number of channels listed now.
int CountListedForExitCut();

}  // namespace ZRWinApi
