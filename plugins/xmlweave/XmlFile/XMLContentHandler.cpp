#include "xmlweave/XMLContentHandler.h"

#include <xercesc/parsers/SAXParser.hpp>
#include <xercesc/sax/AttributeList.hpp>
#include <xercesc/validators/DTD/DTDElementDecl.hpp>
#include <xercesc/validators/DTD/DTDGrammar.hpp>
#include <xercesc/validators/common/ContentSpecNode.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLPScanToken.hpp>
#include <xercesc/sax/Locator.hpp>
#include <xercesc/sax/SAXParseException.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "support/U16String.h"
#include "xmlweave/Hints.h"
#include "xmlweave/ADData.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/SafeParser.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XMLValidate.h"

#include "ReadAhead.h"

XERCES_CPP_NAMESPACE_USE

short XMLContentHandler::mEncoding = 52;
unsigned char XMLContentHandler::mStandalone = 0;
short MakeXMLList::mEncoding = 52;
unsigned char MakeXMLList::mStandalone = 0;

XMLTree* DocRead::sTree = nullptr;
XMLItem* DocRead::sPCDATA = nullptr;
std::deque<XMLItem*> DocRead::sLoneTexts;
std::deque<DocRead::ReadAttribute> DocRead::sReadAttributes;
std::deque<DocRead::ReadList> DocRead::sReadLists;
size_t DocRead::sReadTaken = 0;
bool DocRead::sFailed = false;
int16_t DocRead::sError = 0;
bool DocRead::sAppSeen = false, DocRead::sEndSeen = false;
std::u16string DocRead::sAppData;
DocRead* DocRead::sReader = nullptr;
uint8_t DocRead::sReportErrors = 1, DocRead::sPromptUser = 1;

namespace {

const char16_t kAppTarget[] = u"korlan.varlo";
const char16_t kEndTarget[] = u"korlan.varlo_end";
const char16_t kDtdNameTarget[] = u"korlan.varlo_dtdname";

bool Equal(const XMLCh* a, const char16_t* b) {
  return a && std::u16string_view(reinterpret_cast<const char16_t*>(a)) == std::u16string_view(b);
}

// An item of a string list of the plug-in in UTF-16 (Mac Roman underneath).
std::u16string ListText(int16_t list, int16_t index) {
  Str255 s;
  GetIndString(s, list, index);
  U16String u(s, U16String::kDefault);
  u.ToEncoding(U16String::kUTF16);
  const uint16_t* p = reinterpret_cast<const uint16_t*>(u.GetStrStart());
  return std::u16string(reinterpret_cast<const char16_t*>(p), size_t(u.BytesLen()) / 2);
}

}  // namespace

// --- XMLContentHandler -----------------------------------------------------------------

XMLContentHandler::XMLContentHandler() {
  const int16_t language = MainAD::GetVFLMenuLangID();
  mBanner1 = ListText(int16_t(21200 + language), 1);
  mBanner2 = ListText(int16_t(21200 + language), 2);
  mBanner1Seen = mBanner1.empty();
  mBanner2Seen = mBanner2.empty();
}

XMLContentHandler::~XMLContentHandler() = default;

XMLItem* XMLContentHandler::Parent() const {
  return mStack.empty() ? DocRead::sTree->GetTopItem() : mStack.back().item;
}

void XMLContentHandler::Fail(int16_t code) {
  BindWholeChildren();
  DocRead::sFailed = true;
  DocRead::sError = code;
  if (code == memFullErr) MainAD::ReleaseReservedMemory();
  if (mReportErrors && DocRead::sReportErrors && code > 0) KorlanErr(code).GiveErr();
}

namespace {
// A read name's length, cut where a length-prefixed string ends.
size_t NameLength(const char16_t* name) { return std::min<size_t>(std::char_traits<char16_t>::length(name), 65534); }

// The slot of a small table for an object the parser keeps in place, by
// its address mixed: the parser's objects lie a fixed stride apart.
template <class Slots>
auto& SlotAt(Slots& slots, const void* at) {
  return slots[size_t((uint64_t(reinterpret_cast<uintptr_t>(at)) * 0x9E3779B97F4A7C15ull) >> 59) % slots.size()];
}
}  // namespace

// The items of the first pass get no ids: the reader numbers the tree
// afresh once it is bound.
XMLItem* XMLContentHandler::NewItem(XMLItem* parent, uint8_t type) {
  if (mLoneHolder && parent == mLoneHolder) PutBackLoneText();
  auto* item = new XMLItem;
  item->SetItemType(type);
  item->SetSpecialName();
  if (!DocRead::sTree->AppendNewItem(item, parent)) {
    delete item;
    Fail(12);
    return nullptr;
  }
  return item;
}

