// Export of a 5 MB story (a formatting change every 30 characters, made by
// importing a generated file) through vfhost and the RTF filter, beside the
// RTF import of the file it wrote, both warm in this process. The outside
// peer, `unrtf --text` run as a whole process, reads the export of a 256 KB
// story instead (its time grows about eightfold per doubling: some 40
// minutes on the large export), in turns with our import of that file; its
// row gives both wall times and their ratio, not a byte rate.
//   RtfExportBench --benchmark_repetitions=3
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

constexpr size_t kBytes = 5u << 20, kSmall = 256u << 10;
std::string gDisk, gIn, gOut, gSmallIn, gSmallOut;
vfhost::Box* gStory = nullptr;
vfhost::Layout* gLayout = nullptr;
int32_t gLength = 0;

std::string Generated(size_t textBytes) {
  static const char* const kChanges[] = {"\\b ", "\\b0 ", "\\i ", "\\i0 ", "\\fs28 ", "\\fs24 ", "\\ul ", "\\ul0 "};
  std::string rtf = "{\\rtf1\\mac{\\fonttbl{\\f0\\froman Times;}}\\f0\\fs24 ";
  uint64_t x = 1;
  size_t text = 0;
  for (size_t k = 0; text < textBytes; ++k) {
    for (int i = 0; i < 30; ++i, ++text) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      uint32_t r = uint32_t(x >> 33);
      rtf += r % 6 == 0 ? ' ' : char('a' + r % 26);
    }
    rtf += kChanges[k % 8];
    if (k % 3 == 2) rtf += "\\par\n";
  }
  return rtf + "}";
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
  gIn = gDisk + "/in.rtf";
  gOut = gDisk + "/out.rtf";
  gSmallIn = gDisk + "/in-256KB.rtf";
  gSmallOut = gDisk + "/out-256KB.rtf";
  std::ofstream(gIn, std::ios::binary) << Generated(kBytes);
  std::ofstream(gSmallIn, std::ios::binary) << Generated(kSmall);
  vfhost::Model& m = vfhost::model();
  gLayout = &m.newLayout(m.newProject("Bench"), "Layout");
  // The small story, exported once for the outside peer.
  vfhost::Box& small = m.addTextBox(*gLayout, "");
  m.makeCurrent(gLayout, &small);
  if (vfhost::ImportFile(gSmallIn).result) std::exit(1);
  if (vfhost::ExportStory(small.ref, 0, int32_t(GetHandleSize(small.story->text)), FourCC("RTF "), 0, gSmallOut).result)
    std::exit(1);
  gStory = &m.addTextBox(*gLayout, "");
  m.makeCurrent(gLayout, gStory);
  if (vfhost::ImportFile(gIn).result) std::exit(1);
  gLength = int32_t(GetHandleSize(gStory->story->text));
}

void BM_RtfExport(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    vfhost::model().makeCurrent(gLayout, gStory);
    if (vfhost::ExportStory(gStory->ref, 0, gLength, FourCC("RTF "), 0, gOut).result) state.SkipWithError("export failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * gLength);
}

void BM_RtfImportOfTheExport(benchmark::State& state) {
  Setup();
  vfhost::model().makeCurrent(gLayout, gStory);
  vfhost::ExportStory(gStory->ref, 0, gLength, FourCC("RTF "), 0, gOut);
  for (auto _ : state) {
    vfhost::Model& m = vfhost::model();
    vfhost::Box& b = m.addTextBox(*gLayout, "");
    m.makeCurrent(gLayout, &b);
    if (vfhost::ImportFile(gOut).result) state.SkipWithError("import failed");
    state.PauseTiming();
    DisposeHandle(b.story->text);
    b.story->text = NewHandle(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * gLength);
}

// unrtf as a whole process on the 256 KB export, in turns with our import
// of the same file in this process.
void BM_Unrtf_WholeProcess_OfThe256KBExport(benchmark::State& state) {
  Setup();
  vfhost::PeerProcessRow(state, "unrtf --text '" + gSmallOut + "'", [] {
    vfhost::Model& m = vfhost::model();
    vfhost::Box& b = m.addTextBox(*gLayout, "");
    m.makeCurrent(gLayout, &b);
    const bool ok = vfhost::ImportFile(gSmallOut).result == 0;
    DisposeHandle(b.story->text);
    b.story->text = NewHandle(0);
    return ok;
  });
  state.SetLabel("unrtf's wall time a run; peer/ours: unrtf's over our import's");
}

BENCHMARK(BM_RtfExport)->Name("BM_RtfExport_InProcess/5MB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RtfImportOfTheExport)->Name("BM_RtfImportOfTheExport_InProcess/5MB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unrtf_WholeProcess_OfThe256KBExport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
