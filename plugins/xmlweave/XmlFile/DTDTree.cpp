/*
 * Builds, links and frees the in-memory form of a DTD: elements with their attribute lists and
 * content model items, plus entity and notation declarations. The tree's destructor frees the
 * elements and declarations it lists, and DestroySubTree frees content models, which elements
 * point to but do not delete. Items hang together by parent, child and next links that InsertItem
 * sets. Attributes either own their name, value list and default or borrow them from a definition,
 * and Unshare turns a borrower into an owner before a setter changes it. The compiled sets of
 * items come from a pool that recycles blocks.
 */
#include "xmlweave/DTDTree.h"
#include "xmlweave/ObjectPool.h"

#include <xercesc/framework/XMLNotationDecl.hpp>
#include <xercesc/validators/DTD/DTDEntityDecl.hpp>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>

#include "Poison.h"
#include "xmlweave/Utilities.h"
#include "carbonlite/MacMemory.h"
#include "XercesText.h"

using xmlweave::NewU16;
using xmlweave::NewU16OrNull;

// --- particle pools ----------------------------------------------------------

namespace {

// Blocks of one size carved from slabs and reused through a free list; the
// slabs stay for the process (reachable from here). A block given back is
// poisoned under AddressSanitizer, so that a use after the free still shows.
template <size_t Size>
class Pool {
 public:
  // Reuses the block given back last, and cuts a new one from the current slab only when the free
  // list is empty.
  static void* Take() {
    if (Free* f = free_) {
      // The link to the next free block lies inside the poisoned block itself, so it must be
      // unpoisoned before it is read.
      XW_UNPOISON(f, kBlock);
      free_ = f->next;
      return f;
    }
    // Both pointers start out null, so the first call refills too. Equality is enough as a test
    // because a slab holds a whole number of blocks.
    if (next_ == end_) Refill();
    void* p = next_;
    next_ += kBlock;
    return p;
  }
  static void Give(void* p) {
    auto* f = static_cast<Free*>(p);
    // The link has to be written before the block is poisoned.
    f->next = free_;
    free_ = f;
    XW_POISON(f, kBlock);
  }

 private:
  struct Free {
    Free* next;
  };
  struct Slab {
    Slab* next;
  };
  static constexpr size_t kAlign = alignof(std::max_align_t);
  // Room for the larger of the payload and the free-list link, rounded up to the strictest
  // alignment: with 8-byte pointers and an alignment of 16, a Size of 20 gives (20 + 15) / 16 * 16
  // = 32.
  static constexpr size_t kBlock = ((Size > sizeof(Free) ? Size : sizeof(Free)) + kAlign - 1) / kAlign * kAlign;
  // Rounded up as well, so that the first block after the slab link is aligned.
  static constexpr size_t kHeader = (sizeof(Slab) + kAlign - 1) / kAlign * kAlign;
  static constexpr size_t kPerSlab = 256;

  static void Refill() {
    auto* slab = static_cast<Slab*>(::operator new(kHeader + kPerSlab * kBlock));
    cl::PopulateNow(slab, kHeader + kPerSlab * kBlock);
    slab->next = slabs_;
    slabs_ = slab;
    next_ = reinterpret_cast<char*>(slab) + kHeader;
    end_ = next_ + kPerSlab * kBlock;
  }

  static inline Free* free_ = nullptr;
  static inline Slab* slabs_ = nullptr;
  static inline char* next_ = nullptr;
  static inline char* end_ = nullptr;
};

}  // namespace

// Among the tree's nodes, so that an item bound to one names it in 32 bits.
void* DTDItem::operator new(size_t size) { return xmlweave::RangeAllocate(size); }

void DTDItem::operator delete(void* p, size_t) { xmlweave::NodeFree(p); }

void* DTDItem::CompiledSets::operator new(size_t size) {
  // The pool holds blocks of exactly this size; any other size goes to the global allocator. The
  // delete below must make the same test, so that memory returns to where it came from.
  return size == sizeof(CompiledSets) ? Pool<sizeof(CompiledSets)>::Take() : ::operator new(size);
}

void DTDItem::CompiledSets::operator delete(void* p, size_t size) {
  if (!p) return;
  if (size == sizeof(CompiledSets))
    Pool<sizeof(CompiledSets)>::Give(p);
  else
    ::operator delete(p);
}

