// The reader as the workspace uses it: workspace files made by the test's
// generator (minidom writes the body, the application instruction is laid
// out beside it) and foreign files, opened through DocRead::Open.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "../XmlFile/ReadAhead.h"
#include "ErrorTextKit.h"
#include "ShellKit.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/ObjectPool.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/Hints.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

using vfhost::host;
using xmltest::Ascii;
using xmltest::Content;
using xmltest::Output;

// One line per item: depth, type, name (elements), id, "*" when bound to
// the DTD, sorted attributes, own content in brackets.
void Dump(const XMLItem* item, int depth, std::ostringstream& out) {
  for (const XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    out << depth << ' ' << int(c->GetItemType());
    if (c->GetItemType() == kXMLElement) out << ' ' << Ascii(c->GetTagName()) << (c->HasDTDItem() ? "*" : "");
    out << " #" << c->GetID();
    if (XMLAttList* l = c->GetAttList())
      for (int32_t k = 0; k < l->CountArrayItems(); ++k)
        if (Handle v = l->GetAt(k)->GetValue())
          out << ' ' << Ascii(l->GetAt(k)->GetName()) << '=' << std::string(*v, size_t(GetHandleSize(v)));
    if (c->HasContent()) out << " [" << Content(c) << ']';
    out << '\n';
    Dump(c, depth + 1, out);
  }
}

// The generator: a JSON tree of items into a workspace file. An item is
// {"k": "e"|"t"|"c"|"p"|"d", "n": name, "a": {attributes}, "own": own text,
// "x": text, "c": [children], "id": n, "cs": content size (else the text's),
// "cl": linked, "ix": expanded}. Elements' own text goes before their
// children in the body, as the writer puts it.
const char kGenerator[] = R"PY(
import json, sys
from xml.dom import minidom
out, spec = sys.argv[1], json.load(open(sys.argv[2]))
doc = minidom.Document()
SPECIAL = {'t': 'PCDATA', 'p': 'PI', 'c': 'COMMENT', 'd': 'CDATA'}
TYPE = {'e': 0, 't': 1, 'p': 2, 'c': 3, 'd': 4}
def body(item):
    k = item['k']
    if k == 'e':
        e = doc.createElement(item['n'])
        for name, value in sorted(item.get('a', {}).items()):
            e.setAttribute(name, value)
        if item.get('own'):
            e.appendChild(doc.createTextNode(item['own']))
        for c in item.get('c', []):
            e.appendChild(body(c))
        return e
    if k == 't': return doc.createTextNode(item['x'])
    if k == 'c': return doc.createComment(item['x'])
    if k == 'd': return doc.createCDATASection(item['x'])
    target, _, data = item['x'].partition(' ')
    return doc.createProcessingInstruction(target, data)
def shadow(item):
    k = item['k']
    if k in 'cp' and not item['x']:
        return ''  # as the writer leaves them out
    name = item['n'] if k == 'e' else SPECIAL[k]
    text = item.get('own', '') if k == 'e' else item['x']
    size = item.get('cs', len(text.encode('mac_roman')))
    linked = item.get('cl', 0)
    attrs = [('tgid', item.get('id', 0)), ('phid', 4294967295), ('elid', -1),
             ('tgxi', item.get('xi', -1)), ('tgbx', item.get('bx', 0)), ('tgct', 1 if text else 0),
             ('tgtg', 1 if text else 0), ('tgcl', linked), ('tgbl', 0), ('tgit', TYPE[k])]
    if 'ix' in item: attrs.append(('tgix', item['ix']))
    attrs += [('tgax', 0), ('tgcs', size)]
    s = '<%s%s>' % (name, ''.join(' %s="%s"' % a for a in attrs))
    return s + ''.join(shadow(c) for c in item.get('c', [])) + '</%s>' % name
root = body(spec['root'])
text = '<?xml version="1.0" encoding="UTF-8"?>' + spec.get('before', '') + '\r' + spec['doctype'] + root.toxml()
if 'pi' in spec:
    pi = spec['pi']
else:
    pi = ('<strt><docs plat="2" vers="1.2.0" dtyp="%s" dttr="0A0B0C0D-1111-2222-3333-444455556666-00000007"'
          ' wple="10" wpto="20" wpri="300" wpbo="400"><xrse xrui="0A0B0C0D-1111-2222-3333-444455556666-00000007"'
          ' xrpa="%s" xrty="3"></xrse></docs>%s<tree trli="%d">%s</tree></strt>'
          % (spec.get('dtyp', 'xml'), out, spec.get('rules', ''), spec.get('trli', 100), shadow(spec['root'])))
text += '\r<!-- Made with the XML plug-in of VarloFolian -->\r<?korlan.varlo ' + pi + '?>'
text += spec.get('blocks', '')
text += '\r<!-- End of the XML workspace -->'
open(out, 'wb').write(text.encode('utf-8'))
)PY";

class Reader : public xmltest::ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_TRUE(Start().setUp());
    std::ofstream(disk() + "/gen.py") << kGenerator;
  }
  std::string Path(const std::string& name) { return disk() + "/Documents/" + name; }
  // Writes a workspace file from the JSON description.
  std::string Workspace(const std::string& name, const std::string& json) {
    std::ofstream(disk() + "/spec.json") << json;
    const std::string path = Path(name);
    Output("/usr/bin/python3 " + disk() + "/gen.py '" + path + "' " + disk() + "/spec.json");
    return path;
  }
  bool Open(const std::string& path, short options = DocRead::kOPENF_SURPRESSPROMPT) {
    reader_ = std::make_unique<DocRead>();
    U16String p(reinterpret_cast<const uint8_t*>((char(path.size()) + path).c_str()), U16String::kDefault);
    return reader_->Open(p, options);
  }
  std::string Tree() {
    std::ostringstream out;
    Dump(reader_->GetXMLTree()->GetTopItem(), 0, out);
    return out.str();
  }
  // The English text of an error index, as the plug-in's list should say it.
  static std::string ErrorText(int index) { return xmltest::ExpectedError(index).en; }
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (const vfhost::ErrorReport& r : host().errorReports()) out.push_back(r.text);
    return out;
  }
  std::unique_ptr<DocRead> reader_;
};

