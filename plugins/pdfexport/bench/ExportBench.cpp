// A 100-page layout, a text box of ten lines on each page, exported to PDF
// through the print-job simulator and the bridge (adpdf_export), beside
// Ghostscript's pdfwrite distilling the PostScript the simulator writes
// for the same layout (a separate process, reading and writing its files).
// Alternate them in one run:
//   PdfExportBench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Export.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Model.h"
#include "vfhost/PrintJob.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

constexpr int kPages = 100;

struct Setup {
  std::string documents, postscript;
  int32_t ref = 0;
};

const Setup& Prepared() {
  static Setup s = [] {
    Setup out;
    const std::string& disk = vfhost::StartBenchHost();
    out.documents = disk + "/Documents";
    std::filesystem::create_directories(out.documents);
    std::filesystem::create_directories(disk + "/System Folder/Preferences");
    cl::test::UseManualClock(3880526400u, 1000000);
    vfhost::Host& h = vfhost::host();
    cl::MountVolume("VFApp", h.root, false);
    vfhost::LoadOptions o;
    o.addHooksFirst = true;
    o.resourceFile = PDF_BENCH_RESOURCES;
    if (!h.link("pdfexport", ADActivateCallback, o).setUp()) std::exit(1);
    UseResFile(h.plugin("pdfexport")->resFile);
    vfhost::Model& m = vfhost::model();
    vfhost::Project& p = m.newProject("Project");
    vfhost::Layout& l = m.newLayout(p, "Layout");
    m.addPages(l, std::vector<int>(kPages, 1));
    m.makeCurrent(&l);
    for (int i = 0; i < kPages; ++i) {
      std::string text;
      for (int line = 0; line < 10; ++line)
        text += "Page " + std::to_string(i + 1) + ", line " + std::to_string(line + 1) + " of the benchmark\r";
      vfhost::Box& b = m.addTextBox(l, text);
      b.page = int16_t(i + 1);
      b.frame[0] = l.pages[size_t(i)].rect[0] + (72 << 16);
      b.frame[1] = l.pages[size_t(i)].rect[1] + (72 << 16);
      b.frame[2] = l.pages[size_t(i)].rect[0] + (400 << 16);
      b.frame[3] = l.pages[size_t(i)].rect[1] + (500 << 16);
    }
    FSSpec inside{};
    cl::SpecFromPosix(out.documents + "/x", &inside);
    Str255 n;
    cl::PSet(n, "Bench");
    ad::adfile_4983(inside.vRefNum, inside.parID, n, 0, 0, 0, &out.ref);
    // One export first: its job's stream is the simulator's PostScript.
    if (adpdf_export(0, out.ref) != 0) std::exit(2);
    out.postscript = out.documents + "/bench.ps";
    std::ofstream(out.postscript, std::ios::binary) << m.printStream;
    std::filesystem::remove(out.documents + "/Bench.pdf");
    return out;
  }();
  return s;
}

void Export(benchmark::State& state) {
  const Setup& s = Prepared();
  for (auto _ : state) {
    // A new file each time: an existing one would be asked about.
    state.PauseTiming();
    std::filesystem::remove(s.documents + "/Bench.pdf");
    vfhost::host().log().clear();
    state.ResumeTiming();
    if (adpdf_export(0, s.ref) != 0) state.SkipWithError("the export failed");
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

void Ghostscript(benchmark::State& state) {
  const Setup& s = Prepared();
  const std::string cmd = "gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + s.documents +
                          "/gs.pdf' '" + s.postscript + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("Ghostscript failed");
  state.SetItemsProcessed(int64_t(state.iterations()) * kPages);
}

BENCHMARK(Export)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Ghostscript)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
