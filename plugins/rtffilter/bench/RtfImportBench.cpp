// Import of generated RTF files (a formatting change every 30 characters)
// through vfhost and the RTF filter, timed warm in this process: 5 MB, and
// 256 KB beside `unrtf --text` of the same 256 KB file run as a whole
// process. unrtf's time grows about eightfold per doubling of its input (it
// takes about 18 minutes on the 5 MB file), so it gets the small one; its row
// gives both wall times and their ratio, not a byte rate.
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
#include "vfhost/BenchPeer.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

constexpr size_t kLarge = 5u << 20, kSmall = 256u << 10;
std::string gDisk, gLarge, gSmall;

std::string Generated(size_t bytes) {
  static const char* const kChanges[] = {"\\b ", "\\b0 ", "\\i ", "\\i0 ", "\\fs28 ", "\\fs24 ", "{\\ul ", "}"};
  std::string rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times;}}\\f0\\fs24 ";
  uint64_t x = 1;
  int open = 0;
  for (size_t k = 0; rtf.size() < bytes; ++k) {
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
  return rtf + std::string(size_t(open), '}') + "}";
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  gDisk = vfhost::StartBenchHost();
  if (!vfhost::host().load("rtffilter").setUp()) {
    std::fprintf(stderr, "cannot set up the host and the RTF filter\n");
    std::exit(1);
  }
  gLarge = gDisk + "/in-5MB.rtf";
  gSmall = gDisk + "/in-256KB.rtf";
  std::ofstream(gLarge, std::ios::binary) << Generated(kLarge);
  std::ofstream(gSmall, std::ios::binary) << Generated(kSmall);
}

// One import into a new text box, the story freed afterwards.
bool ImportOnce(const std::string& path) {
  vfhost::Model& m = vfhost::model();
  vfhost::Layout& l = m.newLayout(m.newProject("Bench"), "Layout");
  vfhost::Box& b = m.addTextBox(l, "");
  m.makeCurrent(&l, &b);
  const bool ok = vfhost::ImportFile(path).result == 0;
  DisposeHandle(b.story->text);
  b.story->text = NewHandle(0);
  return ok;
}

void BM_RtfImport_InProcess(benchmark::State& state, bool large) {
  Setup();
  const std::string& path = large ? gLarge : gSmall;
  for (auto _ : state)
    if (!ImportOnce(path)) state.SkipWithError("import failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(large ? kLarge : kSmall));
  state.SetLabel(large ? "5 MB, warm, in process" : "256 KB, warm, in process");
}

// unrtf as a whole process on 256 KB, in turns with our import of the same
// file in this process.
void BM_Unrtf_WholeProcess_256KB(benchmark::State& state) {
  Setup();
  vfhost::PeerProcessRow(state, "unrtf --text '" + gSmall + "'", [] { return ImportOnce(gSmall); });
  state.SetLabel("unrtf's wall time a run; peer/ours: unrtf's over our import's");
}

BENCHMARK_CAPTURE(BM_RtfImport_InProcess, 5MB, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_RtfImport_InProcess, 256KB, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unrtf_WholeProcess_256KB)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
