// The tag dialogs: which tags may go at a place of the tree by the DTD's
// compiled content models, the sequence a choice needs and the change
// itself.
#include "xmlweave/InsertTagDialog.h"

#include <algorithm>

#include "carbonlite/Resources.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/Globals.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/Undo.h"
#include "xmlweave/XMLTree.h"

// Second result of GetDeletionItems: the sibling at which the untouched content resumes. It is
// shared by all instances, so it has to be read right after that call.
XMLItem* DeleteTagDialog::_postContextTag = nullptr;

namespace {

constexpr int16_t kTitleList = 21000;
constexpr int16_t kTitleBase = 42;  // + the dialog kind

// An item's auxiliary data holds its tree row; a null item gives a null row.
TCRow* RowOf(const XMLItem* item) { return item ? reinterpret_cast<TCRow*>(item->GetAuxData()) : nullptr; }

DTDItem* ModelOf(const XMLItem* owner) {
  DTDItem* d = owner ? owner->GetDTDItem() : nullptr;
  return d ? d->GetReference() : nullptr;
}

std::vector<DTDItem*>* LeavesOf(const XMLItem* owner) {
  DTDItem* d = owner ? owner->GetDTDItem() : nullptr;
  DTDElement* e = d ? d->GetElementDefinition() : nullptr;
  return e ? e->GetContentModelLeaves() : nullptr;
}

// A missing set counts as empty, and position 0 is never a member. PositionOf returns 0 for an
// item without a DTD item, so such an item fails each test made here.
bool InSet(const BitVector* set, int32_t i) { return set && i > 0 && set->get(i); }

// A position's element can be completed (the path search's own test).
bool Valid(DTDItem* leaf) { return leaf && leaf->GetParent() && DTDTree::HasAValidContentModel(leaf); }

int PositionOf(const XMLItem* item) {
  return item && item->GetDTDItem() ? item->GetDTDItem()->GetPosition() : 0;
}

bool IsElement(const XMLItem* item) { return item && item->GetItemType() == kXMLElement; }

// Null for position 0, a negative one or one past the end, so callers can pass unchecked
// positions.
DTDItem* LeafIn(const std::vector<DTDItem*>* positions, int position) {
  return positions && position > 0 && size_t(position) < positions->size() ? (*positions)[size_t(position)]
                                                                          : nullptr;
}

// The position of the first child that has a DTD item; -1 without one.
int FirstElementPosition(const XMLItem* parent) {
  for (XMLItem* k = parent ? parent->GetChildItem() : nullptr; k; k = k->GetNext())
    if (k->HasDTDItem()) return PositionOf(k);
  return -1;
}

}  // namespace


// --- construction -------------------------------------------------------------------

InsertTagDialog::InsertTagDialog(Doc* doc, TCRow* row, XMLItem* item, uint8_t kind)
    : mDoc(doc), mRow(row), mItem(item), mKind(kind) {
  GetIndString(mTitle, int16_t(kTitleList + langid), int16_t(kTitleBase + kind));
}

InsertTagDialog::~InsertTagDialog() {
  FreeSubRowEntries();
  delete mTreeCtrl;
}

// The leaves are looked up only with a model, so mPositions is null whenever mModel is.
void InsertTagDialog::SetModelOf(XMLItem* owner) {
  mModel = ModelOf(owner);
  mPositions = mModel ? LeavesOf(owner) : nullptr;
}

DTDItem* InsertTagDialog::Leaf(int position) const { return LeafIn(mPositions, position); }

bool InsertTagDialog::IsAny() const { return mModel && mModel->GetContentDataType() == kAnyContent; }
bool InsertTagDialog::IsEmpty() const { return mModel && mModel->GetContentDataType() == kEmptyContent; }

// An entry that is only shown as surroundings. All its flags are clear, which makes RemoveItems
// pass over it without moving to another sibling.
InsertionData InsertTagDialog::Context(XMLItem* item) {
  InsertionData e(item->GetDTDItem(), 0, item->GetItemType(), 0, 0, 0);
  e.SetXMLTag(item);
  return e;
}

InsertionData InsertTagDialog::Deleted(XMLItem* item) {
  InsertionData e(item->GetDTDItem(), 1, item->GetItemType(), 0, 1, 1);
  e.SetXMLTag(item);
  return e;
}

// An entry for an item that stays while neighbours are removed. Unlike a Context entry it has a
// flag set, because RemoveItems must step its cursor past this sibling to stay in line with the
// list.
InsertionData InsertTagDialog::Kept(XMLItem* item) {
  InsertionData e(item->GetDTDItem(), 0, item->GetItemType(), 1, 0, 0);
  e.SetXMLTag(item);
  return e;
}

