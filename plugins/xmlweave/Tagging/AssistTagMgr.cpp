// The assisted-tagging manager: rule matches of a run, the search for tag
// candidates over the workspace's tree, their ranking and filtering, and the
// bookkeeping of the tags a run applied.
#include "xmlweave/AssistTagMgr.h"

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/BitVector.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/Doc.h"
#include "xmlweave/Hints.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientParams.h"

namespace {
constexpr int16_t kNamesList = 20000, kPCDATAIndex = 2;
constexpr int16_t kContentRule = 0x100;

// The type test must come before the cast: static_cast checks nothing itself, and MatchConfig and
// DoParagraphBreak are called on the result. Null and rules of other types give null.
ContentHint* AsContentRule(HintRule* rule) {
  return rule && rule->GetHintType() == kContentRule ? static_cast<ContentHint*>(rule) : nullptr;
}

// Null covers three cases alike: no item, an item without DTD item, and a DTD item without an
// element definition.
DTDElement* DefinitionOf(const XMLItem* item) {
  return item && item->GetDTDItem() ? item->GetDTDItem()->GetElementDefinition() : nullptr;
}

// The parent keeps its last child, so a walk from the end need not pass
// every sibling to find it.
XMLItem* LastSibling(XMLItem* item) {
  // The stored last child is only a starting point; the loop goes on from it to the true end. An
  // item without a parent is itself the starting point.
  XMLItem* last = item->GetParentItem() ? static_cast<XMLItem*>(item->GetParentItem()->GetLastChild()) : item;
  if (!last) last = item;
  while (last->GetNext()) last = last->GetNext();
  return last;
}

TCRow* RowOf(const XMLItem* item) { return item ? reinterpret_cast<TCRow*>(item->GetAuxData()) : nullptr; }

// A content model whose first elements can be created below a new element.
bool Expandable(DTDItem* root) { return root && root->HasChild() && root->GetContentDataType() != kMixedContent; }

// The element definitions from the root down to the item (items without
// DTD item add nothing).
template <class Add>
void XMLPathInto(const XMLItem* item, Add&& add) {
  if (!item) return;
  // The parent comes before the item's own definition. Paths are compared index by index from the
  // root, so adding first would reverse one side.
  XMLPathInto(item->GetParentItem(), add);
  if (DTDElement* e = DefinitionOf(item)) add(e);
}

// The definitions of a chain's elements (#PCDATA levels add nothing).
template <class Add>
void ChainInto(ArrayOfPtrsTo<AssistTagMgr::IntermediateParent>& chain, Add&& add) {
  for (int32_t i = 0; i < chain.CountArrayItems(); ++i)
    if (DTDItem* e = chain.GetAt(i)->GetInsertionData().GetElement())
      if (DTDElement* d = e->GetElementDefinition()) add(d);
}
}  // namespace

// Shared by all managers and filled by the first constructor that finds them empty.
U16String AssistTagMgr::sPCDATA_STR(uint8_t(0), U16String::kDefault);
U16String AssistTagMgr::sPAREN_PCDATA_STR(uint8_t(0), U16String::kDefault);
// "." at 0, "(" at 2, ")" at 4, "/" at 6, "" at 8, "[" at 10, "]" at 12.
const uint8_t AssistTagMgr::sXPATH_SELFDESCSTR[14] = {1, '.', 1, '(', 1, ')', 1, '/', 0, 0, 1, '[', 1, ']'};

// ---- RuleMatch, IntermediateParent, TagCandidate -------------------------------

DTDElement* AssistTagMgr::RuleMatch::GetDTDElement() const { return mHint ? mHint->GetDTDElement() : nullptr; }

AssistTagMgr::TagCandidate::TagCandidate(XMLItem* reuse, HintRule* rule)
    : mData(nullptr, 0, 0, 0, 0, 0), mParents(1), mRule(rule), mReuse(reuse) {}

AssistTagMgr::TagCandidate::TagCandidate(const InsertionData& data, ArrayOfPtrsTo<IntermediateParent>& parents,
                                         HintRule* rule, InsertTagDialog* position)
    : mData(data), mParents(1), mRule(rule), mPosition(position) {
  // The caller's list shrinks again as the search leaves each level, so the candidate fills a list
  // of its own rather than pointing at the caller's.
  mParents.AppendNewArrayItems(parents);
}

AssistTagMgr::TagCandidate::TagCandidate(const TagCandidate& other)
    : mData(other.mData), mParents(1), mRule(other.mRule), mReuse(other.mReuse), mPosition(other.mPosition) {
  mParents.AppendNewArrayItems(const_cast<ArrayOfPtrsTo<IntermediateParent>&>(other.mParents));
  // Each candidate deletes its own path array, so a copy needs a new one; sharing the pointer
  // would delete it twice. The DTDElement entries are shared and belong to the DTD.
  if (other.mInsertPath) {
    mInsertPath = new ArrayOfPtrsTo<DTDElement>(0);
    mInsertPath->AppendArrayItems(other.mInsertPath);
  }
}

AssistTagMgr::TagCandidate::~TagCandidate() { delete mInsertPath; }

void AssistTagMgr::TagCandidate::GetXMLPath(ArrayOfPtrsTo<DTDElement>* path, XMLItem* item) {
  XMLPathInto(item, [path](DTDElement* e) { path->AddArrayItem(e); });
}

// Built on the first request and then kept, because every new candidate is compared with all the
// listed ones. A reused item gives its own path; an insertion gives the path of the parent at its
// position, followed by the new levels.
ArrayOfPtrsTo<DTDElement>* AssistTagMgr::TagCandidate::GetInsertPath() {
  if (mInsertPath) return mInsertPath;
  mInsertPath = new ArrayOfPtrsTo<DTDElement>(0);
  if (mReuse) {
    GetXMLPath(mInsertPath, mReuse);
  } else {
    if (mPosition) GetXMLPath(mInsertPath, mPosition->GetXMLParent());
    ChainInto(mParents, [this](DTDElement* d) { mInsertPath->AddArrayItem(d); });
  }
  return mInsertPath;
}

