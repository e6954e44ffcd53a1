// The XML tree of a workspace: a generic linked tree, the items (elements,
// text, processing instructions, comments, CDATA sections) with their flag
// word, content handles and link data, the attribute values made from the
// DTD's definitions, and the tree with its unique ids and its set of ID
// values. New elements get the children their DTD requires.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "support/ArrayOfPtrsTo.h"
#include "support/U16String.h"
#include "xmlweave/ADData.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/ObjectPool.h"
#include "xmlweave/Slugs.h"

class TreeNodeBase;
class XMLItem;

inline TreeNodeBase* const kInsertFirst = reinterpret_cast<TreeNodeBase*>(uintptr_t(0xFFFF0001u));
inline TreeNodeBase* const kInsertLast = reinterpret_cast<TreeNodeBase*>(uintptr_t(0xFFFF0002u));
inline XMLItem* const kInsertFirstXML = reinterpret_cast<XMLItem*>(uintptr_t(0xFFFF0001u));
inline XMLItem* const kInsertLastXML = reinterpret_cast<XMLItem*>(uintptr_t(0xFFFF0002u));

// Set by the reader for the length of a parse, which only ever appends.
extern uint8_t gParserOptimization;

// The words of the naming pass that stands (XMLNamingPass), by the index
// of a special name: the word an item naming it holds, 0 for none yet;
// null while no pass stands.
extern uint32_t* gPassNameWords;

// Counts the edits that can add, remove or reorder items, or turn an item
// empty or change what it may hold (filling an item is not counted), so
// that a walker can keep facts about a tree for as long as it stays the same.
extern uint64_t gXMLTreeEdits;
inline void XMLTreeEdited() { ++gXMLTreeEdits; }

class TreeNodeBase {
 public:
  TreeNodeBase() = default;
  TreeNodeBase(const TreeNodeBase&) = delete;
  TreeNodeBase& operator=(const TreeNodeBase&) = delete;
  // Not virtual: a node has no table of its own (a read tree has a million
  // of them), and nothing deletes an item through this base.
  ~TreeNodeBase();
  // A link names a node by its place in the nodes' range, so nodes that are
  // linked are made by new (one made elsewhere, on the stack say, may stand
  // alone: linking it stops the process).
  static void* operator new(size_t n) { return xmlweave::NodeAllocate(n, xmlweave::gSlabArena); }
  static void operator delete(void* p) { xmlweave::NodeFree(p); }
  static void* operator new[](size_t) = delete;
  static void operator delete[](void*) = delete;

  TreeNodeBase* GetParent() const { return At(parent); }
  TreeNodeBase* GetChild() const { return At(firstChild); }
  TreeNodeBase* GetLastChild() const {
    const TreeNodeBase* f = At(firstChild);
    if (f && (f->before & kLastBit) && At(f->parent) == this) return At(f->before & ~kLastBit);
    return LastChildAside();
  }
  TreeNodeBase* GetNextSibl() const { return At(next); }
  TreeNodeBase* GetPrevious() const { return before & kLastBit ? nullptr : At(before); }
  bool HasChild() const { return firstChild != 0; }
  TreeNodeBase* GetLast() {
    if (TreeNodeBase* p = GetParent()) return p->GetLastChild();
    return TraverseToLast();
  }
  TreeNodeBase* TraverseToFirst();
  TreeNodeBase* TraverseToLast();
  void SetParent(TreeNodeBase* p) {
    const Link to = Ref(p);
    if (to != parent) LeaveFirstPlace();
    parent = to;
    XMLTreeEdited();
  }
  void SetChild(TreeNodeBase* c);
  void SetNext(TreeNodeBase* n);
  void SetPreviousSibling(TreeNodeBase* p);
  // While parsing, links a node that stands alone (no parent, no siblings)
  // as this node's last child, as TreeBase::InsertBaseItem(node, this,
  // kInsertLast) would, each link written once (a read appends every item
  // so). False, nothing changed, when not parsing, for a node that is
  // linked already, or where this node's children are at odds with it (as
  // an edit leaves them midway). Inline: the read's own steps call it.
  bool AppendAlone(TreeNodeBase* node) {
    if (node->parent | node->next | node->before) return false;
    return AppendNew(node);
  }
  // AppendAlone of a node new has just made, which stands alone: its links
  // are not read again.
  bool AppendNew(TreeNodeBase* node) {
    if (!gParserOptimization) return false;
    const Link me = Ref(this), it = Ref(node);
    if (!firstChild) {
      XMLTreeEdited();
      node->parent = me;
      firstChild = it;
      // SetLastChild(node): the node is the first child, with no previous.
      node->before = it | kLastBit;
      DropLastAside();
      return true;
    }
    TreeNodeBase* f = At(firstChild);
    TreeNodeBase* last;
    if (f->parent != me || !(last = GetLastChild()) || last->parent != me) return false;
    XMLTreeEdited();
    node->parent = me;
    last->next = it;
    node->before = LinkOf(last);
    // SetLastChild(node), where the first child is known to be this node's.
    if (!f->before || (f->before & kLastBit)) {
      f->before = it | kLastBit;
      DropLastAside();
    } else {
      KeepLastAside(node);
    }
    return true;
  }

 private:
  // A node's distance from the start of the nodes' range in 4-byte units,
  // 0 for none (xmlweave::NodeAllocate): half the size of a pointer.
  using Link = uint32_t;
  static_assert(xmlweave::kNodeRange / 4 <= 0x80000000u, "a link keeps its top bit for kLastBit");
  static TreeNodeBase* At(Link l) {
    if (!l) return nullptr;
    auto* n = reinterpret_cast<TreeNodeBase*>(xmlweave::gNodeBase + (uintptr_t(l) << 2));
    if (!n) __builtin_unreachable();  // so that callers' tests of it fold into the link's
    return n;
  }
  static Link Ref(const TreeNodeBase* n) {
    if (!n) return 0;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(n) - xmlweave::gNodeBase;
    if (offset >= xmlweave::kNodeRange) [[unlikely]]
      NotANode();
    return Link(offset >> 2);
  }
  [[noreturn]] static void NotANode();
  // Ref of a node a link gave (At), which lies in the range.
  static Link LinkOf(const TreeNodeBase* n) { return Link((reinterpret_cast<uintptr_t>(n) - xmlweave::gNodeBase) >> 2); }

