// Layout content dragged over a workspace window: what is dragged, the row
// it would go to (a focus frame on the row's name) and the drop on it.
#include <cstdlib>

#include "carbonlite/Quickdraw.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/TagBox.h"
#include "xmlweave/XMLTree.h"

TagBox::~TagBox() {
  if (mCharacterRecords) DisposeHandle(reinterpret_cast<Handle>(mCharacterRecords));
  if (mParagraphRecords) DisposeHandle(reinterpret_cast<Handle>(mParagraphRecords));
}

void TagBox::GetInfo(long& box, char**& text, long& start, long& end, unsigned long& characterRuns,
                     unsigned long& paragraphRuns, txtrec**& characterRecords, pararec**& paragraphRecords) const {
  box = mBox;
  text = mText;
  start = mStart;
  end = mEnd;
  characterRuns = mCharacterRuns;
  paragraphRuns = mParagraphRuns;
  characterRecords = mCharacterRecords;
  paragraphRecords = mParagraphRecords;
}

unsigned char TagBox::canTag() const {
  if (!MainAD::thisOne || !MainAD::thisOne->IsWebToolsPresent() || !gWebFormFuncH || !*gWebFormFuncH) return 1;
  const ADWord word = (*gWebFormFuncH)[6];
  if (!word) return 1;
  int16_t kind = 0;
  reinterpret_cast<int32_t (*)(int32_t, int16_t*)>(word)(int32_t(mBox), &kind);
  switch (kind) {
    case 0: case 2: case 3: case 4: case 9: case 13: return 1;
    default: return 0;
  }
}

namespace {

constexpr int32_t kTreeItem = 2;
constexpr uint16_t kCommandKey = 0x100;
constexpr int16_t kCopyCursor = 33;  // the host's

// The kind of content being dragged, shared by every window (0 none).
int16_t gSrcContType = 0;

// A box's content by the host: 3 text, 2 group, 4 picture.
int16_t KindOfBox(int32_t box) {
  uint8_t kind = 0, sub = 0;
  if (ad::adadbox_2494(box, &kind, &sub) != 0) return 0;
  switch (kind) {
    case 3: return kVFLTextBox;
    case 2: return kVFLGroup;
    case 4: return kVFLPictBox;
    default: return 0;
  }
}

bool IsTable(int32_t box) {
  if (!MainAD::thisOne || !MainAD::thisOne->IsTablesPresent() || !gTableFuncHndl || !*gTableFuncHndl) return false;
  const ADWord word = (*gTableFuncHndl)[10];
  if (!word) return false;
  uint8_t is = 0;
  reinterpret_cast<int32_t (*)(int32_t, uint8_t*)>(word)(box, &is);
  return is != 0;
}

}  // namespace

void Doc::InitDragAndDrop() {
  dropRow = nullptr;
  dropColumn = -1;
  dropCommand = 0;
}

// The focus frame is drawn inverted: drawing it again takes it away.
void Doc::RemoveDropTarget() {
  if (dropRow && treeCtrl) treeCtrl->DrawFocus(dropRow, dropRow->GetColumn(dropColumn));
  InitDragAndDrop();
}

void Doc::DragOver(fdwapparamrec* rec) {
  if (rec->item != kTreeItem) {
    if (DocList::gNoDropCursor && GetHandleSize(DocList::gNoDropCursor) >= long(sizeof(Cursor)))
      SetCursor(reinterpret_cast<const Cursor*>(*DocList::gNoDropCursor));
    return;
  }
  const auto* drag = static_cast<const addragoverrec*>(rec->data);
  const long phase = long(rec->value);
  if (phase == 2) {
    gSrcContType = 0;
    if (drag && drag->box == 0) {
      int32_t box = 0;
      if (ad::adbox_217(&box) == 0 && box && TagBox(box).canTag()) gSrcContType = kVFLText;
    } else if (drag && !drag->fromLibrary && TagBox(drag->box).canTag()) {
      gSrcContType = KindOfBox(drag->box);
    }
    if (gSrcContType) ad::adcursor_427(kCopyCursor);
  }
  Point mouse = drag ? drag->where : Point{0, 0};
  // The modifiers of the click that started the drag; a text drag reads
  // them again (the Command key may come later).
  uint16_t modifiers = DocList::clickModifier;
  if (gSrcContType == kVFLText) ad::adfdcore_2094(&modifiers);
  switch (phase) {
    case 0:
      if (gSrcContType) DoDragAndDrop(mouse, VFLContentType(gSrcContType), 0, short(modifiers));
      break;
    case 1:
      if (gSrcContType) {
        if (drag && drag->box && IsTable(drag->box)) gSrcContType = kVFLGroup;
        DoDragAndDrop(mouse, VFLContentType(gSrcContType), 1, short(modifiers));
      }
      gSrcContType = 0;
      break;
    case 3:
      RemoveDropTarget();
      gSrcContType = 0;
      break;
    default: break;
  }
}

