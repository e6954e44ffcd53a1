// Assisted tagging of a drop: the boxes of the dropped content, their text
// cut into runs at every change of character or paragraph style, each run
// tagged by the workspace's rules, the tagged ranges linked at the end and
// the whole run recorded as one workspace action.
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "carbonlite/Events.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "xmlweave/AssistTagMgr.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/CurrentBox.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/TagBox.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/Undo.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientParams.h"

namespace {

enum : int16_t { kErrForeignPlaceholder = 32, kErrNothingToTag = 39 };
// Compared with two host answers: the content from adinfo_960 and the kind from adadbox_2494. The
// group value below is compared only with the latter.
constexpr int32_t kTextBox = 3, kPictureBox = 4;
constexpr uint8_t kGroupKind = 2;
// kMenuList and kDoneAlert are bases; langid is added to both where they are used.
constexpr int16_t kMenuList = 21000, kDoneString = 58, kDoneAlert = 26400;
constexpr uint16_t kMouseUp = 2;
constexpr int16_t kOutOfMemory = -108;

// A rule set with at least one rule that says something.
bool HasRules(HintSet* set) {
  if (!set) return false;
  for (int32_t h = 0; h < set->CountArrayItems(); ++h) {
    Hint* hint = set->GetAt(h);
    for (int32_t r = 0; hint && r < hint->CountArrayItems(); ++r)
      if (HintRule* rule = hint->GetAt(r); rule && !rule->IsEmpty()) return true;
  }
  return false;
}

// A copy of the host's run records of a text box (the host keeps its own).
Handle CopyOfRuns(int32_t box, bool paragraphs, unsigned long& count) {
  // Cleared first, so a null result comes with a count of 0 and the box is later walked as having
  // no records of that sort.
  count = 0;
  int32_t n = 0;
  Handle host = nullptr;
  if ((paragraphs ? adgetfepstuff(box, &n, &host) : adgetfetstuff(box, &n, &host)) != 0 || !host || n <= 0)
    return nullptr;
  // Records are 8 bytes each, and the handle's real size limits the count the host gave: for n = 5
  // and a handle of 36 bytes, min(40, 36) is cut to 32, which gives 4 whole records.
  const Size bytes = std::min<Size>(Size(n) * 8, GetHandleSize(host)) / 8 * 8;
  Handle copy = NewHandle(bytes);
  if (!copy) throw KorlanErr(int16_t(MemError() ? MemError() : memFullErr));
  // The host handle is dereferenced only here, after NewHandle, since an allocation may move
  // relocatable blocks.
  std::memcpy(*copy, *host, size_t(bytes));
  count = static_cast<unsigned long>(bytes / 8);
  return copy;
}

// An index past the end counts as length 0, so SplitTagRuns can add the next record's length
// without testing whether there is one.
long RecordsLength(const txtrec* records, unsigned long n, unsigned long i) {
  return i < n ? long(records[i].length) : 0;
}
long RecordsLength(const pararec* records, unsigned long n, unsigned long i) {
  return i < n ? long(records[i].length) : 0;
}

// Clearing the variable makes a second call harmless. AssTag1Run depends on this: it frees its
// handles before throwing and its outer catch frees them again.
void FreeHandle(Handle& h) {
  if (h) DisposeHandle(h);
  h = nullptr;
}

// The state of one run that lives in Doc's statics: set up once the boxes
// are known, taken down on every way out.
class RunState {
 public:
  RunState() = default;
  // End deletes the vectors in placeholders, so a copy would delete them twice.
  RunState(const RunState&) = delete;
  RunState& operator=(const RunState&) = delete;
  ~RunState() { End(); }
  void Begin() {
    Doc::SetWorkspaceAction(1);
    Doc::GetXmlIdXmlItemMapper()->clear();
    auto data = std::make_unique<WorkspaceActionUndoData>();
    data->SetReusedItems(new std::vector<XmlItemReuseData*>);
    data->SetNewNodes(new std::vector<XmlNode*>);
    data->SetWorkspaceAction(1);
    Doc::SetWorkspaceUndoData(data.release());
    // Set last, so if a step above throws, End does not go looking for undo data that was never
    // handed to Doc.
    mBegun = true;
  }
  // The action undo record takes the data over when it holds anything.
  // The compound step closes also when the run failed before its state
  // was set up.
  void End() {
    // DoAssistedTagging calls End itself and the destructor calls it again; the flag turns the
    // second call into a no-op.
    if (mEnded) return;
    mEnded = true;
    if (mBegun) {
      WorkspaceActionUndoData* data = Doc::GetWorkspaceUndoData();
      // Doc gives up its pointer before the data is passed on or deleted, so it is not left
      // pointing at an object that has gone.
      Doc::SetWorkspaceUndoData(nullptr);
      if (data) {
        const bool any = (data->GetReusedItems() && !data->GetReusedItems()->empty()) ||
                         (data->GetNewNodes() && !data->GetNewNodes()->empty());
        if (any)
          new CWorkspaceActionUndo(data);  // the host keeps it
        else
          delete data;
      }
    }
    mStep.EndUndo();
    for (PHInterface::PosVector* v : placeholders) delete v;
    placeholders.clear();
    map.clear();
    Doc::GetXmlIdXmlItemMapper()->clear();
    Doc::SetWorkspaceAction(0);
  }
  // This vector owns the position lists; map holds the same pointers keyed by box id for
  // InsertAppTagsInfo. End deletes them through this vector, so the map can be used only before
  // End. If one box is entered twice, the map keeps the later list and both are still freed.
  std::vector<PHInterface::PosVector*> placeholders;
  AssistTagMgr::PHPosMap map;

