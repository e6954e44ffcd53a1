// Assisted tagging: for each run of layout text (or picture box) the manager
// decides which XML item receives it: the previous item continued, an empty
// item reused, or a new element inserted somewhere in the tree, possibly
// under new intermediate parents; it asks the user when the rules conflict.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "support/ArrayOfPtrsTo.h"
#include "support/U16String.h"
#include "xmlweave/Doc.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/ProgressDialog.h"
#include "xmlweave/WAPCB.h"
#include "xmlweave/XMLTree.h"

class CFDTreeCtrl;
class DTDElement;
class DTDItem;
class DTDTree;
class Hint;
class HintRule;
class HintSet;
class TCRow;

// One layout range that a run tagged into an item.
class AppliedTag {
 public:
  AppliedTag(long box, char** text, long start, long end, XMLItem* item)
      : mBox(box), mText(text), mStart(start), mEnd(end), mItem(item) {}
  long GetBoxID() const { return mBox; }
  char** GetFEHndl() const { return mText; }
  long GetStart() const { return mStart; }
  long GetEnd() const { return mEnd; }
  void SetEnd(long end) { mEnd = end; }
  XMLItem* GetXMLItem() const { return mItem; }

 private:
  long mBox;
  char** mText;  // the host's, not owned
  long mStart, mEnd;
  XMLItem* mItem;
};

// The run's progress window; the percent shown is value × 100 / maximum.
class AssistTagProgress : public ProgressDialog {
 public:
  AssistTagProgress() = default;
  ~AssistTagProgress() override = default;
  uint8_t UpdateDialog(fdlgid* dialog) override;
  fdlgid createProgressDialog() override;

  long ProgressWAP(fdwapparamrec* rec);
  // The host's bar holds 16-bit values: larger maxima are scaled to 32767.
  void SetState(long value, long maximum);
  static void ShowIncompleteAlert();
  void RequestStop() { mStopRequested = 1; }
  uint8_t IsRequestStop() const { return mStopRequested; }
  long GetMaximum() const { return mMaximum; }
  long GetValue() const { return mValue; }
  long GetPercent() const { return mPercent; }

 private:
  long mMaximum = 100;
  long mValue = 0;
  long mPercent = -1;
  uint8_t mStopRequested = 0;
};

class AssistTagMgr : public ArrayOfPtrsTo<AppliedTag>, public WAPCB {
 public:
  // Thrown (by value) to end the run; only kStop is used.
  enum ResultCode : uint8_t { kStop = 3 };

  class RuleMatch {
   public:
    RuleMatch(Hint* hint, HintRule* rule) : mHint(hint), mRule(rule) {}
    DTDElement* GetDTDElement() const;
    HintRule* GetHintRule() const { return mRule; }
    Hint* GetHint() const { return mHint; }
    bool operator==(const RuleMatch& other) const { return mHint == other.mHint && mRule == other.mRule; }

   private:
    Hint* mHint;
    HintRule* mRule;
  };

  // One level of a candidate's chain of elements to create; a null element
  // stands for #PCDATA.
  class IntermediateParent {
   public:
    explicit IntermediateParent(const InsertionData& data) : mData(data) {}
    InsertionData& GetInsertionData() { return mData; }

   private:
    InsertionData mData;
  };

  // One possible way to tag the run: reuse an empty item, or insert the chain
  // of parents (the target last) at a position.
  class TagCandidate {
   public:
    TagCandidate(XMLItem* reuse, HintRule* rule);
    TagCandidate(const InsertionData& data, ArrayOfPtrsTo<IntermediateParent>& parents, HintRule* rule,
                 InsertTagDialog* position);
    TagCandidate(const TagCandidate& other);
    TagCandidate& operator=(const TagCandidate&) = delete;
    ~TagCandidate();

    // The element definitions from the root down to where the target goes;
    // computed on first use.
    ArrayOfPtrsTo<DTDElement>* GetInsertPath();
    static void GetXMLPath(ArrayOfPtrsTo<DTDElement>* path, XMLItem* item);
    bool SameInsertPath(TagCandidate* other);
    bool IsTaggingRuleConflict(TagCandidate* other);
    // Whether a candidate whose target is `element` conflicts with this one.
    bool ConflictsWith(DTDElement* element) const;

