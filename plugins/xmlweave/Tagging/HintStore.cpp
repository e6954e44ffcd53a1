// The tagging rules in the workspace file (elements of four-character
// names inside the application instruction) and in preference records.
#include <xercesc/sax/AttributeList.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "support/BytesArray.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/XMLExport.h"

XERCES_CPP_NAMESPACE_USE

// --- DocRead's helpers ------------------------------------------------------

uint32_t DocRead::wchar2long(const XMLCh* name) {
  // Packs a name of exactly four characters into a code; null, shorter and longer names give 0.
  // The first four are tested before name[4] is read, which keeps the read inside a short string.
  // "dhst" gives 0x64687374.
  if (!name) return 0;
  for (int i = 0; i < 4; ++i)
    if (!name[i]) return 0;
  if (name[4]) return 0;
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = code << 8 | uint8_t(name[i]);
  return code;
}

void DocRead::UShortStrToWcharStr(const XMLCh* in, wchar_t* out, size_t size) {
  // A zero size writes nothing, not even the terminator. Otherwise the result is cut to size - 1
  // characters and always terminated, also for a null input.
  if (!size) return;
  size_t i = 0;
  for (; in && in[i] && i + 1 < size; ++i) out[i] = wchar_t(in[i]);
  out[i] = 0;
}

long DocRead::Number(const XMLCh* value) {
  // Takes at most 63 characters; a null value or text that does not start with a number gives 0.
  wchar_t wide[64];
  UShortStrToWcharStr(value, wide, 64);
  return std::wcstol(wide, nullptr, 10);
}

namespace {

// Packs in the same order as DocRead::wchar2long, so the two codes can be compared. Being
// constexpr, it can label the cases in ContentHint, and the char[5] parameter rejects literals
// that are not four characters long at compile time.
constexpr uint32_t C(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

// --- writing ----------------------------------------------------------------

XMLExport& Out() {
  // Rules can be written only while an export is running; without one, the first write throws.
  XMLExport* e = XMLExport::GetXMLExportPtr();
  if (!e) throw KorlanErr(-108);
  return *e;
}

void Put(const std::string& bytes) {
  Out().WriteBuffer(bytes.data(), long(bytes.size()), 1, 0, 0, U16String::kDefault);
}

std::string Format(const char* format, const char* a, const char* b) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, a, b);
  return buf;
}

// Leaves the start tag open so that attributes can follow. An element with children closes it with
// its own Put(">") and finishes with End; a rule has no children and uses EndRule, which gives
// "></hrar>" for hrar.
void Start(const char* name) { Put(Format("<%.4s%.1s", name, "")); }
void EndRule(const char* name) { Put(Format("%.1s</%.4s>", ">", name)); }
void End(const char* name) { Put(Format("%.1s</%.4s>", "", name)); }

// The space comes first, so attributes can be chained straight after Start: dhst with 5 gives a
// space and then dhst="5".
void Signed(const char* name, long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.4s=\"%li\"", name, v);
  Put(buf);
}
void Unsigned(const char* name, unsigned long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.4s=\"%lu\"", name, v);
  Put(buf);
}
// A text value: escaped as the writer escapes text.
void Text(const char* name, const uint8_t* bytes, long length) {
  Put(std::string(" ") + std::string(name, 4) + "=\"");
  Handle h = nullptr;
  // The escaping works on a handle, so the bytes are copied into one first and the caller's text
  // stays unchanged. The handle is freed on both paths, and an error is passed on after that.
  if (PtrToHand(bytes, &h, length) != noErr) throw KorlanErr(-108);
  try {
    XMLExport::ConvertContent(h, 0);
    Out().WriteBuffer(*h, long(GetHandleSize(h)), 1, 0, 0, U16String::kDefault);
  } catch (...) {
    DisposeHandle(h);
    throw;
  }
  DisposeHandle(h);
  Put("\"");
}
void PText(const char* name, const uint8_t* pstr) { Text(name, pstr + 1, pstr[0]); }

// --- reading ----------------------------------------------------------------

// One attribute of a rule element: its code, number and 8-bit text.
struct Attr {
  uint32_t code;
  // Worked out for every attribute, even text ones, where it means nothing; the code tells the
  // receiver whether to use number or value.
  long number;
  const XMLCh* value;
};

