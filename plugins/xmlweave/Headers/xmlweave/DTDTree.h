// The DTD model a workspace is tagged against: element declarations with
// their attribute definitions, one tree of content-model particles per
// element, the entity and notation declarations, and the DTD's name and
// identity. After loading, every content model is compiled into a position
// automaton (first, last and follow sets per particle); the checks and the
// path search over those sets are static members of DTDTree.
#pragma once

#include <xercesc/util/XercesDefs.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "support/ArrayOfPtrsTo.h"
#include "support/U16String.h"
#include "support/VuuId.h"
#include "xmlweave/BitVector.h"

XERCES_CPP_NAMESPACE_BEGIN
class DTDEntityDecl;
class XMLNotationDecl;
XERCES_CPP_NAMESPACE_END

class DTDAttList;
class DTDElement;
class DTDItem;

// Position markers of the XML and DTD trees, passed where a parent or a
// sibling to insert after is expected.
inline DTDItem* const kInsertFirstItem = reinterpret_cast<DTDItem*>(uintptr_t(0xFFFF0001u));
inline DTDItem* const kInsertLastItem = reinterpret_cast<DTDItem*>(uintptr_t(0xFFFF0002u));

// Content data types (elements and particles).
enum : uint8_t { kElementContent = 0, kMixedContent = 1, kAnyContent = 2, kEmptyContent = 3 };
// Particle kinds.
enum : uint8_t { kElementRef = 0, kGroup = 5 };
// Connections.
enum : uint8_t { kLeaf = 0, kSequence = 1, kChoice = 2, kOtherConnection = 3 };
// Occurrences.
enum : uint8_t { kOnce = 0, kOptional = 1, kZeroOrMore = 2, kOneOrMore = 3, kOtherOccurrence = 5 };

// One content-model particle.
class DTDItem {
 public:
  DTDItem() { InitDTDItem(); }
  DTDItem(const DTDItem&) = delete;
  DTDItem& operator=(const DTDItem&) = delete;
  ~DTDItem();
  void InitDTDItem();
  // Particles come and go by the ten thousand with every DTD: they take
  // their room among the XML tree's nodes (xmlweave::RangeAllocate), where
  // a bound item names its particle in 32 bits.
  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  DTDItem* GetParent() const { return parent; }
  void SetParent(DTDItem* p) { parent = p; }
  DTDItem* GetChild() const { return child; }
  void SetChild(DTDItem* c) { child = c; }
  DTDItem* GetNext() const { return next; }
  void SetNext(DTDItem* n) { next = n; }
  bool HasChild() const { return child != nullptr; }
  // The last sibling of the chain this particle starts.
  DTDItem* GetLast();

  uint8_t GetType() const { return kind; }
  void SetType(uint8_t k) { kind = k; }
  uint8_t GetContentDataType() const { return contentDataType; }
  void SetContentDataType(uint8_t t) { contentDataType = t; }
  uint8_t GetConnection() const { return connection; }
  void SetConnection(uint8_t c) { connection = c; }
  uint8_t GetOccurrence() const { return occurrence; }
  void SetOccur(uint8_t o) { occurrence = o; }
  void SetRootFlag(uint8_t f) { rootFlag = f; }
  uint8_t IsRoot() const { return rootFlag; }
  int16_t GetID() const { return id; }
  void SetID(int16_t i) { id = i; }
  void SetPRef(int32_t index, std::vector<DTDElement*>* list) {
    elementIndex = index;
    elementList = list;
  }
  void SetMark(uint8_t m) { mark = m; }
  uint8_t GetMark() const { return mark; }
  void SetMark2(uint8_t m) { mark2 = m; }
  uint8_t GetMark2() const { return mark2; }

  // Cached results of the content-model checks.
  void SetIsAValidContentModel(bool valid) {
    validKnown = 1;
    this->valid = valid;
  }
  bool IsAValidContentModelChecked() const { return validKnown; }
  bool GetIsAValidContentModel() const { return valid; }
  void SetHasAValidContentModel(bool valid) {
    hasValidKnown = 1;
    hasValid = valid;
  }
  bool HasAValidContentModelChecked() const { return hasValidKnown; }
  bool GetHasAValidContentModel() const { return hasValid; }

