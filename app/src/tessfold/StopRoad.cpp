#include "tessfold/StopRoad.h"

#include <condition_variable>
#include <mutex>
#include <utility>

#include "app/TessfoldMain.h"
#include "platform/utils/StopSignals.h"
#include "tessfold/TessfoldMediator.h"

namespace ZRTessfold {
namespace {

struct Road {
    std::mutex lock;
    std::condition_variable idle;
    CTessfoldMediator* run = nullptr;
    bool resultKnown = false;
    int kept = 0;      // a first signal that came before any run could act on it
    int handling = 0;  // signals being handled by `run`
};

Road& TheRoad()
{
    static Road* const s_road = new Road();  // lives until exit: a signal may come during it
    return *s_road;
}

// Answers the run a signal goes to (counted as handling it), or null.
CTessfoldMediator* Enter(bool first, int signal)
{
    Road& road = TheRoad();
    std::lock_guard<std::mutex> guard(road.lock);
    // A run that attached since the signal came has acted on it already.
    if (first && ZRUtils::CStopSignals::ClaimFirstSignal() == 0) return nullptr;
    if (road.run == nullptr && !road.resultKnown && first) road.kept = signal;
    if (road.run == nullptr || (first && road.resultKnown)) return nullptr;
    ++road.handling;
    return road.run;
}

void Leave()
{
    Road& road = TheRoad();
    std::lock_guard<std::mutex> guard(road.lock);
    --road.handling;
    road.idle.notify_all();
}

void OnFirstSignal(int signal)
{
    if (CTessfoldMediator* run = Enter(true, signal)) {
        run->RequestStop(signal);
        Leave();
    }
}

void OnSecondSignal(int signal)
{
    if (CTessfoldMediator* run = Enter(false, signal)) {
        run->InstallLog().CloseCutShort();
        Leave();
    }
}

}  // namespace

void TakeStopSignals()
{
    // Never destroyed: the signals stay taken through the exit itself.
    static ZRUtils::CStopSignals* const s_signals = new ZRUtils::CStopSignals(&OnFirstSignal, &OnSecondSignal);
    (void)s_signals;
}

void AttachStops(CTessfoldMediator* run)
{
    Road& road = TheRoad();
    int kept = 0;
    {
        std::lock_guard<std::mutex> guard(road.lock);
        road.run = run;
        road.resultKnown = false;
        kept = std::exchange(road.kept, 0);
        // One that came but whose handler has not run yet is kept as well.
        if (kept == 0) kept = ZRUtils::CStopSignals::ClaimFirstSignal();
    }
    if (kept != 0) run->RequestStop(kept);
}

void EndStops(CTessfoldMediator* run)
{
    Road& road = TheRoad();
    std::lock_guard<std::mutex> guard(road.lock);
    if (road.run == run) road.resultKnown = true;
}

void ReleaseStops(CTessfoldMediator* run)
{
    Road& road = TheRoad();
    std::unique_lock<std::mutex> guard(road.lock);
    if (road.run != run) return;
    road.resultKnown = true;
    road.idle.wait(guard, [&road] { return road.handling == 0; });
    road.run = nullptr;
}

}  // namespace ZRTessfold
