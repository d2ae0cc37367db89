#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace dialogs {
class Progress;
}

// Work that may take more than a moment, run off the window's thread while the window
// waits for it alive: it keeps painting and its timers fire. Work done within a moment is
// simply waited for. Longer work shows the busy pointer and, after a moment more, a progress
// box (modal, with Cancel where the work may be dropped); until it ends no window but that
// box takes input and none can be closed, so no command acts on what the work is changing.
namespace longwork {

struct Waiting {
    QString label;                        // what the progress box says
    // Cancel drops the work's result: the work runs to its end unseen, so it must own
    // everything it uses (copies, not references to the caller's state).
    bool cancellable = false;
    // A progress box the caller already shows, with its own steps and Cancel: no other
    // box is shown, and the work is always waited for to its end.
    dialogs::Progress *shown = nullptr;
};

// Runs job on a worker thread and waits for it as above. False when the user cancelled:
// the job's effects are then to be ignored.
bool runJob(std::function<void()> job, const Waiting &waiting);

// Runs work on a worker thread and returns its result, or nothing when the user cancelled.
// An exception thrown by work reaches the caller.
template <typename T>
std::optional<T> run(std::function<T()> work, const Waiting &waiting)
{
    auto value = std::make_shared<std::optional<T>>();
    if (!runJob([value, work = std::move(work)] { value->emplace(work()); }, waiting))
        return std::nullopt;
    return std::move(*value);
}

// Runs work that cannot be dropped (it offers no Cancel of its own) and returns its result.
template <typename T>
T runToEnd(std::function<T()> work, const QString &label, dialogs::Progress *shown = nullptr)
{
    return *run<T>(std::move(work), {label, false, shown});
}

// Waits for work that was cancelled but still runs (for the end of a test or the program).
void finishDropped();

// Pieces of work run so far: each is a hand-over to a worker and back, which work of many
// small steps (the pages of a print) should not pay for every step. For tests and the
// benchmark.
quint64 jobsRun();

} // namespace longwork