void XMLContentHandler::PutBackLoneText() {
  XMLItem* element = mLoneHolder;
  mLoneHolder = nullptr;
  // The open element is the last that holds one.
  if (!DocRead::sLoneTexts.empty() && DocRead::sLoneTexts.back() == element) DocRead::sLoneTexts.pop_back();
  DocRead::sPCDATA = DocRead::PutBackLoneText(DocRead::sTree, element);
}

const DTDAttribute* XMLContentHandler::PooledAttribute(const XMLCh* name, const void* at) {
  const auto* n = reinterpret_cast<const char16_t*>(name);
  const size_t length = NameLength(n);
  // The parser's first slot holds each element's first attribute: the
  // name's length and first unit keep those of different names apart.
  const uint64_t key = (uint64_t(reinterpret_cast<uintptr_t>(at)) ^ (uint64_t(length) << 48) ^
                        (length ? uint64_t(n[0]) << 56 : 0)) * 0x9E3779B97F4A7C15ull;
  // Two names a set, the newer first: two that alternate (one element's
  // first attribute and another's) and meet in a set keep each other.
  AttributeName* set = &mAttributeNames[size_t(key >> 61) * 2 % mAttributeNames.size()];
  for (int way = 0; way < 2; ++way) {
    const AttributeName& slot = set[way];
    if (slot.name != at) continue;
    const U16String* s = slot.pooled->GetName();
    if (s && s->GetEncoding() == U16String::kUTF16 && !s->OneByteData() && size_t(s->BytesLen()) == 2 * length &&
        std::memcmp(s->GetStrStart(), n, 2 * length) == 0)
      return slot.pooled;
  }
  const DTDAttribute* pooled = DocRead::sTree->PooledAttribute(n, length);
  set[1] = set[0];
  set[0] = {at, pooled};
  return pooled;
}

void XMLContentHandler::startElement(const XMLCh* const name, AttributeList& list) {
  StartElement(name, list, nullptr);
}

void XMLContentHandler::StartElement(const XMLCh* const name, AttributeList& list, const void* const* keys) {
  if (DocRead::sFailed) return;
  if (mLoneHolder) PutBackLoneText();
  DocRead::sPCDATA = nullptr;
  const auto* n16 = reinterpret_cast<const char16_t*>(name);
  U16String* pooled = nullptr;
  NameSlot& slot = SlotAt(mNameSlots, name);
  U16String* known = slot.name == name ? slot.pooled : nullptr;
  if (!known)
    if (auto found = mNames.find(name); found != mNames.end()) known = found->second;
  if (known) {
    // Still the UTF-16 units it was made of: names are converted after the
    // parse. A replayed record's name is a copy that keeps its text as long
    // as its address: the same address, the same units.
    const U16String* s = known;
    if (s->GetEncoding() == U16String::kUTF16 && !s->OneByteData()) {
      if (keys) {
        pooled = known;
      } else {
        const size_t length = NameLength(n16);
        if (size_t(s->BytesLen()) == 2 * length && std::memcmp(s->GetStrStart(), n16, 2 * length) == 0)
          pooled = known;
      }
    }
    if (pooled) DocRead::sTree->HoldPooledName();
  }
  if (!pooled) pooled = mNames[name] = DocRead::sTree->PooledName(n16, NameLength(n16));
  if (slot.name != name || slot.pooled != pooled) slot = {name, pooled, XMLItem::PooledNameWord(pooled)};
  auto* item = new XMLItem;
  item->SetPooledName(pooled, slot.word);
  XMLItem* parent = Parent();
  if (!DocRead::sTree->AppendNewItem(item, parent)) {
    delete item;
    Fail(12);
    return;
  }
  const bool root = !DocRead::sTree->GetXMLRoot();
  if (root) DocRead::sTree->SetXMLRoot(item);
  mStack.push_back({item, false});

  if (mHoldForBinding) {
    // The root is bound once its attributes are held.
    auto bindRoot = [&] {
      if (root && DocRead::sEarly) DocRead::sEarly->BindRoot(item);
    };
    // Most elements have none: the held attributes' deque is not asked its size.
    const XMLSize_t count = list.getLength();
    if (!count) {
      bindRoot();
      return;
    }
    std::deque<DocRead::ReadAttribute>& held = DocRead::sReadAttributes;
    const size_t first = held.size();
    size_t taken = 0;
    for (XMLSize_t i = 0; i < count; ++i) {
      const XMLCh* value = list.getValue(i);
      if (!value) continue;
      held.push_back({PooledAttribute(list.getName(i), keys ? keys[i] : list.getName(i)), nullptr});
      held.back().value = DocRead::MakeAttributeValue(value);
      ++taken;
    }
    if (!taken) {
      bindRoot();
      return;
    }
    // Sorted as the list sorts them (XMLAttribute::Less), stable.
    for (size_t i = first + 1; i < first + taken; ++i)
      for (size_t j = i; j > first && DocRead::NameLess(held[j].definition, held[j - 1].definition); --j)
        std::swap(held[j], held[j - 1]);
    DocRead::sReadLists.push_back({item, uint32_t(DocRead::sReadTaken + first), uint32_t(taken)});
    bindRoot();
    return;
  }
  std::vector<XMLAttribute*>& kept = mKept;
  kept.clear();
  for (XMLSize_t i = 0; i < list.getLength(); ++i) {
    const XMLCh* value = list.getValue(i);
    if (!value) continue;
    auto* a = new XMLAttribute(PooledAttribute(list.getName(i), keys ? keys[i] : list.getName(i)));
    a->SetValue(DocRead::MakeAttributeValue(value), 0);
    kept.push_back(a);
  }
  if (kept.empty()) return;
  // Sorted in place, stable (a start tag has few attributes).
  for (size_t i = 1; i < kept.size(); ++i)
    for (size_t j = i; j > 0 && XMLAttribute::Less(*kept[j], *kept[j - 1]); --j) std::swap(kept[j], kept[j - 1]);
  auto* attList = new XMLAttList;
  attList->Reserve(int32_t(kept.size()));
  for (XMLAttribute* a : kept) attList->AddArrayItem(a);
  item->setXMLAttList(attList);
}