// Compares definitions, not items: two para items in the same sect have equal paths. Text adds no
// level, so inserting #PCDATA in /book/para has the same path as reusing that para.
bool AssistTagMgr::TagCandidate::SameInsertPath(TagCandidate* other) {
  ArrayOfPtrsTo<DTDElement>* a = GetInsertPath();
  ArrayOfPtrsTo<DTDElement>* b = other->GetInsertPath();
  if (a->CountArrayItems() != b->CountArrayItems()) return false;
  for (int32_t i = 0; i < a->CountArrayItems(); ++i)
    if (a->GetAt(i) != b->GetAt(i)) return false;
  return true;
}

DTDElement* AssistTagMgr::TagCandidate::TargetElement() const {
  if (mReuse) return DefinitionOf(mReuse);
  return mData.GetElement() ? mData.GetElement()->GetElementDefinition() : nullptr;
}

// Asks the other candidate about this one's target only, which lets InsertionRefused put the same
// question for an element that has no candidate yet.
bool AssistTagMgr::TagCandidate::IsTaggingRuleConflict(TagCandidate* other) {
  return other->ConflictsWith(TargetElement());
}

bool AssistTagMgr::TagCandidate::ConflictsWith(DTDElement* element) const {
  // A target is unknown when the reused item has no DTD item, or the insertion is #PCDATA. It
  // conflicts with every known element but not with another unknown one.
  const bool unknown = (mReuse && !mReuse->GetDTDItem()) || (!mReuse && !mData.GetElement());
  if (unknown) return element != nullptr;
  return element != TargetElement();
}

// ---- the manager --------------------------------------------------------------

AssistTagMgr::AssistTagMgr(Doc* doc) : ArrayOfPtrsTo<AppliedTag>(1), mDoc(doc) {
  mAskInsertPos = gPrefs ? gPrefs->GetAssTagAskInsertPos() : 0;
  mAskMultPath = gPrefs ? gPrefs->GetAssTagAskMultPath() : 0;
  const uint8_t firstRule = gPrefs ? gPrefs->GetAssTag1stRuleOnConflict() : 0;
  // The preference has the opposite sense of the member. Without preferences firstRule is 0, so
  // conflicts are asked about and mNeverAsk is 0; only both ask options off together with
  // firstRule on sets mNeverAsk.
  mAskOnRuleConflict = !firstRule;
  mNeverAsk = !mAskInsertPos && !mAskMultPath && firstRule;
  if (!sPCDATA_STR.Len()) {
    uint8_t text[256] = {0};
    GetIndString(text, kNamesList, kPCDATAIndex);
    sPCDATA_STR = U16String(text, U16String::kDefault);
    uint8_t paren[256] = {0};
    // Pieces 2 and 4 of the table are "(" and ")", so paren becomes the name in parentheses.
    ad::adnumstr_1093(paren, sXPATH_SELFDESCSTR + 2);
    ad::adnumstr_1095(paren, text);
    ad::adnumstr_1095(paren, sXPATH_SELFDESCSTR + 4);
    sPAREN_PCDATA_STR = U16String(paren, U16String::kDefault);
  }
  mHintSet = doc ? doc->GetDocHintSet() : nullptr;
  mRow = doc ? doc->GetCurrentTCRow() : nullptr;
  mItem = doc ? doc->GetCurrentXMLRow() : nullptr;
  // The document now holds a pointer into this object, so the destructor has to take it back
  // before the member is gone.
  if (doc) doc->SetCallbacks(&mCallback);
  // Other plug-ins may change the session's six options before the run.
  ClientXwsAssistTagParam options(8, doc, VFLContentType(0), 0);
  options.mAskInsertPos = mAskInsertPos;
  options.mAskMultPath = mAskMultPath;
  options.mAskOnRuleConflict = mAskOnRuleConflict;
  options.mNeverAsk = mNeverAsk;
  options.mAppendToLast = mAppendToLast;
  options.mCut = mCut;
  ADInterface::CallAllAd(options);
  // Read back after the call, since the answers arrive in the same object. They replace the
  // preferences for this manager without changing gPrefs.
  mAskInsertPos = options.mAskInsertPos;
  mAskMultPath = options.mAskMultPath;
  mAskOnRuleConflict = options.mAskOnRuleConflict;
  mNeverAsk = options.mNeverAsk;
  mAppendToLast = options.mAppendToLast;
  mCut = options.mCut;
}

AssistTagMgr::~AssistTagMgr() {
  if (mDoc) mDoc->SetCallbacks(nullptr);
  // A listed candidate is freed with mCandidates, so only one outside the list is deleted here;
  // otherwise it would be freed twice.
  if (!PreviousListed()) delete mPreviousCandidate;
}

// Tells who owns mPreviousCandidate: the list if the same pointer is in it, else the manager. Ask
// this before each delete, and before the list is cleared.
bool AssistTagMgr::PreviousListed() {
  if (!mPreviousCandidate) return false;
  for (int32_t i = 0; i < mCandidates.CountArrayItems(); ++i)
    if (mCandidates.GetAt(i) == mPreviousCandidate) return true;
  return false;
}

// ---- rule matches ---------------------------------------------------------------

long AssistTagMgr::CalcRuleMatches(long box, unsigned long charStyle, unsigned long paraStyle) {
  // A flag of 0 works once: this call returns the matches already stored and sets it to 1, so the
  // next call computes again. SameRuleMatchesAgain uses this to spare its caller a second pass
  // over the hints.
  if (mRecalcRuleMatches) {
    mRuleMatches.Clear();
    if (mHintSet)
      for (int32_t h = 0; h < mHintSet->CountArrayItems(); ++h) {
        Hint* hint = mHintSet->GetAt(h);
        for (int32_t r = 0; r < hint->CountArrayItems(); ++r) {
          ContentHint* rule = AsContentRule(hint->GetAt(r));
          if (rule && rule->MatchConfig(box, charStyle, paraStyle))
            mRuleMatches.AddArrayItem(new RuleMatch(hint, rule));
        }
      }
  } else {
    mRecalcRuleMatches = 1;
  }
  return mRuleMatches.CountArrayItems();
}

