// Imports of documents that Word, WordPad and LibreOffice write (made by
// corpus/make_corpus.py), compared word by word with LibreOffice's text of
// the same file (corpus/NAME.lo.txt).
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/Script.h"
#include "vfhost/HostTest.h"
#include "vfhost/StoryDump.h"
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

// Each document's story exported again: unrtf reads the RTF back with the
// story's words, and our imports of the RTF and of the tagged text give the
// story back.
class RtfCorpusRoundTrip : public RtfCorpus {
 public:
  void SetUp() override {
    cl::test::UseManualClock(3881313907u, 0);  // 2026-12-28 14:45:07: the exports' \\revtim
    RtfCorpus::SetUp();
    ASSERT_TRUE(load("tagfilter").setUp());
  }
  void TearDown() override {
    cl::test::UseRealClock();
    RtfCorpus::TearDown();
  }
  std::string exportAs(Box& b, OSType type, const std::string& name) {
    model().makeCurrent(layout_, &b);
    std::string path = disk() + "/Documents/" + name;
    ExportOptions o;
    o.writeflags = type == FourCC("TEXT") ? 0x4000 : 0;
    // The RTF import ends its text with a paragraph end of its own: the
    // story's last one stays out of the RTF.
    const int32_t cut = type == FourCC("TEXT") ? 0 : 1;
    ExportResult r = exportStory(b.ref, {0, int32_t(GetHandleSize(b.story->text)) - cut}, type, 0, path, o);
    EXPECT_EQ(r.result, 0) << name;
    return path;
  }
  Box& importPath(const std::string& path) {
    Box& b = model().addTextBox(*layout_, "");
    model().makeCurrent(layout_, &b);
    EXPECT_EQ(importFile(path, ImportOptions()).result, 0) << path;
    return b;
  }
  static std::string run(const std::string& command) {
    std::string out;
    if (FILE* f = popen(command.c_str(), "r")) {
      char b[4096];
      size_t n;
      while ((n = fread(b, 1, sizeof b, f)) > 0) out.append(b, n);
      pclose(f);
    }
    return out;
  }
};

TEST_F(RtfCorpusRoundTrip, ExportsReadBack) {
  for (const Doc& d : kDocs) {
    SCOPED_TRACE(d.name);
    int32_t result = -1;
    importCorpus(d.name, &result);
    Box& story = *box_;
    const std::string utf8 = rtftest::StoryUtf8(*layout_, story);
    const std::vector<std::string> want = rtftest::Words(utf8);
    const std::string before = DumpStory(story);

    const std::string rtf = exportAs(story, FourCC("RTF "), std::string(d.name) + ".out.rtf");
    std::string html = run("unrtf --html '" + rtf + "' 2>/dev/null | /usr/bin/python3 -c \"import html, re, sys; "
                           "t = sys.stdin.read(); t = t[t.find('<body>'):]; "
                           "t = re.sub(r'</?(br|p|td|tr|th|table|div|li|hr)\\b[^>]*>', ' ', t); "
                           "print(html.unescape(re.sub(r'<[^>]*>', '', t)).replace('\\xa0', ' '))\"");
    std::vector<std::string> unrtf = rtftest::Words(html);
    const double common = double(rtftest::CommonInOrder(want, unrtf));
    EXPECT_GE(2 * common / double(want.size() + unrtf.size()), 0.95) << html << "\n" << utf8;

    // LibreOffice's text of these bytes (make_corpus.py --exports).
    const std::string kept = std::string(RTF_CORPUS) + "/export/" + d.name + ".rtf";
    if (const char* keep = std::getenv("RTF_EXPORT_KEEP")) {
      std::ofstream(std::string(keep) + "/" + d.name + ".rtf", std::ios::binary) << Slurp(rtf);
    } else {
      EXPECT_EQ(Slurp(rtf), Slurp(kept));
      std::vector<std::string> lo = rtftest::Words(Slurp(std::string(RTF_CORPUS) + "/export/" + d.name + ".lo.txt"));
      const double same = double(rtftest::CommonInOrder(want, lo));
      EXPECT_GE(2 * same / double(want.size() + lo.size()), 0.95) << utf8 << "\n" << Slurp(std::string(RTF_CORPUS) + "/export/" + d.name + ".lo.txt");
    }

    Box& again = importPath(rtf);
    EXPECT_EQ(rtftest::Words(rtftest::StoryUtf8(*layout_, again)), want);

    Box& tagged = importPath(exportAs(story, FourCC("TEXT"), std::string(d.name) + ".out.txt"));
    EXPECT_EQ(rtftest::Words(rtftest::StoryUtf8(*layout_, tagged)), want);
    // Rules that are off (their widths, colour, length and offset kinds)
    // tagged text does not write, nor the colours only they name, so that
    // paragraphs that differ only there come back as one run: the text and
    // the character runs come back at once, everything from the first
    // generation on.
    std::set<std::string> ignored = {"host2", "host10", "host15", "host36", "host40", "host43", "host44",
                                     "host48", "host52", "host90", "region", "script", "properties"};
    const std::string first = DumpStory(tagged);
    Box& second = importPath(exportAs(tagged, FourCC("TEXT"), std::string(d.name) + ".out2.txt"));
    EXPECT_EQ(CompareDumps(first, DumpStory(second), ignored), std::vector<std::string>{});
    ignored.insert({"paragraphRuns", "colors"});
    EXPECT_EQ(CompareDumps(before, first, ignored), std::vector<std::string>{}) << first;
  }
}

}  // namespace
}  // namespace vfhost