  // The last child is kept in the first child's word for its previous
  // sibling, which a first child has no other use for (a read tree has a
  // million nodes, most without children): marked by the top bit, and the
  // parent's only while the node is still its parent's first child. Where
  // it cannot be kept so (a first child with a previous sibling, as the
  // links stand for a moment during an edit), a table aside keeps it.
  static constexpr Link kLastBit = 0x80000000u;
  void SetLastChild(TreeNodeBase* last) {
    TreeNodeBase* f = GetChild();
    if (f && f->GetParent() == this && !f->GetPrevious()) {
      f->before = Ref(last) | kLastBit;
      DropLastAside();
    } else {
      KeepLastAside(last);
    }
  }
  // The table aside: this node's entry goes, or keeps its last child.
  // Inline: an append asks it at every item, where the table is nearly
  // always empty.
  void DropLastAside() const {
    if (sLastAside.load(std::memory_order_relaxed)) [[unlikely]]
      DropLastAsideApart();
  }
  void DropLastAsideApart() const;
  void KeepLastAside(TreeNodeBase* last) const;
  void SetBefore(TreeNodeBase* p) {
    LeaveFirstPlace();
    before = Ref(p);
  }
  // Before this node's word or parent changes: the parent's last child it
  // keeps goes aside.
  void LeaveFirstPlace() {
    if (before & kLastBit) MoveLastAside();
  }
  void MoveLastAside();
  TreeNodeBase* LastChildAside() const;
 public:
  // The count of the table aside's entries (read without its lock).
  static std::atomic<size_t> sLastAside;

 private:

  Link parent = 0;
  Link firstChild = 0;
  Link next = 0;
  Link before = 0;  // the previous sibling, or (kLastBit) the parent's last child
};

class TreeBase {
 public:
  TreeBase() = default;
  TreeBase(const TreeBase&) = delete;
  TreeBase& operator=(const TreeBase&) = delete;
  virtual ~TreeBase() = default;
  TreeNodeBase* GetRootItem() const { return root; }
  void SetRootItem(TreeNodeBase* r) { root = r; }
  bool InsertBaseItem(TreeNodeBase* node, TreeNodeBase* parent, TreeNodeBase* after);

 protected:
  TreeNodeBase* root = nullptr;
};

// Item types.
enum : uint8_t { kXMLElement = 0, kXMLPCDATA = 1, kXMLPI = 2, kXMLComment = 3, kXMLCDATA = 4 };

// The value of one attribute of an item. Its name, type and default are its
// definition's own, shared with every item of that element: the attribute
// keeps a pointer to it (an item holds one attribute for every attribute
// its element declares). A defaulted value is the definition's handle of
// the default's bytes until the value is set: a value handle is only ever
// read in place (writers hand SetValue a new one). No slug object itself
// (XMLAttributeSlug swaps its slugs): three words and no table of virtual
// functions.
class XMLAttribute {
 public:
  XMLAttribute();
  explicit XMLAttribute(const DTDAttribute* definition);
  // Another attribute's definition: shared, or copied when the other has
  // its own (which goes with it).
  explicit XMLAttribute(const XMLAttribute* other);
  XMLAttribute(const XMLAttribute&) = delete;
  XMLAttribute& operator=(const XMLAttribute&) = delete;
  ~XMLAttribute();

  // One attribute for each of the definitions, appended to the list, made
  // in one heap block (an element declares many attributes); deleting one
  // gives back the block with the last of them.
  static void MakeAll(DTDAttList* definitions, PtrArrayCore<XMLAttribute>& into);
  static void* operator new(size_t n) { return ::operator new(n); }
  static void operator delete(void* p) { ::operator delete(p); }
  static void operator delete(XMLAttribute* a, std::destroying_delete_t);

  // The definition's.
  U16String* GetName() const { return definition->GetName(); }
  uint16_t GetType() const { return definition->GetType(); }
  ArrayOfPtrsTo<U16String>* GetTypeData() const { return definition->GetTypeData(); }
  uint16_t GetDefValType() const { return definition->GetDefValType(); }
  // Only these kinds carry a value.
  U16String* GetDefValData() const {
    const uint16_t kind = GetDefValType();
    return kind == kDefFixed || kind == kDefValue ? definition->GetDefValData() : nullptr;
  }
  bool SharesDefinition() const { return !ownsDefinition; }
  const DTDAttribute* GetDefinition() const { return definition; }

  // Takes the handle (null allowed).
  void SetValue(Handle value, uint8_t generated);
  void ClearValue() { SetValue(nullptr, 0); }
  // Hands the value over to the caller, leaving none (a copy of a shared
  // default).
  Handle TakeValue();
  Handle GetValue() const { return value; }
  // The value for a caller that may change it in place (an outside
  // client): the attribute's own handle from then on (null when memory is
  // short for the copy of a shared default).
  Handle GetValueToEdit();
  long GetValueSize() const { return value ? long(GetHandleSize(value)) : 0; }
  bool IsValueDefault() const { return valueIsDefault; }
  bool IsDefaultValue() const { return GetDefValType() == kDefValue && !value; }
  uint8_t IsGenerated() const { return generated; }
  int32_t GetID() const { return uniqueId; }
  void SetID(int32_t id) { uniqueId = id; }
  // The attribute's row in the window (or a number while reading): kept
  // in a table aside, as few attributes have one (those shown in rows).
  void SetAuxData(intptr_t a);
  intptr_t GetAuxData() const { return hasAux ? AuxAside() : 0; }
  // Copies its definition (a read's pooled one that goes with the read).
  void OwnDefinition();
  // Renames this attribute alone: it takes a definition of its own.
  void SetName(const U16String& name);