// Walks back over siblings without a DTD item, such as comments or text, as these take no part in
// the content model.
XMLItem* InsertTagDialog::GetPreviousElementTag(const XMLItem* item) {
  for (auto* p = item ? static_cast<XMLItem*>(item->GetPrevious()) : nullptr; p;
       p = static_cast<XMLItem*>(p->GetPrevious()))
    if (p->HasDTDItem()) return p;
  return nullptr;
}

XMLItem* InsertTagDialog::GetNextElementTag(const XMLItem* item) {
  for (XMLItem* n = item ? item->GetNext() : nullptr; n; n = n->GetNext())
    if (n->HasDTDItem()) return n;
  return nullptr;
}

// Comments and processing instructions are offered even without a model; character data needs
// mixed or ANY content.
std::vector<uint8_t> InsertTagDialog::GetSelectableNonElements(const DTDItem* model) {
  std::vector<uint8_t> types{kXMLComment, kXMLPI};
  if (model && (model->GetContentDataType() == kMixedContent || model->GetContentDataType() == kAnyContent)) {
    types.push_back(kXMLPCDATA);
    types.push_back(kXMLCDATA);
  }
  return types;
}

void InsertTagDialog::AppendNonElements(std::vector<InsertionData>& list, const DTDItem* model) {
  for (uint8_t t : GetSelectableNonElements(model)) list.emplace_back(nullptr, 0, t, 0, 1, 0);
}

// For ANY content. The entry holds the root of the element's own content model instead of a leaf
// of the parent's model, and elements whose model cannot be completed are left out.
void InsertTagDialog::AppendAllElements(std::vector<InsertionData>& list, Doc* doc) {
  DTDTree* dtd = doc ? doc->GetDTD() : nullptr;
  if (!dtd) return;
  for (DTDElement* e : dtd->GetElements())
    if (DTDItem* root = e ? e->GetContentModel() : nullptr; root && DTDTree::HasAValidContentModel(root))
      list.emplace_back(root, 0, kXMLElement, 0, 1, 0);
}

void InsertTagDialog::AddNonElements(const DTDItem* model) { AppendNonElements(mSelection, model); }

void InsertTagDialog::AddElements(const std::vector<int>& positions) {
  for (int p : positions) mSelection.emplace_back(Leaf(p), 0, kXMLElement, 0, 1, 0);
}

void InsertTagDialog::AddAllElements() { AppendAllElements(mSelection, mDoc); }

// Finds the positions that may stand at a place so that the content can still be completed. next
// is the position of the element behind the place, or -1 for none. In (a, b?, c), with positions 1
// to 3, the place after a with next -1 offers 2, from which the last position 3 can be reached,
// and 3, which is itself last. Positions count from 1, so the loops skip index 0.
std::vector<int> InsertTagDialog::SelectableAt(DTDItem* model, std::vector<DTDItem*>* positions, uint8_t kind,
                                               DTDItem* reference, int next) {
  std::vector<int> out;
  if (!model || !positions) return out;
  const int count = int(positions->size());
  const BitVector* first = model->GetFirstSet();
  const BitVector* last = model->GetLastSet();
  auto leaf = [positions](int i) { return LeafIn(positions, i); };
  if (kind == kChild) {
    if (!DTDTree::HasAValidContentModel(model)) return out;
    for (int i = 1; i < count; ++i)
      if (InSet(first, i) && Valid(leaf(i)) && (next < 0 || DTDTree::PathExists(positions, leaf(i), next)))
        out.push_back(i);
  } else if (kind == kAfter && reference) {
    const BitVector* follow = reference->GetFollowSet();
    for (int i = 1; i < count; ++i) {
      if (!InSet(follow, i) || !Valid(leaf(i))) continue;
      bool offered = false;
      if (next >= 0) {
        offered = DTDTree::PathExists(positions, leaf(i), next);
      } else {
        // With no element behind, the candidate must be a last position itself or lead to one that
        // can be completed.
        for (int l = 1; l < count && !offered; ++l)
          offered = InSet(last, l) && Valid(leaf(l)) && (l == i || DTDTree::PathExists(positions, leaf(i), l));
      }
      if (offered) out.push_back(i);
    }
  }
  return out;
}

