// Loading DTDs through Xerces-C: the shapes of the particle trees, attribute
// definitions and declarations, the user's choice of a file, the errors and
// their dialog, and the safe parser set-up.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/internal/XMLReader.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLString.hpp>

#include "DTDKit.h"
#include "xmlweave/Utilities.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/SafeParser.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using vfhost::host;
using xmltest::Ascii;

// kind/connection/occurrence, a leaf's element name first, children in [].
std::string Shape(const DTDItem* p) {
  std::string s;
  if (p->GetType() == kElementRef && p->GetParent()) s += Ascii(p->GetName());
  s += std::to_string(p->GetType()) + "/" + std::to_string(p->GetConnection()) + "/" +
       std::to_string(p->GetOccurrence());
  if (p->GetChild()) {
    s += "[";
    for (const DTDItem* c = p->GetChild(); c; c = c->GetNext()) s += (c == p->GetChild() ? "" : " ") + Shape(c);
    s += "]";
  }
  return s;
}

// A list's lines as the texts of their line records ("?" for a line
// without exactly one text).
std::vector<std::string> LineTexts(const vfhost::DialogItem& list) {
  const auto& records = vfhost::dialogs().records;
  std::vector<std::string> texts;
  for (ADWord ref : list.lines) {
    const bool one = ref >= 1 && ref <= records.size() && records[ref - 1].texts.size() == 1;
    texts.push_back(one ? records[ref - 1].texts[0].text : "?");
  }
  return texts;
}

class DTDLoad : public xmltest::DTDTest {};

TEST_F(DTDLoad, ContentModelsBecomeParticleTrees) {
  struct Row {
    const char* model;
    const char* shape;
    int dataType;
  } rows[] = {
      {"(a, b)*", "0/1/0[5/1/2[a0/0/0 b0/0/0]]", 0},
      {"(a | b)", "0/2/0[a0/0/0 b0/0/0]", 0},
      {"(a)", "0/2/0[a0/0/0]", 0},
      {"(a*)", "0/2/0[a0/0/2]", 0},
      {"(a, b, c)", "0/1/0[a0/0/0 b0/0/0 c0/0/0]", 0},
      {"(a, (b | c)+, d?)", "0/1/0[a0/0/0 5/2/3[b0/0/0 c0/0/0] d0/0/1]", 0},
      // Directly nested occurrences combine into the particle below them.
      {"((a, b)+)?", "0/1/0[5/1/2[a0/0/0 b0/0/0]]", 0},
      {"((a+))?", "0/2/0[a0/0/2]", 0},
      {"(a, (b?)+)", "0/1/0[a0/0/0 b0/0/2]", 0},
      {"(#PCDATA | a | b)*", "0/2/2[a0/0/0 b0/0/0]", 1},
      {"(#PCDATA)", "0/2/0", 1},
      {"EMPTY", "0/0/0", 3},
      {"ANY", "0/0/0", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.model);
    std::unique_ptr<DTDTree> t = Load(std::string("<!ELEMENT r ") + row.model +
                                      "><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT c EMPTY><!ELEMENT d EMPTY>");
    ASSERT_TRUE(t);
    DTDItem* root = Root(*t, "r");
    EXPECT_EQ(Shape(root), row.shape);
    EXPECT_EQ(root->GetContentDataType(), row.dataType);
    EXPECT_EQ(Elem(*t, "r")->GetContentDataType(), row.dataType);
    // The first element is the root item, whichever documents use.
    EXPECT_EQ(t->GetRootItem(), root);
    EXPECT_TRUE(root->IsRoot());
    EXPECT_EQ(t->GetItems().size(), 5u);
  }
}

TEST_F(DTDLoad, ADTDWithoutElementsLoadsWithItsNameAndEachLoadGetsAnId) {
  DTDParser first, second;
  std::unique_ptr<DTDTree> t = LoadFile(Write("none.dtd", "<!ENTITY e 'x'>"), &first);
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->GetElements().empty());
  EXPECT_EQ(t->GetRootItem(), nullptr);
  ASSERT_NE(t->GetDTDName(), nullptr);
  EXPECT_EQ(std::string(cl::PView(t->GetDTDName())), "none.dtd");
  ASSERT_TRUE(LoadFile(Write("none.dtd", "<!ENTITY e 'x'>"), &second));
  EXPECT_NE(first.GetDTDID(), second.GetDTDID());
  EXPECT_GT(first.GetDTDID(), 0);
  EXPECT_NE(t->GetDTDUUID(), VuuId());
}

