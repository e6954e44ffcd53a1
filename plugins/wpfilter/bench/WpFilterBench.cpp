// Export of a 5 MB story (a face or size change every 30 characters, a
// paragraph every 90) through vfhost and the WordPerfect filter as 6.x, and
// the import of the file it wrote into a new story, beside libwpd's
// `wpd2text` reading that file, run as a process (its time includes the
// process start), and a copy of the file's bytes.
//   WpFilterBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>

#include "carbonlite/MacMemory.h"
#include "vfhost/BenchHost.h"
#include "vfhost/BenchPeer.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"
#include "vfhost/StoryDump.h"

namespace {

constexpr size_t kBytes = 5u << 20;
constexpr OSType kWp6 = FourCC(".WP6");
std::string gOut;
vfhost::Box* gStory = nullptr;
vfhost::Layout* gLayout = nullptr;
int32_t gLength = 0;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string disk = vfhost::StartBenchHost();
  if (!vfhost::host().load("wpfilter").setUp()) {
    std::fprintf(stderr, "cannot set up the host and the WordPerfect filter\n");
    std::exit(1);
  }
  static const char* const kAttrs[] = {R"("face": 1)", R"("face": 2)", R"("size": "14")", R"("face": 4)"};
  std::string text, chars, paras;
  uint64_t x = 1;
  size_t n = 0, paraStart = 0;
  for (size_t k = 0; n < kBytes; ++k) {
    size_t begin = n;
    for (int i = 0; i < 30; ++i, ++n) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      uint32_t r = uint32_t(x >> 33);
      text += r % 6 == 0 ? ' ' : char('a' + r % 26);
    }
    bool end = k % 3 == 2;
    if (end) text += "\\r", ++n;  // one character in the story
    chars += std::string(chars.empty() ? "" : ",") + R"({"offset": )" + std::to_string(begin) + R"(, "length": )" +
             std::to_string(n - begin) + R"(, "attributes": {"font": "Times", "size": "12", )" + kAttrs[k % 4] + "}}";
    if (end || n >= kBytes) {
      paras += std::string(paras.empty() ? "" : ",") + R"({"offset": )" + std::to_string(paraStart) +
               R"(, "length": )" + std::to_string(n - paraStart) + R"(, "attributes": {"align": )" +
               std::to_string(k % 2) + "}}";
      paraStart = n;
    }
  }
  std::string json = R"({"format": "vfhost story 1", "text": ")" + text + R"(", "characterRuns": [)" + chars +
                     R"(], "paragraphRuns": [)" + paras + "]}";
  vfhost::Model& m = vfhost::model();
  gLayout = &m.newLayout(m.newProject("Bench"), "Layout");
  gStory = &vfhost::LoadStory(*gLayout, json);
  gLength = int32_t(GetHandleSize(gStory->story->text));
  gOut = disk + "/out.wpd";
}

void BM_Wp6Export(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    vfhost::model().makeCurrent(gLayout, gStory);
    if (vfhost::ExportStory(gStory->ref, 0, gLength, kWp6, 0, gOut).result) state.SkipWithError("export failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * gLength);
}

void BM_Wpd2textOfTheExport(benchmark::State& state) {
  Setup();
  vfhost::model().makeCurrent(gLayout, gStory);
  vfhost::ExportStory(gStory->ref, 0, gLength, kWp6, 0, gOut);
  // In turns with our import of the same file, in this process.
  vfhost::PeerProcessRow(state, "wpd2text '" + gOut + "'", [] {
    vfhost::Box& box = vfhost::model().addTextBox(*gLayout, "");
    vfhost::model().makeCurrent(gLayout, &box);
    return vfhost::ImportFile(gOut, {}).result == 0;
  });
  state.SetLabel("wpd2text's wall time a run; peer/ours: wpd2text's over our import's");
}

// The import reads the exported file into a fresh box each time.
void BM_Wp6Import(benchmark::State& state) {
  Setup();
  vfhost::model().makeCurrent(gLayout, gStory);
  vfhost::ExportStory(gStory->ref, 0, gLength, kWp6, 0, gOut);
  vfhost::Box* box = nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    box = &vfhost::model().addTextBox(*gLayout, "");
    vfhost::model().makeCurrent(gLayout, box);
    state.ResumeTiming();
    if (vfhost::ImportFile(gOut, {}).result) state.SkipWithError("import failed");
  }
  // The whole story came in (the import adds no characters of its own but
  // the closing return).
  if (box && GetHandleSize(box->story->text) < gLength) state.SkipWithError("the story came in short");
  state.SetBytesProcessed(int64_t(state.iterations()) * gLength);
}

void BM_MemcpyOfTheFile(benchmark::State& state) {
  Setup();
  vfhost::model().makeCurrent(gLayout, gStory);
  vfhost::ExportStory(gStory->ref, 0, gLength, kWp6, 0, gOut);
  std::ifstream in(gOut, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string bytes = ss.str();
  std::vector<char> to(bytes.size());
  for (auto _ : state) {
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * gLength);
}

BENCHMARK(BM_Wp6Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wp6Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Wpd2textOfTheExport)->Name("BM_Wpd2text_WholeProcess_OfTheExport")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_MemcpyOfTheFile)->Unit(benchmark::kMillisecond);

}  // namespace