// Compares the stored matches with fresh ones and leaves the fresh ones in place. Order counts:
// the same rules in another order are reported as different.
uint8_t AssistTagMgr::SameRuleMatchesAgain(long box, unsigned long charStyle, unsigned long paraStyle) {
  std::vector<RuleMatch> before;
  // Copied by value, as CalcRuleMatches clears the list and pointers to its entries would be left
  // hanging.
  for (int32_t i = 0; i < mRuleMatches.CountArrayItems(); ++i) before.push_back(*mRuleMatches.GetAt(i));
  mRecalcRuleMatches = 1;
  CalcRuleMatches(box, charStyle, paraStyle);
  mRecalcRuleMatches = 0;
  if (int32_t(before.size()) != mRuleMatches.CountArrayItems()) return 0;
  for (size_t i = 0; i < before.size(); ++i)
    if (!(before[i] == *mRuleMatches.GetAt(int32_t(i)))) return 0;
  return 1;
}

HintRule* AssistTagMgr::FindRuleMatch(DTDItem* item) {
  DTDElement* element = item ? item->GetElementDefinition() : nullptr;
  if (!element) return nullptr;
  // The first match in the order of the hint set wins, so where two rules fit the same element the
  // later one is not used here.
  for (int32_t i = 0; i < mRuleMatches.CountArrayItems(); ++i)
    if (mRuleMatches.GetAt(i)->GetDTDElement() == element) return mRuleMatches.GetAt(i)->GetHintRule();
  return nullptr;
}

// Has three outcomes. If the previous rule and the whole set of matches still hold, the last item
// is returned for the text to join it. If only the rule holds, the previous candidate is kept with
// that item, and CalcTagCandidates lists it for the choice. Otherwise it is discarded.
XMLItem* AssistTagMgr::CheckPreviousTag(long box, unsigned long charStyle, unsigned long paraStyle) {
  mRecalcRuleMatches = 1;
  ContentHint* rule = mPreviousCandidate ? AsContentRule(mPreviousCandidate->GetHintRule()) : nullptr;
  if (mAppendToLast && !mCut && mLastItem && mLastAppliedTag && mLastAppliedTag->GetBoxID() == box && rule &&
      rule->MatchConfig(box, charStyle, paraStyle)) {
    if (SameRuleMatchesAgain(box, charStyle, paraStyle)) return mLastItem;
    mPreviousCandidate->SetReuseXMLItem(mLastItem);
    return nullptr;
  }
  if (!PreviousListed()) delete mPreviousCandidate;
  mPreviousCandidate = nullptr;
  return nullptr;
}

// ---- the candidate search -------------------------------------------------------

void AssistTagMgr::ClearMarks(XMLItem* item) {
  for (; item; item = item->GetNext()) {
    item->SetMark1(0);
    item->SetMark2(0);
    ClearMarks(item->GetChildItem());
  }
}

void AssistTagMgr::Mark(XMLItem* item, bool second) {
  // An item is recorded at its first mark only, so the test has to come before either mark is set.
  // Mark 1 means visited by the walk for empty items, mark 2 by the walk for insert positions.
  if (!item->GetMark1() && !item->GetMark2()) mMarked.push_back(item);
  if (second)
    item->SetMark2(1);
  else
    item->SetMark1(1);
}

// Resets just the recorded items, which spares a pass over the whole tree after each search.
void AssistTagMgr::ClearSearchMarks() {
  for (XMLItem* item : mMarked) {
    item->SetMark1(0);
    item->SetMark2(0);
  }
  mMarked.clear();
}

void AssistTagMgr::CalcTagCandidates(TCRow* row, XMLItem* startItem, long box, long start, long end,
                                     uint8_t startsParagraph) {
  // With no row or no start item the function returns before it clears anything, so the candidates
  // of an earlier search stay listed.
  if (!row || !startItem) return;
  if (PreviousListed()) mPreviousCandidate = nullptr;  // a search whose choice never came
  // Candidates go before mPositions, because they hold pointers to the dialogs stored there.
  mCandidates.Clear();
  mPositions.Clear();
  const DTDTree* dtd = mDoc ? mDoc->GetDTD() : nullptr;
  // The selection lists and the answers about the DTD outlive a search, and are thrown away when
  // another DTD, known by its serial, takes over. No DTD counts as serial 0.
  if (const uint64_t serial = dtd ? dtd->GetSerial() : 0; serial != mListsDTD) {
    mListIndex.clear();
    mLists.clear();
    mEmptyChildren.clear();  // what may hold content comes from the DTD
    mExpansionFree = -1;
    mValidityKnown = 0;
    mListsDTD = serial;
  }
  // A new number makes every cached active list out of date and lets ValidityKnown ask again. The
  // next increment does the same for the answers that Settled and Finished remember.
  ++mSearch;
  ++mListChanges;
  mLastWalk = 0;
  // Hands the candidate over to mCandidates. From here on PreviousListed is true, and the manager
  // must not delete it.
  if (mPreviousCandidate) AddToCandidatesList(mPreviousCandidate);
  mBox = box;
  mStart = start;
  mEnd = end;
  mMarked.clear();
  mFinished = 0;
  try {
    // A user abort leaves as an exception from deep inside the recursion. Marks left on the tree
    // would make the next search pass over those items, so they are cleared on that way out too.
    SearchFrom(row, startItem, startsParagraph);
  } catch (...) {
    mLastWalk = 0;
    ClearSearchMarks();
    throw;
  }
  mLastWalk = 0;
  ClearSearchMarks();
}