 private:
  bool mBegun = false, mEnded = false;
  CUndo mStep{2, CUndo::kCompoundStep, nullptr, 0};
};

}  // namespace

// Selects the article that DoAssistedTagging walks for kVFLArticle, so it must be set before such
// a drop.
long TagBoxList::articlePos = 0;

// Starts the list's own cursor again, and GetNext(boxContent) carries on from it. Two such walks
// over one list therefore cannot be nested.
TagBox* TagBoxList::GetFirst(long boxContent) {
  for (TagBox* b = GetFirst(); b; b = GetNext())
    if (ad::adinfo_960(int32_t(b->GetBoxID())) == boxContent) return b;
  return nullptr;
}

TagBox* TagBoxList::GetNext(long boxContent) {
  for (TagBox* b = GetNext(); b; b = GetNext())
    if (ad::adinfo_960(int32_t(b->GetBoxID())) == boxContent) return b;
  return nullptr;
}

void TagBoxList::AddBox(long box, char** text, long start, long end, unsigned long characterRuns,
                        unsigned long paragraphRuns, txtrec** characterRecords, pararec** paragraphRecords) {
  AddArrayItem(new TagBox(box, text, start, end, characterRuns, paragraphRuns, characterRecords, paragraphRecords));
}

// A box that is not text gets an entry with no text, no records and the range 0 to 0. For a text
// box the range is the host's current selection, unless wholeBox widens it to the full length.
void AddBox_to_TagBoxList(long box, TagBoxList* list, unsigned char wholeBox) {
  if (ad::adinfo_960(int32_t(box)) != kTextBox) {
    list->AddBox(box, nullptr, 0, 0, 0, 0, nullptr, nullptr);
    return;
  }
  Handle text = nullptr;
  int32_t start = 0, end = 0, length = 0;
  ad::adgetsettext_849(int32_t(box), &text, &start, &end, &length);
  if (wholeBox) start = 0, end = length;
  unsigned long characterRuns = 0, paragraphRuns = 0;
  Handle characters = CopyOfRuns(int32_t(box), false, characterRuns);
  Handle paragraphs = nullptr;
  try {
    paragraphs = CopyOfRuns(int32_t(box), true, paragraphRuns);
  } catch (...) {
    // The character copy belongs to no TagBox yet, so it has to be freed here when copying the
    // paragraph records throws.
    FreeHandle(characters);
    throw;
  }
  list->AddBox(box, text, start, end, characterRuns, paragraphRuns, reinterpret_cast<txtrec**>(characters),
               reinterpret_cast<pararec**>(paragraphs));
}