template <class F>
void EachAttr(AttributeList& list, F f) {
  // A name that is not four characters long arrives with code 0, which matches no rule attribute
  // and is therefore ignored.
  for (XMLSize_t i = 0; i < list.getLength(); ++i)
    f(Attr{DocRead::wchar2long(list.getName(i)), DocRead::Number(list.getValue(i)), list.getValue(i)});
}

// The value in the plug-in's 8-bit text, cut to capacity, into a
// length-byte field.
void ReadText(const XMLCh* value, uint8_t* field, int capacity) {
  // Unit 0 holds the length. The limit of 65535 units in all leaves at most 65534 characters, so
  // the count always fits in 16 bits.
  std::vector<uint16_t> units{0};
  for (size_t i = 0; value && value[i] && units.size() < 65535; ++i) units.push_back(uint16_t(value[i]));
  units[0] = uint16_t(units.size() - 1);
  U16String s(units.data(), U16String::kUTF16);
  s.ToEncoding(U16String::kDefault);
  // The cut is made in bytes after conversion, not in characters: 70 bytes with a capacity of 63
  // store 63. The field needs capacity + 1 bytes.
  const int n = std::min<int>(s.BytesLen(), capacity);
  field[0] = uint8_t(n);
  std::memcpy(field + 1, s.GetStrStart(), size_t(n));
}

// Like ReadText but without a capacity, for text kept as an object. The caller owns the result.
U16String* NewText(const XMLCh* value) {
  std::vector<uint16_t> units{0};
  for (size_t i = 0; value && value[i] && units.size() < 65535; ++i) units.push_back(uint16_t(value[i]));
  units[0] = uint16_t(units.size() - 1);
  auto* s = new U16String(units.data(), U16String::kUTF16);
  s->ToEncoding(U16String::kDefault);
  return s;
}

// --- preference records -------------------------------------------------------

void BE16(uint8_t* p, int v) {
  // Negative values survive the round trip: -2 is stored as FF FE and RBE16 turns it back into -2.
  p[0] = uint8_t(uint16_t(v) >> 8);
  p[1] = uint8_t(v);
}
void BE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
int16_t RBE16(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }
uint32_t RBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void PStr(uint8_t* p, const uint8_t* s, int capacity) {
  const int n = std::min<int>(s[0], capacity);
  p[0] = uint8_t(n);
  std::memcpy(p + 1, s + 1, size_t(n));
}

// Packs the blocks into one handle that belongs to the caller. Failures are thrown as an OSErr,
// not as a KorlanErr, so a caller has to catch that type.
Handle Blocks(const std::vector<std::pair<const void*, long>>& blocks) {
  BytesArray a;
  for (const auto& [data, length] : blocks)
    if (!a.Add(data, int32_t(length))) throw OSErr(memFullErr);
  Handle h = a.GetCopyDataHandle();
  if (!h) throw OSErr(memFullErr);
  return h;
}

// The record's blocks as byte strings; the handle is taken over and freed.
std::vector<std::string> ReadBlocks(char** record) {
  std::vector<std::string> out;
  BytesArray a;
  a.ArrayFromHandle(record);
  for (uint16_t i = 0; i < a.GetArraySize(); ++i) {
    Handle h = a.GetAt(i);
    // A missing block becomes an empty string, so the later blocks keep their index.
    out.emplace_back(h ? std::string(*h, size_t(GetHandleSize(h))) : std::string());
    if (h) DisposeHandle(h);
  }
  return out;
}

// The pointer is good only as long as the string it comes from.
const uint8_t* U(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A length-byte string at p of a block of n bytes, cut to capacity.
void ReadPStr(const uint8_t* p, long room, uint8_t* field, int capacity) {
  // The length byte is not taken at its word: it is limited by the field and by the bytes left in
  // the block. A stored 200 with capacity 50 and room 51 gives min(200, 50, 50) = 50. With no
  // room, p is not read and the string is empty.
  const int n = room > 0 ? std::min<int>({p[0], capacity, int(room - 1)}) : 0;
  field[0] = uint8_t(n);
  if (n) std::memcpy(field + 1, p + 1, size_t(n));
}

}  // namespace

