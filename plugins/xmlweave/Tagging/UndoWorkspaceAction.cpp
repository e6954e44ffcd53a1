// The undo record of a whole workspace action (assisted tagging, deleting
// or replacing tags): the items it removed and created, as copies put back
// into the tree and its rows, and the items it re-tagged.
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/Undo.h"

// Runs a workspace action as one compound undo step and can play it backwards and forwards.
// PerformWorkspaceAction lends a data object to Doc while the dialog inserts its tags, then either
// makes a record from it or drops it. On a restore the read stamp is checked first; after that
// DeleteTree removes listed items, InsertTree makes new ones from the stored copies, and
// UpdateTree resets items that were merely re-tagged. Tree items and the rows of the tree control
// are changed together, and rows are found through the items' aux data.
std::map<long, AssTagMapDataStruct>* Doc::GetXmlIdXmlItemMapper() {
  static std::map<long, AssTagMapDataStruct> mapper;
  return &mapper;
}

namespace {

// Null for an item that has no row yet, such as one fresh from XmlNode::MakeItem, which clears the
// aux data.
TCRow* RowOf(const XMLItem* item) { return item ? reinterpret_cast<TCRow*>(item->GetAuxData()) : nullptr; }

XMLItem* ChildWithID(XMLItem* parent, long id) {
  for (XMLItem* c = parent->GetChildItem(); c; c = c->GetNext())
    if (c->GetID() == id) return c;
  return nullptr;
}

// The ID values of a re-created item go back into the workspace's set.
void RegisterIDs(XMLTree* tree, XMLItem* item) {
  if (XMLAttList* list = item->GetAttList())
    for (int32_t i = 0; i < list->CountArrayItems(); ++i) tree->InsertIDREF(list->GetAt(i));
}

}  // namespace

CWorkspaceActionUndo::CWorkspaceActionUndo(WorkspaceActionUndoData*& data) : mData(data) {
  data = nullptr;
  if (mData)
    if (Doc* workspace = DynamicContent::GetXwsFromXref(mData->GetXmlXref())) {
      mRead = ReadOf(workspace);
      // Stays unset when no workspace is found; RestoreXmlWorkspace then does nothing, whatever
      // mRead holds.
      mBound = true;
    }
  Register(2);
}

CWorkspaceActionUndo::~CWorkspaceActionUndo() { delete mData; }

void CWorkspaceActionUndo::PerformWorkspaceAction(WorkspaceAction action, InsertTagDialog& dialog) {
  auto* data = new WorkspaceActionUndoData;
  Doc::SetWorkspaceAction(action);
  // Lent, not given: Doc points at the data only while the dialog runs, and the pointer is cleared
  // on both ways out below.
  Doc::SetWorkspaceUndoData(data);
  data->SetWorkspaceAction(action);
  if (action == WorkspaceActionUndoData::kReplaceTags) data->SetNewNodes(new std::vector<XmlNode*>);
  data->SetOldNodes(new std::vector<XmlNode*>);
  CUndo step(action == WorkspaceActionUndoData::kReplaceTags ? 4 : 3, CUndo::kCompoundStep, nullptr, 0);
  bool kept = false;
  try {
    dialog.InsertTags(1);
  } catch (...) {
    // The action and its data must not outlive the step.
    Doc::SetWorkspaceUndoData(nullptr);
    Doc::SetWorkspaceAction(0);
    step.EndUndo();
    delete data;
    throw;
  }
  const bool hasOld = data->GetOldNodes() && !data->GetOldNodes()->empty();
  const bool hasNew = action != WorkspaceActionUndoData::kReplaceTags ||
                      (data->GetNewNodes() && !data->GetNewNodes()->empty());
  // An incomplete action gets no record. A replacement that removed two tags but created none, for
  // example, is dropped here, as is data with no workspace noted.
  if (data->GetXmlXref() != -1 && hasOld && hasNew) {
    // Made before EndUndo, so its custom step falls inside the compound one. The constructor sets
    // the local data pointer to null.
    new CWorkspaceActionUndo(data);  // the host owns it now
    kept = true;
  } else {
    delete data;
  }
  Doc::SetWorkspaceUndoData(nullptr);
  Doc::SetWorkspaceAction(0);
  step.EndUndo();
  // Without a record, undo could change the layouts but not the workspace, so the histories of the
  // tagged layouts are cleared.
  if (!kept && DocList::thisOne)
    if (Doc* current = DocList::thisOne->GetCurrentDoc()) current->ClearUndoHistoryOfProjectsTagged();
}

int CWorkspaceActionUndo::RestoreXmlWorkspace(bool undo) {
  if (!mData) return 0;
  const long xref = mData->GetXmlXref();
  Doc* workspace = DynamicContent::GetXwsFromXref(xref);
  // The node IDs are valid for one read only; after another read they could name different items.
  if (!workspace || !mBound || ReadOf(workspace) != mRead) return 0;
  switch (mData->GetWorkspaceAction()) {
    case WorkspaceActionUndoData::kAssistedTagging:
      if (undo)
        DeleteTree(workspace, mData->GetNewNodes());
      else
        InsertTree(workspace, mData->GetNewNodes());
      UpdateTree(workspace, undo);
      break;
    case WorkspaceActionUndoData::kDeleteTags:
      if (undo)
        InsertTree(workspace, mData->GetOldNodes());
      else
        DeleteTree(workspace, mData->GetOldNodes());
      break;
    case WorkspaceActionUndoData::kReplaceTags:
      if (undo) {
        // Inserting comes before deleting in both directions, so that a previous sibling about to
        // be deleted can still be found as the place to insert after.
        InsertTree(workspace, mData->GetOldNodes());
        DeleteTree(workspace, mData->GetNewNodes());
      } else {
        InsertTree(workspace, mData->GetNewNodes());
        DeleteTree(workspace, mData->GetOldNodes());
      }
      break;
    default: break;
  }
  return 0;
}