TEST_F(DTDLoad, AttributesEntitiesAndNotations) {
  std::unique_ptr<DTDTree> t = Load(
      "<!ELEMENT r EMPTY>"
      "<!NOTATION gif SYSTEM 'image/gif'><!NOTATION png PUBLIC '-//png'>"
      "<!ATTLIST r kind NOTATION (png|gif) #REQUIRED size (small|medium|large) 'medium' id ID #IMPLIED"
      " v CDATA #FIXED 'one' refs IDREFS #IMPLIED>"
      "<!ENTITY text 'some text'><!ENTITY pic SYSTEM 'p.gif' NDATA gif><!ENTITY % pe 'x'>"
      "<!ENTITY amp '&#38;#38;'>");
  ASSERT_TRUE(t);
  DTDAttList* list = Elem(*t, "r")->GetAttList();
  ASSERT_NE(list, nullptr);
  struct Row {
    const char* name;
    uint16_t type;
    std::vector<std::string> values;
    uint16_t kind;
    const char* value;
  } rows[] = {{"kind", kAttNOTATION, {"png", "gif"}, kDefRequired, nullptr},
              {"size", kAttEnumeration, {"small", "medium", "large"}, kDefValue, "medium"},
              {"id", kAttID, {}, kDefImplied, nullptr},
              {"v", kAttCDATA, {}, kDefFixed, "one"},
              {"refs", kAttIDREFS, {}, kDefImplied, nullptr}};
  ASSERT_EQ(list->CountArrayItems(), 5);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    U16String n = xmltest::U16(row.name);
    DTDAttribute* a = list->FindAttr(&n);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetType(), row.type);
    std::vector<std::string> values;
    if (a->GetTypeData())
      for (int32_t i = 0; i < a->GetTypeData()->CountArrayItems(); ++i) {
        EXPECT_EQ(a->GetTypeData()->GetAt(i)->GetEncoding(), U16String::kDefault);
        values.push_back(Ascii(a->GetTypeData()->GetAt(i)));
      }
    EXPECT_EQ(values, row.values);
    EXPECT_EQ(a->GetDefValType(), row.kind);
    EXPECT_EQ(a->GetDefValData() ? Ascii(a->GetDefValData()) : "(none)", row.value ? row.value : "(none)");
  }
  std::vector<std::string> general, parameter, notations;
  for (GDecl* g : t->GetGEDecls()) general.push_back(Ascii(g->GetName()));
  for (PDecl* p : t->GetPEDecls()) parameter.push_back(Ascii(p->GetName()));
  for (NDecl* n : t->GetNDecls()) notations.push_back(Ascii(n->GetName()) + "|" + Ascii(n->GetSystemId()) + "|" +
                                                      Ascii(n->GetPublicId()));
  std::sort(general.begin(), general.end());
  std::sort(notations.begin(), notations.end());
  EXPECT_EQ(general, (std::vector<std::string>{"pic", "text"}));  // no lt, gt, amp, apos, quot
  EXPECT_EQ(parameter, std::vector<std::string>{"pe"});
  EXPECT_EQ(notations, (std::vector<std::string>{"gif|image/gif|", "png||-//png"}));
  for (GDecl* g : t->GetGEDecls()) {
    if (Ascii(g->GetName()) == "pic") {
      EXPECT_EQ(Ascii(g->GetNotation()), "gif");
      EXPECT_EQ(Ascii(g->GetSystemId()), "p.gif");
      EXPECT_EQ(g->GetText(), nullptr);
    } else {
      EXPECT_EQ(Ascii(g->GetText()), "some text");
      EXPECT_EQ(g->GetNotation(), nullptr);
    }
    EXPECT_FALSE(g->IsInternal());
  }
}

// A DTD's texts in the default encoding as the conversion makes them,
// whether printable ASCII with tabs and line ends (taken as they are) or
// not: entity texts, default values and enumerated values alike.
TEST_F(DTDLoad, TextsInTheDefaultEncodingAsTheConversionGivesThem) {
  const std::string longText(300, 'w'), longerText(40000, 'x');
  struct Row {
    const char* name;
    std::string declared;  // as written in the entity's literal
    std::u16string text;   // what the library makes of it
  } rows[] = {
      {"plain", "some <b>text</b> (with) [brackets] 'q' = ~", u"some <b>text</b> (with) [brackets] 'q' = ~"},
      {"ends", "a&#9;b&#10;c&#13;d&#13;&#10;e", u"a\tb\nc\rd\r\ne"},
      {"latin", "caf&#233; cr&#232;me", u"caf\u00e9 cr\u00e8me"},
      {"euro", "price &#8364; 5", u"price \u20ac 5"},
      {"low", "bell&#127;del", u"bell\u007fdel"},
      {"empty", "", u""},
      {"long", longText, std::u16string(longText.begin(), longText.end())},
      {"longer", longerText, std::u16string(longerText.begin(), longerText.end())},
  };
  std::string dtd = "<!ELEMENT r EMPTY><!ATTLIST r k (one|two|three) 'three' d CDATA 'x&#233;y' e CDATA 'plain'>";
  for (const Row& row : rows) dtd += std::string("<!ENTITY ") + row.name + " \"" + row.declared + "\">";
  std::unique_ptr<DTDTree> t = Load(dtd);
  ASSERT_TRUE(t);
  auto converted = [](const std::u16string& text) {
    U16String u(text.data(), int32_t(text.size() * 2), 0, U16String::kUTF16);
    u.ToEncoding(U16String::kDefault);
    return u;
  };
  auto same = [](const U16String* got, const U16String& want) {
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->GetEncoding(), want.GetEncoding());
    EXPECT_EQ(got->OneByteData(), want.OneByteData());
    EXPECT_EQ(got->Len(), want.Len());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(got->GetStrStart()), size_t(got->BytesLen())),
              std::string(reinterpret_cast<const char*>(want.GetStrStart()), size_t(want.BytesLen())));
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const GDecl* decl = nullptr;
    for (GDecl* g : t->GetGEDecls())
      if (Ascii(g->GetName()) == row.name) decl = g;
    ASSERT_NE(decl, nullptr);
    same(decl->GetText(), converted(row.text));
    if (std::all_of(row.text.begin(), row.text.end(), [](char16_t c) { return c < 0x7F; })) {
      EXPECT_EQ(Ascii(decl->GetText()), std::string(row.text.begin(), row.text.end()));
    }
  }
  DTDAttList* list = Elem(*t, "r")->GetAttList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->CountArrayItems(), 3);
  auto attribute = [&](const char* name) {
    U16String n = xmltest::U16(name);
    return list->FindAttr(&n);
  };
  ASSERT_TRUE(attribute("k") && attribute("d") && attribute("e"));
  ASSERT_TRUE(attribute("k")->GetTypeData() && attribute("k")->GetTypeData()->CountArrayItems() == 3);
  same(attribute("k")->GetTypeData()->GetAt(1), converted(u"two"));
  same(attribute("k")->GetDefValData(), converted(u"three"));
  same(attribute("d")->GetDefValData(), converted(u"x\u00e9y"));
  same(attribute("e")->GetDefValData(), converted(u"plain"));
}

