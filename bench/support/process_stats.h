// What a benchmark process has used so far: its peak resident set and its CPU time. Each job
// runs in a process of its own, so these are the job's alone.
#pragma once

#include <sys/resource.h>

namespace benchsupport {

inline long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// User and system CPU seconds: steadier than the wall clock on a shared machine.
inline double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace benchsupport