// Adds the usable boxes of a group, last member first, and descends into nested groups. found is
// only ever set to 1, so the caller must clear it beforehand. Text boxes are taken whole whatever
// wholeBox says.
void AddGroup_to_TagBoxList(long group, TagBoxList* list, unsigned char wholeBox, unsigned char* found) {
  Handle members = nullptr;
  if (ad::adgroup_889(int32_t(group), &members) != 0 || !members) return;
  std::vector<int32_t> boxes(size_t(GetHandleSize(members)) / sizeof(int32_t));
  if (!boxes.empty()) std::memcpy(boxes.data(), *members, boxes.size() * sizeof(int32_t));
  // The member list is ours to dispose, and is released before the recursion because the ids have
  // been copied out.
  DisposeHandle(members);
  // Boxes of one chain share one story, tagged once.
  std::vector<int32_t> stories;
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
    const int32_t box = *it;
    uint8_t kind = 0, sub = 0;
    ad::adadbox_2494(box, &kind, &sub);
    if (kind == kGroupKind) {
      AddGroup_to_TagBoxList(box, list, wholeBox, found);
    } else if (kind == kTextBox) {
      Handle text = nullptr;
      int32_t length = 0;
      ad::adgetsettext_849(box, &text, nullptr, nullptr, &length);
      // Text that may not be tagged is passed over silently inside a group, while
      // DoAssistedTagging reports an error for it when it is in the list itself.
      if (!Doc::OkToTagText(text, 0, length)) continue;
      const int32_t story = ad::adtext_4796(text);
      if (std::find(stories.begin(), stories.end(), story) != stories.end() || !BoxHasContent(box)) continue;
      // The story is noted only once one of its boxes is accepted, so an empty box met first does
      // not keep the rest of its chain out.
      stories.push_back(story);
      AddBox_to_TagBoxList(box, list, 1);
      if (found) *found = 1;
    } else if (kind == kPictureBox) {
      const long b = box;
      if (!BoxHasContent(box) || !Doc::OkToTagPicture(b)) continue;
      AddBox_to_TagBoxList(box, list, wholeBox);
      if (found) *found = 1;
    }
  }
}

