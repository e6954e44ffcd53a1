// The host's layout DOM read for picture boxes: the picture's element
// through the project's design rules, the box's element through its layout
// and spread, their attributes copied into a new "vfl:picture" item.
#include "xmlweave/KorlanDOM.h"

#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstring>
#include <memory>
#include <string>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "support/U16String.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/XMLTree.h"

// Reads the host's layout DOM for a picture box and copies matching attributes into document
// items. Host string functions are bound one by one into function pointers, which VFString wraps
// so that each handle has one owner. InsertTagsForPictureElement drives the work: it finds or
// creates the picture item, looks up the picture's element by the box's item id, and walks items
// and DOM elements down together. The binding must come before any VFString is made from text, as
// an unbound function throws. Elements returned by the lookups go back through Release, which
// frees only those without a parent.
XERCES_CPP_NAMESPACE_USE

// --- the host's strings ------------------------------------------------------------------

namespace AD {

// These stay null until BindVFStringFunction fills them; Call checks for that before each use.
int32_t (*VFStringCreateUChar)(const uint8_t*, int32_t, ADWord*) = nullptr;
int32_t (*VFStringCreateUChar16)(const uint16_t*, int32_t, ADWord*) = nullptr;
int32_t (*VFStringCreateUChar32)(const wchar_t*, int32_t, ADWord*) = nullptr;
int32_t (*VFStringDuplicate)(ADWord, ADWord*) = nullptr;
int32_t (*VFStringDispose)(ADWord) = nullptr;
int32_t (*VFStringAppend)(ADWord, ADWord, ADWord*) = nullptr;
int32_t (*VFStringGetLength)(ADWord, int32_t*) = nullptr;
int32_t (*VFStringGetUChar)(ADWord, const uint8_t**) = nullptr;
int32_t (*VFStringGetUChar16)(ADWord, const uint16_t**) = nullptr;
int32_t (*VFStringCompare)(ADWord, ADWord, int32_t*) = nullptr;
int32_t (*TypeConversion)(int32_t, int32_t, wchar_t*, int32_t) = nullptr;

// The ids stand in the order of the cases in BindVFStringFunction: position 5, id 26955, lines up
// with VFStringAppend. Change the two together.
const ADWord kVFStringFunctionIds[kVFStringFunctions] = {26950, 26951, 26952, 26953, 26954, 26955,
                                                         26956, 26957, 26958, 26959, 26960};

namespace {
template <class F>
void Bind(F& fn, ADWord word) {
  fn = reinterpret_cast<F>(word);
}
}  // namespace

void BindVFStringFunction(int index, ADWord word) {
  switch (index) {
    case 0: Bind(VFStringCreateUChar, word); break;
    case 1: Bind(VFStringCreateUChar16, word); break;
    case 2: Bind(VFStringCreateUChar32, word); break;
    case 3: Bind(VFStringDuplicate, word); break;
    case 4: Bind(VFStringDispose, word); break;
    case 5: Bind(VFStringAppend, word); break;
    case 6: Bind(VFStringGetLength, word); break;
    case 7: Bind(VFStringGetUChar, word); break;
    case 8: Bind(VFStringGetUChar16, word); break;
    case 9: Bind(VFStringCompare, word); break;
    case 10: Bind(TypeConversion, word); break;
    default: break;
  }
}

RegStringKey sStringKeys[kStringKeys];
// These names are references into the array, so releasing the array's keys releases them too.
RegStringKey& NULL_KEY = sStringKeys[0];
RegStringKey& CAPTURING_PHASE_KEY = sStringKeys[1];
RegStringKey& BUBBLING_PHASE_KEY = sStringKeys[2];
RegStringKey& AT_TARGET_KEY = sStringKeys[3];

void ReleaseStringKeys() {
  for (RegStringKey& k : sStringKeys) k.Release();
}

}  // namespace AD

namespace {

constexpr long kParamErr = -50;

// Calls a bound host function; an unbound one or a nonzero answer throws.
template <class F, class... A>
void Call(F fn, A... a) {
  // Both failures throw a long, so one handler type covers them: -50 for an unbound function, the
  // host's own code otherwise.
  if (!fn) throw long(kParamErr);
  if (const int32_t e = fn(a...)) throw long(e);
}

}  // namespace

