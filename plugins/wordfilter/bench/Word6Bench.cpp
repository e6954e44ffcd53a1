// A 5 MB story exported as a Word 6/95 document through vfhost, beside the
// Word 6/95 import of the file it makes. The rate is of story bytes.
//   WordfilterWord6Bench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "carbonlite/MacMemory.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"

namespace {

constexpr OSType kWord6 = FourCC("W6BN");
constexpr size_t kBytes = size_t(5) << 20;

std::string gDisk;
vfhost::Layout* gLayout = nullptr;
vfhost::Box* gStory = nullptr;

// Words with a paragraph end every 80 or so characters and a bold stretch
// in every paragraph.
void Setup() {
  if (gStory) return;
  gDisk = vfhost::StartBenchHost();
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  if (!vfhost::host().load("wordfilter", o).setUp()) {
    std::fprintf(stderr, "cannot set up the host and the Word filter\n");
    std::exit(1);
  }
  vfhost::Model& m = vfhost::model();
  gLayout = &m.newLayout(m.newProject("Bench"), "Layout");
  std::string s(kBytes, 'a');
  uint64_t x = 1;
  for (size_t i = 0; i < kBytes; ++i) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    const uint32_t r = uint32_t(x >> 33);
    s[i] = i % 80 == 79 ? '\r' : r % 6 == 0 ? ' ' : char('a' + r % 26);
  }
  gStory = &m.addTextBox(*gLayout, s);
  txtattrib plain{};
  plain.size = 12 << 16;
  plain.scale = plain.shade = 0x10000;
  plain.color = 1;
  txtattrib bold = plain;
  bold.face = 1;
  const int32_t a = vfhost::Model::charSet(*gLayout, plain, -1), b = vfhost::Model::charSet(*gLayout, bold, -1);
  gStory->story->charRuns.clear();
  for (size_t at = 0; at < kBytes; at += 80) {
    const int32_t n = int32_t(std::min<size_t>(80, kBytes - at));
    gStory->story->charRuns.push_back({a, std::min(n, 60)});
    if (n > 60) gStory->story->charRuns.push_back({b, n - 60});
  }
}

std::string Exported() {
  Setup();
  const std::string path = gDisk + "/story.doc";
  vfhost::model().makeCurrent(gLayout, gStory);
  if (vfhost::ExportStory(gStory->ref, 0, int32_t(kBytes), kWord6, 0, path).result) return "";
  return path;
}

void BM_Word6Export(benchmark::State& state) {
  Setup();
  for (auto _ : state)
    if (Exported().empty()) state.SkipWithError("export failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Word6Import(benchmark::State& state) {
  const std::string path = Exported();
  if (path.empty()) state.SkipWithError("export failed");
  for (auto _ : state) {
    vfhost::Box& b = vfhost::model().addTextBox(*gLayout, "");
    vfhost::model().makeCurrent(gLayout, &b);
    if (vfhost::ImportFile(path).result) state.SkipWithError("import failed");
    state.PauseTiming();
    DisposeHandle(b.story->text);  // the model keeps its boxes: free the text
    b.story->text = NewHandle(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

BENCHMARK(BM_Word6Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6Import)->Unit(benchmark::kMillisecond);

}  // namespace