const char kDoctype[] =
    "<!DOCTYPE book [<!ELEMENT book (title, sec+)><!ELEMENT title (#PCDATA)>"
    "<!ELEMENT sec (#PCDATA|b|note)*><!ELEMENT b (#PCDATA)><!ELEMENT note EMPTY>"
    "<!ATTLIST sec id ID #IMPLIED kind CDATA #IMPLIED><!ATTLIST note ref IDREF #IMPLIED>]>";

std::string Spec(const std::string& root, const std::string& extra = "") {
  return std::string("{\"doctype\": \"") + kDoctype + "\", \"root\": " + root + extra + "}";
}

// A book of a title and a section with texts, a comment, a note and
// attributes; more children after them.
std::string BookItems(const std::string& more = "") {
  return std::string(
             R"({"k": "e", "n": "book", "id": 1, "c": [
           {"k": "e", "n": "title", "id": 2, "own": "The title"},
           {"k": "e", "n": "sec", "id": 3, "a": {"id": "s1", "kind": "intro"}, "own": "Lead ", "c": [
             {"k": "t", "x": "linked", "id": 4, "cl": 1, "xi": 2, "bx": 77},
             {"k": "t", "x": " tail", "id": 5},
             {"k": "e", "n": "b", "id": 6, "own": "bold"},
             {"k": "c", "x": ""},
             {"k": "c", "x": " note ", "id": 7},
             {"k": "e", "n": "note", "id": 8, "a": {"ref": "s1"}}]})") +
         more + "]}";
}

TEST_F(Reader, WorkspaceBindsMergesAndHandsItsParts) {
  const std::string root = BookItems();
  const std::string rules = R"(<dhnt dhst=\"0\"><hset hsnm=\"Main\"><hint hien=\"title\"></hint></hset></dhnt>)";
  const std::string path = Workspace("w.xml", Spec(root, ", \"trli\": 40, \"rules\": \"" + rules + "\""));
  ASSERT_TRUE(Open(path)) << Errors().size();
  EXPECT_EQ(Tree(),
            "0 0 book* #1\n"
            "1 0 title* #2 [The title]\n"
            "1 0 sec* #3 id=s1 kind=intro [Lead ]\n"
            "2 1 #4 [linked]\n"
            "2 1 #5 [ tail]\n"
            "2 0 b* #6 [bold]\n"
            "2 3 #40\n"
            "2 3 #7 [ note ]\n"
            "2 0 note* #8 ref=s1\n");
  XMLTree* tree = reader_->GetXMLTree();
  EXPECT_EQ(tree->GetNextUniqueID(), 41);  // the file's, and one for the empty comment
  XMLItem* linked = tree->ItemFromID(4);
  ASSERT_TRUE(linked);
  EXPECT_TRUE(linked->IsContentLinked() && linked->IsBrokenLink());  // checked again later
  EXPECT_EQ(linked->GetReferenceIndex(), 2);
  EXPECT_EQ(linked->GetReferenceBoxUniqueID(), 77);
  EXPECT_TRUE(tree->GetXMLRoot()->GetExpandingFlag());  // the file has no "tgix"
  U16String s1(reinterpret_cast<const uint8_t*>("\x02s1"), U16String::kDefault);
  EXPECT_TRUE(tree->DupIDREF(s1));
  EXPECT_EQ(reader_->GetDocVersion(), 66048);
  EXPECT_EQ(reader_->GetEncoding(), 121);
  EXPECT_FALSE(reader_->Is3rdPartyXML());
  EXPECT_EQ(reader_->GetDoctype(), DocRead::kDocWorkspace);
  EXPECT_EQ(reader_->GetDocRect()[3], 300);
  EXPECT_EQ(Ascii(reader_->getAppSign()), "korlan.varlo");
  EXPECT_EQ(Ascii(reader_->getGraphicPIStr()), "korlan.picture");
  std::unique_ptr<XRefPool> pool(reader_->MoveXRefPoolOwnership());
  ASSERT_TRUE(pool && pool->GetSelf());
  std::unique_ptr<DTDHint> rules2(reader_->MoveDTDHintOwnership());
  ASSERT_TRUE(rules2);
  EXPECT_EQ(rules2->CountArrayItems(), 1);
  // The tree leaves with its DTD; the reader frees neither.
  std::unique_ptr<XMLTree> moved(reader_->MoveXMLOwnership());
  std::unique_ptr<DTDTree> dtd(moved->GetDTD());
  ASSERT_TRUE(dtd);
  reader_.reset();
  EXPECT_TRUE(host().alerts().empty());
}

TEST_F(Reader, SplitTextRules) {
  // sec's own text and two runs stand for one text node of the file.
  auto sec = [](const std::string& own, const std::string& a, int csA, const std::string& b, int csB,
                int ownCs = -100) {
    std::string s = R"({"k": "e", "n": "sec", "id": 3, "own": ")" + own + "\"";
    if (ownCs != -100) s += ", \"cs\": " + std::to_string(ownCs);
    return s + R"(, "c": [{"k": "t", "x": ")" + a + R"(", "id": 4, "cl": 1, "cs": )" + std::to_string(csA) +
           R"(}, {"k": "t", "x": ")" + b + R"(", "id": 5, "cs": )" + std::to_string(csB) + "}]}";
  };
  auto book = [](const std::string& secs) {
    return R"({"k": "e", "n": "book", "id": 1, "c": [{"k": "e", "n": "title", "id": 2, "own": "T"}, )" + secs + "]}";
  };
  struct Row {
    const char* what;
    std::string root;
    std::vector<int32_t> answers;
    bool ok;
    std::string sec;  // the dump below book's title
  } rows[] = {
      {"sizes add up", book(sec("ab", "cd", 2, "ef", 2)), {}, true,
       "1 0 sec* #3 [ab]\n2 1 #4 [cd]\n2 1 #5 [ef]\n"},
      {"an edited text, one non-empty run", book(sec("", "abcdef", 3, "", 0)), {}, true,
       "1 0 sec* #3\n2 1 #100 [abcdef]\n"},
      {"edited, two runs, kept", book(sec("", "abc", 2, "def", 2)), {1}, true, "1 0 sec* #3\n2 1 #100 [abcdef]\n"},
      {"edited, two runs, split by links", book(sec("", "abc", 2, "def", 2)), {2}, true,
       "1 0 sec* #3\n2 1 #4\n2 1 #5 [abcdef]\n"},
      {"edited, two runs, cancelled", book(sec("", "abc", 2, "def", 2)), {3}, false, ""},
      {"asked once for two elements", book(sec("", "abc", 2, "def", 2) + ", " + sec("", "ghi", 2, "jkl", 1)), {1},
       true, "1 0 sec* #3\n2 1 #100 [abcdef]\n1 0 sec* #3\n2 1 #101 [ghijkl]\n"},
      {"a negative size never adds up", book(sec("", "abc", -5, "def", 9)), {1}, true,
       "1 0 sec* #3\n2 1 #100 [abcdef]\n"},
      {"a negative own size", book(sec("ab", "cd", 2, "", 0, -2)), {2}, true, "1 0 sec* #3\n2 1 #4\n2 1 #5 [abcd]\n"},
  };
  for (Row& r : rows) {
    SCOPED_TRACE(r.what);
    host().alerts().clear();
    host().errorReports().clear();
    for (int32_t a : r.answers) host().alertAnswers().push_back(a);
    ASSERT_EQ(Open(Workspace("s.xml", Spec(r.root)), 0), r.ok);
    EXPECT_EQ(host().alerts().size(), r.answers.size());
    for (const vfhost::Alert& a : host().alerts()) EXPECT_EQ(a.id, 26000);
    EXPECT_TRUE(host().errorReports().empty());  // a cancel shows nothing either
    if (r.ok) {
      EXPECT_EQ(Tree(), "0 0 book* #1\n1 0 title* #2 [T]\n" + r.sec);
    }
  }
}

TEST_F(Reader, TemplatesAndExpansion) {
  const std::string root =
      R"({"k": "e", "n": "book", "id": 1, "ix": 0, "c": [{"k": "e", "n": "title", "id": 2, "own": "T", "ix": 1},
          {"k": "e", "n": "sec", "id": 3}]})";
  // A custom template names its DTD in an instruction of its own.
  const std::string path = Workspace("name.xmt", Spec(root, R"(, "before": "<?korlan.varlo_dtdname Book?>")"));
  host().alertAnswers().push_back(1);
  ASSERT_TRUE(Open(path, 0));
  EXPECT_EQ(reader_->GetDoctype(), DocRead::kDocWorkspace);
  const uint8_t* name = reader_->GetXMLTree()->GetDTD()->GetDTDName();
  ASSERT_TRUE(name);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(name + 1), name[0]), "Book");
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 25800);
  EXPECT_FALSE(reader_->GetXMLTree()->GetXMLRoot()->GetExpandingFlag());  // the file's flags stand
  ASSERT_TRUE(Open(path, DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
  EXPECT_EQ(reader_->GetDoctype(), DocRead::kDocTemplate);
  EXPECT_EQ(host().alerts().size(), 1u);
}

TEST_F(Reader, FailuresAndTheirErrors) {
  const std::string good = R"({"k": "e", "n": "book", "id": 1, "c": [{"k": "e", "n": "title", "id": 2, "own": "T"},
                             {"k": "e", "n": "sec", "id": 3}]})";
  struct Row {
    const char* what;
    std::string file;  // a JSON spec, or the bytes themselves after "raw:"
    int error;         // 0: none reported
  } rows[] = {
      {"shadow unlike the tree",
       Spec(good, R"(, "pi": "<strt><tree trli=\"9\"><book tgid=\"1\"><sec tgid=\"2\"></sec></book></tree></strt>")"),
       9},
      {"instruction that does not parse", Spec(good, R"(, "pi": "<strt><tree>")"), 10},
      {"not well formed", "raw:<?xml version=\"1.0\"?><!DOCTYPE a [<!ELEMENT a (#PCDATA)>]><a>x</b>", 10},
      {"no element declared", "raw:<?xml version=\"1.0\"?><a>x</a>", 7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    host().errorReports().clear();
    std::string path = Path("f.xml");
    if (r.file.rfind("raw:", 0) == 0) {
      std::ofstream(path, std::ios::binary) << r.file.substr(4);
    } else {
      path = Workspace("f.xml", r.file);
    }
    // The parse error is shown first, in the error-edit dialog.
    vfhost::dialogs().script(ParserErrorHandler::kDialogID, {vfhost::click(1)});
    EXPECT_FALSE(Open(path, DocRead::kOPENF_SURPRESSPROMPT));
    ASSERT_EQ(Errors(), std::vector<std::string>{ErrorText(r.error)});
    EXPECT_FALSE(reader_->GetXMLTree());
  }
  // With errors suppressed nothing is reported, and the reader cannot be
  // entered twice at once.
  host().errorReports().clear();
  EXPECT_FALSE(Open(Path("f.xml"), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
  EXPECT_TRUE(host().errorReports().empty());
  DocRead::sReader = reader_.get();
  DocRead other;
  EXPECT_FALSE(other.Open(U16String(reinterpret_cast<const uint8_t*>("\x01x"), U16String::kDefault), 3));
  DocRead::sReader = nullptr;

  // An element the DTD does not allow where it stands (the parser's
  // validation refuses such files first, so the tree is changed here).
  ASSERT_TRUE(Open(Workspace("g.xml", Spec(good))));
  XMLTree* t = reader_->GetXMLTree();
  XMLItem* extra = t->InsertXMLItem(t->GetXMLRoot(), kInsertLastXML, kXMLElement);
  extra->SetOwnName(new U16String(reinterpret_cast<const uint8_t*>("\x05title"), U16String::kDefault));
  DTDItem* r = t->GetDTD()->GetRootItem();
  try {
    reader_->ConnectXMLToDTD(t->GetXMLRoot(), r, r->GetFirstSet(), r->GetElementDefinition()->GetContentModelLeaves());
    ADD_FAILURE();
  } catch (const KorlanErr& e) {
    EXPECT_EQ(e.mCode, 38);
  }
}

// The items' range used up midway through a read (here: a limit on its
// slabs) fails the open as memory does: memory full, then the file not
// read, no tree, and every item made up to there given back. The same
// file opens once there is room.
TEST_F(Reader, ItemsBeyondTheirRangeFailTheOpenAsMemoryDoes) {
  std::string text = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ELEMENT r (e*)><!ELEMENT e (#PCDATA)>]><r>";
  for (int i = 0; i < 20000; ++i) text += "<e>x</e>";  // items for several slabs
  std::ofstream(Path("many.xml"), std::ios::binary) << text << "</r>";
  const size_t held = xmlweave::NodeSlabsHeld();
  xmlweave::test::LimitNodeSlabs(held + 1);
  host().errorReports().clear();
  const bool opened = Open(Path("many.xml"));
  xmlweave::test::LimitNodeSlabs(SIZE_MAX);
  EXPECT_FALSE(opened);
  ASSERT_EQ(host().errorReports().size(), 2u);
  EXPECT_EQ(host().errorReports()[0].number, memFullErr) << host().errorReports()[0].text;
  EXPECT_EQ(host().errorReports()[1].text, ErrorText(10));
  EXPECT_FALSE(reader_->GetXMLTree());
  reader_.reset();
  EXPECT_EQ(xmlweave::NodeSlabsHeld(), held);
  host().alertAnswers().push_back(1);  // taken as a foreign file
  ASSERT_TRUE(Open(Path("many.xml")));
  std::istringstream lines(Tree());
  int elements = 0;
  for (std::string line; std::getline(lines, line);)
    elements += line.rfind("1 0 e* #", 0) == 0 && line.find(" [x]") != std::string::npos;
  EXPECT_EQ(elements, 20000);
}

TEST_F(Reader, ForeignFilesAgreeWithMinidom) {
  const std::string script = R"PY(
import sys
from xml.dom import minidom
doc = minidom.Document()
root = doc.createElement('book')
doc.appendChild(root)
t = doc.createElement('title')
t.appendChild(doc.createTextNode('A & B'))
root.appendChild(t)
for i in range(2):
    s = doc.createElement('sec')
    s.setAttribute('kind', 'k<%d>' % i)
    s.setAttribute('id', 's%d' % i)
    s.appendChild(doc.createTextNode('text %d ' % i))
    b = doc.createElement('b')
    b.appendChild(doc.createTextNode('bold'))
    s.appendChild(b)
    n = doc.createElement('note')
    n.setAttribute('ref', 's0')
    s.appendChild(n)
    root.appendChild(s)
open(sys.argv[1], 'w').write('<?xml version="1.0"?>' + sys.argv[2] + root.toxml())
back = minidom.parse(sys.argv[1])
def dump(node, depth):
    for c in node.childNodes:
        if c.nodeType == c.ELEMENT_NODE:
            attrs = ''.join(' %s=%s' % kv for kv in sorted(c.attributes.items()))
            only = len(c.childNodes) == 1 and c.firstChild.nodeType == c.TEXT_NODE and c.tagName in ('title', 'b')
            print('%d 0 %s*%s%s' % (depth, c.tagName, attrs, ' [%s]' % c.firstChild.data if only else ''))
            if not only: dump(c, depth + 1)
        elif c.nodeType == c.TEXT_NODE:
            print('%d 1 [%s]' % (depth, c.data))
dump(back, 0)
)PY";
  std::ofstream(disk() + "/foreign.py") << script;
  const std::string path = Path("foreign.xml");
  const std::string expected = Output("/usr/bin/python3 " + disk() + "/foreign.py '" + path + "' '" + kDoctype + "'");
  ASSERT_FALSE(expected.empty());
  // The user is asked whether to take a foreign file; 2 refuses it.
  host().alertAnswers().push_back(2);
  EXPECT_FALSE(Open(path, DocRead::kOPENF_SURPRESSPROMPT));
  ASSERT_EQ(host().alerts().size(), 1u);
  EXPECT_EQ(host().alerts()[0].id, 25700);
  EXPECT_EQ(host().alerts()[0].texts[0], "foreign.xml");
  EXPECT_TRUE(host().errorReports().empty());
  host().alertAnswers().push_back(1);
  ASSERT_TRUE(Open(path, DocRead::kOPENF_SURPRESSPROMPT));
  EXPECT_TRUE(reader_->Is3rdPartyXML());
  std::string tree = Tree();
  // Ids aside, the tree is what minidom reads.
  std::string plain;
  std::istringstream lines(tree);
  for (std::string line; std::getline(lines, line);) {
    const size_t hash = line.find(" #");
    const size_t end = line.find(' ', hash + 2);
    plain += line.substr(0, hash) + (end == std::string::npos ? "" : line.substr(end)) + "\n";
  }
  EXPECT_EQ(plain, expected);
  // Every item has an id of its own.
  std::set<int32_t> ids;
  size_t items = 0;
  for (size_t at = tree.find(" #"); at != std::string::npos; at = tree.find(" #", at + 1), ++items)
    ids.insert(std::stoi(tree.substr(at + 2)));
  EXPECT_EQ(ids.size(), items);
  EXPECT_TRUE(reader_->GetXMLTree()->GetXMLRoot()->GetExpandingFlag());

  // Suppressed errors: taken without asking.
  std::ofstream(Path("other.xml")) << "<?xml version=\"1.0\"?><!DOCTYPE b [<!ELEMENT a (b)><!ELEMENT b (#PCDATA)>]><b>x</b>";
  ASSERT_TRUE(Open(Path("other.xml"), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
  EXPECT_EQ(host().alerts().size(), 2u);
  EXPECT_EQ(Tree(), "0 0 b* #1 [x]\n");

  // A root unlike the DTD's binds nothing. The parser refuses such files
  // when it validates, so the reader is given the tree and the DTD here.
  std::unique_ptr<XMLTree> read(reader_->MoveXMLOwnership());
  std::unique_ptr<DTDTree> dtd(read->GetDTD());
  U16String a(reinterpret_cast<const uint8_t*>("\x01" "a"), U16String::kDefault);
  dtd->SetRootItem(dtd->FindElemByName(&a)->GetContentModel());
  auto* fresh = new XMLTree;
  fresh->InsertXMLItem(nullptr, kInsertFirstXML, kXMLElement)->SetVirtualRoot(true);
  U16String b(reinterpret_cast<const uint8_t*>("\x01" "b"), U16String::kDefault);
  auto* root = new XMLItem(b);
  fresh->InsertXMLItem(root, fresh->GetTopItem(), kInsertLastXML);
  fresh->SetXMLRoot(root);
  Handle x = nullptr;
  ASSERT_EQ(PtrToHand("x", &x, 1), noErr);
  fresh->InsertXMLItem(root, kInsertLastXML, kXMLPCDATA)->SetTag(x, 1, nullptr);
  reader_ = std::make_unique<DocRead>();
  reader_->SetXMLTree(fresh);
  reader_->SetDTDTree(dtd.release());
  reader_->Normalize3rdParty();
  EXPECT_EQ(Tree(), "0 0 b #1\n1 1 #2 [x]\n");
}

TEST_F(Reader, TheSetOfIDValuesHoldsEveryIDInByteOrder) {
  // Few IDs go into the set at once; many are sorted on a thread of their
  // own beside the open's last passes, bound after the parse or while it
  // goes on: the set is the same every way.
  const uint64_t threadFrom = xmlweave::ReadAhead::ThreadFrom();
  for (const int count : {5, 9000})
    for (const bool early : {false, true}) {
      SCOPED_TRACE(std::to_string(count) + (early ? " early" : ""));
      xmlweave::ReadAhead::SetThreadFrom(early ? 0 : UINT64_MAX);
      std::string body;
      std::vector<std::string> expected;
      for (int i = 0; i < count; ++i) {
        // Not in byte order as read, and of many lengths.
        const std::string id = "k" + std::to_string((i * 7919) % count) + (i % 3 ? "" : "x");
        body += "<s id=\"" + id + "\" r=\"" + id + "\">t</s>";
        expected.push_back(id);
      }
      std::sort(expected.begin(), expected.end());
      std::ofstream(Path("ids.xml")) << "<?xml version=\"1.0\"?><!DOCTYPE d [<!ELEMENT d (s*)><!ELEMENT s (#PCDATA)>"
                                        "<!ATTLIST s id ID #REQUIRED r IDREF #IMPLIED>]><d>"
                                     << body << "</d>";
      ASSERT_TRUE(Open(Path("ids.xml"), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
      const IDValueSet* set = reader_->GetXMLTree()->GetIDREFS();
      std::vector<std::string> got;
      for (int32_t i = 0; i < set->CountArrayItems(); ++i) got.push_back(Ascii(set->GetAt(i)));
      EXPECT_EQ(got, expected);
    }
  xmlweave::ReadAhead::SetThreadFrom(threadFrom);
}

TEST_F(Reader, ShiftJISTextsEqualPythonsDecoding) {
  // Two-byte characters the plug-in's 8-bit text can hold.
  const std::string script = R"PY(
import sys
text = '\u00b0\u00b1\u00f7\u00a7\u00b6\u221e A'
body = '<?xml version="1.0" encoding="Shift_JIS"?><!DOCTYPE t [<!ELEMENT t (#PCDATA)><!ATTLIST t v CDATA #IMPLIED>]>'
body += '<t v="%s">%s</t>' % (text, text)
raw = body.encode('shift_jis')
open(sys.argv[1], 'wb').write(raw)
back = raw.decode('shift_jis')
sys.stdout.buffer.write(back[back.rindex('">') + 2:-4].encode('mac_roman'))
)PY";
  std::ofstream(disk() + "/sjis.py") << script;
  const std::string expected = Output("/usr/bin/python3 " + disk() + "/sjis.py " + Path("s.xml"));
  ASSERT_EQ(expected.size(), 8u);
  ASSERT_TRUE(Open(Path("s.xml"), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
  EXPECT_EQ(reader_->GetEncoding(), 1);
  XMLItem* t = reader_->GetXMLTree()->GetXMLRoot();
  EXPECT_EQ(Content(t), expected);
  ASSERT_TRUE(t->GetAttList());
  Handle v = t->GetAttList()->GetAt(0)->GetValue();
  EXPECT_EQ(std::string(*v, size_t(GetHandleSize(v))), expected);
}

// A read element's attribute list is made when first asked for, from the
// values the read kept: until then the tree's digest, its set of ID values
// and the removal of an item see the values as the list would have them;
// once made, each attribute has its value (given, default or fixed) and
// the unique id its list would have had, bound early or after the parse.
TEST_F(Reader, ReadAttributesAreMadeWhenFirstAskedForAsTheyWouldHaveBeen) {
  const uint64_t threadFrom = xmlweave::ReadAhead::ThreadFrom();
  std::string body;
  for (int i = 0; i < 300; ++i)
    body += "<s id=\"k" + std::to_string(i) + "\"" + (i % 2 ? " v=\"given" + std::to_string(i) + "\"" : "") +
            (i % 3 ? "" : " r=\"k0\"") + ">t" + std::to_string(i) + "</s><e/>";
  std::ofstream(Path("lazy.xml")) << "<?xml version=\"1.0\"?><!DOCTYPE d [<!ELEMENT d (s|e)*><!ELEMENT s (#PCDATA)>"
                                     "<!ELEMENT e EMPTY><!ATTLIST s id ID #REQUIRED v CDATA 'def' r IDREF #IMPLIED"
                                     " f CDATA #FIXED 'fix'><!ATTLIST e n CDATA #IMPLIED>]><d>"
                                  << body << "</d>";
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "early" : "after the parse");
    xmlweave::ReadAhead::SetThreadFrom(early ? 0 : UINT64_MAX);
    ASSERT_TRUE(Open(Path("lazy.xml"), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
    XMLTree* tree = reader_->GetXMLTree();
    int kept = 0;
    for (XMLItem* c = tree->GetXMLRoot()->GetChildItem(); c; c = c->GetNext()) kept += c->HasReadValues();
    EXPECT_EQ(kept, 600);
    // The first s goes before any list is made: its ID value with it.
    tree->DestroyXMLItem(tree->GetXMLRoot()->GetChildItem());
    EXPECT_FALSE(tree->DupIDREF(U16String(reinterpret_cast<const uint8_t*>("\x02k0"), U16String::kDefault)));
    EXPECT_TRUE(tree->DupIDREF(U16String(reinterpret_cast<const uint8_t*>("\x02k1"), U16String::kDefault)));
    const uint64_t digest = tree->ExportDigest();
    auto exported = [&] {
      XMLExport e(tree, 121, 0, 0, 0);
      Handle h = e.GetExportHandle();
      std::string bytes = h ? std::string(*h, size_t(GetHandleSize(h))) : std::string();
      if (h) DisposeHandle(h);
      return bytes;
    };
    int i = 0;
    for (XMLItem* c = tree->GetXMLRoot()->GetChildItem(); c; c = c->GetNext()) {
      if (!c->HasReadValues()) continue;
      // An item numbered again keeps its attributes' ids, as a list would.
      const int32_t id = c->GetID();
      if (id % 7 == 0) c->SetID(id + 100000);
      XMLAttList* list = c->GetAttList();
      ASSERT_TRUE(list);
      EXPECT_FALSE(c->HasReadValues());
      EXPECT_EQ(c->GetAttList(), list);
      for (int32_t k = 0; k < list->CountArrayItems(); ++k) EXPECT_EQ(list->GetAt(k)->GetID(), id + 1 + k);
      if (Ascii(c->GetTagName()) == "e") {
        ASSERT_EQ(list->CountArrayItems(), 1);
        EXPECT_FALSE(list->GetAt(0)->GetValue());
        continue;
      }
      ++i;
      std::vector<std::string> values;
      for (int32_t k = 0; k < list->CountArrayItems(); ++k) {
        Handle v = list->GetAt(k)->GetValue();
        values.push_back(v ? std::string(*v, size_t(GetHandleSize(v))) : "-");
      }
      const std::vector<std::string> expected = {"k" + std::to_string(i), i % 2 ? "given" + std::to_string(i) : "def",
                                                 i % 3 ? "-" : "k0", "fix"};
      EXPECT_EQ(values, expected);
      EXPECT_EQ(list->GetAt(1)->IsValueDefault(), i % 2 == 0);
    }
    EXPECT_EQ(i, 299);
    // The lists made say what the kept values said.
    EXPECT_EQ(tree->ExportDigest(), digest);
    const std::string text = exported();
    EXPECT_NE(text.find("<s id=\"k1\" v=\"given1\""), std::string::npos);
    EXPECT_NE(text.find("<s id=\"k3\" v=\"given3\" r=\"k0\""), std::string::npos);
    EXPECT_NE(text.find("<s id=\"k2\" v=\"def\""), std::string::npos);
  }
  xmlweave::ReadAhead::SetThreadFrom(threadFrom);
}

// Each way a read value is kept (the first in the item's word, more in a
// block; one equal to its default kept as the default, others as given),
// bound early or after the parse: the list made from them holds each value
// as given or defaulted, and its attributes' ids follow the item's.
TEST_F(Reader, ReadValuesGivenOrDefaultedReadAsTheirList) {
  const uint64_t threadFrom = xmlweave::ReadAhead::ThreadFrom();
  struct Case {
    const char* attributes;
    std::vector<std::string> values;  // n, v, f ("-" for none)
    bool vDefault;
  };
  const std::vector<Case> cases = {
      {"", {"-", "def", "fix"}, true},
      {" n=\"x\"", {"x", "def", "fix"}, true},
      {" v=\"def\" n=\"y\"", {"y", "def", "fix"}, true},
      {" v=\"def\"", {"-", "def", "fix"}, true},
      {" v=\"other\"", {"-", "other", "fix"}, false},
      {" n=\"p\" v=\"q\"", {"p", "q", "fix"}, false},
      {" f=\"fix\" v=\"de\"", {"-", "de", "fix"}, false},
  };
  std::string body;
  for (int round = 0; round < 40; ++round)
    for (const Case& c : cases) body += std::string("<a") + c.attributes + "/>";
  std::ofstream(Path("values.xml")) << "<?xml version=\"1.0\"?><!DOCTYPE d [<!ELEMENT d (a)*><!ELEMENT a EMPTY>"
                                       "<!ATTLIST a n CDATA #IMPLIED v CDATA 'def' f CDATA #FIXED 'fix'>]><d>"
                                    << body << "</d>";
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "early" : "after the parse");
    xmlweave::ReadAhead::SetThreadFrom(early ? 0 : UINT64_MAX);
    ASSERT_TRUE(Open(Path("values.xml"), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
    size_t at = 0;
    for (XMLItem* c = reader_->GetXMLTree()->GetXMLRoot()->GetChildItem(); c; c = c->GetNext(), ++at) {
      const Case& expected = cases[at % cases.size()];
      SCOPED_TRACE(expected.attributes);
      EXPECT_TRUE(c->HasReadValues());
      // A value equal to its default is kept as the default's one shared handle.
      const DTDAttList* defs = XMLItem::AttributeDefinitions(c->GetDTDItem());
      ASSERT_TRUE(defs);
      EXPECT_EQ(c->ReadValue(1) == defs->GetAt(1)->DefaultBytes(), expected.vDefault);
      const int32_t id = c->GetID();
      XMLAttList* list = c->GetAttList();
      ASSERT_TRUE(list);
      ASSERT_EQ(list->CountArrayItems(), 3);
      std::vector<std::string> values;
      for (int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(list->GetAt(k)->GetID(), id + 1 + k);
        Handle v = list->GetAt(k)->GetValue();
        values.push_back(v ? std::string(*v, size_t(GetHandleSize(v))) : "-");
      }
      EXPECT_EQ(values, expected.values);
      EXPECT_EQ(list->GetAt(1)->IsValueDefault(), expected.vDefault);
      EXPECT_EQ(list->GetAt(1)->GetValue() == defs->GetAt(1)->DefaultBytes(), expected.vDefault);
    }
    EXPECT_EQ(at, 40 * cases.size());
  }
  xmlweave::ReadAhead::SetThreadFrom(threadFrom);
}

// A foreign file's ids: the binding numbers the elements in document
// order, each followed by its attributes, and every other item (texts,
// comments, instructions, CDATA, those before and after the root too) is
// numbered after them in document order. Held texts put back as items, the
// lone texts of text-only elements taken into them, mixed content split
// around elements: the rule counted here from the tree itself.
TEST_F(Reader, IdsNumberTheElementsInOrderThenTheOtherItems) {
  const uint64_t threadFrom = xmlweave::ReadAhead::ThreadFrom();
  std::string body;
  for (int i = 0; i < 30; ++i)
    body += "<p" + (i % 3 ? " id=\"p" + std::to_string(i) + "\"" : std::string()) + (i % 4 ? "" : " k=\"given\"") + ">a " +
            std::to_string(i) + " <b c=\"1\">bold</b><![CDATA[<cd>]]> tail<!-- in p --><?pi in?><e n=\"1\"/></p>\n"
            "<p>lone " + std::to_string(i) + "</p><p k=\"x\"></p><t>text</t><t></t>\n"
            "<m><!-- c --><b>x</b><?pi m?><e/></m><p><b>only b</b></p>";
  std::ofstream(Path("ids.xml"))
      << "<?xml version=\"1.0\"?><!DOCTYPE d [<!ELEMENT d (h, (p|t|m)*)><!ELEMENT h (#PCDATA)>"
         "<!ELEMENT p (#PCDATA|b|e)*><!ELEMENT b (#PCDATA)><!ELEMENT t (#PCDATA)><!ELEMENT m (b|e)*>"
         "<!ELEMENT e EMPTY><!ATTLIST p id ID #IMPLIED k CDATA 'def' f CDATA #FIXED 'x'>"
         "<!ATTLIST e n CDATA #IMPLIED><!ATTLIST b c CDATA #IMPLIED>]>\n<!-- before --><?pi before?>\n<d><h>head</h>\n"
      << body << "</d>\n<!-- after --><?pi after?>";
  auto walk = [](XMLItem* top, auto&& f) {
    auto go = [&](auto&& self, XMLItem* item) -> void {
      for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
        f(c);
        self(self, c);
      }
    };
    go(go, top);
  };
  for (const bool early : {false, true}) {
    SCOPED_TRACE(early ? "early" : "after the parse");
    xmlweave::ReadAhead::SetThreadFrom(early ? 0 : UINT64_MAX);
    ASSERT_TRUE(Open(Path("ids.xml"), DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT));
    XMLTree* tree = reader_->GetXMLTree();
    XMLItem* top = tree->GetTopItem();
    EXPECT_EQ(top->GetID(), 0);
    int32_t next = 1;
    std::vector<std::string> want, got;
    int types[5] = {};
    auto line = [](XMLItem* c, int32_t id) {
      return (c->GetItemType() == kXMLElement ? Ascii(c->GetTagName()) : std::to_string(c->GetItemType())) + " #" +
             std::to_string(id);
    };
    walk(top, [&](XMLItem* c) {
      if (c->GetItemType() != kXMLElement) return;
      want.push_back(line(c, next));
      next += 1 + std::max(0, int32_t(c->CountAttributes()));
    });
    walk(top, [&](XMLItem* c) {
      ++types[c->GetItemType() % 5];
      if (c->GetItemType() != kXMLElement) want.push_back(line(c, next++));
    });
    for (const bool elements : {true, false})
      walk(top, [&](XMLItem* c) {
        if ((c->GetItemType() == kXMLElement) == elements) got.push_back(line(c, c->GetID()));
      });
    ASSERT_EQ(got.size(), want.size());
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin());
    EXPECT_TRUE(differ.first == got.end()) << "item " << (differ.first - got.begin()) << ": " << *differ.first
                                           << ", the rule gives " << *differ.second;
    EXPECT_EQ(tree->GetNextUniqueID(), next);
    // The document has every kind of item, the held texts put back among them.
    EXPECT_EQ(types[kXMLElement], 1 + 1 + 30 * 12);
    EXPECT_EQ(types[kXMLPCDATA], 30 * 3);
    EXPECT_EQ(types[kXMLComment], 2 + 30 * 2);
    EXPECT_EQ(types[kXMLPI], 2 + 30 * 2);
    EXPECT_EQ(types[kXMLCDATA], 30);
    // Each element's attributes follow its id.
    walk(top, [&](XMLItem* c) {
      XMLAttList* list = c->GetAttList();
      for (int32_t k = 0; list && k < list->CountArrayItems(); ++k) {
        EXPECT_EQ(list->GetAt(k)->GetID(), c->GetID() + 1 + k);
      }
    });
  }
  xmlweave::ReadAhead::SetThreadFrom(threadFrom);
}

// A foreign file bound while its parse goes on (the parse on a thread of
// its own) against the same file bound after its parse: the same tree, ids,
// binding and attributes, the same set of ID values, the same errors.
TEST_F(Reader, BindingWhileTheParseGoesOnEqualsTheBindingAfterIt) {
  const uint64_t threadFrom = xmlweave::ReadAhead::ThreadFrom();
  struct Opened {
    bool ok = false;
    std::string tree;
    std::vector<std::string> ids;
    std::vector<std::string> errors;
    bool operator==(const Opened& o) const {
      return ok == o.ok && tree == o.tree && ids == o.ids && errors == o.errors;
    }
  };
  auto read = [&](const std::string& path, bool early) {
    xmlweave::ReadAhead::SetThreadFrom(early ? 0 : UINT64_MAX);
    const size_t before = Errors().size();
    Opened o;
    o.ok = Open(path, DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT);
    // The reasons of a refusal, as a user who lets errors show reads them:
    // the parse's first error, then the reader's.
    if (!o.ok) {
      vfhost::DialogStep look{vfhost::DialogStep::Do};
      look.action = [&o](vfhost::Dialog& d) { o.errors.push_back(d.item(ParserErrorHandler::kErrorField)->text); };
      vfhost::dialogs().script(ParserErrorHandler::kDialogID, {look, vfhost::ok()});
      Open(path, DocRead::kOPENF_SURPRESSPROMPT);
    }
    const std::vector<std::string> all = Errors();
    o.errors.insert(o.errors.end(), all.begin() + std::ptrdiff_t(before), all.end());
    if (o.ok) {
      o.tree = Tree();
      const IDValueSet* set = reader_->GetXMLTree()->GetIDREFS();
      for (int32_t i = 0; i < set->CountArrayItems(); ++i) o.ids.push_back(Ascii(set->GetAt(i)));
    }
    return o;
  };
  std::string secs;
  for (int i = 0; i < 1500; ++i)
    secs += "<sec id=\"s" + std::to_string(i) + "\" kind=\"k" + std::to_string(i % 3) + "\">text " +
            std::to_string(i) + " <b>bold</b> and <note ref=\"s" + std::to_string(i / 2) + "\"/> more</sec>" +
            (i % 100 == 0 ? "<!-- c" + std::to_string(i) + " --><?pi " + std::to_string(i) + "?>" : "") + "\n";
  const std::string book = std::string("<?xml version=\"1.0\"?>") + kDoctype + "<book><title>T &amp; U</title>\n" + secs;
  const char kNames[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE b\xC3\xBC" "cher [<!ELEMENT b\xC3\xBC" "cher "
      "(kapitel|\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82)*><!ELEMENT kapitel (#PCDATA)>"
      "<!ELEMENT \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 EMPTY><!ATTLIST kapitel nr ID #REQUIRED s CDATA 'def'"
      " f CDATA #FIXED 'fix'>]><b\xC3\xBC" "cher><kapitel nr=\"k1\">eins</kapitel>"
      "<\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82/><kapitel nr=\"k2\" s=\"x\">zwei</kapitel></b\xC3\xBC" "cher>";
  std::string utf16 = "\xFF\xFE";
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + kDoctype +
                    "<book><title>wide</title><sec id=\"w\">a<b>b</b></sec></book>") {
    utf16 += c;
    utf16 += '\0';
  }
  const struct {
    const char* name;
    std::string bytes;
    bool ok;
  } cases[] = {
      {"book.xml", book + "</book>", true},
      {"text.xml", "<?xml version=\"1.0\"?><!DOCTYPE t [<!ELEMENT t (#PCDATA)>]><t>only text</t>", true},
      {"any.xml",
       "<?xml version=\"1.0\"?><!DOCTYPE doc [<!ELEMENT doc ANY><!ELEMENT a (#PCDATA|a)*><!ELEMENT e EMPTY>]>"
       "<doc>x<a>1<a>2</a></a><e/>y<a/></doc>",
       true},
      {"names.xml", kNames, true},
      {"utf16.xml", utf16, true},
      // Children bound before the parse meets its error: the parse's errors
      // are what the user reads.
      {"late.xml", book + "<title>again</title></book>", false},
      {"cut.xml", book, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(Path(c.name), std::ios::binary) << c.bytes;
    const Opened after = read(Path(c.name), false);
    const Opened early = read(Path(c.name), true);
    EXPECT_EQ(after.ok, c.ok);
    EXPECT_EQ(after.errors.size(), c.ok ? 0u : 2u);
    EXPECT_TRUE(early == after) << early.tree.substr(0, 3000) << "\n--- after the parse:\n" << after.tree.substr(0, 3000);
  }

  // A workspace file is bound as one; one whose instruction the look does
  // not see is bound early, then read again when the instruction comes.
  const std::string root = BookItems(R"(, {"k": "e", "n": "sec", "id": 9, "c": [{"k": "t", "x": "plain", "id": 10}]})");
  const std::string path = Workspace("w.xml", Spec(root, ", \"trli\": 40"));
  const Opened workspace = read(path, false);
  ASSERT_TRUE(workspace.ok);
  EXPECT_TRUE(read(path, true) == workspace);
  DocRead::SetLookFindsNothing(true);
  const Opened again = read(path, true);
  DocRead::SetLookFindsNothing(false);
  EXPECT_TRUE(again == workspace) << again.tree << "\n---\n" << workspace.tree;
  xmlweave::ReadAhead::SetThreadFrom(threadFrom);
}

}  // namespace
