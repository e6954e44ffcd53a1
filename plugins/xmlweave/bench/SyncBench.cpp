// A synchronisation run over 5,000 linked items of a generated workspace of
// 20,000 elements beside opening the same workspace file with the reader,
// and beside copying the same bytes (the file's, and the linked text's) with
// memcpy, the physical limit of each.
//   XmlSyncBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vfhost/BenchHost.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/SyncXMLWorkspaceContent.h"
#include "xmlweave/XMLTree.h"
#include "XmlBenchKit.h"

namespace {

// The document element, the sections and a bold run in each; every other
// bold run is linked, 100 to a text box.
constexpr int kSections = 10000, kLinks = 5000, kLinksPerBox = 100;

std::string gHfs, gFile;
Doc* gDoc = nullptr;
size_t gLinkedBytes = 0;

// Each bold run numbered after its section.
std::string Body() {
  std::string body = "<doc>";
  for (int i = 0; i < kSections; ++i)
    body += "<sec id=\"s" + std::to_string(i) + "\">Section " + std::to_string(i) + " <b>bold " + std::to_string(i) +
            "</b> tail</sec>";
  return body + "</doc>";
}

// The bold runs' elements: the element children of the sections.
std::vector<XMLItem*> BoldItems(XMLItem* document) {
  std::vector<XMLItem*> out;
  for (XMLItem* sec = document ? document->GetChildItem() : nullptr; sec; sec = sec->GetNext())
    for (XMLItem* c = sec->GetChildItem(); c; c = c->GetNext())
      if (c->GetItemType() == kXMLElement) out.push_back(c);
  return out;
}

// Each linked item's text in a story of its box, its content equal to it.
bool LinkItems() {
  vfhost::Layout& layout = xmlbench::MakeCurrentLayout();
  XRefPool* pool = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  if (!pool || !gDoc->GetXRefPool() || !gDoc->GetXRefPool()->GetSelf()) return false;
  std::vector<XMLItem*> bold = BoldItems(gDoc->GetXML()->GetXMLRoot());
  if (bold.size() < size_t(2 * kLinks)) return false;
  for (int first = 0; first < kLinks; first += kLinksPerBox) {
    std::string text;
    std::vector<std::pair<long, long>> ranges;
    for (int k = first; k < first + kLinksPerBox; ++k) {
      const std::string piece = "linked text of item " + std::to_string(k);
      ranges.push_back({long(text.size()), long(text.size() + piece.size())});
      text += piece + " ";
    }
    vfhost::Box& box = vfhost::model().addTextBox(layout, text);
    long shift = 0;  // each placeholder adds its two boundaries
    for (int k = first; k < first + kLinksPerBox; ++k) {
      XMLItem* item = bold[size_t(2 * k)];
      const auto [s, e] = ranges[size_t(k - first)];
      long index = -1;
      if (!DynamicContent::InsertDCInfo(gDoc, item, 0, box.ref, s + shift, e + shift, 0, &index, 0xFFFFFFFFUL, 1))
        return false;
      shift += 2;
      Handle content = nullptr;
      PtrToHand(*box.story->text + s + shift - 1, &content, Size(e - s));
      item->SetTag(content, 1, nullptr);
      gLinkedBytes += size_t(e - s);
    }
  }
  return true;
}

void Setup() {
  if (gDoc) return;
  const std::string disk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  gDoc = xmlbench::OpenGeneratedWorkspace(disk, xmlbench::kSectionDeclarations + ">", Body(), gHfs);
  gFile = disk + "/Documents/workspace.xml";
  if (!LinkItems()) {
    std::fprintf(stderr, "the items could not be linked\n");
    std::exit(1);
  }
  std::atexit([] {
    gDoc->Close(Doc::kCloseNoAsk);
    vfhost::host().quit();
  });
}

void BM_ReadWorkspaceFile(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    vfhost::host().log().clear();
    state.ResumeTiming();
    if (!xmlbench::ReadWorkspaceFile(gHfs)) state.SkipWithError("read failed");
  }
  state.counters["bytes"] = double(std::filesystem::file_size(gFile));
}

// Every linked item's text extracted, compared and taken again.
void BM_SyncWorkspace(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    state.PauseTiming();
    vfhost::host().log().clear();  // the call log is not what is timed
    state.ResumeTiming();
    SyncXMLWorkspaceContent run(1);
    if (run.SyncContent(gDoc)) state.SkipWithError("an item differed");
  }
  state.counters["linked"] = double(kLinks);
  state.counters["bytes"] = double(gLinkedBytes);
}

void BM_MemcpyFileBytes(benchmark::State& state) {
  Setup();
  xmlbench::CopyBytes(state, size_t(std::filesystem::file_size(gFile)));
}

void BM_MemcpyLinkedBytes(benchmark::State& state) {
  Setup();
  xmlbench::CopyBytes(state, gLinkedBytes);
}

BENCHMARK(BM_ReadWorkspaceFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncWorkspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyFileBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyLinkedBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