// Starts at the last tagged item, or at the start item if there is none, and climbs parent by
// parent until the start item is reached. Each level looks at the item and its later siblings, so
// only places at or after the last tag are offered.
void AssistTagMgr::SearchFrom(TCRow* row, XMLItem* startItem, uint8_t startsParagraph) {
  XMLItem* q = startItem;
  TCRow* qRow = row;
  if (mLastItem) {
    q = mLastItem;
    qRow = RowOf(q);
    // A cut at a text item moves to the element holding it, so the new position comes after that
    // element and not inside it.
    if (mCut && q->IsPCDATA() && q->GetParentItem()) {
      q = q->GetParentItem();
      qRow = RowOf(q);
    }
  }
  mSearchStart = startItem;
  mWalksStartSubtree = 0;
  for (XMLItem* a = q; a && !mWalksStartSubtree; a = a->GetParentItem()) mWalksStartSubtree = a == startItem;
  // With a cut at the start item itself neither branch below walks anything, so FinishSettled must
  // not count on that subtree being visited.
  if (mCut && q == startItem) mWalksStartSubtree = 0;
  while (q && !Finished()) {
    if (!mCut) CheckEmptyTags(q, startItem);
    if (mAskInsertPos) {
      if (mCut) {
        if (q != startItem) CheckInsertAfter(qRow, q, startsParagraph);
      } else {
        // Set only for the start item, whose walk is the last one; until then CheckInsertChild has
        // to go on marking items for the walks to come.
        mLastWalk = q == startItem;
        if (CheckInsertChild(qRow, q, startsParagraph) && q != startItem) CheckInsertAfter(qRow, q, startsParagraph);
      }
      if (q == startItem) break;
      for (XMLItem* s = q->GetNext(); s && !Finished(); s = s->GetNext()) {
        CheckEmptyTags(s, startItem);
        if (CheckInsertChild(RowOf(s), s, startsParagraph)) CheckInsertAfter(RowOf(s), s, startsParagraph);
      }
    } else {
      if (q == startItem) {
        mLastWalk = 1;
        if (!mCut) CheckInsertChild(row, q, startsParagraph);
        break;
      }
      // Goes backwards because, without asking for the position, the first candidate of a path
      // keeps its place: the last possible position is therefore the one listed. The loop has no
      // test for null and relies on q being among the siblings before last.
      XMLItem* last = LastSibling(q);
      for (XMLItem* s = last; !Finished(); s = static_cast<XMLItem*>(s->GetPrevious())) {
        if (s == q && mCut) {
          CheckInsertAfter(qRow, q, startsParagraph);
        } else {
          CheckEmptyTags(s, startItem);
          if (CheckInsertChild(RowOf(s), s, startsParagraph)) CheckInsertAfter(RowOf(s), s, startsParagraph);
        }
        if (s == q) break;
      }
    }
    q = q->GetParentItem();
    qRow = RowOf(q);
    // The cut counts for the level it was made on. Above it, items are searched in the ordinary
    // way, children included.
    mCut = 0;
  }
}

// Returns 0 for a null item or one already visited, which tells the caller to leave out the place
// after it as well. It returns 1 even when the search has ended, so 1 does not mean that a
// candidate was found.
uint8_t AssistTagMgr::CheckInsertChild(TCRow* row, XMLItem* item, uint8_t startsParagraph) {
  if (!item || item->GetMark2()) return 0;
  if (Finished()) return 1;
  Mark(item, true);
  // A settled search still walks (and marks) the positions, but offers
  // nothing there, and the walk ending it stops at once. The lists are made
  // all the same while one could still work out a model's validity: the DTD
  // keeps its first answers, which may depend on what was asked before.
  auto ended = [this] { return (mLastWalk && Settled() && ValidityKnown()) || Finished(); };
  if (ended()) return 1;
  const bool idle = Settled() && ValidityKnown();  // stays so below this item
  Place place{InsertTagDialog::kChild, row, item, idle ? -1 : ListFor(InsertTagDialog::kChild, item)};
  if (mAskInsertPos) {
    // When asking, the item's own place comes before those of its children, so candidates of equal
    // weight are listed from the outside in. The other branch visits children from last to first
    // and the item itself after them.
    if (!Settled()) CheckInsertSelectionList(place, startsParagraph, nullptr);
    for (XMLItem* c = item->GetChildItem(); c && !ended(); c = c->GetNext())
      if (CheckInsertChild(RowOf(c), c, startsParagraph)) CheckInsertAfter(RowOf(c), c, startsParagraph);
  } else {
    XMLItem* c = item->GetChildItem() ? LastSibling(item->GetChildItem()) : nullptr;
    for (; c && !ended(); c = static_cast<XMLItem*>(c->GetPrevious()))
      if (CheckInsertChild(RowOf(c), c, startsParagraph)) CheckInsertAfter(RowOf(c), c, startsParagraph);
    if (!Settled()) CheckInsertSelectionList(place, startsParagraph, nullptr);
  }
  return 1;
}

uint8_t AssistTagMgr::CheckInsertAfter(TCRow* row, XMLItem* item, uint8_t startsParagraph) {
  if (!item) return 0;
  if (Finished()) return 1;
  Mark(item, true);
  if (Settled() && ValidityKnown()) return 1;
  // Made before the settled test below, as building the list may be what asks the DTD about a
  // model; after the test it would be left out and later answers could differ.
  const int32_t list = ListFor(InsertTagDialog::kAfter, item);
  if (Settled()) return 1;
  Place place{InsertTagDialog::kAfter, row, item, list};
  CheckInsertSelectionList(place, startsParagraph, item);
  return 1;
}

// Once each matching rule's element has a listed candidate, every further
// candidate of a position is refused (one per element without multiple
// paths): without entries that expand (they update the progress window) a
// position's list then changes nothing. The walk below the start item ends
// the search (nothing after it reads its marks), so it can stop then.
bool AssistTagMgr::Settled() {
  // The answer holds for one value of mListChanges, so code that changes mCandidates during a
  // search must raise the counter or this goes stale.
  if (mSettledAt == mListChanges) return mSettled;
  mSettledAt = mListChanges;
  mSettled = 0;
  // An empty list is not settled, even when no rule matches.
  if (mAskMultPath || !mCandidates.CountArrayItems() || !ExpansionFree()) return false;
  for (int32_t m = 0; m < mRuleMatches.CountArrayItems(); ++m) {
    DTDElement* element = mRuleMatches.GetAt(m)->GetDTDElement();
    if (!element) continue;  // never found for an item
    bool listed = false;
    for (int32_t i = 0; i < mCandidates.CountArrayItems() && !listed; ++i) {
      Hint* hint = mCandidates.GetAt(i)->GetHintRule()->GetHint();
      listed = hint && hint->GetDTDElement() == element;
    }
    if (!listed) return false;
  }
  mSettled = 1;
  return true;
}

