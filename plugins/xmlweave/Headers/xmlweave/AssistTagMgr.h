// Assisted tagging: what the tagging commands record of an item that a run
// tags.
#pragma once

#include <map>
#include <vector>

#include "support/ArrayOfPtrsTo.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/XMLTree.h"

class CFDTreeCtrl;
class Doc;
class TCRow;

// One tagged range of a run: the box, its text handle (the host's), the
// range and the item it went into.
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
  char** mText;
  long mStart, mEnd;
  XMLItem* mItem;
};

class AssistTagMgr : public ArrayOfPtrsTo<AppliedTag> {
 public:
  // Thrown to end a run; 3 is a stop.
  struct ResultCode {
    uint8_t code = 3;
  };
  class TagCandidate;
  using PHPosMap = std::map<long, const PHInterface::PosVector*>;

  explicit AssistTagMgr(Doc* doc);
  ~AssistTagMgr() override;

  XMLItem* CheckPreviousTag(long box, unsigned long charStyle, unsigned long paraStyle);
  long CalcRuleMatches(long box, unsigned long charStyle, unsigned long paraStyle);
  void CalcTagCandidates(TCRow* row, XMLItem* startItem, long box, long start, long end, unsigned char startsParagraph);
  TagCandidate* GetSelectedTagCandidate(CFDTreeCtrl* tree);
  XMLItem* InsertSelectedTag(TagCandidate* candidate, CFDTreeCtrl& tree);
  void AddAppliedTag(long box, char** text, long start, long end, XMLItem* item);
  void ModLastAppTagEnd(long end);
  void CutTag();
  void DontAppendToLastXML();
  void StartProgressDialog(long delay, long steps);
  void UpdateProgressBar(long value, long maximum);
  unsigned char IsUserAbort();
  void RequestStop();
  unsigned char IsRequestStop();
  // The incomplete-run alert of the progress window.
  static void ShowIncompleteAlert();

  // Links every applied tag's range to its item, last to first; the map
  // gives each text box's placeholders found before the run.
  void InsertAppTagsInfo(const PHPosMap& placeholders);
  // Whether [start, end) is one of the placeholders (id set), or starts just
  // inside one and reaches its end or beyond (startsInside set).
  static void PlaceholderExists(const std::vector<PHInterface::PHPosInfoRec>* placeholders, long start, long end,
                                unsigned long& placeholderId, unsigned char& startsInside);

  // The run's undo data learns the workspace's index and the item's state
  // after its tagging (a reused item also its flags before).
  static void UpdateAssTagUndoDataTags(XMLItem*& item, XMLItem::FLAGS& oldFlags, long& workspaceIndex);

 private:
  Doc* mDoc;
};
