// The tag dialogs: which tags may go at a place of the tree by the DTD's
// compiled content models, the sequence a choice needs, the preview of the
// resulting children and the change itself.
#include "xmlweave/InsertTagDialog.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/Globals.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/Undo.h"
#include "xmlweave/XMLTree.h"

int16_t InsertTagDialog::itemPrevSel = -1;
XMLItem* DeleteTagDialog::_postContextTag = nullptr;

namespace {

constexpr int16_t kTitleList = 21000;
constexpr int16_t kTitleBase = 42;  // + the dialog kind
constexpr int16_t kNamesList = 20000;
constexpr int32_t kDialog = 22200;
constexpr int32_t kListItem = 4;
constexpr int32_t kTreeItem = 6;
constexpr uint32_t kTextKey = 0x30000000u;
constexpr short kStrikeout = 0x200;
constexpr size_t kLabelMax = 128;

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

bool InSet(const BitVector* set, int32_t i) { return set && i > 0 && set->get(i); }

// A position's element can be completed (the path search's own test).
bool Valid(DTDItem* leaf) { return leaf && leaf->GetParent() && DTDTree::HasAValidContentModel(leaf); }

int PositionOf(const XMLItem* item) {
  return item && item->GetDTDItem() ? item->GetDTDItem()->GetPosition() : 0;
}

bool IsElement(const XMLItem* item) { return item && item->GetItemType() == kXMLElement; }

// The name of an element or the parenthesised label of another item type,
// as a length-byte string of at most kLabelMax bytes.
void Label(const InsertionData& e, uint8_t* out) {
  out[0] = 0;
  if (e.GetTagType() == kXMLElement) {
    U16String* name = e.GetElement() ? e.GetElement()->GetName() : nullptr;
    if (!name && e.GetXMLTag()) name = e.GetXMLTag()->GetTagName();
    if (!name) return;
    U16String c(*name);
    c.ToEncoding(U16String::kDefault);
    out[0] = uint8_t(std::min<size_t>(size_t(std::max<int32_t>(c.BytesLen(), 0)), kLabelMax));
    std::memcpy(out + 1, c.GetStrStart(), out[0]);
    return;
  }
  static constexpr int16_t kIndex[] = {0, 2, 3, 4, 9};
  if (e.GetTagType() > 4) return;
  uint8_t s[256] = {0};
  GetIndString(s, kNamesList, kIndex[e.GetTagType()]);
  const size_t n = std::min<size_t>(s[0], kLabelMax - 2);
  out[0] = uint8_t(n + 2);
  out[1] = '(';
  std::memcpy(out + 2, s + 1, n);
  out[n + 2] = ')';
}

// Clears a model root's expansion mark on every way out.
struct Mark2Guard {
  DTDItem* item;
  explicit Mark2Guard(DTDItem* i) : item(i) { item->SetMark2(1); }
  ~Mark2Guard() { item->SetMark2(0); }
  Mark2Guard(const Mark2Guard&) = delete;
  Mark2Guard& operator=(const Mark2Guard&) = delete;
};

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

void InsertTagDialog::SetModelOf(XMLItem* owner) {
  mModel = ModelOf(owner);
  mPositions = mModel ? LeavesOf(owner) : nullptr;
}

DTDItem* InsertTagDialog::Leaf(int position) const {
  return mPositions && position > 0 && size_t(position) < mPositions->size() ? (*mPositions)[size_t(position)]
                                                                            : nullptr;
}

bool InsertTagDialog::IsAny() const { return mModel && mModel->GetContentDataType() == kAnyContent; }
bool InsertTagDialog::IsEmpty() const { return mModel && mModel->GetContentDataType() == kEmptyContent; }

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

InsertionData InsertTagDialog::Kept(XMLItem* item) {
  InsertionData e(item->GetDTDItem(), 0, item->GetItemType(), 1, 0, 0);
  e.SetXMLTag(item);
  return e;
}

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

std::vector<uint8_t> InsertTagDialog::GetSelectableNonElements(const DTDItem* model) {
  std::vector<uint8_t> types{kXMLComment, kXMLPI};
  if (model && (model->GetContentDataType() == kMixedContent || model->GetContentDataType() == kAnyContent)) {
    types.push_back(kXMLPCDATA);
    types.push_back(kXMLCDATA);
  }
  return types;
}

void InsertTagDialog::AddNonElements(const DTDItem* model) {
  for (uint8_t t : GetSelectableNonElements(model)) mSelection.emplace_back(nullptr, 0, t, 0, 1, 0);
}

void InsertTagDialog::AddElements(const std::vector<int>& positions) {
  for (int p : positions) mSelection.emplace_back(Leaf(p), 0, kXMLElement, 0, 1, 0);
}

void InsertTagDialog::AddAllElements() {
  DTDTree* dtd = mDoc ? mDoc->GetDTD() : nullptr;
  if (!dtd) return;
  for (DTDElement* e : dtd->GetElements())
    if (DTDItem* root = e ? e->GetContentModel() : nullptr; root && DTDTree::HasAValidContentModel(root))
      mSelection.emplace_back(root, 0, kXMLElement, 0, 1, 0);
}

std::vector<int> InsertTagDialog::GetSelectableElements(uint8_t kind, XMLItem* reference) {
  std::vector<int> out;
  if (!mModel || !mPositions) return out;
  const int count = int(mPositions->size());
  const BitVector* first = mModel->GetFirstSet();
  const BitVector* last = mModel->GetLastSet();
  switch (kind) {
    case kChild: {
      if (!DTDTree::HasAValidContentModel(mModel)) break;
      XMLItem* c = nullptr;
      for (XMLItem* k = reference ? reference->GetChildItem() : nullptr; k && !c; k = k->GetNext())
        if (k->HasDTDItem()) c = k;
      for (int i = 1; i < count; ++i)
        if (InSet(first, i) && Valid(Leaf(i)) && (!c || DTDTree::PathExists(mPositions, Leaf(i), PositionOf(c))))
          out.push_back(i);
      break;
    }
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
          for (int f = 1; f < count && !offered; ++f)
            offered = InSet(first, f) && DTDTree::PathExists(mPositions, Leaf(f), i);
        }
        if (offered) out.push_back(i);
      }
      break;
    }
    case kAfter: {
      if (!reference || !reference->GetDTDItem()) break;
      const BitVector* follow = reference->GetDTDItem()->GetFollowSet();
      XMLItem* n = GetNextElementTag(reference);
      for (int i = 1; i < count; ++i) {
        if (!InSet(follow, i) || !Valid(Leaf(i))) continue;
        bool offered = false;
        if (n) {
          offered = DTDTree::PathExists(mPositions, Leaf(i), PositionOf(n));
        } else {
          for (int l = 1; l < count && !offered; ++l)
            offered = InSet(last, l) && Valid(Leaf(l)) && (l == i || DTDTree::PathExists(mPositions, Leaf(i), l));
        }
        if (offered) out.push_back(i);
      }
      break;
    }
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
  std::vector<int> out;
  if (!chosen || !mPositions || !mModel) return out;
  std::deque<int> path;
  if (reference) {
    if (DTDTree::GetAPath(&path, mPositions, chosen, int(reference))) out.assign(path.begin(), path.end());
    return out;
  }
  const BitVector* last = mModel->GetLastSet();
  if (InSet(last, chosen->GetPosition())) return {chosen->GetPosition()};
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
    if (InSet(first, i) && DTDTree::GetAPath(&path, mPositions, Leaf(i), x)) {
      out.assign(path.begin(), path.end());
      out.push_back(x);
      break;
    }
  }
  return out;
}

