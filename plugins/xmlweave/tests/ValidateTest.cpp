// Validation of workspace trees: the item stage, the parser stage and its
// agreement with xmllint and Xerces-C's SAXCount on the standalone export;
// attribute values by their types.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "ErrorTextKit.h"
#include "ShellKit.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XMLValidate.h"

namespace {

using vfhost::host;

int Status(const std::string& cmd) {
  const int s = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
}

Handle Bytes(const std::string& s) {
  Handle h = nullptr;
  PtrToHand(s.data(), &h, Size(s.size()));
  return h;
}

U16String Name(const std::string& s) {
  return U16String(reinterpret_cast<const uint8_t*>((char(s.size()) + s).c_str()), U16String::kDefault);
}

const char kFile[] =
    "<?xml version=\"1.0\"?><!DOCTYPE book [<!ELEMENT book (title, sec+)><!ELEMENT title (#PCDATA)>"
    "<!ELEMENT sec (#PCDATA|b|note)*><!ELEMENT b (#PCDATA)><!ELEMENT note EMPTY>"
    "<!ATTLIST sec id ID #IMPLIED kind CDATA #IMPLIED>"
    "<!ATTLIST note ref IDREF #IMPLIED refs IDREFS #IMPLIED toks NMTOKENS #IMPLIED>]>"
    "<book><title>T</title><sec id=\"s0\">a<b>x</b><note ref=\"s0\"/></sec><sec id=\"s1\">c</sec></book>";

class Validation : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
  }
  // A fresh bound tree of the source (kFile unless given), read as a
  // foreign file.
  std::unique_ptr<XMLTree> Tree(const std::string& source = kFile) {
    const std::string path = disk() + "/Documents/v.xml";
    std::ofstream(path, std::ios::binary) << source;
    DocRead reader;
    EXPECT_TRUE(reader.Open(Name(path), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
    std::unique_ptr<XMLTree> t(reader.MoveXMLOwnership());
    dtd_.reset(t ? t->GetDTD() : nullptr);
    return t;
  }
  // The tree's standalone export in UTF-8, to the file.
  static bool WriteExport(XMLTree* t, const std::string& path) {
    XMLExport e(t, 121, XMLExport::kOptStandalone, 0, 0);
    Handle h = e.GetExportHandle();
    if (!h) return false;
    std::ofstream(path, std::ios::binary).write(*h, GetHandleSize(h) - 1);
    DisposeHandle(h);
    return true;
  }
  static XMLItem* Child(XMLItem* parent, int n) {
    XMLItem* c = parent->GetChildItem();
    while (c && n--) c = c->GetNext();
    return c;
  }
  static XMLAttribute* Attr(XMLItem* item, const std::string& name) {
    XMLAttList* l = item->GetAttList();
    for (int32_t i = 0; l && i < l->CountArrayItems(); ++i)
      if (*l->GetAt(i)->GetName() == Name(name)) return l->GetAt(i);
    return nullptr;
  }
  std::unique_ptr<DTDTree> dtd_;
};

TEST_F(Validation, ItemStageStopsBeforeTheParser) {
  struct Row {
    uint8_t type;
    const char* content;
    int16_t code;
  } rows[] = {
      {kXMLComment, " a -- b ", 35},
      {kXMLPI, "xml version", 33},
      {kXMLPI, "XmL x", 33},
      {kXMLPI, "tool a ?> b", 33},
      {kXMLCDATA, "a ]]> b", 34},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.content);
    std::unique_ptr<XMLTree> t = Tree();
    XMLItem* item = t->InsertXMLItem(Child(t->GetXMLRoot(), 1), kInsertLastXML, r.type);
    item->SetTag(Bytes(r.content), 1, nullptr);
    XMLValidate v;
    EXPECT_EQ(v.Validate(t.get(), static_cast<U16String*>(nullptr)), 0);
    EXPECT_EQ(v.GetErr(), r.code);
    EXPECT_EQ(v.GetErrTag(), item);
    EXPECT_EQ(vfhost::dialogs().byResource(ParserErrorHandler::kDialogID), nullptr);
    // The code's own text, in the host's language.
    const xmltest::ErrorText& expected = xmltest::ExpectedError(r.code + 42);
    for (int16_t language : {int16_t(3), int16_t(0)}) {
      ASSERT_EQ(SetLanguage(language), 0);
      uint8_t text[256];
      ASSERT_TRUE(v.GetErrString(text));
      EXPECT_EQ(xmltest::RomanToUtf8(text + 1, text[0]), language ? expected.fr : expected.en);
    }
  }
  // Acceptable contents pass the item stage and the parser.
  std::unique_ptr<XMLTree> t = Tree();
  XMLItem* sec = Child(t->GetXMLRoot(), 1);
  t->InsertXMLItem(sec, kInsertLastXML, kXMLComment)->SetTag(Bytes(" a - b "), 1, nullptr);
  t->InsertXMLItem(sec, kInsertLastXML, kXMLPI)->SetTag(Bytes("tool do it"), 1, nullptr);
  t->InsertXMLItem(sec, kInsertLastXML, kXMLCDATA)->SetTag(Bytes("<raw> ]]"), 1, nullptr);
  XMLValidate v;
  EXPECT_EQ(v.Validate(t.get(), static_cast<U16String*>(nullptr)), 1);
  uint8_t text[256];
  EXPECT_FALSE(v.GetErrString(text));
  EXPECT_EQ(text[0], 0);
}

