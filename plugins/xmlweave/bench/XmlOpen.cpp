// One open of an XML file as a user's open does it (the reader's validating
// parse, the merge, the window with its tree), in a process of its own, so
// that whole-process times and peak memory compare with xmllint's and
// SAXCount's (scripts/bench-xml runs them in turns):
//   XmlOpen FILE          opens the file, prints "opened" or the error
//   XmlOpen --dump FILE   also prints the tree, one line per item, to
//                         compare the trees two builds read
//   XmlOpen --dump --ids FILE  the same from the top item, with each
//                         item's and attribute's unique id, then the tree's
//                         next id and its set of ID values
//   XmlOpen --validate FILE  then validates the workspace as a save does
//                         and prints the verdict
//   XmlOpen --export OUT FILE  validates, and when the verdict is valid
//                         writes the export it stands for (the whole DTD in
//                         its internal subset, UTF-8) to OUT, for xmllint to
//                         judge (scripts/check-xml-suite)
//   XmlOpen --dtd FILE    loads the DTD as a user's choice of it does, then
//                         compiles and checks its content models
//   XmlOpen --dtd --dump FILE  also prints the model: elements with their
//                         attributes, each particle with its compiled sets,
//                         the check answers and the declarations, to compare
//                         the models two builds make
//   XmlOpen --none        sets the plug-in up and quits (start-up)
//   XmlOpen --cycles N FILE  opens and closes the file N times and prints
//                         the heap and item slabs in use after each close, to see that a
//                         closed workspace gives its memory back (without
//                         it, the last open is not closed and the process
//                         ends at once: the run times the open, as a user
//                         waits for it)
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "XmlHostKit.h"
#include "carbonlite/MacMemory.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/ObjectPool.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XMLValidate.h"

namespace {

std::string Bytes(const U16String* s) {
  if (!s) return "";
  U16String copy(*s);
  copy.ToEncoding(121);  // UTF-8
  return std::string(reinterpret_cast<const char*>(copy.GetStrStart()), size_t(copy.BytesLen()));
}

std::string Escaped(const char* p, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += char(c);
  }
  return out;
}

bool gIds = false;

void Dump(XMLItem* item, int depth) {
  for (; item; item = item->GetNext()) {
    std::printf("%*s%d %s", 2 * depth, "", item->GetItemType(), Bytes(item->GetTagName()).c_str());
    if (gIds) std::printf(" #%d", item->GetID());
    if (XMLAttList* list = item->GetAttList())
      for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
        XMLAttribute* a = list->GetAt(i);
        Handle v = a->GetValue();
        std::printf(" %s=", Bytes(a->GetName()).c_str());
        if (gIds) std::printf("#%d", a->GetID());
        if (v) std::printf("\"%s\"", Escaped(*v, size_t(GetHandleSize(v))).c_str());
      }
    if (Handle c = item->GetTagContent()) std::printf(" [%s]", Escaped(*c, size_t(GetHandleSize(c))).c_str());
    std::printf("\n");
    Dump(item->GetChildItem(), depth + 1);
  }
}

std::string Set(const BitVector* v) {
  if (!v) return "-";
  std::string out = "{";
  for (int32_t i = 0; i < v->size(); ++i)
    if (v->get(i)) out += (out.size() > 1 ? "," : "") + std::to_string(i);
  return out + "}/" + std::to_string(v->size());
}

void DumpParticles(const DTDItem* p, int depth) {
  for (; p; p = p->GetNext()) {
    std::printf("%*s#%d %s kind=%d cdt=%d conn=%d occ=%d root=%d pos=%d nullable=%d first=%s last=%s follow=%s\n",
                2 * depth, "", p->GetID(), Bytes(p->GetName()).c_str(), p->GetType(), p->GetContentDataType(),
                p->GetConnection(), p->GetOccurrence(), p->IsRoot(), p->GetPosition(), int(p->IsNullable()),
                Set(p->GetFirstSet()).c_str(), Set(p->GetLastSet()).c_str(), Set(p->GetFollowSet()).c_str());
    DumpParticles(p->GetChild(), depth + 1);
  }
}

template <class Decl>
void DumpDecls(const char* what, const std::vector<Decl*>& decls) {
  for (const Decl* d : decls)
    std::printf("%s %s system=%s public=%s\n", what, Bytes(d->GetName()).c_str(), Bytes(d->GetSystemId()).c_str(),
                Bytes(d->GetPublicId()).c_str());
}