    HintRule* GetHintRule() const { return mRule; }
    XMLItem* GetReuseXMLItem() const { return mReuse; }
    void SetReuseXMLItem(XMLItem* item) { mReuse = item; }
    InsertTagDialog* GetInsertTagDialog() const { return mPosition; }
    InsertionData& GetInsertionData() { return mData; }
    ArrayOfPtrsTo<IntermediateParent>* GetIntermediateParentsList() { return &mParents; }
    // The manager's count of the empty-item walk that found a reuse
    // candidate (0: none; copies do not keep it).
    uint64_t GetFoundIn() const { return mFoundIn; }
    void SetFoundIn(uint64_t walk) { mFoundIn = walk; }

   private:
    DTDElement* TargetElement() const;

    InsertionData mData;
    ArrayOfPtrsTo<IntermediateParent> mParents;
    HintRule* mRule;
    XMLItem* mReuse = nullptr;
    InsertTagDialog* mPosition = nullptr;  // not owned
    ArrayOfPtrsTo<DTDElement>* mInsertPath = nullptr;
    uint64_t mFoundIn = 0;
  };

  // Installed as the workspace's callbacks for the run: completes a new
  // element down the candidate's chain, with the children the DTD requires.
  class RequiredSubtreeCallback : public Doc::Callbacks {
   public:
    RequiredSubtreeCallback() = default;
    ~RequiredSubtreeCallback() override = default;
    uint8_t AddRequiredSubtree(XMLTree* tree, XMLItem* item) override;
    void TagAdded(XMLTree* tree, XMLItem* item) override;

    void SetTagCandidate(TagCandidate* c) { mCandidate = c; }
    void SetDTDTree(DTDTree* t) { mDTD = t; }
    XMLItem* GetNewXMLTag() const { return mNewTag; }
    uint8_t HasFailed() const { return mFailed; }

    void AddRequiredGroupElements(XMLItem* parent, DTDItem* first, short connection, long level);
    void AddContentParticle(XMLItem* parent, DTDItem* particle, long level, uint8_t lastLevel);

   private:
    InsertionData* ChainEntry(long level) const;
    bool IsLastLevel(long level) const;
    XMLItem* NewChild(XMLItem* parent, DTDItem* particle);

    XMLTree* mTree = nullptr;
    TagCandidate* mCandidate = nullptr;  // not owned
    XMLItem* mNewTag = nullptr;
    DTDTree* mDTD = nullptr;
    short mDepth = 0;
    uint8_t mFailed = 0;
  };

  explicit AssistTagMgr(Doc* doc);
  AssistTagMgr(const AssistTagMgr&) = delete;
  AssistTagMgr& operator=(const AssistTagMgr&) = delete;
  ~AssistTagMgr() override;

  XMLItem* CheckPreviousTag(long box, unsigned long charStyle, unsigned long paraStyle);
  uint8_t SameRuleMatchesAgain(long box, unsigned long charStyle, unsigned long paraStyle);
  long CalcRuleMatches(long box, unsigned long charStyle, unsigned long paraStyle);
  HintRule* FindRuleMatch(DTDItem* item);
  void CalcTagCandidates(TCRow* row, XMLItem* startItem, long box, long start, long end, uint8_t startsParagraph);
  TagCandidate* GetSelectedTagCandidate(CFDTreeCtrl* tree);
  XMLItem* InsertSelectedTag(TagCandidate* candidate, CFDTreeCtrl& tree);

  void AddAppliedTag(long box, char** text, long start, long end, XMLItem* item);
  void ModLastAppTagEnd(long end);
  void CutTag();
  void DontAppendToLastXML() { mAppendToLast = 0; }

  void StartProgressDialog(long delay, long steps);
  void UpdateProgressBar(long value, long maximum);
  uint8_t IsUserAbort() const { return mProgress.IsUserAbort(); }
  void RequestStop() { mProgress.RequestStop(); }
  uint8_t IsRequestStop() const { return mProgress.IsRequestStop(); }