// --- DTDItem ---------------------------------------------------------------

void DTDItem::InitDTDItem() {
  // Pointers are overwritten, not freed, so this is for an item that has no links or sets yet.
  parent = child = next = nullptr;
  kind = contentDataType = connection = occurrence = 0;
  rootFlag = validKnown = valid = hasValidKnown = hasValid = 0;
  mark = mark2 = 0;
  id = 0;
  elementIndex = 0;
  elementList = nullptr;
  sets = nullptr;
  nullable = 0;
  position = 0;
}

// Frees the sets alone; children and siblings are left to DTDTree::DestroySubTree.
DTDItem::~DTDItem() { delete sets; }

DTDItem* DTDItem::GetLast() {
  DTDItem* p = this;
  while (p->next) p = p->next;
  return p;
}

const uint16_t* DTDItem::GetString() const {
  U16String* n = GetName();
  return n ? U16String::U16STRSTART(n->GetString()) : nullptr;
}

bool DTDItem::IsUndefined() const {
  DTDElement* e = GetElementDefinition();
  return e && e->IsUndefined();
}

bool DTDItem::HasChildEx() const {
  // The item's own children win. Without them, those of the referenced item count, and only one
  // reference is followed.
  if (child) return true;
  DTDItem* r = GetReference();
  return r && r->child;
}

DTDItem* DTDItem::GetChildEx() const {
  if (child) return child;
  DTDItem* r = GetReference();
  return r ? r->child : nullptr;
}

// --- DTDElement ------------------------------------------------------------

DTDElement::DTDElement()
    : kind(0), contentDataType(0), undefined(0), name(nullptr), attList(nullptr), contentModel(nullptr),
      leaves(nullptr), internal(0), checkedIn(nullptr) {}

// The content model is not freed here; ~DTDTree destroys it just before it deletes the element.
DTDElement::~DTDElement() {
  delete name;
  delete attList;
  delete leaves;
}

void DTDElement::SetName(const U16String& n) {
  // Copied before the old name goes, so n may be the element's own name.
  auto* copy = new U16String(n);
  delete name;
  name = copy;
}

void DTDElement::TakeName(U16String* n) {
  // Ownership passes to the element. Handing back the pointer it already holds must do nothing, or
  // the name would be deleted and then kept.
  if (n == name) return;
  delete name;
  name = n;
}

void DTDElement::SetAttList(DTDAttList* list) {
  if (list == attList) return;
  delete attList;
  attList = list;
}

// --- DTDAttribute ----------------------------------------------------------

DTDAttribute::DTDAttribute() : name(nullptr), typeData(nullptr), defaultValue(nullptr) { SetDefaults(); }

// The name is copied and stays the caller's, while values and defValue are taken over.
DTDAttribute::DTDAttribute(U16String* n, uint16_t t, ArrayOfPtrsTo<U16String>* values, uint16_t defKind,
                           U16String* defValue)
    : name(n ? new U16String(*n) : nullptr), typeData(values), defaultValue(defValue), type(t), defaultKind(defKind) {}

DTDAttribute::DTDAttribute(const DTDAttribute& other)
    : name(other.name ? new U16String(*other.name) : nullptr),
      typeData(nullptr),
      defaultValue(nullptr),
      type(other.type),
      defaultKind(other.defaultKind) {
  if (other.typeData) {
    typeData = new ArrayOfPtrsTo<U16String>(true);
    for (int32_t i = 0; i < other.typeData->CountArrayItems(); ++i)
      typeData->AddArrayItem(new U16String(*other.typeData->GetAt(i)));
  }
  // Only these kinds carry a value.
  if ((defaultKind == kDefFixed || defaultKind == kDefValue) && other.defaultValue)
    defaultValue = new U16String(*other.defaultValue);
}

// Borrows the definition's pointers without copying, so the definition must outlive this attribute
// or the attribute must be unshared first.
DTDAttribute::DTDAttribute(const DTDAttribute& definition, Shared)
    : name(definition.name),
      typeData(definition.typeData),
      defaultValue(nullptr),
      type(definition.type),
      defaultKind(definition.defaultKind),
      shared(true) {
  if (defaultKind == kDefFixed || defaultKind == kDefValue) defaultValue = definition.defaultValue;
}

