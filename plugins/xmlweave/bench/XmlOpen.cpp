// One open of an XML file as a user's open does it (the reader's validating
// parse, the merge, the window with its tree), in a process of its own, so
// that whole-process times and peak memory compare with xmllint's and
// SAXCount's (scripts/bench-xml runs them in turns):
//   XmlOpen FILE          opens the file, prints "opened" or the error
//   XmlOpen --dump FILE   also prints the tree, one line per item, to
//                         compare the trees two builds read
//   XmlOpen --dtd FILE    loads the DTD as a user's choice of it does, then
//                         compiles and checks its content models
//   XmlOpen --none        sets the plug-in up and quits (start-up)
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "XmlBenchKit.h"
#include "vfhost/BenchHost.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/XMLTree.h"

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

void Dump(XMLItem* item, int depth) {
  for (; item; item = item->GetNext()) {
    std::printf("%*s%d %s", 2 * depth, "", item->GetItemType(), Bytes(item->GetTagName()).c_str());
    if (XMLAttList* list = item->GetAttList())
      for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
        XMLAttribute* a = list->GetAt(i);
        Handle v = a->GetValue();
        std::printf(" %s=", Bytes(a->GetName()).c_str());
        if (v) std::printf("\"%s\"", Escaped(*v, size_t(GetHandleSize(v))).c_str());
      }
    if (Handle c = item->GetTagContent()) std::printf(" [%s]", Escaped(*c, size_t(GetHandleSize(c))).c_str());
    std::printf("\n");
    Dump(item->GetChildItem(), depth + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool dump = false, none = false, dtd = false;
  std::string file;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--dump")) dump = true;
    else if (!std::strcmp(argv[i], "--none")) none = true;
    else if (!std::strcmp(argv[i], "--dtd")) dtd = true;
    else file = argv[i];
  }
  if (file.empty() && !none) {
    std::fprintf(stderr, "usage: XmlOpen [--dump | --dtd] FILE | --none\n");
    return 2;
  }
  const std::string& disk = vfhost::StartBenchHost();
  xmlbench::LinkXmlPlugin();
  if (none) return 0;
  if (dtd) {
    vfhost::dialogs().chooseFile(std::filesystem::absolute(file).string());
    DTDParser parser;
    parser.ParseDTD();
    std::unique_ptr<DTDTree> tree(parser.ParseSuccessful() ? parser.GetTree() : nullptr);
    if (!tree) {
      std::printf("the DTD does not load\n");
      return 1;
    }
    std::printf("loaded, %zu elements, %s\n", tree->GetElements().size(),
                DTDTree::IsAValidContentModel(tree->GetRootItem(), 1) ? "satisfiable" : "not satisfiable");
    return 0;
  }
  // The file as the user picks it: a path on the scratch disk.
  const std::string link = disk + "/Documents/" + file.substr(file.find_last_of('/') + 1);
  std::filesystem::create_directories(disk + "/Documents");
  std::filesystem::create_symlink(std::filesystem::absolute(file), link);
  Doc* d = new Doc;
  d->SetADOpenFlags(Doc::kOpenNoPrompts);
  vfhost::host().alertAnswers().push_back(1);  // yes, open the foreign file
  if (const short e = d->OpenDoc(xmlbench::P(xmlbench::HfsOf(link)), 1, -3)) {
    std::printf("error %d\n", e);
    for (const auto& r : vfhost::host().errorReports()) std::printf("  %d %s\n", r.number, r.text.c_str());
    return 1;
  }
  std::printf("opened\n");
  if (dump) Dump(d->GetXML()->GetXMLRoot(), 0);
  d->Close(Doc::kCloseNoAsk);
  return 0;
}