// --- writing the rules ----------------------------------------------------------

void DTDHint::MakePI(Doc*) {
  // The outer element of the rules. The nested MakePI calls let their errors pass, and here
  // whatever was thrown becomes KorlanErr -108.
  try {
    Start("dhnt");
    Signed("dhst", mDefSetID);
    Put(">");
    for (int32_t i = 0; i < CountArrayItems(); ++i) GetAt(i)->MakePI();
    End("dhnt");
  } catch (...) {
    throw KorlanErr(-108);
  }
}

void HintSet::MakePI() {
  Start("hset");
  PText("hsnm", mName);
  Put(">");
  for (int32_t i = 0; i < CountArrayItems(); ++i) GetAt(i)->MakePI();
  End("hset");
}

void Hint::MakePI() {
  Start("hint");
  // The element name is written in its own encoding, with a flag for UTF-16, so the quotes are
  // placed by hand instead of through Text. Without an element the value stays empty.
  Put(" hien=\"");
  if (mElement && mElement->GetName()) Out().WriteU16StrBuff(*mElement->GetName(), 1,
                                                             mElement->GetName()->GetEncoding() == U16String::kUTF16);
  Put("\">");
  for (int32_t i = 0; i < CountArrayItems(); ++i) GetAt(i)->MakePI();
  End("hint");
}

void ArticleHint::MakePI() {
  Start("hrar");
  Unsigned("hraa", mKind);
  PText("hran", mName);
  Signed("hrae", mNameLanguage);
  EndRule("hrar");
}

void TextBoxHint::MakePI() {
  Start("hrtx");
  // Written as a signed byte, so a kind of 255 appears as -1; the reading constructor casts -1
  // back to 255.
  Signed("hrtt", int8_t(mKind));
  PText("hrtn", mName);
  Signed("hrte", mNameLanguage);
  EndRule("hrtx");
}

void PictBoxHint::MakePI() {
  Start("hrpc");
  Signed("hrpt", int8_t(mKind));
  PText("hrpn", mName);
  Signed("hrpe", mNameLanguage);
  // Written only when there is a file name. The conversion is done on a copy, so the rule's own
  // string keeps its encoding.
  if (mFileName) {
    U16String text(*mFileName);
    text.ToEncoding(U16String::kDefault);
    Text("hrpa", text.GetStrStart(), text.BytesLen());
  }
  EndRule("hrpc");
}

void ContentHint::MakePI() {
  Start("hrco");
  Unsigned("hrcu", mContentTypes.bits);
  PText("hrcs", mStyleSheetName);
  Signed("hrce", mStyleSheetLanguage);
  Unsigned("hrcp", mParagraphStyle);
  Unsigned("hrcb", mParagraphBreak);
  PText("hrcn", mColourName);
  Signed("hrcd", mColourLanguage);
  Unsigned("hrxr", mColour.red);
  Unsigned("hrxg", mColour.green);
  Unsigned("hrxb", mColour.blue);
  Signed("hrcf", mFont);
  PText("hrfn", mFontName);
  Signed("hrci", mSize);
  // The four style bytes are written as one big-endian number, and BE32 splits them again on
  // reading.
  Unsigned("hrct", RBE32(mTypeStyle.bytes));
  Signed("hrcl", mSpare);
  Signed("hrcw", mWeight);
  EndRule("hrco");
}

// --- reading the rules --------------------------------------------------------------

DTDHint::DTDHint(DTDTree* tree, AttributeList& list) : ArrayOfPtrsTo<HintSet>(true) {
  // Defaults come first and attributes override them, so an attribute missing from the file leaves
  // its default. The other reading constructors rely on the same order.
  SetDefaults();
  mTree = tree;
  EachAttr(list, [&](const Attr& a) {
    if (a.code == C("dhst")) mDefSetID = int32_t(a.number);
  });
}

HintSet::HintSet(DTDTree* tree, AttributeList& list) : ArrayOfPtrsTo<Hint>(true) {
  SetDefaults();
  mTree = tree;
  EachAttr(list, [&](const Attr& a) {
    if (a.code == C("hsnm")) ReadText(a.value, mName, 63);
  });
}

