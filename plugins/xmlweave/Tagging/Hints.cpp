/*
 * Holds rules that tie the elements of a DTD to text and picture formatting, in levels: a DTDHint
 * lists sets, a set lists hints by element, and a hint lists rules. Multiply copies such a
 * structure downwards, making new sets, hints and rules while sharing the elements and the DTD
 * tree by pointer. For a content rule, CalcWeight turns its criteria into a weight and MatchConfig
 * tests them against the formatting in a box. The set naming functions work on length-prefixed
 * strings and take their marks from the string list chosen by langid. GetDTD runs the parser and
 * hands a checked tree to the caller.
 */
#include "xmlweave/Hints.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"

namespace {

constexpr int16_t kStrings = 21000;
constexpr int16_t kLimitMark = 30, kDuplicateMark = 31, kDuplicateNext = 32;
// Counts text bytes without the length byte, so a buffer for such a name takes 64 bytes.
constexpr int kSetNameCapacity = 63;

// Copies a length-byte string into a field of that capacity (cut to it).
void CopyCut(uint8_t* dst, const uint8_t* src, int capacity) {
  // A null source gives an empty string. With capacity 63, a 70-byte name is stored as length 63
  // and its first 63 bytes.
  const int n = src ? std::min<int>(src[0], capacity) : 0;
  dst[0] = uint8_t(n);
  if (n) std::memcpy(dst + 1, src + 1, size_t(n));
}

std::string_view View(const uint8_t* p) { return {reinterpret_cast<const char*>(p) + 1, p[0]}; }

// The bytes go through memcpy, so s must not be a view of dst itself. CreateDuplicateName, which
// edits a name in place, therefore works on a std::string.
void SetP(uint8_t* dst, std::string_view s, int capacity = 255) {
  const size_t n = std::min<size_t>(s.size(), size_t(capacity));
  dst[0] = uint8_t(n);
  std::memcpy(dst + 1, s.data(), n);
}

bool IsDigit(uint8_t c) { return ad::adtext_1989(c, 2) != 0; }

}  // namespace

// --- HintRule and Hint ------------------------------------------------------


int16_t HintRule::GetWeight() {
  // A negative weight means not yet calculated. Once set, the weight is kept, so code that changes
  // a rule's criteria has to call CalcWeight itself.
  if (mWeight < 0) CalcWeight();
  return mWeight;
}

// Covers the base fields for the Multiply methods of the rule kinds. The copy still points at the
// source's hint afterwards, until Hint::Multiply gives it the new one.
void HintRule::CopySettings(HintRule* to) const {
  to->mHint = mHint;
  to->mWeight = mWeight;
}

void Hint::AddRule(HintRule* rule) {
  rule->SetHint(this);
  AddArrayItem(rule);
}

Hint* Hint::Multiply() const {
  auto* copy = new Hint(mElement);
  for (int32_t i = 0; i < CountArrayItems(); ++i) {
    HintRule* rule = GetAt(i)->Multiply();
    // A rule whose Multiply returns null is left out, so the copy may hold fewer rules than the
    // source.
    if (!rule) continue;
    rule->SetHint(copy);
    copy->AddArrayItem(rule);
  }
  return copy;
}

// --- HintSet ----------------------------------------------------------------

void HintSet::SetDefaults() {
  mName[0] = 0;
  mTree = nullptr;
}

void HintSet::SetName(const uint8_t* name) { CopyCut(mName, name, kSetNameCapacity); }

// Elements are compared by pointer, not by name, so an element object from a second parse of the
// same DTD is not found.
Hint* HintSet::FindHint(DTDElement* element) const {
  for (int32_t i = 0; i < CountArrayItems(); ++i)
    if (GetAt(i)->GetDTDElement() == element) return GetAt(i);
  return nullptr;
}

HintSet* HintSet::Multiply() const {
  auto* copy = new HintSet;
  copy->SetName(mName);
  copy->mTree = mTree;
  for (int32_t i = 0; i < CountArrayItems(); ++i) copy->AddHint(GetAt(i)->Multiply());
  return copy;
}

void HintSet::Update(HintSet* other) {
  // Without this test Clear would empty the source before its hints are copied.
  if (other == this) return;
  Clear();
  SetName(other->mName);
  for (int32_t i = 0; i < other->CountArrayItems(); ++i) AddHint(other->GetAt(i)->Multiply());
}

