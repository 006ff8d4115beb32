#include "platform/utils/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/winapi/ExitCuts.h"

namespace ZRUtils {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};

std::atomic<bool> s_taken{false};
std::atomic<int> s_received{0};
int s_pipe[2] = {-1, -1};
struct sigaction s_previous[2];

void OnSignal(int signal)
{
    if (s_received.fetch_add(1) != 0) {
        // Transfers under way are cut: the printer must see a reset, never
        // an orderly end of a partial file.
        ZRWinApi::CutListedChannels();
        ::_exit(128 + signal);
    }
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    (void)!::write(s_pipe[1], &byte, 1);
    errno = saved;
}

}  // namespace

CStopSignals::CStopSignals(Handler handler) : m_handler(std::move(handler))
{
    if (s_taken.exchange(true)) return;
    if (::pipe2(s_pipe, O_CLOEXEC) != 0) {
        s_taken = false;
        return;
    }
    s_received = 0;
    m_thread = std::thread([this] {
        for (;;) {
            char byte = 0;
            const ssize_t n = ::read(s_pipe[0], &byte, 1);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || byte == 0) return;  // the destructor's wake-up
            if (m_handler) m_handler(byte);
        }
    });
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &action, &s_previous[i]);
    m_installed = true;
}

CStopSignals::~CStopSignals()
{
    if (!m_installed) return;
    for (int i = 0; i < 2; ++i) ::sigaction(kSignals[i], &s_previous[i], nullptr);
    const char quit = 0;
    (void)!::write(s_pipe[1], &quit, 1);
    m_thread.join();
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
    s_taken = false;
}

}  // namespace ZRUtils