// Walks both record lists side by side and cuts at whichever record ends first. Character lengths
// 4 and 6 with paragraph lengths 7 and 3 give the segments 0-4, 4-7 and 7-10; for the range 2 to 8
// the runs tagged are 2-4, 4-7 and 7-8. progress gets the number of records finished by each
// segment, here 1, 1 and 2, which add up to the four records.
void SplitTagRuns(const txtrec* characterRecords, unsigned long characterRuns, const pararec* paragraphRecords,
                  unsigned long paragraphRuns, long rangeStart, long rangeEnd, const PHInterface::PosVector* placeholders,
                  const std::function<void(const TagRun&)>& tag, const std::function<void(long passed)>& progress) {
  unsigned long ti = 0, pi = 0;
  long segmentStart = 0;
  long textEnd = RecordsLength(characterRecords, characterRuns, 0);
  long paraEnd = RecordsLength(paragraphRecords, paragraphRuns, 0);
  unsigned char startsParagraph = 1;
  while ((ti < characterRuns || pi < paragraphRuns) && segmentStart <= rangeEnd) {
    // Records whose lengths do not add up to the same total must not keep
    // the walk on one spot: a list that has ended no longer cuts.
    const long tEnd = ti < characterRuns ? textEnd : LONG_MAX;
    const long pEnd = pi < paragraphRuns ? paraEnd : LONG_MAX;
    // The indexes are kept before they advance, because the styles of this segment are those of
    // the records that were current when it began.
    const unsigned long currentText = ti, currentPara = pi;
    long segmentEnd = 0, passed = 0;
    unsigned char endsParagraph = 0;
    if (tEnd > pEnd) {
      segmentEnd = pEnd;
      ++pi;
      paraEnd += RecordsLength(paragraphRecords, paragraphRuns, pi);
      endsParagraph = 1;
      passed = 1;
    } else if (tEnd < pEnd) {
      segmentEnd = tEnd;
      ++ti;
      textEnd += RecordsLength(characterRecords, characterRuns, ti);
      passed = 1;
    } else {
      segmentEnd = tEnd;
      ++ti;
      ++pi;
      textEnd += RecordsLength(characterRecords, characterRuns, ti);
      paraEnd += RecordsLength(paragraphRecords, paragraphRuns, pi);
      endsParagraph = 1;
      passed = 2;
    }
    // The first test also accepts an empty range, with start equal to end, that lies within a
    // segment. Its run has no characters, and AssTag1Run returns 0 when the content it fetches is
    // empty.
    const bool meets = (segmentStart <= rangeStart && rangeStart < segmentEnd) ||
                       (rangeStart <= segmentStart && segmentEnd <= rangeEnd) ||
                       (segmentStart < rangeEnd && rangeEnd <= segmentEnd);
    // Records of length 0 yield no run, but they still advance the walk and count as progress. The
    // paragraph flags describe the whole segment, even where the range clips it.
    if (segmentEnd > segmentStart && meets) {
      TagRun run{std::max(rangeStart, segmentStart), std::min(rangeEnd, segmentEnd),
                 currentText < characterRuns ? static_cast<unsigned long>(characterRecords[currentText].style) : 0UL,
                 currentPara < paragraphRuns ? static_cast<unsigned long>(paragraphRecords[currentPara].style) : 0UL,
                 startsParagraph, endsParagraph};
      bool marker = false;
      // A run of one character that sits at either end of a placeholder is its marker, not
      // content, and is left untagged.
      if (run.end - run.start == 1 && placeholders)
        for (const PHInterface::PHPosInfoRec& p : *placeholders)
          if (p.start == run.start || p.end == run.end) marker = true;
      if (!marker) tag(run);
    }
    segmentStart = segmentEnd;
    // A new paragraph begins only where a paragraph record has just ended; a cut made by a change
    // of character style alone leaves this 0.
    startsParagraph = endsParagraph;
    if (progress) progress(passed);
  }
}

// Relates a range to the placeholders, whose first and last characters are markers. With a
// placeholder at 10 to 20, the ranges 11 to 19 and 10 to 20 both give its id; 11 to 20 or further
// sets startsInside; 11 to 15 gives neither. 0xFFFFFFFF means no placeholder. The first one that
// begins right before the range decides, and the search stops there.
void AssistTagMgr::PlaceholderExists(const std::vector<PHInterface::PHPosInfoRec>* placeholders, long start, long end,
                                     unsigned long& placeholderId, unsigned char& startsInside) {
  placeholderId = 0xFFFFFFFFUL;
  startsInside = 0;
  if (!placeholders) return;
  const auto s = static_cast<unsigned long>(start), e = static_cast<unsigned long>(end);
  for (const PHInterface::PHPosInfoRec& p : *placeholders) {
    const auto ps = static_cast<unsigned long>(p.start), pe = static_cast<unsigned long>(p.end);
    if (s == ps + 1) {
      if (e == pe - 1)
        placeholderId = p.id;
      else if (e >= pe)
        startsInside = 1;
      return;
    }
    if (s == ps && e == pe) {
      placeholderId = p.id;
      return;
    }
  }
}