bool AssistTagMgr::Finished() {
  if (mFinished) return true;
  // Remembers a "no" until the list changes, since this is asked at nearly every step of the
  // walks. A "yes" is kept in mFinished until the next search.
  if (mUnfinishedAt == mListChanges) return false;
  if (Settled() && ValidityKnown() && FinishSettled()) {
    mFinished = 1;
    return true;
  }
  mUnfinishedAt = mListChanges;
  return false;
}

// A settled search offers no position any more (see Settled), and an empty
// item is refused unless it takes a listed candidate's place: without
// asking for the position, the listed candidate is a reused item and the
// empty one an earlier sibling with the same path and weight, met in
// another walk. With one listed candidate that replacement keeps the search
// settled, and of the siblings the rest of the walk meets the earliest one
// ends up listed: the walk meets the siblings after the listed item in
// reverse, each a walk of its own, and those before the first position in
// one forward walk. So the rest of the walk is that one replacement.
bool AssistTagMgr::FinishSettled() {
  if (mAskInsertPos) return true;  // every empty item is refused
  if (mCandidates.CountArrayItems() != 1 || !mWalksStartSubtree) return false;
  TagCandidate* listed = mCandidates.GetAt(0);
  XMLItem* reuse = listed->GetReuseXMLItem();
  if (!reuse) return true;  // an inserting candidate is never replaced
  XMLItem* earliest = EarliestReplacement(reuse);
  if (!earliest) return true;
  // An item without DTD item, such as text, is judged by its parent's. The listed item's parent
  // serves here because both are siblings, and EarliestReplacement has made sure that its DTD item
  // exists.
  DTDItem* d = earliest->GetDTDItem() ? earliest->GetDTDItem() : reuse->GetParentItem()->GetDTDItem();
  HintRule* rule = FindRuleMatch(d);
  if (!rule) return true;
  auto* candidate = new TagCandidate(earliest, rule);
  // A fresh walk number keeps the two from looking like finds of one forward walk;
  // CheckCandidateForAdd would then skip its sibling test and refuse the replacement.
  candidate->SetFoundIn(++mEmptyWalk);
  if (CheckCandidateForAdd(candidate, d))
    AddToCandidatesList(candidate);
  else
    delete candidate;
  return true;
}

// The first unwalked empty sibling before the item that may hold content,
// has the item's element definition and a rule; only siblings below the
// start item are walked.
XMLItem* AssistTagMgr::EarliestReplacement(XMLItem* listed) {
  XMLItem* parent = listed->GetParentItem();
  if (!parent) return nullptr;
  bool below = false;
  for (XMLItem* a = parent; a && !below; a = a->GetParentItem()) below = a == mSearchStart;
  if (!below) return nullptr;
  // The index describes children and their order, so any counted edit of the tree makes all of it
  // invalid.
  if (mEmptyChildrenEdits != gXMLTreeEdits) {
    mEmptyChildren.clear();
    mEmptyChildrenEdits = gXMLTreeEdits;
  }
  auto [at, made] = mEmptyChildren.try_emplace(parent);
  EmptyChildren& children = at->second;
  if (made) {
    int32_t n = 0;
    for (XMLItem* c = parent->GetChildItem(); c; c = c->GetNext(), ++n) {
      // Numbers the children once, so that "stands before" is later a comparison of two numbers
      // instead of a walk along the siblings.
      children.position.emplace(c, n);
      if (XMLTagCanHaveContent(c) && !c->HasContent()) children.byElement[DefinitionOf(c)].push_back(c);
    }
  }
  DTDElement* element = DefinitionOf(listed);
  if (listed->GetDTDItem() && !element) return nullptr;  // no rule for its kind
  if (!listed->GetDTDItem() && !parent->GetDTDItem()) return nullptr;
  auto list = children.byElement.find(element);
  if (list == children.byElement.end()) return nullptr;
  const int32_t before = children.position[listed];
  size_t& first = children.firstUnfilled[element];
  // Filling an item is no edit: filled items are passed once.
  while (first < list->second.size() && list->second[first]->HasContent()) ++first;
  for (size_t i = first; i < list->second.size(); ++i) {
    XMLItem* c = list->second[i];
    // The entries are in sibling order, so the first one at or past the listed item ends the
    // search. With empty ones at 0, 3 and 5 and the listed item at 5, the result is 0, or 3 once 0
    // has been filled.
    if (children.position[c] >= before) break;
    if (c->HasContent() || c->GetMark1()) continue;
    if (c->GetDTDItem() ? element && DefinitionOf(c) == element : !listed->GetDTDItem()) return c;
  }
  return nullptr;
}

bool AssistTagMgr::ValidityKnown() {
  // One attempt per search: after a "no" the answer stays "no" until mSearch changes, even if the
  // last model gets checked meanwhile. This also limits the pass over the whole DTD to one per
  // search.
  if (mValidityKnown || mValidityAskedIn == mSearch) return mValidityKnown;
  mValidityAskedIn = mSearch;  // asked once per search
  DTDTree* dtd = mDoc ? mDoc->GetDTD() : nullptr;
  if (!dtd) return false;
  for (DTDElement* e : dtd->GetElements()) {
    if (!e) continue;
    if (DTDItem* root = e->GetContentModel(); root && !root->HasAValidContentModelChecked()) return false;
    if (std::vector<DTDItem*>* leaves = e->GetContentModelLeaves())
      for (DTDItem* leaf : *leaves)
        if (leaf && !leaf->HasAValidContentModelChecked()) return false;
  }
  mValidityKnown = 1;
  return true;
}

