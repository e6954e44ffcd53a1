// Inserting the chosen candidate: a reused item is recorded for undo; a new
// element is inserted through its position's tag dialog, and the callback
// below completes it down the candidate's chain with the required children.
#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/AssistTagMgr.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/Undo.h"

namespace {
constexpr int16_t kStrings = 21000, kTooDeepText = 60, kTooDeepAlert = 25500;
constexpr short kMaxDepth = 50;

bool Optional(const DTDItem* d) { return d->GetOccurrence() == 1 || d->GetOccurrence() == 2; }
bool Valid(DTDItem* d) { return d && DTDTree::HasAValidContentModel(d); }
// A content model's root stands for its element, not for a position in a
// parent model. The childless roots of ANY and EMPTY models carry position 1
// all the same; taken for leaves, an EMPTY target would be nested inside
// itself again and again.
bool IsRootOrGroup(const DTDItem* d) { return d->GetPosition() == 0 || !d->GetParent(); }
}  // namespace

// Returns the reused or newly inserted item, or null if the candidate offers neither. Only a
// success replaces mPreviousCandidate and sets mAppendToLast.
XMLItem* AssistTagMgr::InsertSelectedTag(TagCandidate* candidate, CFDTreeCtrl&) {
  if (!candidate) return nullptr;
  XMLItem* item = nullptr;
  if ((item = candidate->GetReuseXMLItem())) {
    std::map<long, AssTagMapDataStruct>* map = Doc::GetXmlIdXmlItemMapper();
    WorkspaceActionUndoData* undo = Doc::GetWorkspaceUndoData();
    if (map && undo) {
      // Indexing creates the entry on first use. Since an entry with a record is left alone, an
      // item reused twice is still listed once for undo.
      AssTagMapDataStruct& entry = (*map)[item->GetID()];
      if (!entry.record) {
        auto* record = new XmlItemReuseData;
        // Must come before the fields are set, since it clears the whole entry.
        ad::admemory_1028(&entry, int32_t(sizeof entry));
        entry.reused = 1;
        entry.record = record;
        record->SetXmlID(item->GetID());
        if (!undo->GetReusedItems()) undo->SetReusedItems(new std::vector<XmlItemReuseData*>);
        undo->GetReusedItems()->push_back(record);
      }
    }
  } else if (candidate->GetIntermediateParentsList()->CountArrayItems() > 0) {
    InsertTagDialog* position = candidate->GetInsertTagDialog();
    if (!position) return nullptr;
    // The callback works while InsertTags runs, so it needs the candidate and the DTD beforehand.
    // The result is then collected from it with GetNewXMLTag.
    mCallback.SetTagCandidate(candidate);
    mCallback.SetDTDTree(mDoc ? mDoc->GetDTD() : nullptr);
    // Takes the candidate away from the callback on every way out, including the exception
    // AddRequiredSubtree throws, so that no pointer to it lingers after this call.
    struct Reset {
      RequiredSubtreeCallback& c;
      ~Reset() { c.SetTagCandidate(nullptr); }
    } reset{mCallback};
    position->CreateSelectedTagList(&candidate->GetIntermediateParentsList()->GetAt(0)->GetInsertionData());
    position->InsertTags(0);
    item = mCallback.GetNewXMLTag();
  }
  if (item) {
    // Copied before the old one is deleted, because candidate may itself be mPreviousCandidate.
    // The old one is deleted only when PreviousListed() denies that it is still in the list.
    auto* copy = new TagCandidate(*candidate);
    if (!PreviousListed()) delete mPreviousCandidate;
    mPreviousCandidate = copy;
    mAppendToLast = 1;
  }
  return item;
}

// ---- the callback -------------------------------------------------------------------

void AssistTagMgr::RequiredSubtreeCallback::TagAdded(XMLTree*, XMLItem* item) { mNewTag = item; }

