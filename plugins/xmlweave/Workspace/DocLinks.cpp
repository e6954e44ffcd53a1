// The workspace window's side of content links: breaking an item's link,
// the broken-link mark of its row and resynchronising with the layouts.
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/SyncXMLWorkspaceContent.h"
#include "xmlweave/Undo.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

namespace {

constexpr int32_t kBreakLinkButton = 14;
constexpr int16_t kBrokenLinkIcon = 20031, kMismatchDialog = 22400;
constexpr short kBreakLinkUndo = 1;

TCRow* RowOf(const XMLItem* item) { return item ? reinterpret_cast<TCRow*>(item->GetAuxData()) : nullptr; }

}  // namespace

void Doc::BreakLink() {
  TCRow* row = GetCurrentTCRow();
  if (!row || row->IsPropertyRow() || !treeCtrl || treeCtrl->GetHitColumnID() == columnIDs[kColExpander]) return;
  XMLItem* item = reinterpret_cast<XMLItem*>(row->GetAuxData());
  if (!item) return;
  CUndo step(kBreakLinkUndo, 2, nullptr, 0);
  long position = -1;
  DynamicContent::RemoveContentLinkMarker(this, item, 1, &position);
  const XMLItem::FLAGS before = *item->GetFlags();
  auto* record = new UndoRedoBreakLinkData(item);
  BreakLink(item, 0);
  record->SetVectLinks(new std::vector<LinkBreak*>{new LinkBreak(item->GetID(), before, *item->GetFlags(), position, this)});
  auto* records = new std::vector<UndoRedoBreakLinkData*>{record};
  new CLinkUpdateUndo(records);
  ContentDirty();
  step.EndUndo();
}

void Doc::BreakLink(XMLItem* item, unsigned char clearText) {
  if (!item) return;
  item->SetContentLink(false);
  item->SetBrokenLink(false);
  item->SetPhID(0xFFFFFFFF);
  if (item == GetCurrentXMLRow()) {
    if (dialog) {
      ad::adfdcore_2084(dialog);
      ad::adfdcore_2131(kBreakLinkButton, 2);
      ad::adfdcore_2085(0);
    }
    if (editField && editField->GetDlgID()) {
      editField->EnableControl(true, true);
      editField->LockControl(false, true);
      if (clearText) editField->ClearText();
    }
  }
  SetContentLinkIcon(item);
  ContentDirty();
}

void Doc::SetContentLinkIcon(XMLItem* item) {
  TCRow* row = RowOf(item);
  if (!row || !treeCtrl) return;
  if (row->CellsPending()) {
    // Its cells, when made, show the mark from the item.
    row->AddAttribute(kRowChanged);
  } else {
    long icon = item->IsContentLinked() && item->IsBrokenLink() ? long(reinterpret_cast<intptr_t>(Icon(kBrokenLinkIcon))) : 0;
    row->SetColumnData(columnIDs[kColMark], &icon);
  }
  treeCtrl->DrawRow(row, 1);
}

void Doc::ResyncContent(unsigned char quiet) {
  if (!pool || pool->GetExternalReferenceCount() == 0) return;
  if (SyncXMLWorkspaceContent(quiet).SyncContent(this)) {
    ContentDirty();
    ShowTagContent(GetCurrentTCRow());
  }
}

long Doc::ContentMismatchWAP(fdwapparamrec* rec) {
  if (rec->message == int32_t(0x80000000u)) {
    reinterpret_cast<fdcreaterec*>(rec->value)->resourceid = kMismatchDialog + langid;
    rec->result = 1;
  }
  return 0;
}
