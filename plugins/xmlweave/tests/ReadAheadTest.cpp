// The first pass with its parse on a thread of its own against the same
// pass on one thread: the tree, the result and the errors the user is shown
// (texts, positions, order) must be the same, whatever the parse meets.
#include <sched.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../XmlFile/ReadAhead.h"
#include "ShellKit.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/Processors.h"
#include "xmlweave/XMLContentHandler.h"
#include "xmlweave/XMLTree.h"

namespace {

struct Outcome {
  int code = 0;
  std::string tree;
  std::vector<std::string> errors;  // as the error dialog shows them, in order
  size_t dtdElements = 0;
  bool operator==(const Outcome& o) const {
    return code == o.code && tree == o.tree && errors == o.errors && dtdElements == o.dtdElements;
  }
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "code " << o.code << ", " << o.dtdElements << " DTD elements, errors:";
  for (const std::string& e : o.errors) out << "\n  " << e;
  return out << "\ntree:\n" << o.tree.substr(0, 2000);
}

class ReadAhead : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    saved_ = xmlweave::ReadAhead::ThreadFrom();
  }
  void TearDown() override {
    xmlweave::ReadAhead::SetThreadFrom(saved_);
    DocRead::sReportErrors = 1;
    DocRead::sPromptUser = 1;
    ShellTest::TearDown();
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = disk() + "/Documents/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // The first pass over the file, its parse on a second thread or not.
  Outcome Read(const std::string& path, bool threaded) {
    xmlweave::ReadAhead::SetThreadFrom(threaded ? 0 : UINT64_MAX);
    Outcome o;
    // The error dialog, looked at error by error.
    std::vector<vfhost::DialogStep> steps;
    vfhost::DialogStep look{vfhost::DialogStep::Do};
    bool last = false;
    look.action = [&o, &last](vfhost::Dialog& d) {
      if (last) return;
      o.errors.push_back(d.item(ParserErrorHandler::kErrorField)->text);
      last = !d.item(ParserErrorHandler::kNextError)->enabled;
    };
    for (int i = 0; i < 12; ++i) {
      steps.push_back(look);
      steps.push_back(vfhost::click(ParserErrorHandler::kNextError));
    }
    steps.push_back(vfhost::ok());
    vfhost::dialogs().script(ParserErrorHandler::kDialogID, steps);
    DocRead::sReportErrors = 1;
    DocRead::sPromptUser = 0;
    XMLTree tree;
    XMLItem* top = tree.InsertXMLItem(nullptr, kInsertFirstXML, kXMLElement);
    top->SetVirtualRoot(true);
    DocRead reader;
    DocRead::SetupStaticData(&tree, true);
    DocRead::sReader = &reader;
    std::string p = char(path.size()) + path;
    MakeXMLList list;
    list.HoldForBinding(true);
    try {
      list.DoIt(reinterpret_cast<unsigned char*>(p.data()), 2);
      o.code = DocRead::sError;
    } catch (int16_t e) {
      o.code = e;
    } catch (const KorlanErr& e) {
      o.code = 100000 + e.mCode;
    }
    std::unique_ptr<DTDTree> dtd(list.GetTree());
    o.dtdElements = dtd ? dtd->GetElements().size() : 0;
    // The held texts and attributes back in the tree, as the binding leaves them.
    reader.SetXMLTree(nullptr);
    DocRead::sReader = nullptr;
    for (XMLItem* item : DocRead::sLoneTexts) DocRead::PutBackLoneText(&tree, item);
    DocRead::sLoneTexts.clear();
    std::ostringstream out;
    xmltest::DumpItems(tree.GetTopItem(), 0, out);
    o.tree = out.str();
    DocRead::DropReadAttributes();
    DocRead::SetupStaticData(nullptr, true);
    return o;
  }
  // Both ways; they must agree, and the threaded one is returned.
  Outcome Both(const std::string& path) {
    const Outcome one = Read(path, false);
    const Outcome two = Read(path, true);
    EXPECT_EQ(two, one) << path;
    return two;
  }
  // A valid document read to the tree expected, on one thread and on two.
  void ExpectTreeEitherWay(const std::string& path, const std::string& expected) {
    for (const bool threaded : {false, true}) {
      SCOPED_TRACE(threaded ? "threaded" : "one thread");
      const Outcome o = Read(path, threaded);
      EXPECT_EQ(o.code, 0) << o;
      EXPECT_EQ(o.tree, expected);
    }
  }
  uint64_t saved_ = 0;
};