  static bool Less(const XMLAttribute& a, const XMLAttribute& b);

 private:
  // The value leaves the definition's handle for one of its own: false
  // when memory is short for the copy; UnshareValue throws then.
  bool CopySharedValue();
  void UnshareValue();
  intptr_t AuxAside() const;

  // 24 bytes: a heap block of 32 alone, 24 more in a MakeAll block.
  const DTDAttribute* definition;
  Handle value = nullptr;
  int32_t uniqueId = 0;
  uint8_t generated = 0;
  bool valueIsDefault : 1 = false;
  bool ownsDefinition : 1 = false;
  bool sharesValue : 1 = false;  // the definition's default handle
  bool hasAux : 1 = false;       // its auxiliary word is in the table aside
  uint16_t groupSlot = 0;  // 1 + its index in a MakeAll block, 0 alone
};

// The byte swap of an attribute slug written in the other byte order.
class XMLAttributeSlug : public SlugObject {
 public:
  void GetSwapInfo(char*& name, char*& description, short& swapVersion) override;
  void SwapOldSlugObjectData(char* data, unsigned long length) override;
};

// An element's attributes, in declaration order: a list of its own, with no
// ordering and no table of virtual functions (a read tree has one for each
// element that has attributes), 16 bytes. Deleted as itself alone.
class XMLAttList final : public PtrArrayCore<XMLAttribute> {
 public:
  XMLAttList() : PtrArrayCore<XMLAttribute>(1) {}
  explicit XMLAttList(DTDAttList* definitions);
  XMLWEAVE_POOLED_OBJECTS(XMLAttList)
};

// What few items have, made when first set: host data, text runs, a
// placeholder, a content link.
struct XMLItemRare : ADData {
  void* aside = nullptr;   // the item's attribute list
  void* second = nullptr;  // and its content, when it has both
  Handle runs = nullptr;
  uint32_t phID = uint32_t(-1);
  int32_t referenceIndex = -1;
  int32_t referenceBox = 0;
  bool boundNameShared = false;
  U16String* boundName = nullptr;  // a name of its own that a bound item keeps
};

class XMLItem : public TreeNodeBase, public ADDataHolder<XMLItemRare> {
 public:
  // The flag word, most significant bit first (a stored format).
  using FLAGS = uint32_t;
  enum : uint32_t {
    kContentTypeMask = 0xC0000000u,
    kTaggedMask = 0x20000000u,
    kContentLinkedMask = 0x10000000u,
    kBrokenLinkMask = 0x02000000u,
    kItemTypeMask = 0x01E00000u,
    kMovedMask = 0x00100000u,
    kMark1Mask = 0x00080000u,
    kMark2Mask = 0x00040000u,
    kNewTagMask = 0x00020000u,
    kExpandedMask = 0x00010000u,
    kAttExpandedMask = 0x00008000u,
    kNotSyncMask = 0x00004000u,
    kVirtualRootMask = 0x00002000u,
  };

  // Inline, with nothing to clear: a new item's links and word are empty
  // (a read makes a million).
  XMLItem() : flags(0), uniqueId(0), nameOrDTD(0) {}
  explicit XMLItem(DTDItem* d);
  explicit XMLItem(U16String& name);
  XMLItem(const XMLItem& other);
  XMLItem& operator=(const XMLItem&) = delete;
  ~XMLItem();
  void XMLItemInit();

  // Flags.
  FLAGS* GetFlags() { return &flags; }
  void SetFlags(FLAGS f) {
    flags = f;
    XMLTreeEdited();
  }
  static void SwapFlags(FLAGS& f);
  uint8_t GetTagContentType() const { return uint8_t(flags >> 30); }
  bool IsTagged() const { return flags & kTaggedMask; }
  void SetContentLink(bool v) { Set(kContentLinkedMask, v); }
  bool IsContentLinked() const { return flags & kContentLinkedMask; }
  void SetBrokenLink(bool v) { Set(kBrokenLinkMask, v); }
  bool IsBrokenLink() const { return flags & kBrokenLinkMask; }
  bool IsContentLinkValid() const { return IsContentLinked() && !IsBrokenLink(); }
  uint8_t GetItemType() const { return uint8_t((flags & kItemTypeMask) >> 21); }
  void SetItemType(uint8_t t) {
    flags = (flags & ~kItemTypeMask) | (uint32_t(t & 0xF) << 21);
    XMLTreeEdited();
  }
  bool IsPCDATA() const { return GetItemType() == kXMLPCDATA; }
  bool IsPI() const { return GetItemType() == kXMLPI; }
  bool IsCOMMENT() const { return GetItemType() == kXMLComment; }
  bool IsCDATA() const { return GetItemType() == kXMLCDATA; }
  void SetMoved(bool v) { Set(kMovedMask, v); }
  bool IsMoved() const { return flags & kMovedMask; }
  void SetMark1(bool v) { Set(kMark1Mask, v); }
  bool GetMark1() const { return flags & kMark1Mask; }
  void SetMark2(bool v) { Set(kMark2Mask, v); }
  bool GetMark2() const { return flags & kMark2Mask; }
  void SetNewTagFlag(bool v) { Set(kNewTagMask, v); }
  bool GetNewTagFlag() const { return flags & kNewTagMask; }
  void SetExpandingFlag(bool v) { Set(kExpandedMask, v); }
  bool GetExpandingFlag() const { return flags & kExpandedMask; }
  void SetAttExpandingFlag(bool v) { Set(kAttExpandedMask, v); }
  bool GetAttExpandingFlag() const { return flags & kAttExpandedMask; }
  void SetContentSync(bool v) { Set(kNotSyncMask, !v); }
  bool IsContentSync() const { return !(flags & kNotSyncMask); }
  void SetVirtualRoot(bool v) { Set(kVirtualRootMask, v); }
  bool IsVirtualRoot() const { return flags & kVirtualRootMask; }

