#pragma once

// The CPU time this process has spent so far (user and system, all threads), in
// milliseconds: unlike the time on the clock, it does not grow with what other processes
// take on a busy machine.
double processCpuMs();
