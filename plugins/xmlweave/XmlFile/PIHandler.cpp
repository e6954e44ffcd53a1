/*
 * Reads the plug-in's application data, an XML text, with a SAX parser and rebuilds from it the
 * parts of a DocRead: shadow tree, rules, references and document attributes. ReadApplicationData
 * runs the parse; the handler turns each element name into a four-letter code and picks a reader
 * by that code and by the section it is in. Inside the tree section each element becomes an item,
 * and a stack of open items gives the parent. Most parts go straight to the reader, but the rules
 * stay with the handler until the whole parse has succeeded.
 */
#include "xmlweave/PIHandler.h"

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include <cstring>
#include <cwchar>
#include <string>

#include "support/U16String.h"
#include "support/VuuId.h"
#include "xmlweave/ADData.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/Hints.h"
#include "xmlweave/SafeParser.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

XERCES_CPP_NAMESPACE_USE

namespace {

// Packs four letters high byte first, to compare with DocRead::wchar2long: "tree" is 0x74726565.
// The array size of 5 counts the closing null, so a literal of another length does not compile.
constexpr uint32_t C(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}

U16String Wide(const XMLCh* value) {
  // The first unit holds the length, so "ab" becomes 2, a, b and a null value becomes 0. The loop
  // stops at 65534 characters, which keeps the length within 16 bits.
  std::vector<uint16_t> units{0};
  for (size_t i = 0; value && value[i] && units.size() < 65535; ++i) units.push_back(uint16_t(value[i]));
  units[0] = uint16_t(units.size() - 1);
  return U16String(units.data(), U16String::kUTF16);
}

// The value as a length-byte string in the plug-in's 8-bit text (at most
// 255 bytes).
void Text8(const XMLCh* value, uint8_t (&out)[256]) {
  U16String s = Wide(value);
  s.ToEncoding(U16String::kDefault);
  const int n = std::min<int>(s.BytesLen(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.GetStrStart(), size_t(n));
}

// "a.b.c" as a * 65536 + b * 256 + c; missing parts count 0.
int32_t Version(const XMLCh* value) {
  wchar_t wide[64];
  DocRead::UShortStrToWcharStr(value, wide, 64);
  long parts[3] = {0, 0, 0};
  const wchar_t* p = wide;
  for (long& part : parts) {
    wchar_t* end = nullptr;
    part = std::wcstol(p, &end, 10);
    // Another part is read only after a dot: "4.1.2" gives 262144 + 256 + 2 = 262402, while "4"
    // stops here with 262144.
    if (*end != L'.') break;
    p = end + 1;
  }
  return int32_t(parts[0] * 65536 + parts[1] * 256 + parts[2]);
}

template <class F>
void Each(AttributeList& list, F f) {
  // The callback gets the name's code, the value as a number and the raw text, and uses whichever
  // form the attribute needs.
  for (XMLSize_t i = 0; i < list.getLength(); ++i) f(DocRead::wchar2long(list.getName(i)), DocRead::Number(list.getValue(i)), list.getValue(i));
}

void SetBit(XMLItem* item, uint32_t mask, long on) {
  XMLItem::FLAGS* f = item->GetFlags();
  *f = on ? (*f | mask) : (*f & ~mask);
}

}  // namespace

PIHandler::PIHandler(DocRead* reader) : mReader(reader) {}

PIHandler::~PIHandler() { delete mDTDHint; }

// The caller owns the result; the member is cleared so that the destructor does not delete it as
// well.
DTDHint* PIHandler::TakeDTDHint() {
  DTDHint* h = mDTDHint;
  mDTDHint = nullptr;
  return h;
}

void PIHandler::startElement(const XMLCh* const name, AttributeList& list) {
  if (mFailed) return;
  const uint32_t code = DocRead::wchar2long(name);
  // Tested before the codes, so an item in the tree may be named "docs" or "dhnt" without opening
  // a section.
  if (mInTree) {
    ReadShadowItem(name, list);
    return;
  }
  switch (code) {
    case C("dhnt"):
      delete mDTDHint;
      mDTDHint = new DTDHint(mReader->GetDTDTree(), list);
      mInRules = true;
      return;
    case C("docs"):
      // Goes on past the switch, unlike the other sections, because the element's own attributes
      // are read below.
      mInDocs = true;
      break;
    case C("tree"):
      Each(list, [&](uint32_t c, long n, const XMLCh*) {
        if (c == C("trli")) mReader->GetShadowTree()->SetNextUniqueID(int32_t(n));
      });
      // Set after the element's own attributes are read: the "tree" element itself is no item and
      // is not on the stack.
      mInTree = true;
      return;
    case C("xrse"):
    case C("xrex"):
      ReadXRef(list, code == C("xrse"));
      break;
    default:
      break;
  }
  if (mInRules) ReadRule(code, list);
  if (mInDocs) ReadDocumentAttributes(list);
}

void PIHandler::endElement(const XMLCh* const name) {
  if (mFailed) return;
  const uint32_t code = DocRead::wchar2long(name);
  if (mInTree) {
    // With no item open, the end can only be that of the section itself. An item that happens to
    // be named "tree" is still on the stack and is popped like the others.
    if (mStack.empty()) {
      if (code == C("tree")) mInTree = false;
    } else {
      mStack.pop_back();
    }
    return;
  }
  if (code == C("dhnt")) mInRules = false;
  if (code == C("docs")) mInDocs = false;
}

void PIHandler::ReadDocumentAttributes(AttributeList& list) {
  Each(list, [&](uint32_t c, long n, const XMLCh* value) {
    uint8_t text[256];
    switch (c) {
      case C("dtnm"):
        if (DTDTree* d = mReader->GetDTDTree()) {
          Text8(value, text);
          d->SetDTDName(text);
        }
        break;
      case C("dttr"):
        if (DTDTree* d = mReader->GetDTDTree()) {
          Text8(value, text);
          unsigned char form[46] = {0};
          // The form has 46 bytes, a length and at most 45 characters, so a longer text is cut.
          form[0] = uint8_t(std::min<int>(text[0], 45));
          std::memcpy(form + 1, text + 1, form[0]);
          VuuId id(form);
          d->SetDTDUUID(id);
        }
        break;
      case C("dtyp"): {
        Text8(value, text);
        const bool xml = text[0] == 3 && std::memcmp(text + 1, "xml", 3) == 0;
        mReader->SetDoctype(xml ? DocRead::kDocWorkspace : DocRead::kDocTemplate);
        break;
      }
      case C("plat"): mReader->SetPlatform(uint8_t(n)); break;
      case C("vers"): mReader->SetDocVersion(Version(value)); break;
      case C("wpto"): mReader->DocRect()[0] = int16_t(n); break;
      case C("wple"): mReader->DocRect()[1] = int16_t(n); break;
      case C("wpbo"): mReader->DocRect()[2] = int16_t(n); break;
      case C("wpri"): mReader->DocRect()[3] = int16_t(n); break;
      default: break;
    }
  });
}

void PIHandler::ReadXRef(AttributeList& list, bool own) {
  uint8_t id[256] = {0}, path[256] = {0};
  long type = 0;
  // Attributes may come in any order, so they are collected first and stored once all are known.
  Each(list, [&](uint32_t c, long n, const XMLCh* value) {
    if (c == C("xrui")) Text8(value, id);
    if (c == C("xrpa")) Text8(value, path);
    if (c == C("xrty")) type = n;
  });
  // Without an id there is nothing to register, and no pool is made for it.
  if (!id[0]) return;
  unsigned char form[46] = {0};
  form[0] = uint8_t(std::min<int>(id[0], 45));
  std::memcpy(form + 1, id + 1, form[0]);
  XRefPool* pool = mReader->XRefPoolForReading();
  const XRef ref{VuuId(form)};
  XRef* stored = own ? pool->RegisterSelf(ref) : pool->RegisterExternal(ref);
  // Path and type are set on the entry the pool returned, since the local reference ends with this
  // function.
  stored->SetPath(path);
  stored->SetType(short(type));
}

void PIHandler::ReadRule(uint32_t code, AttributeList& list) {
  DTDTree* dtd = mReader->GetDTDTree();
  switch (code) {
    case C("hset"):
      mHintSet = new HintSet(dtd, list);
      mDTDHint->AddSet(mHintSet, nullptr);
      // Rules that come before the new set's first hint must not go to the last hint of the
      // previous set.
      mHint = nullptr;
      return;
    case C("hint"):
      if (!mHintSet) return;
      mHint = new Hint(dtd, list);
      if (mHint->GetDTDElement()) {
        mHintSet->AddHint(mHint);
      } else {
        // It stays the current hint, so the rules that follow go to it and not to the hint before;
        // the next dropped one frees it.
        mDropped.reset(mHint);  // the DTD lacks the element: dropped with its rules
      }
      return;
    default:
      break;
  }
  if (!mHint) return;
  switch (code) {
    case C("hrar"): mHint->AddRule(new ArticleHint(mHint, list)); break;
    case C("hrtx"): mHint->AddRule(new TextBoxHint(mHint, list)); break;
    case C("hrpc"): mHint->AddRule(new PictBoxHint(mHint, list)); break;
    case C("hrco"): mHint->AddRule(new ContentHint(mHint, list)); break;
    default: break;
  }
}

void PIHandler::ReadShadowItem(const XMLCh* name, AttributeList& list) {
  XMLTree* tree = mReader->GetShadowTree();
  XMLItem* parent = mStack.empty() ? nullptr : mStack.back();
  // No open item means a top-level element, and the tree takes only one.
  if (!parent && tree->GetTopItem()) {
    mFailed = true;  // a second top-level element has no place
    return;
  }
  U16String tag = Wide(name);
  auto* item = new XMLItem(tag);
  tree->InsertXMLItem(item, parent, nullptr);  // as the last child
  if (!parent) tree->SetXMLRoot(item);
  // Pushed for an item without children too, as endElement pops one for each end.
  mStack.push_back(item);
  Each(list, [&](uint32_t c, long n, const XMLCh*) {
    switch (c) {
      case C("tgid"): item->SetID(int32_t(n)); break;
      case C("phid"): item->SetPhID(uint32_t(n)); break;
      case C("tgxi"): item->SetReferenceIndex(int32_t(n)); break;
      case C("tgbx"): item->SetReferenceBoxUniqueID(int32_t(n)); break;
      // The low two bits of the value go to bits 30 and 31: 2 becomes 0x80000000. The mask clears
      // the former type first.
      case C("tgct"):
        *item->GetFlags() = (*item->GetFlags() & ~XMLItem::kContentTypeMask) | (uint32_t(n & 3) << 30);
        break;
      case C("tgtg"): SetBit(item, XMLItem::kTaggedMask, n); break;
      case C("tgcl"): item->SetContentLink(n != 0); break;
      case C("tgbl"): item->SetBrokenLink(n != 0); break;
      case C("tgit"): item->SetItemType(uint8_t(n)); break;
      case C("tgix"):
        item->SetExpandingFlag(n != 0);
        // Noted even when the value is 0: what counts is that the attribute was there.
        mReader->NoteExpansionFlags();
        break;
      case C("tgax"): item->SetAttExpandingFlag(n != 0); break;
      case C("tgcs"): item->SetAuxData(intptr_t(n)); break;  // until the trees are merged
      case C("tgfl"): {
        XMLItem::FLAGS f = XMLItem::FLAGS(n);
        // The platform set by "plat" counts only if that attribute was read before this item, so
        // its element has to precede the tree.
        if (mReader->GetPlatform() != 2 && mReader->GetPlatform() != 0) XMLItem::SwapFlags(f);
        item->SetFlags(f);
        break;
      }
      default: break;  // "elid": the DTD link is rebuilt by name
    }
  });
}

// --- DocRead: the parts a read produces, and the second pass ---------------------

DocRead::DocRead() = default;

// Made at the first reference, so a text without any leaves no pool behind. The reader holds it
// until MoveXRefPoolOwnership passes it to the caller.
XRefPool* DocRead::XRefPoolForReading() {
  if (!mXRefPool) mXRefPool = new XRefPool;
  return mXRefPool;
}

XRefPool* DocRead::MoveXRefPoolOwnership() {
  XRefPool* p = mXRefPool;
  mXRefPool = nullptr;
  return p;
}

DTDHint* DocRead::MoveDTDHintOwnership() {
  DTDHint* h = mDTDHint;
  mDTDHint = nullptr;
  return h;
}

void DocRead::SetDTDHint(DTDHint* rules) {
  // Setting the same rules again must not delete them.
  if (rules == mDTDHint) return;
  delete mDTDHint;
  mDTDHint = rules;
}

bool DocRead::ReadApplicationData(const XMLCh* data, size_t count) {
  delete mShadowTree;
  mShadowTree = new XMLTree;
  mExpansionFlags = false;
  std::u16string text;
  // The byte order mark tells the parser that the text is UTF-16 and in which byte order. With a
  // count of 0 the data is not looked at.
  if (!count || data[0] != 0xFEFF) text.push_back(char16_t(0xFEFF));
  text.append(reinterpret_cast<const char16_t*>(data), count);
  PIHandler handler(this);
  handler.SetReportErrors(mReportErrors);
  bool ok = true;
  try {
    auto safe = MakeSafeParser<SAXParser>(&handler);
    SAXParser& parser = **safe;
    parser.setDocumentHandler(&handler);
    parser.setExitOnFirstFatalError(true);
    parser.setValidationScheme(SAXParser::Val_Never);
    // The source reads the string's own memory, so the string must live until the parse is done.
    // The length is in bytes: 10 units are 20.
    MemBufInputSource in(reinterpret_cast<const XMLByte*>(text.data()), text.size() * sizeof(char16_t),
                         "Xmlfile");
    // The shadow tree, like the first pass's, is only ever appended to.
    struct Optimization {
      Optimization() { gParserOptimization = 1; }
      // A destructor, so that the switch is also reset when the parse throws.
      ~Optimization() { gParserOptimization = 0; }
    } on;
    parser.parse(in);
    // Errors the parser only counted, without throwing, fail the read as well.
    ok = parser.getErrorCount() == 0 && !handler.Failed();
  } catch (const SAXParseException&) {
    ok = false;
  } catch (const XMLException&) {
    ok = false;
  } catch (const OutOfMemoryException&) {
    ok = false;
  }
  // After a failure the former rules stay and the handler deletes its own, while the shadow tree
  // keeps what was read so far. A good text without rules clears the former ones.
  if (ok) SetDTDHint(handler.TakeDTDHint());
  return ok;
}