  int32_t GetID() const { return uniqueId; }
  void SetID(int32_t id) {
    // Read attributes numbered after the item keep their ids.
    if (id != uniqueId && IDsFollow()) [[unlikely]]
      MadeReadValues();
    uniqueId = id;
  }
  uint32_t GetPhID() const { return ExistingStore() ? ExistingStore()->phID : uint32_t(-1); }
  void SetPhID(uint32_t id) {
    if (ExistingStore() || id != uint32_t(-1)) MadeStore().phID = id;
  }
  // The item's row in the window (or a number while reading): kept in a
  // table aside, as few items have one (the rows an open makes are those
  // of the open elements' children).
  intptr_t GetAuxData() const { return nameOrDTD & kAuxBit ? AuxAside() : 0; }
  void SetAuxData(intptr_t a);
  int32_t GetReferenceIndex() const { return ExistingStore() ? ExistingStore()->referenceIndex : -1; }
  void SetReferenceIndex(int32_t i) {
    if (ExistingStore() || i != -1) MadeStore().referenceIndex = i;
  }
  int32_t GetReferenceBoxUniqueID() const { return ExistingStore() ? ExistingStore()->referenceBox : 0; }
  void SetReferenceBoxUniqueID(int32_t b) {
    if (ExistingStore() || b != 0) MadeStore().referenceBox = b;
  }
  void SetContentLinkData(int32_t index, int32_t box) {
    SetReferenceIndex(index);
    SetReferenceBoxUniqueID(box);
  }
  void ClearDynamicContentLink();