  // The element the particle refers to (null for groups) and what it has.
  DTDElement* GetElementDefinition() const;
  U16String* GetName() const;
  const uint16_t* GetString() const;  // the name's UTF-16 characters
  bool HasReference() const { return GetReference() != nullptr; }
  DTDItem* GetReference() const;     // the element's root item
  DTDItem* GetReferenceEx();         // that, else this particle
  DTDAttList* GetAttList() const;
  bool IsUndefined() const;
  bool HasChildEx() const;
  DTDItem* GetChildEx() const;
  bool IsMixedContent() const;

  // Null until the model is compiled.
  BitVector* GetFirstSet() const { return sets ? &sets->first : nullptr; }
  BitVector* GetLastSet() const { return sets ? &sets->last : nullptr; }
  BitVector* GetFollowSet() const { return sets ? &sets->follow : nullptr; }
  bool IsNullable() const { return nullable; }
  int32_t GetPosition() const { return position; }

 private:
  friend class DTDTree;
  friend class ContentModelCheck;

  DTDItem* parent;
  DTDItem* child;
  DTDItem* next;
  uint8_t kind;
  uint8_t contentDataType;
  uint8_t connection;
  uint8_t occurrence;
  uint8_t rootFlag;
  uint8_t validKnown, valid, hasValidKnown, hasValid;
  uint8_t mark;
  uint8_t mark2;
  int16_t id;
  int32_t elementIndex;
  std::vector<DTDElement*>* elementList;
  // The three sets, made together by the compilation (one block per
  // particle instead of three).
  struct CompiledSets {
    explicit CompiledSets(int32_t n) : first(n), last(n), follow(n) {}
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);
    BitVector first, last, follow;
  };
  CompiledSets* sets;
  uint8_t nullable;
  int32_t position;
};

// One element declaration (or an element a content model names without one).
class DTDElement {
 public:
  DTDElement();
  DTDElement(const DTDElement&) = delete;
  DTDElement& operator=(const DTDElement&) = delete;
  ~DTDElement();

  void SetName(const U16String& name);
  // The same without the copy: the element takes the string over.
  void TakeName(U16String* name);
  U16String* GetName() const { return name; }
  void SetType(uint8_t k) { kind = k; }
  void SetContentDataType(uint8_t t) { contentDataType = t; }
  uint8_t GetContentDataType() const { return contentDataType; }
  // A change forgets every check answer of the DTD that consulted the flag.
  void SetUndefined(uint8_t u);
  bool IsUndefined() const { return undefined; }
  void SetIsInternal(uint8_t i) { internal = i; }
  uint8_t IsInternal() const { return internal; }
  DTDAttList* GetAttList() const { return attList; }
  void SetAttList(DTDAttList* list);  // takes it over
  DTDItem* GetContentModel() const { return contentModel; }
  void SetContentModel(DTDItem* item) { contentModel = item; }
  std::vector<DTDItem*>* GetContentModelLeaves() const { return leaves; }

 private:
  friend class DTDTree;
  friend class ContentModelCheck;

  uint8_t kind;
  uint8_t contentDataType;
  uint8_t undefined;
  U16String* name;
  DTDAttList* attList;
  DTDItem* contentModel;
  std::vector<DTDItem*>* leaves;
  uint8_t internal;
  // The element list of the DTD whose check answers read the flag.
  std::vector<DTDElement*>* checkedIn;
};

// A bound item's particle is asked these once or more for each item a read
// binds: inline, each a few loads.
inline DTDElement* DTDItem::GetElementDefinition() const {
  if (!elementList || elementIndex < 0 || size_t(elementIndex) >= elementList->size()) return nullptr;
  return (*elementList)[size_t(elementIndex)];
}

inline U16String* DTDItem::GetName() const {
  DTDElement* e = GetElementDefinition();
  return e ? e->GetName() : nullptr;
}

inline DTDItem* DTDItem::GetReference() const {
  DTDElement* e = GetElementDefinition();
  return e ? e->GetContentModel() : nullptr;
}

inline DTDItem* DTDItem::GetReferenceEx() {
  DTDItem* r = GetReference();
  return r ? r : this;
}

inline DTDAttList* DTDItem::GetAttList() const {
  DTDElement* e = GetElementDefinition();
  return e ? e->GetAttList() : nullptr;
}

inline bool DTDItem::IsMixedContent() const {
  DTDItem* r = GetReference();
  return r && r->contentDataType == kMixedContent && r->child;
}

