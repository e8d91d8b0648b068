#pragma once
// The line every benchmark prints per measured step, for scripts/bench.sh to gather into
// one table (other output of a benchmark is for people and is ignored):
//
//   BENCH <tab> step <tab> ours ms <tab> reference ms <tab> reference <tab> peak MB <tab> goal <tab> met
//
// Times are milliseconds of the step, ours and the reference measured in the same run:
// processor time (user + system) where the step computes, as it holds up on a busy
// machine; wall clock where it waits on the disk, and then the step name says "(wall)".
// A reference of 0 means none. peak MB is the resident peak of the step (0: not measured). goal is short
// text ("<= 1.1x", "<= 5000 ms", "<= 100 MB") and met is yes or no, judged by the bench;
// a step without a goal prints "-" for both.
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace bench {

// Processor time of this process so far.
inline double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Processor time of the waited-for child processes so far (a shell run as the reference).
inline double childrenCpuMs()
{
    rusage ru{};
    getrusage(RUSAGE_CHILDREN, &ru);
    return (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
}

// Resident peak in MB since the last resetPeak().
inline double peakMb()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) / 1024.0;
    return 0;
}

// Starts a new resident peak at the present size (Linux: writing 5 to clear_refs).
inline void resetPeak()
{
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

inline void row(const std::string &step, double oursMs, double referenceMs, const std::string &reference, double peak,
                const std::string &goal = {}, bool met = false)
{
    std::printf("BENCH\t%s\t%.1f\t%.1f\t%s\t%.1f\t%s\t%s\n", step.c_str(), oursMs, referenceMs,
                reference.empty() ? "-" : reference.c_str(), peak, goal.empty() ? "-" : goal.c_str(),
                goal.empty() ? "-"
                    : met    ? "yes"
                             : "no");
    std::fflush(stdout);
}

} // namespace bench
