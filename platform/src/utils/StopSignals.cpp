#include "platform/utils/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

#include "platform/winapi/ExitCuts.h"

namespace ZRUtils {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<bool> s_taken{false};
std::atomic<int> s_received{0};
std::atomic<int> s_unclaimed{0};  // the first signal until it is claimed
int s_stopPipe[2] = {-1, -1};
int s_lastPipe[2] = {-1, -1};
struct sigaction s_previous[2];

void OnSignal(int signal)
{
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    const int earlier = s_received.fetch_add(1);
    if (earlier == 0) {
        s_unclaimed.store(signal);
        (void)!::write(s_stopPipe[1], &byte, 1);
    } else {
        // Transfers under way end with a reset, never an orderly end of a
        // partial file. Sockets are marked now, whatever ends them; a
        // printer channel is reset only as the process ends, since the
        // rest of the file its writer sends meanwhile would reach the
        // printer as a new job.
        ZRWinApi::CutListedSockets();
        if (earlier > 1 || ::write(s_lastPipe[1], &byte, 1) != 1) {
            ZRWinApi::CutListedChannels();
            ::_exit(128 + signal);
        }
    }
    errno = saved;
}

// A SIGINT ignored from the start (a command a shell without job control
// started with `&`) stays ignored, as shells and daemons keep it: the
// Ctrl-C aimed at the starting script is not meant for the program.
bool IsIgnored(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// Reads signal bytes from `fd` and hands each to `onSignal` until the
// destructor's 0 or the pipe's end.
template <typename OnSignal>
void ServePipe(int fd, OnSignal onSignal)
{
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || byte == 0) return;
        onSignal(byte);
    }
}

void ClosePipe(int (&pipe)[2])
{
    for (int& fd : pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

}  // namespace

CStopSignals::CStopSignals(Handler stop, Handler lastWords)
    : m_stop(std::move(stop)), m_lastWords(std::move(lastWords))
{
    if (s_taken.exchange(true)) return;
    if (::pipe2(s_stopPipe, O_CLOEXEC) != 0 || ::pipe2(s_lastPipe, O_CLOEXEC) != 0) {
        ClosePipe(s_stopPipe);
        ClosePipe(s_lastPipe);
        s_taken = false;
        return;
    }
    s_received = 0;
    s_unclaimed = 0;
    m_stopThread = std::thread([this] {
        ServePipe(s_stopPipe[0], [this](int signal) {
            if (m_stop) m_stop(signal);
        });
    });
    m_lastThread = std::thread([this] { ServePipe(s_lastPipe[0], [this](int signal) { RunLastWords(signal); }); });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) {
        ::sigaction(kSignals[i], nullptr, &s_previous[i]);
        if (kSignals[i] == SIGINT && IsIgnored(s_previous[i])) continue;
        ::sigaction(kSignals[i], &action, nullptr);
    }
    m_installed = true;
}

int CStopSignals::ClaimFirstSignal()
{
    return s_unclaimed.exchange(0);
}

void CStopSignals::RunLastWords(int signal)
{
    if (m_lastWords) {
        // On a thread of its own, so that a handler held up by a lock does
        // not keep the process from ending.
        struct Done {
            std::mutex lock;
            std::condition_variable changed;
            bool done = false;
        };
        auto done = std::make_shared<Done>();
        std::thread([handler = m_lastWords, done, signal] {
            handler(signal);
            std::lock_guard<std::mutex> lock(done->lock);
            done->done = true;
            done->changed.notify_all();
        }).detach();
        std::unique_lock<std::mutex> lock(done->lock);
        done->changed.wait_for(lock, std::chrono::milliseconds(kLastWordsMs), [&] { return done->done; });
    }
    // Just before the end: printer channels get their reset, and sockets
    // written to since the signal are marked as well.
    ZRWinApi::CutListedChannels();
    ::_exit(128 + signal);
}

CStopSignals::~CStopSignals()
{
    if (!m_installed) return;
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &s_previous[i], nullptr);
    const char quit = 0;
    (void)!::write(s_stopPipe[1], &quit, 1);
    (void)!::write(s_lastPipe[1], &quit, 1);
    m_stopThread.join();
    m_lastThread.join();
    ClosePipe(s_stopPipe);
    ClosePipe(s_lastPipe);
    s_taken = false;
}

}  // namespace ZRUtils