bool AssistTagMgr::ExpansionFree() {
  // Has three states: -1 not worked out, 0 some entry expands, 1 none does. If sect has an element
  // model of its own and occurs in book's model, the result is 0. Without a DTD it is 0 too.
  if (mExpansionFree < 0) {
    DTDTree* dtd = mDoc ? mDoc->GetDTD() : nullptr;
    auto expands = [](DTDItem* entry) {
      DTDElement* definition = entry ? entry->GetElementDefinition() : nullptr;
      return definition && Expandable(definition->GetContentModel());
    };
    // Lists hold the leaves of content models, and under ANY every element.
    bool none = dtd != nullptr, any = false;
    if (dtd)
      for (DTDElement* e : dtd->GetElements()) {
        if (!e) continue;
        if (e->GetContentModel() && e->GetContentModel()->GetContentDataType() == kAnyContent) any = true;
        if (std::vector<DTDItem*>* leaves = e->GetContentModelLeaves())
          for (DTDItem* leaf : *leaves) none = none && !expands(leaf);
      }
    if (dtd && any)
      for (DTDElement* e : dtd->GetElements()) none = none && !(e && expands(e->GetContentModel()));
    mExpansionFree = none;
  }
  return mExpansionFree > 0;
}

size_t AssistTagMgr::SelectionKeyHash::operator()(const InsertTagDialog::SelectionKey& k) const {
  size_t h = std::hash<const void*>()(k.owner);
  h = h * 31 + std::hash<const void*>()(k.reference);
  h = h * 31 + std::hash<int>()(k.next);
  return h * 31 + size_t(k.kind) * 2 + k.open;
}

// Places with equal keys share one list. The result is an index rather than a pointer, as mLists
// may move when it grows; with three lists present, a new key gets index 3 and push_back fills
// that slot.
int32_t AssistTagMgr::ListFor(uint8_t kind, XMLItem* item) {
  const InsertTagDialog::SelectionKey key = InsertTagDialog::SelectionKeyOf(kind, item);
  auto [at, made] = mListIndex.try_emplace(key, int32_t(mLists.size()));
  if (made) mLists.push_back({InsertTagDialog::SelectionFor(mDoc, key), {}, 0});
  return at->second;
}

// Made only once a candidate passes the refusal tests, then shared by all candidates of this
// place. mPositions keeps it until the next search.
InsertTagDialog* AssistTagMgr::DialogOf(Place& place) {
  if (!place.dialog) {
    if (place.kind == InsertTagDialog::kChild)
      place.dialog = new InsertChildTagDialog(mDoc, place.row, place.item);
    else
      place.dialog = new InsertTagAfterDialog(mDoc, place.row, place.item);
    mPositions.AddArrayItem(place.dialog);
  }
  return place.dialog;
}

namespace {
// The second DTD mark of a content model root while it is expanded; cleared
// on every way out.
struct ExpandMark {
  // Guards against endless recursion in models that contain themselves: with list holding item and
  // item holding list, the second list finds the mark and is passed over. The destructor also runs
  // when an abort is thrown.
  explicit ExpandMark(DTDItem* r) : root(r) { root->SetMark2(1); }
  ~ExpandMark() { root->SetMark2(0); }
  ExpandMark(const ExpandMark&) = delete;
  ExpandMark& operator=(const ExpandMark&) = delete;
  DTDItem* root;
};

// Pushes one level on the parents list for the duration of a recursion.
struct PushedParent {
  PushedParent(ArrayOfPtrsTo<AssistTagMgr::IntermediateParent>& l, const InsertionData& d) : list(l) {
    list.AddArrayItem(new AssistTagMgr::IntermediateParent(d));
  }
  // Pops the level even when kStop passes through, which keeps the manager's shared mParents empty
  // for the next search.
  ~PushedParent() { list.RemoveLastItem(); }
  PushedParent(const PushedParent&) = delete;
  PushedParent& operator=(const PushedParent&) = delete;
  ArrayOfPtrsTo<AssistTagMgr::IntermediateParent>& list;
};

}  // namespace

void AssistTagMgr::CheckInsertSelectionList(Place& place, uint8_t startsParagraph, XMLItem* afterItem) {
  if (place.list < 0) place.list = ListFor(place.kind, place.item);
  // This reference lasts through the loop only because nothing in the recursion calls ListFor; a
  // new list could move mLists and leave it dangling.
  CachedList& list = mLists[size_t(place.list)];
  if (list.entries.empty()) return;
  // Which entries can lead to a candidate depends on the current rule matches, so the selection is
  // renewed once per search: text, elements with a matching rule, and elements whose model can be
  // expanded.
  if (list.activeFor != mSearch) {
    list.active.clear();
    for (int32_t i = 0; i < int32_t(list.entries.size()); ++i) {
      const InsertionData& entry = list.entries[size_t(i)];
      DTDElement* definition = entry.GetElement() ? entry.GetElement()->GetElementDefinition() : nullptr;
      if (entry.GetTagType() == kXMLPCDATA ||
          (entry.GetTagType() == kXMLElement && definition &&
           (FindRuleMatch(entry.GetElement()) || Expandable(definition->GetContentModel()))))
        list.active.push_back(i);
    }
    list.activeFor = mSearch;
  }
  ArrayOfPtrsTo<IntermediateParent>& parents = mParents;  // empty between calls
  for (int32_t i : list.active) {
    InsertionData& entry = list.entries[size_t(i)];
    if (entry.GetTagType() == kXMLPCDATA) {
      // Text is offered only after an existing item and belongs to that item's parent, whose rule
      // decides. For a child place afterItem is null and the entry gives nothing.
      XMLItem* parent = afterItem ? afterItem->GetParentItem() : nullptr;
      DTDItem* parentItem = parent ? parent->GetDTDItem() : nullptr;
      if (parentItem && parentItem->GetElementDefinition())
        AddTagCandidate(place, parentItem, parents, startsParagraph, 1);
    } else {
      DTDElement* definition = entry.GetElement()->GetElementDefinition();
      DTDItem* root = definition->GetContentModel();
      if (root && root->GetMark2()) continue;
      AddTagCandidate(place, entry.GetElement(), parents, startsParagraph, 0);
      if (Expandable(root)) {
        PushedParent level(parents, entry);
        CalcChildTagCandidates(place, definition, parents, startsParagraph);
      }
    }
  }
}

