#pragma once

// How far ahead the archive windows arm their timers. The program uses the defaults;
// tests shorten them so a time-out takes milliseconds.
struct ArchiveTimings {
    int stepMs = 50;            // an action step: connect, send, finish
    int waitMs = 20000;         // a wait for a connection or a reply
    int uploadWaitMs = 65000;   // the wait after a file body has been sent
    // Replies carry no terminator: one that may still be growing (its last field has no
    // end mark) is taken once the line has been quiet this long, and a download that has
    // reached its size must stay quiet as long before it counts as complete. Long enough
    // for a server that writes a reply in pieces a few tenths of a second apart.
    int replyQuietMs = 1000;
};

// The durations in force (one set for the program).
ArchiveTimings &archiveTimings();