// Reduces a place in the tree to what the choice depends on: the owner's definition, the element
// before and the position behind. SelectionFor works from this key and the document alone, so a
// new influence on the choice has to be added to the key as well. open is set only where the place
// exists.
InsertTagDialog::SelectionKey InsertTagDialog::SelectionKeyOf(uint8_t kind, XMLItem* item) {
  SelectionKey key;
  key.kind = kind;
  auto definition = [](const XMLItem* owner) {
    return owner && owner->GetDTDItem() ? owner->GetDTDItem()->GetElementDefinition() : nullptr;
  };
  if (kind == kChild) {
    if (!item || !IsElement(item)) return key;
    key.open = 1;
    key.owner = definition(item);
    key.next = FirstElementPosition(item);
  } else if (kind == kAfter) {
    XMLItem* parent = item ? item->GetParentItem() : nullptr;
    if (!parent) return key;
    key.open = 1;
    key.owner = definition(parent);
    // An item without a DTD item cannot be looked up in the model, so the nearest element before
    // it stands in as the reference.
    if (XMLItem* reference = item->HasDTDItem() ? item : GetPreviousElementTag(item)) {
      key.reference = reference->GetDTDItem();
      XMLItem* n = GetNextElementTag(reference);
      key.next = n ? PositionOf(n) : -1;
    } else {
      // No element stands before the place, so it counts as the start of the content and the
      // parent's first element is the one behind it.
      key.next = FirstElementPosition(parent);
    }
  }
  return key;
}

std::vector<InsertionData> InsertTagDialog::SelectionFor(Doc* doc, const SelectionKey& key) {
  std::vector<InsertionData> list;
  if (!key.open) return list;
  DTDItem* model = key.owner ? key.owner->GetContentModel() : nullptr;
  std::vector<DTDItem*>* positions = model ? key.owner->GetContentModelLeaves() : nullptr;
  const uint8_t type = model ? model->GetContentDataType() : uint8_t(kElementContent);
  // Without a model, or with EMPTY content, nothing at all is offered as a child. After an item,
  // comments and processing instructions are still offered.
  if (key.kind == kChild && (!model || type == kEmptyContent)) return list;
  AppendNonElements(list, model);
  if (!model || type == kEmptyContent) return list;
  if (type == kAnyContent) {
    AppendAllElements(list, doc);
    return list;
  }
  // A place after an item but before the first element has no follow set to consult, so the first
  // set decides, as for a child.
  const uint8_t kind = key.kind == kAfter && key.reference ? kAfter : kChild;
  for (int p : SelectableAt(model, positions, kind, key.reference, key.next))
    list.emplace_back(LeafIn(positions, p), 0, kXMLElement, 0, 1, 0);
  return list;
}

std::vector<int> InsertTagDialog::GetSelectableElements(uint8_t kind, XMLItem* reference) {
  std::vector<int> out;
  if (!mModel || !mPositions) return out;
  const int count = int(mPositions->size());
  const BitVector* first = mModel->GetFirstSet();
  switch (kind) {
    case kChild: return SelectableAt(mModel, mPositions, kChild, nullptr, FirstElementPosition(reference));
    // The candidate must be able to stand directly in front of the reference, hence the test of
    // its follow set against r. It need not be able to stand directly behind p: a path is enough,
    // since DetermineInsertionSequence of the before dialog fills in the elements between.
    case kBefore: {
      if (IsEmpty() || !reference || !reference->GetDTDItem()) break;
      const int r = PositionOf(reference);
      XMLItem* p = GetPreviousElementTag(reference);
      for (int i = 1; i < count; ++i) {
        DTDItem* leaf = Leaf(i);
        if (!Valid(leaf) || !InSet(leaf->GetFollowSet(), r)) continue;
        bool offered = false;
        if (p) {
          offered = DTDTree::PathExists(mPositions, p->GetDTDItem(), i);
        } else {
          offered = InSet(first, i);
          // With no element before, a candidate that cannot come first is still offered if some
          // first position leads to it.
          for (int f = 1; f < count && !offered; ++f)
            offered = InSet(first, f) && DTDTree::PathExists(mPositions, Leaf(f), i);
        }
        if (offered) out.push_back(i);
      }
      break;
    }
    case kAfter: {
      if (!reference || !reference->GetDTDItem()) break;
      XMLItem* n = GetNextElementTag(reference);
      return SelectableAt(mModel, mPositions, kAfter, reference->GetDTDItem(), n ? PositionOf(n) : -1);
    }
    // Looks only at what may come after the previous element. What stands behind is left to
    // ReplaceTagDialog::CreateSelectedTagList, which removes following elements that no longer
    // fit.
    case kReplace: {
      XMLItem* p = GetPreviousElementTag(reference);
      const BitVector* set = p ? p->GetDTDItem()->GetFollowSet() : first;
      for (int i = 1; i < count; ++i)
        if (InSet(set, i) && Valid(Leaf(i))) out.push_back(i);
      break;
    }
    default: break;
  }
  return out;
}

// --- insertion sequence and preview list ----------------------------------------------

