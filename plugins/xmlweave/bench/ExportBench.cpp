// The export of a generated workspace tree (50,000 elements with two
// attributes each and 20 MB of text with characters to escape) into a
// buffer, beside xmllint reading the exported file and Python's
// xml.sax.saxutils.XMLGenerator writing the same tree.
//   XmlExportBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <xercesc/util/PlatformUtils.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "xmlweave/Scope.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/XMLTree.h"
#include "XmlBenchKit.h"

namespace {

// Builds a document tree in memory through the plug-in's own classes, then times how long it takes
// to serialise. The first benchmark to run triggers Setup, which parses a small DTD, hangs every
// item under the root, and writes one export to disk for the outside reader. Tree, DTD and paths
// are globals that the later benchmarks reuse unchanged. The in-process run is timed by the
// library, while the two outside tools report their seconds by hand.
constexpr int kItems = 50000;
constexpr size_t kTextBytes = 400;  // 20 MB in all
// The same text in the Python writer below.
const std::string kBase = "Lorem ipsum dolor sit amet & <tag> \"quote\" ";

std::string gDisk, gExport;
DTDTree* gDTD = nullptr;
XMLTree* gTree = nullptr;

// Adds whole copies of kBase until the text is long enough, then cuts it to exactly kTextBytes.
// For item 7 the prefix "7 " has 2 bytes and each copy 43, so ten copies reach 432 and the cut
// leaves 400.
std::string ItemText(int i) {
  std::string t = std::to_string(i) + " ";
  while (t.size() < kTextBytes) t += kBase;
  t.resize(kTextBytes);
  return t;
}

void Setup() {
  // The library may enter a benchmark function several times, so a tree that exists already ends
  // the call here.
  if (gTree) return;
  gDisk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  const std::string dtdPath = gDisk + "/bench.dtd";
  // The temporary stream closes at the end of this statement, so the DTD is complete on disk
  // before the parser opens it.
  std::ofstream(dtdPath) << "<!ELEMENT doc (item*)><!ELEMENT item (#PCDATA)>"
                            "<!ATTLIST item id ID #IMPLIED kind CDATA #IMPLIED>";
  FSSpec spec;
  cl::SpecFromPosix(dtdPath, &spec);
  AutoFFileInfoRef ref(spec.vRefNum, spec.parID, spec.name, 0, 0, 0);
  DTDParser parser;
  parser.ParseDTD(ref);
  if (!parser.ParseSuccessful()) std::exit(1);
  gDTD = parser.GetTree();
  gTree = new XMLTree(gDTD);
  // Element 0 is doc, the first one declared. The child of its content model is the item particle
  // from which each new XMLItem is made.
  DTDItem* itemParticle = gDTD->GetElements()[0]->GetContentModel()->GetChild();
  for (int i = 0; i < kItems; ++i) {
    auto* item = new XMLItem(itemParticle);
    gTree->SetItemUniqueID(item);
    gTree->InsertXMLItem(item, gTree->GetXMLRoot(), kInsertLastXML);
    Handle h = nullptr;
    // Appended: g++ 12 warns falsely (-Wrestrict) on std::string("i") + std::to_string(i).
    std::string id = "i";
    id += std::to_string(i);
    const std::string kind = i % 2 ? "odd & <x>" : "even";
    PtrToHand(id.data(), &h, Size(id.size()));
    // Positions follow the ATTLIST above: 0 is id and 1 is kind. Reordering the declaration would
    // swap the values. PtrToHand makes a fresh handle for each value, so reusing h never
    // overwrites an earlier one.
    item->GetAttList()->GetAt(0)->SetValue(h, 0);
    PtrToHand(kind.data(), &h, Size(kind.size()));
    item->GetAttList()->GetAt(1)->SetValue(h, 0);
    const std::string text = ItemText(i);
    XMLItem* t = gTree->InsertXMLItem(item, kInsertLastXML, kXMLPCDATA);
    PtrToHand(text.data(), &h, Size(text.size()));
    t->SetTag(h, 1, nullptr);
  }
  // Takes the same arguments as the timed run, so the file on disk holds what that run builds.
  XMLExport e(gTree, 121, 0, 0, 0);
  Handle out = e.GetExportHandle();
  if (!out) std::exit(1);
  // Before the statics made during set-up go: the plug-in's take-down
  // still uses the file system.
  std::atexit([] {
    // The tree was built on the DTD, so it goes first, and the host quits only after both.
    delete gTree;
    delete gDTD;
    vfhost::host().quit();
  });
  gExport = gDisk + "/export.xml";
  // The handle's last byte stays out of the file: a handle of 1,000 bytes writes 999.
  std::ofstream(gExport, std::ios::binary).write(*out, GetHandleSize(out) - 1);
  DisposeHandle(out);
}

void BM_GetExportHandle(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    // A new exporter for each pass; its construction and the disposal of the handle count in the
    // time.
    XMLExport e(gTree, 121, 0, 0, 0);
    Handle out = e.GetExportHandle();
    if (!out) state.SkipWithError("export failed");
    benchmark::DoNotOptimize(out);
    DisposeHandle(out);
  }
}