DTDAttribute::~DTDAttribute() { Free(); }

void DTDAttribute::Unshare() {
  if (!shared) return;
  shared = false;
  // The borrowed pointers are replaced without a delete because they belong to the definition.
  U16String* n = name;
  ArrayOfPtrsTo<U16String>* values = typeData;
  U16String* d = defaultValue;
  name = n ? new U16String(*n) : nullptr;
  typeData = nullptr;
  defaultValue = d ? new U16String(*d) : nullptr;
  if (values) {
    typeData = new ArrayOfPtrsTo<U16String>(true);
    for (int32_t i = 0; i < values->CountArrayItems(); ++i) typeData->AddArrayItem(new U16String(*values->GetAt(i)));
  }
}

// Needs a non-null defaultValue. The handle is kept in defaultBytes until Free disposes of it; a
// failed allocation leaves null there and returns null.
Handle DTDAttribute::MakeDefaultBytes() const {
  const std::string& text = DefaultEncodingBytes(*defaultValue);
  if (PtrToHand(text.data(), &defaultBytes, Size(text.size())) != noErr) defaultBytes = nullptr;
  return defaultBytes;
}

void DTDAttribute::Free() {
  // Freed or reset, a definition has no attribute pointing at it any more.
  if (defaultBytes) DisposeHandle(defaultBytes);
  defaultBytes = nullptr;
  // Borrowed pointers are only forgotten, owned ones are deleted.
  if (!shared) {
    delete name;
    delete typeData;
    delete defaultValue;
  }
  shared = false;
  name = nullptr;
  typeData = nullptr;
  defaultValue = nullptr;
}

void DTDAttribute::SetDefaults() {
  Free();
  type = kAttNone;
  defaultKind = kDefNone;
}

void DTDAttribute::SetValues(U16String* n, uint16_t t, ArrayOfPtrsTo<U16String>* values, uint16_t defKind,
                             U16String* defValue) {
  // Must come first, since the deletes below would otherwise free data of the definition.
  Unshare();
  if (!name && n) name = new U16String(*n);
  // The first declaration wins, separately for type and default. An attribute of type kAttNone
  // whose default is already kDefFixed takes t and values but keeps its default, and defValue is
  // deleted. Both pointers are consumed either way; n is only copied.
  if (type == kAttNone) {
    type = t;
    delete typeData;
    typeData = values;
  } else {
    delete values;
  }
  if (defaultKind == kDefNone) {
    defaultKind = defKind;
    delete defaultValue;
    defaultValue = defValue;
  } else {
    delete defValue;
  }
}

void DTDAttribute::SetName(const U16String& n) {
  Unshare();
  auto* copy = new U16String(n);
  delete name;
  name = copy;
}

// --- DTDAttList ------------------------------------------------------------

DTDAttribute* DTDAttList::FindAttr(const U16String* n) {
  if (!n) return nullptr;
  // Linear search returning the first match; attributes without a name are passed over.
  for (int32_t i = 0; i < CountArrayItems(); ++i) {
    DTDAttribute* a = GetAt(i);
    if (a->GetName() && *a->GetName() == *n) return a;
  }
  return nullptr;
}

DTDAttribute* DTDAttList::AddAttribute(U16String* n, uint16_t type, ArrayOfPtrsTo<U16String>* values,
                                       uint16_t defaultKind, U16String* defaultValue) {
  // A name already listed is merged into its entry by SetValues, so no second entry arises. A null
  // name matches nothing and gets a new entry.
  if (DTDAttribute* a = FindAttr(n)) {
    a->SetValues(n, type, values, defaultKind, defaultValue);
    return a;
  }
  auto* a = new DTDAttribute(n, type, values, defaultKind, defaultValue);
  AddArrayItem(a);
  return a;
}

DTDAttribute* DTDAttList::AddNewAttribute(U16String* n, uint16_t type, ArrayOfPtrsTo<U16String>* values,
                                          uint16_t defaultKind, U16String* defaultValue) {
  // Takes over n and makes no search for duplicates: a name added twice gets two entries, of which
  // FindAttr finds the first.
  auto* a = new DTDAttribute(DTDAttribute::TakeName{}, n, type, values, defaultKind, defaultValue);
  AddArrayItem(a);
  return a;
}