namespace DOMAD {

VFString::VFString(const char* text, long length) {
  Call(AD::VFStringCreateUChar, reinterpret_cast<const uint8_t*>(text), int32_t(length), &string);
}
VFString::VFString(const XMLCh* text, long length) {
  Call(AD::VFStringCreateUChar16, reinterpret_cast<const uint16_t*>(text), int32_t(length), &string);
}
VFString::VFString(const wchar_t* text, long length) {
  Call(AD::VFStringCreateUChar32, text, int32_t(length), &string);
}
// Each object holds its own duplicate, so each destructor can dispose its handle without touching
// another's. An empty source makes no host call.
VFString::VFString(const VFString& other) {
  if (other.string) Call(AD::VFStringDuplicate, other.string, &string);
}
VFString& VFString::operator=(const VFString& other) {
  if (this == &other) return *this;
  // The duplicate is made before the old handle is released, so if the host fails and Call throws,
  // this string keeps its text.
  ADWord copy = 0;
  if (other.string) Call(AD::VFStringDuplicate, other.string, &copy);
  Release();
  string = copy;
  return *this;
}
VFString::~VFString() { Release(); }

// Runs from the destructor, so it does not go through Call, which could throw, and it ignores the
// host's answer. Zeroing the handle makes a second call harmless.
void VFString::Release() {
  if (string && AD::VFStringDispose) AD::VFStringDispose(string);
  string = 0;
}

long VFString::GetLength() const {
  if (!string) return 0;
  int32_t n = 0;
  Call(AD::VFStringGetLength, string, &n);
  return n;
}
const char* VFString::GetUChar() const {
  // Without a handle a static empty text is returned instead of null, so callers can measure or
  // copy the result directly.
  if (!string) return "";
  const uint8_t* text = nullptr;
  Call(AD::VFStringGetUChar, string, &text);
  return reinterpret_cast<const char*>(text);
}
const XMLCh* VFString::GetUChar16() const {
  if (!string) return u"";
  const uint16_t* text = nullptr;
  Call(AD::VFStringGetUChar16, string, &text);
  return reinterpret_cast<const XMLCh*>(text);
}
long VFString::Compare(const VFString& other) const {
  // The host is asked only when both handles exist. Otherwise emptiness decides: both empty give
  // 0, only this one empty gives -1, and the rest give 1.
  if (!string || !other.string) return IsEmpty() && other.IsEmpty() ? 0 : (IsEmpty() ? -1 : 1);
  int32_t order = 0;
  Call(AD::VFStringCompare, string, other.string, &order);
  return order;
}
VFString VFString::operator+(const VFString& other) const {
  // With one side lacking a handle the result is a copy of the other. Otherwise the host writes a
  // new handle straight into joined, which then owns it.
  if (!string) return other;
  if (!other.string) return *this;
  VFString joined;
  Call(AD::VFStringAppend, string, other.string, &joined.string);
  return joined;
}

}  // namespace DOMAD

DOMAD::VFString AD::FixedToString(long code, long value) {
  // The capacity handed to the host below has to match this array's 64 characters.
  wchar_t text[64];
  Call(AD::TypeConversion, int32_t(code), int32_t(value), text, int32_t(64));
  return DOMAD::VFString(text);
}

// --- the walks --------------------------------------------------------------------------------

DOMElement* getElementByTagName(DOMElement* element, const XMLCh* name) {
  if (!element) return nullptr;
  // The host's own element class has a search for a single element; other DOM elements use the
  // standard list, whose first item is the first match in document order.
  if (auto* own = dynamic_cast<domImpl::ElementImpl*>(element)) return own->getElementByTagName(name);
  DOMNodeList* list = element->getElementsByTagName(name);
  return list && list->getLength() ? static_cast<DOMElement*>(list->item(0)) : nullptr;
}

const char* const KorlanDOMUtilities::STRING_PICTURE = "vfl:picture";
const char* const KorlanDOMUtilities::STRING_CONTAINER = "container";