Hint::Hint(DTDTree* tree, AttributeList& list) : ArrayOfPtrsTo<HintRule>(true), mElement(nullptr) {
  // The element is looked up by name in the tree, so the tree must already hold its elements when
  // the hints are read. With no tree mElement stays null.
  EachAttr(list, [&](const Attr& a) {
    if (a.code != C("hien") || !tree) return;
    std::vector<uint16_t> units{0};
    for (size_t i = 0; a.value[i] && units.size() < 65535; ++i) units.push_back(uint16_t(a.value[i]));
    units[0] = uint16_t(units.size() - 1);
    U16String name(units.data(), U16String::kUTF16);
    mElement = tree->FindElemByName(&name);
  });
}

// Delegating to the default constructor sets the defaults before the attributes are applied.
ArticleHint::ArticleHint(Hint* owner, AttributeList& list) : ArticleHint() {
  mHint = owner;
  EachAttr(list, [&](const Attr& a) {
    if (a.code == C("hraa")) mKind = uint8_t(a.number);
    else if (a.code == C("hran")) ReadText(a.value, mName, 255);
    else if (a.code == C("hrae")) mNameLanguage = int16_t(a.number);
  });
}

TextBoxHint::TextBoxHint(Hint* owner, AttributeList& list) : TextBoxHint() {
  mHint = owner;
  EachAttr(list, [&](const Attr& a) {
    if (a.code == C("hrtt")) mKind = uint8_t(a.number);
    else if (a.code == C("hrtn")) ReadText(a.value, mName, 50);
    else if (a.code == C("hrte")) mNameLanguage = int16_t(a.number);
  });
}

PictBoxHint::PictBoxHint(Hint* owner, AttributeList& list) : PictBoxHint() {
  mHint = owner;
  EachAttr(list, [&](const Attr& a) {
    if (a.code == C("hrpt")) {
      mKind = uint8_t(a.number);
    } else if (a.code == C("hrpn")) {
      ReadText(a.value, mName, 50);
    } else if (a.code == C("hrpe")) {
      mNameLanguage = int16_t(a.number);
    } else if (a.code == C("hrpa")) {
      // Frees a name that is already set before the pointer is replaced.
      delete mFileName;
      mFileName = NewText(a.value);
    }
  });
}

ContentHint::ContentHint(Hint* owner, AttributeList& list) {
  SetContentHintDefaults();
  mHint = owner;
  EachAttr(list, [&](const Attr& a) {
    switch (a.code) {
      // Only the upper seven bits are kept: 0x8201 is read as 0x8200.
      case C("hrcu"): mContentTypes.bits = uint16_t(a.number) & 0xFE00; break;
      case C("hrcs"): ReadText(a.value, mStyleSheetName, 63); break;
      case C("hrce"): mStyleSheetLanguage = int16_t(a.number); break;
      case C("hrcp"): mParagraphStyle = uint8_t(a.number); break;
      case C("hrcb"): mParagraphBreak = uint8_t(a.number); break;
      case C("hrcn"): ReadText(a.value, mColourName, 63); break;
      case C("hrcd"): mColourLanguage = int16_t(a.number); break;
      case C("hrxr"): mColour.red = uint16_t(a.number); break;
      case C("hrxg"): mColour.green = uint16_t(a.number); break;
      case C("hrxb"): mColour.blue = uint16_t(a.number); break;
      case C("hrcf"): mFont = int16_t(a.number); break;
      case C("hrfn"): ReadText(a.value, mFontName, 255); break;
      case C("hrci"): mSize = int32_t(a.number); break;
      // The low six bits are cleared here, so 0x0100003F is stored as 0x01000000. ReadPrefs copies
      // the four bytes without this mask.
      case C("hrct"): BE32(mTypeStyle.bytes, uint32_t(a.number) & ~0x3Fu); break;
      case C("hrcl"): mSpare = int16_t(a.number); break;
      case C("hrcw"): mWeight = int16_t(a.number); break;
      // Unknown attributes are passed over, so an element that carries extra ones still loads.
      default: break;
    }
  });
}

