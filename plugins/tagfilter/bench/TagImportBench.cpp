// The tagged-text import of a generated 5 MB file (style-sheet lines and
// character tags every 20 bytes or so) through vfhost, beside the plain
// import of the same file by the same filter (readflags bit 0 clear). The
// rate is of file bytes.
//   TagImportBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "vfhost/Filters.h"
#include "BenchStory.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

std::string gDisk, gPath;
size_t gBytes = 0;

void Setup() {
  if (!gPath.empty()) return;
  gDisk = tagbench::StartWithFilter();
  std::string in = tagbench::TaggedText();
  gBytes = in.size();
  gPath = gDisk + "/in";
  FSSpec spec{};
  int16_t ref = 0;
  cl::SpecFromPosix(gPath, &spec);
  FSpCreate(&spec, FourCC("ttxt"), FourCC("TEXT"), 0);
  FSpOpenDF(&spec, fsRdWrPerm, &ref);
  int32_t n = int32_t(in.size());
  FSWrite(ref, &n, in.data());
  FSClose(ref);
}

void Import(benchmark::State& state, int32_t readflags) {
  Setup();
  for (auto _ : state) {
    vfhost::Model& m = vfhost::model();
    vfhost::Layout& l = m.newLayout(m.newProject("Bench"), "Layout");
    vfhost::Box& b = m.addTextBox(l, "");
    m.makeCurrent(&l, &b);
    vfhost::ImportOptions o;
    o.readflags = readflags;
    o.releaseTabs = true;
    if (vfhost::ImportFile(gPath, o).result) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(*b.story->text);
    state.PauseTiming();
    DisposeHandle(b.story->text);  // the model keeps its boxes: free the text
    b.story->text = NewHandle(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gBytes));
}

void BM_TaggedImport(benchmark::State& state) { Import(state, 1); }
void BM_PlainImport(benchmark::State& state) { Import(state, 0); }

BENCHMARK(BM_TaggedImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainImport)->Unit(benchmark::kMillisecond);

}  // namespace
