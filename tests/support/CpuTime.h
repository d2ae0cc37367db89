#pragma once

#include <functional>

// The CPU time this process spends on work, in milliseconds: unlike the time on the clock, it
// does not grow with what other processes take on a busy machine. The least of runs runs,
// so that one run slowed by the machine (a shared core, a cold cache) does not decide.
double leastCpuMs(int runs, const std::function<void()> &work);