void XMLContentHandler::endElement(const XMLCh* const) {
  if (DocRead::sFailed) return;
  DocRead::sPCDATA = nullptr;
  mLoneHolder = nullptr;
  if (mStack.empty()) return;
  XMLItem* ended = mStack.back().item;
  mStack.pop_back();
  // A child of the root is whole: bound while the parse goes on.
  if (mStack.size() == 1 && mHoldForBinding && DocRead::sEarly) mWholeChild = ended;
}

void XMLContentHandler::BindWholeChildren() {
  XMLItem* upTo = mWholeChild;
  mWholeChild = nullptr;
  if (upTo && DocRead::sEarly) DocRead::sEarly->BindChild(upTo);
}

void XMLContentHandler::DoCharacters(const XMLCh* text, XMLSize_t length) {
  if (DocRead::sFailed || mStack.empty() || !length) return;
  if (Handle h = DocRead::MakeLocalString(text, length)) TakeText(h);
}

void XMLContentHandler::DoBytes(const char* bytes, size_t length) {
  if (DocRead::sFailed || mStack.empty() || !length) return;
  if (Handle h = DocRead::MakeLocalBytes(bytes, length)) TakeText(h);
}

void XMLContentHandler::TakeText(Handle h) {
  if (!mInCDATA && mLoneHolder) {
    mLoneHolder->AppendTag(h, 1, nullptr);
    return;
  }
  if (!mInCDATA && DocRead::sPCDATA) {
    DocRead::sPCDATA->AppendTag(h, 1, nullptr);
    return;
  }
  XMLItem* parent = mStack.back().item;
  const bool textOnly = mStack.back().textOnly;
  if (mHoldForBinding && !mInCDATA && textOnly && !parent->HasChild() && !parent->HasContent()) {
    // Held as the element's content, as the text item's content would be.
    parent->SetTag(h, 1, nullptr);
    mLoneHolder = parent;
    DocRead::sLoneTexts.push_back(parent);
    return;
  }
  // Text alone in its element is taken into it by the binding: its item
  // comes from slabs that empty out then.
  struct Arena {
    explicit Arena(int a) { xmlweave::gSlabArena = a; }
    ~Arena() { xmlweave::gSlabArena = 0; }
  };
  XMLItem* item;
  {
    Arena arena(!mInCDATA && textOnly ? 1 : 0);
    item = NewItem(parent, mInCDATA ? kXMLCDATA : kXMLPCDATA);
  }
  if (!item) {
    DisposeHandle(h);
    return;
  }
  item->SetTag(h, 1, nullptr);
  DocRead::sPCDATA = mInCDATA ? nullptr : item;
}

