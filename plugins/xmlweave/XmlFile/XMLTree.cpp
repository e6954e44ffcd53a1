#include "xmlweave/XMLTree.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "carbonlite/Resources.h"
#include "carbonlite/SpinLock.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Utilities.h"
#include "support/VSL.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/Processors.h"

uint8_t gParserOptimization = 0;
uint32_t* gPassNameWords = nullptr;
uint64_t gXMLTreeEdits = 0;
uint8_t XMLTree::stopCalling = 0;
int8_t XMLTree::callDepth = 0;

namespace {

constexpr int16_t kNamesList = 20000;

// An item as its base; the position markers are no objects, so they map to
// the base's markers instead of being converted (which would be undefined).
TreeNodeBase* AsBase(XMLItem* item) {
  if (item == kInsertFirstXML) return kInsertFirst;
  if (item == kInsertLastXML) return kInsertLast;
  return item;
}

int16_t SpecialNameIndex(uint8_t type) { return XMLItem::SpecialNameIndex(type); }

// The texts of a normalizing pass, read once each rather than once an item.
struct SpecialTexts {
  bool read[10] = {};
  Str255 text[10];
  U16String* name[10] = {};  // the shared name each text gave
  uint32_t word[10] = {};    // and the word an item naming it by its place holds (0: none yet)
};
SpecialTexts* gPassTexts = nullptr;

// The name of a non-element item type, one for all items of that text: a
// document has as many text items as elements. The names live as long as
// the process (items may outlive any owner of them), each with its UTF-16
// form so that no item's reader converts the shared one in place.
U16String* NewRangeName(const U16String& name);

struct SharedName {
  std::string key;
  U16String* name;
  U16String* wide;
};

std::vector<SharedName>& SharedNames() {
  static auto* names = new std::vector<SharedName>;
  return *names;
}

U16String* SpecialName(uint8_t type) {
  const int16_t index = SpecialNameIndex(type);
  if (!index) return nullptr;
  if (gPassTexts && gPassTexts->name[index]) return gPassTexts->name[index];
  Str255 own;
  uint8_t* text = own;
  if (gPassTexts) {
    text = gPassTexts->text[index];
    if (!gPassTexts->read[index]) GetIndString(text, kNamesList, index);
    gPassTexts->read[index] = true;
  } else {
    GetIndString(text, kNamesList, index);
  }
  uint8_t name[256];
  const int n = std::min(int(text[0]), 253);
  name[0] = uint8_t(n + 2);
  name[1] = '(';
  std::memcpy(name + 2, text + 1, size_t(n));
  name[n + 2] = ')';
  std::vector<SharedName>& names = SharedNames();
  const std::string key(reinterpret_cast<const char*>(name + 1), name[0]);
  U16String* shared = nullptr;
  for (const SharedName& s : names)
    if (s.key == key) {
      shared = s.name;
      break;
    }
  if (!shared) {
    shared = NewRangeName(U16String(name, U16String::kDefault));
    auto* wide = new U16String(*shared);
    wide->ToEncoding(U16String::kUTF16);
    names.push_back({key, shared, wide});
  }
  if (gPassTexts) gPassTexts->name[index] = shared;
  return shared;
}

// The UTF-16 form of a name SpecialName answered.
U16String* WideSpecialName(const U16String* name) {
  for (const SharedName& s : SharedNames())
    if (s.name == name) return s.wide;
  return nullptr;
}

// An item's name as a read leaves it, in the script of its first character
// (UTF-16 names) or the default encoding.
void NormalizeName(U16String& name) {
  int16_t script = U16String::kDefault;
  if (name.GetEncoding() == U16String::kUTF16 && name.Len() > 0 &&
      GetScript(U16String::U16STRSTART(name.GetString()), &script) != 0)
    script = U16String::kDefault;
  name.ToEncoding(name.GetEncoding() == U16String::kUTF16 ? script : int16_t(U16String::kDefault));
}

// A read name in UTF-16 (the units of a length-prefixed string).
U16String Utf16Name(const char16_t* name, size_t length) {
  std::vector<uint16_t> units(length + 1);
  units[0] = uint16_t(length);
  std::memcpy(units.data() + 1, name, length * 2);
  return U16String(units.data(), U16String::kUTF16);
}

Handle CopyHandle(Handle h) {
  if (!h) return nullptr;
  Handle copy = h;
  return HandToHand(&copy) == noErr ? copy : nullptr;
}

// A length-byte copy of a name in the default encoding (cut to 255 bytes).
void NameToPStr(const U16String* name, uint8_t out[256]) {
  out[0] = 0;
  if (!name) return;
  U16String copy(*name);
  copy.ToEncoding(U16String::kDefault);
  const int n = std::min(int(copy.BytesLen()), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, copy.GetStrStart(), size_t(n));
}

}  // namespace

// --- TreeNodeBase ---------------------------------------------------------------

namespace {

// Words kept aside for the few objects that have one, by object: open
// addressing with linear probing, as an item's row is looked up here at
// every use and there are a hundred thousand of them at most. Given back
// whole when the last entry goes.
class WordsAside {
 public:
  WordsAside() : count(ownCount) {}
  // Counting in a word of the caller's, which it may read without the lock.
  constexpr explicit WordsAside(std::atomic<size_t>& counter) : count(counter) {}
  // Without the lock: for a caller that skips the look-up while nothing is aside.
  bool Empty() const { return count.load(std::memory_order_relaxed) == 0; }
  intptr_t Find(const void* key) {
    std::lock_guard<std::mutex> hold(lock);
    if (!count) return 0;
    for (size_t i = Home(key);; i = (i + 1) & mask)
      if (slots[i].key == key) return slots[i].aux;
      else if (!slots[i].key) return 0;
  }
  void Put(const void* key, intptr_t aux) {
    std::lock_guard<std::mutex> hold(lock);
    if ((count + 1) * 4 > (mask + 1) * 3) Grow();
    size_t i = Home(key);
    for (; slots[i].key && slots[i].key != key; i = (i + 1) & mask) {
    }
    if (!slots[i].key) ++count;
    slots[i] = Slot{key, aux};
  }
  void Erase(const void* key) {
    std::lock_guard<std::mutex> hold(lock);
    if (!count) return;
    size_t i = Home(key);
    for (; slots[i].key != key; i = (i + 1) & mask)
      if (!slots[i].key) return;
    // Backward shift: the entries after it that would not be found past
    // the hole move into it.
    for (size_t j = (i + 1) & mask; slots[j].key; j = (j + 1) & mask) {
      const size_t home = Home(slots[j].key);
      if (((j - home) & mask) >= ((j - i) & mask)) {
        slots[i] = slots[j];
        i = j;
      }
    }
    slots[i] = Slot{};
    if (--count == 0) {
      std::vector<Slot>().swap(slots);  // all of it back
      mask = 0;
    }
  }