// Links the ranges collected by AddAppliedTag to their XML items, from the last to the first. It
// must run while the workspace action is still 1 and the position lists are alive, which means
// before RunState::End. It leaves the last box it visited current; DoAssistedTagging restores the
// earlier one.
void AssistTagMgr::InsertAppTagsInfo(const PHPosMap& placeholders) {
  int16_t layout = -1;
  ad::addoc_507(&layout);
  int32_t current = 0;
  ad::adbox_217(&current);
  // Remembered so that neighbouring tags in the same box do not make it current again each time.
  long madeCurrent = current;
  for (int32_t i = CountArrayItems() - 1; i >= 0; --i) {
    AppliedTag* tag = GetAt(i);
    if (!tag) continue;
    const long box = tag->GetBoxID();
    if (box != madeCurrent) {
      CurrentBox::SetBoxCur(box);
      madeCurrent = box;
    }
    // Picture boxes were linked while they were tagged.
    if (ad::admaster_4682(int32_t(box), 1) || !(ad::adinfo_957(int32_t(box)) & 0xFF)) continue;
    unsigned long id = 0xFFFFFFFFUL;
    long workspaceIndex = -1;
    XMLItem* item = tag->GetXMLItem();
    // Copied before the link flags change below, since the undo data needs the state the item had
    // before.
    XMLItem::FLAGS flags = *item->GetFlags();
    long s = tag->GetStart();
    const long end = tag->GetEnd();
    auto found = placeholders.find(box);
    if (found != placeholders.end() && found->second && !found->second->empty()) {
      // A range that starts just inside a placeholder may belong to one
      // that begins further back; never below the story's start.
      for (;;) {
        unsigned char startsInside = 0;
        PlaceholderExists(found->second, s, end, id, startsInside);
        if (!startsInside || s == 0) break;
        // With placeholders at 10 to 30 and 11 to 20, a range of 12 to 30 starts just inside the
        // second, so s becomes 11; that is just inside the first, so s becomes 10, where 10 to 30
        // matches exactly and gives its id. The lowered start is the one that gets linked.
        --s;
      }
    }
    if (DynamicContent::InsertDCInfo(mDoc, item, layout, box, s, end, 0, &workspaceIndex, id, 0)) {
      item->SetContentLink(true);
      item->SetBrokenLink(false);
      DynamicContent::MarkedProjectAsLinked();
      // workspaceIndex is filled by the insertion above, so the undo entry can be updated only
      // after it has succeeded.
      if (Doc::GetWorkspaceAction() == 1) UpdateAssTagUndoDataTags(item, flags, workspaceIndex);
    }
  }
}

// --- the run -------------------------------------------------------------------------

unsigned char Doc::AssTag1Run(AssistTagMgr* manager, unsigned long characterStyle, unsigned long paragraphStyle,
                              long box, char** boxText, long start, long end, unsigned char startsParagraph,
                              unsigned char endsParagraph, XMLItem* item, TCRow* row) {
  // Tags one run and returns 1, or returns 0 when the run has no text or no rule leads to an item.
  // A run that continues the previous tag is appended to that item; otherwise the rules are
  // matched, a candidate is chosen and a new item is inserted. A null boxText means a picture box,
  // for which no content is fetched.
  ResponseOnIdle();
  Handle text = nullptr, runs = nullptr;
  try {
    if (boxText) {
      text = NewHandle(0);
      runs = NewHandle(0);
      if (!text || !runs) throw KorlanErr(int16_t(MemError() ? MemError() : memFullErr));
      try {
        // An error code and a KorlanErr thrown by the call end up the same way: the reserve is
        // released and the caller sees kOutOfMemory.
        if (const long e = DynamicContent::GetBoxContent(box, start, end, text, 0, runs)) throw KorlanErr(int16_t(e));
      } catch (const KorlanErr&) {
        FreeHandle(text);
        FreeHandle(runs);
        MainAD::ReleaseReservedMemory();
        throw KorlanErr(kOutOfMemory);
      }
      if (GetHandleSize(text) == 0) {
        FreeHandle(text);
        FreeHandle(runs);
        return 0;
      }
      // An empty run list is passed on as null rather than as an empty handle.
      if (GetHandleSize(runs) == 0) FreeHandle(runs);
    }
    if (XMLItem* previous = manager->CheckPreviousTag(box, characterStyle, paragraphStyle)) {
      previous->AppendTag(text, 1, runs);
      // AppendTag has taken over both handles; clearing them keeps the catch at the end from
      // disposing them.
      text = runs = nullptr;
      SetAbbreviateContent(previous);
      ContentDirty();
      // The last applied range is lengthened instead of a new one being added, so runs 0-4 and 4-7
      // in one item are linked later as the single range 0-7.
      manager->ModLastAppTagEnd(end);
    } else {
      XMLItem* target = nullptr;
      if (manager->CalcRuleMatches(box, characterStyle, paragraphStyle) != 0) {
        manager->CalcTagCandidates(row, item, box, start, end, startsParagraph);
        try {
          AssistTagMgr::TagCandidate* candidate = manager->GetSelectedTagCandidate(treeCtrl);
          if (candidate && treeCtrl) target = manager->InsertSelectedTag(candidate, *treeCtrl);
        } catch (AssistTagMgr::ResultCode) {
          // The request makes DoAssistedTagging return 0 even if earlier runs were tagged.
          manager->RequestStop();
          throw;
        }
      }
      if (!target) {
        // Keeps a later run from being joined to the item before this untagged stretch.
        manager->DontAppendToLastXML();
        FreeHandle(text);
        FreeHandle(runs);
        return 0;
      }
      if (boxText) {
        target->AppendTag(text, 1, runs);
        text = runs = nullptr;
      } else {
        // The picture command tags the host's current box.
        int32_t* cell = ad::adbox_216();
        // The current box is put back on both the normal and the throwing way out, because the
        // caller goes on working with the box it made current.
        const int32_t before = cell ? *cell : 0;
        if (cell) *cell = int32_t(box);
        try {
          TagCurrentPicture(target);
        } catch (...) {
          if (cell) *cell = before;
          throw;
        }
        if (cell) *cell = before;
      }
      SetAbbreviateContent(target);
      ContentDirty();
      manager->AddAppliedTag(box, boxText, start, end, target);
    }
    if (endsParagraph) manager->CutTag();
    return 1;
  } catch (...) {
    FreeHandle(text);
    FreeHandle(runs);
    throw;
  }
}