namespace {

using Element = KorlanDOMUtilities::DOMElement;

std::u16string Units(const U16String* s) {
  if (!s) return {};
  int32_t bytes = 0;
  // The encoded buffer belongs to this function and is freed on return. Its first unit is skipped,
  // and the byte count covers only the text after it: 22 bytes give the 11 units of "vfl:picture".
  std::unique_ptr<uint16_t[]> b(s->GetInEncoding(U16String::kUTF16, &bytes));
  return b ? std::u16string(reinterpret_cast<const char16_t*>(b.get() + 1), size_t(bytes / 2)) : std::u16string();
}

// Whether a DTD or item name is the 8-bit name.
bool Named(const U16String* name, const char* what) {
  if (!name) return false;
  uint8_t p[256];
  // Builds a length-byte string, so the name must not be longer than 255 bytes; "vfl:picture"
  // stores 11.
  p[0] = uint8_t(std::strlen(what));
  std::memcpy(p + 1, what, p[0]);
  return *name == U16String(p, U16String::kDefault);
}

// A null element reads like one without the attribute, so a failed lookup needs no check of its
// own.
const XMLCh* Attr(Element* e, const char16_t* name) { return e ? e->getAttribute(name) : u""; }

// The three parts of an item id.
bool SplitItemID(const std::u16string& id, std::u16string parts[3]) {
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    // The first two parts end at a comma and the third takes all that is left. "12,34,56" splits
    // into 12, 34 and 56; "12,34" fails for want of a second comma, and "12,,56" fails the test
    // for empty parts.
    const size_t comma = k < 2 ? id.find(u',', at) : id.size();
    if (comma == std::u16string::npos) return false;
    parts[k] = id.substr(at, comma - at);
    at = comma + 1;
  }
  return !parts[0].empty() && !parts[1].empty() && !parts[2].empty();
}

// Steps 1 to 3: the active project's element.
Element* ActiveProject() {
  Element* root = nullptr;
  KorlanDOMUtilities::VFLDOMDoc::GetDocumentElement(root);
  if (!root) return nullptr;
  Element* projects = getElementByTagName(root, u"projects");
  // The root's activeProject value picks the child of projects with the same ID. A null projects
  // element gives null, and the caller releases the project returned.
  Element* project = KorlanDOMUtilities::GetChildElement(projects, u"ID", root->getAttribute(u"activeProject"));
  KorlanDOMUtilities::Release(projects);
  return project;
}

// Consumes its argument: from is released once the search is done, so calls can be nested without
// holding the steps between. Null passes through, so a chain that breaks early ends in null.
Element* Descendant(Element* from, const char16_t* name) {
  Element* e = getElementByTagName(from, name);
  KorlanDOMUtilities::Release(from);
  return e;
}

// Consumes parent in the same way as Descendant does, but matches a direct child by attribute
// value.
Element* ChildWith(Element* parent, const char16_t* name, const XMLCh* value) {
  Element* e = KorlanDOMUtilities::GetChildElement(parent, name, value);
  KorlanDOMUtilities::Release(parent);
  return e;
}

}  // namespace

DOMDocument* KorlanDOMUtilities::VFLDOMDoc::GetDOMDocument() {
  // The document is created on first use and kept. If no implementation is found, null is returned
  // and the next call tries again.
  if (!m_domDocPtr) {
    DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"Folian 6.0");
    if (impl) m_domDocPtr = impl->createDocument(nullptr, u"FLDOM", nullptr);
  }
  return m_domDocPtr;
}

void KorlanDOMUtilities::VFLDOMDoc::GetDocumentElement(DOMElement*& element) {
  DOMDocument* doc = GetDOMDocument();
  element = doc ? doc->getDocumentElement() : nullptr;
}

DOMElement* KorlanDOMUtilities::GetElementByTagName(DOMElement* element, const char* name) {
  // The temporary string lives until the whole call has finished, so the pointer taken from it
  // stays valid during the search.
  return getElementByTagName(element, DOMAD::VFString(name).GetUChar16());
}

// A node of the host's tree stays the tree's; only one it handed out on its
// own is the caller's to release.
void KorlanDOMUtilities::Release(DOMElement* element) {
  // Xerces refuses to release a node that still has a parent and throws, so the parent test is
  // needed, not just tidy.
  if (element && !element->getParentNode()) element->release();
}