void XMLContentHandler::processingInstruction(const XMLCh* const target, const XMLCh* const data) {
  if (DocRead::sFailed) return;
  const size_t dataLength = data ? std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(data)) : 0;
  if (Equal(target, kDtdNameTarget)) {
    Handle h = DocRead::MakeLocalString(data, dataLength);
    uint8_t name[256] = {0};
    if (h) {
      name[0] = uint8_t(std::min<Size>(GetHandleSize(h), 255));
      std::memcpy(name + 1, *h, name[0]);
      DisposeHandle(h);
    }
    if (DocRead::sReader) DocRead::sReader->setDtdName(name);
    return;
  }
  if (Equal(target, kAppTarget)) {
    if (data && !DocRead::sAppSeen) {
      // The children before it are bound as they would have been.
      BindWholeChildren();
      DocRead::sAppData = u"\uFEFF";
      DocRead::sAppData.append(reinterpret_cast<const char16_t*>(data), dataLength);
      DocRead::sAppSeen = true;
    }
    return;
  }
  if (Equal(target, kEndTarget)) {
    DocRead::sEndSeen = true;
    return;
  }
  if (DocRead::sAppSeen && !DocRead::sEndSeen) {
    if (!DocRead::sReader) return;
    ADData* ad = DocRead::sReader->getAdData();
    if (!ad) {
      ad = new ADData;
      DocRead::sReader->setAdData(ad);
    }
    std::u16string block = u"\uFEFF";
    block.append(reinterpret_cast<const char16_t*>(data), dataLength);
    block.push_back(0);
    ad->SetADData(DocRead::wchar2long(target), reinterpret_cast<const char*>(block.data()), long(block.size() * 2),
                  korlanAD::addata_t(1), 1);
    return;
  }
  const std::u16string marker = ListText(20000, 8);
  if (Equal(target, marker.c_str())) return;
  XMLItem* item = NewItem(Parent(), kXMLPI);
  if (!item) return;
  std::u16string text(reinterpret_cast<const char16_t*>(target));
  text += u' ';
  text.append(reinterpret_cast<const char16_t*>(data), dataLength);
  if (Handle h = DocRead::MakeLocalString(reinterpret_cast<const XMLCh*>(text.data()), text.size()))
    item->SetTag(h, 1, nullptr);
  DocRead::sPCDATA = nullptr;
}

void XMLContentHandler::comment(const XMLCh* text, XMLSize_t length) {
  if (DocRead::sFailed) return;
  const std::u16string_view c(reinterpret_cast<const char16_t*>(text), length);
  // Each banner is dropped the first time only.
  if (!mBanner1Seen && c.substr(0, mBanner1.size()) == mBanner1 && c.size() >= mBanner1.size()) {
    mBanner1Seen = true;
    return;
  }
  if (!mBanner2Seen && c.substr(0, mBanner2.size()) == mBanner2 && c.size() >= mBanner2.size()) {
    mBanner2Seen = true;
    return;
  }
  XMLItem* item = NewItem(Parent(), kXMLComment);
  if (!item) return;
  if (Handle h = DocRead::MakeLocalString(text, length)) item->SetTag(h, 1, nullptr);
  DocRead::sPCDATA = nullptr;
}

namespace {

std::u16string Of(const XMLCh* s) { return s ? std::u16string(reinterpret_cast<const char16_t*>(s)) : std::u16string(); }

std::string Utf8(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
    } else if (c < 0x10000) {
      out += {char(0xE0 | c >> 12), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    } else {
      out += {char(0xF0 | c >> 18), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)),
              char(0x80 | (c & 0x3F))};
    }
  }
  return out;
}

// A "file:" URI or a plain path as a path (percent escapes undone).
std::string FilePath(const std::u16string& id) {
  std::string s = Utf8(id);
  if (s.rfind("file://", 0) == 0) {
    s = s.substr(7);
  } else if (s.rfind("file:", 0) == 0) {
    s = s.substr(5);
  }
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(uint8_t(s[i + 1])) && std::isxdigit(uint8_t(s[i + 2]))) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

InputSource* FileSource(const std::string& path) {
  TranscodeFromStr wide(reinterpret_cast<const XMLByte*>(path.data()), path.size(), "UTF-8");
  return new LocalFileInputSource(wide.str());
}

}  // namespace