std::vector<int> InsertTagDialog::BaseSequence(DTDItem* chosen, long reference) {
  // Returns the chosen position and those that must come behind it; empty means that no way was
  // found. A reference of 0 stands for the end of the content. GetAPath includes the start but not
  // the target: with a reference the target is already in the tree and stays out, without one it
  // is added. For a in (a, b, c) with no reference, the path from 1 to 3 is {1, 2}, and adding 3
  // gives {1, 2, 3}.
  std::vector<int> out;
  if (!chosen || !mPositions || !mModel) return out;
  std::deque<int> path;
  if (reference) {
    if (DTDTree::GetAPath(&path, mPositions, chosen, int(reference))) out.assign(path.begin(), path.end());
    return out;
  }
  const BitVector* last = mModel->GetLastSet();
  if (InSet(last, chosen->GetPosition())) return {chosen->GetPosition()};
  // The first last position in index order that can be reached wins, which need not give the
  // shortest sequence.
  for (int c = 1; c < int(mPositions->size()); ++c) {
    path.clear();
    if (InSet(last, c) && DTDTree::GetAPath(&path, mPositions, chosen, c)) {
      out.assign(path.begin(), path.end());
      out.push_back(c);
      break;
    }
  }
  return out;
}

std::vector<int> InsertTagDialog::DetermineInsertionSequence(DTDItem* chosen) {
  return BaseSequence(chosen, mRefPosition);
}

// Works the other way round from BaseSequence: mRefPosition is the element before, and the
// required elements go in front of the chosen one, which comes last. In (a, b, c) with a before
// and c chosen, the path from 1 to 3 is {1, 2}; dropping 1, which already exists, and adding 3
// gives {2, 3}.
std::vector<int> InsertTagBeforeDialog::DetermineInsertionSequence(DTDItem* chosen) {
  std::vector<int> out;
  if (!chosen || !mPositions || !mModel) return out;
  const int x = chosen->GetPosition();
  std::deque<int> path;
  if (mRefPosition) {
    if (!DTDTree::GetAPath(&path, mPositions, Leaf(int(mRefPosition)), x) || path.empty()) return out;
    path.pop_front();
    out.assign(path.begin(), path.end());
    out.push_back(x);
    return out;
  }
  const BitVector* first = mModel->GetFirstSet();
  if (InSet(first, x)) return {x};
  for (int i = 1; i < int(mPositions->size()); ++i) {
    path.clear();
    // Here the whole path is kept, as its starting element is new too.
    if (InSet(first, i) && DTDTree::GetAPath(&path, mPositions, Leaf(i), x)) {
      out.assign(path.begin(), path.end());
      out.push_back(x);
      break;
    }
  }
  return out;
}

// Builds the surroundings for the child and after dialogs on first use; the other kinds fill their
// lists in their constructors. The flag is set before the early returns, so a place without
// surroundings is not examined again and a second call cannot double the entries.
void InsertTagDialog::EnsureContext() {
  if (mContextMade) return;
  mContextMade = 1;
  if (mKind == kChild) {
    if (!mItem || !IsElement(mItem) || !mModel || IsEmpty()) return;
    for (XMLItem* c = mItem->GetChildItem(); c; c = c->GetNext()) mFollowing.push_back(Context(c));
  } else if (mKind == kAfter) {
    XMLItem* parent = mItem ? mItem->GetParentItem() : nullptr;
    if (!parent) return;
    mPreceding.push_back(Context(parent));
    for (XMLItem* c = parent->GetChildItem(); c; c = c->GetNext()) {
      mPreceding.push_back(Context(c));
      // The test follows the push so that mItem itself ends the preceding part.
      if (c == mItem) break;
    }
    for (XMLItem* c = mItem->GetNext(); c; c = c->GetNext()) mFollowing.push_back(Context(c));
  }
}

// Rebuilds the preview as preceding entries, new entries, following entries. New ones are checked
// and the surroundings are not. A null entry leaves just the preceding part.
void InsertTagDialog::CreateSelectedTagList(InsertionData* entry) {
  EnsureContext();
  mPreview = mPreceding;
  if (!entry) return;
  if (entry->GetTagType() != kXMLElement) {
    // A copy is checked, so the entry in the selection list stays unchecked for the next choice.
    InsertionData copy = *entry;
    copy.SetChecked(1);
    mPreview.push_back(copy);
  } else if (IsAny()) {
    // ANY content sets no order, so the chosen element needs no companions.
    mPreview.emplace_back(entry->GetElement(), 1, kXMLElement, 0, 1, 0);
  } else {
    for (int p : DetermineInsertionSequence(entry->GetElement()))
      mPreview.emplace_back(Leaf(p), 1, kXMLElement, 0, 1, 0);
  }
  mPreview.insert(mPreview.end(), mFollowing.begin(), mFollowing.end());
}