void AssistTagMgr::CalcChildTagCandidates(Place& place, DTDElement* element,
                                          ArrayOfPtrsTo<IntermediateParent>& parents, uint8_t startsParagraph) {
  mProgress.Update();
  // Tested at every level, as a deep DTD can keep this recursion busy for long. The exception
  // unwinds all levels at once and skips the choice.
  if (mProgress.IsUserAbort()) {
    AssistTagProgress::ShowIncompleteAlert();
    throw kStop;
  }
  DTDItem* root = element ? element->GetContentModel() : nullptr;
  if (!root || root->GetMark2() || root->GetContentDataType() == kEmptyContent ||
      !DTDTree::HasAValidContentModel(root))
    return;
  ExpandMark mark(root);
  std::vector<DTDItem*>* leaves = element->GetContentModelLeaves();
  const long count = leaves ? long(leaves->size()) : 0;
  // Leaf 0 is not used, as the loops below start at 1, so a model with at most that one leaf has
  // nothing to offer.
  if (count <= 1) return;
  if (root->GetContentDataType() == kAnyContent) {
    DTDTree* dtd = mDoc ? mDoc->GetDTD() : nullptr;
    if (!dtd) return;
    for (DTDElement* e : dtd->GetElements()) {
      DTDItem* r = e->GetContentModel();
      if (!r || r->GetMark2() || !DTDTree::HasAValidContentModel(r)) continue;
      AddTagCandidate(place, r, parents, startsParagraph, 0);
      if (Expandable(r)) {
        PushedParent level(parents, InsertionData(r, 1, 0, 0, 0, 0));
        CalcChildTagCandidates(place, r->GetElementDefinition(), parents, startsParagraph);
      }
    }
    return;
  }
  if (!root->GetFirstSet()) return;
  // Works on a copy, because bits are cleared below and the original set belongs to the DTD.
  BitVector first(*root->GetFirstSet());
  for (long i = 1; i < count; ++i)
    if ((*leaves)[size_t(i)] && !DTDTree::HasAValidContentModel((*leaves)[size_t(i)])) first.clear(int32_t(i));
  if (first.isZero()) return;
  for (long i = 1; i < count; ++i) {
    // Only leaves that may open the content are tried, since the new parent is still empty. For a
    // model (title, para) with leaves 1 and 2, only bit 1 is set and para is not offered directly.
    if (!first.get(int32_t(i))) continue;
    DTDItem* leaf = (*leaves)[size_t(i)];
    DTDElement* definition = leaf ? leaf->GetElementDefinition() : nullptr;
    DTDItem* leafRoot = definition ? definition->GetContentModel() : nullptr;
    if (leafRoot && leafRoot->GetMark2()) continue;
    AddTagCandidate(place, leaf, parents, startsParagraph, 0);
    if (Expandable(leafRoot)) {
      PushedParent level(parents, InsertionData(leaf, 1, 0, 0, 0, 0));
      CalcChildTagCandidates(place, definition, parents, startsParagraph);
    }
  }
}

// For text, item is the parent element: it supplies the rule, while the insertion data itself
// carries no element. For elements, item is what gets inserted.
void AssistTagMgr::AddTagCandidate(Place& place, DTDItem* item, ArrayOfPtrsTo<IntermediateParent>& parents,
                                   uint8_t startsParagraph, uint8_t tagType) {
  HintRule* rule = FindRuleMatch(item);
  if (!rule) return;
  // Where a paragraph starts and the rule breaks at paragraphs, the text is not offered as a
  // continuation of the existing element.
  if (tagType == kXMLPCDATA && startsParagraph) {
    ContentHint* content = AsContentRule(rule);
    if (content && content->DoParagraphBreak()) return;
  }
  const InsertionData data(tagType == kXMLElement ? item : nullptr, 1, tagType, 0, 0, 0);
  // Refuses before a candidate or a dialog is made, as most places fail here once something is
  // listed.
  if (InsertionRefused(place, parents, data, item)) return;
  auto* candidate = new TagCandidate(data, parents, rule, DialogOf(place));
  // The chain must end with the new tag itself, as the insert path and the description are both
  // built from it. With sect as parent level and para as target it reads sect, para.
  candidate->GetIntermediateParentsList()->AddArrayItem(new IntermediateParent(data));
  if (CheckCandidateForAdd(candidate, item))
    AddToCandidatesList(candidate);
  else
    delete candidate;
}

void AssistTagMgr::CheckEmptyTags(XMLItem* item, XMLItem* stopItem) {
  ++mEmptyWalk;
  EmptyTagsFrom(item, stopItem);
}

// One walk visits the children of any item in one forward pass, so of two
// siblings it finds, the one found first comes first.
void AssistTagMgr::EmptyTagsFrom(XMLItem* item, XMLItem* stopItem) {
  // Mark 1 ends the loop rather than skipping one item: the walk that set it went on to the later
  // siblings. So in the backward search, where each sibling starts a walk, every walk covers just
  // its own item and subtree.
  for (; item && !item->GetMark1() && !Finished(); item = item->GetNext()) {
    if (XMLTagCanHaveContent(item) && !item->HasContent()) {
      DTDItem* d = item->GetDTDItem();
      if (!d && item->GetParentItem()) d = item->GetParentItem()->GetDTDItem();
      if (HintRule* rule = FindRuleMatch(d)) {
        auto* candidate = new TagCandidate(item, rule);
        candidate->SetFoundIn(mEmptyWalk);
        if (CheckCandidateForAdd(candidate, d))
          AddToCandidatesList(candidate);
        else
          delete candidate;
      }
    }
    Mark(item, false);
    EmptyTagsFrom(item->GetChildItem(), stopItem);
    // Siblings of the stop item lie outside the search; its children have been visited just above.
    if (item == stopItem) break;
  }
}

