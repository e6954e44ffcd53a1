// The tree view of a generated workspace of 20,000 elements (rows for every
// item and attribute, their icons and names) beside opening the same
// workspace file with the reader: a ratio above 1 puts the window's cost
// above the file's.
//   XmlWindowBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "glue/HostFunctions.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Host.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/XMLTree.h"
#include "XmlBenchKit.h"

namespace {

const int kSections = std::getenv("SECTIONS") ? std::atoi(std::getenv("SECTIONS")) : 10000;

std::string gHfs;
Doc* gDoc = nullptr;

// The document element, the sections and a bold run in each.
std::string Body() {
  std::string body = "<doc>";
  for (int i = 0; i < kSections; ++i)
    body += "<sec id=\"s" + std::to_string(i) + "\">Section " + std::to_string(i) + " <b>bold</b> tail</sec>";
  return body + "</doc>";
}

void Setup() {
  if (gDoc) return;
  const std::string disk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  gDoc = xmlbench::OpenGeneratedWorkspace(disk, xmlbench::kSectionDeclarations + ">", Body(), gHfs);
  std::atexit([] {
    gDoc->Close(Doc::kCloseNoAsk);
    vfhost::host().quit();
  });
}

// The reader alone: both passes over the file and the merge.
void BM_ReadWorkspaceFile(benchmark::State& state) {
  Setup();
  for (auto _ : state)
    if (!xmlbench::ReadWorkspaceFile(gHfs)) state.SkipWithError("read failed");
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

// A click on a section's button and another: the expand and the collapse
// each measure every row shown for the scroll range.
void BM_ExpandCollapse(benchmark::State& state) {
  Setup();
  CFDTreeCtrl* tree = gDoc->GetTreeControl();
  if (!tree->GetRootRow()) vfhost::dialogs().send(*vfhost::dialogs().find(gDoc->GetDlgID()), 12);
  XMLItem* sec = gDoc->GetXML()->GetXMLRoot()->GetChildItem();
  for (int i = 0; sec && i < kSections / 2; ++i) sec = sec->GetNext();
  TCRow* row = sec ? reinterpret_cast<TCRow*>(sec->GetAuxData()) : nullptr;
  if (!row) {
    state.SkipWithError("no row");
    return;
  }
  ad::adfdcore_2084(gDoc->GetDlgID());
  for (auto _ : state)
    if (!tree->ExpandRow(row) || !tree->CollapseRow(row)) state.SkipWithError("no change");
  ad::adfdcore_2085(0);
}

BENCHMARK(BM_ReadWorkspaceFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTreeView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandCollapse)->Unit(benchmark::kMillisecond);

}  // namespace