  DTDItem* GetDTDItem() const { return Bound() ? static_cast<DTDItem*>(xmlweave::RangeAt(nameOrDTD >> 3)) : nullptr; }
  bool HasDTDItem() const { return Bound(); }
  void SetDTDItem(DTDItem* d);
  // SetDTDItem for a read: the list is made when first asked for, from the
  // values SetReadValue gives (a read tree has hundreds of thousands of
  // lists, most of them never looked at). Until then the item keeps only
  // the values given, by their definition's slot.
  void SetDTDItemForRead(DTDItem* d);
  // SetOwnName(nullptr) then SetDTDItemForRead(d), for a binding that has
  // the definitions already (AttributeDefinitions(d)): an element as the
  // read made it, with its pooled name and nothing aside, takes the DTD
  // item in one step.
  void BindRead(DTDItem* d, const DTDAttList* defs);
  // Whether BindRead would take d in that one step (its place among the
  // nodes, then, in `place`), and that step, inline in the binding's for
  // each element (most are as the read made them).
  bool BindsAsRead(DTDItem* d, const DTDAttList* defs, uint32_t& place) const {
    return d && NodePooledName() && !Aside() && (!defs || defs->CountArrayItems() <= kMostReadValues) &&
           xmlweave::RangePlace(d, place);
  }
  void BindAsRead(uint32_t place, const DTDAttList* defs) {
    XMLTreeEdited();
    nameOrDTD = (nameOrDTD & kAuxBit) | place << 3 | kDTDKind;
    if (XMLItemRare* s = ExistingStore()) {
      s->boundName = nullptr;
      s->boundNameShared = false;
    }
    if (defs) SetAside(reinterpret_cast<void*>(kReadValuesBit));
  }
  // The value (taken) of the attribute of the definition in that slot, as
  // SetValue(value, 0) of the list's attribute there would set it.
  void SetReadValue(int32_t slot, Handle value) { SetReadValue(slot, value, AttributeDefinitions(GetDTDItem())); }
  // The same with the definitions of the item's DTD item, as the binding
  // has them.
  void SetReadValue(int32_t slot, Handle value, const DTDAttList* defs) {
    // The usual one inline in the binding's step: an item's first value,
    // an ID's or one whose definition has no default (no bytes to compare).
    const uintptr_t at = reinterpret_cast<uintptr_t>(value);
    const DTDAttribute* d = nullptr;
    if (ReadWord() == kReadValuesBit && value && defs && slot >= 0 && slot < defs->CountArrayItems() &&
        uintptr_t(slot) <= kSlotMost && !(at & ~kAddressBits) && !(at & 7) && (d = defs->GetAt(slot)) &&
        (d->GetType() == kAttID || !d->DefaultBytes())) [[likely]] {
      SetAside(reinterpret_cast<void*>(kNoBlock | kOneValue | uintptr_t(slot) << kSlotShift | at | kReadValuesBit));
      return;
    }
    SetReadValueApart(slot, value, defs);
  }
  // Whether the list is still to be made; then ReadValue answers each
  // slot's value as its attribute would (the default's handle where the
  // read gave none), for a walk that needs no list.
  bool HasReadValues() const { return reinterpret_cast<uintptr_t>(Aside()) & kReadValuesBit; }
  int32_t CountReadValues() const;
  // Numbers the attributes still to be made from `first` on, as
  // XMLTree::SetItemUniqueID numbers a list's; answers the number after them.
  int32_t NumberReadValues(int32_t first);
  // The same with the definitions of its DTD item given.
  int32_t NumberReadValues(int32_t first, const DTDAttList* defs);
  Handle ReadValue(int32_t slot) const;
  // The definitions the item's list is made from (none for an unbound one).
  static DTDAttList* AttributeDefinitions(DTDItem* d);
  // The attributes as the list has them, or as the list made from the read
  // values would have them, none made (a walk that only reads them: an
  // export, a digest): their count, -1 for no list; f(index, definition,
  // value) for each in order.
  int32_t CountAttributes() const {
    if (HasReadValues()) return CountReadValues();
    const XMLAttList* list = GetAttList();
    return list ? list->CountArrayItems() : -1;
  }
  template <class F>
  void ForEachAttribute(F&& f) const {
    if (HasReadValues()) {
      const DTDAttList* defs = AttributeDefinitions(GetDTDItem());
      for (int32_t i = 0, n = CountReadValues(); i < n; ++i) f(i, defs ? defs->GetAt(i) : nullptr, ReadValue(i));
    } else if (const XMLAttList* list = GetAttList()) {
      for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
        const XMLAttribute* a = list->GetAt(i);
        f(i, a->GetDefinition(), a->GetValue());
      }
    }
  }
  // Kept in the word of the item's store (an item has a list or a store
  // more often than both).
  XMLAttList* GetAttList() const {
    void* a = Aside();
    if (reinterpret_cast<uintptr_t>(a) & kReadValuesBit) [[unlikely]]
      return MakeReadList();
    return static_cast<XMLAttList*>(a);
  }
  XMLAttList* getXMLAttList() const { return GetAttList(); }
  // Takes the list; read values still kept go (a list made from them
  // is the caller's).
  void setXMLAttList(XMLAttList* list) {
    if (HasReadValues()) DropReadValues();
    SetAside(list);
  }

  U16String* GetTagName() const;
  const uint16_t* GetTagString() const;

  Handle GetTagContent() const { return static_cast<Handle>(Second()); }
  Handle GetTagContentRun() const { return ExistingStore() ? ExistingStore()->runs : nullptr; }
  // Hands the content over to the caller, leaving the item none (its flags
  // stay as they are).
  Handle TakeTagContent() {
    Handle c = GetTagContent();
    SetContent(nullptr);
    XMLTreeEdited();
    return c;
  }
  long GetTagContentSize() const {
    Handle c = GetTagContent();
    return c ? long(GetHandleSize(c)) : 0;
  }
  bool HasContent() const { return Second() != nullptr; }
  // Inline: a read sets one on each text it makes, where a new item has
  // nothing to let go.
  void SetTag(Handle content, uint8_t type, Handle runs) {
    if (ExistingStore() || HasContent()) RemoveTag();
    SetContent(content);
    SetRuns(runs);
    flags = (flags & ~kContentTypeMask) | (uint32_t(type & 3) << 30) | kTaggedMask;
  }
  void AppendTag(Handle content, uint8_t type, Handle runs);
  void RemoveTag();
  void UpdateContentAndRunHndl(Handle content, Handle runs);

  uint8_t GetContentDataType() const;
  bool IsMixedContent() const { return Bound() && GetDTDItem()->IsMixedContent(); }
  bool IsPCDATAElement() const { return GetItemType() == kXMLElement && GetContentDataType() == kMixedContent; }
  bool CanHaveContent() const { return IsPCDATAElement() || IsMixedContent() || IsANY(); }
  bool IsANY() const { return Bound() && GetItemType() == kXMLElement && GetContentDataType() == kAnyContent; }
  bool IsEMPTY() const { return Bound() && GetItemType() == kXMLElement && GetContentDataType() == kEmptyContent; }

  XMLItem* GetNext() const { return static_cast<XMLItem*>(GetNextSibl()); }
  XMLItem* GetParentItem() const { return static_cast<XMLItem*>(GetParent()); }
  XMLItem* GetChildItem() const { return static_cast<XMLItem*>(GetChild()); }
  int32_t GetXMLPosition() const;
  XMLItem* SkipToNext();
  bool NormalizeString();
  void SetOwnName(U16String* name);  // takes it
  // The name of the item's type when it is no element (one for all items).
  // Inline for a new item under a naming pass that has named one of its
  // type already (a read names a text item so at every text).
  void SetSpecialName() {
    const uint32_t* words = gPassNameWords;
    if (words && !(nameOrDTD & kKindBits))
      if (const int16_t index = SpecialNameIndex(GetItemType()); index && words[index]) {
        nameOrDTD = (nameOrDTD & kAuxBit) | words[index];
        return;
      }
    SetSpecialNameApart();
  }
  // The item text of the names' list for a non-element item type, 0 for none.
  static int16_t SpecialNameIndex(uint8_t type) {
    switch (type) {
      case kXMLPCDATA: return 2;
      case kXMLPI: return 3;
      case kXMLComment: return 4;
      case kXMLCDATA: return 9;
      default: return 0;
    }
  }
  U16String* GetOwnName() const { return OwnName(); }
  // A name its tree's pool holds for the elements of that name while the
  // tree is read (not the item's own).
  void SetPooledName(U16String* name) { SetPooledName(name, PooledNameWord(name)); }
  // The word SetPooledName(name) gives a new item, 0 where it takes other
  // steps: for a reader that names many new items by the same name.
  static uint32_t PooledNameWord(const U16String* name) {
    uint32_t place;
    return name && xmlweave::RangePlace(name, place) ? place << 3 | kRangeName : 0;
  }
  // SetPooledName(name), its word (PooledNameWord(name)) known.
  void SetPooledName(U16String* name, uint32_t word) {
    // A new item (the read's) has no name to let go, and the pool's names
    // lie among the nodes: its word names it by its place, inline.
    if (word && !(nameOrDTD & kKindBits)) {
      nameOrDTD = (nameOrDTD & kAuxBit) | word;
      return;
    }
    if (nameOrDTD & kKindBits) SetOwnName(nullptr);
    SetName(name, name != nullptr);
  }
  bool HasPooledName() const { return SharedName() && OwnName() && GetItemType() == kXMLElement; }
  // The pooled name of an unbound element whose word holds it among the
  // nodes, as a read leaves it (then HasPooledName, and it is the tag
  // name); null otherwise, where HasPooledName may still hold.
  const U16String* NodePooledName() const {
    return Kind() == kRangeName && GetItemType() == kXMLElement
               ? static_cast<const U16String*>(xmlweave::RangeAt(nameOrDTD >> 3))
               : nullptr;
  }

 private:
  void Set(uint32_t mask, bool v) { flags = v ? (flags | mask) : (flags & ~mask); }
  void SetSpecialNameApart();
  // The content is kept in the store's word, beside the attribute list (an
  // item has one or the other more often than both).
  void SetContent(Handle c) { SetSecond(c); }
  void BuildAttList(DTDItem* d);
  // The aside word of an item whose list is still to be made: this bit,
  // with the block of its read values; or, with kNoBlock (no address of the
  // process has that bit), what fits in the word: while the read gave no
  // value, once numbered, the first attribute's unique id; or the one value
  // it gave (kOneValue: the handle's address, below 2^47, and its slot
  // above it), its attributes' ids following the item's own once numbered
  // (kIDsFollow). Most read elements are given one value or none.
  static constexpr uintptr_t kReadValuesBit = 4;
  // The most definitions a block of read values holds (more get a list).
  static constexpr int32_t kMostReadValues = UINT16_MAX;
  static constexpr uintptr_t kNoBlock = uintptr_t(1) << 63, kOneValue = uintptr_t(1) << 62,
                             kIDsFollow = uintptr_t(1) << 61;
  static constexpr int kSlotShift = 47;
  static constexpr uintptr_t kAddressBits = (uintptr_t(1) << kSlotShift) - 1, kSlotMost = (1u << 14) - 1;
  static_assert(sizeof(uintptr_t) == 8, "the word keeps an id beside its bits");
  struct ReadValues;
  uintptr_t ReadWord() const { return reinterpret_cast<uintptr_t>(Aside()); }
  ReadValues* ReadValuesBlock() const {
    const uintptr_t w = ReadWord();
    return w & kNoBlock ? nullptr : reinterpret_cast<ReadValues*>(w & ~kReadValuesBit);
  }
  bool NumberedWithoutBlock(int32_t& first) const {
    const uintptr_t w = ReadWord();
    if (w & kOneValue) {
      first = IDAfter(uniqueId);
      return w & kIDsFollow;
    }
    first = int32_t(uint32_t(w >> 8));
    return w & kNoBlock;
  }
  static int32_t IDAfter(int32_t id) { return int32_t(uint32_t(id) + 1u); }
  // The one value the word holds, and its slot (null for none).
  Handle OneValue(int32_t& slot) const {
    const uintptr_t w = ReadWord();
    if ((w & (kNoBlock | kOneValue)) != (kNoBlock | kOneValue)) return nullptr;
    slot = int32_t((w >> kSlotShift) & kSlotMost);
    return reinterpret_cast<Handle>(w & kAddressBits & ~kReadValuesBit);
  }
  // Whether the word's attribute ids follow the item's id (which is about
  // to change).
  bool IDsFollow() const {
    const uintptr_t all = kNoBlock | kOneValue | kIDsFollow | kReadValuesBit;
    return (ReadWord() & all) == all;
  }
  ReadValues* MadeReadValues();
  // SetReadValue in all its cases.
  void SetReadValueApart(int32_t slot, Handle value, const DTDAttList* defs);
  XMLAttList* MakeReadList() const;
  void DropReadValues();
  void DropAttList() {
    if (HasReadValues())
      DropReadValues();
    else
      delete GetAttList();
    SetAside(nullptr);
  }
  void SetRuns(Handle r) {
    if (ExistingStore() || r) MadeStore().runs = r;
  }
  void DisposeRuns() {
    if (Handle r = GetTagContentRun()) DisposeHandle(r);
    SetRuns(nullptr);
  }

  // The DTD item or the name, in one word of 32 bits: an element the DTD
  // binds has no name of its own, and other items have no DTD item (a read
  // tree has a million items). Bit 0 says whether the item has an auxiliary
  // word in the table aside; bits 1-2 what the rest names: nothing, the DTD
  // item or a shared name (SetSpecialName's or the tree's pool's, not the
  // item's own) by its place among the nodes (xmlweave::RangePlace), or a
  // name by its place in the table of names. A bound item given a name of
  // its own keeps it in its store.
  static constexpr uint32_t kAuxBit = 1, kKindBits = 6, kDTDKind = 2, kRangeName = 4, kTableName = 6;
  uint32_t Kind() const { return nameOrDTD & kKindBits; }
  bool Bound() const { return Kind() == kDTDKind; }
  U16String* OwnName() const {
    if (!Bound()) return UnboundName();
    return ExistingStore() ? ExistingStore()->boundName : nullptr;
  }
  bool SharedName() const {
    if (!Bound()) return Kind() == kRangeName || (Kind() == kTableName && TableNameShared());
    return ExistingStore() && ExistingStore()->boundNameShared;
  }
  U16String* UnboundName() const;
  bool TableNameShared() const;
  void SetName(U16String* name, bool shared) {
    if (!Bound()) {
      SetUnboundName(name, shared);
    } else if (name || ExistingStore()) {
      MadeStore().boundName = name;
      MadeStore().boundNameShared = shared;
    }
  }
  void SetUnboundName(U16String* name, bool shared);
  // The word lets its name go (the name itself stays).
  void LeaveName();
  // The DTD item only (the name stays as it is).
  void PlaceDTDItem(DTDItem* d);
  // A DTD item's place among the nodes (the process stops for one that
  // new did not make there).
  static uint32_t PlaceOf(DTDItem* d);
  // The item's attributes to be made from read values of the definitions
  // (its DTD item's), or its list at once where they are more than a block
  // of values holds.
  void TakeReadDefinitions(DTDItem* d, const DTDAttList* defs);
  intptr_t AuxAside() const;

  FLAGS flags;
  int32_t uniqueId;
  uint32_t nameOrDTD;
};

