// Link stand-ins for the assisted-tagging manager until its own sources land.
#include "xmlweave/AssistTagMgr.h"

AssistTagMgr::AssistTagMgr(Doc* doc) : ArrayOfPtrsTo<AppliedTag>(1), mDoc(doc) {}
AssistTagMgr::~AssistTagMgr() = default;
// Null and 0 are the answers for "nothing found" here, so callers have to cope with a missing
// previous tag, rule match or candidate.
XMLItem* AssistTagMgr::CheckPreviousTag(long, unsigned long, unsigned long) { return nullptr; }
long AssistTagMgr::CalcRuleMatches(long, unsigned long, unsigned long) { return 0; }
void AssistTagMgr::CalcTagCandidates(TCRow*, XMLItem*, long, long, long, unsigned char) {}
AssistTagMgr::TagCandidate* AssistTagMgr::GetSelectedTagCandidate(CFDTreeCtrl*) { return nullptr; }
XMLItem* AssistTagMgr::InsertSelectedTag(TagCandidate*, CFDTreeCtrl&) { return nullptr; }
// Unlike the methods around it this one does change state: it allocates a record of the tagged
// range and appends it to the array the class derives from.
void AssistTagMgr::AddAppliedTag(long box, char** text, long start, long end, XMLItem* item) {
  AddArrayItem(new AppliedTag(box, text, start, end, item));
}
void AssistTagMgr::ModLastAppTagEnd(long) {}
void AssistTagMgr::CutTag() {}
void AssistTagMgr::DontAppendToLastXML() {}
void AssistTagMgr::StartProgressDialog(long, long) {}
void AssistTagMgr::UpdateProgressBar(long, long) {}
// Zero means no abort, so work that polls this or IsRequestStop runs to its end.
unsigned char AssistTagMgr::IsUserAbort() { return 0; }
void AssistTagMgr::RequestStop() {}
unsigned char AssistTagMgr::IsRequestStop() { return 0; }
void AssistTagMgr::ShowIncompleteAlert() {}