// The model as loaded, then the check answers: the document element's first
// (as a load asks it), then every element's, then every leaf's.
void DumpDTD(DTDTree& tree) {
  std::printf("root #%d\n", tree.GetRootItem() ? tree.GetRootItem()->GetID() : 0);
  for (const DTDElement* e : tree.GetElements()) {
    std::printf("element %s cdt=%d undefined=%d internal=%d leaves=%zu\n", Bytes(e->GetName()).c_str(),
                e->GetContentDataType(), int(e->IsUndefined()), e->IsInternal(),
                e->GetContentModelLeaves() ? e->GetContentModelLeaves()->size() : 0);
    if (DTDAttList* list = e->GetAttList())
      for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
        const DTDAttribute* a = list->GetAt(i);
        std::printf("  attribute %s type=%d default=%d [%s]", Bytes(a->GetName()).c_str(), a->GetType(),
                    a->GetDefValType(), Bytes(a->GetDefValData()).c_str());
        if (ArrayOfPtrsTo<U16String>* values = a->GetTypeData())
          for (int32_t k = 0; k < values->CountArrayItems(); ++k) std::printf(" %s", Bytes(values->GetAt(k)).c_str());
        std::printf("\n");
      }
    DumpParticles(e->GetContentModel(), 1);
  }
  for (const GDecl* d : tree.GetGEDecls())
    std::printf("entity %s [%s] system=%s public=%s notation=%s\n", Bytes(d->GetName()).c_str(),
                Bytes(d->GetText()).c_str(), Bytes(d->GetSystemId()).c_str(), Bytes(d->GetPublicId()).c_str(),
                Bytes(d->GetNotation()).c_str());
  for (const PDecl* d : tree.GetPEDecls())
    std::printf("parameter %s [%s] system=%s public=%s\n", Bytes(d->GetName()).c_str(), Bytes(d->GetText()).c_str(),
                Bytes(d->GetSystemId()).c_str(), Bytes(d->GetPublicId()).c_str());
  DumpDecls("notation", tree.GetNDecls());
  std::printf("valid root %d\n", int(DTDTree::IsAValidContentModel(tree.GetRootItem(), 1)));
  for (const DTDElement* e : tree.GetElements())
    if (DTDItem* m = e->GetContentModel())
      std::printf("valid %s %d has %d\n", Bytes(e->GetName()).c_str(),
                  int(DTDTree::IsAValidContentModel(m, m->GetConnection())), int(DTDTree::HasAValidContentModel(m)));
  for (const DTDElement* e : tree.GetElements())
    if (std::vector<DTDItem*>* leaves = e->GetContentModelLeaves())
      for (size_t i = 1; i < leaves->size(); ++i)
        std::printf("leaf %s %zu has %d\n", Bytes(e->GetName()).c_str(), i,
                    int(DTDTree::HasAValidContentModel((*leaves)[i])));
}

// The heap in use and the slabs of the trees' items and of the texts'
// handles (mapped beside it).
size_t InUse() {
  return mallinfo2().uordblks + xmlweave::SlabsHeld(0) * xmlweave::kSlabBytes + cl::PackedHandleBytes();
}

}  // namespace

// The host quits here, while everything it closes is still there (its own
// exit handler would run after the dialog layer's statics are gone).
int Quit(int status) {
  std::fflush(stdout);
  vfhost::host().quit();
  return status;
}

// The process ends after the host has quit: what the host's dialogs and
// lists hold goes with it at once, not block by block in the exit handlers;
// only the scratch disk is removed (empty, it needs no directory walk).
[[noreturn]] void End(int status, const std::string& disk) {
  status = Quit(status);
  std::error_code ec;
  if (!vfhost::BenchDiskKept() && !std::filesystem::remove(disk, ec)) std::filesystem::remove_all(disk, ec);
  std::_Exit(status);
}