// Attribute types and default kinds.
enum : uint16_t {
  kAttNone = 0, kAttCDATA, kAttID, kAttIDREF, kAttIDREFS, kAttENTITY, kAttENTITIES, kAttNMTOKEN, kAttNMTOKENS,
  kAttNOTATION, kAttEnumeration
};
enum : uint16_t { kDefNone = 0, kDefRequired, kDefImplied, kDefFixed, kDefValue };

class DTDAttribute {
 public:
  DTDAttribute();
  // Copies the name; takes over values (with its strings) and defaultValue.
  DTDAttribute(U16String* name, uint16_t type, ArrayOfPtrsTo<U16String>* values, uint16_t defaultKind,
               U16String* defaultValue);
  DTDAttribute(const DTDAttribute& other);
  // Takes the name too.
  struct TakeName {};
  DTDAttribute(TakeName, U16String* n, uint16_t t, ArrayOfPtrsTo<U16String>* values, uint16_t defKind,
               U16String* defValue)
      : name(n), typeData(values), defaultValue(defValue), type(t), defaultKind(defKind) {}
  DTDAttribute& operator=(const DTDAttribute&) = delete;
  virtual ~DTDAttribute();

  // Uses the definition's name, values and default in place instead of
  // copies: the definition must outlive this one (an item's attributes and
  // the DTD element the item is bound to). A change made here copies them
  // first.
  struct Shared {};
  DTDAttribute(const DTDAttribute& definition, Shared);
  bool SharesDefinition() const { return shared; }

  void SetDefaults();
  // Fills in only what is missing: a type with its values while the type is
  // 0, a default kind with its value while the kind is 0. What it does not
  // take, it deletes.
  void SetValues(U16String* name, uint16_t type, ArrayOfPtrsTo<U16String>* values, uint16_t defaultKind,
                 U16String* defaultValue);
  void SetName(const U16String& n);
  U16String* GetName() const { return name; }
  uint16_t GetType() const { return type; }
  ArrayOfPtrsTo<U16String>* GetTypeData() const { return typeData; }
  uint16_t GetDefValType() const { return defaultKind; }
  U16String* GetDefValData() const { return defaultValue; }
  // The default's bytes in the default encoding, for a kind that carries a
  // value (null otherwise, or when memory is short): one handle, made when
  // first asked for, that the attributes left at the default share and
  // only read. It lives as long as the definition does.
  Handle DefaultBytes() const {
    if (defaultBytes || (defaultKind != kDefFixed && defaultKind != kDefValue) || !defaultValue) return defaultBytes;
    return MakeDefaultBytes();
  }

 protected:
  // Copies what it shares (nothing when it shares nothing).
  void Unshare();
  Handle MakeDefaultBytes() const;

 private:
  void Free();

  // Pointers first, so that padding falls only at the end (an item holds one
  // of these for each attribute its element declares).
  U16String* name;
  ArrayOfPtrsTo<U16String>* typeData;
  U16String* defaultValue;
  mutable Handle defaultBytes = nullptr;
  uint16_t type;
  uint16_t defaultKind;
  bool shared = false;
};

class DTDAttList : public ArrayOfPtrsTo<DTDAttribute> {
 public:
  explicit DTDAttList(DTDElement* element) : ArrayOfPtrsTo<DTDAttribute>(true), mElement(element) {}
  void SetDefault(DTDElement* element) { mElement = element; }
  DTDElement* GetElement() const { return mElement; }
  DTDAttribute* FindAttr(const U16String* name);
  // An existing definition of that name is completed and returned. The name
  // stays the caller's; values and defaultValue are taken over either way.
  DTDAttribute* AddAttribute(U16String* name, uint16_t type, ArrayOfPtrsTo<U16String>* values, uint16_t defaultKind,
                             U16String* defaultValue);
  // A name the list does not hold: no search, and the name is taken over.
  DTDAttribute* AddNewAttribute(U16String* name, uint16_t type, ArrayOfPtrsTo<U16String>* values,
                                uint16_t defaultKind, U16String* defaultValue);

 private:
  DTDElement* mElement;
};

// Entity declarations; texts in encoding 52, null when absent.
class EDecl {
 public:
  explicit EDecl(const XERCES_CPP_NAMESPACE::DTDEntityDecl* decl);
  EDecl(const EDecl&) = delete;
  EDecl& operator=(const EDecl&) = delete;
  virtual ~EDecl();
  U16String* GetName() const { return name; }
  U16String* GetText() const { return text; }
  U16String* GetSystemId() const { return systemId; }
  U16String* GetPublicId() const { return publicId; }
  uint8_t IsInternal() const { return internal; }