 private:
  struct Slot {
    const void* key = nullptr;
    intptr_t aux = 0;
  };
  size_t Home(const void* key) const {
    return size_t((uint64_t(reinterpret_cast<uintptr_t>(key)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
  }
  void Grow() {
    std::vector<Slot> old;
    old.swap(slots);
    const size_t size = old.empty() ? 64 : old.size() * 2;
    slots.assign(size, Slot{});
    mask = size - 1;
    for (const Slot& s : old)
      if (s.key) {
        size_t i = Home(s.key);
        while (slots[i].key) i = (i + 1) & mask;
        slots[i] = s;
      }
  }

  std::mutex lock;
  std::vector<Slot> slots;
  size_t mask = 0;
  std::atomic<size_t> ownCount{0};
  std::atomic<size_t>& count;
};

// The last children that cannot be kept in their first siblings' words,
// by parent (seldom any, and never for long). Made before any code runs
// and never destroyed (nodes destroyed at exit use it): no guard to test
// at every link edit.
union LastChildren {
  constexpr LastChildren() : table(TreeNodeBase::sLastAside) {}
  ~LastChildren() {}
  WordsAside table;
};
constinit LastChildren gLastChildren;

WordsAside& Aside() { return gLastChildren.table; }

// Out of line: the link edits that call it seldom do.
[[gnu::noinline]] void PutAside(const TreeNodeBase* parent, TreeNodeBase* last) {
  if (last) Aside().Put(parent, reinterpret_cast<intptr_t>(last));
  else Aside().Erase(parent);
}

void TakeFromAside(const TreeNodeBase* parent) {
  if (!Aside().Empty()) PutAside(parent, nullptr);
}

}  // namespace

TreeNodeBase::~TreeNodeBase() { TakeFromAside(this); }

void TreeNodeBase::NotANode() {
  std::fputs("a tree node linked that new did not make\n", stderr);
  std::abort();
}

TreeNodeBase* TreeNodeBase::LastChildAside() const {
  return Aside().Empty() ? nullptr : reinterpret_cast<TreeNodeBase*>(Aside().Find(this));
}

constinit std::atomic<size_t> TreeNodeBase::sLastAside{0};

void TreeNodeBase::DropLastAsideApart() const { PutAside(this, nullptr); }

void TreeNodeBase::KeepLastAside(TreeNodeBase* last) const { PutAside(this, last); }

void TreeNodeBase::MoveLastAside() {
  TreeNodeBase* last = At(before & ~kLastBit);
  before = 0;
  TreeNodeBase* p = GetParent();
  if (p && p->GetChild() == this) PutAside(p, last);
}

TreeNodeBase* TreeNodeBase::TraverseToFirst() {
  TreeNodeBase* p = this;
  while (TreeNodeBase* b = p->GetPrevious()) p = b;
  return p;
}

TreeNodeBase* TreeNodeBase::TraverseToLast() {
  TreeNodeBase* p = this;
  while (TreeNodeBase* n = p->GetNextSibl()) p = n;
  return p;
}

void TreeNodeBase::SetChild(TreeNodeBase* c) {
  XMLTreeEdited();
  TreeNodeBase* last = c ? c->TraverseToLast() : nullptr;
  if (c && c->GetParent() != this) {
    c->LeaveFirstPlace();
    c->parent = Ref(this);
  }
  firstChild = Ref(c);
  SetLastChild(last);
}

void TreeNodeBase::SetNext(TreeNodeBase* n) {
  XMLTreeEdited();
  next = Ref(n);
  if (n) {
    n->SetBefore(this);
    n->parent = parent;
  }
  TreeNodeBase* p = GetParent();
  if (!p) return;
  if (gParserOptimization) {
    p->SetLastChild(n ? n : this);
  } else {
    p->firstChild = Ref(TraverseToFirst());
    p->SetLastChild(n ? n->TraverseToLast() : this);
  }
}

void TreeNodeBase::SetPreviousSibling(TreeNodeBase* p) {
  XMLTreeEdited();
  SetBefore(p);
  if (p) {
    p->next = Ref(this);
    if (p->parent != parent) p->LeaveFirstPlace();
    p->parent = parent;
  }
  TreeNodeBase* up = GetParent();
  if (!up) return;
  up->firstChild = Ref(p ? p->TraverseToFirst() : this);
  up->SetLastChild(TraverseToLast());
}

bool TreeBase::InsertBaseItem(TreeNodeBase* node, TreeNodeBase* parent, TreeNodeBase* after) {
  if (!root) root = node;
  if (!parent) return true;
  if (parent == kInsertFirst || parent == kInsertLast) parent = root;
  if ((after == kInsertLast || !after) && parent->AppendAlone(node)) return true;
  node->SetParent(parent);
  if (!parent->HasChild()) {
    parent->SetChild(node);
  } else if (after == kInsertFirst || after == parent) {
    node->SetNext(parent->GetChild());
    parent->SetChild(node);
  } else if (after == kInsertLast || !after || !after->GetNextSibl()) {
    parent->GetChild()->GetLast()->SetNext(node);
  } else {
    node->SetNext(after->GetNextSibl());
    after->SetNext(node);
  }
  return true;
}

// --- XMLAttribute -------------------------------------------------------------------

static_assert(sizeof(void*) != 8 || sizeof(XMLAttribute) <= 24, "an element's attributes are many: each word counts");

namespace {

// The auxiliary words of the attributes that have one.
WordsAside& AuxTable() {
  static WordsAside* table = new WordsAside;  // used by attributes destroyed at exit
  return *table;
}

}  // namespace

void XMLAttribute::SetAuxData(intptr_t a) {
  if (!a && !hasAux) return;
  if (a) AuxTable().Put(this, a);
  else AuxTable().Erase(this);
  hasAux = a != 0;
}

intptr_t XMLAttribute::AuxAside() const { return AuxTable().Find(this); }

XMLAttribute::XMLAttribute() : definition(new DTDAttribute), ownsDefinition(true) {}

XMLAttribute::XMLAttribute(const DTDAttribute* d) : definition(d) {
  if ((value = d->DefaultBytes())) {
    sharesValue = true;
    valueIsDefault = GetDefValType() == kDefValue;
  }
}

XMLAttribute::~XMLAttribute() {
  SetAuxData(0);
  if (value && !sharesValue) DisposeHandle(value);
  if (ownsDefinition) delete definition;
}

XMLAttribute::XMLAttribute(const XMLAttribute* other) : XMLAttribute(other->definition) {
  if (other->ownsDefinition) OwnDefinition();
}

namespace {
// Ahead of a MakeAll block's attributes: how many of them still stand.
struct alignas(XMLAttribute) AttributeGroup {
  size_t live;
};
constexpr uint16_t kMaxGroup = UINT16_MAX;
}  // namespace

void XMLAttribute::MakeAll(DTDAttList* definitions, PtrArrayCore<XMLAttribute>& into) {
  int32_t n = definitions ? definitions->CountArrayItems() : 0;
  into.Reserve(into.CountArrayItems() + n);
  for (int32_t first = 0; first < n;) {
    const int32_t count = std::min<int32_t>(n - first, kMaxGroup);
    if (count == 1) {  // a block of one would only add the count
      into.AddArrayItem(new XMLAttribute(definitions->GetAt(first++)));
      continue;
    }
    void* m = std::malloc(sizeof(AttributeGroup) + size_t(count) * sizeof(XMLAttribute));
    if (!m) throw std::bad_alloc();
    auto* group = new (m) AttributeGroup{0};
    auto* slots = reinterpret_cast<XMLAttribute*>(group + 1);
    try {
      for (int32_t i = 0; i < count; ++i) {
        XMLAttribute* a = ::new (slots + i) XMLAttribute(definitions->GetAt(first + i));
        a->groupSlot = uint16_t(i + 1);
        ++group->live;
      }
    } catch (...) {
      for (size_t i = group->live; i-- > 0;) slots[i].~XMLAttribute();
      std::free(m);
      throw;
    }
    for (int32_t i = 0; i < count; ++i) into.AddArrayItem(slots + i);
    first += count;
  }
}

void XMLAttribute::operator delete(XMLAttribute* a, std::destroying_delete_t) {
  const uint16_t slot = a->groupSlot;
  if (!slot) {
    a->~XMLAttribute();
    ::operator delete(a);
    return;
  }
  auto* group = reinterpret_cast<AttributeGroup*>(a - (slot - 1)) - 1;
  a->~XMLAttribute();
  if (--group->live == 0) {
    group->~AttributeGroup();
    std::free(group);
  }
}

bool XMLAttribute::CopySharedValue() {
  if (!sharesValue) return true;
  Handle own = value;
  if (HandToHand(&own) != noErr) return false;
  value = own;
  sharesValue = false;
  return true;
}

void XMLAttribute::UnshareValue() {
  if (!CopySharedValue()) throw std::bad_alloc();
}

Handle XMLAttribute::GetValueToEdit() { return CopySharedValue() ? value : nullptr; }

Handle XMLAttribute::TakeValue() {
  UnshareValue();
  Handle v = value;
  value = nullptr;
  valueIsDefault = false;
  return v;
}

void XMLAttribute::OwnDefinition() {
  if (ownsDefinition) return;
  // The shared default belongs to the definition being left.
  UnshareValue();
  definition = new DTDAttribute(*definition);
  ownsDefinition = true;
}

void XMLAttribute::SetName(const U16String& name) {
  OwnDefinition();
  // Its own: made here.
  const_cast<DTDAttribute*>(definition)->SetName(name);
}

void XMLAttribute::SetValue(Handle v, uint8_t gen) {
  if (value != v) {
    if (value && !sharesValue) DisposeHandle(value);
    sharesValue = false;
  }
  value = v;
  valueIsDefault = false;
  if (GetDefValType() == kDefValue && value && GetDefValData()) {
    const std::string& text = DefaultEncodingBytes(*GetDefValData());
    // Equal lengths first: the compare runs over the value's length only.
    const long n = GetValueSize();
    valueIsDefault = n == long(text.size()) && std::memcmp(text.data(), *value, size_t(n)) == 0;
  }
  generated = gen;
}

void XMLAttributeSlug::GetSwapInfo(char*& name, char*& description, short& swapVersion) {
  name = const_cast<char*>(XMLATTRIBUTESLUG_SWAPALGNAME);
  description = const_cast<char*>(XMLATTRIBUTESLUG_SWAPSTR);
  swapVersion = 1;
}

void XMLAttributeSlug::SwapOldSlugObjectData(char* data, unsigned long length) {
  if (!data || !length || data[0] == 1) return;
  VSLSwap(data, length, nullptr, SLUGOBJECT_SWAPALGNAME, vslConvert_WinToMac);
}

bool XMLAttribute::Less(const XMLAttribute& a, const XMLAttribute& b) {
  if (!a.GetName() || !b.GetName()) return !a.GetName() && b.GetName();
  return U16String::Less(*a.GetName(), *b.GetName());
}

XMLAttList::XMLAttList(DTDAttList* definitions) : PtrArrayCore<XMLAttribute>(1) {
  XMLAttribute::MakeAll(definitions, *this);
}

// --- XMLItem ----------------------------------------------------------------------------

static_assert(sizeof(void*) != 8 || sizeof(XMLItem) == 36, "a read tree has a million items: each word counts");

namespace {

// The names items keep by a place in this table: each place a word (the
// name's address, bit 0 when it is shared), in chunks that never move, so
// that a name is read without the lock; a free place holds the next one.
// Static, zero until used: its chunks' addresses take no memory until a
// chunk is made, and items destroyed at exit still find it.
class NameTable {
 public:
  uintptr_t At(uint32_t place) const { return chunks[place >> kShift][place & kMask]; }
  uint32_t Put(U16String* name, bool shared) {
    const uintptr_t word = reinterpret_cast<uintptr_t>(name) | (shared ? 1 : 0);
    std::lock_guard<cl::SpinLock> hold(lock);
    uint32_t place;
    if (freed) {
      place = freed - 1;
      freed = uint32_t(At(place));
    } else {
      if (used == kPlaces) throw std::bad_alloc();
      place = used;
      uintptr_t*& chunk = chunks[place >> kShift];
      if (!chunk) chunk = new uintptr_t[size_t(kMask) + 1];
      ++used;
    }
    chunks[place >> kShift][place & kMask] = word;
    return place;
  }
  void Free(uint32_t place) {
    std::lock_guard<cl::SpinLock> hold(lock);
    chunks[place >> kShift][place & kMask] = freed;
    freed = place + 1;
  }

 private:
  static constexpr uint32_t kShift = 12, kMask = (1u << kShift) - 1;
  static constexpr uint32_t kPlaces = 1u << 29;
  uintptr_t* chunks[kPlaces >> kShift] = {};
  uint32_t used = 0;
  // The first free place plus one, 0 for none (each free place holds the
  // next so): all zeros, the table takes no room in the program's file.
  uint32_t freed = 0;
  cl::SpinLock lock;
};
constinit NameTable gNames;

// A shared name among the nodes, named by its place (never freed but by
// RangeNameDelete).
U16String* NewRangeName(const U16String& name) {
  void* m = xmlweave::RangeAllocate(sizeof(U16String));
  try {
    return new (m) U16String(name);
  } catch (...) {
    xmlweave::NodeFree(m);
    throw;
  }
}

// The auxiliary words of the items that have one (those with rows).
WordsAside& ItemAux() {
  static WordsAside* table = new WordsAside;  // used by items destroyed at exit
  return *table;
}

}  // namespace

void XMLItem::SetAuxData(intptr_t a) {
  if (a) {
    ItemAux().Put(this, a);
    nameOrDTD |= kAuxBit;
  } else if (nameOrDTD & kAuxBit) {
    ItemAux().Erase(this);
    nameOrDTD &= ~kAuxBit;
  }
}

intptr_t XMLItem::AuxAside() const { return ItemAux().Find(this); }

XMLItem::XMLItem(DTDItem* d) {
  XMLItemInit();
  PlaceDTDItem(d);
  BuildAttList(d);
}

XMLItem::XMLItem(U16String& name) {
  XMLItemInit();
  SetName(new U16String(name), false);
}

XMLItem::XMLItem(const XMLItem& other) : TreeNodeBase(), ADDataHolder() {
  XMLItemInit();
  flags = other.flags;
  uniqueId = other.uniqueId;
  SetPhID(other.GetPhID());
  PlaceDTDItem(other.GetDTDItem());
  SetName(other.OwnName() ? new U16String(*other.OwnName()) : nullptr, false);
  SetAuxData(other.GetAuxData());
  SetContent(CopyHandle(other.GetTagContent()));
  SetRuns(CopyHandle(other.GetTagContentRun()));
  SetContentLinkData(other.GetReferenceIndex(), other.GetReferenceBoxUniqueID());
  BuildAttList(GetDTDItem());
}

XMLItem::~XMLItem() {
  XMLTreeEdited();
  SetAuxData(0);
  if (!SharedName()) delete OwnName();
  if (!Bound()) LeaveName();
  if (Handle c = GetTagContent()) DisposeHandle(c);
  DisposeRuns();
  DropAttList();
}

void XMLItem::XMLItemInit() {
  flags = 0;
  uniqueId = 0;
  nameOrDTD = 0;
  SetContent(nullptr);
  setXMLAttList(nullptr);
}

DTDAttList* XMLItem::AttributeDefinitions(DTDItem* d) {
  if (!d) return nullptr;
  DTDAttList* defs = d->GetReferenceEx()->GetAttList();
  return defs ? defs : d->GetAttList();
}

void XMLItem::BuildAttList(DTDItem* d) {
  if (DTDAttList* defs = AttributeDefinitions(d)) setXMLAttList(new XMLAttList(defs));
}

// A read item's values, one word per definition of its element, null where
// the read gave none: 16 bytes for an element with one attribute, where
// its list would take a hundred.
struct XMLItem::ReadValues {
  static constexpr int32_t kMost = kMostReadValues;
  uint16_t count;
  bool numbered;
  int32_t firstID;  // the first attribute's unique id once numbered (the others' follow)
  Handle values[1];  // `count` of them
  static size_t Bytes(uint32_t n) { return offsetof(ReadValues, values) + size_t(n) * sizeof(Handle); }
  static ReadValues* Make(uint32_t n) {  // n up to kMost
    const size_t bytes = Bytes(n);
    void* m = xmlweave::kPooled ? xmlweave::SlabAllocate(bytes) : ::operator new(bytes);
    auto* r = static_cast<ReadValues*>(m);
    r->count = uint16_t(n);
    r->numbered = false;
    r->firstID = 0;
    for (uint32_t i = 0; i < n; ++i) r->values[i] = nullptr;
    return r;
  }
  static void Free(ReadValues* r) {
    if (xmlweave::kPooled)
      xmlweave::SlabFree(r, Bytes(r->count));
    else
      ::operator delete(r);
  }
};

// Both inline in the binding's steps, which make one for each read element.
inline uint32_t XMLItem::PlaceOf(DTDItem* d) {
  uint32_t place = 0;
  // Every DTD item is made among the nodes (DTDItem::operator new).
  if (!xmlweave::RangePlace(d, place)) [[unlikely]] {
    std::fputs("an item bound to a DTD item that new did not make\n", stderr);
    std::abort();
  }
  return place;
}

inline void XMLItem::TakeReadDefinitions(DTDItem* d, const DTDAttList* defs) {
  if (defs && defs->CountArrayItems() > ReadValues::kMost)
    BuildAttList(d);
  else if (defs)
    SetAside(reinterpret_cast<void*>(kReadValuesBit));
}

void XMLItem::SetDTDItemForRead(DTDItem* d) {
  XMLTreeEdited();
  PlaceDTDItem(d);
  DropAttList();
  TakeReadDefinitions(d, AttributeDefinitions(d));
}

void XMLItem::BindRead(DTDItem* d, const DTDAttList* defs) {
  if (!d || Kind() != kRangeName || Aside()) {
    SetOwnName(nullptr);
    SetDTDItemForRead(d);
    return;
  }
  // The pooled name is the tree's (no place of the table's to free), no
  // list or values are kept: the word names the DTD item.
  BindAsRead(PlaceOf(d), nullptr);
  TakeReadDefinitions(d, defs);
}

void XMLItem::SetReadValueApart(int32_t slot, Handle value, const DTDAttList* defs) {
  if (!HasReadValues() || !value) {
    // A list made already takes it as it is; so does one for a value of
    // none, which is not the default a slot without a value stands for.
    XMLAttribute* a = GetAttList() ? GetAttList()->GetAt(slot) : nullptr;
    if (a)
      a->SetValue(value, 0);
    else if (value)
      DisposeHandle(value);
    return;
  }
  const DTDAttribute* d = defs ? defs->GetAt(slot) : nullptr;
  if (d && d->GetType() != kAttID) {
    // The default's bytes (a validating parse gives every defaulted
    // attribute): the slot stands for them already, as the shared handle an
    // attribute left at its default reads. An ID's value is kept, for the
    // set of ID values.
    // Sizes asked only where there is a default (most have none).
    if (const Handle def = d->DefaultBytes()) {
      const Size n = GetHandleSize(def);
      if (n == GetHandleSize(value) && std::memcmp(*def, *value, size_t(n)) == 0) {
        DisposeHandle(value);
        return;
      }
    }
  }
  const uintptr_t w = ReadWord();
  const uintptr_t at = reinterpret_cast<uintptr_t>(value);
  if (w == kReadValuesBit && defs && slot >= 0 && slot < defs->CountArrayItems() && uintptr_t(slot) <= kSlotMost && !(at & ~kAddressBits) &&
      !(at & 7)) {
    // The first value of an item not yet numbered: in the word.
    SetAside(reinterpret_cast<void*>(kNoBlock | kOneValue | uintptr_t(slot) << kSlotShift | at | kReadValuesBit));
    return;
  }
  ReadValues* r;
  try {
    r = MadeReadValues();
  } catch (...) {
    DisposeHandle(value);
    throw;
  }
  if (slot < 0 || uint32_t(slot) >= r->count) {
    DisposeHandle(value);
    return;
  }
  if (r->values[slot]) DisposeHandle(r->values[slot]);
  r->values[slot] = value;
}

XMLItem::ReadValues* XMLItem::MadeReadValues() {
  if (ReadValues* r = ReadValuesBlock()) return r;
  const DTDAttList* defs = AttributeDefinitions(GetDTDItem());
  ReadValues* r = ReadValues::Make(uint32_t(defs ? defs->CountArrayItems() : 0));
  r->numbered = NumberedWithoutBlock(r->firstID);
  int32_t slot = 0;
  if (Handle one = OneValue(slot)) {
    if (uint32_t(slot) < r->count)
      r->values[slot] = one;
    else
      DisposeHandle(one);
  }
  SetAside(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(r) | kReadValuesBit));
  return r;
}

int32_t XMLItem::NumberReadValues(int32_t first) { return NumberReadValues(first, AttributeDefinitions(GetDTDItem())); }

int32_t XMLItem::NumberReadValues(int32_t first, const DTDAttList* defs) {
  // Without a block of values, they count as the definitions (CountReadValues).
  const int32_t count = defs ? defs->CountArrayItems() : 0;
  int32_t slot = 0;
  if (OneValue(slot) && first == IDAfter(uniqueId)) {
    // As they would be: the item's id, then its attributes'.
    SetAside(reinterpret_cast<void*>(ReadWord() | kIDsFollow));
    return first + count;
  }
  if (!ReadValuesBlock() && !OneValue(slot)) {
    // Most read elements are given no value: the id goes in the word.
    SetAside(reinterpret_cast<void*>(kReadValuesBit | kNoBlock | uintptr_t(uint32_t(first)) << 8));
    return first + count;
  }
  ReadValues* r = MadeReadValues();
  r->numbered = true;
  r->firstID = first;
  return first + int32_t(r->count);
}

int32_t XMLItem::CountReadValues() const {
  if (!HasReadValues()) return 0;
  if (const ReadValues* r = ReadValuesBlock()) return int32_t(r->count);
  const DTDAttList* defs = AttributeDefinitions(GetDTDItem());
  return defs ? defs->CountArrayItems() : 0;
}

Handle XMLItem::ReadValue(int32_t slot) const {
  if (!HasReadValues() || slot < 0 || slot >= CountReadValues()) return nullptr;
  const ReadValues* r = ReadValuesBlock();
  if (r && r->values[slot]) return r->values[slot];
  int32_t at = 0;
  if (Handle one = OneValue(at); one && at == slot) return one;
  const DTDAttList* defs = AttributeDefinitions(GetDTDItem());
  const DTDAttribute* d = defs ? defs->GetAt(slot) : nullptr;
  return d ? d->DefaultBytes() : nullptr;
}

XMLAttList* XMLItem::MakeReadList() const {
  auto* self = const_cast<XMLItem*>(this);
  ReadValues* r = ReadValuesBlock();
  auto list = std::make_unique<XMLAttList>(AttributeDefinitions(GetDTDItem()));
  int32_t first = 0;
  const bool numbered = r ? r->numbered : NumberedWithoutBlock(first);
  if (r) first = r->firstID;
  if (numbered)
    for (int32_t i = 0; i < list->CountArrayItems(); ++i) list->GetAt(i)->SetID(first + i);
  int32_t slot = 0;
  if (Handle one = OneValue(slot)) {
    if (XMLAttribute* a = list->GetAt(slot))
      a->SetValue(one, 0);
    else
      DisposeHandle(one);
  }
  if (r) {
    for (uint32_t i = 0; i < r->count; ++i) {
      Handle v = r->values[i];
      r->values[i] = nullptr;
      XMLAttribute* a = list->GetAt(int32_t(i));
      if (!v) continue;
      if (a)
        a->SetValue(v, 0);
      else
        DisposeHandle(v);
    }
    ReadValues::Free(r);
  }
  XMLAttList* made = list.release();
  self->SetAside(made);
  return made;
}

void XMLItem::DropReadValues() {
  int32_t slot = 0;
  if (ReadValues* r = ReadValuesBlock()) {
    for (uint32_t i = 0; i < r->count; ++i)
      if (r->values[i]) DisposeHandle(r->values[i]);
    ReadValues::Free(r);
  } else if (Handle one = OneValue(slot)) {
    DisposeHandle(one);
  }
  SetAside(nullptr);
}

void XMLItem::PlaceDTDItem(DTDItem* d) {
  U16String* name = OwnName();
  const bool shared = SharedName();
  const uint32_t place = d ? PlaceOf(d) : 0;
  if (!Bound())
    LeaveName();
  else if (ExistingStore()) {
    ExistingStore()->boundName = nullptr;
    ExistingStore()->boundNameShared = false;
  }
  nameOrDTD = (nameOrDTD & kAuxBit) | (d ? place << 3 | kDTDKind : 0);
  SetName(name, shared);
}

U16String* XMLItem::UnboundName() const {
  if (Kind() == kRangeName) return static_cast<U16String*>(xmlweave::RangeAt(nameOrDTD >> 3));
  if (Kind() == kTableName) return reinterpret_cast<U16String*>(gNames.At(nameOrDTD >> 3) & ~uintptr_t(1));
  return nullptr;
}

bool XMLItem::TableNameShared() const { return gNames.At(nameOrDTD >> 3) & 1; }

void XMLItem::LeaveName() {
  if (Kind() == kTableName) gNames.Free(nameOrDTD >> 3);
  if (Kind() != kDTDKind) nameOrDTD &= kAuxBit;
}

void XMLItem::SetUnboundName(U16String* name, bool shared) {
  uint32_t word = 0;
  if (name) {
    uint32_t place;
    if (shared && xmlweave::RangePlace(name, place))
      word = place << 3 | kRangeName;
    else
      word = gNames.Put(name, shared) << 3 | kTableName;
  }
  LeaveName();
  nameOrDTD |= word;
}

void XMLItem::SetDTDItem(DTDItem* d) {
  XMLTreeEdited();
  PlaceDTDItem(d);
  DropAttList();
  BuildAttList(d);
}

void XMLItem::SwapFlags(FLAGS& f) {
  FLAGS out = 0;
  for (int i = 0; i < 32; ++i)
    if (f & (1u << i)) out |= 1u << (31 - i);
  f = out;
}

void XMLItem::ClearDynamicContentLink() {
  Set(kContentLinkedMask, false);
  Set(kBrokenLinkMask, false);
  DisposeRuns();
  SetContentLinkData(-1, 0);
}

U16String* XMLItem::GetTagName() const {
  if (DTDItem* d = GetDTDItem()) return d->GetName();
  return OwnName();
}

const uint16_t* XMLItem::GetTagString() const {
  U16String* n = GetTagName();
  if (!n) return nullptr;
  if (SharedName() && n == OwnName()) n = WideSpecialName(n);
  if (!n) return nullptr;
  if (n->GetEncoding() != U16String::kUTF16) n->ToEncoding(U16String::kUTF16);
  return U16String::U16STRSTART(n->GetString());
}

// The longest text AppendTag joins into a packed handle of its own (the
// copy is made again at every piece).
constexpr Size kPackedJoin = 96;

void XMLItem::AppendTag(Handle c, uint8_t type, Handle r) {
  Handle content = GetTagContent();
  if (!content) {
    SetTag(c, type, r);
    return;
  }
  if (c) {
    const Size old = GetHandleSize(content), add = GetHandleSize(c);
    if (old + add <= kPackedJoin && cl::GrowPackedInPlace(content, old + add)) {
      // Its slot has the room: no other slot, no copy of the first pieces.
      std::memcpy(*content + old, *c, size_t(add));
    } else if (old + add <= kPackedJoin) {
      // A read's text comes in pieces where a reference ends one: while the
      // whole stays short it goes into one packed handle again, as a text of
      // one piece does, not into a heap block beside its first piece's.
      Handle joined = cl::NewPackedHandle(old + add);
      if (!joined) throw KorlanErr(int16_t(MemError() ? MemError() : memFullErr));
      std::memcpy(*joined, *content, size_t(old));
      std::memcpy(*joined + old, *c, size_t(add));
      DisposeHandle(content);
      SetContent(joined);
    } else {
      SetHandleSize(content, old + add);
      if (const OSErr e = MemError()) throw KorlanErr(int16_t(e));
      std::memcpy(*content + old, *c, size_t(add));
    }
    DisposeHandle(c);
  }
  if (r) {
    if (Handle runs = GetTagContentRun(); !runs) {
      SetRuns(r);
    } else {
      const Size old = GetHandleSize(runs), add = GetHandleSize(r);
      SetHandleSize(runs, old + add);
      if (const OSErr e = MemError()) throw KorlanErr(int16_t(e));
      std::memcpy(*runs + old, *r, size_t(add));
      DisposeHandle(r);
    }
  }
}

void XMLItem::RemoveTag() {
  if (Handle c = GetTagContent()) {
    XMLTreeEdited();
    DisposeHandle(c);
  }
  DisposeRuns();
  SetContent(nullptr);
  flags &= ~(kContentTypeMask | kTaggedMask);
}

void XMLItem::UpdateContentAndRunHndl(Handle c, Handle r) {
  XMLTreeEdited();
  if (Handle old = GetTagContent()) DisposeHandle(old);
  DisposeRuns();
  SetContent(nullptr);
  Handle content = c ? NewHandle(0) : nullptr;
  if (content) {
    SetContent(content);
    ad::admemory_1026(c, content);
  }
  Handle runs = nullptr;
  if (r && (runs = NewHandle(0))) ad::admemory_1026(r, runs);
  SetRuns(runs);
}

uint8_t XMLItem::GetContentDataType() const {
  if (DTDItem* d = GetDTDItem()) return d->GetReferenceEx()->GetContentDataType();
  return GetItemType() == kXMLElement ? kElementContent : kMixedContent;
}

bool XMLTagCanHaveContent(const XMLItem* item) {
  if (!item) return false;
  const uint8_t t = item->GetContentDataType();
  return t == kMixedContent || t == kAnyContent;
}

int32_t XMLItem::GetXMLPosition() const {
  int32_t n = 1;
  for (TreeNodeBase* p = GetPrevious(); p; p = p->GetPrevious()) ++n;
  return n;
}

XMLItem* XMLItem::SkipToNext() {
  if (!Bound()) return nullptr;
  uint8_t mine[256], theirs[256];
  NameToPStr(GetDTDItem()->GetName(), mine);
  for (XMLItem* s = GetNext(); s; s = s->GetNext()) {
    if (!s->Bound()) continue;
    NameToPStr(s->GetDTDItem()->GetName(), theirs);
    if (ad::adnumstr_1091(mine, theirs)) return s;
  }
  return nullptr;
}

void XMLItem::SetOwnName(U16String* name) {
  U16String* old = SharedName() ? nullptr : OwnName();
  // The table may refuse a place for it: then the item keeps its name.
  try {
    SetName(name, false);
  } catch (...) {
    delete name;
    throw;
  }
  if (old != name) delete old;
}

void XMLItem::SetSpecialNameApart() {
  const int16_t index = SpecialNameIndex(GetItemType());
  // A read names each new text item under one pass: the word of the first
  // serves them all (SetSpecialName takes it inline).
  const bool fresh = !(nameOrDTD & kKindBits);
  U16String* name = SpecialName(GetItemType());
  if (!name) return;
  // A normalizing pass meets every read text item holding it already.
  if (SharedName() && OwnName() == name) return;
  // A new item (the read's) has no name to let go.
  if (!fresh) SetOwnName(nullptr);
  SetName(name, true);
  if (fresh && gPassTexts && Kind() == kRangeName) gPassTexts->word[index] = nameOrDTD & ~kAuxBit;
}

bool XMLItem::NormalizeString() {
  SetSpecialName();
  if (OwnName() && !SharedName()) NormalizeName(*OwnName());
  return true;
}

// --- XMLTree --------------------------------------------------------------------------------

uint64_t XMLTree::NextSerial() {
  static std::atomic<uint64_t> made{0};
  return ++made;
}

// --- IDValueSet ----------------------------------------------------------------------------

IDValueSet::Entry IDValueSet::Spill(std::string_view bytes) {
  if (bytes.size() > UINT32_MAX) throw std::bad_alloc();
  if (!apart) apart = std::make_unique<Apart>();
  Apart& s = *apart;
  const size_t need = sizeof(uint32_t) + bytes.size();
  if (s.blocks.empty() || s.lastSize - s.lastUsed < need) {
    // Each block as large as all before it, from a small one for a set of
    // a few long values to the most an entry's offset can reach; a value
    // past that has a block of its own.
    const size_t size = std::max(need, std::clamp<size_t>(s.spilled, 256, kBlockMost));
    s.blocks.reserve(s.blocks.size() + 1);
    s.blocks.emplace_back(new char[size]);
    s.lastSize = size;
    s.lastUsed = 0;
  }
  char* at = s.blocks.back().get() + s.lastUsed;
  const uint32_t length = uint32_t(bytes.size());
  std::memcpy(at, &length, sizeof length);
  std::memcpy(at + sizeof length, bytes.data(), bytes.size());
  const Entry e{((uint64_t(s.blocks.size() - 1) << kOffsetBits | s.lastUsed) << 1)};
  s.lastUsed += need;
  s.spilled += need;
  return e;
}

void IDValueSet::Drop(Entry e) {
  if (!InPlace(e)) apart->lost += sizeof(uint32_t) + Bytes(e).size();
}

void IDValueSet::Compact() {
  std::vector<Entry> kept(entries.size());
  IDValueSet fresh;
  for (size_t i = 0; i < entries.size(); ++i) kept[i] = InPlace(entries[i]) ? entries[i] : fresh.Make(Bytes(entries[i]));
  apart.swap(fresh.apart);
  entries.swap(kept);
}

size_t IDValueSet::LowerBound(std::string_view bytes) const {
  return size_t(std::partition_point(entries.begin(), entries.end(),
                                     [&](const Entry& e) { return Bytes(e) < bytes; }) -
                entries.begin());
}

bool IDValueSet::Contains(std::string_view bytes) const {
  const size_t at = LowerBound(bytes);
  return at < entries.size() && Bytes(entries[at]) == bytes;
}

bool IDValueSet::Insert(std::string_view bytes) {
  const size_t at = LowerBound(bytes);
  if (at < entries.size() && Bytes(entries[at]) == bytes) return false;
  const Entry e = Make(bytes);
  try {
    entries.insert(entries.begin() + std::ptrdiff_t(at), e);
  } catch (...) {
    Drop(e);
    throw;
  }
  return true;
}

bool IDValueSet::Remove(std::string_view bytes) {
  const size_t at = LowerBound(bytes);
  if (at >= entries.size() || Bytes(entries[at]) != bytes) return false;
  Drop(entries[at]);
  entries.erase(entries.begin() + std::ptrdiff_t(at));
  // Values taken away and others put in (an editing session's) leave the
  // blocks no more than half lost.
  if (entries.empty())
    Clear();
  else if (apart && apart->lost > kBlockMost && 2 * apart->lost > apart->spilled)
    Compact();
  return true;
}

// A large batch by the heads' bytes from the least significant, each byte
// that varies a stable pass into a second array and back, a step an entry.
// Entries whose heads are alike are then put in order by their bytes.
// Without the memory for the second array, false.
bool IDValueSet::SortByPasses(Entry* first, Entry* last) const {
  const size_t n = size_t(last - first);
  // Mapped apart: given back whole at once, where the heap (of a thread
  // that sorts a read's batch) would keep it.
  struct Spare {
    explicit Spare(size_t bytes) : bytes(bytes) {
      void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      at = m == MAP_FAILED ? nullptr : static_cast<Entry*>(m);
    }
    ~Spare() {
      if (at) munmap(at, bytes);
    }
    Spare(const Spare&) = delete;
    Spare& operator=(const Spare&) = delete;
    Entry* get() const { return at; }
    size_t bytes;
    Entry* at;
  } spare(n * sizeof(Entry));
  if (!spare.get()) return false;
  uint32_t count[8][256] = {};
  for (const Entry* e = first; e != last; ++e)
    for (uint64_t h = Head(*e), b = 0; b < 8; ++b, h >>= 8) ++count[b][h & 255];
  const uint64_t one = Head(*first);
  Entry* from = first;
  Entry* to = spare.get();
  for (int b = 0; b < 8; ++b) {
    const int shift = 8 * b;
    if (count[b][(one >> shift) & 255] == n) continue;  // alike in this byte
    uint32_t at[256];
    for (uint32_t d = 0, sum = 0; d < 256; ++d) {
      at[d] = sum;
      sum += count[b][d];
    }
    for (const Entry* e = from; e != from + n; ++e) to[at[(Head(*e) >> shift) & 255]++] = *e;
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + n, first);
  for (Entry* run = first; run != last;) {
    const uint64_t h = Head(*run);
    Entry* end = run + 1;
    while (end != last && Head(*end) == h) ++end;
    if (end - run > 1)
      std::sort(run, end, [this](const Entry& x, const Entry& y) { return Bytes(x) < Bytes(y); });
    run = end;
  }
  return true;
}

// A read's batch is tens of thousands of values alike in most of their
// bytes (s1, s2, ... s94142), which a comparison sort takes several times
// as long over as the passes; a small batch, or one the memory for the
// passes is short for, by comparison.
void IDValueSet::Sort(Entry* first, Entry* last) const {
  constexpr size_t kBatch = 256;
  if (size_t(last - first) > kBatch && SortByPasses(first, last)) return;
  std::sort(first, last, [this](const Entry& x, const Entry& y) {
    const uint64_t hx = Head(x), hy = Head(y);
    if (hx != hy) return hx < hy;
    return Bytes(x) < Bytes(y);
  });
}

void IDValueSet::Merge(std::vector<Entry>& batch) {
  Sort(batch.data(), batch.data() + batch.size());
  // Of equal values one stays (their bytes are the same).
  size_t kept = 0;
  for (size_t i = 0; i < batch.size(); ++i) {
    if (kept && Equal(batch[kept - 1], batch[i])) {
      Drop(batch[i]);
      continue;
    }
    batch[kept++] = batch[i];
  }
  batch.resize(kept);
  if (entries.empty()) {
    entries.swap(batch);
    return;
  }
  size_t i = 0;
  try {
    for (; i < batch.size(); ++i) {
      const size_t at = LowerBound(Bytes(batch[i]));
      if (at < entries.size() && Bytes(entries[at]) == Bytes(batch[i]))
        Drop(batch[i]);
      else
        entries.insert(entries.begin() + std::ptrdiff_t(at), batch[i]);
    }
  } catch (...) {
    for (; i < batch.size(); ++i) Drop(batch[i]);
    throw;
  }
}

void IDValueSet::Clear() {
  std::vector<Entry>().swap(entries);
  apart.reset();
}

namespace {
std::string_view HandleBytes(Handle h) { return {*h, size_t(GetHandleSize(h))}; }
}  // namespace

XMLTree::XMLTree() = default;

XMLTree::XMLTree(DTDTree* d) {
  dtd = d;
  XMLItem* item;
  if (DTDItem* r = d ? d->GetRootItem() : nullptr) {
    item = new XMLItem(r);
    SetItemUniqueID(item);
    InsertBaseItem(item, nullptr, kInsertFirst);
    documentElement = item;
    AddRequiredSubtree(item);
  } else {
    item = new XMLItem();
    SetItemUniqueID(item);
    InsertBaseItem(item, nullptr, kInsertFirst);
    documentElement = item;
  }
}

XMLTree::~XMLTree() {
  if (root) DestroyXMLTree(GetTopItem());
  root = nullptr;
}

XMLItem* XMLTree::InsertXMLItem(XMLItem* parent, XMLItem* after) {
  auto* item = new XMLItem();
  SetItemUniqueID(item);
  InsertBaseItem(item, AsBase(parent), AsBase(after));
  return item;
}

XMLItem* XMLTree::InsertXMLItem(XMLItem* parent, XMLItem* after, uint8_t itemType) {
  XMLItem* item = InsertXMLItem(parent, after);
  item->SetItemType(itemType);
  item->SetSpecialName();
  return item;
}

bool XMLTree::InsertXMLItem(XMLItem* item, XMLItem* parent, XMLItem* after) {
  return InsertBaseItem(item, AsBase(parent), AsBase(after));
}

void XMLTree::SetItemUniqueID(XMLItem* item) {
  SetItemUniqueID(item, item->HasReadValues() ? XMLItem::AttributeDefinitions(item->GetDTDItem()) : nullptr);
}

void XMLTree::NumberList(XMLAttList* list) {
  for (int32_t i = 0; i < list->CountArrayItems(); ++i) list->GetAt(i)->SetID(nextId++);
}

// Depth first without recursion, in the order the read numbers items: a
// deep tree must not exhaust the stack, and a leaf costs no call.
void XMLTree::FixItemId(XMLItem* item) {
  XMLItem* start = item ? item : GetTopItem();
  if (!start) return;
  for (XMLItem* c = start->GetChildItem(); c;) {
    ResponseOnIdle();
    if (c->GetID() == 0) SetItemUniqueID(c);
    if (XMLItem* first = c->GetChildItem()) {
      c = first;
      continue;
    }
    while (!c->GetNext()) {
      c = c->GetParentItem();
      if (c == start) return;
    }
    c = c->GetNext();
  }
}

XMLItem* XMLTree::ItemFromID(int32_t id, XMLItem* start) {
  if (!start) start = GetTopItem();
  if (!start) return nullptr;
  if (start->GetID() == id) return start;
  for (XMLItem* c = start->GetChildItem(); c; c = c->GetNext()) {
    if (c->HasChild()) {
      if (XMLItem* found = ItemFromID(id, c)) return found;
    } else if (c->GetID() == id) {
      return c;
    }
  }
  return nullptr;
}

bool XMLTree::InsertIDREF(XMLAttribute* attr) {
  if (!attr || attr->GetType() != kAttID || attr->GetValueSize() < 1) return false;
  return IDREFS.Insert(HandleBytes(attr->GetValue()));
}

void XMLTree::InsertIDValues(const std::vector<Handle>& ids) {
  // A read's values lie apart, each behind its handle: asked for ahead (the
  // handle, later its bytes), the loads of one overlap those before it.
  constexpr size_t kHandleAhead = 16, kBytesAhead = 8;
  const size_t n = ids.size();
  IDREFS.InsertAll(n, [&](size_t i) {
    if (i + kHandleAhead < n && ids[i + kHandleAhead]) __builtin_prefetch(ids[i + kHandleAhead]);
    if (i + kBytesAhead < n && ids[i + kBytesAhead]) __builtin_prefetch(*ids[i + kBytesAhead]);
    return ids[i] ? HandleBytes(ids[i]) : std::string_view();
  });
}

bool XMLTree::RemoveIDREF(XMLAttribute* attr) {
  return attr && attr->GetType() == kAttID && RemoveIDValue(attr->GetValue());
}

bool XMLTree::RemoveIDValue(Handle value) {
  if (!value || GetHandleSize(value) < 1) return false;
  return IDREFS.Remove(HandleBytes(value));
}

bool XMLTree::DupIDREF(const U16String& value) {
  U16String s(value);
  s.ToEncoding(U16String::kDefault);
  return IDREFS.Contains({reinterpret_cast<const char*>(s.GetStrStart()), size_t(s.BytesLen())});
}

namespace {

// A multiply-and-shift mix over 8-byte words: a digest to notice edits,
// not a guard against forgery.
inline uint64_t Mix(uint64_t x, uint64_t w) {
  x = (x ^ w) * 0x9E3779B97F4A7C15ull;
  return x ^ (x >> 29);
}

template <class T>
uint64_t Word(T v) {
  static_assert(sizeof v <= 8);
  uint64_t w = 0;
  std::memcpy(&w, &v, sizeof v);
  return w;
}

// The bytes' words mixed into x, the last one padded with zeros. The
// state in a local across the loop: through the lane each word would wait
// on a store and a load.
inline uint64_t Words(uint64_t x, const uint8_t* b, size_t n) {
  for (; n >= 8; b += 8, n -= 8) {
    uint64_t w;
    std::memcpy(&w, b, 8);
    x = Mix(x, w);
  }
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= uint64_t(b[i]) << (8 * i);
  return Mix(x, w);
}

// A run of bytes into one lane, its length first.
inline void Bytes(uint64_t& lane, const void* p, size_t n) {
  lane = Words(Mix(lane, n), static_cast<const uint8_t*>(p), n);
}

inline void Of(uint64_t& lane, Handle x) {
  if (x) Bytes(lane, *x, size_t(GetHandleSize(x)));
}

// A string's encoding goes with its length, as the first word.
inline void Of(uint64_t& lane, const U16String* s) {
  if (!s) {
    lane = Mix(lane, ~0ull);
    return;
  }
  const uint64_t n = uint32_t(s->BytesLen());
  lane = Words(Mix(lane, uint64_t(uint16_t(s->GetEncoding())) | n << 16),
               s->GetStrStart(), size_t(n));
}

}  // namespace

// What an export writes of the items: kinds, names (through the bound
// definition or the item's own), contents and their runs, attribute names
// and values, in tree order with the nesting. Four lanes, each a chain of
// its own so that their mixes overlap: the items' shapes (kind, flags, what
// each has, the nesting), their definitions, the names, and the bytes of
// contents and values. The shapes say which words of the other lanes
// belong to which item, so any edit changes some lane.
struct XMLTree::DigestLanes {
  uint64_t shape = 0x243F6A8885A308D3ull, bound = 0x13198A2E03707344ull, names = 0xA4093822299F31D0ull,
           bytes = 0x082EFA98EC4E6C89ull;
  uint64_t Fold() const { return Mix(Mix(Mix(shape, bound), names), bytes); }
  // One item's words, its children aside.
  void Item(const XMLItem* item, const XMLItem* documentElement) {
    const U16String* own = item->GetOwnName();
    const Handle content = item->GetTagContent();
    const Handle runs = item->GetTagContentRun();
    const int32_t n = item->CountAttributes();
    shape = Mix(shape, uint64_t(item->GetItemType()) | uint64_t(item->GetTagContentType()) << 8 |
                           uint64_t(item->IsVirtualRoot()) << 16 | uint64_t(item == documentElement) << 17 |
                           uint64_t(own != nullptr) << 18 | uint64_t(content != nullptr) << 19 |
                           uint64_t(runs != nullptr) << 20 | uint64_t(item->HasChild()) << 21 |
                           uint64_t(uint32_t(n)) << 32);
    bound = Mix(bound, Word(item->GetDTDItem()));
    if (own) Of(names, own);
    Of(bytes, content);
    Of(bytes, runs);
    item->ForEachAttribute([&](int32_t, const DTDAttribute* d, Handle v) {
      Of(names, d ? d->GetName() : nullptr);
      // A value's presence among the bytes' lengths: no run of bytes has this one.
      if (v) Of(bytes, v);
      else bytes = Mix(bytes, ~0ull);
    });
  }
  static constexpr uint64_t kClose = 1ull << 31;  // no item's shape has this bit
  // The item and everything under it, in tree order, each element's end
  // marked; with pieces, the document element's children are those words,
  // one each, instead of their items.
  void Walk(const XMLItem* from, const XMLItem* documentElement, const uint64_t* pieces, size_t count) {
    const XMLItem* item = from;
    for (;;) {
      Item(item, documentElement);
      if (pieces && item == documentElement) {
        for (size_t i = 0; i < count; ++i) shape = Mix(shape, pieces[i]);
        shape = Mix(shape, kClose);
      } else if (item->HasChild()) {
        item = item->GetChildItem();
        continue;
      }
      while (item != from && !item->GetNext()) {
        item = item->GetParentItem();
        shape = Mix(shape, kClose);
      }
      if (item == from) break;
      item = item->GetNext();
    }
  }
};

namespace {

// A document element with this many children has them digested on a few
// threads: each child's subtree on its own, one word each.
constexpr size_t kPiecesFrom = 4096;
constexpr size_t kMostThreads = 4;

}  // namespace

uint64_t XMLTree::ExportDigest() const {
  DigestLanes lanes;
  lanes.bound = Mix(lanes.bound, Word(dtd));
  // The DTD as the export writes it: its root names the document type.
  lanes.bound = Mix(lanes.bound, Word(dtd ? dtd->GetElements().size() : size_t(0)));
  lanes.bound = Mix(lanes.bound, Word(dtd ? dtd->GetRootItem() : nullptr));
  const XMLItem* top = GetTopItem();
  if (!top) return lanes.Fold();
  const XMLItem* doc = documentElement;
  std::vector<const XMLItem*> children;
  if (doc)
    for (const XMLItem* c = doc->GetChildItem(); c; c = c->GetNext()) children.push_back(c);
  // The top item, and any after it at its level.
  auto walk = [&](const uint64_t* pieces, size_t count) {
    for (const XMLItem* t = top; t; t = t->GetNext()) lanes.Walk(t, doc, pieces, count);
    return lanes.Fold();
  };
  if (children.size() < kPiecesFrom || doc == top) return walk(nullptr, 0);
  std::vector<uint64_t> pieces(children.size());
  struct Range {
    const XMLItem* const* children;
    uint64_t* pieces;
    size_t count;
    const XMLItem* doc;
    void Run() const {
      for (size_t i = 0; i < count; ++i) {
        DigestLanes l;
        l.Walk(children[i], doc, nullptr, 0);
        pieces[i] = l.Fold();
      }
    }
    static void* Start(void* self) {
      static_cast<Range*>(self)->Run();
      return nullptr;
    }
  };
  const size_t parts = xmlweave::HelpersPay() ? std::min(kMostThreads, children.size() / kPiecesFrom) : 1;
  std::vector<Range> ranges;
  for (size_t k = 0, at = 0; k < parts; ++k) {
    const size_t n = (children.size() - at) / (parts - k);
    ranges.push_back({children.data() + at, pieces.data() + at, n, doc});
    at += n;
  }
  // The first range here, the others on threads (here too when none can be made).
  std::vector<pthread_t> threads(parts);
  std::vector<bool> started(parts, false);
  for (size_t k = 1; k < parts; ++k) started[k] = pthread_create(&threads[k], nullptr, &Range::Start, &ranges[k]) == 0;
  ranges[0].Run();
  for (size_t k = 1; k < parts; ++k) {
    if (started[k])
      pthread_join(threads[k], nullptr);
    else
      ranges[k].Run();
  }
  return walk(pieces.data(), pieces.size());
}

void XMLTree::NoteValid() {
  validDigest = ExportDigest();
  validSeen = true;
}

void XMLTree::TraverseTree(XMLItem* start, uint8_t rec, Visitor v) {
  stopCalling = 0;
  visitor = v;
  recurse = rec;
  if (start) _TraverseTree(start, start->GetParentItem());
}

void XMLTree::_TraverseTree(XMLItem* item, XMLItem* parent) {
  if (stopCalling || !item) return;
  if (!visitor(item, parent)) {
    stopCalling = 1;
    return;
  }
  for (XMLItem* c = item->GetChildItem(); c && !stopCalling; c = c->GetNext()) {
    ResponseOnIdle();
    if (recurse && c->HasChild()) {
      _TraverseTree(c, item);
    } else if (!visitor(c, item)) {
      stopCalling = 1;
    }
  }
}

XMLNamingPass::XMLNamingPass() {
  if (gPassTexts) return;
  auto* texts = new SpecialTexts;
  gPassTexts = texts;
  gPassNameWords = texts->word;
  mTexts = texts;
}

XMLNamingPass::~XMLNamingPass() {
  if (!mTexts) return;
  gPassTexts = nullptr;
  gPassNameWords = nullptr;
  delete static_cast<SpecialTexts*>(mTexts);
}

bool XMLTree::Normalize() { return Normalize(nullptr, nullptr); }

bool XMLTree::Normalize(const XMLItem* first, const XMLItem* last) {
  XMLNamingPass pass;
  // The pooled names as NormalizeString converts an item's own name: the
  // items holding them are skipped by it.
  for (auto& [key, name] : namePool) NormalizeName(*name);
  if (XMLItem* top = GetTopItem()) NormalizeWalk(top, first, last);
  return true;
}

void XMLTree::NormalizeWalk(XMLItem* item, const XMLItem* first, const XMLItem* last) {
  item->NormalizeString();
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    if (c == first) {
      c = const_cast<XMLItem*>(last);
      continue;
    }
    NormalizeWalk(c, first, last);
  }
}

XMLItem* XMLTree::TraverToNextElement(XMLItem* item) {
  if (!item) return nullptr;
  if (XMLItem* c = item->GetChildItem()) {
    if (c->GetItemType() == kXMLElement) return c;
    if (XMLItem* found = TraverToNextElement(c)) return found;
  }
  XMLItem* n = item->GetNext();
  if (!n) return nullptr;
  if (n->GetItemType() == kXMLElement) return n;
  return TraverToNextElement(n);
}

void XMLTree::ClearNewTagFlag(XMLItem* item) {
  if (!item) return;
  item->SetNewTagFlag(false);
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) ClearNewTagFlag(c);
}