// Completes item from the content model its DTD item refers to, starting at level 0 of the
// candidate's chain. It returns 1 when done and 0 when there is nothing to work from. If the
// nesting gets too deep, it shows an alert, destroys the item and throws kStop.
uint8_t AssistTagMgr::RequiredSubtreeCallback::AddRequiredSubtree(XMLTree* tree, XMLItem* item) {
  if (!mCandidate || !item || !item->GetDTDItem()) return 0;
  DTDItem* start = item->GetDTDItem()->GetReferenceEx();
  if (!start) return 0;
  mTree = tree;
  AddRequiredGroupElements(item, start, start->GetConnection(), 0);
  if (!mFailed) return 1;
  uint8_t text[256] = {0};
  GetIndString(text, int16_t(kStrings + langid), kTooDeepText);
  uint8_t name[256] = {0};
  if (const U16String* tag = item->GetTagName()) {
    // A copy is converted, so the item's own name keeps its encoding. The result is cut to what a
    // length byte can hold: 300 bytes become 255.
    U16String copy(*tag);
    copy.ToEncoding(U16String::kDefault);
    const int32_t n = copy.BytesLen() > 255 ? 255 : copy.BytesLen();
    name[0] = uint8_t(n);
    for (int32_t i = 0; i < n; ++i) name[i + 1] = copy.GetStrStart()[i];
  }
  DTDHint::SubstituteToken(text, 255, 0, name);
  const uint8_t empty[1] = {0};
  ParamText(text, empty, empty, empty);
  ad::aderror_624(2, int16_t(kTooDeepAlert + langid), reinterpret_cast<void*>(gAlertFilterRD));
  ParamText(empty, empty, empty, empty);
  // The alert needed the item's name, so the item goes only now. mNewTag is cleared with it to
  // avoid pointing at a destroyed item.
  if (tree) tree->DestroyXMLItem(item);
  if (mNewTag == item) mNewTag = nullptr;
  mCandidate = nullptr;
  throw kStop;
}

// Null means that the chain has no say at this level; the callers then add only what the content
// model requires.
InsertionData* AssistTagMgr::RequiredSubtreeCallback::ChainEntry(long level) const {
  if (!mCandidate || level < 0) return nullptr;
  IntermediateParent* p = mCandidate->GetIntermediateParentsList()->GetAt(int32_t(level));
  return p ? &p->GetInsertionData() : nullptr;
}

// With three entries in the chain, level 2 is the last. Without a candidate every level counts as
// last.
bool AssistTagMgr::RequiredSubtreeCallback::IsLastLevel(long level) const {
  return !mCandidate || level == mCandidate->GetIntermediateParentsList()->CountArrayItems() - 1;
}

// Appends the item as the parent's last child, so children end up in the order in which they are
// created. An item the tree refuses is deleted and null returned, which also ends the descent at
// that point.
XMLItem* AssistTagMgr::RequiredSubtreeCallback::NewChild(XMLItem* parent, DTDItem* particle) {
  auto* item = new XMLItem(particle);
  if (mTree) {
    mTree->SetItemUniqueID(item);
    if (!mTree->InsertXMLItem(item, parent, kInsertLastXML)) {
      delete item;
      return nullptr;
    }
  }
  return item;
}

