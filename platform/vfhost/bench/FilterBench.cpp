// Import and export of 1, 5 and 25 MB stories through the test filter in
// 256-byte chunks, beside memcpy of the same bytes (the limit). The rate is
// of story bytes; it should stay flat as the size grows.
//   VfhostFilterBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "vfhost/Filters.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

constexpr OSType kType = FourCC("VTST");

std::string gDisk;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  gDisk = vfhost::StartBenchHost();
  if (!vfhost::host().load("testfilter").setUp()) {
    std::fprintf(stderr, "cannot set up the host and the test filter\n");
    std::exit(1);
  }
}

// The story's bytes: words with a paragraph end every 80 or so.
std::string Story(size_t bytes) {
  std::string s(bytes, 'a');
  uint64_t x = 1;
  for (size_t i = 0; i < bytes; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    uint32_t r = uint32_t(x >> 33);
    s[i] = i % 80 == 79 ? '\r' : r % 6 == 0 ? ' ' : char('a' + r % 26);
  }
  return s;
}

// The test filter's input for the story, 256 bytes a chunk.
std::string Input(size_t mb) {
  std::string path = gDisk + "/in" + std::to_string(mb);
  if (std::filesystem::exists(path)) return path;
  std::string story = Story(mb << 20), in = "char c\npara p\n";
  for (size_t at = 0; at < story.size(); at += 256) {
    in += "chunk c p 0 0 ";
    for (char c : story.substr(at, 256)) in += c == '\r' ? std::string("\\r") : std::string(1, c);
    in += '\n';
  }
  FSSpec spec{};
  int16_t ref = 0;
  cl::SpecFromPosix(path, &spec);
  FSpCreate(&spec, FourCC("VTFC"), kType, 0);
  FSpOpenDF(&spec, fsRdWrPerm, &ref);
  int32_t n = int32_t(in.size());
  FSWrite(ref, &n, in.data());
  FSClose(ref);
  return path;
}

vfhost::Box& NewBox() {
  vfhost::Model& m = vfhost::model();
  vfhost::Layout& l = m.newLayout(m.newProject("Bench"), "Layout");
  vfhost::Box& b = m.addTextBox(l, "");
  m.makeCurrent(&l, &b);
  return b;
}

void BM_Import(benchmark::State& state) {
  Setup();
  size_t mb = size_t(state.range(0));
  std::string path = Input(mb);
  for (auto _ : state) {
    vfhost::Box& b = NewBox();
    if (vfhost::ImportFile(path).result) state.SkipWithError("import failed");
    benchmark::DoNotOptimize(*b.story->text);
    state.PauseTiming();
    DisposeHandle(b.story->text);  // the model keeps its boxes: free the text
    b.story->text = NewHandle(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mb << 20));
}

void BM_Export(benchmark::State& state) {
  Setup();
  size_t mb = size_t(state.range(0));
  vfhost::Box& b = NewBox();
  if (vfhost::ImportFile(Input(mb)).result) state.SkipWithError("import failed");
  int32_t n = GetHandleSize(b.story->text);
  for (auto _ : state)
    if (vfhost::ExportStory(b.ref, 0, n, kType, 0, gDisk + "/out").result) state.SkipWithError("export failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(mb << 20));
}

void BM_Memcpy(benchmark::State& state) {
  size_t bytes = size_t(state.range(0)) << 20;
  std::string from = Story(bytes), to(bytes, '\0');
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

BENCHMARK(BM_Import)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Export)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Arg(1)->Arg(5)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace
