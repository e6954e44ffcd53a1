// A benchmark row for an outside peer run as a whole process: each iteration
// times ours (a step in this process, warm) and then the peer's command, in
// turns on the same input, by the wall clock. The row's time is the peer's;
// its counters give both wall times and the peer's over ours, which is the
// figure to read: a byte rate would be computed from this process's CPU
// time, which the child's work does not count in.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace vfhost {

// Register the row with ->UseManualTime() and a small ->Iterations(n).
template <class Ours>
void PeerProcessRow(benchmark::State& state, const std::string& command, Ours&& ours) {
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); };
  const std::string quiet = command + " > /dev/null 2>&1";
  double mine = 0, theirs = 0;
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    if (!ours()) state.SkipWithError("our step failed");
    mine += seconds(t0);
    t0 = Clock::now();
    if (std::system(quiet.c_str()) != 0) state.SkipWithError(command.c_str());
    const double s = seconds(t0);
    theirs += s;
    state.SetIterationTime(s);
  }
  const double n = double(state.iterations());
  state.counters["peer_process_ms"] = 1000 * theirs / n;
  state.counters["ours_in_process_ms"] = 1000 * mine / n;
  state.counters["peer/ours"] = mine > 0 ? theirs / mine : 0;
}

}  // namespace vfhost