int main(int argc, char** argv) {
  bool dump = false, none = false, dtd = false, validate = false;
  int cycles = 0;
  std::string file, exportTo;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--cycles") && i + 1 < argc) cycles = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--dump")) dump = true;
    else if (!std::strcmp(argv[i], "--ids")) gIds = true;
    else if (!std::strcmp(argv[i], "--none")) none = true;
    else if (!std::strcmp(argv[i], "--dtd")) dtd = true;
    else if (!std::strcmp(argv[i], "--validate")) validate = true;
    else if (!std::strcmp(argv[i], "--export") && i + 1 < argc) validate = true, exportTo = argv[++i];
    else file = argv[i];
  }
  if (file.empty() && !none) {
    std::fprintf(stderr, "usage: XmlOpen [--dump [--ids] | --validate | --export OUT | --dtd | --cycles N] FILE | --none\n");
    return 2;
  }
  const std::string& disk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  if (none) End(0, disk);
  // The file as the user picks it: in its folder, seen on the scratch disk
  // (a volume of its own, so that entities beside it are found).
  const std::filesystem::path source = std::filesystem::absolute(file);
  cl::MountVolume("In", source.parent_path().string(), false);
  const std::string link = source.string();
  // A parse error shows the error dialog: dismissed, the run fails.
  vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::ok()});
  if (dtd) {
    vfhost::dialogs().chooseFile(link);
    DTDParser parser;
    parser.ParseDTD();
    std::unique_ptr<DTDTree> tree(parser.ParseSuccessful() ? parser.GetTree() : nullptr);
    if (!tree) {
      std::printf("the DTD does not load\n");
      for (const auto& r : vfhost::host().errorReports()) std::printf("  %d %s\n", r.number, r.text.c_str());
      End(1, disk);
    }
    if (dump) {
      DumpDTD(*tree);
      End(0, disk);
    }
    std::printf("loaded, %zu elements, %s\n", tree->GetElements().size(),
                DTDTree::IsAValidContentModel(tree->GetRootItem(), 1) ? "satisfiable" : "not satisfiable");
    End(0, disk);  // the model stays, as a loaded DTD stays with its user
  }
  for (int c = 1; c < cycles; ++c) {
    Doc* d = new Doc;
    d->SetADOpenFlags(Doc::kOpenNoPrompts);
    vfhost::host().alertAnswers().push_back(1);
    if (d->OpenDoc(xmlbench::P(xmlbench::HfsOf(link)), 1, -3)) return Quit(1);
    const size_t open = InUse();
    d->Close(Doc::kCloseNoAsk);
    // As a host does, the closed window goes with what it held.
    vfhost::dialogs().forgetClosed();
    std::printf("cycle %d: %.1f MB in use open, %.1f MB after the close\n", c, double(open) / 1048576.0,
                double(InUse()) / 1048576.0);
  }
  Doc* d = new Doc;
  d->SetADOpenFlags(Doc::kOpenNoPrompts);
  vfhost::host().alertAnswers().push_back(1);  // yes, open the foreign file
  if (const short e = d->OpenDoc(xmlbench::P(xmlbench::HfsOf(link)), 1, -3)) {
    std::printf("error %d\n", e);
    for (const auto& r : vfhost::host().errorReports()) std::printf("  %d %s\n", r.number, r.text.c_str());
    return Quit(1);
  }
  std::printf("opened\n");
  if (dump && gIds) {
    // The whole tree from its top, then the tree's next id and its ID values.
    XMLTree* xml = d->GetXML();
    Dump(xml->GetTopItem(), 0);
    std::printf("next id %d\n", xml->GetNextUniqueID());
    const IDValueSet* ids = xml->GetIDREFS();
    for (int32_t i = 0; i < ids->CountArrayItems(); ++i) {
      const std::string_view v = ids->BytesAt(i);
      std::printf("ID %s\n", Escaped(v.data(), v.size()).c_str());
    }
  } else if (dump) {
    Dump(d->GetXML()->GetXMLRoot(), 0);
  }
  if (validate) {
    XMLValidate v;
    const auto start = std::chrono::steady_clock::now();
    const int16_t verdict = v.Validate(d->GetXML(), static_cast<U16String*>(nullptr));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("validated: %d, code %d\n", verdict, v.GetErr());
    std::fprintf(stderr, "validation took %.4f s\n", took.count());
    if (verdict == 1 && !exportTo.empty()) {
      XMLExport e(d->GetXML(), 121, XMLExport::kOptStandalone, 0, 0);
      Handle h = e.GetExportHandle();
      if (!h) End(2, disk);
      std::ofstream(exportTo, std::ios::binary).write(*h, GetHandleSize(h) - 1);
      DisposeHandle(h);
    }
  }
  // A user's open ends here. The workspace is closed (giving its memory
  // back) only when the cycles look at that; otherwise the process ends with
  // it open, as a quit leaves a workspace's memory to the system.
  if (!cycles) End(0, disk);
  const size_t open = InUse();
  d->Close(Doc::kCloseNoAsk);
  vfhost::dialogs().forgetClosed();
  std::printf("cycle %d: %.1f MB in use open, %.1f MB after the close\n", cycles, double(open) / 1048576.0,
              double(InUse()) / 1048576.0);
  return Quit(0);
}