TEST_F(DTDLoad, TheUserChoosesTheFileWithTheBusyCursorAroundTheLoad) {
  std::string path = Write("c.dtd", "<!ELEMENT c EMPTY>");
  vfhost::dialogs().chooseFile(path);
  const size_t since = log().mark();
  DTDParser p;
  p.ParseDTD();
  ASSERT_TRUE(p.ParseSuccessful());
  std::unique_ptr<DTDTree> t(p.GetTree());
  EXPECT_EQ(std::string(cl::PView(t->GetDTDName())), "c.dtd");
  ASSERT_EQ(vfhost::dialogs().prompts().size(), 1u);
  EXPECT_EQ(vfhost::dialogs().prompts()[0], "Choose a DTD file:");
  xmltest::Names calls = log().names(since);
  auto at = [&](const std::string& n) { return std::find(calls.begin(), calls.end(), n) - calls.begin(); };
  EXPECT_LT(at("adfile 4012"), at("adfile 4997"));
  EXPECT_LT(at("adcursor 427"), int(calls.size()));

  // A cancel ends silently.
  vfhost::dialogs().cancelFile();
  DTDParser cancelled;
  cancelled.ParseDTD();
  EXPECT_FALSE(cancelled.ParseSuccessful());
  EXPECT_TRUE(host().errorReports().empty());

  // A file that went away before it was opened: its error is reported.
  vfhost::dialogs().chooseFile(disk() + "/Documents/gone.dtd");
  DTDParser missing;
  missing.ParseDTD();
  EXPECT_FALSE(missing.ParseSuccessful());
  ASSERT_EQ(host().errorReports().size(), 1u);
  EXPECT_EQ(host().errorReports()[0].number, -43);
}

TEST_F(DTDLoad, AnOpenFileDialogWithoutAnswerFailsTheTest) {
  DTDParser p;
  EXPECT_NONFATAL_FAILURE(p.ParseDTD(), "open-file dialog has no script");
  EXPECT_FALSE(p.ParseSuccessful());
}

TEST_F(DTDLoad, ASyntaxErrorShowsTheTextWithTheErrorsAndFails) {
  vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::click(4), vfhost::click(5), vfhost::ok()});
  DTDParser p;
  // Line 3, column 5: "<!EL" is no declaration; CR LF, LF and CR all end lines.
  std::unique_ptr<DTDTree> t = LoadFile(Write("bad.dtd", "<!ELEMENT a\tEMPTY>\r\n\r  <!EL b EMPTY>\n"), &p);
  EXPECT_FALSE(t);
  EXPECT_FALSE(p.ParseSuccessful());
  vfhost::Dialog* d = vfhost::dialogs().byResource(ParserErrorHandler::kDialogID);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->title, xmltest::Roman("Errors in “bad.dtd”"));
  vfhost::DialogItem& list = *d->item(ParserErrorHandler::kTextList);
  ASSERT_TRUE(list.list);
  EXPECT_EQ(LineTexts(list), (std::vector<std::string>{"1.     <!ELEMENT aEMPTY>", "2.     ", "3.       <!EL b EMPTY>"}));
  EXPECT_EQ(list.columnWidth, list.rect.right - list.rect.left - VerticalScrollWidth(0));
  EXPECT_EQ(list.selected, 2);  // the row of line 3
  const std::string& field = d->item(ParserErrorHandler::kErrorField)->text;
  EXPECT_EQ(field.substr(field.size() - 13), " at ( 3 , 5 )") << field;
  EXPECT_FALSE(d->item(ParserErrorHandler::kNextError)->enabled);  // one error: first and last
  EXPECT_FALSE(d->item(ParserErrorHandler::kPreviousError)->enabled);
  EXPECT_FALSE(d->open);
}

TEST_F(DTDLoad, UndeclaredElementsAndLaterWarningsFailTheLoad) {
  vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::ok()});
  EXPECT_FALSE(Load("<!ELEMENT a (b)>"));
  vfhost::Dialog* d = vfhost::dialogs().byResource(ParserErrorHandler::kDialogID);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->item(ParserErrorHandler::kErrorField)->text.find("never declared"), std::string::npos);

  // The handler itself: a warning after an error keeps the errors seen; an
  // ordinary warning alone records nothing.
  const XMLCh kError[] = u"an error", kWarning[] = u"attribute 'x' has already been declared";
  xercesc::SAXParseException error(kError, nullptr, nullptr, 1, 2), warning(kWarning, nullptr, nullptr, 3, 4);
  ParserErrorHandler h;
  h.warning(warning);
  EXPECT_FALSE(h.ErrorsSeen());
  EXPECT_TRUE(h.GetErrors().empty());
  h.error(error);
  h.warning(warning);
  EXPECT_TRUE(h.ErrorsSeen());
  ASSERT_EQ(h.GetErrors().size(), 1u);
  EXPECT_STREQ(h.GetErrors()[0].message, "an error");
  EXPECT_EQ(h.GetErrors()[0].line, 1);
  EXPECT_EQ(h.GetErrors()[0].column, 2);
}

