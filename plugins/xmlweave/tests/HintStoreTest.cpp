// The tagging rules written into the application instruction and read back
// through the rule constructors, and their preference records.
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/HandlerBase.hpp>

#include <cstring>

#include "DTDKit.h"
#include "support/BytesArray.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/Hints.h"
#include "xmlweave/XMLExport.h"

namespace {

XERCES_CPP_NAMESPACE_USE

// The rules between the declaration and the DOCTYPE of a buffer export.
class RulesExport : public XMLExport {
 public:
  RulesExport(XMLTree* tree, DTDHint* rules) : XMLExport(tree, 121, 0, 0, 0), rules_(rules) {}
  // Puts the rules where the export writes its header data, so their text lands in the export
  // buffer and Write can cut it out from there.
  void WriteHeaderData() override { rules_->MakePI(nullptr); }

 private:
  DTDHint* rules_;
};

// The element dispatch of the reader of the application instruction.
class RuleReader : public HandlerBase {
 public:
  explicit RuleReader(DTDTree* tree) : tree_(tree) {}
  // Parser events come in document order, so a set is open before its hints and a hint before its
  // rules. set_ and hint_ point at the latest one started; the next start tag of the kind replaces
  // them, and no end tag has to be watched.
  void startElement(const XMLCh* const name, AttributeList& list) override {
    // wchar2long packs a four letter name into one number, first letter highest: d h n t are 0x64
    // 0x68 0x6E 0x74, which gives 0x64686E74.
    switch (DocRead::wchar2long(name)) {
      case 0x64686E74: rules = std::make_unique<DTDHint>(tree_, list); break;  // dhnt
      case 0x68736574:                                                          // hset
        set_ = new HintSet(tree_, list);
        rules->AddSet(set_, nullptr);
        break;
      case 0x68696E74:  // hint
        hint_ = new Hint(tree_, list);
        // The constructor looks the element up in the tree, and the result decides who owns the
        // hint. A hint without an element must stay alive for now, because the rule elements
        // inside it still go to hint_.
        if (hint_->GetDTDElement()) {
          set_->AddHint(hint_);
        } else {
          dropped_.reset(hint_);  // a name the DTD lacks: dropped with its rules
        }
        break;
      case 0x68726172: hint_->AddRule(new ArticleHint(hint_, list)); break;  // hrar
      case 0x68727478: hint_->AddRule(new TextBoxHint(hint_, list)); break;  // hrtx
      case 0x68727063: hint_->AddRule(new PictBoxHint(hint_, list)); break;  // hrpc
      case 0x6872636F: hint_->AddRule(new ContentHint(hint_, list)); break;  // hrco
      default: break;
    }
  }
  // Read moves this out before the reader goes; it stays null when no dhnt element was met.
  std::unique_ptr<DTDHint> rules;

