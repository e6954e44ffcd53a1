// The first pass of the reader: files (written by Python's minidom or
// spelled out here) into an XML tree, the kept application data, the
// encoding and standalone flag, and the DTD.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ShellKit.h"
#include "xmlweave/ADData.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/XMLContentHandler.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XMLValidate.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>

namespace {

using vfhost::host;
using xmltest::Ascii;
using xmltest::Content;
using xmltest::Output;

class FirstPass : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    DocRead::sReportErrors = 0;
  }
  // The reader's static data point at this test's tree and reader, which go
  // with the test: a later read in this process would take them for its own.
  void TearDown() override {
    DocRead::sReader = nullptr;
    DocRead::SetupStaticData(nullptr, true);
    ShellTest::TearDown();
  }
  std::string Write(const char* name, const std::string& bytes) {
    const std::string path = disk() + "/Documents/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Reads the file; answers the error (0, 1001, a KorlanErr's code).
  int Read(const std::string& path, bool holdForBinding = false) {
    tree_ = std::make_unique<XMLTree>();
    XMLItem* top = tree_->InsertXMLItem(nullptr, kInsertFirstXML, kXMLElement);
    top->SetVirtualRoot(true);
    reader_ = std::make_unique<DocRead>();
    DocRead::SetupStaticData(tree_.get(), true);
    DocRead::sReader = reader_.get();
    std::string p = char(path.size()) + path;
    MakeXMLList list;
    list.HoldForBinding(holdForBinding);
    try {
      list.DoIt(reinterpret_cast<unsigned char*>(p.data()), 2);
    } catch (int16_t e) {
      return e;
    } catch (const KorlanErr& e) {
      return e.mCode;
    }
    dtd_.reset(list.GetTree());
    return DocRead::sError;
  }
  std::string Tree() {
    std::ostringstream out;
    xmltest::DumpItems(tree_->GetTopItem(), 0, out);
    return out.str();
  }
  std::unique_ptr<XMLTree> tree_;
  std::unique_ptr<DocRead> reader_;
  std::unique_ptr<DTDTree> dtd_;
};

const char kDTD[] =
    "<!DOCTYPE doc [<!ELEMENT doc (p|q)*><!ELEMENT p (#PCDATA|b)*><!ELEMENT b (#PCDATA)><!ELEMENT q EMPTY>"
    "<!ATTLIST p id ID #IMPLIED class CDATA #IMPLIED z CDATA #IMPLIED><!ATTLIST q e CDATA #IMPLIED>]>";

TEST_F(FirstPass, ForeignFileAgreesWithMinidom) {
  // minidom writes the body; it reads it back and dumps what it sees in the
  // same form as the test's walk of the tree.
  const std::string path = disk() + "/Documents/foreign.xml";
  const std::string script = std::string(R"PY(
import sys
from xml.dom import minidom
doc = minidom.Document()
root = doc.createElement('doc')
doc.appendChild(root)
for i in range(3):
    p = doc.createElement('p')
    p.setAttribute('z', 'last %d' % i)
    p.setAttribute('class', 'c<&>"%d' % i)
    p.appendChild(doc.createTextNode('text %d & more' % i))
    b = doc.createElement('b')
    b.appendChild(doc.createTextNode('bold'))
    p.appendChild(b)
    p.appendChild(doc.createTextNode(' tail'))
    root.appendChild(p)
root.appendChild(doc.createElement('q'))
body = root.toxml()
open(sys.argv[1], 'w').write('<?xml version="1.0"?>' + sys.argv[2] + body)
back = minidom.parse(sys.argv[1])
def dump(node, depth):
    for c in node.childNodes:
        if c.nodeType == c.ELEMENT_NODE:
            attrs = ''.join(' %s=%s' % (k, v) for k, v in sorted(c.attributes.items()))
            print('%d 0 %s%s' % (depth, c.tagName, attrs))
            dump(c, depth + 1)
        elif c.nodeType == c.TEXT_NODE:
            print('%d 1 [%s]' % (depth, c.data))
dump(back, 0)
)PY");
  std::ofstream(disk() + "/dump.py") << script;
  const std::string expected = Output("/usr/bin/python3 " + disk() + "/dump.py '" + path + "' '" + kDTD + "'");
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(Read(path), 0);
  EXPECT_EQ(Tree(), expected);
  ASSERT_TRUE(dtd_);
  EXPECT_EQ(XMLContentHandler::GetEncoding(), 121);  // no encoding named
  EXPECT_EQ(MakeXMLList::GetEncoding(), 121);
  EXPECT_EQ(MakeXMLList::GetStandalone(), 0);
}