void CWorkspaceActionUndo::DeleteTree(Doc* workspace, std::vector<XmlNode*>* nodes) {
  if (!nodes || nodes->empty()) return;
  workspace->ContentDirty();
  XMLTree* tree = workspace->GetXML();
  CFDTreeCtrl* control = workspace->GetTreeControl();
  // Kept for comparison only, never followed, because DeleteRow may take this very row away.
  TCRow* selected = workspace->GetCurrentTCRow();
  bool selectionGone = false;
  for (XmlNode* node : *nodes) {
    XMLItem* item = node ? workspace->XMLItemFromID(node->GetItem()->GetID()) : nullptr;
    // Parents are listed before descendants, so a descendant that went with its parent is not
    // found any more and is skipped.
    if (!item) continue;
    // Parent and rows are looked up now because the item pointer is dead after DestroyXMLItem.
    XMLItem* parent = item->GetParentItem();
    TCRow* row = workspace->ListedRowOf(item);
    // An item out of sight has no row; its parent's row may still show a button.
    TCRow* parentRow = row ? row->GetParentRow() : RowOf(parent);
    // The rows go first: nothing may reach the items through them after.
    if (row && control) {
      control->DeleteRow(row, 0);
      if (workspace->GetCurrentTCRow() != selected) selectionGone = true;
    }
    tree->DestroyXMLItem(item);
    if (!control || !parentRow || parentRow == control->GetRootRow() || parentRow->HasChildRow() || !parent ||
        parent->HasChild())
      continue;
    // Reached when a visible parent other than the root has lost its last child. Its button goes
    // too, unless the DTD lets the element have children.
    DTDItem* element = parent->GetDTDItem();
    if (!element || !element->HasChildEx())
      if (TCColumnTree* cell = parentRow->GetTreeColumn()) cell->RemoveAttribute(kTreeHasButton);
  }
  if (selectionGone) workspace->UpdateSelection();
}

void CWorkspaceActionUndo::InsertTree(Doc* workspace, std::vector<XmlNode*>* nodes) {
  if (!nodes) return;
  XMLTree* tree = workspace->GetXML();
  CFDTreeCtrl* control = workspace->GetTreeControl();
  for (size_t i = 0; i < nodes->size();) {
    XmlNode* node = (*nodes)[i++];
    XMLItem* parent = node ? workspace->XMLItemFromID(node->GetParentID()) : nullptr;
    if (!parent) continue;
    // The place is first for a previous ID of -1, behind the previous sibling when that exists,
    // and last when that sibling has gone.
    XMLItem* after = kInsertLastXML;
    if (node->GetPreviousID() == -1)
      after = kInsertFirstXML;
    else if (XMLItem* previous = ChildWithID(parent, node->GetPreviousID()))
      after = previous;
    XMLItem* first = node->MakeItem();
    if (!tree->InsertXMLItem(first, parent, after)) {
      // The tree did not take the item. Its descendants come round as top nodes next and are
      // skipped, since their parent ID finds nothing.
      delete first;
      continue;
    }
    RegisterIDs(tree, first);
    // The subtree follows in document order: each node's parent is one of
    // the items just made.
    std::map<long, XMLItem*> group{{first->GetID(), first}};
    // Takes the nodes whose parent was made in this group. The first one that does not fit starts
    // a new group in the outer loop.
    while (i < nodes->size() && (*nodes)[i] && group.count((*nodes)[i]->GetParentID())) {
      XmlNode* child = (*nodes)[i++];
      XMLItem* under = group[child->GetParentID()];
      XMLItem* previous = child->GetPreviousID() == -1 ? kInsertFirstXML : ChildWithID(under, child->GetPreviousID());
      XMLItem* item = child->MakeItem();
      if (!tree->InsertXMLItem(item, under, previous ? previous : kInsertLastXML)) {
        delete item;
        continue;
      }
      RegisterIDs(tree, item);
      group[item->GetID()] = item;
    }
    // Rows are made once, after the whole subtree is in the tree, and only if the parent is listed
    // itself.
    if (control && workspace->ListedRowOf(parent)) {
      TCRow* afterRow = kRowLast;
      if (after == kInsertFirstXML)
        afterRow = kRowFirst;
      else if (after != kInsertLastXML && RowOf(after))
        afterRow = RowOf(after);
      workspace->CreateXMLTreeView(first, RowOf(parent), afterRow);
      workspace->SetAllAbbreviateContent(first);
    }
    if (!workspace->IsContentDirty()) workspace->ContentDirty();
  }
}

void CWorkspaceActionUndo::UpdateTree(Doc* workspace, bool undo) {
  if (std::vector<XmlItemReuseData*>* reused = mData->GetReusedItems())
    for (XmlItemReuseData* r : *reused) {
      XMLItem* item = r ? workspace->XMLItemFromID(r->GetXmlID()) : nullptr;
      if (!item) continue;
      // A separate variable, because the callee takes a reference to unsigned char and undo is a
      // bool.
      unsigned char back = undo;
      r->UpdateXmlItem(item, back);
      if (!workspace->IsContentDirty()) workspace->ContentDirty();
      workspace->SetAbbreviateContent(item);
    }
  // Once after the loop, with null for the current item, whichever of them changed.
  Refresh(workspace, nullptr);
}