InputSource* XMLContentHandler::resolveEntity(XMLResourceIdentifier* id) {
  const std::u16string systemId = Of(id->getSystemId());
  std::string path;
  if (IsFileSystemId(id->getSystemId())) {
    path = FilePath(systemId);
    if (path.empty() || path[0] != '/') {
      // Beside the file that refers to it, not the current workspace's file.
      const std::string base = FilePath(Of(id->getBaseURI()));
      path = std::filesystem::path(base).parent_path().string() + "/" + path;
    }
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return FileSource(path);
  }
  std::string name = Utf8(systemId).substr(0, 255);
  return SearchInputSource(name.data());
}

InputSource* XMLContentHandler::SearchInputSource(char* name) {
  const int16_t language = MainAD::GetVFLMenuLangID();
  const int16_t saved = CurResFile();
  if (MainAD::adResFNum > 0) UseResFile(MainAD::adResFNum);
  uint8_t shown[256];
  shown[0] = uint8_t(std::min<size_t>(std::strlen(name), 255));
  std::memcpy(shown + 1, name, shown[0]);
  ad::addialog_473(shown, 380);
  uint8_t text[256], what[256];
  GetIndString(text, int16_t(21000 + language), 61);
  GetIndString(what, int16_t(21000 + language), 56);
  DTDHint::SubstituteToken(text, 255, 0, what);
  DTDHint::SubstituteToken(text, 255, 1, shown);
  ParamText(text, reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>(""),
            reinterpret_cast<const uint8_t*>(""));
  int32_t answer = 2;
  if (DocRead::GetPromptUser()) answer = ad::aderror_624(2, int16_t(25200 + language), nullptr);
  ParamText(reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>(""),
            reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>(""));
  InputSource* result = nullptr;
  if (answer == 1) {
    try {
      AutoFFileInfoRef file;
      DTDParser dtd;
      FSSpec spec;
      FSRef ref;
      UInt8 path[4096];
      if (dtd.GetDTDFileName(file) == 0 && ad::adfile_4997(file, 2) == 1 && ad::adfile_4993(file, &spec) == 0 &&
          FSpMakeFSRef(&spec, &ref) == noErr && FSRefMakePath(&ref, path, sizeof path) == noErr)
        result = FileSource(reinterpret_cast<const char*>(path));
    } catch (...) {
      result = nullptr;
    }
  }
  UseResFile(saved);
  ad::adcursor_427(0);
  return result;
}

// The document's declaration, as the reading thread has it: its encoding
// (KorlanErr 40 for one the writer does not make) and standalone.
void XMLContentHandler::Declaration(const XMLCh* const encoding, const XMLCh* const standalone) {
  auto pascal = [](const XMLCh* s, uint8_t (&out)[256]) {
    char z[256] = {0};
    for (size_t i = 0; s && s[i] && i < 255; ++i) z[i] = s[i] < 0x80 ? char(s[i]) : '?';
    ad::adnumstr_1099(out, z);
  };
  auto item = [](int16_t index, uint8_t (&out)[256]) { GetIndString(out, 20300, index); };
  uint8_t name[256], known[256];
  pascal(encoding, name);
  item(7, known);
  if (!name[0] || ad::adnumstr_1113(name, known)) {
    XMLContentHandler::SetEncoding(121);
  } else if (item(8, known), ad::adnumstr_1113(name, known)) {
    XMLContentHandler::SetEncoding(126);
  } else if (item(9, known), ad::adnumstr_1113(name, known)) {
    XMLContentHandler::SetEncoding(1);  // the writer's third encoding reopens
  } else {
    throw KorlanErr(40);
  }
  uint8_t value[256];
  pascal(standalone, value);
  item(5, known);
  if (value[0] && ad::adnumstr_1113(value, known)) {
    XMLContentHandler::SetStandalone(1);
  } else if (item(6, known), value[0] && ad::adnumstr_1113(value, known)) {
    XMLContentHandler::SetStandalone(0);
  }
}

// --- XMLParserHandler -----------------------------------------------------------------------

void XMLParserHandler::startElement(const XMLCh* const, AttributeList&) { Enter(); }

void XMLParserHandler::endElement(const XMLCh* const) { Leave(); }

void XMLParserHandler::Enter() {
  if (mStack.empty()) {
    XMLTree* tree = mValidate->GetTree();
    if (XMLItem* root = tree ? tree->GetXMLRoot() : nullptr) mStack.push_back(root);
  } else if (mNext) {
    XMLItem* e = mNext;
    while (e && e->GetItemType() != kXMLElement) e = e->GetNext();
    if (e) mStack.push_back(e);
    mNext = nullptr;
  } else if (XMLItem* first = mStack.back()->GetChildItem()) {
    XMLItem* e = first->GetItemType() == kXMLElement ? first : XMLTree::TraverToNextElement(first);
    if (e) mStack.push_back(e);
  }
  if (!mStack.empty()) mValidate->SetErrTag(mStack.back());
}

