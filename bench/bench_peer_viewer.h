#pragma once

#include <QString>

#include <optional>

// Another viewer paging through the same document, for scale: evince on the X display the
// benchmark runs on, driven with xdotool, Next Page ("n") pressed `presses` times as fast as
// xdotool sends keys one millisecond apart. Each run has its own empty home, so the viewer
// remembers no page of an earlier run.
struct PeerPaging {
    double pressesMs = 0;   // from the first press until the last was sent
    // From the first press until the viewer went quiet: its last page drawn (and anything it
    // does ahead). Measured from outside, by the CPU time its process takes, to 10 ms.
    double pagingMs = 0;
    double cpuMs = 0;
};

// Nothing when there is no X display, evince or xdotool, or evince did not show the file;
// why goes to whyNot.
std::optional<PeerPaging> pageThroughWithEvince(const QString &file, int presses, QString *whyNot);