// --- preference records -----------------------------------------------------------

Handle HintRule::SavePrefs(const Hint*) const {
  // The base block of a rule record is just a two-byte version, 1. The derived rules write the
  // same block first and put their own data in the blocks after it.
  uint8_t base[2];
  BE16(base, 1);
  return Blocks({{base, 2}});
}

// The base block's version 1 makes the owner the rule's.
void HintRule::ReadPrefs(char** record, Hint* owner) {
  std::vector<std::string> blocks = ReadBlocks(record);
  if (!blocks.empty() && blocks[0].size() >= 2 && RBE16(U(blocks[0])) == 1) mHint = owner;
}

namespace {

// The owner and the return value are independent: the owner depends on the base version, the
// result only on there being a second block. A rule can therefore gain its owner and still have
// its data rejected.
bool ReadBase(const std::vector<std::string>& blocks, Hint* owner, Hint*& hint) {
  if (!blocks.empty() && blocks[0].size() >= 2 && RBE16(U(blocks[0])) == 1) hint = owner;
  return blocks.size() >= 2;
}

}  // namespace

Handle ArticleHint::SavePrefs(const Hint*) const {
  // Version at 0, kind at 2, language at 4 and the name's length byte at 9. The longest name ends
  // at 9 + 1 + 255 = 265, inside the 266 bytes; the gaps stay zero.
  uint8_t base[2], kind[266] = {};
  BE16(base, 1);
  BE16(kind, 1);
  kind[2] = mKind;
  BE16(kind + 4, mNameLanguage);
  PStr(kind + 9, mName, 255);
  return Blocks({{base, 2}, {kind, 266}});
}

void ArticleHint::ReadPrefs(char** record, Hint* owner) {
  const std::vector<std::string> b = ReadBlocks(record);
  // Ten bytes are the least that include the length byte at 9. A block that is shorter or of
  // another version leaves the members as they were.
  if (!ReadBase(b, owner, mHint) || b[1].size() < 10 || RBE16(U(b[1])) != 1) return;
  const uint8_t* k = U(b[1]);
  mKind = k[2];
  mNameLanguage = RBE16(k + 4);
  ReadPStr(k + 9, long(b[1].size()) - 9, mName, 255);
}

Handle TextBoxHint::SavePrefs(const Hint*) const {
  // Laid out like the article block but with a 50-byte name: 9 + 1 + 50 fills the 60 bytes
  // exactly.
  uint8_t base[2], kind[60] = {};
  BE16(base, 1);
  BE16(kind, 1);
  kind[2] = mKind;
  BE16(kind + 4, mNameLanguage);
  PStr(kind + 9, mName, 50);
  return Blocks({{base, 2}, {kind, 60}});
}

void TextBoxHint::ReadPrefs(char** record, Hint* owner) {
  const std::vector<std::string> b = ReadBlocks(record);
  if (!ReadBase(b, owner, mHint) || b[1].size() < 10 || RBE16(U(b[1])) != 1) return;
  const uint8_t* k = U(b[1]);
  mKind = k[2];
  mNameLanguage = RBE16(k + 4);
  ReadPStr(k + 9, long(b[1].size()) - 9, mName, 50);
}

Handle PictBoxHint::SavePrefs(const Hint*) const {
  uint8_t base[2], kind[60] = {};
  BE16(base, 1);
  BE16(kind, 1);
  kind[2] = mKind;
  BE16(kind + 4, mNameLanguage);
  // The name starts at 6 here, not at 9 as in the text box block, although both blocks are 60
  // bytes long. The two layouts cannot be read for each other.
  PStr(kind + 6, mName, 50);
  // Two blocks mean no file name and three mean there is one; ReadPrefs goes by that count.
  if (!mFileName) return Blocks({{base, 2}, {kind, 60}});
  Handle text = nullptr;
  mFileName->MakeExportHandle(text);
  std::string record(*text, size_t(GetHandleSize(text)));
  DisposeHandle(text);
  return Blocks({{base, 2}, {kind, 60}, {record.data(), long(record.size())}});
}