void InsertTagDialog::CreateSelectedTagList(InsertionData* entry) {
  mPreview = mPreceding;
  if (!entry) return;
  if (entry->GetTagType() != kXMLElement) {
    InsertionData copy = *entry;
    copy.SetChecked(1);
    mPreview.push_back(copy);
  } else if (IsAny()) {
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
  if (!mItem || !IsElement(mItem)) return;
  SetModelOf(mItem);
  if (!mModel || IsEmpty()) return;
  for (XMLItem* c = mItem->GetChildItem(); c; c = c->GetNext())
    if (c->HasDTDItem()) {
      mRefPosition = PositionOf(c);
      break;
    }
  mPreceding.push_back(Context(mItem));
  AddNonElements(mModel);
  if (IsAny())
    AddAllElements();
  else
    AddElements(GetSelectableElements(kChild, mItem));
  for (XMLItem* c = mItem->GetChildItem(); c; c = c->GetNext()) mFollowing.push_back(Context(c));
}

uint8_t InsertChildTagDialog::InsertTags(uint8_t expand) {
  if (!mItem) return 0;
  mDoc->InsertTags(&mPreview, RowOf(mItem), mItem, kInsertFirstXML, kRowFirst, expand);
  return 1;
}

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
  XMLItem* parent = mItem ? mItem->GetParentItem() : nullptr;
  if (!parent) return;
  SetModelOf(parent);
  mPreceding.push_back(Context(parent));
  for (XMLItem* c = parent->GetChildItem(); c; c = c->GetNext()) {
    mPreceding.push_back(Context(c));
    if (c == mItem) break;
  }
  for (XMLItem* c = mItem->GetNext(); c; c = c->GetNext()) mFollowing.push_back(Context(c));
  AddNonElements(mModel);
  if (!mModel) return;
  XMLItem* reference = mItem->HasDTDItem() ? mItem : GetPreviousElementTag(mItem);
  if (reference) {
    mRefPosition = PositionOf(GetNextElementTag(reference));
  } else {
    for (XMLItem* c = parent->GetChildItem(); c; c = c->GetNext())
      if (c->HasDTDItem()) {
        mRefPosition = PositionOf(c);
        break;
      }
  }
  if (IsAny())
    AddAllElements();
  else if (!IsEmpty())
    AddElements(reference ? GetSelectableElements(kAfter, reference) : GetSelectableElements(kChild, parent));
}