TEST_F(DTDLoad, ErrorsAreSteppedThroughAndClearedWhenTheDialogCloses) {
  const XMLCh kOne[] = u"one", kTwo[] = u"two";
  xercesc::SAXParseException one(kOne, nullptr, nullptr, 1, 1), two(kTwo, nullptr, nullptr, 2, 7);
  ParserErrorHandler h;
  h.error(one);
  h.fatalError(two);
  h.SetTextBuffer("x\ny\n");
  struct Seen {
    bool next, previous;
    std::string field;
  };
  vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::click(4), vfhost::click(5), vfhost::click(1)});
  h.EditXML();
  vfhost::Dialog* d = vfhost::dialogs().byResource(ParserErrorHandler::kDialogID);
  ASSERT_NE(d, nullptr);
  // After next, then previous: back at the first error.
  EXPECT_EQ(d->item(ParserErrorHandler::kErrorField)->text, "one at ( 1 , 1 )");
  EXPECT_TRUE(d->item(ParserErrorHandler::kNextError)->enabled);
  EXPECT_FALSE(d->item(ParserErrorHandler::kPreviousError)->enabled);
  EXPECT_EQ(d->item(ParserErrorHandler::kTextList)->selected, 0);
  EXPECT_EQ(d->result, 2);
  EXPECT_TRUE(h.GetErrors().empty());  // cleared on closing

  h.error(two);
  vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::click(4), vfhost::ok()});
  h.error(one);
  h.EditXML();
  d = vfhost::dialogs().byResource(ParserErrorHandler::kDialogID);
  EXPECT_EQ(d->item(ParserErrorHandler::kErrorField)->text, "one at ( 1 , 1 )");
  EXPECT_FALSE(d->item(ParserErrorHandler::kNextError)->enabled);
  EXPECT_TRUE(d->item(ParserErrorHandler::kPreviousError)->enabled);
}

TEST_F(DTDLoad, EntitiesAreReadOnlyFromFilesBesideTheDTD) {
  // A listening socket that must never be contacted.
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(s, 4), 0);
  socklen_t n = sizeof a;
  ASSERT_EQ(::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n), 0);
  const std::string id = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/x.ent";

  vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::ok()});
  EXPECT_FALSE(Load("<!ENTITY % x SYSTEM '" + id + "'>\n%x;\n<!ELEMENT a EMPTY>"));
  vfhost::Dialog* d = vfhost::dialogs().byResource(ParserErrorHandler::kDialogID);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d->item(ParserErrorHandler::kErrorField)->text.find(id), std::string::npos);
  ::fcntl(s, F_SETFL, O_NONBLOCK);
  EXPECT_LT(::accept(s, nullptr, nullptr), 0);
  ::close(s);

  // Relative and file: ids are read beside the file that names them.
  std::filesystem::create_directories(disk() + "/Documents/sub");
  Write("sub/inner.ent", "<!ELEMENT q EMPTY>");
  Write("sub/outer.ent", "<!ENTITY % i SYSTEM 'inner.ent'>%i;<!ELEMENT p (q)>");
  std::unique_ptr<DTDTree> t = Load("<!ENTITY % o SYSTEM 'sub/outer.ent'>%o;<!ENTITY % f SYSTEM 'file://" + disk() +
                                    "/Documents/sub/inner.ent'><!ELEMENT r (p)>");
  ASSERT_TRUE(t);
  EXPECT_TRUE(Elem(*t, "q"));
  EXPECT_TRUE(Elem(*t, "p"));
  for (const char* refused : {"ftp://h/x", "https://h/x", "urn:x:y", "c:/x"}) {
    SCOPED_TRACE(refused);
    const XMLCh* text = nullptr;
    std::u16string u(refused, refused + std::strlen(refused));
    text = u.c_str();
    EXPECT_FALSE(IsFileSystemId(text));
  }
  // Entity expansion is limited: a billion laughs in a default value fails.
  std::string laughs = "<!ENTITY l0 'ha'>";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::ok()});
  EXPECT_FALSE(Load(laughs + "<!ELEMENT a EMPTY><!ATTLIST a x CDATA '&l9;'>"));
  d = vfhost::dialogs().byResource(ParserErrorHandler::kDialogID);
  EXPECT_EQ(d->item(ParserErrorHandler::kErrorField)->text,
            "The DTD expands entities more than 50000 times. at ( 0 , 0 )");

  EXPECT_TRUE(IsFileSystemId(u"x.ent"));
  EXPECT_TRUE(IsFileSystemId(u"FILE:///x"));
  EXPECT_TRUE(IsFileSystemId(u"../x.ent"));
}

// A pooled parser is dropped with its memory rather than torn down: every
// load, good, failing inside an entity or stopped at the expansion limit,
// leaves no file open (and, under LeakSanitizer, nothing behind).
TEST_F(DTDLoad, EveryLoadClosesItsFiles) {
  auto open = [] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
  };
  Write("in.ent", "<!ELEMENT q EMPTY>");
  Write("bad.ent", "<!ELEMENT q EMPTY><!EL x>");
  std::string laughs = "<!ENTITY l0 'ha'>";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " '";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "'>";
  }
  const struct {
    std::string text;
    bool loads;
  } cases[] = {{"<!ENTITY % i SYSTEM 'in.ent'>%i;<!ELEMENT r (q)>", true},
               {"<!ENTITY % i SYSTEM 'bad.ent'>%i;<!ELEMENT r (q)>", false},
               {laughs + "<!ELEMENT a EMPTY><!ATTLIST a x CDATA '&l9;'>", false}};
  const size_t before = open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::ok()});
    std::unique_ptr<DTDTree> t = Load(c.text);
    EXPECT_EQ(bool(t), c.loads);
    if (t) {
      EXPECT_TRUE(Elem(*t, "q"));
    }
    EXPECT_EQ(open(), before);
  }
}