// --- DTDHint ----------------------------------------------------------------

void DTDHint::SetDefaults() {
  mTree = nullptr;
  // The same value GetHintSetID returns for an unknown set; FindSetByID answers null for it.
  mDefSetID = -2;
  mDialogID = 0;
}

// The id handed back is the count before adding, so the first set gets 0. A null set is ignored
// and leaves *id untouched.
void DTDHint::AddSet(HintSet* set, long* id) {
  if (!set) return;
  if (id) *id = CountArrayItems();
  AddArrayItem(set);
}

// An id is a position in the array, so it stays right only while the sets before it stay in place.
HintSet* DTDHint::FindSetByID(long id) const {
  return id < 0 || id >= CountArrayItems() ? nullptr : GetAt(int32_t(id));
}

long DTDHint::GetHintSetID(HintSet* set) const {
  for (int32_t i = 0; i < CountArrayItems(); ++i)
    if (GetAt(i) == set) return i;
  return -2;
}

DTDHint* DTDHint::Multiply() const {
  auto* copy = new DTDHint;
  copy->mTree = mTree;
  // The default id stays valid in the copy because the sets are copied in the same order. The
  // dialog id is not carried over.
  copy->mDefSetID = mDefSetID;
  for (int32_t i = 0; i < CountArrayItems(); ++i) copy->AddArrayItem(GetAt(i)->Multiply());
  return copy;
}

// Pass the set being renamed as set, so that its own present name is no clash; null compares the
// name with every set.
bool DTDHint::ValidateSetName(const uint8_t* name, HintSet* set) const {
  for (int32_t i = 0; i < CountArrayItems(); ++i) {
    HintSet* s = GetAt(i);
    if (s != set && ad::adnumstr_1091(s->GetName(), name)) return false;
  }
  return true;
}

void DTDHint::MakeUniqueSetName(uint8_t* name, bool duplicate) const {
  if (duplicate) {
    while (!ValidateSetName(name, nullptr) && name[0] < kSetNameCapacity) {
      const uint8_t before = name[0];
      CreateDuplicateName(name);
      if (name[0] <= before) break;  // cut at the capacity: no longer name to try
    }
    return;
  }
  if (ValidateSetName(name, nullptr)) return;
  // Numbering starts at 2, as the plain name counts as the first: if "Set" is taken, "Set 2" is
  // tried, then "Set 3". Every trial starts from the original name, so numbers do not pile up.
  uint8_t trial[256];
  for (int32_t k = 2;; ++k) {
    Str255 number;
    NumToString(k, number);
    SetP(trial, std::string(View(name)) + " " + std::string(View(number)));
    if (ValidateSetName(trial, nullptr)) break;
  }
  CopyCut(name, trial, 255);
}

void DTDHint::GetStrFromBack(const uint8_t* s, uint8_t* out) {
  const std::string_view v = View(s);
  const size_t space = v.rfind(' ');
  // The space stays in front of the word: "Set copy" gives " copy". StrCmpEnd needs this, as it
  // subtracts the word's length to find the rest. Text without a space comes back whole.
  SetP(out, space == std::string_view::npos ? v : v.substr(space));
}

bool DTDHint::AllDigits(const uint8_t* s) {
  bool any = false;
  for (char c : View(s)) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return false;
    any = true;
  }
  return any;
}

// Tells whether a ends in the mark b, or in b and a number. With b as " copy", "Set copy 3" first
// yields " 3", which is all digits, then " copy" from the rest, a match. A mark as long as the
// whole name does not count.
bool DTDHint::StrCmpEnd(const uint8_t* a, const uint8_t* b) {
  if (b[0] >= a[0]) return false;
  uint8_t word[256];
  GetStrFromBack(a, word);
  if (CompareString(word, b, nullptr) == 0) return true;
  if (!AllDigits(word)) return false;
  uint8_t rest[256], before[256];
  SetP(rest, View(a).substr(0, size_t(a[0] - word[0])));
  GetStrFromBack(rest, before);
  return CompareString(before, b, nullptr) == 0;
}