bool XMLTagCanHaveContent(const XMLItem* item);

// While one stands, the texts that name non-element items are read from
// the resources once, not once an item (a read names every text item).
class XMLNamingPass {
 public:
  XMLNamingPass();
  ~XMLNamingPass();
  XMLNamingPass(const XMLNamingPass&) = delete;
  XMLNamingPass& operator=(const XMLNamingPass&) = delete;

 private:
  void* mTexts = nullptr;  // the pass's, when no other pass stood
};

// A tree's set of ID values, in their bytes' order (8-bit values in the
// default encoding, the shorter first on a tie): a word a value, a value of
// up to 7 bytes in the word itself, a longer one in blocks of the set's
// own behind it (a read document may have hundreds of thousands of IDs, and
// most are short names).
class IDValueSet {
 public:
  IDValueSet() = default;
  IDValueSet(const IDValueSet&) = delete;
  IDValueSet& operator=(const IDValueSet&) = delete;
  ~IDValueSet() = default;

  // A copy of one value, that stands for a string as long as the
  // expression it is made in.
  class Value {
   public:
    explicit Value(std::string_view bytes) : s(bytes.data(), int32_t(bytes.size()), 0, U16String::kDefault) {}
    operator U16String*() const { return &s; }
    U16String& operator*() const { return s; }
    U16String* operator->() const { return &s; }