TEST_F(FirstPass, DeclarationsEncodingsAndStandalone) {
  struct Row {
    const char* declaration;
    int error;
    short encoding;
    unsigned char standalone;
  } rows[] = {
      {"", 0, 121, 0},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>", 0, 121, 1},
      {"<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>", 0, 121, 0},
      {"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>", 0, 1, 0},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", 40, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.declaration);
    const int e = Read(Write("d.xml", std::string(r.declaration) + kDTD + "<doc><p>x</p></doc>"));
    EXPECT_EQ(e, r.error);
    if (!r.error) {
      EXPECT_EQ(MakeXMLList::GetEncoding(), r.encoding);
      EXPECT_EQ(MakeXMLList::GetStandalone(), r.standalone);
    }
  }
  // UTF-16 with its byte-order mark.
  std::string u16 = "\xFE\xFF";
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + kDTD + "<doc><p>x</p></doc>") {
    u16 += '\0';
    u16 += c;
  }
  ASSERT_EQ(Read(Write("u.xml", u16)), 0);
  EXPECT_EQ(MakeXMLList::GetEncoding(), 126);
  EXPECT_EQ(Tree(), "0 0 doc\n1 0 p\n2 1 [x]\n");
}

TEST_F(FirstPass, TextCdataCommentsAndInstructions) {
  const std::string banner1 = " Made with the XML plug-in of VarloFolian ";
  const std::string file = std::string("<?xml version=\"1.0\"?>") + kDTD +
                           "<!-- before -->"
                           "<doc>\n  <p class=\"\" z=\"1\">a &amp; b&#65;c<![CDATA[<raw>]]>after<?tool do it?>"
                           "<?korlan.picture?></p>\n  <q e=\"\"/></doc>"
                           "<!--" + banner1 + "-->"
                           "<?korlan.varlo <strt></strt>?><?Plug some data?><?korlan.varlo_end?>"
                           "<!--" + banner1 + "--><!-- End of the XML workspace -->";
  ASSERT_EQ(Read(Write("t.xml", file)), 0);
  EXPECT_EQ(Tree(),
            "0 3 [ before ]\n"
            "0 0 doc\n"
            "1 0 p class= z=1\n"
            "2 1 [a & bAc]\n"
            "2 4 [<raw>]\n"
            "2 1 [after]\n"
            "2 2 [tool do it]\n"
            "1 0 q e=\n"
            "0 3 [" + banner1 + "]\n");
  // An empty value is kept as a value of no bytes (no value is an attribute
  // not given), so that a save writes it.
  XMLAttList* q = tree_->GetXMLRoot()->GetChildItem()->GetNext()->GetAttList();
  ASSERT_TRUE(q);
  ASSERT_EQ(q->CountArrayItems(), 1);
  EXPECT_NE(q->GetAt(0)->GetValue(), nullptr);
  EXPECT_EQ(q->GetAt(0)->GetValueSize(), 0);
  EXPECT_TRUE(DocRead::sAppSeen && DocRead::sEndSeen);
  EXPECT_EQ(DocRead::sAppData, u"\uFEFF<strt></strt>");
  ADData* ad = reader_->getAdData();
  ASSERT_TRUE(ad);
  ASSERT_EQ(ad->CountArrayItems(), 1);
}