const char kDTD[] =
    "<!DOCTYPE doc [<!ELEMENT doc (p|q|r)*><!ELEMENT p (#PCDATA|b)*><!ELEMENT b (#PCDATA)><!ELEMENT q EMPTY>"
    "<!ELEMENT r (#PCDATA)><!ATTLIST p id ID #IMPLIED class CDATA #IMPLIED z CDATA 'zz'>"
    "<!ATTLIST q e CDATA #IMPLIED><!ENTITY who 'the entity'>]>";

std::string Document(const std::string& body, const std::string& declaration = "<?xml version=\"1.0\"?>") {
  return declaration + "\n" + kDTD + "\n<doc>" + body + "</doc>\n";
}

// Enough events for many blocks of the queue, one text larger than a block
// and a long attribute value.
std::string Large() {
  std::string body;
  for (int i = 0; i < 6000; ++i)
    body += "<p id=\"i" + std::to_string(i) + "\" class=\"c" + std::to_string(i % 7) + "\">text " +
            std::to_string(i) + " &amp; <b>bold &who;</b> tail</p><q/><!-- c" + std::to_string(i) + " -->\n";
  body += "<r>" + std::string(200000, 'x') + "</r><p class=\"" + std::string(100000, 'v') + "\">end</p>";
  return body;
}

TEST_F(ReadAhead, TreesResultsAndErrorsEqualTheOneThreadRead) {
  struct Case {
    const char* name;
    std::string bytes;
    int code;
    size_t errors;
  };
  const Case cases[] = {
      {"valid", Document("<p id=\"a\" class=\"k\">one &amp; <b>two</b><![CDATA[<x>]]></p><?pi data?><q e=\"1\"/>"
                         "<!-- note --><r>&who;</r>"),
       0, 0},
      // A content model broken twice and an undeclared attribute: errors
      // with their positions, in order.
      {"invalid", Document("<p><q/></p>\n<r><b>x</b></r><q f=\"2\"/>"), 1001, 3},
      {"truncated", Document("<p>text").substr(0, 300), 1001, 1},
      {"large", Document(Large()), 0, 0},
      // The reading thread throws at the declaration while the parser is
      // far ahead (the whole large document) and waits for room.
      {"encoding", Document(Large(), "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>"), 100040, 0},
      {"large invalid", Document(Large() + "<b>late</b>"), 1001, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome o = Both(Write(std::string(c.name) + ".xml", c.bytes));
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.errors.size(), c.errors) << o;
    if (!c.code) {
      EXPECT_EQ(o.dtdElements, 5u);
    }
  }
}

// The IDs' errors come where the parser's own handler would have them: an
// ID declared twice at its place, and the references never declared at the
// document element's end (or at its start, when it is empty), after its
// item, in the order of the library's table.
TEST_F(ReadAhead, IdErrorsComeWhereTheParserPutsThem) {
  const std::string dtd =
      "<!ELEMENT doc (p)*><!ELEMENT p EMPTY><!ATTLIST p id ID #IMPLIED ref IDREF #IMPLIED refs IDREFS #IMPLIED>";
  const std::string many = Write("ids.xml", "<!DOCTYPE doc [" + dtd + "]>\n<doc><p id=\"a\"/><p ref=\"zz\"/>\n"
                                            "<p refs=\"b c zz\"/><p id=\"a\"/><p ref=\"q1\"/><p ref=\"a\"/></doc>\n");
  const std::string empty =
      Write("empty.xml", "<!DOCTYPE p [<!ELEMENT p EMPTY><!ATTLIST p ref IDREF #IMPLIED>]>\n<p ref=\"nowhere\"/>\n");
  const std::vector<std::string> manyErrors = {
      "ID value 'a' has already been used at ( 3 , 28 )",
      "ID attribute 'zz' is referenced but was never declared at ( 3 , 61 )",
      "ID attribute 'q1' is referenced but was never declared at ( 3 , 61 )",
      "ID attribute 'b' is referenced but was never declared at ( 3 , 61 )",
      "ID attribute 'c' is referenced but was never declared at ( 3 , 61 )"};
  EXPECT_EQ(Both(many).errors, manyErrors);
  const std::vector<std::string> emptyErrors = {
      "ID attribute 'nowhere' is referenced but was never declared at ( 2 , 19 )"};
  EXPECT_EQ(Both(empty).errors, emptyErrors);
}