   private:
    mutable U16String s;
  };
  int32_t CountArrayItems() const { return int32_t(entries.size()); }
  Value GetAt(int32_t i) const { return Value(BytesAt(i)); }
  // Good until the set changes.
  std::string_view BytesAt(int32_t i) const { return Bytes(entries[size_t(i)]); }
  bool Contains(std::string_view bytes) const;
  // False when the value is there already.
  bool Insert(std::string_view bytes);
  bool Remove(std::string_view bytes);
  // Each of n values (bytesAt(i); empty ones left out), at the cost of
  // one sort.
  template <class BytesAt>
  void InsertAll(size_t n, BytesAt bytesAt) {
    std::vector<Entry> batch;
    batch.reserve(n);
    try {
      for (size_t i = 0; i < n; ++i)
        if (const std::string_view b = bytesAt(i); !b.empty()) batch.push_back(Make(b));
    } catch (...) {
      for (const Entry& e : batch) Drop(e);
      throw;
    }
    Merge(batch);
  }
  void Clear();

 private:
  // In place: the length times 2 plus 1 in the low byte, the bytes in the
  // seven above it (zeros past the end). Else the mark bit clear and the
  // place of the value in the blocks above it: a 4-byte length, then the
  // bytes.
  struct Entry {
    uint64_t word;
  };
  static constexpr size_t kInline = 7;
  static constexpr unsigned kOffsetBits = 15;  // a block's place: within 32 KB
  static constexpr size_t kBlockMost = size_t(1) << kOffsetBits;
  static bool InPlace(Entry e) { return e.word & 1; }
  // One of the set's own, or (while a batch is made) one about to be.
  Entry Make(std::string_view bytes) {
    if (bytes.size() > kInline) return Spill(bytes);
    uint64_t word = 0;
    std::memcpy(reinterpret_cast<char*>(&word) + 1, bytes.data(), bytes.size());
    return {word | (uint64_t(bytes.size()) << 1) | 1};
  }
  Entry Spill(std::string_view bytes);
  const char* Spilled(Entry e) const {
    return apart->blocks[size_t(e.word >> (kOffsetBits + 1))].get() + ((e.word >> 1) & (kBlockMost - 1));
  }
  std::string_view Bytes(const Entry& e) const {
    if (InPlace(e)) return {reinterpret_cast<const char*>(&e.word) + 1, size_t((e.word & 0xFF) >> 1)};
    uint32_t length;
    std::memcpy(&length, Spilled(e), sizeof length);
    return {Spilled(e) + sizeof length, length};
  }
  // The first 8 bytes, the first most significant, zeros past the end:
  // two values that differ there are in the order of their heads.
  uint64_t Head(Entry e) const {
    if (InPlace(e)) return __builtin_bswap64(e.word >> 8);
    uint64_t h;
    std::memcpy(&h, Spilled(e) + sizeof(uint32_t), sizeof h);
    return __builtin_bswap64(h);
  }
  // Values in place are equal when their words are; one in place and one
  // apart never are.
  bool Equal(Entry x, Entry y) const {
    return x.word == y.word || (!InPlace(x) && !InPlace(y) && Bytes(x) == Bytes(y));
  }
  // An entry left out of the set: its bytes in the blocks count as lost.
  void Drop(Entry e);
  size_t LowerBound(std::string_view bytes) const;
  // Takes the entries (each kept or dropped).
  void Merge(std::vector<Entry>& batch);
  // [first, last) in the set's order.
  void Sort(Entry* first, Entry* last) const;
  bool SortByPasses(Entry* first, Entry* last) const;
  // The blocks again with only the set's values in them.
  void Compact();
  std::vector<Entry> entries;
  // Made with the first value kept apart: a set of short names (and the
  // tree that holds one) carries none of it.
  struct Apart {
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t lastSize = 0, lastUsed = 0;  // of the last block
    size_t spilled = 0, lost = 0;       // bytes in the blocks, and of those no entry's
  };
  std::unique_ptr<Apart> apart;
};
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "IDValueSet keeps a value's bytes in its word's upper bytes");

class XMLTree : public TreeBase, public ADData {
 public:
  using Visitor = bool (*)(XMLItem* item, XMLItem* parent);

  XMLTree();
  explicit XMLTree(DTDTree* dtd);
  ~XMLTree() override;

  XMLItem* InsertXMLItem(XMLItem* parent, XMLItem* after);
  XMLItem* InsertXMLItem(XMLItem* parent, XMLItem* after, uint8_t itemType);
  bool InsertXMLItem(XMLItem* item, XMLItem* parent, XMLItem* after);
  // InsertXMLItem(item, parent, kInsertLastXML), inline where the item
  // stands alone under a parent of a tree that has its top (a read appends
  // each of its items so).
  bool AppendXMLItem(XMLItem* item, XMLItem* parent) {
    if (root && parent && parent != kInsertFirstXML && parent != kInsertLastXML && parent->AppendAlone(item)) return true;
    return InsertXMLItem(item, parent, kInsertLastXML);
  }
  // The same for an item new has just made (TreeNodeBase::AppendNew).
  bool AppendNewItem(XMLItem* item, XMLItem* parent) {
    if (root && parent && parent != kInsertFirstXML && parent != kInsertLastXML && parent->AppendNew(item)) return true;
    return InsertXMLItem(item, parent, kInsertLastXML);
  }