// The ID values of every attribute of the subtree leave the set with it.
void XMLTree::RemoveSubtreeIDREFS(XMLItem* item) {
  // No list is made to be thrown away.
  item->ForEachAttribute([&](int32_t, const DTDAttribute* d, Handle v) {
    if (d && d->GetType() == kAttID) RemoveIDValue(v);
  });
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) RemoveSubtreeIDREFS(c);
}

void XMLTree::DestroyXMLItem(XMLItem* item) {
  if (!item) return;
  RemoveSubtreeIDREFS(item);
  for (XMLItem* p = documentElement; p; p = p->GetParentItem())
    if (p == item) {
      documentElement = nullptr;
      break;
    }
  if (item == root) {
    root = nullptr;
  } else if (TreeNodeBase* parent = item->GetParent()) {
    TreeNodeBase* oldNext = item->GetNextSibl();
    TreeNodeBase* oldPrev = item->GetPrevious();
    item->SetNext(nullptr);
    if (oldNext) oldNext->SetPreviousSibling(nullptr);
    if (oldPrev)
      oldPrev->SetNext(oldNext);
    else
      parent->SetChild(oldNext);
  }
  DestroyXMLTree(item);
}

void XMLTree::DestroyXMLTree(XMLItem* item) {
  if (!item) return;
  for (XMLItem* c = item->GetChildItem(); c;) {
    XMLItem* next = c->GetNext();
    if (c->HasChild())
      DestroyXMLTree(c);
    else
      delete c;
    c = next;
  }
  delete item;
}