// Fills parent from one list of particles. With a chain entry for the level it follows the user's
// choice, without one it adds the required minimum. AddContentParticle calls back into it for
// groups and child elements, so the two descend together.
void AssistTagMgr::RequiredSubtreeCallback::AddRequiredGroupElements(XMLItem* parent, DTDItem* first,
                                                                     short connection, long level) {
  if (!first) return;
  InsertionData* entry = ChainEntry(level);
  // Nobody has chosen here. One optional alternative is enough to satisfy the choice with nothing:
  // (a?, or b) adds no element, while (a or b) adds a, or b if a has no valid content model.
  if (connection == kChoice && !entry) {
    if (Optional(first)) return;
    for (DTDItem* a = first->GetNext(); a; a = a->GetNext())
      if (Optional(a)) return;
    if (Valid(first)) {
      // The counter holds how many such first alternatives are nested. At 50 one more is still
      // entered; at 51 mFailed is set, which stops models that require themselves from recursing
      // without end.
      if (mDepth >= 0 && mDepth <= kMaxDepth) {
        ++mDepth;
        AddContentParticle(parent, first, level, 1);
        --mDepth;
      } else {
        mFailed = 1;
      }
    } else {
      for (DTDItem* a = first->GetNext(); a; a = a->GetNext())
        if (!Optional(a) && Valid(a)) {
          AddContentParticle(parent, a, level, 1);
          break;
        }
    }
  } else if (connection == kChoice) {
    DTDItem* target = IsRootOrGroup(first) ? first : entry->GetElement();
    if (Valid(target)) AddContentParticle(parent, target, level, IsLastLevel(level));
  } else if (!entry) {
    for (DTDItem* p = first; p; p = p->GetNext())
      if (!Optional(p)) AddContentParticle(parent, p, level, 1);
  } else {
    // In a sequence the chosen element is added first, then the required particles after it. For
    // a, b, c?, d with b chosen that gives b and d; a is not added.
    DTDItem* target = first;
    DTDItem* further = nullptr;
    if (!IsRootOrGroup(first)) {
      target = entry->GetElement();
      further = target ? target->GetNext() : nullptr;
    }
    if (target) AddContentParticle(parent, target, level, IsLastLevel(level));
    for (DTDItem* p = further; p; p = p->GetNext())
      if (!Optional(p)) AddContentParticle(parent, p, level, 1);
  }
  // The end of the chain: parent is the tag the user asked for. The innermost call to get here
  // wins, because clearing mCandidate makes the test fail for the calls around it. Whatever is
  // added later follows the required minimum only.
  if (mCandidate && level == mCandidate->GetIntermediateParentsList()->CountArrayItems() - 1) {
    mNewTag = parent;
    mCandidate = nullptr;
  }
}

void AssistTagMgr::RequiredSubtreeCallback::AddContentParticle(XMLItem* parent, DTDItem* particle, long level,
                                                               uint8_t lastLevel) {
  // After a failure nothing more is inserted while the recursion unwinds.
  if (!particle || mFailed) return;
  // An ANY model names no children, so the element has to come from the next level of the chain;
  // if there is none, nothing is added.
  if (particle->GetContentDataType() == kAnyContent && mCandidate) {
    InsertionData* next = ChainEntry(level + 1);
    DTDItem* element = next ? next->GetElement() : nullptr;
    if (!element) return;
    if (XMLItem* item = NewChild(parent, element))
      AddRequiredGroupElements(item, element, element->GetConnection(), level + 1);
    return;
  }
  // Mixed content requires no child elements, so it is entered only when the chain leads on
  // through it.
  if (particle->GetContentDataType() == kMixedContent && (!particle->IsMixedContent() || lastLevel)) return;
  // An EMPTY (or, outside a chain, ANY) model's root has no particles; read
  // as a leaf it would name its own element again without end.
  if (particle->GetConnection() == kLeaf && !particle->GetParent()) return;
  if (particle->GetConnection() == kLeaf) {
    DTDItem* reference = particle->GetReference();
    if (!reference) return;
    // The new child is filled from its own element's model. The level stays the same here; it
    // rises when that model is entered.
    if (XMLItem* item = NewChild(parent, particle))
      AddRequiredGroupElements(item, reference, reference->GetConnection(), level);
    return;
  }
  // A group belongs to the same content model and so shares its chain level, while entering an
  // element's model moves one level down the chain.
  AddRequiredGroupElements(parent, particle->GetChild(), particle->GetConnection(),
                           particle->GetType() == kGroup ? level : level + 1);
}
