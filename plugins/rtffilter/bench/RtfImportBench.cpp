// Import of a generated 5 MB RTF file (a formatting change every 30
// characters) through vfhost and the RTF filter, beside `unrtf --text` of
// the same file run as a process (the reference; its time includes the
// process start).
//   RtfImportBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "vfhost/Filters.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

constexpr size_t kBytes = 5u << 20;
std::string gDisk, gPath;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  gDisk = vfhost::StartBenchHost();
  if (!vfhost::host().load("rtffilter").setUp()) {
    std::fprintf(stderr, "cannot set up the host and the RTF filter\n");
    std::exit(1);
  }
  static const char* const kChanges[] = {"\\b ", "\\b0 ", "\\i ", "\\i0 ", "\\fs28 ", "\\fs24 ", "{\\ul ", "}"};
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times;}}\\f0\\fs24 ";
  uint64_t x = 1;
  int open = 0;
  for (size_t k = 0; rtf.size() < kBytes; ++k) {
    for (int i = 0; i < 30; ++i) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      uint32_t r = uint32_t(x >> 33);
      rtf += r % 6 == 0 ? ' ' : char('a' + r % 26);
    }
    const char* c = kChanges[k % 8];
    if (c[0] == '{') ++open;
    if (c[0] == '}') {
      if (open == 0) continue;
      --open;
    }
    rtf += c;
    if (k % 3 == 2) rtf += "\\par\n";
  }
  rtf += std::string(size_t(open), '}') + "}";
  gPath = gDisk + "/in.rtf";
  std::ofstream(gPath, std::ios::binary) << rtf;
}

void BM_RtfImport(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    vfhost::Model& m = vfhost::model();
    vfhost::Layout& l = m.newLayout(m.newProject("Bench"), "Layout");
    vfhost::Box& b = m.addTextBox(l, "");
    m.makeCurrent(&l, &b);
    if (vfhost::ImportFile(gPath).result) state.SkipWithError("import failed");
    state.PauseTiming();
    DisposeHandle(b.story->text);
    b.story->text = NewHandle(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Unrtf(benchmark::State& state) {
  Setup();
  std::string cmd = "unrtf --text '" + gPath + "' > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unrtf failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

BENCHMARK(BM_RtfImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unrtf)->Unit(benchmark::kMillisecond)->Iterations(1);  // minutes on 5 MB

}  // namespace