TEST_F(Validation, AgreesWithXmllintAndSAXCount) {
  using Change = std::function<void(XMLTree*)>;
  auto value = [](XMLAttribute* a, const std::string& v) { a->SetValue(Bytes(v), 0); };
  struct Row {
    const char* what;
    Change change;
  } rows[] = {
      {"as read", [](XMLTree*) {}},
      {"missing required child", [](XMLTree* t) { t->DestroyXMLItem(Child(t->GetXMLRoot(), 0)); }},
      {"wrong order",
       [](XMLTree* t) {
         XMLItem* title = Child(t->GetXMLRoot(), 0);
         auto* again = new XMLItem(title->GetDTDItem());
         again->SetTag(Bytes("T"), 1, nullptr);
         t->InsertXMLItem(again, t->GetXMLRoot(), kInsertLastXML);
         t->DestroyXMLItem(title);
       }},
      {"undeclared attribute",
       [](XMLTree* t) {
         auto* a = new XMLAttribute;
         a->SetName(Name("zz"));
         a->SetValue(Bytes("1"), 0);
         Child(t->GetXMLRoot(), 2)->GetAttList()->AddArrayItem(a);
       }},
      {"undeclared element",
       [](XMLTree* t) {
         U16String n = Name("zz");
         t->InsertXMLItem(new XMLItem(n), Child(t->GetXMLRoot(), 1), kInsertLastXML);
       }},
      {"duplicate IDs", [&](XMLTree* t) { value(Attr(Child(t->GetXMLRoot(), 2), "id"), "s0"); }},
      {"IDREF to nothing", [&](XMLTree* t) { value(Attr(Child(Child(t->GetXMLRoot(), 1), 2), "ref"), "nobody"); }},
      {"IDREFS of two",
       [&](XMLTree* t) { value(Attr(Child(Child(t->GetXMLRoot(), 1), 2), "refs"), "s0 s1"); }},
      {"IDREFS with a bad name",
       [&](XMLTree* t) { value(Attr(Child(Child(t->GetXMLRoot(), 1), 2), "refs"), "s0 1b"); }},
      {"NMTOKENS of digits", [&](XMLTree* t) { value(Attr(Child(Child(t->GetXMLRoot(), 1), 2), "toks"), "1 2"); }},
  };
  int valid = 0, invalid = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<XMLTree> t = Tree();
    ASSERT_TRUE(t);
    r.change(t.get());
    // The standalone export the peers read.
    const std::string path = disk() + "/peer.xml";
    ASSERT_TRUE(WriteExport(t.get(), path));
    const bool xmllint = Status("xmllint --valid --noout " + path) == 0;
    const bool saxcount = Status("SAXCount -v=always " + path) == 0;
    EXPECT_EQ(xmllint, saxcount);
    vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::click(ParserErrorHandler::kDismiss)});
    const size_t dialogs = vfhost::dialogs().all().size();
    XMLValidate v;
    const int16_t result = v.Validate(t.get(), static_cast<U16String*>(nullptr));
    EXPECT_EQ(result, xmllint ? 1 : -1);
    EXPECT_EQ(v.GetErr(), 0);
    // Errors are shown in the error-edit dialog.
    ASSERT_EQ(vfhost::dialogs().all().size(), dialogs + (xmllint ? 0 : 1));
    if (!xmllint) {
      EXPECT_EQ(vfhost::dialogs().all().back()->resourceId, ParserErrorHandler::kDialogID);
    }
    (xmllint ? valid : invalid) += 1;
  }
  EXPECT_EQ(valid, 3);  // the rows are not all one way
  EXPECT_EQ(invalid, 7);
}