// Collects the boxes for the drop, checks them, tags them run by run, links the ranges and then
// restores the current box, tool and port. Without usable rules, or without memory for the manager
// or the list, it returns 0 and changes nothing. Failures are held in error until everything is
// restored and are then thrown as an int16_t, the only type AssTagDrop catches.
unsigned char Doc::DoAssistedTagging(XMLItem* item, TCRow* row, VFLContentType kind, unsigned char showMessages) {
  if (!HasRules(GetDocHintSet())) return 0;
  std::unique_ptr<AssistTagMgr> manager(new (std::nothrow) AssistTagMgr(this));
  std::unique_ptr<TagBoxList> list(new (std::nothrow) TagBoxList);
  if (!manager || !list) return 0;
  manager->StartProgressDialog(360, 20);

  GrafPtr port = nullptr;
  GetPort(&port);
  const int16_t tool = ad::adsystem_1886();
  int32_t currentBox = 0;
  ad::adbox_217(&currentBox);
  ad::adsystem_1890(1);

  unsigned char result = 0;
  unsigned char anyTagged = 0;
  int16_t error = 0;
  {
    RunState state;
    try {
      unsigned char found = 0;
      int32_t box = 0;
      ad::adbox_217(&box);
      switch (kind) {
        case kVFLText:
          // The only kind that uses the selection rather than the whole box, and it does not ask
          // whether the box has content.
          if (box) {
            AddBox_to_TagBoxList(box, list.get(), 0);
            found = 1;
          }
          break;
        case kVFLTextBox:
        case kVFLPictBox:
          if (box && BoxHasContent(box)) {
            AddBox_to_TagBoxList(box, list.get(), 1);
            found = 1;
          }
          break;
        case kVFLGroup:
          if (box) {
            int32_t table = 0;
            // The handle must be larger than 13 entries before entry 13 is read, so a shorter
            // function table leaves table at 0 and the walk starts from the box itself.
            if (MainAD::thisOne && MainAD::thisOne->IsTablesPresent() && gTableFuncHndl && *gTableFuncHndl &&
                GetHandleSize(reinterpret_cast<Handle>(gTableFuncHndl)) > Size(13 * sizeof(ADWord)) &&
                (*gTableFuncHndl)[13])
              reinterpret_cast<int32_t (*)(int32_t, int32_t*)>((*gTableFuncHndl)[13])(box, &table);
            AddGroup_to_TagBoxList(table ? table : box, list.get(), 1, &found);
          }
          break;
        case kVFLArticle:
          // Both entries are needed, one to count the boxes and one to fetch them; if either is
          // absent nothing is found.
          if (gArticleFunc1Hndl && *gArticleFunc1Hndl && (*gArticleFunc1Hndl)[0] && (*gArticleFunc1Hndl)[1]) {
            auto count = reinterpret_cast<int32_t (*)(int32_t)>((*gArticleFunc1Hndl)[1]);
            auto boxAt = reinterpret_cast<int32_t (*)(int32_t, int32_t)>((*gArticleFunc1Hndl)[0]);
            const int32_t n = count(int32_t(TagBoxList::articlePos));
            for (int32_t i = 0; i < n; ++i) {
              const int32_t b = boxAt(int32_t(TagBoxList::articlePos), i);
              uint8_t k = 0, sub = 0;
              ad::adadbox_2494(b, &k, &sub);
              if (k == kGroupKind) {
                AddGroup_to_TagBoxList(b, list.get(), 1, &found);
              } else if ((k == kTextBox || k == kPictureBox) && b && BoxHasContent(b)) {
                AddBox_to_TagBoxList(b, list.get(), 1);
                found = 1;
              }
            }
          }
          break;
        default: break;
      }
      if (!found) {
        if (showMessages) KorlanErr(kErrNothingToTag).GiveErr();
      } else {
        // A first pass over the text boxes, made before Begin, so that text which may not be
        // tagged stops the run before any item is created. It also adds up all character and
        // paragraph records, the same unit in which SplitTagRuns reports progress.
        long maximum = 0;
        for (TagBox* b = list->GetFirst(kTextBox); b; b = list->GetNext(kTextBox)) {
          long id = 0, start = 0, end = 0;
          char** text = nullptr;
          unsigned long nc = 0, np = 0;
          txtrec** c = nullptr;
          pararec** p = nullptr;
          b->GetInfo(id, text, start, end, nc, np, c, p);
          maximum += long(nc + np);
          if (!OkToTagText(text, start, end)) throw KorlanErr(kErrForeignPlaceholder);
        }
        state.Begin();
        long passed = 0;
        for (int32_t i = 0; i < list->CountArrayItems(); ++i) {
          TagBox* b = list->GetAt(i);
          long id = 0, start = 0, end = 0;
          char** text = nullptr;
          unsigned long nc = 0, np = 0;
          txtrec** c = nullptr;
          pararec** p = nullptr;
          b->GetInfo(id, text, start, end, nc, np, c, p);
          CurrentBox::SetBoxCur(id);
          const int32_t content = ad::adinfo_960(int32_t(id));
          if (content == kTextBox) {
            PHInterface::PosVector* found = nullptr;
            if (const int32_t e = PHInterface::FindPHInRunAndGetPHPosInfo(text, start, end, &found))
              throw KorlanErr(int16_t(e));
            if (found) {
              // Handed to state at once, so the list is freed by End even if tagging this box
              // throws.
              state.placeholders.push_back(found);
              state.map[id] = found;
            }
            SplitTagRuns(
                c ? *c : nullptr, c ? nc : 0, p ? *p : nullptr, p ? np : 0, start, end, found,
                [&](const TagRun& r) {
                  if (AssTag1Run(manager.get(), r.characterStyle, r.paragraphStyle, id, text, r.start, r.end,
                                 r.startsParagraph, r.endsParagraph, item, row))
                    anyTagged = 1;
                },
                [&](long n) {
                  passed += n;
                  manager->UpdateProgressBar(passed, maximum);
                });
          } else if (content == kPictureBox) {
            // A picture has no styles, no range and no paragraph flags, so all of them are passed
            // as 0.
            if (AssTag1Run(manager.get(), 0, 0, id, nullptr, 0, 0, 0, 0, item, row)) anyTagged = 1;
          }
          // Checked once per box, after all its runs; the throw joins the path of a stop raised
          // while tagging.
          if (manager->IsUserAbort()) {
            AssistTagProgress::ShowIncompleteAlert();
            throw AssistTagMgr::kStop;
          }
        }
        manager->InsertAppTagsInfo(state.map);
        result = 1;
      }
    } catch (AssistTagMgr::ResultCode) {
      try {
        // What was tagged before the stop remains in the tree, so its ranges are linked here too.
        // An error in doing so is recorded and does not skip the restoring below.
        manager->InsertAppTagsInfo(state.map);
      } catch (const KorlanErr& e) {
        error = KorlanErr(e).GetFolianError();
      } catch (int16_t code) {
        error = code;
      }
      result = !manager->IsUserAbort() && !manager->IsRequestStop() && anyTagged;
    } catch (const KorlanErr& e) {
      if (e.mCode == kOutOfMemory) MainAD::ReleaseReservedMemory();
      error = KorlanErr(e).GetFolianError();
    } catch (int16_t code) {
      if (code == kOutOfMemory) MainAD::ReleaseReservedMemory();
      error = code;
    }
    // Closed explicitly so that the undo record and step are finished before the manager and the
    // box list are destroyed.
    state.End();
  }
  manager.reset();
  list.reset();
  CurrentBox::SetBoxCur(currentBox);
  ad::adsystem_1890(tool);
  SetPort(port);
  if (error) throw int16_t(error);
  return result;
}