// --- required children ---------------------------------------------------------------------

void XMLTree::AddRequiredSubtree(XMLItem* item) {
  if (!item || !item->GetDTDItem()) return;
  DTDItem* r = item->GetDTDItem()->GetReferenceEx();
  r->SetMark2(1);
  try {
    AddRequiredGroupElements(item, r, r->GetConnection());
  } catch (...) {
    r->SetMark2(0);
    throw;
  }
  r->SetMark2(0);
}

void XMLTree::AddRequiredGroupElements(XMLItem* parent, DTDItem* first, int16_t connection) {
  if (!first) return;
  auto optional = [](DTDItem* d) { return d->GetOccurrence() == kOptional || d->GetOccurrence() == kZeroOrMore; };
  if (connection == kChoice) {
    if (optional(first)) return;
    for (DTDItem* s = first->GetNext(); s; s = s->GetNext())
      if (optional(s)) return;
    if (DTDTree::HasAValidContentModel(first)) {
      if (callDepth >= 0 && callDepth <= 50) {
        ++callDepth;
        try {
          AddContentParticle(parent, first);
        } catch (...) {
          --callDepth;
          throw;
        }
        --callDepth;
      } else if (!aborted) {
        KorlanErr(25).GiveErr();
        aborted = 1;
      }
      return;
    }
    for (DTDItem* s = first->GetNext(); s; s = s->GetNext())
      if (!optional(s) && DTDTree::HasAValidContentModel(s)) {
        AddContentParticle(parent, s);
        return;
      }
    return;
  }
  for (DTDItem* d = first; d; d = d->GetNext())
    if (!optional(d)) AddContentParticle(parent, d);
}

