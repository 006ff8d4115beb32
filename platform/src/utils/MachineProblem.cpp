/*
 * Collects machine problem reports for the whole process. Each distinct line is printed once to
 * stderr with a fixed prefix, kept in arrival order and handed to the current listener. A listener
 * set later first receives all earlier lines in order, so reports made before it existed still
 * reach it.
 */
#include "platform/utils/MachineProblem.h"

#include "platform/utils/EscapeText.h"
#include "platform/utils/StringUtils.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace ZRUtils {

namespace {

using Listener = std::function<void(const std::string&)>;

// told filters out duplicates, and inOrder keeps the order for replay. listener is held by
// shared_ptr, so a caller can keep a copy and call it after unlocking.
struct Reporter {
    std::mutex lock;
    std::set<std::string> told;
    std::vector<std::string> inOrder;
    std::shared_ptr<const Listener> listener;
};

Reporter& TheReporter()
{
    static Reporter* const s_reporter = new Reporter();  // lives until exit, also for late reports
    return *s_reporter;
}

}  // namespace

void ReportMachineProblem(const std::string& text)
{
    // Paths in it may come from configuration files: one line, whatever they hold.
    const std::string line = WideToUtf8(EscapeControlCharacters(Utf8ToWide(text)));
    Reporter& reporter = TheReporter();
    std::shared_ptr<const Listener> listener;
    {
        std::lock_guard<std::mutex> guard(reporter.lock);
        if (!reporter.told.insert(line).second) return;
        reporter.inOrder.push_back(line);
        std::fprintf(stderr, "Tessfold: %s\n", line.c_str());
        std::fflush(stderr);
        listener = reporter.listener;
    }
    // The listener runs outside the lock, so it may report problems itself without deadlocking.
    if (listener) (*listener)(line);
}

void SetMachineProblemListener(Listener listener)
{
    Reporter& reporter = TheReporter();
    // An empty function clears the listener. The replay of earlier lines also runs outside the
    // lock.
    std::shared_ptr<const Listener> now = listener ? std::make_shared<const Listener>(std::move(listener)) : nullptr;
    std::vector<std::string> told;
    {
        std::lock_guard<std::mutex> guard(reporter.lock);
        reporter.listener = now;
        told = reporter.inOrder;
    }
    if (now)
        for (const std::string& line : told) (*now)(line);
}

}  // namespace ZRUtils