// --- the five dialogs ----------------------------------------------------------------

InsertChildTagDialog::InsertChildTagDialog(Doc* doc)
    : InsertTagDialog(doc, doc->GetCurrentTCRow(), doc->GetCurrentXMLRow(), kChild) {
  Build();
}

InsertChildTagDialog::InsertChildTagDialog(Doc* doc, TCRow* row, XMLItem* item)
    : InsertTagDialog(doc, row, item, kChild) {
  Build();
}

void InsertChildTagDialog::Build() {
  const SelectionKey key = SelectionKeyOf(kChild, mItem);
  if (!key.open) return;
  SetModelOf(mItem);
  if (!mModel || IsEmpty()) return;
  // The key uses -1 for no element behind, whereas BaseSequence expects 0.
  mRefPosition = std::max(key.next, 0);
  mPreceding.push_back(Context(mItem));
  mSelection = SelectionFor(mDoc, key);
}

// Inserts what the last CreateSelectedTagList call put in mPreview, so that call has to come
// first.
uint8_t InsertChildTagDialog::InsertTags(uint8_t expand) {
  if (!mItem) return 0;
  mDoc->InsertTags(&mPreview, RowOf(mItem), mItem, kInsertFirstXML, kRowFirst, expand);
  return 1;
}

// Keeps the position of the element before the place in mRefPosition, not the one behind as the
// child and after dialogs do; its DetermineInsertionSequence relies on that. mItem itself opens
// the following part.
InsertTagBeforeDialog::InsertTagBeforeDialog(Doc* doc)
    : InsertTagDialog(doc, doc->GetCurrentTCRow(), doc->GetCurrentXMLRow(), kBefore) {
  XMLItem* parent = mItem ? mItem->GetParentItem() : nullptr;
  if (!parent) return;
  SetModelOf(parent);
  mPreceding.push_back(Context(parent));
  for (XMLItem* c = parent->GetChildItem(); c && c != mItem; c = c->GetNext()) mPreceding.push_back(Context(c));
  for (XMLItem* c = mItem; c; c = c->GetNext()) mFollowing.push_back(Context(c));
  AddNonElements(mModel);
  if (!mModel) return;
  mRefPosition = PositionOf(GetPreviousElementTag(mItem));
  if (IsAny()) {
    AddAllElements();
  } else if (!IsEmpty()) {
    // For a comment or text the next element serves as reference. If there is none, no elements
    // are offered, only the non-elements added above.
    XMLItem* reference = mItem->HasDTDItem() ? mItem : GetNextElementTag(mItem);
    if (reference) AddElements(GetSelectableElements(kBefore, reference));
  }
}

XMLItem* InsertTagBeforeDialog::GetXMLParent() const { return mItem ? mItem->GetParentItem() : nullptr; }
XMLItem* InsertTagBeforeDialog::GetXMLPrevious() const {
  return mItem ? static_cast<XMLItem*>(mItem->GetPrevious()) : nullptr;
}

uint8_t InsertTagBeforeDialog::InsertTags(uint8_t expand) {
  XMLItem* parent = GetXMLParent();
  if (!parent) return 0;
  // This is the direct sibling of whatever type, not the previous element, so the new items land
  // immediately in front of mItem.
  XMLItem* previous = GetXMLPrevious();
  mDoc->InsertTags(&mPreview, RowOf(parent), parent, previous ? previous : kInsertFirstXML,
                   previous ? RowOf(previous) : kRowFirst, expand);
  return 1;
}

InsertTagAfterDialog::InsertTagAfterDialog(Doc* doc)
    : InsertTagDialog(doc, doc->GetCurrentTCRow(), doc->GetCurrentXMLRow(), kAfter) {
  Build();
}

InsertTagAfterDialog::InsertTagAfterDialog(Doc* doc, TCRow* row, XMLItem* item)
    : InsertTagDialog(doc, row, item, kAfter) {
  Build();
}

void InsertTagAfterDialog::Build() {
  const SelectionKey key = SelectionKeyOf(kAfter, mItem);
  if (!key.open) return;
  // An open key guarantees that mItem and its parent exist. The surroundings are left to
  // EnsureContext.
  SetModelOf(mItem->GetParentItem());
  mSelection = SelectionFor(mDoc, key);
  if (mModel) mRefPosition = std::max(key.next, 0);
}

XMLItem* InsertTagAfterDialog::GetXMLParent() const { return mItem ? mItem->GetParentItem() : nullptr; }

uint8_t InsertTagAfterDialog::InsertTags(uint8_t expand) {
  XMLItem* parent = GetXMLParent();
  if (!parent) return 0;
  mDoc->InsertTags(&mPreview, RowOf(parent), parent, mItem, RowOf(mItem), expand);
  return 1;
}