// A pooled parser memory hands out 8-aligned blocks of every size that keep
// what is written into them while others come and go, reuses what is given
// back, and still refuses the entity reader past the limit.
TEST(ParserMemoryTest, PooledBlocksKeepTheirBytesAndTheReaderLimitHolds) {
  ParserMemory memory;
  memory.SetPooled(true);
  const size_t sizes[] = {0, 1, 15, 16, 17, 100, 1023, 1024, 1025, 5000, 70000};
  struct Live {
    unsigned char* p;
    size_t n;
    unsigned char fill;
  };
  std::vector<Live> live;
  auto check = [&] {
    for (const Live& l : live)
      for (size_t i = 0; i < l.n; ++i) ASSERT_EQ(l.p[i], l.fill) << l.n;
  };
  unsigned char fill = 1;
  for (int round = 0; round < 3; ++round) {
    for (size_t n : sizes)
      for (int k = 0; k < 50; ++k) {
        auto* p = static_cast<unsigned char*>(memory.allocate(n));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
        std::memset(p, fill, n);
        live.push_back({p, n, fill});
        fill = static_cast<unsigned char>(fill % 250 + 1);
      }
    check();
    // Every other block back; the next round's blocks take their room.
    std::vector<Live> kept;
    for (size_t i = 0; i < live.size(); ++i) {
      if (i % 2)
        memory.deallocate(live[i].p);
      else
        kept.push_back(live[i]);
    }
    live = kept;
    check();
  }
  void* again = memory.allocate(100);
  memory.deallocate(again);
  EXPECT_EQ(memory.allocate(100), again);  // the freed block comes back first
  memory.deallocate(nullptr);
  for (const Live& l : live) memory.deallocate(l.p);

  ParserMemory limited;
  limited.SetPooled(true);
  limited.SetReaderLimit(2);
  const size_t reader = sizeof(XERCES_CPP_NAMESPACE::XMLReader) + sizeof(void*);
  void* r1 = limited.allocate(reader);
  void* r2 = limited.allocate(reader);
  EXPECT_FALSE(limited.ReaderLimitReached());
  EXPECT_THROW(limited.allocate(reader), XERCES_CPP_NAMESPACE::OutOfMemoryException);
  EXPECT_TRUE(limited.ReaderLimitReached());
  limited.deallocate(r1);
  limited.deallocate(r2);
}

// Past its first megabyte a pool with regions grows by mapped regions: the
// blocks there keep their bytes too, and all of it goes with the pool.
TEST(ParserMemoryTest, RegionsHoldBlocksAsChunksDo) {
  for (bool regions : {false, true}) {
    SCOPED_TRACE(regions);
    ParserMemory memory;
    memory.SetPooled(true);
    memory.SetRegions(regions);
    std::vector<uint32_t*> blocks;
    for (uint32_t i = 0; i < 60000; ++i) {  // about 6 MB with the tags
      auto* p = static_cast<uint32_t*>(memory.allocate(92));
      ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
      std::fill(p, p + 23, i);
      blocks.push_back(p);
    }
    for (uint32_t i = 0; i < blocks.size(); ++i)
      ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + 23, [i](uint32_t v) { return v == i; })) << i;
    for (size_t i = 0; i < blocks.size(); i += 2) memory.deallocate(blocks[i]);
  }
}

// The pages of the last region past its last block go back to the system
// (a huge page would count whole); the blocks keep their bytes, and later
// ones come from elsewhere.
TEST(ParserMemoryTest, ARegionsUnusedTailGoesBack) {
  ParserMemory memory;
  memory.SetPooled(true);
  memory.SetRegions(true);
  std::vector<uint32_t*> blocks;
  for (uint32_t i = 0; i < 13000; ++i) {  // the first megabyte, then a part of a region
    auto* p = static_cast<uint32_t*>(memory.allocate(92));
    std::fill(p, p + 23, i);
    blocks.push_back(p);
  }
  constexpr uintptr_t kRegion = uintptr_t(2) << 20;
  const uintptr_t last = reinterpret_cast<uintptr_t>(blocks.back() + 23);
  const uintptr_t regionEnd = (last & ~(kRegion - 1)) + kRegion;
  ASSERT_GT(regionEnd - last, kRegion / 2);  // the region is little used
  memory.ReleaseRegionTail();
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  const uintptr_t from = (last + page - 1) & ~(page - 1);
  std::vector<unsigned char> resident((regionEnd - from) / page);
  ASSERT_EQ(mincore(reinterpret_cast<void*>(from), regionEnd - from, resident.data()), 0);
  EXPECT_TRUE(std::none_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; }));
  for (uint32_t i = 0; i < 100; ++i) {
    auto* p = static_cast<uint32_t*>(memory.allocate(92));
    EXPECT_FALSE(reinterpret_cast<uintptr_t>(p) >= from && reinterpret_cast<uintptr_t>(p) < regionEnd);
    std::fill(p, p + 23, i);
    blocks.push_back(p);
  }
  for (uint32_t i = 0; i < blocks.size(); ++i) {
    const uint32_t v = i < 13000 ? i : i - 13000;
    ASSERT_TRUE(std::all_of(blocks[i], blocks[i] + 23, [v](uint32_t x) { return x == v; })) << i;
  }
}