  void SetItemUniqueID(XMLItem* item);
  // The same for an element the read's binding has just bound, the
  // attribute definitions of its DTD item (XMLItem::AttributeDefinitions)
  // known: inline in the binding's steps, which number every element.
  void SetItemUniqueID(XMLItem* item, const DTDAttList* defs) {
    item->SetID(nextId++);
    if (item->HasReadValues())
      nextId = item->NumberReadValues(nextId, defs);
    else if (XMLAttList* list = item->GetAttList())
      NumberList(list);
  }
  void FixItemId(XMLItem* item = nullptr);
  XMLItem* ItemFromID(int32_t id, XMLItem* start = nullptr);
  int32_t GetNextUniqueID() const { return nextId; }
  void SetNextUniqueID(int32_t id) { nextId = id; }

  bool InsertIDREF(XMLAttribute* attr);
  // InsertIDREF of the values of ID attributes, in order (a read's, whose
  // lists may not be made yet; null and empty values left out), at the
  // cost of one sort.
  void InsertIDValues(const std::vector<Handle>& values);
  bool RemoveIDREF(XMLAttribute* attr);
  bool RemoveIDValue(Handle value);
  bool DupIDREF(const U16String& value);
  // Whether the bytes are a value of the attribute's type (names, name
  // tokens, lists of them).
  static bool ValidateAttributeContent(XMLAttribute* attribute, const char* bytes, long length);
  const IDValueSet* GetIDREFS() const { return &IDREFS; }

  void TraverseTree(XMLItem* start, uint8_t recurse, Visitor visitor);
  bool Normalize();
  // The same where the subtrees of the siblings first to last (none when
  // first is null) were normalized already (NormalizeItems, under a naming
  // pass).
  bool Normalize(const XMLItem* first, const XMLItem* last);
  // NormalizeString of the item and of every item under it.
  static void NormalizeItems(XMLItem* item) { NormalizeWalk(item, nullptr, nullptr); }
  static XMLItem* TraverToNextElement(XMLItem* item);
  static void NormalizeWalk(XMLItem* item, const XMLItem* first, const XMLItem* last);
  static void ClearNewTagFlag(XMLItem* item);
  void DestroyXMLItem(XMLItem* item);
  void DestroyXMLTree(XMLItem* item);

  XMLItem* GetTopItem() const { return static_cast<XMLItem*>(GetRootItem()); }
  XMLItem* GetXMLRootItem() const { return documentElement; }
  XMLItem* GetXMLRoot() const { return documentElement; }
  void SetXMLRoot(XMLItem* item) { documentElement = item; }
  DTDTree* GetDTD() const { return dtd; }
  void SetDTD(DTDTree* d) {
    if (d != dtd) validSeen = false;
    dtd = d;
  }
  // A validation's parse found the export of the tree valid: kept as a
  // digest of everything an export of the tree writes, so that validating
  // the tree unchanged needs no export and parse. Any edit of an item, its
  // content or attributes, or another DTD, makes it not hold.
  void NoteValid();
  bool IsUnchangedSinceValid() const { return validSeen && ExportDigest() == validDigest; }
  void ForgetValid() { validSeen = false; }
  uint64_t ExportDigest() const;
  struct DigestLanes;
  bool AbortedDueToRecursion() const { return aborted; }
  // Tells this tree from every other made in the process (an item id
  // names an item of one tree).
  uint64_t GetSerial() const { return serial; }
  static uint64_t NextSerial();

  // The read's name of an element: one object for all elements of that
  // name, in UTF-16 (a document has few names and many elements). Normalize
  // converts each pooled name once, as it would each item's own; at the
  // read's end OwnPooledNames gives each item still holding one (one the
  // DTD did not bind) its own copy and empties the pool. A read element's
  // attributes share pooled definitions (PooledAttribute): whatever drops
  // its pooled name drops them too, as the binding does.
  U16String* PooledName(const char16_t* name, size_t length);
  // One more element holds a name PooledName gave.
  void HoldPooledName() { ++pooledHeld; }
  // Likewise the definition, with only its name, that a read attribute of
  // that name shares (XMLAttribute(definition)).
  const DTDAttribute* PooledAttribute(const char16_t* name, size_t length);
  // An item let its pooled name go (the DTD bound it): when none holds one
  // any more, OwnPooledNames has no item to look at.
  void PooledNameDropped() {
    if (pooledHeld) --pooledHeld;
  }
  void OwnPooledNames();

  void AddRequiredSubtree(XMLItem* item);
  void AddRequiredGroupElements(XMLItem* parent, DTDItem* first, int16_t connection);
  void AddContentParticle(XMLItem* parent, DTDItem* particle);
  static int8_t callDepth;

 private:
  void _TraverseTree(XMLItem* item, XMLItem* parent);
  void RemoveSubtreeIDREFS(XMLItem* item);

  XMLItem* documentElement = nullptr;
  DTDTree* dtd = nullptr;
  int32_t nextId = 0;
  void NumberList(XMLAttList* list);  // its attributes' ids, from nextId on
  IDValueSet IDREFS;
  uint8_t aborted = 0;
  bool validSeen = false;
  uint64_t validDigest = 0;
  uint64_t serial = NextSerial();
  Visitor visitor = nullptr;
  uint8_t recurse = 0;
  static uint8_t stopCalling;
  struct RangeNameDelete {
    void operator()(U16String* name) const;
  };
  std::unordered_map<std::u16string, std::unique_ptr<U16String, RangeNameDelete>> namePool;
  std::unordered_map<std::u16string, std::unique_ptr<DTDAttribute>> attributePool;
  std::u16string poolKey;
  size_t pooledHeld = 0;
};