 private:
  DTDTree* tree_;
  HintSet* set_ = nullptr;
  Hint* hint_ = nullptr;
  // Holds one dropped hint at a time. A second one deletes the first, by which time hint_ already
  // points at the new hint.
  std::unique_ptr<Hint> dropped_;
};

class HintStore : public xmltest::DTDTest {
 protected:
  void SetUp() override {
    DTDTest::SetUp();
    dtd_ = Load("<!ELEMENT doc (p*)><!ELEMENT p (#PCDATA)>");
    ASSERT_TRUE(dtd_);
  }
  // Runs a buffer export with the rules in its header and returns the text from the dhnt start tag
  // through its end tag, or an empty string when either is absent.
  std::string Write(DTDHint& rules) {
    XMLTree tree(dtd_.get());
    RulesExport e(&tree, &rules);
    Handle h = e.GetExportHandle();
    EXPECT_TRUE(h);
    if (!h) return {};
    std::string s(*h);
    DisposeHandle(h);
    const size_t a = s.find("<dhnt"), b = s.find("</dhnt>");
    // The 7 is the length of the end tag, which belongs to the result: with 16 characters of start
    // tag before it, the rules without sets give 16 + 7 = 23 characters.
    return a == std::string::npos || b == std::string::npos ? std::string() : s.substr(a, b + 7 - a);
  }
  // Parses a fragment on its own, with the hints' element names looked up in dtd_ as it stands at
  // the call. That is why a test can swap dtd_ to read the same text against another DTD.
  std::unique_ptr<DTDHint> Read(const std::string& fragment) {
    SAXParser parser;
    RuleReader reader(dtd_.get());
    parser.setDocumentHandler(&reader);
    MemBufInputSource in(reinterpret_cast<const XMLByte*>(fragment.data()), fragment.size(), "rules");
    parser.parse(in);
    EXPECT_EQ(parser.getErrorCount(), 0u) << fragment;
    // The reader is a local, so its rules have to be moved out of the member to outlive it.
    return std::move(reader.rules);
  }
  // One rule in a hint of p, in one set.
  std::unique_ptr<DTDHint> With(HintRule* rule) {
    auto rules = std::make_unique<DTDHint>();
    auto* set = new HintSet;
    // Names are Pascal strings: a length byte, here 4, and then the characters.
    set->SetName(reinterpret_cast<const uint8_t*>("\4Main"));
    rules->AddSet(set, nullptr);
    // Without this the default set id stays -2; with it the written text starts with dhst="0".
    rules->SetDefHintSetID(0);
    auto* hint = new Hint(Elem(*dtd_, "p"));
    set->AddHint(hint);
    hint->AddRule(rule);
    return rules;
  }
  static HintRule* Only(DTDHint& rules) { return rules.GetAt(0)->GetAt(0)->GetAt(0); }
  // Takes the length from the handle, because the records hold zero bytes that would end a C
  // string early.
  static std::string Bytes(Handle h) { return std::string(*h, size_t(GetHandleSize(h))); }
  static std::string Saved(const HintRule& r) {
    Handle h = r.SavePrefs(nullptr);
    std::string s = Bytes(h);
    DisposeHandle(h);
    return s;
  }
  // Reads n bytes as a number with the high byte first: 0x12 0x34 gives 0x1234. The cast to
  // uint8_t matters for bytes from 0x80 up, which would otherwise be sign extended where char is
  // signed and spoil the higher bits.
  static uint32_t BE(const std::string& s, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(s[at + size_t(i)]);
    return v;
  }
  // The blocks of a preference record, by the test's own reading.
  static std::vector<std::string> Blocks(const std::string& record) {
    // A record is a row of blocks, each a four byte length and then that many bytes. A first block
    // of 2 bytes takes bytes 0 to 5, so the next length is read at 6. Fewer than four bytes left
    // at the end stop the loop.
    std::vector<std::string> out;
    for (size_t at = 0; at + 4 <= record.size();) {
      const uint32_t n = BE(record, at, 4);
      out.push_back(record.substr(at + 4, n));
      at += 4 + n;
    }
    return out;
  }
  static Handle H(const std::string& s) {
    Handle h = nullptr;
    EXPECT_EQ(PtrToHand(s.data(), &h, Size(s.size())), noErr);
    return h;
  }

  // Hints point at elements of this tree, so it has to stay alive while rules made from it are in
  // use.
  std::unique_ptr<DTDTree> dtd_;
};

TEST_F(HintStore, RulesWithoutSets) {
  DTDHint rules;
  // The default set id is written even when nothing was set, and the element keeps its separate
  // end tag.
  EXPECT_EQ(Write(rules), "<dhnt dhst=\"-2\"></dhnt>");
}

TEST_F(HintStore, RulesRoundTripThroughTheFileForm) {
  auto* text = new TextBoxHint;
  // The largest value of the byte is written as -1 and must come back as 255, which checks both
  // directions of the conversion.
  text->mKind = 255;
  // Five bytes are copied, the length byte and four characters. The ampersand and the less-than
  // sign need escaping in the attribute.
  std::memcpy(text->mName, "\4B&<x", 5);
  auto rules = With(text);
  auto* picture = new PictBoxHint;
  picture->mKind = 3;
  std::memcpy(picture->mName, "\3pic", 4);
  rules->GetAt(0)->GetAt(0)->AddRule(picture);
  auto* empty = new PictBoxHint;
  // A file name that exists but has no characters differs from none at all: this rule is written
  // with hrpa="", the one before without the attribute, and reading must give an empty string and
  // a null pointer again.
  empty->mFileName = new U16String(uint8_t(0), int16_t(52));
  rules->GetAt(0)->GetAt(0)->AddRule(empty);
  auto* content = new ContentHint;
  content->mContentTypes.bits = kStyleSheetCriterion | kTypeStyleCriterion;
  std::memcpy(content->mStyleSheetName, "\6Normal", 7);
  // Each state takes two bits from the top down, so state 1 with value 2 sets 0x80 in the first
  // byte. As a 32 bit number that is 2147483648, the hrct value expected below.
  content->mTypeStyle.SetState(1, 2);  // plain: not tested
  content->mColour = {65535, 1, 2};
  // The size has its whole part in the upper 16 bits, so 12 is stored as 786432.
  content->mSize = 12 << 16;
  // A weight set by hand goes out as hrcw and must come back as 7 instead of being computed from
  // the criteria.
  content->SetWeight(7);
  rules->GetAt(0)->GetAt(0)->AddRule(content);
  auto* article = new ArticleHint;
  article->mKind = 200;
  rules->GetAt(0)->GetAt(0)->AddRule(article);
  // A hint of an element the reading DTD lacks is dropped.
  auto* stray = new Hint(Elem(*dtd_, "doc"));
  // This DTD declares doc, so the first reading keeps the hint and the set counts two. The text
  // for the second reading is cut off before it.
  rules->GetAt(0)->AddHint(stray);
  stray->AddRule(new ArticleHint);

  const std::string written = Write(*rules);
  // The three start tags are 15, 18 and 15 characters long, 48 together.
  EXPECT_EQ(written.substr(0, 48), "<dhnt dhst=\"0\"><hset hsnm=\"Main\"><hint hien=\"p\">");
  EXPECT_NE(written.find("<hrtx hrtt=\"-1\" hrtn=\"B&amp;&lt;x\" hrte=\"0\"></hrtx>"), std::string::npos) << written;
  EXPECT_NE(written.find("<hrpc hrpt=\"3\" hrpn=\"pic\" hrpe=\"0\"></hrpc>"), std::string::npos) << written;
  EXPECT_NE(written.find("hrpa=\"\""), std::string::npos) << written;
  EXPECT_NE(written.find(" hrct=\"2147483648\" hrcl=\"-1\" hrcw=\"7\"></hrco>"), std::string::npos) << written;

  // Cutting before the second hint also removes the end tags of the set and the rules; they are
  // put back so the text stays well formed.
  const std::string reread = written.substr(0, written.find("<hint hien=\"doc\"")) + "</hset></dhnt>";
  auto back = Read(written);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetDefHintSetID(), 0);
  ASSERT_EQ(back->CountArrayItems(), 1);
  HintSet* set = back->GetAt(0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(set->GetName() + 1), set->GetName()[0]), "Main");
  ASSERT_EQ(set->CountArrayItems(), 2);  // the stray hint kept: doc is in this DTD
  Hint* hint = set->GetAt(0);
  EXPECT_EQ(hint->GetDTDElement(), Elem(*dtd_, "p"));
  // The rules come back in the order they were added, which the casts by index below depend on.
  ASSERT_EQ(hint->CountArrayItems(), 5);
  auto* t = static_cast<TextBoxHint*>(hint->GetAt(0));
  EXPECT_EQ(t->mKind, 255);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(t->mName + 1), t->mName[0]), "B&<x");
  // The pointer from a rule to its hint is not in the text; it has to be set up again on reading.
  EXPECT_EQ(t->GetHint(), hint);
  auto* p = static_cast<PictBoxHint*>(hint->GetAt(1));
  EXPECT_EQ(p->mFileName, nullptr);
  auto* e = static_cast<PictBoxHint*>(hint->GetAt(2));
  ASSERT_TRUE(e->mFileName);
  EXPECT_EQ(e->mFileName->Len(), 0);
  auto* c = static_cast<ContentHint*>(hint->GetAt(3));
  EXPECT_EQ(std::memcmp(c->mTypeStyle.bytes, content->mTypeStyle.bytes, 4), 0);
  EXPECT_GE(uint32_t(c->mTypeStyle.bytes[0]) << 24, 0x80000000u);
  EXPECT_EQ(c->mColour.red, 65535);
  EXPECT_EQ(c->mSize, 12 << 16);
  EXPECT_EQ(c->GetWeight(), 7);
  EXPECT_EQ(static_cast<ArticleHint*>(hint->GetAt(4))->mKind, 200);

  // A DTD without the hint's element drops the hint and its rules.
  auto other = Load("<!ELEMENT q EMPTY>");
  ASSERT_TRUE(other);
  // Read looks names up in dtd_, so the other tree takes its place for one call. It is swapped
  // back before the assertion, so that a failure there leaves the fixture with its own tree.
  dtd_.swap(other);
  auto none = Read(reread);
  dtd_.swap(other);
  ASSERT_TRUE(none);
  // The set itself survives; what goes is the hint whose element is missing.
  EXPECT_EQ(none->GetAt(0)->CountArrayItems(), 0);
}

TEST_F(HintStore, ContentAttributesAreMaskedOnReading) {
  auto rules = Read(
      "<dhnt dhst=\"x\"><hset hsnm=\"S\"><hint hien=\"p\">"
      "<hrco hrcu=\"65535\" hrct=\"4294967295\" hrcw=\"-1\" hrci=\"no\"></hrco>"
      "<hrco hrcu=\"32768\" hrcw=\"5\"></hrco></hint></hset></dhnt>");
  ASSERT_TRUE(rules);
  EXPECT_EQ(rules->GetDefHintSetID(), 0);  // not a number: 0
  Hint* hint = rules->GetAt(0)->GetAt(0);
  auto* c = static_cast<ContentHint*>(hint->GetAt(0));
  // 65535 is 0xFFFF; the nine low bits are cleared and the seven high ones stay, giving 0xFE00.
  EXPECT_EQ(c->mContentTypes.bits, 0xFE00);
  // Thirteen states of two bits use 26 of the 32 bits. The six left over are cleared, so the last
  // byte goes from 0xFF to 0xC0.
  EXPECT_EQ(c->mTypeStyle.bytes[3], 0xC0);  // the low six bits cleared
  EXPECT_EQ(c->mSize, 0);
  ContentHint fresh;
  // A second rule with the same criteria and states computes its own weight, so the comparison
  // needs no number written into the test.
  fresh.mContentTypes.bits = 0xFE00;
  std::memcpy(fresh.mTypeStyle.bytes, c->mTypeStyle.bytes, 4);
  EXPECT_EQ(c->GetWeight(), fresh.GetWeight());  // -1: computed on first use
  EXPECT_EQ(static_cast<ContentHint*>(hint->GetAt(1))->GetWeight(), 5);
}

TEST_F(HintStore, PreferenceRecords) {
  Hint owner(Elem(*dtd_, "p"));
  ArticleHint a;
  a.mKind = 4;
  a.mNameLanguage = 3;
  std::memcpy(a.mName, "\3art", 4);
  TextBoxHint t;
  t.mKind = 9;
  std::memcpy(t.mName, "\2tb", 3);
  PictBoxHint p;
  std::memcpy(p.mName, "\2pb", 3);
  p.mFileName = new U16String(reinterpret_cast<const uint8_t*>("\5a.png"), U16String::kDefault);
  ContentHint c;
  c.mContentTypes.bits = 0x8800;
  std::memcpy(c.mStyleSheetName, "\2SS", 3);
  c.mStyleSheetLanguage = 3;
  std::memcpy(c.mColourName, "\3Red", 4);
  c.mColourLanguage = 5;
  c.mColour = {0x1234, 0x5678, 0x9ABC};
  c.mFont = 16384;
  c.mSize = 0x000C0000;
  c.mTypeStyle.bytes[0] = 0x80;
  c.mSpare = -2;
  c.mParagraphBreak = 1;
  struct Row {
    HintRule* rule;
    size_t size;
  } rows[] = {{&a, 266}, {&t, 60}, {&p, 60}, {&c, 160}};
  // Checks what the four records share: a base block holding the two byte number 1, and then a
  // block whose size is fixed for the kind of rule.
  for (const Row& r : rows) {
    Handle h = r.rule->SavePrefs(nullptr);
    ASSERT_TRUE(h);
    const std::vector<std::string> blocks = Blocks(Bytes(h));
    DisposeHandle(h);
    ASSERT_GE(blocks.size(), 2u);
    // The length is given because the literal begins with a zero byte and would otherwise make an
    // empty string.
    EXPECT_EQ(blocks[0], std::string("\0\1", 2));
    EXPECT_EQ(blocks[1].size(), r.size);
  }
  std::vector<std::string> b = Blocks(Saved(a));
  EXPECT_EQ(BE(b[1], 0, 2), 1u);
  EXPECT_EQ(uint8_t(b[1][2]), 4);
  EXPECT_EQ(BE(b[1], 4, 2), 3u);
  EXPECT_EQ(b[1].substr(9, 4), "\3art");
  b = Blocks(Saved(t));
  EXPECT_EQ(b[1].substr(9, 3), "\2tb");
  EXPECT_EQ(uint8_t(b[1][2]), 9);
  b = Blocks(Saved(p));
  // The picture rule's record has a block after its fixed fields, and the file name is expected
  // back when the record is read below.
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(b[1].substr(6, 3), "\2pb");
  b = Blocks(Saved(c));
  const std::string& k = b[1];
  // Content blocks carry version 2, while the article block above carries 1. Each name field takes
  // 64 bytes: the style sheet name from 4 to 67, its language at 68, the colour name from 72 to
  // 135, its language at 136.
  EXPECT_EQ(BE(k, 0, 2), 2u);
  EXPECT_EQ(BE(k, 2, 2), 0x8800u);
  EXPECT_EQ(k.substr(4, 3), "\2SS");
  EXPECT_EQ(BE(k, 68, 2), 3u);
  EXPECT_EQ(k[71], 1);
  EXPECT_EQ(k.substr(72, 4), "\3Red");
  EXPECT_EQ(BE(k, 136, 2), 5u);
  EXPECT_EQ(BE(k, 138, 2), 0x1234u);
  EXPECT_EQ(BE(k, 142, 2), 0x9ABCu);
  EXPECT_EQ(BE(k, 144, 2), 16384u);
  EXPECT_EQ(BE(k, 148, 4), 0x000C0000u);
  EXPECT_EQ(BE(k, 152, 4), 0x80000000u);
  // A negative value is stored in two's complement, so -2 reads as 0xFFFE.
  EXPECT_EQ(BE(k, 156, 2), 0xFFFEu);

  // Read back: every field, the owner from the base block.
  ContentHint c2;
  c2.ReadPrefs(c.SavePrefs(nullptr), &owner);
  EXPECT_EQ(c2.GetHint(), &owner);
  EXPECT_EQ(std::memcmp(c2.mColourName, "\3Red", 4), 0);
  EXPECT_EQ(c2.mColour.blue, 0x9ABC);
  EXPECT_EQ(c2.mSpare, -2);
  PictBoxHint p2;
  p2.ReadPrefs(p.SavePrefs(nullptr), &owner);
  ASSERT_TRUE(p2.mFileName);
  // Compares the characters, since the two rules hold separate string objects.
  EXPECT_TRUE(*p2.mFileName == *p.mFileName);

  // Version 1 content blocks: no colour name, its language the style sheet's.
  std::string v1(90, '\0');
  v1[1] = 1;
  v1[3] = char(0x80);
  v1.replace(4, 3, "\2SS");
  v1[69] = 7;
  // Sets the high byte of the red value, hence 0x1100 below; the 3 at 79 is the low byte of the
  // font.
  v1[72] = 0x11;
  v1[79] = 3;
  // Puts the record together by hand: length 2 and the base block, then length 90 and the content
  // block, 100 bytes in all. The length fits the single char because it is below 256.
  std::string record = std::string("\0\0\0\2\0\1", 6) + std::string("\0\0\0", 3) + char(v1.size()) + v1;
  ContentHint c1;
  c1.ReadPrefs(H(record), &owner);
  EXPECT_EQ(c1.mColourName[0], 0);
  EXPECT_EQ(c1.mColourLanguage, 7);
  EXPECT_EQ(c1.mColour.red, 0x1100);
  EXPECT_EQ(c1.mFont, 3);
  // Version 3: error 23, nothing changed.
  std::string v3 = v1;
  v3[1] = 3;
  record = std::string("\0\0\0\2\0\1", 6) + std::string("\0\0\0", 3) + char(v3.size()) + v3;
  // The count before the call is kept, so the check sees just the report that this reading adds.
  const size_t reports = vfhost::host().errorReports().size();
  ContentHint c3;
  c3.ReadPrefs(H(record), &owner);
  EXPECT_EQ(vfhost::host().errorReports().size(), reports + 1);
  EXPECT_EQ(c3.mContentTypes.bits, 0);
}

}  // namespace