XMLItem* InsertTagAfterDialog::GetXMLParent() const { return mItem ? mItem->GetParentItem() : nullptr; }

uint8_t InsertTagAfterDialog::InsertTags(uint8_t expand) {
  XMLItem* parent = GetXMLParent();
  if (!parent) return 0;
  mDoc->InsertTags(&mPreview, RowOf(parent), parent, mItem, RowOf(mItem), expand);
  return 1;
}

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

void ReplaceTagDialog::CreateSelectedTagList(InsertionData* entry) {
  mPreview = mPreceding;
  mReplaced.clear();
  mFollowing.clear();
  if (!entry || !mItem) return;
  InsertionData replaced(mItem->GetDTDItem(), 1, mItem->GetItemType(), 0, 1, 0);
  replaced.SetXMLTag(mItem);
  InsertionData struck(mItem->GetDTDItem(), 0, mItem->GetItemType(), 0, 1, 1);
  struck.SetXMLTag(mItem);
  auto followFrom = [this](XMLItem* from) {
    for (XMLItem* c = from; c; c = c->GetNext()) mFollowing.push_back(Context(c));
  };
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
  for (XMLItem* n = GetNextElementTag(mItem); n; n = GetNextElementTag(n)) {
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
  if (!found) sequence = BaseSequence(x, 0);
  for (int p : sequence) mPreview.emplace_back(Leaf(p), 1, kXMLElement, 0, 1, 0);
  mPreview.push_back(struck);
  mPreview.insert(mPreview.end(), after.begin(), after.end());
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
  RemoveItems(mReplaced, mItem);
  return 1;
}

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
    if (items.empty()) {
      mSelection.clear();
      return;
    }
    mPreview.insert(mPreview.end(), items.begin(), items.end());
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
  _postContextTag = nullptr;
  return {};
}