// Text crosses from the parser as its bytes where each unit is one (most
// text) and as its units otherwise; either way, in and out of CDATA, it is
// the 8-bit text the conversion makes (Mac Roman: \xE9 is 0x8E).
TEST_F(ReadAhead, TextsAreTheirBytesHoweverTheyCross) {
  const std::string body =
      "<p>plain\ttab\nline</p><p>caf&#233;</p><p>del&#127;</p><p><![CDATA[<plain>]]><![CDATA[<caf\xC3\xA9>]]></p>"
      "<r>only&#13;</r><r>&#233;</r>";
  const std::string expected =
      "0 0 doc\n"
      "1 0 p\n2 1 [plain\ttab\nline]\n"
      "1 0 p\n2 1 [caf\x8E]\n"
      "1 0 p\n2 1 [del\x7F]\n"
      "1 0 p\n2 4 [<plain>]\n2 4 [<caf\x8E>]\n"
      "1 0 r\n2 1 [only\r]\n"
      "1 0 r\n2 1 [\x8E]\n";
  ExpectTreeEitherWay(Write("texts.xml", Document(body)), expected);
}

// A text in pieces, where references and entities end them, is the text
// whole, in an item of mixed content and held in a text-only element alike;
// a CDATA section beside it stays an item of its own, and a piece that is
// not its bytes joins the rest all the same. The long one's pieces fill more
// than a block.
TEST_F(ReadAhead, TextsInPiecesAreOneText) {
  std::string longPieces, longText;
  for (int i = 0; i < 20000; ++i) {
    longPieces += "ab&amp;c&#33;";
    longText += "ab&c!";
  }
  const std::string body = "<p>one &amp; two &who; three&#233; four&#60;</p><r>a&amp;b&who;</r>"
                           "<p>x&amp;<![CDATA[y&amp;]]>&amp;z</p><r>&#233;&amp;e</r><r>" +
                           longPieces + "</r>";
  const std::string expected =
      "0 0 doc\n"
      "1 0 p\n2 1 [one & two the entity three\x8E four<]\n"
      "1 0 r\n2 1 [a&bthe entity]\n"
      "1 0 p\n2 1 [x&]\n2 4 [y&amp;]\n2 1 [&z]\n"
      "1 0 r\n2 1 [\x8E&e]\n"
      "1 0 r\n2 1 [" +
      longText + "]\n";
  ExpectTreeEitherWay(Write("pieces.xml", Document(body)), expected);
}