  // The conflict dialog.
  long AssTagConflictWAP(fdwapparamrec* rec);
  void PrepareTagCandidateList(long listItem);
  void DisplayTagCandidateDesc(long row);
  uint8_t AlreadyPresent(long listItem, TagCandidate* candidate);
  void PrepareDescription(TagCandidate* candidate, U16String& out);
  void CalcTagCandidateDescString(XMLItem* item, U16String& out);
  void CalcTagCandidateDescString(TagCandidate* candidate, U16String& out);
  void ShowConflictContent();

  // What the run reads and tests look at.
  ArrayOfPtrsTo<TagCandidate>& GetTagCandidates() { return mCandidates; }
  ArrayOfPtrsTo<RuleMatch>& GetRuleMatches() { return mRuleMatches; }
  RequiredSubtreeCallback& GetRequiredSubtreeCallback() { return mCallback; }
  AssistTagProgress& GetProgress() { return mProgress; }
  XMLItem* GetLastXMLItem() const { return mLastItem; }
  AppliedTag* GetLastAppliedTag() const { return mLastAppliedTag; }
  TagCandidate* GetPreviousCandidate() const { return mPreviousCandidate; }
  uint8_t GetAppendToLast() const { return mAppendToLast; }
  uint8_t GetCut() const { return mCut; }
  uint8_t GetNeverAsk() const { return mNeverAsk; }
  uint8_t GetAskInsertPos() const { return mAskInsertPos; }
  uint8_t GetAskMultPath() const { return mAskMultPath; }
  uint8_t GetAskOnRuleConflict() const { return mAskOnRuleConflict; }

  static U16String sPCDATA_STR;
  static U16String sPAREN_PCDATA_STR;
  static const uint8_t sXPATH_SELFDESCSTR[14];

  // Links every applied tag's range to its item, last to first; the map
  // gives each text box's placeholders found before the run.
  using PHPosMap = std::map<long, const PHInterface::PosVector*>;
  void InsertAppTagsInfo(const PHPosMap& placeholders);
  // Whether [start, end) is one of the placeholders (id set), or starts just
  // inside one and reaches its end or beyond (startsInside set).
  static void PlaceholderExists(const std::vector<PHInterface::PHPosInfoRec>* placeholders, long start, long end,
                                unsigned long& placeholderId, unsigned char& startsInside);

  // The run's undo data learns the workspace's index and the item's state
  // after its tagging (a reused item also its flags before).
  static void UpdateAssTagUndoDataTags(XMLItem*& item, XMLItem::FLAGS& oldFlags, long& workspaceIndex);

 private:
  // A position of the search, below an item or after it. A search visits
  // every sibling but keeps few of them, so the position's dialog is made
  // only when a candidate there is kept; its list comes from mLists.
  struct Place {
    uint8_t kind;
    TCRow* row;
    XMLItem* item;
    int32_t list = -1;  // into mLists, found when first read
    InsertTagDialog* dialog = nullptr;
  };
  struct SelectionKeyHash {
    size_t operator()(const InsertTagDialog::SelectionKey& k) const;
  };
  struct CachedList {
    std::vector<InsertionData> entries;
    // The entries that can give a candidate with the search's rule matches
    // (the others neither have a rule nor expand): made once per search.
    std::vector<int32_t> active;
    uint64_t activeFor = 0;
  };