short Doc::DoDragAndDrop(Point& global, VFLContentType kind, unsigned char drop, short modifiers) {
  if (!treeCtrl || !dialog) return 0;
  const bool command = modifiers & kCommandKey;
  if (!drop) {
    // The point in the tree's port.
    Point local = global;
    GrafPtr port = nullptr;
    GetPort(&port);
    if (window) SetPort(GrafPtr(GetWindowPort(window)));
    GlobalToLocal(&local);
    SetPort(port);
    unsigned long info = 0;
    TCRow* row = treeCtrl->HitTest(local, info);
    const long column = treeCtrl->GetHitColumnID();
    if (!row || column != GetColumnID(kColName)) {
      RemoveDropTarget();
      return 0;
    }
    if (dropRow && (column != dropColumn || (!command && dropCommand))) RemoveDropTarget();
    bool target = false;
    if (!row->IsPropertyRow()) {
      auto* item = reinterpret_cast<XMLItem*>(row->GetAuxData());
      const bool pcdata = item && item->GetItemType() == kXMLElement && item->GetContentDataType() == kMixedContent;
      target = item && item->GetItemType() == kXMLElement &&
               ((pcdata && (kind == kVFLText || kind == kVFLTextBox || kind == kVFLPictBox || kind == kVFLArticle)) ||
                command);
    } else {
      auto* a = reinterpret_cast<XMLAttribute*>(row->GetAuxData());
      target = a && (kind == kVFLText || kind == kVFLTextBox || kind == kVFLPictBox) &&
               a->GetDefValType() != kDefFixed && a->GetType() >= 1 && a->GetType() <= 8;
    }
    if (target) {
      if (dropRow != row) {
        RemoveDropTarget();
        treeCtrl->DrawFocus(row, row->GetColumn(column));
      }
      dropRow = row;
      dropColumn = column;
      dropCommand = command;
    } else {
      RemoveDropTarget();
    }
    return 0;
  }
  if (!dropRow) return 0;
  ad::adcursor_427(-1);
  TCRow* row = dropRow;
  TCRow* before = GetCurrentTCRow();
  treeCtrl->SelectRow(row, GetColumnID(kColName));
  // Assisted tagging (the Command key on an element row) comes with its
  // runs; the commands report their own errors and pass the plug-in's on.
  try {
    if (!row->IsPropertyRow()) {
      auto* item = reinterpret_cast<XMLItem*>(row->GetAuxData());
      if (item && command) {
        AssTagDrop(kind, item, 1);
      } else if (item && item->GetContentDataType() == kMixedContent) {
        if (kind == kVFLPictBox)
          TagCurrentPicture(item);
        else if (kind == kVFLText || kind == kVFLTextBox)
          TagCurrentTextRange(item, kind == kVFLTextBox);
      }
    } else if (auto* a = reinterpret_cast<XMLAttribute*>(row->GetAuxData())) {
      TagAttribute(a, kind == kVFLTextBox);
    }
  } catch (KorlanErr& e) {
    e.GiveErr();
  }
  ShowTagContent(row);
  RemoveDropTarget();
  if (GetCurrentTCRow() == before)
    UpdateSelection();
  else if (GetCurrentTCRow())
    ad::adfdctllst_2224(int32_t(treeCtrl->GetControlItemID()), int32_t(GetCurrentTCRow()->GetRowNumber()));
  ad::adcursor_427(0);
  return 1;
}