// Elements are exchanged for elements and other items for other items. Without a model, an element
// therefore gets no choices.
ReplaceTagDialog::ReplaceTagDialog(Doc* doc)
    : InsertTagDialog(doc, doc->GetCurrentTCRow(), doc->GetCurrentXMLRow(), kReplace) {
  XMLItem* parent = mItem ? mItem->GetParentItem() : nullptr;
  if (!parent) return;
  SetModelOf(parent);
  if (!mModel) {
    if (!IsElement(mItem)) AddNonElements(nullptr);
    return;
  }
  mPreceding.push_back(Context(parent));
  for (XMLItem* c = parent->GetChildItem(); c && c != mItem; c = c->GetNext()) mPreceding.push_back(Context(c));
  if (!IsElement(mItem)) {
    AddNonElements(mModel);
    return;
  }
  mRefPosition = PositionOf(GetNextElementTag(mItem));
  if (IsAny())
    AddAllElements();
  else if (!IsEmpty())
    AddElements(GetSelectableElements(kReplace, mItem));
}

XMLItem* ReplaceTagDialog::GetXMLParent() const { return mItem ? mItem->GetParentItem() : nullptr; }
XMLItem* ReplaceTagDialog::GetXMLPrevious() const {
  return mItem ? static_cast<XMLItem*>(mItem->GetPrevious()) : nullptr;
}

// Fills two lists: mPreview with the content as it will look, and mReplaced with what InsertTags
// has to remove. Both depend on the chosen entry, as does the point where mFollowing starts, so
// all are rebuilt on each call.
void ReplaceTagDialog::CreateSelectedTagList(InsertionData* entry) {
  mPreview = mPreceding;
  mReplaced.clear();
  mFollowing.clear();
  if (!entry || !mItem) return;
  // The same item is entered twice: checked for mReplaced, where that orders its removal, and
  // unchecked with the last flag set for the preview.
  InsertionData replaced(mItem->GetDTDItem(), 1, mItem->GetItemType(), 0, 1, 0);
  replaced.SetXMLTag(mItem);
  InsertionData struck(mItem->GetDTDItem(), 0, mItem->GetItemType(), 0, 1, 1);
  struck.SetXMLTag(mItem);
  auto followFrom = [this](XMLItem* from) {
    for (XMLItem* c = from; c; c = c->GetNext()) mFollowing.push_back(Context(c));
  };
  // A non-element or an element in ANY content puts no demands on its neighbours, so only mItem
  // itself goes.
  if (entry->GetTagType() != kXMLElement || IsAny()) {
    mReplaced.push_back(replaced);
    if (entry->GetTagType() != kXMLElement) {
      mPreview.push_back(struck);
      InsertionData copy = *entry;
      copy.SetChecked(1);
      mPreview.push_back(copy);
    } else {
      mPreview.emplace_back(entry->GetElement(), 1, kXMLElement, 0, 1, 0);
      mPreview.push_back(struck);
    }
    followFrom(mItem->GetNext());
    mPreview.insert(mPreview.end(), mFollowing.begin(), mFollowing.end());
    return;
  }
  DTDItem* x = entry->GetElement();
  mReplaced.push_back(replaced);
  std::vector<InsertionData> after;  // what the preview shows behind the struck-out item
  std::vector<int> sequence;
  bool found = false;
  XMLItem* last = mItem;
  // Looks for the first following element that can be reached from the chosen one; those before it
  // are removed too. In (((a, b?) | d), c), with positions a 1, b 2, d 3, c 4, replacing a in "a b
  // c" by d finds no path from 3 to 2, so b goes. The path from 3 to 4 is {3}, so c stays and the
  // result is "d c".
  for (XMLItem* n = GetNextElementTag(mItem); n; n = GetNextElementTag(n)) {
    // Items between the elements stay, but they need entries in mReplaced so that RemoveItems
    // keeps step with the siblings.
    for (XMLItem* c = last->GetNext(); c && c != n; c = c->GetNext()) {
      mReplaced.push_back(Kept(c));
      InsertionData plain = Context(c);
      after.emplace_back(plain.GetElement(), 0, plain.GetTagType(), 0, 1, 0);
      after.back().SetXMLTag(c);
    }
    last = n;
    std::deque<int> path;
    if (DTDTree::GetAPath(&path, mPositions, x, PositionOf(n))) {
      sequence.assign(path.begin(), path.end());
      found = true;
      break;
    }
    InsertionData gone(n->GetDTDItem(), 1, n->GetItemType(), 0, 1, 0);
    gone.SetXMLTag(n);
    mReplaced.push_back(gone);
    InsertionData shown(n->GetDTDItem(), 0, n->GetItemType(), 0, 1, 1);
    shown.SetXMLTag(n);
    after.push_back(shown);
  }
  // None of the following elements can stay, so the new sequence has to run to a possible end of
  // the content.
  if (!found) sequence = BaseSequence(x, 0);
  for (int p : sequence) mPreview.emplace_back(Leaf(p), 1, kXMLElement, 0, 1, 0);
  mPreview.push_back(struck);
  mPreview.insert(mPreview.end(), after.begin(), after.end());
  // last is the element that stays if one was found, otherwise the last one removed, which must
  // not appear again.
  followFrom(found ? last : last->GetNext());
  mPreview.insert(mPreview.end(), mFollowing.begin(), mFollowing.end());
}