// A DTD whose grammar takes the pool past its first megabyte loads as a
// small one does.
TEST_F(DTDLoad, ALargeDTDLoadsWhole) {
  constexpr int kElements = 1500;
  std::string text;
  for (int i = 0; i < kElements; ++i)
    text += "<!ELEMENT x" + std::to_string(i) + " (x" + std::to_string(i + 1) + "|x" +
            std::to_string(std::min(i + 2, kElements)) + ")*>";
  text += "<!ELEMENT x" + std::to_string(kElements) + " EMPTY>";
  std::unique_ptr<DTDTree> t = Load(text);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->GetElements().size(), size_t(kElements + 1));
  // Each model as the same declaration alone gives it.
  for (int i : {0, 700, kElements - 1}) {
    SCOPED_TRACE(i);
    const std::string a = "x" + std::to_string(i + 1), b = "x" + std::to_string(std::min(i + 2, kElements));
    std::unique_ptr<DTDTree> alone = Load("<!ELEMENT x" + std::to_string(i) + " (" + a + "|" + b + ")*><!ELEMENT " +
                                          a + " EMPTY>" + (a == b ? "" : "<!ELEMENT " + b + " EMPTY>"));
    ASSERT_TRUE(alone);
    const DTDElement* e = Elem(*t, "x" + std::to_string(i));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(Shape(e->GetContentModel()), Shape(Elem(*alone, "x" + std::to_string(i))->GetContentModel()));
  }
}

}  // namespace

namespace {

struct Problems : XERCES_CPP_NAMESPACE::HandlerBase {
  std::vector<std::string> seen;
  void Note(const char* kind, const XERCES_CPP_NAMESPACE::SAXParseException& e) {
    char* t = XERCES_CPP_NAMESPACE::XMLString::transcode(e.getMessage());
    seen.push_back(std::string(kind) + " " + std::to_string(e.getLineNumber()) + ":" +
                   std::to_string(e.getColumnNumber()) + " " + t);
    XERCES_CPP_NAMESPACE::XMLString::release(&t);
  }
  void error(const XERCES_CPP_NAMESPACE::SAXParseException& e) override { Note("error", e); }
  void fatalError(const XERCES_CPP_NAMESPACE::SAXParseException& e) override { Note("fatal", e); }
};

std::vector<std::string> ProblemsOf(const std::string& text, bool leanIds, XMLSize_t* errors = nullptr,
                                    bool namespaces = false) {
  Problems problems;
  {
    auto safe = MakeSafeParser<DeclSAXParser>(&problems, true, leanIds);
    (**safe).setValidationScheme(XERCES_CPP_NAMESPACE::SAXParser::Val_Always);
    (**safe).setDoNamespaces(namespaces);
    XERCES_CPP_NAMESPACE::MemBufInputSource in(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "doc.xml");
    try {
      (**safe).parse(in);
    } catch (...) {
      problems.seen.push_back("thrown");
    }
    if (errors) *errors = (**safe).getErrorCount();
  }
  return problems.seen;
}

std::string IdDocument(const std::string& body, const std::string& version = "1.0") {
  return "<?xml version=\"" + version +
         "\"?>\n<!DOCTYPE doc [<!ELEMENT doc (#PCDATA|e|r)*><!ELEMENT e EMPTY><!ELEMENT r EMPTY>"
         "<!ATTLIST e id ID #IMPLIED fixed CDATA #FIXED 'f'><!ATTLIST r to IDREF #IMPLIED all IDREFS #IMPLIED"
         " fx IDREF #FIXED 'a' fxs IDREFS #FIXED 'a b'>]>\n<doc>" +
         body + "</doc>\n";
}

// The lean validator's problems of the document beside the library's own
// (which it returns): the same, and as many errors.
std::vector<std::string> ExpectLeanAsOwn(const std::string& d, bool namespaces, const std::string& what) {
  XMLSize_t leanErrors = 0, ownErrors = 0;
  const std::vector<std::string> lean = ProblemsOf(d, true, &leanErrors, namespaces);
  const std::vector<std::string> own = ProblemsOf(d, false, &ownErrors, namespaces);
  EXPECT_EQ(lean, own) << what;
  EXPECT_EQ(leanErrors, ownErrors) << what;
  return own;
}

}  // namespace

