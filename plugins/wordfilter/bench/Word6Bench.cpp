// A 5 MB story exported as a Word 6/95 and as a Word 97-2000 document
// through vfhost, beside the import of each file it makes, antiword reading
// the Word 97-2000 file (run as a process: its time includes the start) and
// a copy of that file's bytes. The rate is of story bytes.
//   WordfilterWord6Bench --benchmark_repetitions=3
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

namespace {

// Times exports of one generated story in two formats and imports of the resulting files. Setup
// builds the host, the layout and the story on first use, and Exported writes the story to a file
// whose path the other rows read. Each import goes into a new text box, whose text is freed
// afterwards. The rows that set a rate count story bytes rather than file bytes, so the formats
// and the plain copy can be compared.
constexpr OSType kWord6 = FourCC("W6BN"), kWord8 = FourCC("W8BN");
constexpr size_t kBytes = size_t(5) << 20;

std::string gDisk;
vfhost::Layout* gLayout = nullptr;
vfhost::Box* gStory = nullptr;

// Words with a paragraph end every 80 or so characters and a bold stretch
// in every paragraph.
void Setup() {
  // gStory doubles as the mark that setup is done; it is set only once the host and the filter are
  // up.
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
    // Positions 79, 159 and so on end a paragraph, so each one is 80 characters with its return.
    s[i] = i % 80 == 79 ? '\r' : r % 6 == 0 ? ' ' : char('a' + r % 26);
  }
  gStory = &m.addTextBox(*gLayout, s);
  txtattrib plain{};
  // Sizes are 16.16 fixed point: 12 points here, and 0x10000 below is a scale of 1.
  plain.size = 12 << 16;
  plain.scale = plain.shade = 0x10000;
  plain.color = 1;
  txtattrib bold = plain;
  bold.face = 1;
  const int32_t a = vfhost::Model::charSet(*gLayout, plain, -1), b = vfhost::Model::charSet(*gLayout, bold, -1);
  // The runs built below replace any the new box has, so that their lengths add up to the story's.
  gStory->story->charRuns.clear();
  for (size_t at = 0; at < kBytes; at += 80) {
    const int32_t n = int32_t(std::min<size_t>(80, kBytes - at));
    // Each paragraph gets 60 plain characters and then 20 bold ones, the return among the bold.
    // The limits on n matter only if kBytes stops being a multiple of 80.
    gStory->story->charRuns.push_back({a, std::min(n, 60)});
    if (n > 60) gStory->story->charRuns.push_back({b, n - 60});
  }
}

std::string Exported(OSType type = kWord6) {
  Setup();
  // Each format has its own file, so one export does not overwrite the other's.
  const std::string path = gDisk + (type == kWord6 ? "/story.doc" : "/story97.doc");
  // The import rows make their own boxes current, so the story has to be selected again before
  // each export.
  vfhost::model().makeCurrent(gLayout, gStory);
  if (vfhost::ExportStory(gStory->ref, 0, int32_t(kBytes), type, 0, path).result) return "";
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
  // An error set before the loop keeps its body from running, so the empty path is never imported.
  if (path.empty()) state.SkipWithError("export failed");
  for (auto _ : state) {
    vfhost::Box& b = vfhost::model().addTextBox(*gLayout, "");
    vfhost::model().makeCurrent(gLayout, &b);
    if (vfhost::ImportFile(path).result) state.SkipWithError("import failed");
    state.PauseTiming();
    // Otherwise about 5 MB would stay allocated for each pass. The empty handle leaves the box
    // with a valid text, and the pause keeps this out of the time.
    DisposeHandle(b.story->text);  // the model keeps its boxes: free the text
    b.story->text = NewHandle(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Word97Export(benchmark::State& state) {
  Setup();
  for (auto _ : state)
    if (Exported(kWord8).empty()) state.SkipWithError("export failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Word97Import(benchmark::State& state) {
  const std::string path = Exported(kWord8);
  if (path.empty()) state.SkipWithError("export failed");
  for (auto _ : state) {
    vfhost::Box& b = vfhost::model().addTextBox(*gLayout, "");
    vfhost::model().makeCurrent(gLayout, &b);
    if (vfhost::ImportFile(path).result) state.SkipWithError("import failed");
    state.PauseTiming();
    // Has to come before the text is disposed of. An import that lost text would otherwise pass as
    // a fast one.
    if (GetHandleSize(b.story->text) < Size(kBytes)) state.SkipWithError("the story came in short");
    DisposeHandle(b.story->text);
    b.story->text = NewHandle(0);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_AntiwordOfTheWord97File(benchmark::State& state) {
  const std::string path = Exported(kWord8);
  // In turns with our import of the same file, in this process.
  vfhost::PeerProcessRow(state, "antiword '" + path + "'", [&] {
    // The same steps as a pass of BM_Word97Import, with the result handed back instead of reported
    // here.
    vfhost::Box& b = vfhost::model().addTextBox(*gLayout, "");
    vfhost::model().makeCurrent(gLayout, &b);
    const bool ok = vfhost::ImportFile(path).result == 0;
    DisposeHandle(b.story->text);
    b.story->text = NewHandle(0);
    return ok;
  });
  state.SetLabel("antiword's wall time a run; peer/ours: antiword's over our import's");
}

void BM_MemcpyOfTheWord97File(benchmark::State& state) {
  std::ifstream in(Exported(kWord8), std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  // The file is read whole before the loop, so only the memory copy is timed.
  const std::string bytes = ss.str();
  std::vector<char> to(bytes.size());
  for (auto _ : state) {
    std::memcpy(to.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(to.data());
  }
  // Uses the story's size, not the file's, to match the rates of the export and import rows.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

BENCHMARK(BM_Word6Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word6Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word97Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Word97Import)->Unit(benchmark::kMillisecond);
// Manual time makes the row show the times reported to the library instead of its own clock, and
// the count is fixed at five passes.
BENCHMARK(BM_AntiwordOfTheWord97File)->Name("BM_Antiword_WholeProcess_OfTheWord97File")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_MemcpyOfTheWord97File)->Unit(benchmark::kMillisecond);

}  // namespace