void Timed(benchmark::State& state, const std::string& command) {
  Setup();
  for (auto _ : state) {
    // Wall time around the whole child process, its start and its reading of the file included.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError(command.c_str());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_XmllintRead(benchmark::State& state) { Timed(state, std::string("xmllint --noout '") + gExport + "'"); }

// Python's writer of the same tree, its data made before the clock starts;
// the script reports only its writing time through the file it is given.
void BM_PythonXMLGenerator(benchmark::State& state) {
  Setup();
  const std::string script = gDisk + "/gen.py", timing = gDisk + "/gen.time";
  // The ids, kinds and texts must stay equal to those Setup gives the tree, or the two writers no
  // longer do the same work.
  std::ofstream(script) << "import io, sys, time\n"
                           "from xml.sax.saxutils import XMLGenerator\n"
                           "base = " << "'Lorem ipsum dolor sit amet & <tag> \"quote\" '\n"
                           "def text(i):\n"
                           "    t = str(i) + ' '\n"
                           "    while len(t) < " << kTextBytes << ": t += base\n"
                           "    return t[:" << kTextBytes << "]\n"
                           "items = [('i%d' % i, 'odd & <x>' if i % 2 else 'even', text(i)) for i in range(" << kItems << ")]\n"
                           "start = time.perf_counter()\n"
                           "out = io.BytesIO()\n"
                           "g = XMLGenerator(out, 'utf-8')\n"
                           "g.startDocument()\n"
                           "g.startElement('doc', {})\n"
                           "for i, k, t in items:\n"
                           "    g.startElement('item', {'id': i, 'kind': k})\n"
                           "    g.characters(t)\n"
                           "    g.endElement('item')\n"
                           "g.endElement('doc')\n"
                           "g.endDocument()\n"
                           "open(sys.argv[1], 'w').write(str(time.perf_counter() - start))\n";
  for (auto _ : state) {
    if (std::system((std::string("/usr/bin/python3 '") + script + "' '" + timing + "'").c_str()) != 0)
      state.SkipWithError("python failed");
    double seconds = 0;
    std::ifstream(timing) >> seconds;
    state.SetIterationTime(seconds);
  }
}

BENCHMARK(BM_GetExportHandle)->Name("BM_GetExportHandle_InProcess")->Unit(benchmark::kMillisecond);
// Manual time is needed because the work happens in a child process, which this process's own CPU
// time does not include.
BENCHMARK(BM_XmllintRead)->Name("BM_XmllintRead_WholeProcess")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PythonXMLGenerator)->Name("BM_PythonXMLGenerator_TimedInsideItsProcess")->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