// Text that references split goes on in one content, each piece as it
// converts on its own: plain pieces and converted ones, in a text item and
// in a text-only element that holds its text.
TEST_F(FirstPass, TextSplitByReferencesJoinsItsPieces) {
  auto local = [](const std::u16string& piece) {
    Handle h = DocRead::MakeLocalString(reinterpret_cast<const XMLCh*>(piece.data()), piece.size());
    std::string bytes(*h, size_t(GetHandleSize(h)));
    DisposeHandle(h);
    return bytes;
  };
  const std::string text = "x " + local(u"&") + " " + local(u"\u00e9") + "y\tz " + local(u"&") + " w\n" +
                           local(u"\u00e9\u00e8") + "v";
  const std::string file = std::string("<?xml version=\"1.0\"?>") + kDTD +
                           "<doc><p>x &amp; &#233;y&#9;z &amp; w&#10;&#233;&#232;v<b>x &amp; &#233;y&#9;z &amp; w"
                           "&#10;&#233;&#232;v</b></p></doc>";
  for (bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "held" : "plain");
    ASSERT_EQ(Read(Write("s.xml", file), hold), 0);
    XMLItem* p = tree_->GetXMLRoot()->GetChildItem();
    ASSERT_TRUE(p && p->GetChildItem());
    EXPECT_EQ(xmltest::Content(p->GetChildItem()), text);
    XMLItem* b = p->GetChildItem()->GetNext();
    ASSERT_TRUE(b);
    // Held, the bold element's text is its own; else its text item's.
    EXPECT_EQ(xmltest::Content(hold ? b : b->GetChildItem()), text);
  }
}

// The read shares one name object among the elements of one name and one
// definition among read attributes of one name; Normalize converts the
// shared names once, and the read's end gives every element it still
// holds (one the DTD left unbound) copies of its own, which outlive the
// pool, and the first pass numbers nothing (the binding does).
TEST_F(FirstPass, ElementNamesArePooledUntilTheReadEnds) {
  ASSERT_EQ(Read(Write("pool.xml", std::string(kDTD) + "<doc><p z=\"1\">a</p><p z=\"2\">b</p><q e=\"x\"/></doc>")), 0);
  XMLItem* doc = tree_->GetXMLRoot();
  XMLItem* p1 = doc->GetChildItem();
  XMLItem* p2 = p1->GetNext();
  XMLItem* q = p2->GetNext();
  ASSERT_TRUE(q && !q->GetNext());
  for (XMLItem* i : {doc, p1, p2, q}) EXPECT_TRUE(i->HasPooledName());
  EXPECT_EQ(p1->GetOwnName(), p2->GetOwnName());
  EXPECT_NE(p1->GetOwnName(), q->GetOwnName());
  EXPECT_EQ(p1->GetAttList()->GetAt(0)->GetName(), p2->GetAttList()->GetAt(0)->GetName());
  EXPECT_TRUE(p1->GetAttList()->GetAt(0)->SharesDefinition());
  for (XMLItem* i : {doc, p1, p2, q, p1->GetChildItem()}) EXPECT_EQ(i->GetID(), 0);
  EXPECT_EQ(tree_->GetNextUniqueID(), 1);  // the top item's 0 only

  tree_->Normalize();
  EXPECT_NE(p1->GetOwnName()->GetEncoding(), U16String::kUTF16);
  EXPECT_EQ(Ascii(p1->GetOwnName()), "p");
  // One item bound meanwhile lets its name and read attributes go, as the
  // binding does; the others keep theirs.
  p2->SetOwnName(nullptr);
  delete p2->getXMLAttList();
  p2->setXMLAttList(nullptr);
  tree_->PooledNameDropped();
  tree_->OwnPooledNames();
  for (XMLItem* i : {doc, p1, q}) EXPECT_FALSE(i->HasPooledName());
  EXPECT_FALSE(p1->GetAttList()->GetAt(0)->SharesDefinition());
  EXPECT_FALSE(p2->GetOwnName());
  // The pool is gone: what the items hold is theirs.
  EXPECT_EQ(Tree(), "0 0 doc\n1 0 p z=1\n2 1 [a]\n1 0 \n2 1 [b]\n1 0 q e=x\n");
  EXPECT_EQ(Ascii(p1->GetOwnName()), "p");
  EXPECT_EQ(Ascii(p1->GetAttList()->GetAt(0)->GetName()), "z");
  EXPECT_EQ(p1->GetOwnName()->GetEncoding(), q->GetOwnName()->GetEncoding());
}

