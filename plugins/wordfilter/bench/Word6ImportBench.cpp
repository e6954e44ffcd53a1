// Import of a 5 MB Word 6 document (paragraphs of 400 characters in turns
// of two styles, a formatting change every 40 characters), written by the
// fixtures' maker, through vfhost and the Word filter, beside antiword
// reading the same file, run as a process (its time includes the process
// start), and a copy of the file's bytes.
//   Word6ImportBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "vfhost/BenchHost.h"
#include "vfhost/BenchPeer.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

std::string gFile;
vfhost::Layout* gLayout = nullptr;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string disk = vfhost::StartBenchHost();
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  if (!vfhost::host().load("wordfilter", o).setUp()) {
    std::fprintf(stderr, "cannot set up the host and the Word filter\n");
    std::exit(1);
  }
  gFile = disk + "/big6.doc";
  std::string cmd = std::string("python3 '") + WORD_FIXTURES + "/make-word6-fixtures.py' --big '" + gFile + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) {
    std::fprintf(stderr, "cannot write the document\n");
    std::exit(1);
  }
  vfhost::Model& m = vfhost::model();
  gLayout = &m.newLayout(m.newProject("Bench"), "Layout");
}

int64_t FileBytes() {
  std::ifstream in(gFile, std::ios::binary | std::ios::ate);
  return int64_t(in.tellg());
}

void BM_Word6Import(benchmark::State& state) {
  Setup();
  vfhost::Box* box = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    box = &vfhost::model().addTextBox(*gLayout, "");
    vfhost::model().makeCurrent(gLayout, box);
    state.ResumeTiming();
    if (vfhost::ImportFile(gFile, {}).result) state.SkipWithError("import failed");
  }
  if (box && GetHandleSize(box->story->text) < (5 << 20)) state.SkipWithError("the story came in short");
  state.SetBytesProcessed(int64_t(state.iterations()) * FileBytes());
}

void BM_AntiwordOfTheFile(benchmark::State& state) {
  Setup();
  // In turns with our import of the same file, in this process.
  vfhost::PeerProcessRow(state, "antiword '" + gFile + "'", [] {
    vfhost::Box& box = vfhost::model().addTextBox(*gLayout, "");
    vfhost::model().makeCurrent(gLayout, &box);
    return vfhost::ImportFile(gFile, {}).result == 0;
  });
  state.SetLabel("antiword's wall time a run; peer/ours: antiword's over our import's");
}

void BM_MemcpyOfTheFile(benchmark::State& state) {
  Setup();
  std::ifstream in(gFile, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  std::vector<char> to(bytes.size());
  for (auto _ : state) {
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

BENCHMARK(BM_Word6Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AntiwordOfTheFile)->Name("BM_Antiword_WholeProcess_OfTheFile")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_MemcpyOfTheFile)->Unit(benchmark::kMillisecond);

}  // namespace