uint8_t DeleteTagDialog::InsertTags(uint8_t) {
  if (!mItem) return 0;
  RemoveItems(mPreview, mItem);
  mDoc->ContentDirty();
  return 1;
}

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
    XMLItem* next = cursor->GetNext();
    if (!e.IsChecked()) {
      keptSince = true;
      cursor = next;
      continue;
    }
    const long id = cursor->GetID();
    if (data && data->GetOldNodes())
      WorkspaceActionUndoData::CopyTree(cursor, data->GetOldNodes(), lastRemoved != -1 && !keptSince ? lastRemoved : -1);
    long xref = -1;
    mDoc->RemoveContentLinkMarker(cursor, xref);
    if (data && data->GetXmlXref() == -1) data->SetXmlXref(xref);
    XMLItem* parent = cursor->GetParentItem();
    TCRow* row = RowOf(cursor);
    TCRow* parentRow = row ? row->GetParentRow() : nullptr;
    if (row && control) control->DeleteRow(row, 0);
    tree->DestroyXMLItem(cursor);
    // A parent left without children that its DTD cannot give it loses its
    // expand button.
    if (control && parentRow && !parentRow->HasChildRow() && parent && !parent->HasChild()) {
      DTDItem* element = parent->GetDTDItem();
      if (!element || !element->HasChildEx())
        if (TCColumnTree* cell = parentRow->GetTreeColumn()) cell->RemoveAttribute(kTreeHasButton);
    }
    lastRemoved = id;
    keptSince = false;
    cursor = next;
  }
}

// --- preview tree ---------------------------------------------------------------------

InsertionData* InsertTagDialog::MakeInsertionDataItem(DTDItem* particle, const InsertionData* parentEntry) {
  return new InsertionData(particle, parentEntry && parentEntry->IsChecked(), kXMLElement, 0, 0, 0);
}

void InsertTagDialog::FreeSubRowEntries() {
  for (InsertionData* e : mSubRowEntries) delete e;
  mSubRowEntries.clear();
}

TCRow* InsertTagDialog::AppendPreviewRow(TCRow* parent, const InsertionData* entry, uint8_t enabled) {
  TCRow* row = parent ? mTreeCtrl->InsertRow(0, parent, kRowLast, 0) : mTreeCtrl->InsertRow(0, nullptr, kRowLast, 0x20);
  if (!row) return nullptr;
  row->SetAuxData(reinterpret_cast<intptr_t>(entry));
  uint8_t text[256] = {0};
  Label(*entry, text);
  row->SetColumnData(mTextCellID, reinterpret_cast<long*>(text));
  row->SetEnable(enabled);
  return row;
}

void InsertTagDialog::ShowSelectedTags() {
  if (!mTreeCtrl) return;
  while (TCRow* root = mTreeCtrl->GetRootRow()) mTreeCtrl->DeleteRow(root, 0);
  FreeSubRowEntries();
  TCRow* top = nullptr;
  for (InsertionData& e : mPreview) {
    TCRow* row = AppendPreviewRow(top, &e, e.IsEnabled());
    if (!row) continue;
    if (!top) top = row;
    if (e.IsEnabled() && e.GetTagType() == kXMLElement) {
      if (e.GetXMLTag())
        AddExistingSubtree(row, e.GetXMLTag(), &e);
      else if (e.GetElement())
        AddRequiredSubtree(row, &e);
    }
    if (e.IsDeleted()) SetStrikeoutAll(row);
    SetCheckedAll(row, e.IsChecked());
  }
}

void InsertTagDialog::AddExistingSubtree(TCRow* row, XMLItem* item, const InsertionData* top) {
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) {
    mSubRowEntries.push_back(new InsertionData(c->GetDTDItem(), top->IsChecked(), c->GetItemType(), 0,
                                               top->IsEnabled(), 0));
    InsertionData* e = mSubRowEntries.back();
    e->SetXMLTag(c);
    if (TCRow* sub = AppendPreviewRow(row, e, top->IsEnabled())) AddExistingSubtree(sub, c, top);
  }
}

void InsertTagDialog::AddRequiredSubtree(TCRow* row, InsertionData* entry) {
  DTDItem* root = entry->GetElement()->GetReferenceEx();
  if (root->GetContentDataType() != kElementContent) return;
  Mark2Guard mark(root);
  AddRequiredGroupElements(row, root->GetChild(), root->GetConnection(), entry);
}

void InsertTagDialog::AddRequiredGroupElements(TCRow* row, DTDItem* first, uint8_t connection, InsertionData* entry) {
  auto optional = [](const DTDItem* p) {
    return p->GetOccurrence() == kOptional || p->GetOccurrence() == kZeroOrMore;
  };
  if (connection == kChoice) {
    for (DTDItem* p = first; p; p = p->GetNext())
      if (optional(p)) return;
    for (DTDItem* p = first; p; p = p->GetNext())
      if (DTDTree::HasAValidContentModel(p)) {
        AddContentParticle(row, p, entry);
        return;
      }
    return;
  }
  for (DTDItem* p = first; p; p = p->GetNext())
    if (!optional(p)) AddContentParticle(row, p, entry);
}