// A tree whose export an earlier validation found valid is answered for
// without writing and parsing it again, with what the export and its parse
// would have answered; an edited tree is exported and parsed.
TEST_F(Validation, AnUnchangedTreeAnswersAsItsExportDoes) {
  using Change = std::function<void(XMLTree*)>;
  struct Row {
    const char* what;
    Change change;
    int16_t result, code;
    bool parsed;  // the fast answer still exports and parses
  } rows[] = {
      {"valid as read", [](XMLTree*) {}, 1, 0, false},
      {"a valid edit",
       [](XMLTree* t) { Attr(Child(Child(t->GetXMLRoot(), 1), 2), "refs")->SetValue(Bytes("s0 s1"), 0); }, 1, 0,
       true},
      {"a required child removed", [](XMLTree* t) { t->DestroyXMLItem(Child(t->GetXMLRoot(), 0)); }, -1, 0, true},
      {"a duplicate ID", [](XMLTree* t) { Attr(Child(t->GetXMLRoot(), 2), "id")->SetValue(Bytes("s0"), 0); }, -1, 0,
       true},
      {"a comment holding --",
       [](XMLTree* t) {
         t->InsertXMLItem(Child(t->GetXMLRoot(), 1), kInsertLastXML, kXMLComment)->SetTag(Bytes("a--b"), 1, nullptr);
       },
       0, 35, false},
  };
  struct Answer {
    int16_t result, code;
    XMLItem* tag;
    size_t dialogs, exports;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<XMLTree> t = Tree();
    ASSERT_TRUE(t);
    // The read's parse was of the source, not of the export.
    EXPECT_FALSE(t->IsUnchangedSinceValid());
    {
      XMLValidate v;
      ASSERT_EQ(v.Validate(t.get(), static_cast<U16String*>(nullptr)), 1);
    }
    EXPECT_TRUE(t->IsUnchangedSinceValid());
    r.change(t.get());
    auto run = [&] {
      vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::click(ParserErrorHandler::kDismiss)});
      const size_t mark = log().mark(), dialogs = vfhost::dialogs().all().size();
      XMLValidate v;
      const int16_t result = v.Validate(t.get(), static_cast<U16String*>(nullptr));
      return Answer{result, v.GetErr(), v.GetErrTag(), vfhost::dialogs().all().size() - dialogs,
                    Count("adfile 4984", mark)};
    };
    const Answer fast = run();
    t->ForgetValid();
    const Answer full = run();
    EXPECT_EQ(fast.result, r.result);
    EXPECT_EQ(full.result, r.result);
    EXPECT_EQ(fast.code, r.code);
    EXPECT_EQ(full.code, r.code);
    EXPECT_EQ(fast.tag, full.tag);
    EXPECT_NE(fast.tag, nullptr);
    EXPECT_EQ(fast.dialogs, full.dialogs);
    EXPECT_EQ(fast.dialogs, r.result < 0 ? 1u : 0u);
    EXPECT_EQ(fast.exports, r.parsed ? 1u : 0u);
    EXPECT_EQ(full.exports, r.code ? 0u : 1u);
    // What the parse found valid needs no second parse.
    const Answer again = run();
    EXPECT_EQ(again.result, r.result);
    EXPECT_EQ(again.tag, full.tag);
    EXPECT_EQ(again.exports, r.result == 1 || r.code ? 0u : 1u);
  }
  auto validated = [&] {
    std::unique_ptr<XMLTree> t = Tree();
    XMLValidate v;
    EXPECT_EQ(v.Validate(t.get(), static_cast<U16String*>(nullptr)), 1);
    EXPECT_TRUE(t->IsUnchangedSinceValid());
    return t;
  };
  // Another DTD, even of the same declarations, is not what was checked.
  std::unique_ptr<XMLTree> t = validated();
  DTDTree* dtd = t->GetDTD();
  t->SetDTD(nullptr);
  t->SetDTD(dtd);
  EXPECT_FALSE(t->IsUnchangedSinceValid());
  // Nor is one that names another document type.
  t.reset();
  std::unique_ptr<XMLTree> u = validated();
  DTDItem* root = u->GetDTD()->GetRootItem();
  u->GetDTD()->SetRootItem(u->GetXMLRoot()->GetChildItem()->GetDTDItem());
  EXPECT_FALSE(u->IsUnchangedSinceValid());
  u->GetDTD()->SetRootItem(root);
  EXPECT_TRUE(u->IsUnchangedSinceValid());
}

// Documents whose export once said less than the source did, or says it
// another way: read as foreign files (which the read's parse found valid),
// their verdict is the one xmllint gives the export, the same from the fast
// answer of the unchanged tree as from a new export and parse. Only names
// the 8-bit text cannot hold still lose characters, and such a tree is not
// valid.
TEST_F(Validation, TheVerdictIsTheExportsOnEveryPath) {
  struct Row {
    const char* what;
    const char* source;
    bool valid;
  } rows[] = {
      {"an empty required value", "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!ATTLIST doc note CDATA #REQUIRED>]><doc note=\"\"/>",
       true},
      {"empty values beside others",
       "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA)><!ATTLIST doc a CDATA #IMPLIED b CDATA #REQUIRED c CDATA #IMPLIED>]>"
       "<doc a='' b='x' c=\"\">t</doc>",
       true},
      {"an empty default and an empty fixed value",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!ATTLIST doc a CDATA \"\" b CDATA #FIXED \"\">]><doc/>", true},
      {"a notation with an empty system identifier",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!NOTATION empty SYSTEM \"\">]><doc/>", true},
      {"system literals holding double quotes",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!NOTATION q SYSTEM 'a\"b'><!NOTATION p PUBLIC \"-//A//N 'x'\" 'c\"d'>"
       "<!ENTITY u SYSTEM 'x\"y.gif' NDATA q><!ENTITY % pe SYSTEM 'p\"e.ent'><!ENTITY ge SYSTEM 'g\"e.xml'>]><doc/>",
       true},
      {"system literals of every kind",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!NOTATION not1 SYSTEM \"a%a&b&#0<!ELEMENT<!--<?</>?>/\\''\">"
       "<!NOTATION not2 SYSTEM 'a<!a&b&#0<!ELEMENT<!--<?</>?>/\\\"'><!NOTATION not3 SYSTEM \"\">"
       "<!NOTATION not4 SYSTEM ''>]><doc/>",
       true},
      {"a public notation without a system identifier",
       "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA)><!NOTATION p PUBLIC \"-//A//N//EN\">"
       "<!ATTLIST doc n NOTATION (p) #IMPLIED>]><doc n='p'>x</doc>",
       true},
      {"literals and values with markup characters",
       "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA)><!ENTITY e \"a&#37;b&#38;#38;c&#34;d'\">"
       "<!ATTLIST doc d CDATA \"&#60;&#38;&#34;'\" v CDATA #IMPLIED>]>"
       "<doc v=\"x&quot;y'z&lt;&amp;\">&lt;&amp;]]&gt;&e;</doc>",
       true},
      {"a fixed default holding a character reference",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!ATTLIST doc a CDATA #FIXED \"a&#38;b\">]><doc/>", true},
      {"fixed defaults of every type holding references",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u\" NDATA n>"
       "<!ATTLIST doc c CDATA #FIXED \"&#60;&#38;&#34;&#39;&#62;&#37;&amp;&lt;\" i NMTOKEN #FIXED \"&#120;1\""
       " t NMTOKENS #FIXED \" &#120;  y \" e (x|y) #FIXED \"&#120;\" g ENTITY #FIXED \"&#117;\""
       " w CDATA #FIXED \"a&#9;b&#10;c&#13;d\" q CDATA #FIXED 'q\"&#39;'>]><doc/>",
       true},
      {"a fixed value given in the element too",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!ATTLIST doc a CDATA #FIXED \"a&#38;b&#60;\">]><doc a=\"a&amp;b&lt;\"/>",
       true},
      {"entity values holding references",
       "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA)><!ENTITY e \"&#38;#38;\"><!ENTITY f \"&#38;#60;&#37;&#34;&#39;\">"
       "<!ENTITY g \"a&#38;amp;b\"><!ENTITY h \"<![CDATA[&#38;]]>\"><!ATTLIST doc a CDATA #FIXED \"&e;\">]>"
       "<doc a=\"&amp;\">&e;&f;&g;&h;</doc>",
       true},
      {"content models and empty elements",
       "<!DOCTYPE doc [<!ELEMENT doc ((a|b)*,c?,(d))+><!ELEMENT a (#PCDATA)*><!ELEMENT b ANY>"
       "<!ELEMENT c (#PCDATA|a)*><!ELEMENT d EMPTY><!ATTLIST d t (x|y) \"x\" id ID #IMPLIED r IDREF #IMPLIED>]>"
       "<doc><a/><b><c/></b><c>t<a>u</a></c><d id='i' r='i'/><d/></doc>",
       true},
      {"comments, instructions and CDATA",
       "<!--before--><?pi before?><!DOCTYPE doc [<!ELEMENT doc (#PCDATA)>]><doc>a<![CDATA[<b>&]]>c<!--in--><?pi in?></doc>",
       true},
      {"names Mac Roman holds", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE caf\xC3\xA9 [<!ELEMENT caf\xC3\xA9 EMPTY>"
       "<!ATTLIST caf\xC3\xA9 \xC3\xBC CDATA #IMPLIED>]><caf\xC3\xA9 \xC3\xBC=\"\xC3\xA0\"/>",
       true},
      {"a Japanese element name",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE \xE8\xAA\xA0 [<!ELEMENT \xE8\xAA\xA0 EMPTY>]>"
       "<\xE8\xAA\xA0></\xE8\xAA\xA0>",
       true},
      // XML makes a fragment in an entity's system identifier an error,
      // which xmllint reports and Xerces-C does not.
      {"an unparsed entity's system identifier with a fragment",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!NOTATION n SYSTEM \"x#y\"><!ENTITY u SYSTEM \"u.gif#f\" NDATA n>]><doc/>",
       false},
      {"a parameter entity's", "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!ENTITY % p SYSTEM \"p.ent#q\">]><doc/>", false},
      {"a fragment in a notation's system identifier",
       "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!NOTATION n PUBLIC \"-//A//N\" \"x#y\">]><doc/>", true},
      // Declarations that break a validity constraint of the DTD itself,
      // which a parse checks only when validating from the start.
      {"a type twice in a mixed model",
       "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA|a|a)*><!ELEMENT a (#PCDATA)>]><doc>t<a/></doc>", false},
      {"a type twice in an unused element's model",
       "<!DOCTYPE doc [<!ELEMENT y (#PCDATA|x|x)*><!ELEMENT x EMPTY><!ELEMENT doc ANY>]><doc/>", false},
      {"an ID with a default value", "<!DOCTYPE doc [<!ELEMENT doc EMPTY><!ATTLIST doc id ID \"x\">]><doc id='y'/>",
       false},
      // A reference keeps a tab in the value, where only a space parts the
      // tokens of a list (Xerces-C takes it, xmllint does not).
      {"a tab between the tokens of a list",
       "<!DOCTYPE doc [<!ELEMENT doc ANY><!ATTLIST doc n NMTOKENS #IMPLIED>]><doc n='a&#9;b'/>", false},
      {"a line feed between the tokens of references",
       "<!DOCTYPE doc [<!ELEMENT doc ANY><!ELEMENT e EMPTY><!ATTLIST e id ID #IMPLIED r IDREFS #IMPLIED>]>"
       "<doc><e id='a'/><e id='b' r='a&#10;b'/></doc>",
       false},
      {"tabs that normalize to spaces", "<!DOCTYPE doc [<!ELEMENT doc ANY><!ATTLIST doc n NMTOKENS #IMPLIED>]><doc n='a\tb'/>",
       true},
      // Lost as the 8-bit names lose it (written as question marks).
      {"a Thai element name",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE \xE0\xB9\x80\xE0\xB8\x88\xE0\xB8\xA1\xE0\xB8\xAA\xE0\xB9\x8C [<!ELEMENT \xE0\xB9\x80\xE0\xB8\x88\xE0\xB8\xA1\xE0\xB8\xAA\xE0\xB9\x8C (#PCDATA)>]><\xE0\xB9\x80\xE0\xB8\x88\xE0\xB8\xA1\xE0\xB8\xAA\xE0\xB9\x8C></\xE0\xB9\x80\xE0\xB8\x88\xE0\xB8\xA1\xE0\xB8\xAA\xE0\xB9\x8C>",
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    std::unique_ptr<XMLTree> t = Tree(r.source);
    ASSERT_TRUE(t);
    const std::string path = disk() + "/export.xml";
    ASSERT_TRUE(WriteExport(t.get(), path));
    const bool lint = Status("xmllint --valid --noout " + path) == 0;
    EXPECT_EQ(lint, r.valid) << xmltest::Shell("cat " + path + "; xmllint --valid --noout " + path);
    auto run = [&] {
      vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::click(ParserErrorHandler::kDismiss)});
      const size_t mark = log().mark();
      XMLValidate v;
      const int16_t result = v.Validate(t.get(), static_cast<U16String*>(nullptr));
      return std::pair{result, Count("adfile 4984", mark)};
    };
    const auto first = run();   // the read's parse notes nothing
    const auto second = run();  // the fast answer when the first found it valid
    t->ForgetValid();
    const auto full = run();
    EXPECT_EQ(first.first, lint ? 1 : -1);
    EXPECT_EQ(second.first, first.first);
    EXPECT_EQ(full.first, first.first);
    EXPECT_EQ(first.second, 1u);
    EXPECT_EQ(second.second, lint ? 0u : 1u);
    EXPECT_EQ(full.second, 1u);
  }
}

// Defaults and entity values mean in the export what they meant in the
// source: xmllint's canonical form of the two, with the entities expanded
// and the defaults put in, is the same to the byte.
TEST_F(Validation, DefaultsAndEntityValuesMeanWhatTheyMeant) {
  const char* const sources[] = {
      "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA)><!ATTLIST doc v CDATA #IMPLIED c CDATA \"x&#9;y&#10;z&#13;w&#38;v&#60;u&#34;t'\""
      " f CDATA #FIXED \"a&#38;b&#9;c&#13;\" n NMTOKENS \" &#120;  y \">]><doc v=\"&#9;1&#10;2&#13;3\">t</doc>",
      "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA)><!ENTITY e \"a&#38;#38;b&#13;c&#9;d&#10;e&#37;f&#34;g'h&#38;lt;\">]>"
      "<doc>&e;</doc>",
      // A default through an entity: its references are expanded in the
      // value.
      "<!DOCTYPE doc [<!ELEMENT doc (#PCDATA)><!ENTITY e \"x&#38;#60;y&#38;#38;z\">"
      "<!ATTLIST doc a CDATA \"&e;\">]><doc>&e;</doc>",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    const std::string from = disk() + "/source.xml", to = disk() + "/export.xml";
    std::ofstream(from, std::ios::binary) << source;
    std::unique_ptr<XMLTree> t = Tree(source);
    ASSERT_TRUE(t);
    ASSERT_TRUE(WriteExport(t.get(), to));
    auto canonical = [](const std::string& path) {
      return xmltest::Shell("xmllint --noent --dtdattr --c14n '" + path + "' 2>&1 | od -c");
    };
    EXPECT_EQ(canonical(to), canonical(from)) << xmltest::Shell("cat " + to);
  }
  // The entity's return stays a reference: written raw, a reader would take
  // it for a line end (its text then holds a line feed).
  std::unique_ptr<XMLTree> t = Tree(sources[1]);
  ASSERT_TRUE(t);
  const std::string to = disk() + "/export.xml";
  ASSERT_TRUE(WriteExport(t.get(), to));
  EXPECT_NE(xmltest::Shell("cat " + to).find("<!ENTITY e \"a&#38;#38;b&#13;c\td\ne&#37;f&#34;g'h&#38;lt;\">"),
            std::string::npos)
      << xmltest::Shell("cat " + to);
}

TEST_F(Validation, AttributeValuesByType) {
  struct Row {
    uint16_t type;
    const char* value;
    bool ok;
  } rows[] = {
      {kAttID, "a1", true},        {kAttID, "1a", false},         {kAttID, "a b", false},
      {kAttID, "", false},         {kAttIDREF, "_x:y.z-", true},  {kAttIDREFS, "a b", true},
      {kAttIDREFS, "a 1b", false}, {kAttIDREFS, "a\tb\rc", true}, {kAttNMTOKENS, "1 2", true},
      {kAttNMTOKEN, "1 2", false}, {kAttNMTOKEN, "-1.5", true},   {kAttNMTOKEN, "", true},
      {kAttENTITY, "1 ?", true},   {kAttCDATA, "a?", false},      {kAttEnumeration, "x1", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.type) + " '" + r.value + "'");
    U16String n = Name("a");
    DTDAttribute def(&n, r.type, nullptr, kDefImplied, nullptr);
    XMLAttribute a(&def);
    EXPECT_EQ(XMLTree::ValidateAttributeContent(&a, r.value, long(std::strlen(r.value))), r.ok);
  }
}

}  // namespace
