/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the event loop. The handler records the first
 * signal and writes one byte into a non-blocking pipe; a socket notifier drains the pipe's read
 * end and runs the stored callback once. install replaces any earlier installation, and uninstall
 * restores the saved handlers and closes the pipe.
 */
#include "platform/EndSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace endsignals {
namespace {

constexpr std::array<int, 3> kSignals {SIGTERM, SIGINT, SIGHUP};

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_received = 0;
struct sigaction g_before[kSignals.size()];
std::unique_ptr<QSocketNotifier> g_notifier;
std::function<void(int)> g_whenAsked;

void caught(int signal)
{
    // A second signal, whether it comes before or after the callback ran, restores the default
    // action and raises the signal again, so the process ends as it would have without a handler.
    if (g_received != 0) {
        // Asked twice: the program ends now, as it would have.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    g_received = signal;
    // write may change errno, and the interrupted code may be about to read errno.
    const int saved = errno;
    const char byte = char(signal);
    (void)!::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void brokenPipe(int)
{
}

} // namespace

void keepRunningOnBrokenPipes()
{
    struct sigaction action {};
    action.sa_handler = brokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, nullptr);
}

void install(std::function<void(int signal)> whenAsked)
{
    uninstall();
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_received = 0;
    g_whenAsked = std::move(whenAsked);
    g_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    QObject::connect(g_notifier.get(), &QSocketNotifier::activated, [] {
        char bytes[16];
        // The read end is non-blocking, so this loop stops at an empty pipe instead of waiting.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        if (g_whenAsked) {
            // Once: what runs now may wait for a while, and a second signal ends the program.
            const auto whenAsked = std::exchange(g_whenAsked, nullptr);
            whenAsked(int(g_received));
        }
    });
    struct sigaction action {};
    action.sa_handler = caught;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &action, &g_before[i]);
}

void uninstall()
{
    if (g_pipe[0] < 0)
        return;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &g_before[i], nullptr);
    g_notifier.reset();
    g_whenAsked = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_received = 0;
}

int received()
{
    return int(g_received);
}

void endAsAsked()
{
    const int signal = received();
    if (signal != 0) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
    }
    // With no signal received this exits with status 128; after a re-raise it runs only if the
    // process survived the signal.
    std::_Exit(128 + signal);
}

} // namespace endsignals
