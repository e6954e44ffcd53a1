#pragma once
// Shared by the benchmarks that time outside tools as whole processes.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ImfBenchShell {

using Clock = std::chrono::steady_clock;

// Runs the shell command; a failing tool stops the benchmark, since a
// figure beside a tool that did not run would mislead.
inline void Run(std::string const& cmd)
{
    if (std::system(cmd.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", cmd.c_str());
        std::abort();
    }
}

inline double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The wall seconds of the command.
inline double Timed(std::string const& cmd)
{
    auto const t0 = Clock::now();
    Run(cmd);
    return Seconds(t0);
}

}  // namespace ImfBenchShell
