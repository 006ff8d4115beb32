// Where a stop signal (SIGINT, SIGTERM) goes, from the program's start to its
// exit. The signals are taken once, right after main's fault guard
// (TakeStopSignals), and kept until the process ends; a SIGINT the program
// was started with ignored is left ignored (CStopSignals). A first signal is
// kept while no run can act on it yet (its install log is not open), is acted
// on by the run while it goes on (CTessfoldMediator::RequestStop), and changes
// nothing once the run's result is known. A second one ends the program at
// once (CStopSignals), with the install log closed as cut short while a run
// still holds it.
//
// One run at a time; the functions may be called on any thread.
#pragma once

namespace ZRTessfold {

class CTessfoldMediator;

// From now on `run` acts on a first signal. A signal kept until now is acted
// on here, on the calling thread (which the stop may end).
void AttachStops(CTessfoldMediator* run);
// `run`'s result is known: a first signal from now on changes nothing.
void EndStops(CTessfoldMediator* run);
// `run` goes away: waits until no signal is being handled by it. A stop it
// is acting on may end the process meanwhile.
void ReleaseStops(CTessfoldMediator* run);

}  // namespace ZRTessfold