// Everything an open leaves of an item: kind, flags, ids, name, content,
// attributes with their ids and default flags, in tree order.
std::string Full(const XMLItem* item) {
  std::ostringstream out;
  for (const XMLItem* c = item; c; c = c->GetNext()) {
    out << int(c->GetItemType()) << ' ' << std::hex << *const_cast<XMLItem*>(c)->GetFlags() << std::dec << " #"
        << c->GetID() << ' ' << Ascii(c->GetTagName()) << " d" << (c->GetDTDItem() ? c->GetDTDItem()->GetID() : -1)
        << " [" << Content(c) << ']';
    if (XMLAttList* l = c->GetAttList())
      for (int32_t k = 0; k < l->CountArrayItems(); ++k) {
        XMLAttribute* a = l->GetAt(k);
        Handle v = a->GetValue();
        out << ' ' << Ascii(a->GetName()) << '#' << a->GetID() << (a->IsValueDefault() ? "*" : "") << '='
            << (v ? std::string(*v, size_t(GetHandleSize(v))) : "-");
      }
    out << '\n';
    if (c->HasChild()) out << "(\n" << Full(c->GetChildItem()) << ")\n";
  }
  return out.str();
}

// The read tree bound as a foreign file's is (Normalize3rdParty): Full of
// it, then its ID values. The DTD stays the caller's.
std::string BoundTree(DocRead& reader, std::unique_ptr<XMLTree>& read, DTDTree* dtd) {
  reader.SetXMLTree(read.release());
  reader.SetDTDTree(dtd);
  reader.Normalize3rdParty();
  XMLTree* tree = reader.GetXMLTree();
  std::string out = Full(tree->GetTopItem());
  for (int32_t i = 0; i < tree->GetIDREFS()->CountArrayItems(); ++i) out += Ascii(tree->GetIDREFS()->GetAt(i)) + ' ';
  tree->SetDTD(nullptr);
  reader.SetDTDTree(nullptr);
  return out;
}

// A read that holds text-only elements' texts and start tags' attributes
// for the binding gives the tree the plain first pass gives, bound or (its
// DTD root taken away) left unbound.
TEST_F(FirstPass, HeldTextsAndAttributesGiveThePlainTree) {
  const std::string file = std::string(R"(<!DOCTYPE doc [<!ELEMENT doc (t|m|e)*><!ELEMENT t (#PCDATA)>)") +
                           R"(<!ELEMENT m (#PCDATA|t)*><!ELEMENT e EMPTY>)" +
                           R"(<!ATTLIST t id ID #IMPLIED k (x|y) 'x' w CDATA #IMPLIED><!ATTLIST e n CDATA #IMPLIED>]>)" +
                           "<doc><t id='a' w='1'>one &amp; two</t><t k='y'>a<!--c-->b</t><t>a<?pi d?>b</t>"
                           "<t>x<![CDATA[c]]></t><t><![CDATA[c]]>x</t><t/><t></t><m>m <t id='b'>in</t> t</m>"
                           "<e n='v' /><t id='c'>last</t></doc>";
  const std::string path = Write("held.xml", file);
  for (bool unbound : {false, true}) {
    SCOPED_TRACE(unbound ? "unbound" : "bound");
    std::string trees[2];
    for (bool hold : {false, true}) {
      ASSERT_EQ(Read(path, hold), 0);
      DTDItem* root = dtd_->GetRootItem();
      if (unbound) dtd_->SetRootItem(nullptr);
      trees[hold] = BoundTree(*reader_, tree_, dtd_.get());
      EXPECT_EQ(DocRead::sLoneTexts.size() + DocRead::sReadLists.size(), 0u);
      dtd_->SetRootItem(root);
    }
    EXPECT_EQ(trees[1], trees[0]);
    // Bound, the text is the element's; unbound, its own item's.
    EXPECT_NE(trees[0].find(unbound ? "w#5=1\n(\n1 60200000 #6 (PCDATA) d-1 [one & two]" : "[one & two] id#"),
              std::string::npos)
        << trees[0];
  }
}

// An element holding more values than the binding keeps slots for at once
// (in any order, some at their default, one an ID) is bound as the plain
// first pass's list would be.
TEST_F(FirstPass, ManyHeldAttributesGiveThePlainTree) {
  std::string atts, given;
  for (int i = 0; i < 12; ++i) {
    const std::string n = "a" + std::to_string(i);
    atts += " " + n + (i == 3 ? " ID #IMPLIED" : i % 2 ? " CDATA 'd'" : " CDATA #IMPLIED");
    // Given in the reverse order; one left out, one given its default.
    if (i != 5) given = " " + n + "='" + (i == 7 ? "d" : "v" + std::to_string(i)) + "'" + given;
  }
  const std::string file = "<!DOCTYPE doc [<!ELEMENT doc (e)*><!ELEMENT e EMPTY><!ATTLIST e" + atts +
                           ">]><doc><e" + given + "/><e a3='x'/><e/></doc>";
  const std::string path = Write("many.xml", file);
  std::string trees[2];
  for (bool hold : {false, true}) {
    ASSERT_EQ(Read(path, hold), 0);
    trees[hold] = BoundTree(*reader_, tree_, dtd_.get());
  }
  EXPECT_EQ(trees[1], trees[0]);
  EXPECT_NE(trees[0].find("a4#7=v4 a5#8*=d a6#9=v6 a7#10*=d a8#11=v8 a9#12=v9 a10#13=v10 a11#14=v11\n"),
            std::string::npos)
      << trees[0];
  EXPECT_NE(trees[0].find("v3 x "), std::string::npos) << trees[0];
}

TEST_F(FirstPass, WithoutElementDeclarationsNoDTD) {
  EXPECT_EQ(Read(Write("n.xml", "<doc><p>x</p></doc>")), 7);
  EXPECT_FALSE(dtd_);
  EXPECT_EQ(Read(Write("bad.xml", std::string(kDTD) + "<doc><p>x</doc>")), 1001);
  // The DOCTYPE's root, not the first element declared.
  ASSERT_EQ(Read(Write("r.xml", "<!DOCTYPE b [<!ELEMENT a (b)><!ELEMENT b (#PCDATA)>]><b>x</b>")), 0);
  ASSERT_TRUE(dtd_ && dtd_->GetRootItem());
  EXPECT_EQ(Ascii(dtd_->GetRootItem()->GetName()), "b");
}

TEST_F(FirstPass, DTDIdsResolveBesideTheFileAndAreNeverFetched) {
  std::filesystem::create_directories(disk() + "/Documents/sub");
  std::ofstream(disk() + "/Documents/sub/d.dtd") << "<!ELEMENT doc (#PCDATA)>";
  EXPECT_EQ(Read(Write("sub/r.xml", "<!DOCTYPE doc SYSTEM \"d.dtd\"><doc>t</doc>")), 0);
  ASSERT_TRUE(dtd_);

  const int s = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  ASSERT_EQ(listen(s, 4), 0);
  fcntl(s, F_SETFL, O_NONBLOCK);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/d.dtd";
  // Never fetched: the user is asked for the file (answer 2: none) ...
  host().alertAnswers().push_back(2);
  EXPECT_EQ(Read(Write("h.xml", "<!DOCTYPE doc SYSTEM \"" + url + "\"><doc>t</doc>")), 1001);
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 25200);
  EXPECT_EQ(host().alerts()[0].texts[0], "The DTD \"" + url + "\" could not be found. Do you want to look for it?");
  // ... or, with prompts off, nobody is asked; a missing file likewise.
  DocRead::sPromptUser = 0;
  EXPECT_EQ(Read(Write("h.xml", "<!DOCTYPE doc SYSTEM \"" + url + "\"><doc>t</doc>")), 1001);
  EXPECT_EQ(Read(Write("m.xml", "<!DOCTYPE doc SYSTEM \"missing.dtd\"><doc>t</doc>")), 1001);
  EXPECT_EQ(host().alerts().size(), 1u);
  DocRead::sPromptUser = 1;
  EXPECT_LT(accept(s, nullptr, nullptr), 0);  // nobody came
  close(s);
}

TEST_F(FirstPass, TemplatesByName) {
  struct Row {
    const char* path;
    uint8_t doctype;  // what the file said
    bool report, foreign;
    int answer;       // 0: not asked
    uint8_t expected;
  } rows[] = {
      {"VFDisk:Documents:name.xmt", DocRead::kDocWorkspace, true, false, 1, DocRead::kDocWorkspace},
      {"VFDisk:Documents:name.xmt", DocRead::kDocWorkspace, true, false, 2, DocRead::kDocTemplate},
      {"VFDisk:Documents:name.xmt", DocRead::kDocWorkspace, false, false, 0, DocRead::kDocTemplate},
      {"VFDisk:Documents:name.xmt", DocRead::kDocWorkspace, true, true, 0, DocRead::kDocTemplate},
      {"VFDisk:Documents:name.xmt", DocRead::kDocTemplate, true, false, 0, DocRead::kDocTemplate},
      {"/tmp/a.xmt", DocRead::kDocWorkspace, false, false, 0, DocRead::kDocTemplate},
      {"VFDisk:.xmt", DocRead::kDocWorkspace, true, false, 0, DocRead::kDocWorkspace},
      {"VFDisk:Documents:name.xml", DocRead::kDocTemplate, true, false, 0, DocRead::kDocWorkspace},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.path) + " answer " + std::to_string(r.answer));
    DocRead reader;
    std::string p = char(std::strlen(r.path)) + std::string(r.path);
    reader.SetPath(reinterpret_cast<const uint8_t*>(p.data()));
    reader.SetDoctype(r.doctype);
    reader.SetReportErrors(r.report);
    reader.Set3rdPartyXML(r.foreign);
    const size_t before = host().alerts().size();
    if (r.answer) host().alertAnswers().push_back(r.answer);
    reader.CheckDocType();
    EXPECT_EQ(reader.GetDoctype(), r.expected);
    ASSERT_EQ(host().alerts().size(), before + (r.answer ? 1 : 0));
    if (r.answer) {
      EXPECT_EQ(host().alerts().back().id, 25800);
      EXPECT_EQ(host().alerts().back().texts[0], "name.xmt");
    }
  }
}

// The validator's error item at every element the parser enters.
class Follower : public XMLParserHandler {
 public:
  explicit Follower(XMLValidate* v) : XMLParserHandler(v), v_(v) {}
  void startElement(const XMLCh* const name, XERCES_CPP_NAMESPACE::AttributeList& list) override {
    XMLParserHandler::startElement(name, list);
    XMLItem* i = v_->GetErrTag();
    seen += (i ? Ascii(i->GetTagName()) + (i->GetAttList() ? "+" : "") : "?") + " ";
  }
  std::string seen;

 private:
  XMLValidate* v_;
};

TEST_F(FirstPass, ParserHandlerFollowsTheTree) {
  const std::string text = std::string(kDTD) +
                           "<doc><!-- c --><p z=\"1\">t<b>x</b>u<b>y</b></p><?pi d?><q/><p>w</p><q e=\"2\"/></doc>";
  ASSERT_EQ(Read(Write("f.xml", text)), 0);
  XMLValidate v;
  v.SetTree(tree_.get());
  Follower f(&v);
  XERCES_CPP_NAMESPACE::SAXParser parser;
  parser.setDocumentHandler(&f);
  XERCES_CPP_NAMESPACE::MemBufInputSource in(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "Xmlfile");
  parser.parse(in);
  EXPECT_EQ(f.seen, "doc p+ b b q p q+ ");
}