uint8_t ReplaceTagDialog::InsertTags(uint8_t expand) {
  XMLItem* parent = GetXMLParent();
  if (!parent || !mItem) return 0;
  XMLItem* previous = GetXMLPrevious();
  mDoc->InsertTags(&mPreview, RowOf(parent), parent, previous ? previous : kInsertFirstXML,
                   previous ? RowOf(previous) : kRowFirst, expand);
  // The new items stand between the previous sibling and the replaced item.
  if (WorkspaceActionUndoData* data = Doc::GetWorkspaceUndoData();
      data && Doc::GetWorkspaceAction() == WorkspaceActionUndoData::kReplaceTags && data->GetNewNodes())
    for (XMLItem* c = previous ? previous->GetNext() : parent->GetChildItem(); c && c != mItem; c = c->GetNext())
      WorkspaceActionUndoData::CopyTree(c, data->GetNewNodes(), -1);
  // Removal comes after the insertion and the undo copy, because mItem marks the end of the range
  // copied above. It is destroyed here and must not be used afterwards.
  RemoveItems(mReplaced, mItem);
  return 1;
}

// Works out the deletion at once: there is nothing to choose, so mSelection holds at most mItem
// and mPreview is ready for InsertTags without a CreateSelectedTagList call.
DeleteTagDialog::DeleteTagDialog(Doc* doc)
    : InsertTagDialog(doc, doc->GetCurrentTCRow(), doc->GetCurrentXMLRow(), kDelete) {
  _postContextTag = nullptr;
  XMLItem* parent = mItem ? mItem->GetParentItem() : nullptr;
  if (!mItem) return;
  SetModelOf(parent);
  if (!mModel) {
    if (!IsElement(mItem)) {
      InsertionData e(nullptr, 1, mItem->GetItemType(), 0, 1, 0);
      e.SetXMLTag(mItem);
      mSelection.push_back(e);
      mPreview = GetDeletionItems(mItem);
    }
    return;
  }
  mPreceding.push_back(Context(parent));
  for (XMLItem* c = parent->GetChildItem(); c && c != mItem; c = c->GetNext()) mPreceding.push_back(Context(c));
  mPreview = mPreceding;
  XMLItem* followFrom = nullptr;
  if (IsAny()) {
    mSelection.push_back(Deleted(mItem));
    mPreview.push_back(Deleted(mItem));
    followFrom = mItem->GetNext();
  } else if (IsEmpty()) {
    return;
  } else {
    InsertionData e(mItem->GetDTDItem(), 1, mItem->GetItemType(), 0, 1, 0);
    e.SetXMLTag(mItem);
    mSelection.push_back(e);
    std::vector<InsertionData> items = GetDeletionItems(mItem);
    // An empty result means that no valid content would remain, so the item is withdrawn from the
    // selection.
    if (items.empty()) {
      mSelection.clear();
      return;
    }
    mPreview.insert(mPreview.end(), items.begin(), items.end());
    // GetDeletionItems has just set this; the following part starts behind everything that goes.
    followFrom = _postContextTag;
  }
  for (XMLItem* c = followFrom; c; c = c->GetNext()) {
    mFollowing.push_back(Context(c));
    mPreview.push_back(Context(c));
  }
}

XMLItem* DeleteTagDialog::GetXMLParent() const { return mItem ? mItem->GetParentItem() : nullptr; }
XMLItem* DeleteTagDialog::GetXMLPrevious() const {
  return mItem ? static_cast<XMLItem*>(mItem->GetPrevious()) : nullptr;
}

