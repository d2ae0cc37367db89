#pragma once

#include <functional>

// The signals that ask the program to end: SIGTERM (as at logout, or from kill), SIGINT
// (Ctrl+C in a terminal) and SIGHUP (its terminal closed). A signal handler may do almost
// nothing safely, so each signal is written into a pipe that the event loop reads, and the
// program ends in its own time there: a save under way stops and removes its file, an
// archive lock is given back, then the program ends as the signal would have ended it.
namespace endsignals {

// Catches the three signals from now on. whenAsked runs once, on the thread of the event
// loop, with the first signal; a second signal ends the program at once, as it would have
// without this.
void install(std::function<void(int signal)> whenAsked);
// Gives the signals back their handling from before install() (a test's end).
void uninstall();
// The signal that asked the program to end, or 0.
int received();
// Ends the program as the signal it received would have ended it.
[[noreturn]] void endAsAsked();

// A write to a pipe or socket whose reader has gone (a scanner's server killed, a print
// queue or an archive server dropping the connection) must fail with EPIPE for the code
// that made it to report, not end the program with the user's work unsaved. SIGPIPE is
// caught by a handler that does nothing: unlike an ignored signal, a caught one is set
// back to its default in the programs the program starts. Called first thing in main,
// before any thread or library can write anywhere.
void keepRunningOnBrokenPipes();

} // namespace endsignals