// Not a pure test: it may take a listed candidate out to make room. Call it only when the
// candidate will be added on a result of 1 and deleted on 0, as the callers do.
uint8_t AssistTagMgr::CheckCandidateForAdd(TagCandidate* candidate, DTDItem* item) {
  if (!mAskInsertPos) {
    for (int32_t i = 0; i < mCandidates.CountArrayItems(); ++i) {
      TagCandidate* listed = mCandidates.GetAt(i);
      if (!candidate->SameInsertPath(listed)) continue;
      XMLItem* mine = candidate->GetReuseXMLItem();
      XMLItem* theirs = listed->GetReuseXMLItem();
      // Whether mine is an earlier sibling of theirs: only asked at equal
      // weights, and not walked for two siblings one walk found in order.
      bool earlier = false;
      if (mine && theirs && candidate->GetHintRule()->GetWeight() == listed->GetHintRule()->GetWeight() &&
          mine->GetParentItem() == theirs->GetParentItem() &&
          !(listed->GetFoundIn() && listed->GetFoundIn() == candidate->GetFoundIn()))
        for (TreeNodeBase* p = theirs->GetPrevious(); p && !earlier; p = p->GetPrevious()) earlier = p == mine;
      if (earlier) {
        if (listed == mPreviousCandidate) mPreviousCandidate = nullptr;  // the list owned it
        // Takes the old entry out before the tests below, which would otherwise refuse the
        // replacement for having the same element.
        mCandidates.RemoveArrayItem(i);
        ++mListChanges;
        break;
      }
      return 0;
    }
  }
  if (!mAskMultPath) {
    DTDElement* element = item ? item->GetElementDefinition() : nullptr;
    for (int32_t i = 0; i < mCandidates.CountArrayItems(); ++i) {
      Hint* hint = mCandidates.GetAt(i)->GetHintRule()->GetHint();
      if (hint && hint->GetDTDElement() == element) return 0;
    }
  }
  // With the first rule taken on conflict, one listed candidate with another target is enough to
  // refuse, so the order of finding decides and not the weight.
  if (!mAskOnRuleConflict)
    for (int32_t i = 0; i < mCandidates.CountArrayItems(); ++i)
      if (candidate->IsTaggingRuleConflict(mCandidates.GetAt(i))) return 0;
  return 1;
}

// Applies the three tests of CheckCandidateForAdd, in the same order, to an insertion that has no
// object yet. A change to one function has to be made in the other too.
bool AssistTagMgr::InsertionRefused(const Place& place, ArrayOfPtrsTo<IntermediateParent>& parents,
                                     const InsertionData& data, DTDItem* item) {
  // An inserting candidate has no reuse item, so the earlier-sibling
  // exception of the path test never applies and nothing is removed.
  if (!mAskInsertPos) {
    mProbePath.clear();
    auto add = [this](DTDElement* e) { mProbePath.push_back(e); };
    // Has to yield the same path as GetInsertPath would for the finished candidate: for a child
    // place it ends with the item, for a place after the item with the item's parent.
    XMLPathInto(place.kind == InsertTagDialog::kChild ? place.item : place.item->GetParentItem(), add);
    ChainInto(parents, add);
    if (DTDItem* e = data.GetElement())
      if (DTDElement* d = e->GetElementDefinition()) add(d);
    for (int32_t i = 0; i < mCandidates.CountArrayItems(); ++i) {
      ArrayOfPtrsTo<DTDElement>* path = mCandidates.GetAt(i)->GetInsertPath();
      bool same = path->CountArrayItems() == int32_t(mProbePath.size());
      for (int32_t k = 0; same && k < path->CountArrayItems(); ++k) same = path->GetAt(k) == mProbePath[size_t(k)];
      if (same) return true;
    }
  }
  if (!mAskMultPath) {
    DTDElement* element = item ? item->GetElementDefinition() : nullptr;
    for (int32_t i = 0; i < mCandidates.CountArrayItems(); ++i) {
      Hint* hint = mCandidates.GetAt(i)->GetHintRule()->GetHint();
      if (hint && hint->GetDTDElement() == element) return true;
    }
  }
  if (!mAskOnRuleConflict) {
    DTDElement* target = data.GetElement() ? data.GetElement()->GetElementDefinition() : nullptr;
    for (int32_t i = 0; i < mCandidates.CountArrayItems(); ++i)
      if (mCandidates.GetAt(i)->ConflictsWith(target)) return true;
  }
  return false;
}

void AssistTagMgr::AddToCandidatesList(TagCandidate* candidate) {
  if (!candidate) return;
  // Keeps weights falling and puts equals after those already there: with 5, 3, 3 listed, a new 4
  // goes to index 1 and a new 3 to the end. The candidate must have a rule, as it is read without
  // a test.
  const int16_t weight = candidate->GetHintRule()->GetWeight();
  int32_t at = 0;
  while (at < mCandidates.CountArrayItems() && mCandidates.GetAt(at)->GetHintRule()->GetWeight() >= weight) ++at;
  mCandidates.AddArrayItem(candidate, at, 0);
  ++mListChanges;
}

// ---- applied tags -----------------------------------------------------------------

void AssistTagMgr::AddAppliedTag(long box, char** text, long start, long end, XMLItem* item) {
  // More text in the same item lengthens the existing record instead of adding one, and the new
  // text and start are then ignored.
  if (item == mLastItem && mLastAppliedTag) {
    ModLastAppTagEnd(end);
    return;
  }
  mLastItem = item;
  // Set together with mLastItem, as the test above and CheckPreviousTag rely on both describing
  // the same tag. The array holds the record as well, and ModLastAppTagEnd changes it through this
  // pointer.
  mLastAppliedTag = new AppliedTag(box, text, start, end, item);
  AddArrayItem(mLastAppliedTag);
}

void AssistTagMgr::ModLastAppTagEnd(long end) {
  if (mLastAppliedTag) mLastAppliedTag->SetEnd(end);
}

void AssistTagMgr::CutTag() {
  if (mLastItem) {
    ContentHint* rule = mPreviousCandidate ? AsContentRule(mPreviousCandidate->GetHintRule()) : nullptr;
    // Only a content rule that breaks at paragraphs asks for a cut; without a previous candidate
    // the result is 0. If nothing has been tagged yet, mCut keeps its value.
    mCut = rule ? rule->DoParagraphBreak() : 0;
  }
  // A cut and joining the last item exclude each other, and the cut wins. Nothing here turns
  // mAppendToLast on again.
  if (mCut) mAppendToLast = 0;
}

// ---- progress ---------------------------------------------------------------------

void AssistTagMgr::StartProgressDialog(long delay, long steps) { mProgress.StartProgressDialog(delay, steps); }

void AssistTagMgr::UpdateProgressBar(long value, long maximum) {
  // The state goes first, since Update takes no arguments and can show only what has been stored.
  mProgress.SetState(value, maximum);
  mProgress.Update();
}