// The look for the workspace instruction before an early binding: wherever
// the instruction's start stands in the file's bytes (across the pieces the
// file is read in, after many question marks or among near misses), in
// each encoding it looks in, it is found, and nothing else is taken for it.
TEST(WorkspaceLook, FindsTheInstructionWhereverItStands) {
  char dir[] = "/tmp/xmlweave-look-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string kStart = "<?korlan.varlo";
  const std::string kHead = "<?xml version=\"1.0\"?>\n<doc>";
  const std::string kMisses = "<?korlan.varl <?xml ?korlan.varlo <? korlan.varlo <?korlanXvarlo ";
  struct Case {
    std::string name, body;
    bool holds;
  };
  std::vector<Case> cases;
  const size_t piece = size_t(64) << 10;
  // Across the first pieces' boundaries, the start cut at each of its bytes.
  for (size_t boundary : {piece, 2 * piece})
    for (size_t back = 0; back <= kStart.size() + 1; ++back) {
      std::string body(boundary - kHead.size() - back, 'x');
      cases.push_back({"boundary " + std::to_string(boundary) + "-" + std::to_string(back), body + kStart + "?>", true});
    }
  // After question marks by the hundred (the search for the pattern takes
  // over), the start right after them or later.
  for (size_t marks : {1, 63, 64, 65, 190, 191, 192, 193, 194, 195, 300, 70000})
    for (const std::string& gap : {std::string(), std::string("<"), std::string("?<"), std::string(500, 'y')}) {
      const std::string body = std::string(marks, '?') + gap;
      cases.push_back({"marks " + std::to_string(marks) + "+" + std::to_string(gap.size()), body + kStart, true});
      cases.push_back({"marks only " + std::to_string(marks) + "+" + std::to_string(gap.size()), body + kMisses, false});
    }
  // Near misses alone, many times, and the start cut by the file's end.
  std::string misses;
  for (int i = 0; i < 5000; ++i) misses += kMisses;
  cases.push_back({"misses", misses + "</doc>", false});
  cases.push_back({"cut", misses + kStart.substr(0, kStart.size() - 1), false});
  cases.push_back({"at the end", misses + kStart, true});
  cases.push_back({"in a comment", "<!-- " + kStart + " -->", true});

  // The same text in UTF-16, either way round, with its mark.
  auto wide = [](const std::string& s, bool little) {
    std::string w = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : s) {
      if (!little) w += '\0';
      w += c;
      if (little) w += '\0';
    }
    return w;
  };
  int n = 0;
  for (const Case& c : cases)
    for (int form = 0; form < 4; ++form) {
      SCOPED_TRACE(c.name + " form " + std::to_string(form));
      const std::string text = kHead + c.body;
      std::string bytes = form == 0 ? text : form == 1 ? "\xEF\xBB\xBF" + text : wide(text, form == 2);
      if (form >= 2 && c.body.size() > 100000) continue;
      const std::string path = std::string(dir) + "/f" + std::to_string(n++) + ".xml";
      std::ofstream(path, std::ios::binary) << bytes;
      EXPECT_EQ(DocRead::NoWorkspaceInstructionIn(path), !c.holds);
      std::remove(path.c_str());
    }
  // A file it does not look in (an encoding it does not know) or cannot read.
  const std::string other = std::string(dir) + "/other.xml";
  std::ofstream(other, std::ios::binary) << "\x4C\x6F\xA7\x94";
  EXPECT_FALSE(DocRead::NoWorkspaceInstructionIn(other));
  std::remove(other.c_str());
  EXPECT_FALSE(DocRead::NoWorkspaceInstructionIn(std::string(dir) + "/none.xml"));
  rmdir(dir);
}

}  // namespace