void InsertTagDialog::AddContentParticle(TCRow* row, DTDItem* particle, InsertionData* entry) {
  const uint8_t cdt = particle->GetContentDataType();
  if (cdt == kMixedContent || cdt == kAnyContent || cdt == kEmptyContent) return;
  if (particle->GetConnection() != kLeaf) {
    AddRequiredGroupElements(row, particle->GetChild(), particle->GetConnection(), entry);
    return;
  }
  // An element already being expanded on this path is not expanded again:
  // a later particle of the group stands in, or nothing.
  while (particle && particle->GetReference() && particle->GetReference()->GetMark2()) particle = particle->GetNext();
  DTDItem* model = particle ? particle->GetReference() : nullptr;
  if (!model) return;
  mSubRowEntries.push_back(MakeInsertionDataItem(particle, entry));
  InsertionData* e = mSubRowEntries.back();
  TCRow* sub = AppendPreviewRow(row, e, entry->IsEnabled());
  if (!sub || model->GetContentDataType() != kElementContent) return;
  Mark2Guard mark(model);
  AddRequiredGroupElements(sub, model->GetChild(), model->GetConnection(), e);
}

void InsertTagDialog::SetStrikeoutAll(TCRow* row) {
  if (auto* cell = dynamic_cast<TCColumnString*>(row->GetColumn(mTextCellID))) cell->AddTextFace(kStrikeout);
  for (TCRow* c = row->GetChildRow(); c; c = c->GetNextSiblingRow()) SetStrikeoutAll(c);
}

void InsertTagDialog::SetCheckedAll(TCRow* row, uint8_t checked) {
  for (TCRow* c = row->GetChildRow(); c; c = c->GetNextSiblingRow()) {
    if (auto* e = reinterpret_cast<InsertionData*>(c->GetAuxData())) {
      e->SetChecked(checked);
      mTreeCtrl->DrawRow(c, 1);
    }
    SetCheckedAll(c, checked);
  }
}

// --- the dialog ------------------------------------------------------------------------

short InsertTagDialog::ShowDialog() {
  long result = 0;
  CreateWAP(1, static_cast<WAPProc>(&InsertTagDialog::InsertTagWAP), &result, nullptr, nullptr);
  delete mTreeCtrl;
  mTreeCtrl = nullptr;
  FreeSubRowEntries();
  return short(result);
}

void InsertTagDialog::DisplaySelectedTag(InsertionData* entry) {
  CreateSelectedTagList(entry);
  ShowSelectedTags();
}

void InsertTagDialog::ShowSelectionList(int32_t listItem, int32_t line) {
  std::vector<InsertionData*> shown;
  for (InsertionData& e : mSelection) {
    if (!e.IsEnabled()) continue;
    int32_t made = -1;
    if (ad::adfdctllst_2212(listItem, -3, &made) != 0) continue;
    uint8_t text[256] = {0};
    Label(e, text);
    ADWord record = 0;
    if (ad::adxmetalist_2444(&record) == 0) {
      ad::adxmetalist_2470(record, kTextKey, 0, 0, 0, text);
      ad::adfdctllst_2218(listItem, made, record);
    }
    // The line keeps the entry's address (a pointer's width here).
    InsertionData* address = &e;
    ad::adfdctllst_2225(listItem, made, &address, int32_t(sizeof address));
    shown.push_back(&e);
  }
  if (!shown.empty() && line >= 0 && size_t(line) < shown.size()) {
    ad::adfdctllst_2224(listItem, line);
    DisplaySelectedTag(shown[size_t(line)]);
  }
  ad::adfddev_2412(listItem, 1);
}