void XMLParserHandler::Leave() {
  if (mStack.empty()) return;
  mNext = mStack.back()->GetNext();
  mStack.pop_back();
}

// --- MakeXMLList ---------------------------------------------------------------------------

MakeXMLList::~MakeXMLList() { delete mTree; }

DTDTree* MakeXMLList::GetTree() {
  DTDTree* t = mTree;
  mTree = nullptr;
  return t;
}

namespace {

// The parser's entity resolver: the content handler's, and what it cannot
// give is reported as unreadable.
class ReaderResolver : public XMLEntityResolver {
 public:
  ReaderResolver(XMLContentHandler* content, ErrorHandler* errors) : mContent(content), mErrors(errors) {}
  InputSource* resolveEntity(XMLResourceIdentifier* id) override {
    if (InputSource* in = mContent->resolveEntity(id)) return in;
    const std::u16string text = u"The external entity \"" + Of(id->getSystemId()) + u"\" could not be read.";
    const Locator* where = id->getLocator();
    SAXParseException e(reinterpret_cast<const XMLCh*>(text.c_str()), id->getPublicId(), id->getSystemId(),
                        where ? where->getLineNumber() : 0, where ? where->getColumnNumber() : 0);
    mErrors->error(e);
    static const XMLByte kNothing[1] = {0};
    return new MemBufInputSource(kNothing, 0, id->getSystemId(), false);
  }

 private:
  XMLContentHandler* mContent;
  ErrorHandler* mErrors;
};

// Every element of the grammar is one the DTD declares: the parse of a
// valid document adds none then, and the grammar read at its first element
// is the one read at its end.
bool AllDeclared(DTDGrammar* grammar) {
  if (!grammar) return false;
  NameIdPoolEnumerator<DTDElementDecl> e = grammar->getElemEnumerator();
  if (!e.hasMoreElements()) return false;
  while (e.hasMoreElements())
    if (e.nextElement().getCreateReason() != XMLElementDecl::Declared) return false;
  return true;
}

// The DTD tree of the grammar; the root element, when the DTD declares it,
// names the root (the grammar does not keep the DOCTYPE's name).
DTDTree* TreeOf(DTDGrammar* grammar, const XMLCh* root, DeclSAXParser& parser) {
  DTDParser dtd;
  if (root) {
    const unsigned int id = grammar->getElemId(0, root, root, 0);
    if (id != XMLElementDecl::fgInvalidElemId) dtd.SetRootElemId(id);
  }
  dtd.MakeDTD(grammar, &parser.ParameterEntities());
  return dtd.GetTree();
}

}  // namespace

