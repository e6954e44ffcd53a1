// The tree view of a generated workspace of 20,000 elements (rows for every
// item and attribute, their icons and names) beside opening the same
// workspace file with the reader: a ratio above 1 puts the window's cost
// above the file's.
//   XmlWindowBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/XMLTree.h"
#include "XmlBenchKit.h"

namespace {

// The document element, the sections and a bold run in each.
const int kSections = std::getenv("SECTIONS") ? std::atoi(std::getenv("SECTIONS")) : 10000;

std::string gHfs;
Doc* gDoc = nullptr;

U16String P(const std::string& s) {
  return U16String(reinterpret_cast<const uint8_t*>((char(s.size()) + s).c_str()), U16String::kDefault);
}

std::string HfsOf(const std::string& posix) {
  FSSpec spec;
  cl::SpecFromPosix(posix, &spec);
  uint8_t full[256] = {0};
  ad::adfile_4006(&spec, full, 1);
  return std::string(reinterpret_cast<const char*>(full + 1), full[0]);
}

// A foreign file opened and saved once: the workspace file of the runs.
bool MakeWorkspaceFile(const std::string& disk) {
  std::string body = "<doc>";
  for (int i = 0; i < kSections; ++i)
    body += "<sec id=\"s" + std::to_string(i) + "\">Section " + std::to_string(i) + " <b>bold</b> tail</sec>";
  body += "</doc>";
  std::filesystem::create_directories(disk + "/Documents");
  const std::string source = disk + "/Documents/source.xml";
  std::ofstream(source, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE doc [<!ELEMENT doc (sec*)>"
         "<!ELEMENT sec (#PCDATA|b)*><!ELEMENT b (#PCDATA)><!ATTLIST sec id ID #REQUIRED>]>"
      << body;
  std::ofstream(disk + "/Documents/workspace.xml");
  gHfs = HfsOf(disk + "/Documents") + ":workspace.xml";
  Doc* d = new Doc;
  d->SetADOpenFlags(Doc::kOpenNoPrompts);
  vfhost::host().alertAnswers().push_back(1);  // yes, open the foreign file
  if (const short e = d->OpenDoc(P(HfsOf(source)), 1, -3)) {
    std::fprintf(stderr, "the generated file does not open (%d)\n", e);
    return false;
  }
  uint8_t p[256];
  p[0] = uint8_t(gHfs.size());
  std::memcpy(p + 1, gHfs.data(), gHfs.size());
  ADSaveXwsInfo info(p, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kQuiet, 1);
  const bool saved = d->Save(0, &info) == 1;
  d->Close(Doc::kCloseNoAsk);
  return saved;
}

void Setup() {
  if (gDoc) return;
  const std::string disk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  if (!MakeWorkspaceFile(disk)) std::exit(1);
  gDoc = new Doc;
  gDoc->SetADOpenFlags(Doc::kOpenNoErrors | Doc::kOpenNoPrompts | Doc::kOpenNoRelink);
  if (gDoc->OpenDoc(P(gHfs), 1, -3) || gDoc->GetTreeViewResult()) {
    std::fprintf(stderr, "the workspace file does not open\n");
    std::exit(1);
  }
  std::atexit([] {
    gDoc->Close(Doc::kCloseNoAsk);
    vfhost::host().quit();
  });
}

// The reader alone: both passes over the file and the merge.
void BM_ReadWorkspaceFile(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    DocRead reader;
    if (!reader.Open(P(gHfs), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT))
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(reader.GetDocVersion());
  }
}

// The window's message 12 on an emptied tree control.
void BM_BuildTreeView(benchmark::State& state) {
  Setup();
  vfhost::Dialog* w = vfhost::dialogs().find(gDoc->GetDlgID());
  CFDTreeCtrl* tree = gDoc->GetTreeControl();
  int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ad::adfdcore_2084(gDoc->GetDlgID());
    if (tree->GetRootRow()) tree->DeleteRow(tree->GetRootRow(), 0);
    ad::adfdcore_2085(0);
    state.ResumeTiming();
    vfhost::dialogs().send(*w, 12);
    if (gDoc->GetTreeViewResult()) state.SkipWithError("tree view failed");
    rows = tree->CountArrayItems();
  }
  state.counters["rows"] = double(rows);
}

BENCHMARK(BM_ReadWorkspaceFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeView)->Unit(benchmark::kMillisecond);

}  // namespace