long InsertTagDialog::InsertTagWAP(fdwapparamrec* rec) {
  switch (rec->message) {
    case kWAPCreate:
      reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kDialog + langid;
      return 1;
    case int32_t(0x80000001u): {
      delete mTreeCtrl;
      mTreeCtrl = new CFDTreeCtrl;
      mTreeCtrl->TVCreate(long(PLUGINID_XML), kTreeItem, 16, 47, -1);
      WAPItem::SetCurrentTreeControl(mTreeCtrl);
      long id = -1;
      mTreeCtrl->AppendNewColumn(kCellTree, 0, 0, kBaseRowStart, id, nullptr, 0, 0, 0);
      mTreeColID = id;
      long text = -1;
      mTreeCtrl->AppendColumnItem(id, kCellString, 3, 0, kBaseRowStart, text, nullptr, 0, 0, 0);
      mTextCellID = text;
      return 1;
    }
    case int32_t(0x80000002u):
      ad::adfdctlbtn_2154(1, 1, 2);
      ad::adfdctlbtn_2154(2, 0, 1);
      ad::adfdctllst_2202(kListItem, 0xC0000008u, 0);
      return 1;
    case 0:
      ad::adfdcore_2098(mTitle);
      ShowSelectionList(kListItem, 0);
      itemPrevSel = 0;
      return 1;
    case 2:
      if (rec->item != kListItem) return 0;
      if (rec->value == 21) {
        int32_t line = -1;
        ad::adfdctllst_2228(kListItem, &line);
        if (line == -1) {
          ad::adfdctllst_2224(kListItem, itemPrevSel);
        } else {
          InsertionData* entry = nullptr;
          ad::adfdctllst_2226(kListItem, line, &entry, int32_t(sizeof entry));
          DisplaySelectedTag(entry);
          itemPrevSel = int16_t(line);
        }
        return 0;
      }
      if (rec->value == 22 && mKind != kDelete) {
        int32_t state = 0;
        ad::adfdcore_2093(2, 0, &state);
        return state == 1 ? 1 : 0;
      }
      return 0;
    case kWAPDispose:
      itemPrevSel = -1;
      WAPItem::SetCurrentTreeControl(nullptr);
      return 1;
    default:
      return 0;
  }
}

// --- the tag submenus ------------------------------------------------------------------

short insertHierItems(DPopup* popup, std::vector<InsertionData>* list) {
  if (!popup || !list) return 0;
  static constexpr int16_t kIndex[] = {0, 2, 3, 4, 9};
  short firstElementRow = 0;
  bool nonElementSeen = false, elementSeen = false;
  for (const InsertionData& e : *list) {
    const uint8_t type = e.GetTagType();
    if (type == kXMLElement) {
      if (!elementSeen) {
        if (nonElementSeen) popup->InsertSeparator(-3);
        firstElementRow = popup->GetRowCount();
        elementSeen = true;
      }
      U16String* name = e.GetElement() ? e.GetElement()->GetName() : nullptr;
      if (!name) {
        const unsigned char empty = 0;
        popup->InsertMenuItem(empty, -3);
        continue;
      }
      U16String c(*name);
      c.ToEncoding(U16String::kDefault);
      popup->InsertMenuItem(c, -3);
    } else if (type <= 4) {
      uint8_t s[256] = {0};
      GetIndString(s, kNamesList, kIndex[type]);
      popup->InsertMenuItem(*s, -3);
      nonElementSeen = true;
    }
  }
  return firstElementRow;
}

void handleSelectedItem(CFDTreeCtrl* tree, InsertTagDialog* dialog, short firstElementRow,
                        std::vector<InsertionData>* list, short menuRow, uint8_t asWorkspaceAction) {
  if (!dialog || !list) return;
  const int row = menuRow < 0 ? -menuRow : menuRow;
  int index = row - 2;
  if (firstElementRow != 0 && firstElementRow != 2 && row >= firstElementRow) index = row - 3;
  if (index < 0 || size_t(index) >= list->size()) return;
  dialog->CreateSelectedTagList(&(*list)[size_t(index)]);
  if (tree) tree->EnableUpdates(0);
  struct Updates {
    CFDTreeCtrl* t;
    ~Updates() {
      if (t) t->EnableUpdates(1);
    }
  } updates{tree};
  if (asWorkspaceAction)
    CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceActionUndoData::kReplaceTags, *dialog);
  else
    dialog->InsertTags(1);
}