void MakeXMLList::DoIt(unsigned char* path, long validationScheme) {
  struct Optimization {
    Optimization() { gParserOptimization = 1; }
    ~Optimization() { gParserOptimization = 0; }
  };
  ParserErrorHandler errors;
  XMLContentHandler content;
  ReaderResolver resolver(&content, &errors);
  // A reader that binds while the parse goes on gets the DTD at the first
  // element, while the parser waits there.
  DocRead* early = mHoldForBinding ? DocRead::sEarly : nullptr;
  DeclSAXParser* declared = nullptr;
  bool madeEarly = false;
  xmlweave::ReadAhead::Target target{&content, &errors, &resolver, {}};
  if (early) {
    target.atRoot = [&, early](const XMLCh* name) {
      if (!early->BindsEarly() || !declared) return;
      auto* grammar = dynamic_cast<DTDGrammar*>(declared->getRootGrammar());
      if (!AllDeclared(grammar)) return;
      try {
        DTDTree* tree = TreeOf(grammar, name, *declared);
        delete mTree;
        mTree = tree;
        madeEarly = true;
        early->BindWith(tree);
      } catch (...) {
        // Made again at the end, where its failure is reported.
      }
    };
  }
  // The parse on a thread of its own; its events, problems and entities
  // reach the handlers here, in order.
  xmlweave::ReadAhead ahead(target);
  // Pooled: the grammar of a large DTD is tens of thousands of small blocks.
  auto safe = MakeSafeParser<DeclSAXParser>(&ahead, true, true);
  DeclSAXParser& parser = **safe;
  declared = &parser;
  parser.setValidationScheme(SAXParser::ValSchemes(validationScheme));
  parser.installAdvDocHandler(&ahead);
  parser.setErrorHandler(&ahead);
  parser.setXMLEntityResolver(&ahead);
  content.HoldForBinding(mHoldForBinding);
  U16String p(path, U16String::kDefault);
  p.ToEncoding(U16String::kUTF16);
  std::u16string upath(reinterpret_cast<const char16_t*>(p.GetStrStart()), size_t(p.BytesLen()) / 2);
  {
    Optimization on;
    XMLNamingPass naming;
    xmlweave::NodeRun nodes;
    try {
      std::error_code ec;
      // The size of the file the parser opens, by the same name.
      std::uintmax_t bytes = std::filesystem::file_size(Utf8(upath), ec);
      if (ec) bytes = 0;
      // What the library allocates on the parser thread goes back to the
      // system when the parser goes.
      if (xmlweave::ReadAhead::Ahead(bytes)) safe->MapChunks();
      ahead.Parse(parser, reinterpret_cast<const XMLCh*>(upath.c_str()), uint64_t(bytes));
    } catch (const OutOfMemoryException&) {
      if (!safe->ExpansionLimitReached()) throw int16_t(memFullErr);
      // The guard against entity bombs stopped the parse: a parse error in
      // its own words, not a want of memory.
      const std::u16string text = safe->ExpansionLimitText(u"document");
      errors.fatalError(SAXParseException(reinterpret_cast<const XMLCh*>(text.c_str()), nullptr,
                                          reinterpret_cast<const XMLCh*>(upath.c_str()), 0, 0));
    }
  }
  if (errors.ErrorsSeen()) {
    // The user sees the text at the error unless errors are not reported.
    if (DocRead::sReportErrors) {
      const std::string full(reinterpret_cast<const char*>(path + 1), path[0]);
      const std::string leaf = full.substr(full.find_last_of('/') + 1);
      uint8_t name[256];
      name[0] = uint8_t(std::min<size_t>(leaf.size(), 255));
      std::memcpy(name + 1, leaf.data(), name[0]);
      ParserErrorHandler::SetPathName(name);
      char* text = Doc::CreateCharFileBuffer(reinterpret_cast<const XMLCh*>(upath.c_str()));
      errors.SetTextBuffer(text);
      errors.EditXML();
      errors.SetTextBuffer(nullptr);
      delete[] text;
    }
    DocRead::sAppData.clear();
    DocRead::sAppSeen = false;
    throw int16_t(1001);
  }
  SetEncoding(XMLContentHandler::GetEncoding());
  SetStandalone(XMLContentHandler::GetStandalone());
  if (parser.getErrorCount()) throw int16_t(1001);
  auto* grammar = dynamic_cast<DTDGrammar*>(parser.getRootGrammar());
  bool hasElements = false;
  if (grammar) {
    NameIdPoolEnumerator<DTDElementDecl> e = grammar->getElemEnumerator();
    hasElements = e.hasMoreElements();
  }
  if (!hasElements) {
    if (DocRead::sReportErrors) KorlanErr(7).GiveErr();
    DocRead::sError = 7;
    return;
  }
  // Made at the first element already: a valid document's parse changes
  // no declaration after it.
  if (madeEarly) return;
  std::u16string name;
  if (XMLItem* root = DocRead::sTree ? DocRead::sTree->GetXMLRoot() : nullptr) {
    U16String n(*root->GetTagName());
    name.assign(reinterpret_cast<const char16_t*>(n.GetStrStart()), size_t(n.BytesLen()) / 2);
  }
  DTDTree* tree = TreeOf(grammar, name.empty() ? nullptr : reinterpret_cast<const XMLCh*>(name.c_str()), parser);
  delete mTree;
  mTree = tree;
}

// --- DocRead's shared state and helpers ------------------------------------------------------

XMLItem* DocRead::PutBackLoneText(XMLTree* tree, XMLItem* element) {
  Handle h = element->TakeTagContent();
  element->RemoveTag();
  // As the handler makes a text-only element's text item.
  xmlweave::gSlabArena = 1;
  auto* item = new XMLItem;
  xmlweave::gSlabArena = 0;
  item->SetItemType(kXMLPCDATA);
  item->SetSpecialName();
  tree->InsertXMLItem(item, element, kInsertLastXML);
  item->SetTag(h, 1, nullptr);
  return item;
}

