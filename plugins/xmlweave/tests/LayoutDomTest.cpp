// The host's layout DOM: its strings through the host, and a tagged picture
// box filling a "vfl:picture" item from its picture's and its own element.
#include <xercesc/dom/DOM.hpp>

#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "UndoKit.h"
#include "vfhost/LayoutDom.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/KorlanDOM.h"
#include "xmlweave/TCRow.h"

// Runs the plug-in against the layout document that the host hands out and checks what comes back.
// One group makes strings through the host and counts the live ones, so a leaked string shows up.
// The other opens a workspace, turns on the extract flag, makes a picture box current and calls
// TagCurrentPicture on fig; the inserted items are then compared with the box, the host's DOM and
// an exported file. The flag and the current box have to be set before tagging, and a change to
// the model after the DOM was built needs a refresh before it counts.
XERCES_CPP_NAMESPACE_USE

namespace {

using DOMAD::VFString;
using xmltest::Shell;

class HostDomStrings : public xmltest::WorkspaceTest {};

TEST_F(HostDomStrings, CreateCompareJoinAndDisposeThroughTheHost) {
  // The count is compared as a difference, so strings already alive when the test starts do not
  // matter. The inner block ends the locals' lives before the last comparison.
  const size_t before = vfhost::LiveDomStrings();
  {
    const VFString a("caf\x8e");  // Mac Roman e-acute
    EXPECT_EQ(a.GetLength(), 4);
    EXPECT_EQ(std::u16string(a.GetUChar16()), u"caf\u00e9");
    EXPECT_STREQ(a.GetUChar(), "caf\x8e");
    // The length argument cuts d to "caf", which makes it a true prefix of a and so smaller in
    // Compare.
    const VFString b(u"caf\u00e9"), c(L"caf\u00e9"), d("cafe", 3);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == c);
    EXPECT_TRUE(a != d);
    EXPECT_LT(d.Compare(a), 0);
    EXPECT_GT(a.Compare(d), 0);
    // Outside the basic plane a wide character takes two units; Mac Roman shows '?'.
    const VFString wide(L"x\U0001F600");
    EXPECT_EQ(wide.GetLength(), 3);
    EXPECT_STREQ(wide.GetUChar(), "x??");
    // The temporary holding "!" is gone when this statement ends, so it does not add to the count
    // taken below.
    VFString joined = d + VFString(u"!");
    EXPECT_EQ(std::u16string(joined.GetUChar16()), u"caf!");
    // Copied before joined is assigned again: the copy has to go on reading "caf!" while joined
    // turns into a's text.
    VFString copy(joined);
    joined = a;
    EXPECT_EQ(std::u16string(copy.GetUChar16()), u"caf!");
    EXPECT_TRUE(joined == a);
    // The seven are a, b, c, d, wide, joined and copy.
    EXPECT_EQ(vfhost::LiveDomStrings(), before + 7);
  }
  EXPECT_EQ(vfhost::LiveDomStrings(), before);
}

