// SIGINT and SIGTERM as a stop request. The first of them runs the stop
// handler on a thread of the object's own (the signal handler itself only
// writes a byte to a pipe, so the handler may lock, log and wait). A second
// one ends the process with 128 plus the signal's number: the sockets
// listed for an exit cut (ExitCuts.h) are marked at once to close as a
// reset, then the last-words handler, when there is one, runs on a thread
// of its own for at most kLastWordsMs, and only then, just before the
// exit, every listed channel is cut: a printer-class USB channel gets its
// soft reset last, since the rest of the file its writer sends meanwhile
// would reach the printer as a new job. A third signal does not wait for
// the handler: it cuts every listed channel and ends the process at once.
// A SIGINT the process was started with ignored stays ignored; SIGTERM is
// always taken. One instance per process at a time; the destructor gives
// the signals their previous handling back.
#pragma once

#include <functional>
#include <thread>

namespace ZRUtils {

class CStopSignals {
public:
    using Handler = std::function<void(int signal)>;
    static constexpr int kLastWordsMs = 2000;

    explicit CStopSignals(Handler stop, Handler lastWords = nullptr);
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    // False when the signals could not be taken over (another instance, no pipe).
    bool IsInstalled() const { return m_installed; }

    // Takes the first signal, once: its number, or 0 when none has come or
    // it was taken already. The signal handler marks it at once, while the
    // stop handler's thread may run much later; so code that must act on a
    // stop before its next step claims it, and the stop handler claims it
    // too and leaves a signal already taken alone.
    static int ClaimFirstSignal();

private:
    void RunLastWords(int signal);

    Handler m_stop;
    Handler m_lastWords;
    std::thread m_stopThread;
    std::thread m_lastThread;
    bool m_installed = false;
};

}  // namespace ZRUtils