  uint8_t CheckInsertChild(TCRow* row, XMLItem* item, uint8_t startsParagraph);
  uint8_t CheckInsertAfter(TCRow* row, XMLItem* item, uint8_t startsParagraph);
  int32_t ListFor(uint8_t kind, XMLItem* item);
  InsertTagDialog* DialogOf(Place& place);
  void CheckInsertSelectionList(Place& place, uint8_t startsParagraph, XMLItem* afterItem);
  void CalcChildTagCandidates(Place& place, DTDElement* element, ArrayOfPtrsTo<IntermediateParent>& parents,
                              uint8_t startsParagraph);
  void AddTagCandidate(Place& place, DTDItem* item, ArrayOfPtrsTo<IntermediateParent>& parents,
                       uint8_t startsParagraph, uint8_t tagType);
  // CheckCandidateForAdd's answer for the inserting candidate these would
  // make, without making it (most are refused).
  bool InsertionRefused(const Place& place, ArrayOfPtrsTo<IntermediateParent>& parents, const InsertionData& data,
                        DTDItem* item);
  // Whether no position can add a candidate any more in this search.
  bool Settled();
  // Whether no entry of any selection list expands into deeper candidates.
  bool ExpansionFree();
  // Whether every content model root and leaf has its validity worked out,
  // so that making a selection list changes none of those answers.
  bool ValidityKnown();
  void CheckEmptyTags(XMLItem* item, XMLItem* stopItem);
  void EmptyTagsFrom(XMLItem* item, XMLItem* stopItem);
  uint8_t CheckCandidateForAdd(TagCandidate* candidate, DTDItem* item);
  void AddToCandidatesList(TagCandidate* candidate);
  void SearchFrom(TCRow* row, XMLItem* startItem, uint8_t startsParagraph);
  // Whether the search under way has nothing left to change. Once it is
  // settled, the rest of its walk can only let an earlier empty sibling of
  // the one listed candidate's item replace it; when that is the whole of
  // it, the replacement is made here and the walk ends.
  bool Finished();
  bool FinishSettled();
  // The earliest item Finished's replacement can be (null when none).
  XMLItem* EarliestReplacement(XMLItem* listed);
  static void ClearMarks(XMLItem* item);
  // Marks an item for the search under way; the search clears the marks
  // it made, not the whole tree, so that a run costs what it walks.
  void Mark(XMLItem* item, bool second);
  void ClearSearchMarks();
  // Whether the candidate list owns the previous candidate.
  bool PreviousListed();

  Doc* mDoc;
  HintSet* mHintSet;
  uint8_t mAskInsertPos, mAskMultPath, mAskOnRuleConflict, mNeverAsk;
  TCRow* mRow;
  XMLItem* mItem;
  ArrayOfPtrsTo<InsertTagDialog> mPositions{1};
  uint8_t mRecalcRuleMatches = 1;
  ArrayOfPtrsTo<RuleMatch> mRuleMatches{1};
  ArrayOfPtrsTo<TagCandidate> mCandidates{1};
  RequiredSubtreeCallback mCallback;
  uint8_t mAppendToLast = 1, mCut = 0;
  XMLItem* mLastItem = nullptr;
  TagCandidate* mPreviousCandidate = nullptr;
  AppliedTag* mLastAppliedTag = nullptr;
  long mBox = 0, mStart = 0, mEnd = 0;
  AssistTagProgress mProgress;
  // Selection lists by key; their DTD pointers are those of the DTD with
  // serial mListsDTD and are dropped with it.
  std::unordered_map<InsertTagDialog::SelectionKey, int32_t, SelectionKeyHash> mListIndex;
  std::vector<CachedList> mLists;
  uint64_t mListsDTD = 0;
  int8_t mExpansionFree = -1;  // unknown
  uint8_t mValidityKnown = 0;
  uint64_t mValidityAskedIn = 0;
  uint64_t mSearch = 0;
  uint64_t mEmptyWalk = 0;
  // Settled's answer for the candidate list as it was at change mListChanges.
  uint64_t mListChanges = 0, mSettledAt = 0;
  uint8_t mSettled = 0;
  uint8_t mLastWalk = 0;
  std::vector<XMLItem*> mMarked;  // items the search under way marked
  // Whether the search's walk reaches every item below the start item
  // (the first position lies below it and is walked).
  XMLItem* mSearchStart = nullptr;
  uint8_t mWalksStartSubtree = 0;
  uint8_t mFinished = 0;
  uint64_t mUnfinishedAt = ~uint64_t(0);  // list change Finished last refused at
  // The empty children of an item that may hold content, by their element
  // definition, in order, with every child's position; kept while the tree
  // is not edited (gXMLTreeEdits), since every search asks again.
  struct EmptyChildren {
    std::unordered_map<const XMLItem*, int32_t> position;
    std::unordered_map<const DTDElement*, std::vector<XMLItem*>> byElement;
    std::unordered_map<const DTDElement*, size_t> firstUnfilled;
  };
  std::unordered_map<const XMLItem*, EmptyChildren> mEmptyChildren;
  uint64_t mEmptyChildrenEdits = 0;
  ArrayOfPtrsTo<IntermediateParent> mParents{1};
  std::vector<DTDElement*> mProbePath;
};