// The open's validator keeps the ID and IDREF values in a table of its own:
// every error, its place and its order (the values never declared, in the
// order of the library's table, across its growths) are the library's own.
TEST(LeanIdValidatorTest, ReportsAsTheLibrarysTableDoes) {
  XERCES_CPP_NAMESPACE::XMLPlatformUtils::Initialize();
  struct Terminate {
    ~Terminate() { XERCES_CPP_NAMESPACE::XMLPlatformUtils::Terminate(); }
  } terminate;
  std::string many;
  uint32_t seed = 7;
  auto next = [&](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int i = 0; i < 3000; ++i) {
    switch (next(5)) {
      case 0: many += "<e id=\"d" + std::to_string(next(2000)) + "\"/>\n"; break;
      case 1: many += "<r to=\"d" + std::to_string(next(4000)) + "\"/>\n"; break;
      case 2:
        many += "<r all=\"d" + std::to_string(next(4000)) + "  x" + std::to_string(next(300)) + " d" +
                std::to_string(next(4000)) + "\"/>\n";
        break;
      case 3: many += "<e id=\"u" + std::to_string(i) + "\"/><r to=\"u" + std::to_string(i + 1) + "\"/>\n"; break;
      default: many += "<e id=\"1bad\" fixed=\"g\"/><r to=\"a b\" all=\"q" + std::to_string(i % 50) + "\"/>\n";
    }
  }
  const std::string documents[] = {
      IdDocument(many),
      IdDocument("<e id=\"a\"/><r to=\"a\" all=\"a a\"/>text<e id=\"b\"/><r all=\"b a\"/>"),  // valid
      IdDocument("<r to=\"zz\"/><e id=\"k\"/><e id=\"k\"/><r all=\"k y zz y\"/>"),
      IdDocument("<r to=\"late\"/><e id=\"late\"/>") + "<!-- after -->junk\n",  // a fatal error after the end
      IdDocument("<r to=\"gone\"/>") + "<!-- after -->junk\n",
      "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r EMPTY><!ATTLIST r to IDREF #IMPLIED all IDREFS "
      "#IMPLIED>]>\n<r to=\"q\" all=\"z y q\"/>\n",  // the document element empty
      "<?xml version=\"1.0\"?>\n<!DOCTYPE doc [<!ELEMENT doc (e)*><!ELEMENT e EMPTY><!ATTLIST e id ID 'dflt'>]>\n"
      "<doc><e/><e/></doc>\n",
      // A default that is never used names no value.
      "<!DOCTYPE foo [<!ELEMENT foo ANY><!ATTLIST foo id ID #IMPLIED><!ATTLIST foo ref IDREF \"undef\">]>\n"
      "<foo id=\"g0034\" ref=\"g0034\"/>\n",
      "<!DOCTYPE foo [<!ELEMENT foo ANY><!ATTLIST foo id ID #IMPLIED><!ATTLIST foo ref IDREF \"undef\">]>\n"
      "<foo id=\"g0034\"><foo/></foo>\n",
      "<!DOCTYPE foo [<!ELEMENT foo ANY><!ATTLIST foo id ID #IMPLIED ref IDREF \"u0\" refs IDREFS \"u1 u2 u3\">]>\n"
      "<foo id=\"u2\" ref=\"u2\" refs=\"u2\"><foo id=\"u1\" ref=\"u1\"/><foo id=\"u0\" refs=\"u2\"/></foo>\n",
  };
  for (const std::string& d : documents) {
    XMLSize_t leanErrors = 0, ownErrors = 0;
    const std::vector<std::string> lean = ProblemsOf(d, true, &leanErrors);
    const std::vector<std::string> own = ProblemsOf(d, false, &ownErrors);
    EXPECT_EQ(lean, own) << d.substr(0, 400);
    EXPECT_EQ(leanErrors, ownErrors);
  }
  // The large document's values never declared are many, through several growths.
  const std::vector<std::string> all = ProblemsOf(documents[0], true);
  EXPECT_GT(std::count_if(all.begin(), all.end(),
                          [](const std::string& s) { return s.find("never declared") != std::string::npos; }),
            1000);
  EXPECT_TRUE(ProblemsOf(documents[1], true).empty());
}

// Values enough for a megabyte of the lean table, with a few longer than
// its blocks among them: each found again where it is used, and the ones
// never declared reported as the library's table reports them.
TEST(LeanIdValidatorTest, AMegabyteOfValuesAcrossItsBlocks) {
  XERCES_CPP_NAMESPACE::XMLPlatformUtils::Initialize();
  struct Terminate {
    ~Terminate() { XERCES_CPP_NAMESPACE::XMLPlatformUtils::Terminate(); }
  } terminate;
  std::string body;
  const std::string longName(70000, 'L');
  for (int i = 0; i < 80000; ++i) {
    body += "<e id=\"value" + std::to_string(i) + "\"/>";
    if (i % 7 == 0) body += "<r to=\"value" + std::to_string(i / 2) + "\"/>";
    if (i % 20000 == 10000) body += "<e id=\"" + longName + std::to_string(i) + "\"/>";
    if (i % 20000 == 15000) body += "<r to=\"" + longName + std::to_string(i - 5000) + "\"/>";
    if (i % 997 == 0) body += "<r to=\"missing" + std::to_string(i) + "\"/>";
    if (i % 1000 == 0) body += "\n";
  }
  const std::string d = IdDocument(body);
  XMLSize_t leanErrors = 0, ownErrors = 0;
  const std::vector<std::string> lean = ProblemsOf(d, true, &leanErrors);
  const std::vector<std::string> own = ProblemsOf(d, false, &ownErrors);
  EXPECT_EQ(lean, own);
  EXPECT_EQ(leanErrors, ownErrors);
  EXPECT_EQ(lean.size(), 81u + 2u);  // the missing ones, and the #FIXED references' two
}

// The values the lean table takes without asking the library (plain ASCII
// names) beside the ones it leaves to it: the same errors, with namespaces
// and without, in XML 1.0 and 1.1.
TEST(LeanIdValidatorTest, JudgesEveryKindOfValueAsTheLibraryDoes) {
  XERCES_CPP_NAMESPACE::XMLPlatformUtils::Initialize();
  struct Terminate {
    ~Terminate() { XERCES_CPP_NAMESPACE::XMLPlatformUtils::Terminate(); }
  } terminate;
  const std::string bodies[] = {
      "<e id=\"a-b.c_9\"/><e id=\"_\"/><r to=\"_\" all=\"a-b.c_9\"/><e id=\"_\"/><r to=\"Z\"/>",
      "<e id=\"a:b\"/><r to=\"a:b\"/><r to=\"c:d\" all=\"a:b e:f\"/><e id=\":x\"/><e id=\"a:b\"/>",
      "<e id=\"1a\"/><e id=\".a\"/><e id=\"-a\"/><r to=\"9\"/><r all=\"x 9 .y\"/><e id=\"1a\"/>",
      "<e id=\"\xc3\xa9\"/><r to=\"\xc3\xa9\"/><e id=\"\xc3\xa9\"/><r to=\"\xc3\xbc\"/><r to=\"a\xc3\xbc\"/>",
      "<e id=\"\xcd\xbf" "a\"/><r to=\"\xcd\xbf" "a\"/><r to=\"b\xcd\xbf\"/>",  // a name of XML 1.1 only
      "<r to=\"\"/><e id=\"\"/><r all=\"\"/><r to=\" a \"/><e id=\" a\"/><r all=\" q  q \"/>",
      "<e id=\"a\"/><r fx=\"a\" fxs=\"a b\"/><r fx=\"b\" fxs=\"b\"/><r/><e id=\"b\"/>",
      "<r all=\"k\"/><e id=\"k\"/><r to=\"k\" all=\"k k\"/><e id=\"k\" fixed=\"g\"/><r to=\"k\"/>",
  };
  // Values longer than a block of the table's store, beside short ones.
  const std::string longName = "L" + std::string(70000, 'n'), longWide = "W" + std::string(40000, 'w') + "\xcd\xbf";
  std::vector<std::string> all(std::begin(bodies), std::end(bodies));
  all.push_back("<e id=\"" + longName + "\"/><r to=\"x\"/><e id=\"" + longName + "\"/><r to=\"" + longName +
                "x\"/><e id=\"" + longWide + "\"/><r all=\"" + longWide + " " + longWide + "w\"/><e id=\"y\"/>");
  for (const std::string& version : {std::string("1.0"), std::string("1.1")})
    for (const std::string& body : all)
      for (bool namespaces : {false, true}) {
        const std::vector<std::string> own = ExpectLeanAsOwn(
            IdDocument(body, version), namespaces, version + (namespaces ? " namespaces " : " ") + body.substr(0, 200));
        EXPECT_FALSE(own.empty()) << body.substr(0, 200);  // each shows the library at work
      }
}