 protected:
  U16String* name;
  U16String* text;
  U16String* systemId;
  U16String* publicId;
  uint8_t internal;
};

class GDecl : public EDecl {
 public:
  explicit GDecl(const XERCES_CPP_NAMESPACE::DTDEntityDecl* decl);
  ~GDecl() override;
  U16String* GetNotation() const { return notation; }

 private:
  U16String* notation;
};

class PDecl : public EDecl {
 public:
  explicit PDecl(const XERCES_CPP_NAMESPACE::DTDEntityDecl* decl) : EDecl(decl) {}
};

class NDecl {
 public:
  explicit NDecl(const XERCES_CPP_NAMESPACE::XMLNotationDecl* decl);
  NDecl(const NDecl&) = delete;
  NDecl& operator=(const NDecl&) = delete;
  ~NDecl();
  U16String* GetName() const { return name; }
  U16String* GetSystemId() const { return systemId; }
  U16String* GetPublicId() const { return publicId; }
  uint8_t IsInternal() const { return internal; }

 private:
  U16String* name;
  U16String* systemId;
  U16String* publicId;
  uint8_t internal;
};

class DTDTree {
 public:
  DTDTree();
  DTDTree(const DTDTree&) = delete;
  DTDTree& operator=(const DTDTree&) = delete;
  ~DTDTree();
  // Unique to this DTD for the life of the process (an address may come
  // back): what caches of its items check.
  uint64_t GetSerial() const { return serial; }

  DTDItem* GetRootItem() const { return rootItem; }
  void SetRootItem(DTDItem* item) { rootItem = item; }
  std::vector<DTDItem*>& GetItems() { return items; }
  std::vector<DTDElement*>& GetElements() { return elements; }
  void InsertElement(DTDItem* item) { items.push_back(item); }
  // Links item under parent after `after` (or the markers); a null parent
  // links nothing.
  bool InsertItem(DTDItem* item, DTDItem* parent, DTDItem* after);
  // Deletes item's children, its following siblings and item.
  void DestroySubTree(DTDItem* item);
  DTDElement* FindElemByName(const U16String* name);
  static void AddItemToList(std::vector<DTDItem*>& list, DTDItem* item) { list.push_back(item); }
  void SetDTDName(const uint8_t* name);
  const uint8_t* GetDTDName() const { return dtdName; }
  int16_t NextItemID() { return ++itemCounter; }
  int16_t GetItemCounter() const { return itemCounter; }
  std::vector<NDecl*>& GetNDecls() { return notations; }
  std::vector<GDecl*>& GetGEDecls() { return generalEntities; }
  std::vector<PDecl*>& GetPEDecls() { return parameterEntities; }
  U16String* GetExtSubsetSystemID() const { return extSystemId; }
  U16String* GetExtSubsetPublicID() const { return extPublicId; }
  const VuuId& GetDTDUUID() const { return dtdUUID; }
  void SetDTDUUID(VuuId& id) { dtdUUID = id; }

  // Compiles every element's content model (once, after loading).
  void CreateFollowSets();
  static void CalculateLeaves(DTDItem* item, std::vector<DTDItem*>* leaves);
  static void CalculateFollowSets(DTDItem* item, std::vector<DTDItem*>* leaves, bool notFirst);

  // Whether a content model can be satisfied by a finite instance.
  static bool IsAValidContentModel(DTDItem* first, int16_t connection);
  static bool HasAValidContentModel(DTDItem* item);
  // A chain of follow steps from the leaf `from` to the position target;
  // its positions (from's first, target's not) are recorded in path.
  static bool GetAPath(std::deque<int>* path, std::vector<DTDItem*>* leaves, DTDItem* from, int target);
  static bool PathExists(std::vector<DTDItem*>* leaves, DTDItem* from, int target) {
    return GetAPath(nullptr, leaves, from, target);
  }

 private:
  DTDItem* rootItem;
  std::vector<DTDItem*> items;
  std::vector<DTDElement*> elements;
  std::vector<NDecl*> notations;
  std::vector<GDecl*> generalEntities;
  std::vector<PDecl*> parameterEntities;
  U16String* extSystemId;
  U16String* extPublicId;
  uint8_t* dtdName;
  int16_t itemCounter;
  VuuId dtdUUID;
  uint64_t serial;
};