// If the marks were " copy" and " 2", "Set" would become "Set copy", then "Set copy 2", then "Set
// copy 3": the first mark is added once, the second follows it, and from there the number is
// raised.
void DTDHint::CreateDuplicateName(uint8_t* name) {
  Str255 S, T;
  GetIndString(S, int16_t(kStrings + langid), kDuplicateMark);
  GetIndString(T, int16_t(kStrings + langid), kDuplicateNext);
  std::string W(View(name));
  uint8_t w[256];
  SetP(w, W);
  bool done = false;
  if (StrCmpEnd(w, S)) {
    // Back over the digits and spaces of a number at the end.
    size_t i = W.size();
    while (i > 0 && (IsDigit(uint8_t(W[i - 1])) || W[i - 1] == ' ')) --i;
    int32_t N = -1;
    if (i > 0 && i < W.size()) {
      std::string digits = W.substr(i);
      digits.erase(0, digits.find_first_not_of(' '));
      Str255 text;
      SetP(text, digits);
      StringToNum(text, &N);
      W.resize(i);
    }
    const size_t s = S[0];
    // StrCmpEnd matched words through CompareString, while this compares bytes. The length test
    // keeps the start of the compared bytes inside W.
    if (s < W.size() && ad::admemory_1027(W.data() + W.size() - s, S + 1, int32_t(s)) == 0) {
      if (N == -1) {
        W += View(T);
      } else {
        Str255 number;
        NumToString(N + 1, number);
        W += " " + std::string(View(number));
      }
      done = true;
    }
  }
  if (!done) W += View(S);
  SetP(name, W, kSetNameCapacity);
}

// Replaces "^n" by value in place, where n is a single digit and size counts the length byte. For
// n = 1 and value "DTD", "Use ^1!" becomes "Use DTD!" and the result is 9, the bytes now in use.
long DTDHint::SubstituteToken(uint8_t* text, long size, long n, const uint8_t* value) {
  const long capacity = std::min<long>(size - 1, 255);
  long length = text[0];
  const long v = value[0];
  if (length > capacity && v > 2) return size;
  const uint8_t digit = uint8_t('0' + n);
  for (long i = 1; i + 1 <= length;) {
    if (text[i] != '^' || text[i + 1] != digit) {
      ++i;
      continue;
    }
    const long newLength = length + v - 2;
    const long tail = length - (i + 1);  // bytes after the token
    if (newLength > capacity) {
      // The value takes precedence over the text behind it. With capacity 10, "abc^1fghij" and a
      // five-byte value, two bytes of the tail fit, giving "abc", the value and "fg". Tokens
      // further on are not replaced.
      const long fits = std::max<long>(0, std::min(tail, capacity - (i + v) + 1));
      if (fits) std::memmove(text + i + v, text + i + 2, size_t(fits));
      const long copied = std::max<long>(0, std::min(v, capacity - i + 1));
      std::memcpy(text + i, value + 1, size_t(copied));
      length = capacity;
      break;
    }
    // The tail has to move before the value is written, since a value longer than two bytes would
    // overwrite it.
    std::memmove(text + i + v, text + i + 2, size_t(tail));
    std::memcpy(text + i, value + 1, size_t(v));
    length = newLength;
    i += v;  // a token inside the value is not replaced again
  }
  text[0] = uint8_t(length);
  return length + 1;
}

long DTDHint::substitutetokenlim(uint8_t* text, long size, long n, const uint8_t* value) {
  if (long(text[0]) + long(value[0]) - 1 > size) {
    Str255 mark;
    GetIndString(mark, int16_t(kStrings + langid), kLimitMark);
    // Leaves room for the mark and the length byte, counting one two-byte token. With size 64, a
    // text of 20, a value of 60 and a mark of 3, 42 bytes are kept: 18 + 42 + 3 makes 63.
    const long keep = std::max<long>(0, std::min<long>(value[0], size - text[0] - mark[0] + 1));
    std::unique_ptr<uint8_t[]> shortened(new uint8_t[size_t(std::max<long>(size, 256)) + 1]());
    ad::adnumstr_1094(reinterpret_cast<char*>(shortened.get() + 1), value + 1, int32_t(keep));
    shortened[0] = uint8_t(keep);
    ad::adnumstr_1095(shortened.get(), mark);
    return ad::adnumstr_3783(text, int32_t(size), int16_t(n), shortened.get());
  }
  return ad::adnumstr_3783(text, int32_t(size), int16_t(n), value);
}