// A large block asked for while the last one, smaller, is still held is
// that one grown by copy (as the scanner's list of a root's children grows):
// the part the copy fills is present before it is written, not a fault a
// page. Every block keeps its bytes, and one given back is poisoned under
// the sanitizer.
TEST(ParserMemoryTest, ALargeBlockGrownByCopyHasItsCopiedPartPresent) {
#ifndef MADV_POPULATE_WRITE
  GTEST_SKIP() << "no MADV_POPULATE_WRITE here";
#endif
  const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
  // Whether every whole page of [p, p + n) is present.
  auto present = [page](const void* p, size_t n) {
    const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    std::vector<unsigned char> resident((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, resident.data()) != 0) return false;
    return std::all_of(resident.begin(), resident.end(), [](unsigned char r) { return r & 1; });
  };
  for (bool pooled : {false, true}) {
    SCOPED_TRACE(pooled);
    ParserMemory memory;
    memory.SetPooled(pooled);
    size_t n = 10000;  // entries of 8 bytes: past 128 KB from the third growth
    auto* row = static_cast<uint64_t*>(memory.allocate(n * 8));
    for (size_t i = 0; i < n; ++i) row[i] = i;
    for (int step = 0; step < 8; ++step) {
      const size_t grown = n * 5 / 4;
      auto* fresh = static_cast<uint64_t*>(memory.allocate(grown * 8));
      if (grown * 8 >= (size_t(128) << 10)) {
        EXPECT_TRUE(present(fresh, n * 8)) << step;
      }
      std::copy(row, row + n, fresh);
      memory.deallocate(row);
#if defined(__SANITIZE_ADDRESS__)
      EXPECT_TRUE(__asan_address_is_poisoned(row)) << step;
#endif
      for (size_t i = n; i < grown; ++i) fresh[i] = i;
      row = fresh;
      n = grown;
    }
    // Another large block beside it, asked for with none held before it
    // went: its bytes and the row's stay apart.
    auto* other = static_cast<uint64_t*>(memory.allocate(n * 4));
    std::fill(other, other + n / 2, ~uint64_t(0));
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(row[i], i);
    ASSERT_TRUE(std::all_of(other, other + n / 2, [](uint64_t v) { return v == ~uint64_t(0); }));
    memory.deallocate(row);
    memory.deallocate(other);
  }
}

// Enumerated values the lean validator takes itself (plain tokens of their
// list) beside the ones it leaves to the library: the same errors, defaults
// and fixed values included, with namespaces and without, in XML 1.0 and 1.1.
TEST(LeanIdValidatorTest, JudgesEnumeratedValuesAsTheLibraryDoes) {
  XERCES_CPP_NAMESPACE::XMLPlatformUtils::Initialize();
  struct Terminate {
    ~Terminate() { XERCES_CPP_NAMESPACE::XMLPlatformUtils::Terminate(); }
  } terminate;
  const std::string bodies[] = {
      "<k/><k kind=\"b\"/><k kind=\"a-1\"/><k kind=\"x:y\"/><k kind=\"c\"/><k kind=\"ab\"/>",
      "<k kind=\"\"/><k kind=\" a\"/><k kind=\"a b\"/><k kind=\"A\"/><k kind=\"b.\"/>",
      "<k fixed=\"on\"/><k fixed=\"off\"/><k/><k bad=\"z\"/><k bad=\"q\"/>",
      "<k kind=\"\xc3\xa9\"/><k kind=\"\xcd\xbf\"/><k kind=\"1\"/><k kind=\"_\"/>",
  };
  for (const std::string& version : {std::string("1.0"), std::string("1.1")})
    for (const std::string& body : bodies)
      for (bool namespaces : {false, true}) {
        const std::string d = "<?xml version=\"" + version +
                              "\"?>\n<!DOCTYPE doc [<!ELEMENT doc (k)*><!ELEMENT k EMPTY>"
                              "<!ATTLIST k kind (a|b|a-1|x:y|\xc3\xa9|\xcd\xbf|1|_) 'a' fixed (on|off) #FIXED 'on'"
                              " bad (z|y) 'q'>]>\n<doc>" +
                              body + "</doc>\n";
        ExpectLeanAsOwn(d, namespaces, version + (namespaces ? " namespaces " : " ") + body);
      }
}