void XMLTree::AddContentParticle(XMLItem* parent, DTDItem* d) {
  const uint8_t type = d->GetContentDataType();
  if (type == kMixedContent || type == kAnyContent || type == kEmptyContent) return;
  if (d->GetConnection() != kLeaf) {
    AddRequiredGroupElements(parent, d->GetChild(), d->GetConnection());
    return;
  }
  DTDItem* r = d->GetReference();
  if (r && r->GetMark2()) {
    for (DTDItem* s = d->GetNext(); s; s = s->GetNext()) {
      DTDItem* sr = s->GetReference();
      if (sr && !sr->GetMark2()) {
        d = s;
        r = sr;
        break;
      }
    }
  }
  if (!r) return;
  auto* item = new XMLItem(d);
  SetItemUniqueID(item);
  InsertBaseItem(item, parent, kInsertLast);
  r->SetMark2(1);
  try {
    AddRequiredGroupElements(item, r, r->GetConnection());
  } catch (...) {
    r->SetMark2(0);
    throw;
  }
  r->SetMark2(0);
}

void XMLTree::RangeNameDelete::operator()(U16String* name) const {
  name->~U16String();
  xmlweave::NodeFree(name);
}

U16String* XMLTree::PooledName(const char16_t* name, size_t length) {
  ++pooledHeld;
  poolKey.assign(name, length);
  auto found = namePool.find(poolKey);
  if (found != namePool.end()) return found->second.get();
  std::unique_ptr<U16String, RangeNameDelete> pooled(NewRangeName(Utf16Name(name, length)));
  U16String* kept = pooled.get();
  namePool.emplace(poolKey, std::move(pooled));
  return kept;
}

