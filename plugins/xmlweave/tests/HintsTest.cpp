// The tagging rules model: weights, matching against the host's text
// attributes, copies, set names and message tokens, and the choice of a
// DTD for new rules.
#include <cstring>

#include "DTDKit.h"
#include "ErrorTextKit.h"
#include "carbonlite/Script.h"
#include "vfhost/Dialogs.h"
#include "xmlweave/Hints.h"

namespace {

using vfhost::host;
using vfhost::model;

std::string S(const uint8_t* p) { return std::string(cl::PView(p)); }
// Gets a bare pointer and no capacity, so the caller's buffer must have room for the length byte
// and the whole text.
void P(uint8_t* dst, const std::string& s) { cl::PSet(dst, s); }

class HintsModel : public xmltest::DTDTest {};

TEST_F(HintsModel, WeightsFollowTheCriteria) {
  // A character style sheet gives 300 and a paragraph one 100. Colour and type style each add 30
  // to a sheet: 300 + 30 + 30 = 360. Colour without a sheet gives 230, and 260 with type style.
  // Font and size by themselves give 0.
  struct Row {
    uint16_t types;
    uint8_t paragraph;
    int16_t weight;
  } rows[] = {
      {kFontCriterion, 0, 0},
      {kSizeCriterion, 0, 0},
      {kColourCriterion, 0, 230},
      {kColourCriterion | kTypeStyleCriterion, 0, 260},
      {kStyleSheetCriterion | kColourCriterion, 0, 330},
      {kStyleSheetCriterion | kTypeStyleCriterion, 1, 130},
      {kStyleSheetCriterion, 0, 300},
      {kStyleSheetCriterion, 1, 100},
      {kStyleSheetCriterion | kColourCriterion | kTypeStyleCriterion, 0, 360},
      {kPictureContent | kFontCriterion | kSizeCriterion, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.types);
    // Each row needs a new rule, since a weight once worked out or set is kept by the object.
    ContentHint h;
    h.mContentTypes.bits = row.types;
    h.mParagraphStyle = row.paragraph;
    EXPECT_EQ(h.GetWeight(), row.weight);
  }
  ContentHint read;  // a weight read from a file is kept
  // The colour criterion would give 230, so 77 shows that the stored weight wins, in the rule and
  // in its copy.
  read.mContentTypes.bits = kColourCriterion;
  read.SetWeight(77);
  EXPECT_EQ(read.GetWeight(), 77);
  std::unique_ptr<HintRule> copy(read.Multiply());
  EXPECT_EQ(copy->GetWeight(), 77);
  // The other kinds of rule have no criteria to weigh; they report 0 and count as empty when new.
  for (HintRule* other : std::initializer_list<HintRule*>{new ArticleHint, new TextBoxHint, new PictBoxHint}) {
    EXPECT_EQ(other->GetWeight(), 0);
    EXPECT_TRUE(other->IsEmpty());
    delete other;
  }
  EXPECT_EQ(ContentHint().mSpare, -1);
  EXPECT_TRUE(ContentHint().IsEmpty());
}

// A layout whose character set 1 is Helvetica 12 pt, red, bold, of the
// character style sheet "Emph", in a paragraph set of the paragraph style
// sheet "Body"; set 0 has no style sheets.
class Matching : public HintsModel {
 protected:
  // Sets up one text box and one picture box on a layout whose tables have two entries each. A run
  // number given to Match picks entry 0, the plain one, or entry 1, the styled one.
  void SetUp() override {
    HintsModel::SetUp();
    vfhost::Project& p = model().newProject("P");
    layout_ = &model().newLayout(p, "L");
    text_ = &model().addTextBox(*layout_, "some text");
    picture_ = &model().addPictureBox(*layout_);
    model().makeCurrent(layout_, text_);
    txtattrib plain{}, styled{};
    plain.font = 3;
    plain.size = 10 << 16;
    plain.color = 1;
    styled.font = 21;
    styled.size = 12 << 16;
    styled.color = 2;
    styled.face = 0x0001;
    layout_->charSets = {plain, styled};
    // One index per character set into the style sheets: -1 for none, 0 for the first sheet, Emph.
    // The paragraph table below works the same way with Body.
    layout_->charStyles = {-1, 0};
    layout_->paraSets = {paraattrib{}, paraattrib{}};
    layout_->paraStyles = {-1, 0};
    txtstylerec emph{};
    std::strcpy(reinterpret_cast<char*>(emph.head.name), "Emph");
    layout_->charStyleSheets = {emph};
    vfhost::ParaStyleSheet body;
    std::strcpy(reinterpret_cast<char*>(body.record.head.name), "Body");
    layout_->paraStyleSheets = {body};
    // Asks the host for the name of font 21, the font of the styled set, because rules compare
    // fonts by name and the attributes hold a number.
    GetFontName(21, font_);
  }
  // Tries the rule against a single run by passing its number twice; a box of 0 stands for the
  // text box.
  bool Match(ContentHint& h, unsigned long run, long box = 0) {
    return h.MatchConfig(box ? box : text_->ref, run, run);
  }
  vfhost::Layout* layout_ = nullptr;
  vfhost::Box* text_ = nullptr;
  vfhost::Box* picture_ = nullptr;
  Str255 font_;
};

TEST_F(Matching, CriteriaTestTheRunsAttributes) {
  // The rule holds a colour name while the run holds colour number 2, so the host's own name for
  // that number is fetched first.
  uint8_t red[64];
  ASSERT_TRUE(ad::adcolor_369(nullptr, 2, 0, 64, red));
  // Each row names the criteria switched on and the values they compare with, then the expected
  // answers for the plain and the styled run. A rule with no criteria matches neither.
  struct Row {
    const char* what;
    uint16_t types;
    uint8_t paragraph;
    std::string sheet, colour, font;
    int32_t size;
    bool run0, run1;
  } rows[] = {
      {"nothing", 0, 0, "", "", "", 0, false, false},
      {"character sheet", kStyleSheetCriterion, 0, "Emph", "", "", 0, false, true},
      {"character sheet, no index", kStyleSheetCriterion, 0, "", "", "", 0, false, false},
      {"paragraph sheet", kStyleSheetCriterion, 1, "Body", "", "", 0, false, true},
      {"wrong sheet", kStyleSheetCriterion, 1, "Emph", "", "", 0, false, false},
      {"colour", kColourCriterion, 0, "", S(red), "", 0, false, true},
      {"font", kFontCriterion, 0, "", "", S(font_), 0, false, true},
      {"size", kSizeCriterion, 0, "", "", "", 12 << 16, false, true},
      {"all", kStyleSheetCriterion | kColourCriterion | kFontCriterion | kSizeCriterion, 0, "Emph", S(red), S(font_),
       12 << 16, false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // A new rule for each row keeps the values of one row out of the next.
    ContentHint h;
    h.mContentTypes.bits = row.types;
    h.mParagraphStyle = row.paragraph;
    P(h.mStyleSheetName, row.sheet);
    P(h.mColourName, row.colour);
    P(h.mFontName, row.font);
    h.mSize = row.size;
    EXPECT_EQ(Match(h, 0), row.run0);
    EXPECT_EQ(Match(h, 1), row.run1);
    EXPECT_FALSE(Match(h, 1, picture_->ref));  // a text rule never matches a picture box
  }
}

TEST_F(Matching, PictureRulesMatchPictureBoxesOnly) {
  ContentHint h;
  // This sets a bit in the content types, so the criterion is added with an or to keep it.
  h.SetUsePicture(true);
  h.mContentTypes.bits |= kStyleSheetCriterion;  // not tested with the picture bit
  EXPECT_TRUE(h.HasPicture());
  EXPECT_TRUE(Match(h, 0, picture_->ref));
  // The styled run has a character style sheet, but the picture bit alone rules the text box out.
  EXPECT_FALSE(Match(h, 1, text_->ref));
  h.SetUsePicture(false);
  // Switching the picture off clears just its own bit; the style sheet criterion added above
  // remains.
  EXPECT_EQ(h.mContentTypes.bits, kStyleSheetCriterion);
}

TEST_F(Matching, TypeStyleStates) {
  struct Row {
    std::vector<std::pair<int, int>> states;  // (state, value); the rest 2
    bool run0, run1;                          // plain text, bold
  } rows[] = {
      {{}, true, true},
      {{{1, 1}}, true, false},           // plain required
      {{{2, 1}}, false, true},           // bold required
      {{{2, 0}}, true, false},           // bold refused
      {{{2, 1}, {3, 1}}, false, false},  // bold and italic
      {{{2, 3}, {13, 0}}, true, true},   // 3 tests nothing either
  };
  for (const Row& row : rows) {
    ContentHint h;
    h.mContentTypes.bits = kTypeStyleCriterion;
    // The states of a new rule start at 0, which means the style must be absent. All 13 are set to
    // 2, not tested, before the row's own are applied, or the rows would refuse styles they don't
    // mention.
    for (int k = 1; k <= 13; ++k) h.mTypeStyle.SetState(k, 2);
    for (auto [k, v] : row.states) h.mTypeStyle.SetState(k, v);
    SCOPED_TRACE(testing::PrintToString(row.states));
    EXPECT_EQ(Match(h, 0), row.run0);
    EXPECT_EQ(Match(h, 1), row.run1);
  }
  // Four states share a byte, two bits each, the first at the top. State 1 as 01 and state 4 as 10
  // make 01000010, or 0x42. State 5 opens the second byte, where 3 gives 0xC0, and state 13 opens
  // the fourth, where 1 gives 0x40.
  TypeStyleRec r{};
  r.SetState(1, 1);
  r.SetState(4, 2);
  r.SetState(5, 3);
  r.SetState(13, 1);
  EXPECT_EQ(r.bytes[0], 0x42);
  EXPECT_EQ(r.bytes[1], 0xC0);
  EXPECT_EQ(r.bytes[3], 0x40);
}

TEST_F(HintsModel, CopiesAreDeepAndOwnedByTheirHint) {
  // Serves as a key alone: hints are found by the address of their element. Declared before the
  // rules, the element and the tree also outlive them.
  DTDElement element;
  DTDTree tree;
  DTDHint rules;
  rules.SetDTDTree(&tree);
  rules.SetDefHintSetID(0);
  auto* set = new HintSet;
  uint8_t name[64];
  P(name, "Rules");
  set->SetName(name);
  set->SetDTDTree(&tree);
  auto* hint = new Hint(&element);
  auto* content = new ContentHint;
  content->mContentTypes.bits = kColourCriterion;
  P(content->mColourName, "Red");
  hint->AddRule(content);
  auto* pict = new PictBoxHint;
  pict->mFileName = new U16String(reinterpret_cast<const uint8_t*>("\3a.b"), U16String::kDefault);
  hint->AddRule(pict);
  set->AddHint(hint);
  // Starts at a value no added set has, so the 0 below shows that AddSet wrote it.
  long id = -1;
  rules.AddSet(set, &id);
  EXPECT_EQ(id, 0);
  // A null set is ignored and the count stays at one.
  rules.AddSet(nullptr, &id);
  EXPECT_EQ(rules.CountArrayItems(), 1);

  std::unique_ptr<DTDHint> copy(rules.Multiply());
  EXPECT_EQ(copy->GetDTDTree(), &tree);
  EXPECT_EQ(copy->GetDefHintSetID(), 0);
  HintSet* s = copy->FindSetByID(0);
  ASSERT_NE(s, nullptr);
  EXPECT_NE(s, set);
  EXPECT_EQ(S(s->GetName()), "Rules");
  // The copy is found with the same element, so elements are shared between original and copy
  // while sets, hints and rules are new objects.
  Hint* h = s->FindHint(&element);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h, hint);
  ASSERT_EQ(h->CountArrayItems(), 2);
  // Copied rules must point at the copied hint; a pointer left on the original would dangle once
  // the original rules are deleted.
  EXPECT_EQ(h->GetAt(0)->GetHint(), h);
  EXPECT_EQ(h->GetAt(1)->GetHint(), h);
  EXPECT_EQ(S(static_cast<ContentHint*>(h->GetAt(0))->mColourName), "Red");
  auto* pictCopy = static_cast<PictBoxHint*>(h->GetAt(1));
  ASSERT_NE(pictCopy->mFileName, nullptr);
  EXPECT_NE(pictCopy->mFileName, pict->mFileName);

  // Update takes the other set's name and copies of its hints.
  HintSet other;
  P(name, "Other");
  other.SetName(name);
  // The other set has no hints, so the set loses the one it had: Update replaces the list and does
  // not add to it.
  s->Update(&other);  // other has no tree: s keeps its own
  EXPECT_EQ(S(s->GetName()), "Other");
  EXPECT_EQ(s->CountArrayItems(), 0);
  EXPECT_EQ(s->GetDTDTree(), &tree);

  HintSet foreign;
  // A set's id is its position in the list. A set that isn't in it gives -2, the same value as the
  // default id of new rules.
  EXPECT_EQ(rules.GetHintSetID(&foreign), -2);
  EXPECT_EQ(rules.GetHintSetID(set), 0);
  EXPECT_EQ(rules.FindSetByID(-1), nullptr);
  EXPECT_EQ(rules.FindSetByID(1), nullptr);
  EXPECT_EQ(DTDHint().GetDefHintSetID(), -2);
  EXPECT_EQ(DTDHint().GetDialogID(), 0);

  // Names are cut to the field.
  uint8_t longName[256];
  // The field has 64 bytes including the length byte, so 63 of the 100 characters are kept.
  P(longName, std::string(100, 'n'));
  foreign.SetName(longName);
  EXPECT_EQ(foreign.GetName()[0], 63);
}

TEST_F(HintsModel, SetNamesAreMadeUnique) {
  DTDHint rules;
  // The name buffer ends with each call, so the later lookups rely on the set having its own copy
  // of the name.
  auto add = [&](const std::string& n) {
    auto* s = new HintSet;
    uint8_t name[64];
    P(name, n);
    s->SetName(name);
    rules.AddSet(s, nullptr);
  };
  add("R");
  add("R copy");
  add("Q");
  add("Q 2");
  uint8_t name[64];
  struct Row {
    const char* in;
    bool duplicate;
    const char* out;
  } rows[] = {
      {"R", true, "R copy 2"},  // R copy is taken: R copy, then R copy 2
      {"R copy", true, "R copy 2"},
      {"R copy 2", true, "R copy 2"},  // free already
      {"Q", false, "Q 3"},
      {"Z", false, "Z"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.in);
    P(name, row.in);
    // Works in place. Without the duplicate flag a number is appended until the name is free: Q
    // and Q 2 are taken, so Q becomes Q 3. A name that is free is left as it is in both modes.
    rules.MakeUniqueSetName(name, row.duplicate);
    EXPECT_EQ(S(name), row.out);
  }
  struct Dup {
    const char* in;
    const char* out;
  } dups[] = {{"R", "R copy"}, {"R copy", "R copy 2"}, {"R copy 2", "R copy 3"}, {"R copy 9", "R copy 10"}};
  // This step works on the text alone and looks at no list: it adds the word copy, then the number
  // 2, then counts up. The last row goes from 9 to 10, so the number may gain a digit.
  for (const Dup& d : dups) {
    SCOPED_TRACE(d.in);
    P(name, d.in);
    DTDHint::CreateDuplicateName(name);
    EXPECT_EQ(S(name), d.out);
  }
  // 62 characters and the five of the suffix would make 67, so the result is cut to the 63 the
  // field can hold.
  P(name, std::string(62, 'x'));
  DTDHint::CreateDuplicateName(name);
  EXPECT_EQ(name[0], 63);
  // The digits are found through the host's character classes.
  const size_t before = log().mark();
  P(name, "R copy 2");
  DTDHint::CreateDuplicateName(name);
  xmltest::Names calls = log().names(before);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "adtext 1989"), calls.end());
  uint8_t a[64], b[64];
  P(a, "R copy 12");
  P(b, " copy");
  // A number at the end is passed over before the comparison, so the name counts as ending in the
  // suffix although 12 follows it. The whole name including its number does not match itself this
  // way.
  EXPECT_TRUE(DTDHint::StrCmpEnd(a, b));
  P(b, "R copy 12");
  EXPECT_FALSE(DTDHint::StrCmpEnd(a, b));
  P(a, "  ");
  // Spaces around digits are allowed, but spaces with no digit among them are not a number.
  EXPECT_FALSE(DTDHint::AllDigits(a));
  P(a, " 12 ");
  EXPECT_TRUE(DTDHint::AllDigits(a));
  P(b, "");
  // A name already in the list is refused unless the set passed along is the one that has it, so a
  // set can keep its own name while being edited. Set 0 is R, the first one added.
  EXPECT_FALSE(rules.ValidateSetName(reinterpret_cast<const uint8_t*>("\1R"), nullptr));
  EXPECT_TRUE(rules.ValidateSetName(reinterpret_cast<const uint8_t*>("\1R"), rules.FindSetByID(0)));
}