void DocRead::DropReadAttributes() {
  for (ReadAttribute& a : sReadAttributes)
    if (a.value) DisposeHandle(a.value);
  sReadAttributes.clear();
  sReadLists.clear();
  sReadTaken = 0;
}

void DocRead::SetupStaticData(XMLTree* tree, bool firstPass) {
  sTree = tree;
  sPCDATA = nullptr;
  if (firstPass) {
    sLoneTexts.clear();
    DropReadAttributes();
  }
  sFailed = false;
  sError = 0;
  if (firstPass) {
    sAppSeen = sEndSeen = false;
    sAppData.clear();
    XMLContentHandler::SetEncoding(121);
    XMLContentHandler::SetStandalone(0);
  }
}

// An empty value is a value all the same (note="" under #REQUIRED): an
// empty handle, where no handle is an attribute not given.
Handle DocRead::MakeAttributeValue(const XMLCh* value) {
  const size_t length = std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(value));
  if (length) return MakeLocalString(value, length);
  Handle h = NewHandle(0);
  if (!h) throw int16_t(memFullErr);
  return h;
}

Handle DocRead::MakeLocalString(const XMLCh* text, size_t length) {
  if (!text || !length) return nullptr;
  // Printable ASCII, tabs and line ends are the same bytes in the 8-bit
  // encoding: most text needs no conversion.
  // A document's texts and values are a million handles of a few bytes,
  // made and freed with the document: packed.
  {
    Handle h = cl::NewPackedHandle(Size(length));
    if (!h) throw int16_t(memFullErr);
    // Copied while checked, in one pass.
    if (xmlweave::NarrowSame(text, length, reinterpret_cast<unsigned char*>(*h))) return h;
    DisposeHandle(h);
  }
  std::string out;
  size_t at = 0;
  while (at < length) {
    size_t n = std::min<size_t>(length - at, 32768);
    if (at + n < length && text[at + n - 1] >= 0xD800 && text[at + n - 1] < 0xDC00) --n;  // keep a pair together
    std::vector<uint16_t> units(n + 1);
    units[0] = uint16_t(n);
    std::memcpy(units.data() + 1, text + at, n * 2);
    U16String s(units.data(), U16String::kUTF16);
    s.ToEncoding(U16String::kDefault);
    out.append(reinterpret_cast<const char*>(s.GetStrStart()), size_t(s.BytesLen()));
    at += n;
  }
  Handle h = cl::NewPackedHandle(Size(out.size()));
  if (!h) throw int16_t(memFullErr);
  if (!out.empty()) std::memcpy(*h, out.data(), out.size());
  return h;
}

Handle DocRead::MakeLocalBytes(const char* bytes, size_t length) {
  if (!bytes || !length) return nullptr;
  Handle h = cl::NewPackedHandle(Size(length));
  if (!h) throw int16_t(memFullErr);
  std::memcpy(*h, bytes, length);
  return h;
}

void DocRead::setAdData(ADData* data) {
  if (data == mADData) return;
  delete mADData;
  mADData = data;
}

ADData* DocRead::MoveADDataOwnership() {
  ADData* a = mADData;
  mADData = nullptr;
  return a;
}

void DocRead::setDtdName(const uint8_t* name) {
  mHasDtdName = name != nullptr;
  if (name) {
    std::memcpy(mDtdName, name, size_t(name[0]) + 1);
  } else {
    mDtdName[0] = 0;
  }
}

void DocRead::SetPath(const uint8_t* path) { std::memcpy(mPath, path, size_t(path[0]) + 1); }

void DocRead::CheckDocType() {
  uint8_t name[256];
  ad::adnumstr_1093(name, mPath);
  ad::adfile_645(name);
  const bool xmt = name[0] > 4 && std::memcmp(name + 1 + name[0] - 4, ".xmt", 4) == 0;
  if (!xmt) {
    mDoctype = kDocWorkspace;
    return;
  }
  if (mDoctype == kDocTemplate) return;
  if (mReportErrors && !mForeign) {
    const int16_t language = MainAD::GetVFLMenuLangID();
    ParamText(name, reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>(""),
              reinterpret_cast<const uint8_t*>(""));
    const int32_t answer = ad::aderror_624(2, int16_t(25800 + language), nullptr);
    ParamText(reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>(""),
              reinterpret_cast<const uint8_t*>(""), reinterpret_cast<const uint8_t*>(""));
    mDoctype = answer == 1 ? kDocWorkspace : kDocTemplate;
    return;
  }
  mDoctype = kDocTemplate;
}
