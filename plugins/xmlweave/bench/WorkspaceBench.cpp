// Opening and saving a generated workspace of 50,000 elements as the
// workspace does it (open: both passes and the merge; save: the check, the
// validation and the export into the file) beside xmllint's and Xerces-C's
// SAXCount's validating parse of the same file.
//   XmlWorkspaceBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "vfhost/BenchHost.h"
#include "vfhost/Host.h"
#include "xmlweave/Doc.h"
#include "XmlBenchKit.h"

namespace {

const int kSections = std::getenv("SECTIONS") ? std::atoi(std::getenv("SECTIONS")) : 25000;  // 50,000 elements

std::string gDisk, gFile, gHfs;
Doc* gDoc = nullptr;

std::string Body() {
  std::string body = "<doc>";
  for (int i = 0; i < kSections; ++i)
    body += "<sec id=\"s" + std::to_string(i) + "\" kind=\"k\">Section " + std::to_string(i) +
            " opens with some text &amp; more <b>bold words</b> and the tail</sec>";
  return body + "</doc>";
}

void Setup() {
  if (!gFile.empty()) return;
  gDisk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  gDoc = xmlbench::OpenGeneratedWorkspace(gDisk, xmlbench::kSectionDeclarations + " kind CDATA #IMPLIED>", Body(),
                                          gHfs);
  gFile = gDisk + "/Documents/workspace.xml";
  std::atexit([] {
    gDoc->Close(Doc::kCloseNoAsk);
    vfhost::host().quit();
  });
}

void BM_OpenWorkspace(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    Doc* d = xmlbench::OpenWorkspace(gHfs);
    if (!d) state.SkipWithError("open failed");
    else d->Close(Doc::kCloseNoAsk);
  }
}

void BM_SaveWorkspace(benchmark::State& state) {
  Setup();
  for (auto _ : state)
    if (!xmlbench::SaveTo(gDoc, gHfs)) state.SkipWithError("save failed");
}

void Timed(benchmark::State& state, const std::string& command) {
  Setup();
  xmlbench::TimeCommand(state, command, gFile);
}

// The application instruction is past xmllint's 10 MB limit without --huge.
void BM_XmllintValid(benchmark::State& state) { Timed(state, "xmllint --huge --valid --noout"); }
void BM_SAXCountValid(benchmark::State& state) { Timed(state, "SAXCount -v=always"); }

BENCHMARK(BM_OpenWorkspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWorkspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmllintValid)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SAXCountValid)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
