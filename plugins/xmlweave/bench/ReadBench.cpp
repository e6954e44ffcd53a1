// Reading and validating a generated workspace file of 50,000 elements
// (both passes, the binding and the merge; then the validation of the tree
// read) beside xmllint and Xerces-C's SAXCount validating the same file.
//   XmlReadBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XMLValidate.h"
#include "XmlBenchKit.h"

namespace {

// Writes a workspace file by hand, body and matching shadow tree together, then times reading it
// and validating the result. Setup makes the file and reads it once; that tree serves every
// validation run, whereas the read benchmark makes and frees a tree of its own on each pass. The
// outside validators get the same file through the shared command timer.
constexpr int kSections = 25000;  // each with one child element: 50,000 elements

std::string gDisk, gFile;
XMLTree* gTree = nullptr;

// Makes one shadow element with its children already rendered inside it, so callers build from the
// innermost outwards. Only the name, id, type and size vary.
std::string Shadow(const std::string& name, int id, int type, size_t size, const std::string& children) {
  return "<" + name + " tgid=\"" + std::to_string(id) +
         "\" phid=\"4294967295\" elid=\"-1\" tgxi=\"-1\" tgbx=\"0\" tgct=\"1\" tgtg=\"1\" tgcl=\"0\" tgbl=\"0\" tgit=\"" +
         std::to_string(type) + "\" tgix=\"0\" tgax=\"0\" tgcs=\"" + std::to_string(size) + "\">" + children + "</" +
         name + ">";
}

// The body as the writer lays it out, and the application instruction with
// the shadow tree.
void WriteFile() {
  std::string body = "<doc>", shadow;
  int id = 1;
  // Ids are handed out in document order: the root gets 1, the first section 2, its bold run 3 and
  // its tail 4, and the next section starts at 5.
  const int root = id++;
  for (int i = 0; i < kSections; ++i) {
    const std::string own = "Section " + std::to_string(i) + " opens with some text & more ";
    const std::string bold = "bold words", tail = " and the tail of section " + std::to_string(i);
    std::string escaped;
    // Only the ampersand is replaced, as the generated text has no other character that needs it.
    for (char c : own) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
    body += "\r<sec id=\"s" + std::to_string(i) + "\" kind=\"k\">" + escaped + "<b>" + bold + "</b>" + tail + "</sec>";
    const int sec = id++, b = id++, t = id++;
    // Sizes count the text before escaping: for section 0 the opening text is 38, though the body
    // holds 42 characters with "&amp;". That opening text has no entry of its own and is counted
    // in the section's size, while the tail gets a PCDATA entry.
    shadow += Shadow("sec", sec, 0, own.size(), Shadow("b", b, 0, bold.size(), "") +
                                                        Shadow("PCDATA", t, 1, tail.size(), ""));
  }
  body += "\r</doc>";
  // By now id is one past the last one used, 75002 for 25,000 sections, and that value goes into
  // trli.
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<!DOCTYPE doc [<!ELEMENT doc (sec*)>"
      "<!ELEMENT sec (#PCDATA|b)*><!ELEMENT b (#PCDATA)><!ATTLIST sec id ID #REQUIRED kind CDATA #IMPLIED>]>" +
      body + "\r<!-- Made with the XML plug-in of VarloFolian -->\r<?korlan.varlo <strt><docs plat=\"2\" vers=\"1.2.0\" "
      "dtyp=\"xml\" dttr=\"0A0B0C0D-1111-2222-3333-444455556666-00000007\" wple=\"0\" wpto=\"0\" wpri=\"400\" "
      "wpbo=\"300\"></docs><tree trli=\"" + std::to_string(id) + "\">" +
      Shadow("doc", root, 0, 0, shadow) + "</tree></strt>?>\r<!-- End of the XML workspace -->";
  gFile = gDisk + "/workspace.xml";
  std::ofstream(gFile, std::ios::binary) << file;
}

XMLTree* Read() {
  DocRead reader;
  // Puts a length byte ahead of the path, Pascal style, which limits the path to 255 bytes.
  const std::string p = char(gFile.size()) + gFile;
  if (!reader.Open(U16String(reinterpret_cast<const uint8_t*>(p.c_str()), U16String::kDefault),
                   DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT))
    return nullptr;
  // The tree outlives the reader, and the caller must release it with Free.
  return reader.MoveXMLOwnership();
}

void Free(XMLTree* t) {
  if (!t) return;
  // The DTD has to be fetched while the tree still exists, since the tree is what leads to it.
  DTDTree* d = t->GetDTD();
  delete t;
  delete d;
}

void Setup() {
  // WriteFile fills gFile, so a non-empty path marks the set-up as done.
  if (!gFile.empty()) return;
  gDisk = vfhost::StartBenchHost();
  // With the 14 characters of "/workspace.xml" added, a disk path of 200 gives 214, which still
  // fits the length byte in Read.
  if (gDisk.size() > 200) {
    std::fprintf(stderr, "the bench disk's path is too long for the reader\n");
    std::exit(1);
  }
  xmlbench::LinkXmlPlugin();
  WriteFile();
  gTree = Read();
  if (!gTree) {
    std::fprintf(stderr, "the workspace file does not read\n");
    std::exit(1);
  }
  std::atexit([] {
    Free(gTree);
    vfhost::host().quit();
  });
}

void BM_ReadWorkspace(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    XMLTree* t = Read();
    if (!t) state.SkipWithError("read failed");
    // Freeing the tree is part of the measured time. After a failed read this does nothing.
    Free(t);
  }
}

void BM_Validate(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    XMLValidate v;
    // Only a result of 1 counts as valid. The shared tree stays in place for the next pass.
    if (v.Validate(gTree, static_cast<U16String*>(nullptr)) != 1) state.SkipWithError("not valid");
  }
}

void Timed(benchmark::State& state, const std::string& command) {
  Setup();
  // gFile is used only after Setup has filled it.
  xmlbench::TimeCommand(state, command, gFile);
}

// The application instruction is past xmllint's 10 MB limit without --huge.
void BM_XmllintValid(benchmark::State& state) { Timed(state, "xmllint --huge --valid --noout"); }
void BM_SAXCountValid(benchmark::State& state) { Timed(state, "SAXCount -v=always"); }

BENCHMARK(BM_ReadWorkspace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Validate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmllintValid)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_SAXCountValid)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
