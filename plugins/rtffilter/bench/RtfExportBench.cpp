// Export of a 5 MB story (a formatting change every 30 characters, made by
// importing a generated file) through vfhost and the RTF filter, beside the
// RTF import of the file it wrote and `unrtf --text` of that file run as a
// process (the outside peer; its time includes the process start).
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
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

constexpr size_t kBytes = 5u << 20;
std::string gDisk, gIn, gOut;
vfhost::Box* gStory = nullptr;
vfhost::Layout* gLayout = nullptr;
int32_t gLength = 0;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  gDisk = vfhost::StartBenchHost();
  if (!vfhost::host().load("rtffilter").setUp()) {
    std::fprintf(stderr, "cannot set up the host and the RTF filter\n");
    std::exit(1);
  }
  static const char* const kChanges[] = {"\\b ", "\\b0 ", "\\i ", "\\i0 ", "\\fs28 ", "\\fs24 ", "\\ul ", "\\ul0 "};
  std::string rtf = "{\\rtf1\\mac{\\fonttbl{\\f0\\froman Times;}}\\f0\\fs24 ";
  uint64_t x = 1;
  size_t text = 0;
  for (size_t k = 0; text < kBytes; ++k) {
    for (int i = 0; i < 30; ++i, ++text) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      uint32_t r = uint32_t(x >> 33);
      rtf += r % 6 == 0 ? ' ' : char('a' + r % 26);
    }
    rtf += kChanges[k % 8];
    if (k % 3 == 2) rtf += "\\par\n";
  }
  rtf += "}";
  gIn = gDisk + "/in.rtf";
  gOut = gDisk + "/out.rtf";
  std::ofstream(gIn, std::ios::binary) << rtf;
  vfhost::Model& m = vfhost::model();
  gLayout = &m.newLayout(m.newProject("Bench"), "Layout");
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

void BM_UnrtfOfTheExport(benchmark::State& state) {
  Setup();
  vfhost::model().makeCurrent(gLayout, gStory);
  vfhost::ExportStory(gStory->ref, 0, gLength, FourCC("RTF "), 0, gOut);
  std::string cmd = "unrtf --text '" + gOut + "' > /dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("unrtf failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * gLength);
}

BENCHMARK(BM_RtfExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfImportOfTheExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnrtfOfTheExport)->Unit(benchmark::kMillisecond)->Iterations(1);  // minutes on 5 MB

}  // namespace
