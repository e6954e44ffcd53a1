// An assisted-tagging run over a story of 2,000 paragraphs with 60 content
// rules (one per character size) filling a workspace's empty items, beside
// the reader's opening of the resulting workspace file and a memcpy of the
// same bytes: runs per second and candidates per run in the counters.
//   XmlAssistBench --benchmark_repetitions=3
// PARAGRAPHS sets the story's length; TAGGED_TREE=FILE writes the tagged
// tree of the first run there, one line per item, to compare two builds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vfhost/BenchHost.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"
#include "xmlweave/AssistTagMgr.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/Hints.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/XMLTree.h"
#include "XmlBenchKit.h"

namespace {

const int kParagraphs = std::getenv("PARAGRAPHS") ? std::atoi(std::getenv("PARAGRAPHS")) : 2000;
constexpr int kRules = 60;

std::string gSourceHfs, gResultHfs, gResultFile;
vfhost::Layout* gLayout = nullptr;
double gCandidates = 0;

using xmlbench::HfsOf;
using xmlbench::P;

std::string Name(int k) {
  std::string n = "e";
  n += std::to_string(k);
  return n;
}

// Elements e0 .. e59 of text; the document holds one empty item per
// paragraph, e(i mod 60) for paragraph i.
void MakeSource(const std::string& disk) {
  std::string dtd = "<!ELEMENT doc (";
  for (int k = 0; k < kRules; ++k) {
    if (k) dtd += '|';
    dtd += Name(k);
  }
  dtd += ")*>";
  for (int k = 0; k < kRules; ++k) {
    dtd += "<!ELEMENT ";
    dtd += Name(k);
    dtd += " (#PCDATA)>";
  }
  std::string body = "<doc>";
  for (int i = 0; i < kParagraphs; ++i) {
    body += '<';
    body += Name(i % kRules);
    body += "/>";
  }
  body += "</doc>";
  std::filesystem::create_directories(disk + "/Documents");
  const std::string source = disk + "/Documents/source.xml";
  std::ofstream(source, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE doc [" << dtd
                                          << "]>" << body;
  gSourceHfs = HfsOf(source);
  gResultFile = disk + "/Documents/result.xml";
  { std::ofstream touch(gResultFile); }
  gResultHfs = HfsOf(disk + "/Documents") + ":result.xml";
}

// The rules: element e(k) takes text of size k + 1.
void AddRules(Doc* d) {
  auto* rules = new DTDHint;
  auto* set = new HintSet;
  set->SetName(reinterpret_cast<const uint8_t*>("\4Main"));
  rules->AddSet(set, nullptr);
  rules->SetDefHintSetID(0);
  for (int k = 0; k < kRules; ++k) {
    U16String n = P(Name(k));
    auto* hint = new Hint(d->GetDTD()->FindElemByName(&n));
    set->AddHint(hint);
    auto* rule = new ContentHint;
    rule->mContentTypes.bits = kSizeCriterion;
    rule->mSize = (k + 1) << 16;
    hint->AddRule(rule);
  }
  d->SetDTDHint(rules);
}

Doc* OpenSource() {
  Doc* d = new Doc;
  DocList::thisOne->AddDoc(d);
  DocList::thisOne->SetCurrentDoc(d);
  d->SetADOpenFlags(Doc::kOpenNoPrompts);
  vfhost::host().alertAnswers().push_back(1);  // yes, open the foreign file
  if (d->OpenDoc(P(gSourceHfs), 1, -3)) return nullptr;
  d->ShowWindow(true);
  if (XRefPool* project = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1)) {
    long index = -1, back = -1;
    project->RegisterExternal(*d->GetXRefPool()->GetSelf(), index);
    d->GetXRefPool()->RegisterExternal(*project->GetSelf(), back);
  }
  AddRules(d);
  return d;
}

// The story: paragraph i in size (i mod 60) + 1, each its own paragraph run.
vfhost::Box& MakeStory() {
  std::string text;
  std::vector<std::pair<int32_t, int32_t>> chars, paras;
  for (int i = 0; i < kParagraphs; ++i) {
    const std::string p = "Paragraph " + std::to_string(i) + " of the story.\r";
    text += p;
    chars.push_back({i % kRules, int32_t(p.size())});
    paras.push_back({0, int32_t(p.size())});
  }
  vfhost::Box& b = vfhost::model().addTextBox(*gLayout, text);
  b.story->charRuns = chars;
  b.story->paraRuns = paras;
  vfhost::model().currentBox = b.ref;
  return b;
}

void Setup() {
  if (gLayout) return;
  const std::string disk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  // Never ask: one candidate per run is taken without the conflict dialog.
  gPrefs->SetAssTagAskInsertPos(0);
  gPrefs->SetAssTagMultPath(0);
  gPrefs->SetAssTag1stRuleOnConflict(1);
  gLayout = &xmlbench::MakeCurrentLayout();
  gLayout->charSets.clear();
  gLayout->charStyles.clear();
  for (int k = 0; k < kRules; ++k) {
    txtattrib a{};
    a.size = (k + 1) << 16;
    gLayout->charSets.push_back(a);
    gLayout->charStyles.push_back(-1);
  }
  gLayout->paraSets = {paraattrib{}};
  gLayout->paraStyles = {-1};
  MakeSource(disk);
  // The project's pool table is a static made on first use: made before
  // the exit handler, it outlives the plug-in's take-down.
  GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
  std::atexit([] { vfhost::host().quit(); });
}

std::string Text(const U16String* s) {
  if (!s) return "";
  U16String copy(*s);
  copy.ToEncoding(121);  // UTF-8
  return std::string(reinterpret_cast<const char*>(copy.GetStrStart()), size_t(copy.BytesLen()));
}

void DumpTree(std::FILE* out, XMLItem* item, int depth) {
  for (; item; item = item->GetNext()) {
    std::fprintf(out, "%*s%d %s linked=%d", 2 * depth, "", item->GetItemType(), Text(item->GetTagName()).c_str(),
                 int(item->IsContentLinked()));
    if (Handle c = item->GetTagContent()) std::fprintf(out, " [%.*s]", int(GetHandleSize(c)), *c);
    std::fprintf(out, "\n");
    DumpTree(out, item->GetChildItem(), depth + 1);
  }
}

// The candidates the search finds for the first runs (one per rule).
double CandidatesPerRun(Doc* d, vfhost::Box& b) {
  AssistTagMgr manager(d);
  long total = 0, start = 0;
  for (int i = 0; i < kRules; ++i) {
    const long length = b.story->charRuns[size_t(i)].second;
    if (manager.CalcRuleMatches(b.ref, unsigned(i), 0)) {
      manager.CalcTagCandidates(d->GetTreeControl()->GetRootRow(), d->GetXML()->GetXMLRoot(), b.ref, start,
                                start + length, 1);
      total += manager.GetTagCandidates().CountArrayItems();
    }
    start += length;
  }
  return double(total) / kRules;
}

void BM_AssistedTaggingRun(benchmark::State& state) {
  Setup();
  int64_t runs = 0, tagged = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Doc* d = OpenSource();
    if (!d) {
      state.SkipWithError("the workspace does not open");
      break;
    }
    vfhost::Box& b = MakeStory();
    if (gCandidates == 0) gCandidates = CandidatesPerRun(d, b);
    vfhost::host().log().clear();
    state.ResumeTiming();
    d->AssTagDrop(kVFLTextBox, d->GetXML()->GetXMLRoot(), 0);
    state.PauseTiming();
    runs += kParagraphs;
    if (const char* path = std::getenv("TAGGED_TREE"); path && runs == kParagraphs)
      if (std::FILE* out = std::fopen(path, "w")) {
        DumpTree(out, d->GetXML()->GetXMLRoot(), 0);
        std::fclose(out);
      }
    tagged = 0;
    for (XMLItem* c = d->GetXML()->GetXMLRoot()->GetChildItem(); c; c = c->GetNext()) tagged += c->IsContentLinked();
    // The resulting workspace for the reader's benchmark.
    xmlbench::SaveTo(d, gResultHfs);
    d->Close(Doc::kCloseNoAsk);
    vfhost::model().removeBox(b.ref);
    vfhost::fakes::PlaceholderList().clear();
    state.ResumeTiming();
  }
  if (tagged != kParagraphs) state.SkipWithError("not every paragraph was tagged");
  state.counters["runs/s"] = benchmark::Counter(double(runs), benchmark::Counter::kIsRate);
  state.counters["candidates/run"] = gCandidates;
}

void BM_ReadResultFile(benchmark::State& state) {
  Setup();
  if (std::filesystem::file_size(gResultFile) == 0) {
    state.SkipWithError("run the tagging benchmark first");
    return;
  }
  for (auto _ : state)
    if (!xmlbench::ReadWorkspaceFile(gResultHfs)) state.SkipWithError("read failed");
  state.counters["bytes"] = double(std::filesystem::file_size(gResultFile));
}

void BM_MemcpyResultBytes(benchmark::State& state) {
  Setup();
  const size_t n = std::filesystem::file_size(gResultFile);
  xmlbench::CopyBytes(state, n);
  state.counters["bytes"] = double(n);
}

BENCHMARK(BM_AssistedTaggingRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadResultFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyResultBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