const DTDAttribute* XMLTree::PooledAttribute(const char16_t* name, size_t length) {
  poolKey.assign(name, length);
  auto found = attributePool.find(poolKey);
  if (found != attributePool.end()) return found->second.get();
  auto* pooled = new DTDAttribute;
  pooled->SetName(Utf16Name(name, length));
  attributePool.emplace(poolKey, std::unique_ptr<DTDAttribute>(pooled));
  return pooled;
}

void XMLTree::OwnPooledNames() {
  if (namePool.empty() && attributePool.empty()) return;
  // Only elements hold pooled names, and their read attributes go with
  // them when the DTD binds them.
  for (XMLItem* item = pooledHeld ? GetTopItem() : nullptr; item;) {
    if (item->HasPooledName()) {
      item->SetOwnName(new U16String(*item->GetOwnName()));
      if (XMLAttList* list = item->GetAttList())
        for (int32_t i = 0; i < list->CountArrayItems(); ++i) list->GetAt(i)->OwnDefinition();
    }
    if (XMLItem* c = item->GetChildItem()) {
      item = c;
      continue;
    }
    while (item && !item->GetNext()) item = item->GetParentItem();
    if (item) item = item->GetNext();
  }
  namePool.clear();
  attributePool.clear();
  pooledHeld = 0;
}