TEST_F(HostDomStrings, NumbersAreWrittenInDecimalAndHostErrorsAreThrown) {
  // The last two values are the limits of a 32-bit integer. The lowest is written as a subtraction
  // because 2147483648 does not fit an int before the minus is applied.
  struct Case {
    long value;
    const char16_t* text;
  } cases[] = {{0, u"0"}, {7, u"7"}, {-42, u"-42"}, {2147483647, u"2147483647"}, {-2147483647 - 1, u"-2147483648"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(std::u16string(AD::FixedToString(107, c.value).GetUChar16()), c.text);
  }
  // The value 1 is as ordinary as those above, so the throw can only come from the first argument.
  // The error arrives as a plain long, the type the next handler catches too.
  EXPECT_THROW(AD::FixedToString(3, 1), long);
  // A surrogate is no character.
  try {
    // A high surrogate with no low one after it. The constructor itself must throw, or FAIL is
    // reached.
    VFString bad(L"\xD800");
    FAIL();
  } catch (long e) {
    EXPECT_EQ(e, -50);
  }
}

// fig holds text and a picture element; a container of the box's
// attributes is required in it. "keep" and "label" are what the host's
// elements lack. The prefix is declared for the outside validators.
const char kPictureSource[] =
    "<?xml version=\"1.0\"?>"
    "<!DOCTYPE doc [<!ELEMENT doc (fig)><!ATTLIST doc xmlns:vfl CDATA #FIXED \"urn:vfl\">"
    "<!ELEMENT fig (#PCDATA|vfl:picture)*>"
    "<!ELEMENT vfl:picture (container)>"
    "<!ATTLIST vfl:picture fileName CDATA #IMPLIED filePath CDATA #IMPLIED keep CDATA #IMPLIED>"
    "<!ELEMENT container EMPTY>"
    "<!ATTLIST container ID CDATA #IMPLIED top CDATA #IMPLIED label CDATA #IMPLIED>]>"
    "<doc><fig/></doc>";

// Holds the workspace under test, its fig item and the helpers that read items back. Tests call
// OpenFig first, since it sets both doc_ and fig_.
class PictureElement : public xmltest::WorkspaceTest {
 protected:
  // The workspace saved as standalone XML: what xmllint and SAXCount say.
  void ExpectValidExport() {
    const std::string hfs = Hfs("export.xml");
    // A Pascal string: the length goes in byte 0 and the characters follow, so a 20-byte path
    // fills full[1] to full[20]. The path may have at most 255 bytes, both for the length byte and
    // for the buffer.
    uint8_t full[256] = {uint8_t(hfs.size())};
    std::memcpy(full + 1, hfs.data(), hfs.size());
    ADSaveXwsInfo info(full, 121, ADSaveXwsInfo::kToPath | ADSaveXwsInfo::kStandalone, 1);
    DocSave save;
    short used = 121;
    // A fatal failure leaves only this helper; the calling test carries on after it.
    ASSERT_EQ(save.Save(doc_, 0, used, &info), 0) << info.result;
    const std::string file = disk() + "/Documents/export.xml";
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The text is searched as well because fig may be empty under its DTD: an export that lost the
    // picture would still validate.
    EXPECT_NE(text.find("<vfl:picture"), std::string::npos) << text;
    EXPECT_NE(text.find("<container"), std::string::npos) << text;
    for (const std::string& check : {"xmllint --valid --noout '" + file + "'", "SAXCount -v=always '" + file + "'"}) {
      // Starts at -1 so that a command which never ran cannot pass for a success.
      int rc = -1;
      const std::string said = Shell(check, &rc);
      EXPECT_EQ(rc, 0) << check << ": " << said;
      // The cut word matches both "Error" and "error". The output is searched besides the exit
      // status, so a reported error counts even when the tool returns 0.
      EXPECT_EQ(said.find("rror"), std::string::npos) << check << ": " << said;
    }
  }
  // The base class goes first because layout_ is used here. Pages 1 and 2 are the ones the tests
  // put their boxes on.
  void SetUp() override {
    WorkspaceTest::SetUp();
    model().addPages(*layout_, {1, 2});
  }
  // The counter gives each workspace a file name of its own, w1.xml, then w2.xml, so a test can
  // open several in a loop. An earlier workspace is not closed here; loops close theirs at the end
  // of each pass.
  Doc* OpenFig(const char* source = kPictureSource) {
    doc_ = Open(source, "w" + std::to_string(++opened_) + ".xml");
    fig_ = Child(doc_->GetXML()->GetXMLRoot(), 0);
    return doc_;
  }
  // Makes a filled picture box and leaves it current, which is how TagCurrentPicture finds it. The
  // first frame value is 16.16 fixed point: 10 << 16 is the "10" expected later as the container's
  // top.
  vfhost::Box& Picture(const std::string& path, int16_t page) {
    vfhost::Box& b = model().addPictureBox(*layout_, 0, page);
    b.picture = 1;
    b.pictureData = 1;
    b.pictureFile = path;
    b.frame[0] = 10 << 16;
    model().currentBox = b.ref;
    return b;
  }
  // Looks at direct children only and returns the first match. A null parent gives null, so calls
  // can be nested.
  static XMLItem* Named(XMLItem* parent, const std::string& name) {
    for (XMLItem* c = parent ? parent->GetChildItem() : nullptr; c; c = c->GetNext())
      if (c->GetItemType() == kXMLElement && Name(c) == name) return c;
    return nullptr;
  }
  // The converted name comes as a Pascal string in a buffer the caller frees: byte 0 is the length
  // and the characters start at byte 1.
  static std::string Name(XMLItem* item) {
    std::unique_ptr<uint16_t[]> p(item->GetTagName()->GetInEncoding(52));
    auto* b = reinterpret_cast<const uint8_t*>(p.get());
    return std::string(reinterpret_cast<const char*>(b + 1), b[0]);
  }
  // Returns null both for an item without an attribute list and for a name not in the list.
  static XMLAttribute* Attribute(XMLItem* item, const std::string& name) {
    XMLAttList* list = item->getXMLAttList();
    for (int32_t i = 0; list && i < list->CountArrayItems(); ++i) {
      std::unique_ptr<uint16_t[]> p(list->GetAt(i)->GetName()->GetInEncoding(52));
      auto* b = reinterpret_cast<const uint8_t*>(p.get());
      if (std::string(reinterpret_cast<const char*>(b + 1), b[0]) == name) return list->GetAt(i);
    }
    return nullptr;
  }
  // "(none)" keeps a missing attribute apart from one that is there but empty, which the tests
  // expect for attributes the host lacks.
  static std::string Value(XMLItem* item, const std::string& name) {
    XMLAttribute* a = Attribute(item, name);
    return a ? Bytes(a->GetValue()) : "(none)";
  }
  // Reads the text held in the attribute's tree row, not the attribute's value, so a value that
  // was set without updating its row is noticed. The attribute must exist. A cell without text
  // reads as empty.
  std::string Shown(XMLItem* item, const std::string& name) {
    auto* row = reinterpret_cast<TCRow*>(Attribute(item, name)->GetAuxData());
    if (!row) return "(no row)";
    auto* cell = static_cast<TCColumnString*>(row->GetColumn(doc_->GetTagContentStrID()));
    const unsigned char* t = cell->mText;
    return t ? std::string(reinterpret_cast<const char*>(t + 1), t[0]) : std::string();
  }

  Doc* doc_ = nullptr;
  XMLItem* fig_ = nullptr;
  int opened_ = 0;
};

// The host's document goes when the host ends the plug-in; the plug-in,
// once ended, holds no pointer to it and asks the host anew.
TEST_F(PictureElement, AnEndedPluginAsksForTheHostsNewDocument) {
  OpenFig();
  doc_->SetExtractPictAttributesFlag(1);
  Picture("Disk:Pictures:cat.tif", 2);
  // Tagging with the flag on makes the plug-in use the host's DOM before the host quits; otherwise
  // there would be no earlier document to forget.
  ASSERT_EQ(doc_->TagCurrentPicture(fig_), 1);
  // The workspace belongs to the plug-in that is about to end, so the pointer is dropped first.
  doc_ = nullptr;
  vfhost::host().quit();
  vfhost::InstallLayoutDom();
  xercesc::DOMElement* root = nullptr;
  KorlanDOMUtilities::VFLDOMDoc::GetDocumentElement(root);
  ASSERT_NE(root, nullptr);
  // Comparing the owner with the document installed just now tells the new root from one kept from
  // before the quit.
  EXPECT_EQ(root->getOwnerDocument(), vfhost::LayoutDocument());
  EXPECT_TRUE(xercesc::XMLString::equals(root->getTagName(), u"FLDOM"));
}

TEST_F(PictureElement, ThePictureAndTheBoxFillTheNewItemWhereTheHostHasTheAttribute) {
  OpenFig();
  doc_->SetExtractPictAttributesFlag(1);
  vfhost::Box& b = Picture("Disk:Pictures:cat.tif", 2);
  ASSERT_EQ(doc_->TagCurrentPicture(fig_), 1);
  // The picture element comes first, before the text child with the file name.
  XMLItem* picture = fig_->GetChildItem();
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(Name(picture), "vfl:picture");
  ASSERT_NE(picture->GetNext(), nullptr);
  EXPECT_EQ(Bytes(picture->GetNext()->GetTagContent()), "cat.tif");
  // The tree's rows have to follow the same order as the items.
  EXPECT_EQ(RowItems(fig_).front(), picture);
  EXPECT_EQ(Value(picture, "fileName"), "cat.tif");
  EXPECT_EQ(Value(picture, "filePath"), "Disk:Pictures:cat.tif");
  EXPECT_EQ(Shown(picture, "filePath"), "Disk:Pictures:cat.tif");
  // Declared in the DTD but unknown to the host: the attribute is made and left empty in both
  // value and row, not omitted.
  EXPECT_EQ(Value(picture, "keep"), "");
  EXPECT_EQ(Shown(picture, "keep"), "");
  XMLItem* container = Named(picture, "container");
  ASSERT_NE(container, nullptr);
  // The container takes its values from the box, while fileName and filePath above come from the
  // picture.
  EXPECT_EQ(Value(container, "ID"), std::to_string(b.uniqueId));
  EXPECT_EQ(Value(container, "top"), "10");
  EXPECT_EQ(Shown(container, "top"), "10");
  EXPECT_EQ(Value(container, "label"), "");
  EXPECT_TRUE(doc_->IsContentDirty());
  ExpectValidExport();
}

// The replacement handler captures nothing, so each case passes its answer through this variable.
bool sHostSaysMaster = false;

TEST_F(PictureElement, AMasterPageBoxIsLookedUpUnderTheMasterSpreads) {
  // The host's DOM puts a box under the spreads its model says; the
  // plug-in looks where admaster 4682 says.
  struct Case {
    // The box is found only when both sides agree. With {true, false} it stands under the master
    // spreads while the plug-in searches the ordinary ones, and the ID stays empty.
    bool onMaster, hostSaysMaster, filled;
  } cases[] = {{false, false, true}, {true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.onMaster << c.hostSaysMaster);
    OpenFig();
    doc_->SetExtractPictAttributesFlag(1);
    vfhost::Box& b = Picture("Disk:Pictures:dog.tif", 1);
    b.onMaster = c.onMaster;
    // onMaster was changed after the box was made, so the DOM is rebuilt to move the box before
    // tagging reads it.
    vfhost::RefreshLayoutDocument();
    sHostSaysMaster = c.hostSaysMaster;
    vfhost::host().override<ad::G_admaster, 4682>([](int32_t, int32_t) { return uint8_t(sHostSaysMaster); });
    ASSERT_EQ(doc_->TagCurrentPicture(fig_), 1);
    XMLItem* container = Named(Named(fig_, "vfl:picture"), "container");
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(Value(container, "ID"), c.filled ? std::to_string(b.uniqueId) : "");
    // The picture itself is found either way.
    EXPECT_EQ(Value(Named(fig_, "vfl:picture"), "fileName"), "dog.tif");
    doc_->Close(Doc::kCloseNoAsk);
  }
}

TEST_F(PictureElement, ABoxInNoPictureRuleStillGetsItsItemsUnfilled) {
  OpenFig();
  doc_->SetExtractPictAttributesFlag(1);
  Picture("Disk:Pictures:cat.tif", 1);
  // The host's design rules forget the box.
  DOMNodeList* rules = vfhost::LayoutDocument()->getElementsByTagName(u"pictureRule");
  ASSERT_EQ(rules->getLength(), 1u);
  // The node list is live and loses the rule on removal, so the node is fetched first. removeChild
  // hands the detached node to the caller, who releases it.
  DOMNode* rule = rules->item(0);
  rule->getParentNode()->removeChild(rule)->release();
  // Cleared here so that the dirty state checked at the end comes from tagging.
  doc_->CleanDoc();
  ASSERT_EQ(doc_->TagCurrentPicture(fig_), 1);
  XMLItem* picture = Named(fig_, "vfl:picture");
  ASSERT_NE(picture, nullptr);
  // Without the rule even the picture's own attributes stay empty, unlike the master page case,
  // where only the box is missed.
  EXPECT_EQ(Value(picture, "fileName"), "");
  XMLItem* container = Named(picture, "container");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(Value(container, "ID"), "");
  EXPECT_TRUE(doc_->IsContentDirty());
  ExpectValidExport();
}

TEST_F(PictureElement, AnyOtherChildTakesThePicturesFirstDescendantOfItsName) {
  OpenFig("<?xml version=\"1.0\"?>"
          "<!DOCTYPE doc [<!ELEMENT doc (fig)><!ELEMENT fig (#PCDATA|vfl:picture)*>"
          "<!ELEMENT vfl:picture (file, container)><!ELEMENT file EMPTY><!ATTLIST file kind CDATA #IMPLIED>"
          "<!ELEMENT container EMPTY><!ATTLIST container ID CDATA #IMPLIED>]><doc><fig/></doc>");
  doc_->SetExtractPictAttributesFlag(1);
  vfhost::Box& b = Picture("Disk:Pictures:cat.tif", 1);
  // The host's picture element gets a nested "file" element.
  DOMDocument* dom = vfhost::LayoutDocument();
  auto* picture = static_cast<DOMElement*>(dom->getElementsByTagName(u"picture")->item(0));
  // The wrapper puts "file" two levels below the picture, so a search of direct children alone
  // would miss it.
  DOMElement* wrapper = dom->createElement(u"variant");
  DOMElement* file = dom->createElement(u"file");
  file->setAttribute(u"kind", u"TIFF");
  // appendChild returns the node it added, so the second call nests file inside the wrapper.
  picture->appendChild(wrapper)->appendChild(file);
  ASSERT_EQ(doc_->TagCurrentPicture(fig_), 1);
  XMLItem* item = Named(fig_, "vfl:picture");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(Value(Named(item, "file"), "kind"), "TIFF");
  // The container is still filled from the box, not from a descendant of the picture.
  EXPECT_EQ(Value(Named(item, "container"), "ID"), std::to_string(b.uniqueId));
}

TEST_F(PictureElement, WithoutThePictureElementOrTheFlagNothingIsInserted) {
  // Either condition alone is enough to stop the insertion: the first case has the declaration but
  // no flag, the second the flag but no vfl:picture in its DTD.
  struct Case {
    const char* source;
    uint8_t flag;
  } cases[] = {
      {kPictureSource, 0},
      {"<?xml version=\"1.0\"?><!DOCTYPE doc [<!ELEMENT doc (fig)><!ELEMENT fig (#PCDATA|pic)*>"
       "<!ELEMENT pic EMPTY><!ATTLIST pic fileName CDATA #IMPLIED>]><doc><fig/></doc>",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flag));
    OpenFig(c.source);
    doc_->SetExtractPictAttributesFlag(c.flag);
    Picture("Disk:Pictures:cat.tif", 1);
    ASSERT_EQ(doc_->TagCurrentPicture(fig_), 1);
    const std::vector<XMLItem*> children = Children(fig_);
    // Fatal, because the checks below index the first child. The plain text with the file name is
    // still inserted.
    ASSERT_EQ(children.size(), 1u);
    EXPECT_TRUE(children[0]->IsPCDATA());
    EXPECT_EQ(Bytes(children[0]->GetTagContent()), "cat.tif");
    doc_->Close(Doc::kCloseNoAsk);
  }
}

}  // namespace