TEST_F(HintsModel, TokensAreReplacedWithinTheBuffer) {
  uint8_t text[32];
  P(text, "^0 and ^0");
  // Both tokens are replaced, and the result counts the length byte: seven characters and one make
  // 8.
  EXPECT_EQ(DTDHint::SubstituteToken(text, sizeof text, 0, reinterpret_cast<const uint8_t*>("\1x")), 8);
  EXPECT_EQ(S(text), "x and x");
  P(text, "a ^1 b");
  // The value is itself the token, so scanning the inserted text again would never come to an end.
  DTDHint::SubstituteToken(text, sizeof text, 1, reinterpret_cast<const uint8_t*>("\2^1"));
  EXPECT_EQ(S(text), "a ^1 b");  // not replaced again
  P(text, "<^2> tail");
  const std::string value(40, 'v');
  uint8_t v[64];
  P(v, value);
  // A capacity of 20 leaves 19 characters: the opening sign and 18 of the 40 letters. The rest of
  // the value and the whole tail are lost.
  EXPECT_EQ(DTDHint::SubstituteToken(text, 20, 2, v), 20);
  EXPECT_EQ(text[0], 19);  // exactly the capacity
  EXPECT_EQ(S(text), "<" + std::string(18, 'v'));
  P(text, "abc ^0 defghij");  // the tail moves as far as it fits
  P(v, "12345");
  // Replacing two characters by five would give 17, but 16 bytes hold 15, so the tail loses its
  // last two letters.
  DTDHint::SubstituteToken(text, 16, 0, v);
  EXPECT_EQ(S(text), "abc 12345 defgh");

  uint8_t big[64];
  P(big, "Error: ^1.");
  P(v, std::string(60, 'w'));
  // This variant shortens the value and marks the cut with an ellipsis. Uncut, the message would
  // be 7 + 60 + 1 = 68 characters in a buffer for 63.
  DTDHint::substitutetokenlim(big, sizeof big, 1, v);
  EXPECT_LE(big[0], 63);
  EXPECT_EQ(S(big).substr(0, 7), "Error: ");
  EXPECT_NE(S(big).find(xmltest::Roman("…")), std::string::npos);
  P(big, "Error: ^1.");
  // A value that fits goes in unchanged, without the ellipsis.
  DTDHint::substitutetokenlim(big, sizeof big, 1, reinterpret_cast<const uint8_t*>("\2ok"));
  EXPECT_EQ(S(big), "Error: ok.");
}

TEST_F(HintsModel, ChoosingADTDRefusesOneThatCannotBeSatisfied) {
  // Every a must contain another a, so no finite document can satisfy this DTD.
  vfhost::dialogs().chooseFile(Write("loop.dtd", "<!ELEMENT a (a)>"));
  // A made-up address that is never followed: it lets the null check below show that a failed call
  // clears the pointer.
  DTDTree* tree = reinterpret_cast<DTDTree*>(1);
  uint8_t loaded = 0;
  EXPECT_FALSE(Hints::GetDTD(tree, &loaded));
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(loaded, 0);
  ASSERT_EQ(host().errorReports().size(), 1u);
  EXPECT_EQ(host().errorReports()[0].text, xmltest::ExpectedError(24).en);

  vfhost::dialogs().chooseFile(Write("ok.dtd", "<!ELEMENT a (b?)><!ELEMENT b EMPTY>"));
  // Here b is optional and empty, so the DTD can be satisfied. The tree returned belongs to the
  // caller, which deletes it below.
  EXPECT_TRUE(Hints::GetDTD(tree, &loaded));
  EXPECT_EQ(loaded, 1);
  ASSERT_NE(tree, nullptr);
  delete tree;
  vfhost::dialogs().cancelFile();
  // Cancelling also returns false and clears the pointer, which still held the deleted tree, but
  // reports no error. The flag may be left out by passing null.
  EXPECT_FALSE(Hints::GetDTD(tree, nullptr));
  EXPECT_EQ(tree, nullptr);
  EXPECT_EQ(host().errorReports().size(), 1u);
}

}  // namespace