// Here name is an attribute's name, not a tag, and only direct children are tried. A missing
// attribute reads as empty and would match an empty value, so SplitItemID turns away empty parts
// and GetPictureElementAttrXML an empty picture id.
DOMElement* KorlanDOMUtilities::GetChildElement(DOMElement* parent, const XMLCh* name, const XMLCh* value) {
  if (!parent) return nullptr;
  for (DOMNode* n = parent->getFirstChild(); n;) {
    // The next sibling is fetched first because the current element may be released before the
    // loop moves on.
    DOMNode* next = n->getNextSibling();
    if (n->getNodeType() == DOMNode::ELEMENT_NODE) {
      auto* e = static_cast<DOMElement*>(n);
      if (XMLString::equals(e->getAttribute(name), value)) return e;
      Release(e);
    }
    n = next;
  }
  return nullptr;
}

DOMAD::VFString KorlanDOMUtilities::GetItemIDForPictureBox(long box) {
  int16_t number = -1;
  ad::addoc_507(&number);
  const int32_t layout = ad::addoc_4677(number);
  const int16_t page = ad::adadbox_2487(int32_t(box));
  int16_t info[4] = {0, 0, 0, 0};
  int32_t spreadBox = 0;
  // The order matters: the page call fills info, whose first value the next call needs to find the
  // spread. Any failure gives an empty id, which callers take as no match.
  if (!layout || page < 1 || ad::adpage_1138(layout, page, 0, info) || ad::adpage_1125(layout, info[0], &spreadBox))
    return DOMAD::VFString("");
  const DOMAD::VFString comma(",");
  // Layout, spread and box ids are joined by commas, the form SplitItemID takes apart again.
  return AD::FixedToString(107, layout) + comma + AD::FixedToString(107, ad::adbox_2919(spreadBox, 1)) + comma +
         AD::FixedToString(107, ad::adbox_2919(int32_t(box), 1));
}

DOMElement* KorlanDOMUtilities::GetPictureElementAttrXML(long box) {
  const DOMAD::VFString id = GetItemIDForPictureBox(box);
  if (id.IsEmpty()) return nullptr;
  Element* project = ActiveProject();
  if (!project) return nullptr;
  // The project itself is not passed to Descendant, which would release it; the picture lookup
  // further down starts from it again.
  Element* rules = Descendant(getElementByTagName(project, u"designRule"), u"layoutPictureRule");
  Element* rule = nullptr;
  // Looks through each rule's items for the box's id and stops at the first rule that lists it.
  // That rule is kept for its pictureID; the items searched are released on each turn.
  for (DOMNode* n = rules ? rules->getFirstChild() : nullptr; n && !rule; n = n->getNextSibling()) {
    if (n->getNodeType() != DOMNode::ELEMENT_NODE) continue;
    Element* items = getElementByTagName(static_cast<Element*>(n), u"items");
    if (Element* item = GetChildElement(items, u"itemID", id.GetUChar16())) {
      rule = static_cast<Element*>(n);
      Release(item);
    }
    Release(items);
  }
  Release(rules);
  // The id is copied because the attribute's text belongs to the element released next.
  const std::u16string picture = Attr(rule, u"pictureID");
  Release(rule);
  Element* found = nullptr;
  if (!picture.empty())
    found = ChildWith(Descendant(getElementByTagName(project, u"content"), u"pictures"), u"ID", picture.c_str());
  Release(project);
  return found;
}

DOMElement* KorlanDOMUtilities::GetPictureBoxAttrXML(long box) {
  std::u16string parts[3];
  if (!SplitItemID(GetItemIDForPictureBox(box).GetUChar16(), parts)) return nullptr;
  Element* project = ActiveProject();
  if (!project) return nullptr;
  Element* space = ChildWith(getElementByTagName(project, u"layoutSpaces"), u"ID", parts[0].c_str());
  Release(project);
  const bool master = ad::admaster_4682(int32_t(box), 1);
  // A box on a master page is found under masterSpreads, others under spreads; the rest of the
  // path is the same for both.
  Element* spreads = Descendant(Descendant(space, u"layout"), master ? u"masterSpreads" : u"spreads");
  Element* spread = ChildWith(spreads, u"ID", parts[1].c_str());
  return ChildWith(Descendant(spread, u"layoutObjects"), u"ID", parts[2].c_str());
}

// Compares names of the definition's direct child particles only. An item without a DTD item or
// reference answers false.
bool KorlanDOMUtilities::IsPictureElementAsChildAllowed(XMLItem* item) {
  DTDItem* definition = item && item->GetDTDItem() ? item->GetDTDItem()->GetReference() : nullptr;
  if (!definition) return false;
  for (DTDItem* c = definition->GetChild(); c; c = c->GetNext())
    if (Named(c->GetName(), STRING_PICTURE)) return true;
  return false;
}