// --- the rule kinds -----------------------------------------------------------

ArticleHint::ArticleHint() : mKind(0), mNameLanguage(MainAD::GetVFLMenuLangID()) { mName[0] = 0; }

HintRule* ArticleHint::Multiply() const {
  auto* r = new ArticleHint;
  CopySettings(r);
  r->mKind = mKind;
  std::memcpy(r->mName, mName, sizeof mName);
  r->mNameLanguage = mNameLanguage;
  return r;
}

// 255 is neither of the kinds ExtractDlgSettings stores, 0 for the first row and 3 for a named
// one; SetDlgSettings shows it as row 0.
TextBoxHint::TextBoxHint() : mKind(255), mNameLanguage(MainAD::GetVFLMenuLangID()) { mName[0] = 0; }

HintRule* TextBoxHint::Multiply() const {
  auto* r = new TextBoxHint;
  CopySettings(r);
  r->mKind = mKind;
  std::memcpy(r->mName, mName, sizeof mName);
  r->mNameLanguage = mNameLanguage;
  return r;
}

PictBoxHint::PictBoxHint() : mKind(255), mNameLanguage(MainAD::GetVFLMenuLangID()), mFileName(nullptr) {
  mName[0] = 0;
}

HintRule* PictBoxHint::Multiply() const {
  auto* r = new PictBoxHint;
  CopySettings(r);
  r->mKind = mKind;
  std::memcpy(r->mName, mName, sizeof mName);
  r->mNameLanguage = mNameLanguage;
  // The string is duplicated because ExtractDlgSettings deletes the one a rule holds; a shared
  // pointer would dangle in the other rule.
  r->mFileName = mFileName ? new U16String(*mFileName) : nullptr;
  return r;
}

void ContentHint::SetContentHintDefaults() {
  mContentTypes.bits = 0;
  mStyleSheetName[0] = 0;
  mStyleSheetLanguage = MainAD::GetVFLMenuLangID();
  mParagraphStyle = 0;
  mParagraphBreak = 0;
  mColourName[0] = 0;
  mColourLanguage = MainAD::GetVFLMenuLangID();
  mColour = {0, 0, 0};
  mFont = 0;
  mFontName[0] = 0;
  mSize = 0;
  std::memset(mTypeStyle.bytes, 0, sizeof mTypeStyle.bytes);
  mSpare = -1;
}

// The fields are copied one by one, so a new member has to be added here too or copies lose it.
HintRule* ContentHint::Multiply() const {
  auto* r = new ContentHint;
  CopySettings(r);
  r->mContentTypes = mContentTypes;
  std::memcpy(r->mStyleSheetName, mStyleSheetName, sizeof mStyleSheetName);
  r->mStyleSheetLanguage = mStyleSheetLanguage;
  r->mParagraphStyle = mParagraphStyle;
  r->mParagraphBreak = mParagraphBreak;
  std::memcpy(r->mColourName, mColourName, sizeof mColourName);
  r->mColourLanguage = mColourLanguage;
  r->mColour = mColour;
  r->mFont = mFont;
  std::memcpy(r->mFontName, mFontName, sizeof mFontName);
  r->mSize = mSize;
  r->mTypeStyle = mTypeStyle;
  r->mSpare = mSpare;
  return r;
}

// Changes the picture bit alone; the text criteria stay stored beside it.
void ContentHint::SetUsePicture(bool on) {
  if (on)
    mContentTypes.bits |= kPictureContent;
  else
    mContentTypes.bits &= uint16_t(~kPictureContent);
}

// A character style sheet counts 300 and a paragraph one 100, with 30 each for colour and type
// style. Without a sheet, either of these brings 200 more: colour alone weighs 230, colour with a
// paragraph sheet 130. Font, size and picture add nothing.
void ContentHint::CalcWeight() {
  int w = 0;
  if (mContentTypes.bits & kColourCriterion) w += 30;
  if (mContentTypes.bits & kTypeStyleCriterion) w += 30;
  if (mContentTypes.bits & kStyleSheetCriterion)
    w += mParagraphStyle ? 100 : 300;
  else if (w > 0)
    w += 200;
  mWeight = int16_t(w);
}

