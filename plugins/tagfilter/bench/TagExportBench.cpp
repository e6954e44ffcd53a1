// The tagged-text export of a 5 MB story through vfhost, beside the tagged
// import of the file it wrote and a memcpy of that file's bytes (the
// limit). The story comes from importing a generated file with style-sheet
// and attribute changes every 20 characters or so. Rates are of the
// exported file's bytes.
//   TagExportBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "BenchStory.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

// Measures against one story that is made once and shared. The first benchmark to run calls Setup,
// which loads the filter, imports the generated text into gBox, exports it and keeps the exported
// bytes in gExported; later calls return at once. Export writes gBox's whole text over gOut each
// time, while the import benchmark reads a separate copy into a new box per iteration and makes
// gBox current again when it ends.
std::string gDisk, gSource, gOut;
vfhost::Box* gBox = nullptr;
vfhost::Layout* gLayout = nullptr;
std::string gExported;

void WriteFile(const std::string& path, const std::string& bytes) {
  FSSpec spec{};
  int16_t ref = 0;
  // Created only when it is missing, so a path can be written again.
  if (cl::SpecFromPosix(path, &spec) == fnfErr) FSpCreate(&spec, FourCC("ttxt"), FourCC("TEXT"), 0);
  FSpOpenDF(&spec, fsRdWrPerm, &ref);
  // Emptied first, or a shorter text would leave the tail of the longer one before it.
  SetEOF(ref, 0);
  int32_t n = int32_t(bytes.size());
  FSWrite(ref, &n, bytes.data());
  FSClose(ref);
}

int32_t Export() {
  int32_t len = int32_t(GetHandleSize(gBox->story->text));
  return vfhost::ExportStory(gBox->ref, 0, len, FourCC("TEXT"), 0, gOut).result;
}

void Setup() {
  if (gBox) return;
  gDisk = tagbench::StartWithFilter();
  std::string in = tagbench::TaggedText();
  gSource = gDisk + "/source";
  gOut = gDisk + "/out";
  WriteFile(gSource, in);
  vfhost::Model& m = vfhost::model();
  gLayout = &m.newLayout(m.newProject("Bench"), "Layout");
  gBox = &m.addTextBox(*gLayout, "");
  m.makeCurrent(gLayout, gBox);
  vfhost::ImportOptions io;
  io.readflags = 1;
  io.releaseTabs = true;
  // The export runs only if the import succeeded; it has to come before the read below, which
  // takes the bytes from its file.
  if (vfhost::ImportFile(gSource, io).result || Export()) {
    std::fprintf(stderr, "cannot make the story\n");
    std::exit(1);
  }
  std::ifstream f(gDisk + "/out", std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  gExported = s.str();
}

void BM_TaggedExport(benchmark::State& state) {
  Setup();
  for (auto _ : state)
    if (Export()) state.SkipWithError("export failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gExported.size()));
}

void BM_ImportOfTheExport(benchmark::State& state) {
  Setup();
  std::string path = gDisk + "/exported";
  WriteFile(path, gExported);
  for (auto _ : state) {
    vfhost::Model& m = vfhost::model();
    vfhost::Box& b = m.addTextBox(*gLayout, "");
    m.makeCurrent(gLayout, &b);
    vfhost::ImportOptions o;
    o.readflags = 1;
    o.releaseTabs = true;
    if (vfhost::ImportFile(path, o).result) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(*b.story->text);
    // The clean-up is kept out of the measured time. The box stays in the model, so it gets an
    // empty handle in place of the disposed one.
    state.PauseTiming();
    DisposeHandle(b.story->text);  // the model keeps its boxes: free the text
    b.story->text = NewHandle(0);
    state.ResumeTiming();
  }
  vfhost::model().makeCurrent(gLayout, gBox);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gExported.size()));
}

void BM_Memcpy(benchmark::State& state) {
  Setup();
  std::vector<char> to(gExported.size());
  for (auto _ : state) {
    std::memcpy(to.data(), gExported.data(), gExported.size());
    // Together these two keep the compiler from dropping a copy whose result is not otherwise
    // used.
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(gExported.size()));
}

BENCHMARK(BM_TaggedExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportOfTheExport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace
