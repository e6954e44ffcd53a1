// The XML writer and the DTD writer: exact texts of the declarations, the
// body's escaping, encodings and line breaks, and exports of generated trees
// checked by xmllint, Xerces-C's DOMCount and SAXCount and Python's
// xml.dom.minidom (tests/data/export_check.py).
#include <fstream>
#include <sstream>

#include <xercesc/framework/XMLNotationDecl.hpp>

#include "DTDKit.h"
#include "xmlweave/VETextEdit.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/XMLTree.h"

namespace {

using xmltest::Ascii;
using xmltest::ReadFile;
using xmltest::Shell;

// File names are appended to it directly, so the path must end with its separator.
const std::string kData = XML_TEST_DATA;

// True when the command exits with 0. The status starts at -1, so a command whose status is never
// set counts as a refusal. The output is dropped here, which is why the checks run the same
// command again through Shell for their failure message; gtest evaluates that part only on
// failure.
bool Accepts(const std::string& command) {
  int rc = -1;
  Shell(command, &rc);
  return rc == 0;
}

// Two lowercase digits a byte, 0xD2 giving "d2", so that any content can stand in the JSON without
// escaping. The loop variable is unsigned because a negative char would index before the digits.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string h;
  for (unsigned char c : bytes) h += {d[c >> 4], d[c & 15]};
  return h;
}

// The characters a UTF-16BE export holds, narrowed (ASCII tests only).
std::string Narrow(const std::string& be) {
  std::string out;
  // Takes the bytes in pairs: 00 3C gives "<", and a pair with a high byte other than zero gives
  // "?". An odd byte at the end is ignored.
  for (size_t i = 0; i + 1 < be.size(); i += 2) out += be[i] ? '?' : be[i + 1];
  return out;
}

// Fixture for the writers: it registers one Roman and one Japanese text style, runs an export into
// a string, and finds the particles and attributes from which the tests build their trees. Most
// tests load a DTD, make a tree on it and compare what Run returns.
class Export : public xmltest::DTDTest {
 protected:
  void SetUp() override {
    DTDTest::SetUp();
    VESTYLEREC style{};
    style.font = 3;
    style.size = 12;
    style.linkId = -1;
    // The text engine must be started before styles can be added to it.
    ASSERT_EQ(veinit(&style), noErr);
    long index = -1;
    ASSERT_EQ(veaddstyle(&style, &index), noErr);
    romanStyle_ = int16_t(index);
    // Only the font changes, so the two styles differ in nothing else and a difference between
    // runs comes from the script of the font.
    style.font = 16384;  // Osaka: Japanese
    ASSERT_EQ(veaddstyle(&style, &index), noErr);
    japaneseStyle_ = int16_t(index);
  }
  // Undoes SetUp with the base class last, as it was set up first.
  void TearDown() override {
    vedeinit();
    vefreestyles();
    DTDTest::TearDown();
  }

  // The export's bytes; the one zero byte at the end checked and removed.
  std::string Run(XMLTree& tree, short encoding, short options, unsigned char client = 0) {
    // The numbers used here show in the declarations they produce: 121 writes UTF-8, 126 UTF-16
    // and 1 Shift_JIS. Option 4 writes the DTD's declarations into the file.
    XMLExport e(&tree, encoding, options, client, 0);
    Handle h = e.GetExportHandle();
    EXPECT_TRUE(h);
    // EXPECT_TRUE does not end the function, so a null handle has to be caught before it is read.
    if (!h) return {};
    std::string s(*h, size_t(GetHandleSize(h)));
    // The handle belongs to the caller once it is returned, so it is released after its bytes are
    // copied.
    DisposeHandle(h);
    EXPECT_FALSE(s.empty());
    EXPECT_EQ(s.back(), '\0');
    s.pop_back();
    // Zero bytes are normal in UTF-16, where the position is compared with itself and passes; in
    // the other encodings there must be none left after the terminator is taken off.
    EXPECT_EQ(s.find('\0'), encoding == 126 ? s.find('\0') : std::string::npos);
    return s;
  }
  // Copies the bytes into a new handle. An empty string gives a handle of size zero, which is a
  // value without bytes and not the same as having no value.
  static Handle H(const std::string& s) {
    Handle h = nullptr;
    EXPECT_EQ(PtrToHand(s.data(), &h, Size(s.size())), noErr);
    return h;
  }
  // Searches depth first, an item before its children and those before its next sibling. Groups
  // and other items without a name are passed over, but their children are searched.
  static DTDItem* Find(DTDItem* item, const std::string& name) {
    for (DTDItem* i = item; i; i = i->GetNext()) {
      if (i->GetName() && Ascii(i->GetName()) == name) return i;
      if (DTDItem* c = Find(i->GetChild(), name)) return c;
    }
    return nullptr;
  }
  // A particle naming the element, from any content model.
  static DTDItem* Particle(DTDTree& dtd, const std::string& name) {
    // The first content model that names the element wins. An element that no model mentions, as a
    // root often is, gives null.
    for (DTDElement* e : dtd.GetElements())
      if (DTDItem* p = Find(e->GetContentModel(), name)) return p;
    return nullptr;
  }
  static XMLAttribute* Attr(XMLItem* item, const std::string& name) {
    XMLAttList* l = item->GetAttList();
    // The test of the list is part of the loop condition, so an item without attributes falls
    // through to null.
    for (int32_t i = 0; l && i < l->CountArrayItems(); ++i)
      if (Ascii(l->GetAt(i)->GetName()) == name) return l->GetAt(i);
    return nullptr;
  }
  // The DOCTYPE declaration of an export (from its line break to "]>").
  static std::string DocType(const std::string& s) {
    // The result keeps the line breaks on both ends, which the expected strings therefore include.
    // An export without an internal subset in brackets gives an empty string.
    const size_t a = s.find("\r<!DOCTYPE"), b = s.find("]>\r");
    return a == std::string::npos || b == std::string::npos ? std::string() : s.substr(a, b + 3 - a);
  }

  // The indices that the style table returned; a run record names one of them to say in which
  // script its characters are.
  int16_t romanStyle_ = 0, japaneseStyle_ = 0;
};

// Shows the writer's own form, which is not that of the source: (a)* becomes (a*), a repeated
// sequence gets an outer group, and quotes and ampersands in literals become numeric references.
TEST_F(Export, DeclarationsCharacterForCharacter) {
  // The entity t shows the two levels of escaping: the parser turns &#38;#38; into &#38;, and the
  // writer must write that ampersand as &#38; again, so the text comes out as it went in.
  auto dtd = Load(
      "<!ELEMENT x (a,(b|c)*,d+)><!ELEMENT g (a,b)*><!ELEMENT l1 (a*)><!ELEMENT l2 (a)*>"
      "<!ELEMENT m (#PCDATA|a|b)*><!ELEMENT p (#PCDATA)><!ELEMENT any ANY><!ELEMENT a EMPTY>"
      "<!ELEMENT b EMPTY><!ELEMENT c EMPTY><!ELEMENT d EMPTY>"
      "<!ATTLIST x id ID #REQUIRED kind (big|small) \"big\">"
      "<!ATTLIST a d CDATA \"a&amp;b\" q CDATA #FIXED 'say \"hi\" &lt;' n NOTATION (n) #IMPLIED r IDREFS #IMPLIED>"
      "<!ENTITY t 'a\"b&#37;c&#38;#38;d'><!NOTATION n PUBLIC \"np\"><!NOTATION s SYSTEM \"ns\">"
      "<!ENTITY e PUBLIC \"p\" \"s\" NDATA n><!ENTITY f SYSTEM \"f.xml\"><!ENTITY % pe \"(a|b)\">");
  ASSERT_TRUE(dtd);
  // The tree gets a plain pointer to the DTD. Declared after it, the tree is destroyed first.
  XMLTree tree(dtd.get());
  const std::string s = Run(tree, 121, 4);
  for (const char* line : {
           "\r<!ELEMENT x (a, (b|c)*,d+)>\r",
           "\r<!ELEMENT g ( (a,b)*)>\r",
           "\r<!ELEMENT l1 (a*)>\r",
           "\r<!ELEMENT l2 (a*)>\r",
           "\r<!ELEMENT m (#PCDATA|a|b)*>\r",
           "\r<!ELEMENT p (#PCDATA)>\r",
           "\r<!ELEMENT any ANY>\r",
           "\r<!ELEMENT a EMPTY>\r",
           "\r<!ATTLIST x\r\t id ID #REQUIRED\r\t kind (big|small) \"big\">\r",
           "\r<!ATTLIST a\r\t d CDATA \"a&#38;b\"\r\t q CDATA #FIXED \"say &#34;hi&#34; &#60;\"\r\t n NOTATION (n) #IMPLIED"
           "\r\t r IDREFS #IMPLIED>\r",
           "[\r<!ENTITY t \"a&#34;b&#37;c&#38;#38;d\">\r",
           "\r<!ENTITY e  PUBLIC \"p\" \"s\" NDATA n>\r",
           "\r<!ENTITY f  SYSTEM \"f.xml\">\r",
           "\r<!NOTATION n PUBLIC \"np\">\r",
           "\r<!NOTATION s SYSTEM \"ns\">\r",
       })
    EXPECT_NE(s.find(line), std::string::npos) << line << "\nin\n" << s;
  // Entities, then parameter entities, then notations, then elements.
  EXPECT_LT(s.find("<!ENTITY f"), s.find("<!NOTATION"));
  // A search that finds nothing returns the largest position and would pass on the right side of
  // this comparison; the loop above has already shown that the notations are there.
  EXPECT_LT(s.find("<!NOTATION"), s.find("<!ELEMENT"));
}

TEST_F(Export, ANotationWithoutIds) {
  auto dtd = Load("<!ELEMENT doc EMPTY>");
  ASSERT_TRUE(dtd);
  const XMLCh name[] = {'n', 0};
  // Built by hand because XML's grammar requires a public or system identifier in a notation
  // declaration, so no parsed DTD could supply this case.
  xercesc::XMLNotationDecl decl(name, nullptr, nullptr, nullptr);
  dtd->GetNDecls().push_back(new NDecl(&decl));
  XMLTree tree(dtd.get());
  // An empty system literal: without one no parser reads the declaration.
  EXPECT_EQ(DocType(Run(tree, 121, 4)), "\r<!DOCTYPE doc [\r<!NOTATION n SYSTEM \"\">\r<!ELEMENT doc EMPTY>\r]>\r");
}

TEST_F(Export, ANamedDTDIsReferencedWithoutOption4) {
  auto dtd = Load("<!ELEMENT doc EMPTY><!ENTITY e \"v\">");
  ASSERT_TRUE(dtd);
  // A Pascal string: the length byte 1, then the name.
  dtd->SetDTDName(reinterpret_cast<const uint8_t*>("\1N"));
  XMLTree tree(dtd.get());
  // The reference stands in for the declarations, so the brackets hold only a line break, and the
  // entity e is not written either.
  EXPECT_EQ(Run(tree, 121, 0), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r<!DOCTYPE doc SYSTEM \"N\" [\r]>\r<doc></doc>");
  // Only the beginning is compared: with option 4 the declaration also says standalone="yes", and
  // the encoding name follows the number 1.
  const std::string decl = "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>\r<!DOCTYPE";
  EXPECT_EQ(Run(tree, 1, 4).substr(0, decl.size()), decl);
  // Without a name, the internal declarations (elements; not entities).
  dtd->SetDTDName(nullptr);
  EXPECT_EQ(DocType(Run(tree, 121, 0)), "\r<!DOCTYPE doc [\r<!ELEMENT doc EMPTY>\r]>\r");
}

// Parameter entities (declared in the DTD, in a file it reads and twice)
// are kept and written; xmllint reads the written subset back to the same
// declarations.
TEST_F(Export, ParameterEntitiesAreWrittenAsXmllintReadsThem) {
  // The file must exist before Load, which reads it when it reaches %mod; in the text below.
  Write("mod.ent", "<!ENTITY % inner 'from the module'><!ELEMENT b EMPTY>");
  auto dtd = Load(
      "<!ENTITY % model '(a|b)*'><!ENTITY % model 'ignored'>"
      "<!ENTITY % marks 'x &#37; y &#38;amp; z &#34;q&#34; &#60;'>"
      "<!ENTITY % mod SYSTEM 'mod.ent'>%mod;"
      "<!ENTITY % pub PUBLIC '-//Test//Pub' 'pub.ent'>"
      "<!ENTITY g 'general'>"
      "<!ELEMENT r %model;><!ELEMENT a EMPTY>");
  ASSERT_TRUE(dtd);
  std::vector<std::string> names;
  for (PDecl* p : dtd->GetPEDecls()) names.push_back(Ascii(p->GetName()));
  // The order is that of reading: inner comes straight after mod, where the module was expanded.
  // The second declaration of model is gone, since XML keeps the first one.
  EXPECT_EQ(names, (std::vector<std::string>{"model", "marks", "mod", "inner", "pub"}));
  XMLTree tree(dtd.get());
  const std::string written = Run(tree, 121, 4);
  EXPECT_NE(written.find("\r<!ENTITY % model \"(a|b)*\">\r"), std::string::npos) << written;
  EXPECT_NE(written.find("\r<!ENTITY % pub  PUBLIC \"-//Test//Pub\" \"pub.ent\">\r"), std::string::npos) << written;
  // Entities, then parameter entities, then elements.
  EXPECT_LT(written.find("<!ENTITY g"), written.find("<!ENTITY % model"));
  EXPECT_LT(written.find("<!ENTITY % pub"), written.find("<!ELEMENT"));

  const std::string doc = disk() + "/Documents/pe.xml";
  // The body is b and not r because the module, read at %mod;, declares b before the DTD itself
  // reaches r. The cut keeps the three characters that close the DOCTYPE. The temporary stream is
  // closed at the end of the statement, so the file is complete when xmllint opens it.
  std::ofstream(doc, std::ios::binary) << written.substr(0, written.find("]>\r") + 3) << "<b/>";  // the first element declared is the root
  EXPECT_TRUE(Accepts("xmllint --noout --valid '" + doc + "'")) << Shell("xmllint --noout --valid '" + doc + "'");
  // xmllint's view of the declarations: name, kind, then content or ids.
  std::string seen;
  std::istringstream dump(Shell("xmllint --debug '" + doc + "'"));
  for (std::string line; std::getline(dump, line);) {
    const size_t at = line.find_first_not_of(' ');
    if (at == std::string::npos) continue;
    line = line.substr(at);
    // The dump is indented by depth and lists elements and other nodes too; only entity
    // declarations and the lines with their content or identifiers are kept.
    if (line.rfind("ENTITYDECL(", 0) == 0 || line.rfind("content=", 0) == 0 || line.rfind("SystemID=", 0) == 0 ||
        line.rfind("ExternalID=", 0) == 0)
      seen += line + "\n";
  }
  // The content of marks has its references resolved once: &#37; is a percent sign and &#38;amp;
  // is &amp;. Had the writer left out an escape, xmllint would see another text or refuse the
  // subset.
  EXPECT_EQ(seen,
            "ENTITYDECL(g), internal\ncontent=general\n"
            "ENTITYDECL(model), parameter\ncontent=(a|b)*\n"
            "ENTITYDECL(marks), parameter\ncontent=x % y &amp; z \"q\" <\n"
            "ENTITYDECL(mod), external parameter\nSystemID=mod.ent\n"
            "ENTITYDECL(inner), parameter\ncontent=from the module\n"
            "ENTITYDECL(pub), external parameter\nExternalID=-//Test//Pub\nSystemID=pub.ent\n");
}

// Checks the DTD writer by its effect: a document must get the same verdict from the written
// subset as from the DTD file it came from.
TEST_F(Export, WrittenSubsetsValidateAsTheOriginals) {
  for (const char* name : {"book", "models", "export"}) {
    SCOPED_TRACE(name);
    const std::string dtdPath = Write(std::string(name) + ".dtd", ReadFile(kData + name + ".dtd"));
    auto dtd = LoadFile(dtdPath);
    ASSERT_TRUE(dtd);
    XMLTree tree(dtd.get());
    const std::string written = Run(tree, 121, 4);
    const std::string doctype = DocType(written);
    ASSERT_FALSE(doctype.empty());
    // The XML declaration and the DOCTYPE. The instance files are appended to it as they are, so
    // they may not have a prolog of their own.
    const std::string prolog = written.substr(0, written.find("]>\r") + 3);
    for (const char* kind : {"-ok.xml", "-bad.xml"}) {
      const std::string instance = kData + name + kind;
      // Not each DTD has both kinds of instance; a missing one is skipped.
      if (!std::ifstream(instance)) continue;
      const std::string doc = disk() + "/Documents/instance.xml";
      std::ofstream(doc, std::ios::binary) << prolog << ReadFile(instance);
      // Two verdicts are compared, and neither is expected to be a particular one: a bad instance
      // passes this check when both ways refuse it.
      EXPECT_EQ(Accepts("xmllint --valid --noout '" + doc + "'"),
                Accepts("xmllint --noout --dtdvalid '" + dtdPath + "' '" + instance + "'"))
          << kind << Shell("xmllint --valid --noout '" + doc + "'");
    }
    // The written subset read again writes the same declarations.
    const size_t open = doctype.find("[\r") + 2;
    // Takes off the opening up to its line break and the three closing characters. For "doc" with
    // one EMPTY element the whole is 41 characters and the opening 17, which leaves 21: the
    // declaration and its line break.
    const std::string subset = doctype.substr(open, doctype.size() - 3 - open);
    auto again = Load(subset);
    ASSERT_TRUE(again);
    XMLTree tree2(again.get());
    // Writing is stable: what the writer makes of its own output is the same text, so its changes
    // of form happen only once.
    EXPECT_EQ(DocType(Run(tree2, 121, 4)), doctype);
  }
}

TEST_F(Export, TextIsEscapedAndConverted) {
  auto dtd = Load("<!ELEMENT doc (#PCDATA|e)*><!ELEMENT e EMPTY><!ATTLIST e a CDATA #IMPLIED b CDATA #IMPLIED>");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  XMLItem* doc = tree.GetXMLRoot();
  // Mac Roman bytes on the left, UTF-8 text on the right. A complete reference to a character that
  // XML allows is kept; with no semicolon, or for 0 or a surrogate, its ampersand is escaped.
  // Control characters are dropped, except the tab here, and curly quotes are written like
  // straight ones.
  struct Row {
    std::string content, written;
  } rows[] = {
      {"a<b", "a&lt;b"},
      {"x & y", "x &amp; y"},
      {"&#38;", "&#38;"},
      {"&#x26; &#12", "&#x26; &amp;#12"},
      {"&#0; &#xD800;", "&amp;#0; &amp;#xD800;"},
      {"\x01ok\t", "ok\t"},
      {"\xD2q\xD3 \xD4s\xD5 '\">", "&quot;q&quot; &apos;s&apos; &apos;&quot;&gt;"},
  };
  for (const Row& r : rows) {
    // Inserted as the only child and destroyed at the end of the round, so each row starts with an
    // empty doc.
    XMLItem* t = tree.InsertXMLItem(doc, kInsertFirstXML, kXMLPCDATA);
    t->SetTag(H(r.content), 1, nullptr);
    // The position comes from one export and the text from another, so this also relies on two
    // exports of an unchanged tree being the same.
    EXPECT_EQ(Run(tree, 121, 0).substr(Run(tree, 121, 0).find("<doc>")), "<doc>" + r.written + "</doc>");
    EXPECT_EQ(std::string(*t->GetTagContent(), r.content.size()), r.content);  // the item is unchanged
    tree.DestroyXMLItem(t);
  }
  // Attributes without a value are not written; an empty comment is not.
  XMLItem* e = new XMLItem(Particle(*dtd, "e"));
  tree.SetItemUniqueID(e);
  tree.InsertXMLItem(e, doc, kInsertLastXML);
  tree.InsertXMLItem(doc, kInsertLastXML, kXMLComment);
  std::string s = Run(tree, 121, 0);
  EXPECT_EQ(s.substr(s.find("<doc>")), "<doc><e></e></doc>");
  // Only b gets a value; a stays without one and must still be missing from the tag.
  Attr(e, "b")->SetValue(H("1<2"), 0);
  s = Run(tree, 121, 0);
  EXPECT_EQ(s.substr(s.find("<doc>")), "<doc><e b=\"1&lt;2\"></e></doc>");

  // UTF-16: the mark, then every piece big-endian.
  s = Run(tree, 126, 0);
  // Must stop the test here, since the lines below cut pieces from the string.
  ASSERT_GE(s.size(), 4u);
  EXPECT_EQ(s.substr(0, 2), "\xFE\xFF");
  // 39 is the length of the declaration in characters, counted after the two bytes of the mark.
  EXPECT_EQ(Narrow(s.substr(2)).substr(0, 39), "<?xml version=\"1.0\" encoding=\"UTF-16\"?>");
  // Run has removed a single byte, so an even rest shows that the terminator is one byte in UTF-16
  // as well.
  EXPECT_EQ(s.size() % 2, 0u);
  EXPECT_EQ(Narrow(s.substr(s.size() - 12)), "</doc>");
}

TEST_F(Export, JapaneseRuns) {
  auto dtd = Load("<!ELEMENT doc (#PCDATA)>");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  XMLItem* t = tree.InsertXMLItem(tree.GetXMLRoot(), kInsertFirstXML, kXMLPCDATA);
  // "A" in a Roman font, then 日本ｱソ (four characters, seven bytes) in a Japanese one.
  const std::string text = std::string("A") + "\x93\xFA\x96\x7B\xB1\x83\x5C";
  // The records count characters and not bytes: the Japanese run is 4 characters in 2 + 2 + 1 + 2
  // = 7 bytes. Its last character ends in 0x5C, the backslash of ASCII, which must not be taken
  // for a character of its own.
  VERUNREC runs[2] = {{1, romanStyle_, 0}, {4, japaneseStyle_, 0}};
  Handle r = nullptr;
  ASSERT_EQ(PtrToHand(runs, &r, sizeof runs), noErr);
  t->SetTag(H(text), 1, r);
  std::string client = Run(tree, 1, 0, 1);  // a client buffer is always UTF-8
  EXPECT_EQ(client.substr(client.find("<doc>")), "<doc>A\xE6\x97\xA5\xE6\x9C\xAC\xEF\xBD\xB1\xE3\x82\xBD</doc>");
  // A plain buffer export converts the bytes from Mac Roman as they stand.
  std::string plain = Run(tree, 121, 0);
  // The style runs play no part here. Byte by byte, 93 FA 96 7B B1 83 5C are seven Mac Roman
  // characters, among them a brace for 7B and a backslash for 5C.
  EXPECT_EQ(plain.substr(plain.find("<doc>")),
            "<doc>A\xC3\xAC\xCB\x99\xC3\xB1{\xC2\xB1\xC3\x89\\</doc>");  // Python's mac_roman
}

// A tree of every item type with attributes, Roman text with curly quotes
// and Japanese runs, and its description for export_check.py.
class Generated : public Export {
 protected:
  // The two halves describe the same content, so a change to what Build inserts has to go into
  // both. The tree points to the DTD given to Build, which must outlive it.
  struct Built {
    std::unique_ptr<XMLTree> tree;
    std::string json;
  };
  // Adds each item to the tree and its description to a string in the same order, since the check
  // compares the two in document order. The content covers escaping, mixed scripts, neighbouring
  // text and CDATA, and nodes on both sides of the root element.
  Built Build(DTDTree& dtd) {
    Built b;
    b.tree = std::make_unique<XMLTree>();
    XMLTree& t = *b.tree;
    t.SetDTD(&dtd);
    XMLItem* top = t.InsertXMLItem(nullptr, kInsertFirstXML, kXMLElement);
    // The virtual root is there to hold the comments and the processing instruction beside the
    // root element. It has no entry in the JSON, whose top level is the list of its children.
    top->SetVirtualRoot(true);
    std::vector<std::string> topJson;
    topJson.push_back(Special(t, top, kXMLComment, " before the root "));
    topJson.push_back(Special(t, top, kXMLPI, "app data here"));
    XMLItem* doc = Element(t, top, dtd.GetRootItem());
    // The tree's root is the document element and not the virtual one above it.
    t.SetXMLRoot(doc);
    Value(doc, "lang", "en");
    std::string docKids;
    XMLItem* title = Element(t, doc, Particle(dtd, "title"));
    std::string titleText = Text(t, title, {{"Curly \xD2quotes\xD3 & <tags> \xD4x\xD5 &#38; caf\x8E", false}});
    docKids += El(title, "[" + titleText + "]");
    for (int s = 0; s < 2; ++s) {
      XMLItem* sec = Element(t, doc, Particle(dtd, "sec"));
      // The two sections get different values, s0 and s1.
      Value(sec, "id", "s" + std::to_string(s));
      Value(sec, "empty", "");  // a value without bytes is still written
      if (s == 0) Value(sec, "note", "a\"b'c<d>&e \xD2q\xD3");
      std::string kids;
      XMLItem* p = Element(t, sec, Particle(dtd, "p"));
      // A Japanese run between two Roman ones: its 11 bytes are 6 characters, and the last run
      // checks that the writer finds its place again after them.
      std::string pKids = Text(t, p, {{"Hello ", false}, {"\x93\xFA\x96\x7B\x8C\xEA\xB1\x83\x5C\x88\xD3", true},
                                      {" end \xD2", false}});
      XMLItem* em = Element(t, p, Particle(dtd, "em"));
      pKids += "," + El(em, "[" + Text(t, em, {{"y", false}}) + "]");
      // The description keeps the control character, because it records the bytes as they were set
      // and not the text as written.
      pKids += "," + Text(t, p, {{"z\x01", false}});
      pKids += "," + Special(t, p, kXMLCDATA, "a<b&c \xD2");
      pKids += "," + Text(t, p, {{"after", false}});
      kids += El(p, "[" + pKids + "]");
      kids += "," + Special(t, sec, kXMLComment, "inside");
      t.InsertXMLItem(sec, kInsertLastXML, kXMLComment);  // empty: not written
      XMLItem* pic = Element(t, sec, Particle(dtd, "pic"));
      Value(pic, "src", "img.png");
      // El reads the attributes when it is called, so it has to come after Value; the same holds
      // for sec and doc below, which are described once they are complete.
      kids += "," + El(pic, "[]");
      docKids += "," + El(sec, "[" + kids + "]");
    }
    topJson.push_back(El(doc, "[" + docKids + "]"));
    topJson.push_back(Special(t, top, kXMLComment, "after"));
    b.json = "[";
    for (size_t i = 0; i < topJson.size(); ++i) b.json += (i ? "," : "") + topJson[i];
    b.json += "]";
    return b;
  }
  // Appends the new item as the last child, so the order of calls is the order in the document.
  // The unique ID is set before the item joins the tree.
  XMLItem* Element(XMLTree& t, XMLItem* parent, DTDItem* d) {
    EXPECT_TRUE(d);
    auto* item = new XMLItem(d);
    t.SetItemUniqueID(item);
    t.InsertXMLItem(item, parent, kInsertLastXML);
    return item;
  }
  // The assertion ends only this function, which is why it returns void; the test goes on and
  // fails at its end.
  void Value(XMLItem* item, const std::string& name, const std::string& v) {
    ASSERT_TRUE(Attr(item, name)) << name;
    Attr(item, name)->SetValue(H(v), 0);
  }
  std::string Special(XMLTree& t, XMLItem* parent, uint8_t type, const std::string& content) {
    XMLItem* i = t.InsertXMLItem(parent, kInsertLastXML, type);
    i->SetTag(H(content), 1, nullptr);
    // Any type other than a comment or a processing instruction is described as CDATA, so a new
    // type needs its own word here.
    const char* kind = type == kXMLComment ? "comment" : type == kXMLPI ? "pi" : "cdata";
    return std::string("[\"") + kind + "\",\"" + Hex(content) + "\"]";
  }
  // A PCDATA item of runs (bytes, Japanese?); characters of a Japanese run
  // counted for its record.
  std::string Text(XMLTree& t, XMLItem* parent, const std::vector<std::pair<std::string, bool>>& pieces) {
    XMLItem* i = t.InsertXMLItem(parent, kInsertLastXML, kXMLPCDATA);
    std::string content, json = "[\"text\",[";
    std::vector<VERUNREC> runs;
    for (size_t k = 0; k < pieces.size(); ++k) {
      const auto& [bytes, japanese] = pieces[k];
      long chars = 0;
      for (size_t at = 0; at < bytes.size(); ++chars) {
        const unsigned char c = uint8_t(bytes[at]);
        // In a Japanese run the bytes 0x81 to 0x9F and those from 0xE0 up begin a character of two
        // bytes. Others, such as the half-width 0xB1, are one character each, as is each byte of a
        // Roman run.
        at += japanese && ((c >= 0x81 && c <= 0x9F) || c >= 0xE0) ? 2 : 1;
      }
      runs.push_back({int32_t(chars), japanese ? japaneseStyle_ : romanStyle_, 0});
      content += bytes;
      json += std::string(k ? "," : "") + "[\"" + Hex(bytes) + "\",\"" + (japanese ? "sjis" : "roman") + "\"]";
    }
    Handle r = nullptr;
    EXPECT_EQ(PtrToHand(runs.data(), &r, Size(runs.size() * sizeof(VERUNREC))), noErr);
    // One item takes the joined bytes of the pieces and one record for each, in the same order;
    // the writer can only tell the scripts apart by these counts.
    i->SetTag(H(content), 1, r);
    return json + "]]";
  }
  static std::string El(XMLItem* item, const std::string& kids) {
    std::string attrs;
    XMLAttList* l = item->GetAttList();
    for (int32_t i = 0; l && i < l->CountArrayItems(); ++i) {
      XMLAttribute* a = l->GetAt(i);
      // A missing value is left out, as the writer leaves it out, while a value of size zero is
      // kept as an empty string.
      if (!a->GetValue()) continue;
      attrs += std::string(attrs.empty() ? "" : ",") + "\"" + Ascii(a->GetName()) + "\":\"" +
               Hex(std::string(*a->GetValue(), size_t(a->GetValueSize()))) + "\"";
    }
    // For example ["el","sec",{"id":"7330"},[...]], where 7330 is the hex of "s0".
    return "[\"el\",\"" + Ascii(item->GetTagName()) + "\",{" + attrs + "}," + kids + "]";
  }
};

TEST_F(Generated, ExportsAreWellFormedValidAndReadBack) {
  // The DTD beside the exports, under the name they reference.
  const std::string dir = disk() + "/Documents/";
  // Placed beside out.xml because an export without option 4 only names the DTD, and the parsers
  // look for it relative to the document.
  const std::string dtdPath = dir + "export.dtd";
  std::ofstream(dtdPath, std::ios::binary) << ReadFile(kData + "export.dtd");
  auto dtd = LoadFile(dtdPath);
  ASSERT_TRUE(dtd);
  // Without a name the writer would put the element declarations inside, and the rows with options
  // 0 would not test the reference.
  ASSERT_TRUE(dtd->GetDTDName());
  Built b = Build(*dtd);
  std::ofstream(dir + "tree.json") << b.json;
  // The last column tells the script how to read the Japanese runs: decoded through their style in
  // the client buffer, as Mac Roman bytes in the plain exports, and not compared for the Shift_JIS
  // file.
  struct Row {
    short encoding;
    unsigned char client;
    const char* japanese;
  } rows[] = {{121, 1, "sjis"}, {121, 0, "roman"}, {126, 0, "roman"}, {1, 0, "skip"}};
  for (const Row& r : rows) {
    for (short options : {0, 4}) {
      SCOPED_TRACE(std::to_string(r.encoding) + (r.client ? " client" : "") + " options " + std::to_string(options));
      const std::string file = dir + "out.xml";
      // One file is reused for each combination; opening it for output empties it, and it is
      // closed before the first parser starts.
      std::ofstream(file, std::ios::binary) << Run(*b.tree, r.encoding, options, r.client);
      EXPECT_TRUE(Accepts("xmllint --noout '" + file + "'")) << Shell("xmllint --noout '" + file + "'");
      EXPECT_TRUE(Accepts("DOMCount '" + file + "'")) << Shell("DOMCount '" + file + "'");
      EXPECT_TRUE(Accepts("SAXCount '" + file + "'")) << Shell("SAXCount '" + file + "'");
      // Only the form that carries its declarations is also validated; the other is checked for
      // being well formed.
      if (options == 4) {
        EXPECT_TRUE(Accepts("xmllint --valid --noout '" + file + "'")) << Shell("xmllint --valid --noout '" + file + "'");
      }
      // The script gets the export, the description from Build and the reading of the Japanese
      // runs. It reports through its exit status.
      const std::string check =
          "/usr/bin/python3 '" + kData + "export_check.py' '" + file + "' '" + dir + "tree.json' " + r.japanese;
      EXPECT_TRUE(Accepts(check)) << Shell(check);
    }
  }
}

}  // namespace

namespace {

// Where a subclass is told tag and attribute names fall.
class Positions : public XMLExport {
 public:
  using XMLExport::XMLExport;
  // The three overrides record the name with a prefix for its kind, in the order in which the
  // export calls them.
  void BeginTagPos(U16String& name, long offset) override { marks.push_back({"<" + Ascii(&name), offset}); }
  void EndTagPos(U16String& name, long offset) override { marks.push_back({"</" + Ascii(&name), offset}); }
  void BeginAttributePos(U16String& name, long offset) override { marks.push_back({"@" + Ascii(&name), offset}); }
  std::vector<std::pair<std::string, long>> marks;
};

TEST_F(Export, NamePositionsAreByteOffsetsInBuffers) {
  auto dtd = Load("<!ELEMENT doc (sec+)><!ELEMENT sec (#PCDATA|e)*><!ELEMENT e EMPTY><!ATTLIST e at CDATA #IMPLIED>");
  ASSERT_TRUE(dtd);
  XMLTree tree(dtd.get());
  // The content model requires at least one sec, so the new tree already has it.
  XMLItem* sec = tree.GetXMLRoot()->GetChildItem();
  // The text changes its length when written: the quotes become entities, and the accented letter
  // is two bytes in UTF-8. Offsets after it are right only if they count the written bytes.
  tree.InsertXMLItem(sec, kInsertLastXML, kXMLPCDATA)->SetTag(H("caf\x8E \xD2q\xD3"), 1, nullptr);
  XMLItem* e = new XMLItem(Particle(*dtd, "e"));
  tree.SetItemUniqueID(e);
  tree.InsertXMLItem(e, sec, kInsertLastXML);
  Attr(e, "at")->SetValue(H("\x8E"), 0);
  // (In UTF-16 the one character added for "<" or "</" is not two bytes:
  // the offsets are computed in characters before the text is written.)
  for (short encoding : {121, 1}) {
    SCOPED_TRACE(encoding);
    Positions p(&tree, encoding, 0, 0, 0);
    Handle h = p.GetExportHandle();
    ASSERT_TRUE(h);
    const std::string out(*h, size_t(GetHandleSize(h)));
    DisposeHandle(h);
    // The order of the calls is that of the text: start tags on the way in, the attribute after
    // its element's name, end tags on the way out.
    const std::vector<std::string> expected = {"<doc", "<sec", "<e", "@at", "</e", "</sec", "</doc"};
    ASSERT_EQ(p.marks.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      // Takes off the prefix, two characters for an end tag and one for a start tag or an
      // attribute, to leave the bare name.
      const std::string name = expected[i].substr(expected[i][1] == '/' ? 2 : 1);
      EXPECT_EQ(p.marks[i].first, expected[i]);
      // The offset points to the first letter of the name itself, after "<" or "</".
      const std::string at = out.substr(size_t(p.marks[i].second), name.size());
      EXPECT_EQ(at, name) << expected[i];
    }
    // A line break before sec (doc holds no text); none before e (sec does).
    EXPECT_NE(out.find("<doc>\r<sec>caf"), std::string::npos);
  }
}

TEST_F(Export, TheExportObject) {
  XMLTree tree;
  const size_t mark = log().mark();
  {
    XMLExport outer(&tree, 121, 0, 0, 0);
    // The current export is kept in one static pointer, set when an export is constructed.
    EXPECT_EQ(XMLExport::GetXMLExportPtr(), &outer);
    {
      XMLExport inner(&tree, 126, 0, 0, 0);
      EXPECT_EQ(XMLExport::GetXMLExportPtr(), &inner);  // a nested export replaces it
      EXPECT_EQ(inner.GetEncodingPopup(), 1);
    }
    EXPECT_TRUE(outer.IsToTemplate());  // no document bit yet
    outer.SetDestination(XMLExport::kDstDisk | XMLExport::kDstDocument);
    EXPECT_FALSE(outer.IsToTemplate());
    EXPECT_TRUE(outer.IsToDisk());
  }
  // Two each, one for the outer and one for the inner export, counted after both have been
  // destroyed.
  EXPECT_EQ(Count("adfile 4984", mark), 2u);
  EXPECT_EQ(Count("adfile 4985", mark), 2u);

  struct Pop {
    short encoding, popup;
  } pops[] = {{121, 0}, {126, 1}, {1, 2}, {52, 0}};
  // An encoding that has no entry of its own in the popup, such as 52, selects the first entry.
  for (const Pop& p : pops) EXPECT_EQ(XMLExport::TnTEncoding2SaveAsFileTypePop(p.encoding), p.popup);
  struct Enc {
    long popup;
    short encoding;
  } encs[] = {{0, 121}, {1, 126}, {2, 1}, {3, 121}, {-1, 121}};
  // Selections outside 0 to 2, on either side, fall back to 121.
  for (const Enc& e : encs) EXPECT_EQ(XMLExport::SaveAsFileTypePop2TnTEncoding(e.popup), e.encoding);
  unsigned short dst = XMLExport::kDstDisk;
  // The destination is changed in place: selections 0 and 2 set the document bit, 1 clears it, and
  // the disk bit stays as it was throughout.
  XMLExport::SetDstFromSaveAsFileTypePop(0, dst);
  EXPECT_EQ(dst, XMLExport::kDstDisk | XMLExport::kDstDocument);
  EXPECT_EQ(XMLExport::GetFileTypePopSelFromDst(short(dst)), 0);
  XMLExport::SetDstFromSaveAsFileTypePop(2, dst);
  EXPECT_EQ(dst, XMLExport::kDstDisk | XMLExport::kDstDocument);
  XMLExport::SetDstFromSaveAsFileTypePop(1, dst);
  EXPECT_EQ(dst, XMLExport::kDstDisk);
  EXPECT_EQ(XMLExport::GetFileTypePopSelFromDst(short(dst)), 1);

  struct Ext {
    std::string name, extension;
    bool known;
  } exts[] = {{"a.b.xml", "xml", true}, {"name", "", false}, {"t.", "", false}, {"a.XML", "XML", false}};
  // The extension is what follows the last dot, so "a.b.xml" gives "xml", and a name with no dot
  // or with nothing after it gives an empty one. Known extensions are compared with their case:
  // "XML" is not one.
  for (const Ext& x : exts) {
    // Puts the length byte in front, as GetExtension takes and returns Pascal strings; the result
    // is read from its second byte.
    std::string pname = char(x.name.size()) + x.name;
    unsigned char ext[32];
    XMLExport::GetExtension(reinterpret_cast<unsigned char*>(pname.data()), ext);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ext + 1), ext[0]), x.extension) << x.name;
    EXPECT_EQ(XMLExport::IsExpFileTypeExtension(ext), x.known) << x.name;
  }

  Handle h = H("abcdef");
  // From offset 1, two bytes are replaced by three, so the handle grows from 6 to 7 bytes.
  XMLExport::ReplaceBytes(h, 1, 2, reinterpret_cast<const unsigned char*>("XYZ"), 3);
  EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), "aXYZdef");
  // With no new bytes it only deletes: the five from offset 1, "XYZde", go, and "af" is left.
  XMLExport::ReplaceBytes(h, 1, 5, nullptr, 0);
  EXPECT_EQ(std::string(*h, size_t(GetHandleSize(h))), "af");
  DisposeHandle(h);
}

}  // namespace