// Turns a type style button number into its bit in text.face. Button 1, plain, has no bit and
// MatchConfig tests it as an empty face.
uint16_t ContentHint::StyleBit(int k) {
  static constexpr uint16_t kBits[14] = {0,      0,      0x0001, 0x0002, 0x0004, 0x1000, 0x0200,
                                         0x0008, 0x0010, 0x0400, 0x0800, 0x0020, 0x0040, 0x0100};
  return k >= 2 && k <= 13 ? kBits[k] : 0;
}

// All criteria set in the rule must hold, and the first that fails ends the test. A rule without
// criteria matches nothing, and the picture criterion decides by itself.
bool ContentHint::MatchConfig(long box, unsigned long charStyle, unsigned long paraStyle) {
  const uint16_t types = mContentTypes.bits;
  if (types == 0) return false;
  const bool picture = ad::adinfo_960(int32_t(box)) == 4;
  if (types & kPictureContent) return picture;
  if (picture) return false;

  txtattrib text{};
  int16_t charSheet = 0;
  bool textRead = false;
  // Reads the character attributes once, when the first criterion asks for them.
  auto readText = [&] {
    if (!textRead) gettattribs(int32_t(charStyle), &text, &charSheet);
    textRead = true;
  };

  if (types & kStyleSheetCriterion) {
    paraattrib para{};
    int16_t paraSheet = 0;
    getpattribs(int32_t(paraStyle), &para, &paraSheet);
    uint8_t name[256] = {0};
    // Sheet numbers in the attributes start at 1 and the lookup index at 0, so sheet 3 is read as
    // index 2; below 1 there is no sheet.
    if (paraSheet >= 1) {
      parastylerec rec{};
      ad::adstyle_1846(int16_t(paraSheet - 1), &rec);
      // The tabs handle that comes with the record is released here, or each test would leak one.
      if (rec.tabs.tabs) DisposeHandle(rec.tabs.tabs);
      SetP(name, reinterpret_cast<const char*>(rec.head.name));
    }
    if (mParagraphStyle) {
      if (paraSheet < 1 || !ad::adnumstr_1091(name, mStyleSheetName)) return false;
    } else {
      readText();
      if (charSheet < 1) return false;
      txtstylerec rec{};
      ad::adstyle_1854(int16_t(charSheet - 1), &rec);
      SetP(name, reinterpret_cast<const char*>(rec.head.name));
      if (!ad::adnumstr_1091(name, mStyleSheetName)) return false;
    }
  }
  if (types & kColourCriterion) {
    readText();
    uint8_t name[64] = {0};
    if (!ad::adcolor_356(nullptr, text.color)) return false;
    if (!ad::adcolor_369(nullptr, text.color, 0, 64, name) || !ad::adnumstr_1091(name, mColourName)) return false;
  }
  if (types & kFontCriterion) {
    readText();
    Str255 font;
    // The font is compared by name; the number in mFont plays no part.
    GetFontName(text.font, font);
    if (!ad::adnumstr_1091(font, mFontName)) return false;
  }
  if (types & kSizeCriterion) {
    readText();
    if (text.size != mSize) return false;
  }
  if (types & kTypeStyleCriterion) {
    readText();
    // State 1 demands the style, 0 forbids it and other values leave it untested. With button 2 at
    // 1 and button 3 at 0, a face of 0x0003 fails, because bit 0x0002 is set.
    for (int k = 1; k <= 13; ++k) {
      const bool holds = k == 1 ? text.face == 0 : (text.face & StyleBit(k)) != 0;
      const int state = mTypeStyle.State(k);
      if ((state == 1 && !holds) || (state == 0 && holds)) return false;
    }
  }
  return true;
}

// --- choosing a DTD -----------------------------------------------------------

bool Hints::GetDTD(DTDTree*& tree, uint8_t* loaded) {
  tree = nullptr;
  DTDParser parser;
  parser.ParseDTD();
  if (!parser.ParseSuccessful()) return false;
  // The unique_ptr deletes a tree that fails the content model test; after release the caller owns
  // it. loaded is written on success alone, so the caller must clear it beforehand.
  std::unique_ptr<DTDTree> t(parser.GetTree());
  if (t && DTDTree::IsAValidContentModel(t->GetRootItem(), 1)) {
    tree = t.release();
    if (loaded) *loaded = 1;
    return true;
  }
  KorlanErr(24).GiveErr();
  return false;
}