// --- declarations ----------------------------------------------------------

EDecl::EDecl(const XERCES_CPP_NAMESPACE::DTDEntityDecl* decl)
    : name(NewU16(decl->getName(), U16String::kDefault)),
      text(NewU16(decl->getValue(), U16String::kDefault)),
      systemId(NewU16OrNull(decl->getSystemId(), U16String::kDefault)),
      publicId(NewU16OrNull(decl->getPublicId(), U16String::kDefault)),
      internal(0) {}

EDecl::~EDecl() {
  delete name;
  delete text;
  delete systemId;
  delete publicId;
}

GDecl::GDecl(const XERCES_CPP_NAMESPACE::DTDEntityDecl* decl)
    : EDecl(decl), notation(NewU16OrNull(decl->getNotationName(), U16String::kDefault)) {}

GDecl::~GDecl() { delete notation; }

NDecl::NDecl(const XERCES_CPP_NAMESPACE::XMLNotationDecl* decl)
    : name(NewU16(decl->getName(), U16String::kDefault)),
      systemId(NewU16OrNull(decl->getSystemId(), U16String::kDefault)),
      publicId(NewU16OrNull(decl->getPublicId(), U16String::kDefault)),
      internal(0) {}

NDecl::~NDecl() {
  delete name;
  delete systemId;
  delete publicId;
}

// --- DTDTree ---------------------------------------------------------------

DTDTree::DTDTree()
    : rootItem(nullptr), extSystemId(nullptr), extPublicId(nullptr), dtdName(nullptr), itemCounter(0) {
  // Counted atomically, so trees built on different threads get different serials; the first one
  // gets 1.
  static std::atomic<uint64_t> made{0};
  serial = ++made;
  CreateVuuId(dtdUUID);
}

DTDTree::~DTDTree() {
  for (DTDElement* e : elements) {
    // The model is reachable only through its element, so it must go first.
    if (e->GetContentModel()) DestroySubTree(e->GetContentModel());
    delete e;
  }
  for (NDecl* d : notations) delete d;
  for (GDecl* d : generalEntities) delete d;
  for (PDecl* d : parameterEntities) delete d;
  delete[] dtdName;
  delete extSystemId;
  delete extPublicId;
}

bool DTDTree::InsertItem(DTDItem* item, DTDItem* parent, DTDItem* after) {
  if (!parent) return true;
  // These two markers are not real items and must be swapped for the root before parent is
  // dereferenced. With no root, the item stays unlinked and the result is still true.
  if (parent == kInsertFirstItem || parent == kInsertLastItem) parent = rootItem;
  if (!parent) return true;
  item->parent = parent;
  // This branch and the appending one leave item->next alone, so the item must arrive with a null
  // next or it would drag other items along.
  if (!parent->child) {
    parent->child = item;
  } else if (after == kInsertFirstItem || after == parent) {
    item->next = parent->child;
    parent->child = item;
  } else if (after != kInsertLastItem && after && after->next) {
    // With children A and B, inserting X after A gives A, X, B. Inserting after B falls to the
    // last branch, as B has no next, and gives A, B, X; a null after also appends.
    item->next = after->next;
    after->next = item;
  } else {
    parent->child->GetLast()->next = item;
  }
  return true;
}

void DTDTree::DestroySubTree(DTDItem* item) {
  // Iterative over the sibling chain: long choices would nest deeply.
  while (item) {
    // Recursion is only as deep as the nesting. The siblings that follow the given item are
    // destroyed too, and a parent's child pointer is not reset.
    if (item->child) DestroySubTree(item->child);
    DTDItem* next = item->next;
    delete item;
    item = next;
  }
}

DTDElement* DTDTree::FindElemByName(const U16String* name) {
  if (!name) return nullptr;
  for (DTDElement* e : elements)
    if (e->GetName() && *e->GetName() == *name) return e;
  return nullptr;
}

void DTDTree::SetDTDName(const uint8_t* name) {
  delete[] dtdName;
  dtdName = nullptr;
  if (!name) return;
  // A Pascal string: the first byte is the length, so "abc" takes 3 + 1 = 4 bytes, with no
  // terminating zero.
  dtdName = new uint8_t[size_t(name[0]) + 1];
  std::memcpy(dtdName, name, size_t(name[0]) + 1);
}