// The narrowing of a text's units to its bytes against the rule written
// out unit by unit: every length up to a few steps of the wide loop, and at
// each place in turn each unit at or beside a bound of the rule (and those a
// saturating narrowing would make a printable byte of).
TEST(NarrowSame, AgreesWithTheRuleUnitByUnit) {
  auto same = [](uint16_t c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r'; };
  const uint16_t probes[] = {0,     8,     '\t', '\n', 11,    12,    '\r', 14,     0x1F,  ' ',   'A',
                             0x7E,  0x7F,  0x80,  0xE9,  0xFF,  0x100, 0x120, 0x17E,  0x7F41, 0x8041, 0xFF20,
                             0xFFFF};
  for (size_t length = 0; length <= 40; ++length) {
    std::vector<uint16_t> units(length);
    for (size_t i = 0; i < length; ++i) units[i] = uint16_t('a' + i % 26);
    for (size_t at = 0; at <= length; ++at) {
      for (const uint16_t probe : probes) {
        if (at == length && probe != probes[0]) break;  // once unchanged
        std::vector<uint16_t> text = units;
        if (at < length) text[at] = probe;
        bool expected = true;
        for (uint16_t c : text) expected = expected && same(c);
        std::vector<unsigned char> out(length + 16, 0xA5);
        const bool got = xmlweave::NarrowSame(reinterpret_cast<const XMLCh*>(text.data()), length, out.data());
        SCOPED_TRACE("length " + std::to_string(length) + ", unit " + std::to_string(probe) + " at " +
                     std::to_string(at));
        ASSERT_EQ(got, expected);
        if (got) {
          for (size_t i = 0; i < length; ++i) ASSERT_EQ(out[i], text[i]) << i;
        }
        for (size_t i = length; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << "written past the end at " << i;
      }
    }
  }
}

// Held to one processor (taskset -c 0, say) the threads would only take
// turns: the parse runs on the reading thread, to the same outcome.
TEST_F(ReadAhead, OnOneProcessorTheParseStaysOnTheReadingThread) {
  cpu_set_t wide;
  ASSERT_EQ(sched_getaffinity(0, sizeof wide, &wide), 0);
  if (CPU_COUNT(&wide) < 2) GTEST_FAIL() << "the test needs two processors to narrow to one";
  const std::string path = Write("one.xml", Document(Large()));
  const Outcome alone = Read(path, false);
  int first = 0;
  while (!CPU_ISSET(first, &wide)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  const bool pays = xmlweave::HelpersPay();
  const Outcome narrowed = Read(path, true);
  ASSERT_EQ(sched_setaffinity(0, sizeof wide, &wide), 0);
  EXPECT_FALSE(pays);
  EXPECT_TRUE(xmlweave::HelpersPay());
  EXPECT_EQ(narrowed, alone);
}

TEST_F(ReadAhead, EntitiesAreResolvedOnTheReadingThreadInTheirPlace) {
  // An external DTD beside the file, with a module of its own; an external
  // text entity in the content; and one that is missing, reported where it
  // is met, between the errors around it.
  Write("ext.dtd",
        "<!ELEMENT doc (p|q)*><!ELEMENT p (#PCDATA)><!ELEMENT q EMPTY><!ENTITY % more SYSTEM \"more.mod\">%more;"
        "<!ENTITY part SYSTEM \"part.txt\"><!ENTITY gone SYSTEM \"gone.txt\">");
  Write("more.mod", "<!ATTLIST p k CDATA #IMPLIED>");
  Write("part.txt", "from the part");
  const Outcome found = Both(Write(
      "ext.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE doc SYSTEM \"ext.dtd\">\n<doc><p k=\"1\">&part;</p><q/></doc>\n"));
  EXPECT_EQ(found.code, 0);
  EXPECT_NE(found.tree.find("[from the part]"), std::string::npos) << found;
  const Outcome missing = Both(Write("gone.xml",
                                     "<?xml version=\"1.0\"?>\n<!DOCTYPE doc SYSTEM \"ext.dtd\">\n"
                                     "<doc><p z=\"1\">a</p><p>&gone;</p><p z=\"2\">b</p></doc>\n"));
  EXPECT_EQ(missing.code, 1001);
  ASSERT_EQ(missing.errors.size(), 3u) << missing;
  EXPECT_NE(missing.errors[1].find("gone.txt"), std::string::npos) << missing;
}

// Texts each larger than a block, between runs of small events that fill
// several blocks, and some one after another: the parser waits in turn for
// a free block and for the reader to have taken every block before it (a
// larger one is made only then), and the reader for blocks, however the two
// threads' speeds fall. Either wait left unwoken would hang the read.
TEST_F(ReadAhead, LargerEventsBetweenRunsOfBlocksAreReadInOrder) {
  std::string body;
  for (int k = 0; k < 8; ++k) {
    for (int i = 0; i < 300 * (k + 1); ++i)
      body += "<p id=\"k" + std::to_string(k) + "_" + std::to_string(i) + "\">t</p>";
    body += "<r>" + std::string(66000 + 9000 * k, char('a' + k)) + "</r>";
    if (k % 3 == 0) body += "<r>" + std::string(70000, 'z') + "</r><p class=\"" + std::string(80000, 'v') + "\"/>";
  }
  const Outcome o = Both(Write("sizes.xml", Document(body)));
  EXPECT_EQ(o.code, 0) << o;
  for (int k = 0; k < 8; ++k)
    EXPECT_NE(o.tree.find("[" + std::string(66000 + 9000 * k, char('a' + k)) + "]"), std::string::npos) << k;
}

TEST_F(ReadAhead, ReadsFollowingEachOtherStartFresh) {
  const std::string path = Write("again.xml", Document(Large()));
  const Outcome first = Read(path, true);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(path, true), first);
}

}  // namespace