// Runs a drop between two broadcasts to the plug-ins, with text changes and tree updates switched
// off meanwhile. Both are switched on again before the first return, and an alert comes last.
void Doc::AssTagDrop(VFLContentType kind, XMLItem* item, unsigned char showMessages) {
  DynamicContent::EnableChangeText(0);
  if (treeCtrl) treeCtrl->EnableUpdates(0);
  // Other plug-ins may take the run over (code 7), and after it keep the
  // alert back or change the error (code 9).
  unsigned char handled = 0;
  {
    ClientXwsAssistTagParam before(7, this, kind, 0);
    before.mStop = 0;
    ADInterface::CallAllAd(before);
    // A plug-in that sets mStop replaces only the tagging itself; the second broadcast, the redraw
    // and the alert decision still follow, with tagged at 0.
    handled = before.mStop;
  }
  unsigned char tagged = 0;
  int16_t error = 0;
  if (!handled) {
    TCRow* row = dropRow;
    // The root row is stored in dropRow as well, so it remains the target for later drops until
    // something changes it.
    if (!row && treeCtrl) row = dropRow = treeCtrl->GetRootRow();
    try {
      tagged = DoAssistedTagging(item, row, kind, showMessages);
    } catch (int16_t code) {
      error = code;
    }
  }
  ad::adcursor_427(0);
  PostEvent(kMouseUp, 0);
  unsigned char showAlert = 1;
  {
    ClientXwsAssistTagParam after(9, this, kind, tagged);
    after.SetCbErr(error);
    ADInterface::CallAllAd(after);
    showAlert = after.GetDisplayCompletedAlert();
    // Read back after the broadcast, so a plug-in can clear an error, replace it or raise one
    // where the run had none.
    error = int16_t(after.GetCbErr());
  }
  if (treeCtrl) {
    treeCtrl->EnableUpdates(1);
    treeCtrl->Draw();
  }
  DynamicContent::EnableChangeText(1);
  // This holds back the error alert as well as the completion message.
  if (!showAlert) return;
  if (error) {
    KorlanErr(error).GiveErr();
  } else if (tagged && showMessages) {
    // Makes the preferences' resource file current for the string and the alert, and the earlier
    // one returns at the end of this branch.
    SetResourceFile scope(Preferences::GetADResFNum());
    uint8_t text[256] = {0};
    GetIndString(text, int16_t(kMenuList + langid), kDoneString);
    const auto* none = reinterpret_cast<const uint8_t*>("");
    ParamText(text, none, none, none);
    ad::aderror_624(1, int16_t(kDoneAlert + langid), reinterpret_cast<void*>(gAlertFilterRD));
    // The parameters are global to all alerts, so they are emptied to keep this text out of the
    // next one.
    ParamText(none, none, none, none);
  }
}