void PictBoxHint::ReadPrefs(char** record, Hint* owner) {
  const std::vector<std::string> b = ReadBlocks(record);
  // The result is not used, because the kind block and the file name block are each checked on
  // their own below.
  ReadBase(b, owner, mHint);
  if (b.size() >= 2 && b[1].size() >= 7 && RBE16(U(b[1])) == 1) {
    const uint8_t* k = U(b[1]);
    mKind = k[2];
    mNameLanguage = RBE16(k + 4);
    ReadPStr(k + 6, long(b[1].size()) - 6, mName, 50);
  }
  // The old name goes in any case, so a record without a third block leaves the rule with no file
  // name.
  delete mFileName;
  mFileName = nullptr;
  if (b.size() >= 3) {
    Handle h = nullptr;
    if (PtrToHand(b[2].data(), &h, Size(b[2].size())) != noErr) throw OSErr(memFullErr);
    mFileName = new U16String(h);
    DisposeHandle(h);
  }
}

Handle ContentHint::SavePrefs(const Hint*) const {
  // Version 2 layout: style sheet name at 4, colour name at 72, each 64 bytes with its length byte
  // and followed by its language at 68 and 136. The font name and weight are not part of the
  // record, and ReadPrefs does not touch them.
  uint8_t base[2], k[160] = {};
  BE16(base, 1);
  BE16(k, 2);
  BE16(k + 2, mContentTypes.bits);
  PStr(k + 4, mStyleSheetName, 63);
  BE16(k + 68, mStyleSheetLanguage);
  k[70] = mParagraphStyle;
  k[71] = mParagraphBreak;
  PStr(k + 72, mColourName, 63);
  BE16(k + 136, mColourLanguage);
  BE16(k + 138, mColour.red);
  BE16(k + 140, mColour.green);
  BE16(k + 142, mColour.blue);
  BE16(k + 144, mFont);
  BE32(k + 148, uint32_t(mSize));
  std::memcpy(k + 152, mTypeStyle.bytes, 4);
  BE16(k + 156, mSpare);
  return Blocks({{base, 2}, {k, 160}});
}

void ContentHint::ReadPrefs(char** record, Hint* owner) {
  const std::vector<std::string> b = ReadBlocks(record);
  if (!ReadBase(b, owner, mHint) || b[1].size() < 2) return;
  const uint8_t* k = U(b[1]);
  const long n = long(b[1].size());
  const int16_t version = RBE16(k);
  // A record newer than this layout is reported and left unread; the owner has already been set by
  // then.
  if (version > 2) {
    KorlanErr(23).GiveErr();
    return;
  }
  // The last field read is the two-byte mSpare, at 88 in version 1 and at 156 in version 2, hence
  // 90 and 158.
  if (n < (version <= 1 ? 90 : 158)) return;  // too short for its layout
  mContentTypes.bits = uint16_t(RBE16(k + 2));
  ReadPStr(k + 4, 64, mStyleSheetName, 63);
  mStyleSheetLanguage = RBE16(k + 68);
  mParagraphStyle = k[70];
  mParagraphBreak = k[71];
  // Version 1 has no colour name, so the colour follows directly at 72 and the later fields sit
  // lower. The name is emptied and its language is taken from the style sheet, which must
  // therefore be read first.
  if (version <= 1) {
    mColour = {uint16_t(RBE16(k + 72)), uint16_t(RBE16(k + 74)), uint16_t(RBE16(k + 76))};
    mFont = RBE16(k + 78);
    mSize = int32_t(RBE32(k + 80));
    std::memcpy(mTypeStyle.bytes, k + 84, 4);
    mSpare = RBE16(k + 88);
    mColourName[0] = 0;
    mColourLanguage = mStyleSheetLanguage;
    return;
  }
  ReadPStr(k + 72, 64, mColourName, 63);
  mColourLanguage = RBE16(k + 136);
  mColour = {uint16_t(RBE16(k + 138)), uint16_t(RBE16(k + 140)), uint16_t(RBE16(k + 142))};
  mFont = RBE16(k + 144);
  mSize = int32_t(RBE32(k + 148));
  std::memcpy(mTypeStyle.bytes, k + 152, 4);
  mSpare = RBE16(k + 156);
}
