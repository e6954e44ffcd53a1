// Imports of documents that Word, WordPad and LibreOffice write (made by
// corpus/make_corpus.py), compared word by word with LibreOffice's text of
// the same file (corpus/NAME.lo.txt).
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Script.h"
#include "vfhost/HostTest.h"
#include "RtfTestText.h"

namespace vfhost {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

class RtfCorpus : public HostTest {
 public:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(load("rtffilter").setUp());
    layout_ = &model().newLayout(model().newProject("Book"), "Layout 1");
  }
  // The story of an import of the corpus file NAME.rtf, in UTF-8.
  std::string importCorpus(const std::string& name, int32_t* result) {
    box_ = &model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, box_);
    std::string path = disk() + "/Documents/" + name + ".rtf";
    std::string bytes = Slurp(std::string(RTF_CORPUS) + "/" + name + ".rtf");
    FSSpec spec{};
    cl::SpecFromPosix(path, &spec);
    FSpCreate(&spec, FourCC("MSWD"), FourCC("RTF "), 0);
    int16_t ref = 0;
    EXPECT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    int32_t n = int32_t(bytes.size());
    FSWrite(ref, &n, bytes.data());
    FSClose(ref);
    ImportResult r = importFile(path, ImportOptions());
    *result = r.result;
    return rtftest::StoryUtf8(*layout_, *box_);
  }
  Layout* layout_ = nullptr;
  Box* box_ = nullptr;
};

struct Doc {
  const char* name;
  // LibreOffice's words in the same order, and no others; else 2 × the
  // words in common, in order, over the words of both at least 0.95.
  bool exact;
  // Text that the import brings into the running text where LibreOffice's
  // text leaves it out (notes, with their labels), taken out before the
  // words are compared.
  std::vector<const char*> alsoThere;
};

const Doc kDocs[] = {
    {"word-stylesheet", false, {}},
    {"word-table", true, {}},
    {"wordpad-1250", true, {}},
    {"wordpad-1251", true, {}},
    {"word-932", true, {}},
    {"fcharset-fonts", true, {}},
    {"bin", true, {}},
    {"notes", false, {"1 After two years of work. (end of footnote) ", "Initials: JD1: Annotation: Check the date."}},
    {"supersub", true, {}},
    {"multiscript", true, {}},
    {"lo-writer", false, {"1 Opened in May. (end of footnote) "}},
};

TEST_F(RtfCorpus, ImportsReadAsLibreOfficeReadsThem) {
  for (const Doc& d : kDocs) {
    SCOPED_TRACE(d.name);
    int32_t result = -1;
    std::string ours = importCorpus(d.name, &result);
    EXPECT_EQ(result, 0);
    std::string lo = Slurp(std::string(RTF_CORPUS) + "/" + d.name + ".lo.txt");
    std::vector<std::string> a = rtftest::Words(lo), b = rtftest::Words(ours);
    ASSERT_FALSE(a.empty());
    if (!d.exact) {
      // Our text holds the notes that LibreOffice's leaves out.
      for (const char* t : d.alsoThere) {
        size_t at = ours.find(t);
        EXPECT_NE(at, std::string::npos) << t << " in " << ours;
        if (at != std::string::npos) ours.replace(at, std::strlen(t), " ");
      }
      b = rtftest::Words(ours);
    }
    const double common = double(rtftest::CommonInOrder(a, b));
    EXPECT_GE(2 * common / double(a.size() + b.size()), 0.95) << "ours: " << ours << "\nLibreOffice: " << lo;
    if (d.exact) {
      EXPECT_EQ(b, a) << "ours: " << ours << "\nLibreOffice: " << lo;
    }
  }
}

}  // namespace
}  // namespace vfhost