void KorlanDOMUtilities::ApplyAttributes(XMLItem* item, DOMElement* element, Doc* doc) {
  XMLAttList* list = item && element ? item->getXMLAttList() : nullptr;
  if (!list) return;
  for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
    XMLAttribute* attribute = list->GetAt(i);
    const std::u16string name = Units(attribute->GetName());
    // Only attributes present on both sides are written; the others keep their current value.
    if (name.empty() || !element->hasAttribute(name.c_str())) continue;
    const DOMAD::VFString value(element->getAttribute(name.c_str()));
    const char* bytes = value.GetUChar();
    const size_t length = std::strlen(bytes);
    // An attribute with a row in the tree has its displayed text updated as well. That text is cut
    // to 255 bytes for the length byte, while the stored value is whole: 300 bytes show 255 and
    // store 300.
    if (auto* row = reinterpret_cast<TCRow*>(attribute->GetAuxData())) {
      unsigned char shown[256];
      shown[0] = uint8_t(std::min<size_t>(length, 255));
      std::memcpy(shown + 1, bytes, shown[0]);
      row->SetColumnData(doc->GetTagContentStrID(), reinterpret_cast<long*>(shown));
    }
    Handle h = nullptr;
    // A memory failure throws an int16_t, while host string failures throw a long, so a caller
    // that catches has to expect both.
    if (PtrToHand(bytes, &h, Size(length)) != noErr) throw int16_t(MemError());
    attribute->SetValue(h, 0);
  }
}

// Item must not be null, since its children are read unchecked.
void KorlanDOMUtilities::TraverseAndApplyAttributes(XMLItem* item, DOMElement* element, Doc* doc, long box) {
  ApplyAttributes(item, element, doc);
  for (XMLItem* child = item->GetChildItem(); child; child = child->GetNext()) {
    if (child->GetItemType() != kXMLElement) continue;
    U16String* name = child->GetTagName();
    // A container child switches to the box's own layout element, and its descendants are then
    // looked up inside that; other children are searched by tag name in the current element. A
    // child without a match is skipped with its whole subtree.
    Element* matched = Named(name, STRING_CONTAINER) ? GetPictureBoxAttrXML(box)
                                                     : getElementByTagName(element, Units(name).c_str());
    if (!matched) continue;
    TraverseAndApplyAttributes(child, matched, doc, box);
    Release(matched);
  }
}

void KorlanDOMUtilities::InsertTagsForPictureElement(XMLItem* item, long box, Doc* doc) {
  XMLTree* tree = doc->GetXML();
  DTDTree* dtd = doc->GetDTD();
  DTDItem* definition = nullptr;
  // Without a DTD the loop runs over an empty list, and no picture item is created.
  for (DTDItem* d : dtd ? dtd->GetItems() : std::vector<DTDItem*>{})
    if (d && DTDTree::HasAValidContentModel(d) && Named(d->GetName(), STRING_PICTURE)) {
      definition = d;
      break;
    }
  if (definition) {
    if (XMLItem* picture = tree->InsertXMLItem(item, kInsertFirstXML)) {
      picture->SetDTDItem(definition);
      tree->AddRequiredSubtree(picture);
      // Rows are made only if the tree control exists and the parent is listed. This comes before
      // the attributes are applied, so ApplyAttributes can update rows already there.
      if (TCRow* row = doc->GetTreeControl() ? doc->ListedRowOf(item) : nullptr)
        doc->CreateXMLTreeView(picture, row, kRowFirst);
    }
  }
  // Searched for afresh, not taken from the insertion above, so a picture child that was already
  // there is filled even when the DTD offers no definition.
  XMLItem* picture = item->GetChildItem();
  while (picture && !(picture->GetItemType() == kXMLElement && Named(picture->GetTagName(), STRING_PICTURE)))
    picture = picture->GetNext();
  if (picture)
    if (Element* element = GetPictureElementAttrXML(box)) {
      TraverseAndApplyAttributes(picture, element, doc, box);
      Release(element);
    }
  // Reached whether or not a picture was inserted or matched, so the document is marked changed in
  // each case.
  doc->ContentDirty();
}