// Deleting an element may force out the ones behind it. They are struck until one fits directly
// behind the previous element p, or at the start without p. In (a, (b, c)?, d), deleting b removes
// c as well: a may be followed by b or d but not by c, so the walk stops at d, which becomes
// _postContextTag. An empty list means that s cannot be deleted.
std::vector<InsertionData> DeleteTagDialog::GetDeletionItems(XMLItem* s) {
  std::vector<InsertionData> out;
  if (!s) return out;
  if (!IsElement(s)) {
    InsertionData e(nullptr, 1, s->GetItemType(), 0, 1, 1);
    e.SetXMLTag(s);
    out.push_back(e);
    _postContextTag = s->GetNext();
    return out;
  }
  XMLItem* parent = s->GetParentItem();
  DTDItem* model = ModelOf(parent);
  std::vector<DTDItem*>* leaves = model ? LeavesOf(parent) : nullptr;
  if (!s->GetDTDItem() || !model || !leaves) return out;
  XMLItem* p = GetPreviousElementTag(s);
  out.push_back(Deleted(s));
  XMLItem* last = s;
  // One set serves the whole walk, because p remains the neighbour however many elements go.
  const BitVector* test = p ? p->GetDTDItem()->GetFollowSet() : model->GetFirstSet();
  for (XMLItem* n = GetNextElementTag(s); n; n = GetNextElementTag(n)) {
    for (XMLItem* c = last->GetNext(); c && c != n; c = c->GetNext()) out.push_back(Kept(c));
    if (InSet(test, PositionOf(n))) {
      _postContextTag = n;
      return out;
    }
    out.push_back(Deleted(n));
    last = n;
  }
  // No element left that may follow: the content must be able to end here.
  if (p ? InSet(model->GetLastSet(), PositionOf(p)) : model->IsNullable()) {
    _postContextTag = last->GetNext();
    return out;
  }
  // The content could not end after p, so the entries collected so far are dropped.
  _postContextTag = nullptr;
  return {};
}

// Nothing is inserted: the checked entries of the preview are removed. Its surrounding entries
// have no flags and are skipped, so the walk can start at mItem.
uint8_t DeleteTagDialog::InsertTags(uint8_t) {
  if (!mItem) return 0;
  RemoveItems(mPreview, mItem);
  mDoc->ContentDirty();
  return 1;
}

// Walks the list and the siblings from start side by side. Each entry with a flag set stands for
// one sibling: checked removes it, unchecked steps over it. The entry's own item is not consulted,
// so a list with a sibling left out would remove the wrong item.
void InsertTagDialog::RemoveItems(const std::vector<InsertionData>& list, XMLItem* start) {
  WorkspaceActionUndoData* data = Doc::GetWorkspaceUndoData();
  XMLTree* tree = mDoc->GetXML();
  CFDTreeCtrl* control = mDoc->GetTreeControl();
  XMLItem* cursor = start;
  long lastRemoved = -1;
  bool keptSince = false;
  for (const InsertionData& e : list) {
    if (!cursor) break;
    if (!e.IsEnabled() && !e.IsSelectable()) continue;
    // Taken before the removal, since cursor is destroyed further down.
    XMLItem* next = cursor->GetNext();
    if (!e.IsChecked()) {
      keptSince = true;
      cursor = next;
      continue;
    }
    // The ID is read while the item exists; it tells the undo copy of the next item where to go.
    // If a and b are removed side by side, b is recorded with a's ID; with a kept comment between
    // them, b gets -1.
    const long id = cursor->GetID();
    // An item removed right after another one goes back behind it.
    const long previousId = lastRemoved != -1 && !keptSince ? lastRemoved : -1;
    // The copy for undo has to be made before the item is destroyed.
    if (data && data->GetOldNodes()) WorkspaceActionUndoData::CopyTree(cursor, data->GetOldNodes(), previousId);
    long xref = -1;
    mDoc->RemoveContentLinkMarker(cursor, xref);
    // Only the first reference found is kept; -1 means that none is stored yet.
    if (data && data->GetXmlXref() == -1) data->SetXmlXref(xref);
    XMLItem* parent = cursor->GetParentItem();
    TCRow* row = mDoc->ListedRowOf(cursor);
    // An item out of sight has no row; its parent's row may still show a button.
    TCRow* parentRow = row ? row->GetParentRow() : RowOf(parent);
    // parentRow was fetched above because it cannot be asked of row once that is deleted. The row
    // goes before the item it shows.
    if (row && control) control->DeleteRow(row, 0);
    tree->DestroyXMLItem(cursor);
    // A parent left without children that its DTD cannot give it loses its
    // expand button.
    if (control && parentRow && !parentRow->HasChildRow() && parent && !parent->HasChild()) {
      DTDItem* element = parent->GetDTDItem();
      // A parent whose DTD item allows children keeps its button even when it is empty; one
      // without a DTD item loses it.
      if (!element || !element->HasChildEx())
        if (TCColumnTree* cell = parentRow->GetTreeColumn()) cell->RemoveAttribute(kTreeHasButton);
    }
    lastRemoved = id;
    keptSince = false;
    cursor = next;
  }
}
