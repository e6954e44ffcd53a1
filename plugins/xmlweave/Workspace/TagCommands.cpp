// The tagging commands: the current text range, text box or picture into an
// item (with its link and one undo record) or into an attribute value; the
// checks before a range or box may be tagged, new tags from the tag
// dialogs, the content check of the editor, and the clearing of the host's
// undo history of the layouts a workspace is linked to.
#include <cstring>
#include <memory>

#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Placeholder.h"
#include "xmlweave/Scope.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/AssistTagMgr.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/InsertTagDialog.h"
#include "xmlweave/KorlanDOM.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/TCRow.h"
#include "xmlweave/Undo.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XMLValidate.h"
#include "xmlweave/XRef.h"

namespace {

// These codes travel on two paths. Thrown as KorlanErr, a code leaves the tagging command and
// reaches its caller. Thrown as a plain int16_t, it is shown by the command itself through
// GiveErr, and the command returns 0. Changing the thrown type therefore changes who reports the
// error.
enum : int16_t {
  kErrNoItem = 3,
  kErrNoLayout = 4,
  kErrWrongKind = 5,
  kErrNoPCDATA = 12,
  kErrIDUsed = 28,
  kErrBadNameValue = 30,
  kErrBadValue = 31,
  kErrForeignPlaceholder = 32,
  kErrEmptyText = 36,
  kErrNoPicture = 37,
};
constexpr int32_t kTextBox = 3, kPictureBox = 4;
constexpr long kCurrentBox = -65536;
constexpr int16_t kMenuList = 21000, kFreeEntryLabel = 40;

// The port and the host's tool mode of a command, restored on every way
// out; the content tool is set once the checks have passed.
class CommandFrame {
 public:
  // The tool mode is read here, before a command can change it, so Restore has the value to go
  // back to even if ContentTool is never called.
  CommandFrame() : mTool(ad::adsystem_1886()) { GetPort(&mPort); }
  CommandFrame(const CommandFrame&) = delete;
  CommandFrame& operator=(const CommandFrame&) = delete;
  ~CommandFrame() { Restore(); }
  void ContentTool() {
    ad::adsystem_1890(1);
    mToolSet = true;
  }
  // May be called more than once. The first call puts the tool back and clears mToolSet, so the
  // later call from the destructor sets just the port again. The catch blocks rely on this: they
  // restore early, before an error is shown or passed on.
  void Restore() {
    if (mToolSet) ad::adsystem_1890(mTool);
    mToolSet = false;
    SetPort(mPort);
  }

 private:
  GrafPtr mPort = nullptr;
  int16_t mTool;
  bool mToolSet = false;
};

// A handle the command owns until it hands it over.
class Owned {
 public:
  Owned() = default;
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { Reset(nullptr); }
  Handle Get() const { return mHandle; }
  // After this call the destructor has nothing left to dispose, so the receiver must take the
  // handle. Get returns null from then on, so a comparison that needs the bytes has to come before
  // the Release.
  Handle Release() {
    Handle h = mHandle;
    mHandle = nullptr;
    return h;
  }
  void Reset(Handle h) {
    // Setting the handle already held must not dispose it, or mHandle would be left pointing at
    // freed memory.
    if (mHandle && mHandle != h) DisposeHandle(mHandle);
    mHandle = h;
  }

 private:
  Handle mHandle = nullptr;
};

// A compound step closed on every way out.
class CompoundStep {
 public:
  CompoundStep() : mStep(0, CUndo::kCompoundStep, nullptr, 0) {}
  CompoundStep(const CompoundStep&) = delete;
  CompoundStep& operator=(const CompoundStep&) = delete;
  ~CompoundStep() { mStep.EndUndo(); }
  void End() { mStep.EndUndo(); }

 private:
  CUndo mStep;
};

Handle NewEmpty() {
  Handle h = NewHandle(0);
  // MemError can read 0 although the handle is null. memFullErr then stands in, so the exception
  // never carries a code that means success.
  if (!h) throw KorlanErr(int16_t(MemError() ? MemError() : memFullErr));
  return h;
}

// A null handle counts as length 0, which lets callers treat "no handle" and "empty handle" alike.
long SizeOf(Handle h) { return h ? long(GetHandleSize(h)) : 0; }

bool SameBytes(Handle a, Handle b) {
  const long n = SizeOf(a);
  if (n != SizeOf(b)) return false;
  // The n == 0 test must come before the dereference, since either handle may be null here. A null
  // run handle therefore equals an empty one, and a tag without runs does not look changed.
  return n == 0 || ad::admemory_1027(*a, *b, int32_t(n)) == 0;
}

// The current layout and box, or error 4.
void CurrentLayoutAndBox(int16_t& layout, int32_t& box) {
  layout = -1;
  box = 0;
  ad::adbox_217(&box);
  ad::addoc_507(&layout);
  // Both calls leave the presets alone or overwrite them; a negative layout or a box of 0
  // afterwards means that there is nothing current to tag.
  if (layout < 0 || !box) throw KorlanErr(kErrNoLayout);
}

void CheckContentKind(int32_t box, int32_t kind) {
  if (ad::adinfo_960(box) != kind) throw KorlanErr(kErrWrongKind);
}

void Validate(XMLItem* item, Handle content) {
  int16_t code = 0;
  // The code is thrown as int16_t, not as KorlanErr, so content that fails validation is reported
  // inside the command, which then returns 0.
  if (!XMLValidate::ValidateContentForXMLItem(item, content, SizeOf(content), &code)) throw int16_t(code);
}

// The picture's file name (no length byte) in a new handle; error 37 for
// a box without a picture file.
Handle PictureFileName(int32_t box) {
  auto* record = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0));
  Handle file = record ? record->pictureFile : nullptr;
  // The path is stored as a length byte followed by its characters, from this offset to the end of
  // the handle. A handle that ends at or before the offset has no length byte to read.
  constexpr long kPath = long(offsetof(adpictfilerec, path));
  if (!file || !*file || SizeOf(file) <= kPath) {
    if (record) ad::adadbox_4641(record, 1);
    throw KorlanErr(kErrNoPicture);
  }
  uint8_t path[256] = {0};
  const auto* stored = reinterpret_cast<const uint8_t*>(*file) + kPath;
  // The length byte and its characters must both fit in what the handle holds. With 10 bytes after
  // the offset, a length of 9 is copied, while 10 is not and path stays empty.
  if (stored[0] < SizeOf(file) - kPath) ad::adnumstr_1093(path, stored);
  // The record is given back once the path is in the local buffer; stored points into the record's
  // file handle and is not used after this.
  ad::adadbox_4641(record, 1);
  // The handle is sized for the whole path, because myextractflname shortens path in place only
  // afterwards. The extra byte keeps the request above zero, and SetHandleSize then trims the
  // handle to the name.
  Handle name = NewHandle(Size(path[0]) + 1);
  if (!name) throw KorlanErr(int16_t(MemError() ? MemError() : memFullErr));
  myextractflname(path);
  std::memcpy(*name, path + 1, path[0]);
  SetHandleSize(name, path[0]);
  return name;
}

// The old link of the item goes when a master-page box fills it.
void DropOldLink(Doc* workspace, XMLItem* item) {
  const uint8_t type = item->GetTagContentType();
  // Types 1 and 2 are the values SetTag is given for text and for a picture. Both callers set the
  // new content first, so the type read here is that of the new content. An item without a valid
  // link or without a placeholder ID just has its two link flags cleared.
  if (item->IsContentLinkValid() && item->GetPhID() != 0xFFFFFFFFu && (type == 1 || type == 2)) {
    DynamicContent::RemoveContentLinkMarker(workspace, item, 0, nullptr);
    workspace->BreakLink(item, 0);
  } else {
    item->SetContentLink(false);
    item->SetBrokenLink(false);
  }
}

void RemoveOldMarker(Doc* workspace, XMLItem* copy) {
  const uint8_t type = copy->GetTagContentType();
  // Works on the copy taken before InsertDCInfo, since the item itself already carries the new
  // link and the old marker could no longer be found through it.
  if (copy->IsContentLinked() && (type == 1 || type == 2))
    DynamicContent::RemoveContentLinkMarker(workspace, copy, 0, nullptr);
}

bool LinkMoved(const XMLItem* item, const XMLItem& copy) {
  // A link is identified by the reference index and the placeholder ID together; a difference in
  // either one counts as a move.
  return item->GetReferenceIndex() != copy.GetReferenceIndex() || item->GetPhID() != copy.GetPhID();
}

using FindInRange = int32_t(uint32_t owner, Handle story, int32_t start, int32_t end, int32_t* count, Ptr* ids,
                            int32_t mask, int32_t zero);
using FindInScope = int32_t(uint32_t owner, PHScopeRec* scope, int32_t mask, uint8_t* found, int32_t* count,
                            Ptr* ids, int32_t which);

// Every placeholder counted is this plug-in's own: the count of all
// owners' equals the count of its own.
template <class Ask>
uint8_t OnlyOwnPlaceholders(Ask ask) {
  // Any error from the host counts as a refusal. With no placeholders at all the second question
  // is skipped and 0 == 0 permits tagging. With 3 in total and 2 of this plug-in's, the result is
  // 0 and the caller raises error 32.
  int32_t all = 0, own = 0;
  if (ask(uint32_t(-1), all) != 0) return 0;
  if (all != 0 && ask(PLUGINID_XML, own) != 0) return 0;
  return all == own;
}

// The picture's attributes from the host's layout DOM, when the workspace
// asks for them and the element may hold a picture element.
void InsertPictureElement(Doc* doc, XMLItem* element, int32_t box) {
  if (doc->GetExtractPictAttributesFlag() && KorlanDOMUtilities::IsPictureElementAsChildAllowed(element))
    KorlanDOMUtilities::InsertTagsForPictureElement(element, box, doc);
}

}  // namespace

// --- the checks ----------------------------------------------------------------------

uint8_t Doc::OkToTagText(char** text, long start, long end) {
  // Without the host's function table the range cannot be checked, so it is refused rather than
  // tagged unchecked.
  if (!gPlhTextFuncH || !*gPlhTextFuncH || !(*gPlhTextFuncH)[2]) return 0;
  auto* find = reinterpret_cast<FindInRange*>((*gPlhTextFuncH)[2]);
  return OnlyOwnPlaceholders([&](uint32_t owner, int32_t& count) {
    Ptr ids = nullptr;
    const int32_t e = find(owner, text, int32_t(start), int32_t(end), &count, &ids, 31, 0);
    // The ID list is disposed even when the call failed, because the check needs the count alone
    // and asks up to twice.
    if (ids) DisposePtr(ids);
    return e;
  });
}

uint8_t Doc::OkToTagPicture(const long& box) {
  if (!gPlhBaseFuncH || !*gPlhBaseFuncH || !(*gPlhBaseFuncH)[3]) return 0;
  auto* find = reinterpret_cast<FindInScope*>((*gPlhBaseFuncH)[3]);
  return OnlyOwnPlaceholders([&](uint32_t owner, int32_t& count) {
    // The scope record is built anew for each question, so nothing the host may write into it
    // during the first affects the second.
    PHScopeRec scope{};
    scope.size = int32_t(sizeof scope);
    scope.scope = kScopeBox;
    scope.object = int32_t(box);
    uint8_t found = 0;
    Ptr ids = nullptr;
    const int32_t e = find(owner, &scope, 31, &found, &count, &ids, owner == PLUGINID_XML ? 0x01000000 : 1);
    if (ids) DisposePtr(ids);
    return e;
  });
}

uint8_t BoxHasContent(long box) {
  uint8_t kind = 0, sub = 0;
  ad::adadbox_2494(int32_t(box), &kind, &sub);
  if (kind == kTextBox) {
    int32_t length = 0;
    ad::adgetsettext_849(int32_t(box), nullptr, nullptr, nullptr, &length);
    return length != 0;
  }
  if (kind != kPictureBox) return 0;
  auto* record = static_cast<adpictboxrec*>(ad::adadbox_4640(0, int32_t(box), 1));
  if (!record) return 0;
  // The result is kept in a local because the record has to be given back before the function
  // returns.
  const bool empty = EMPTYPICTBOX(record);
  ad::adadbox_4641(record, 0);
  return !empty;
}

// --- tagging -------------------------------------------------------------------------

uint8_t Doc::TagCurrentTextRange(XMLItem* item, uint8_t wholeBox) {
  CommandFrame frame;
  Owned text, runs;
  try {
    // The checks from here to Validate run before the item or the tree is touched, so a refused
    // range leaves the workspace as it was.
    if (!item) throw KorlanErr(kErrNoItem);
    if (item->GetContentDataType() != kMixedContent) throw KorlanErr(kErrWrongKind);
    int16_t layout = -1;
    int32_t box = 0;
    CurrentLayoutAndBox(layout, box);
    CheckContentKind(box, kTextBox);
    frame.ContentTool();
    Handle story = nullptr;
    int32_t start = 0, end = 0, length = 0;
    ad::adgetsettext_849(box, &story, &start, &end, &length);
    // The whole box replaces the selection before the placeholder check, so the check covers
    // exactly the text that is read later.
    if (wholeBox) start = 0, end = length;
    if (!OkToTagText(story, start, end)) throw KorlanErr(kErrForeignPlaceholder);
    text.Reset(NewEmpty());
    runs.Reset(NewEmpty());
    if (const long e = DynamicContent::GetBoxContent(kCurrentBox, start, end, text.Get(), 0, runs.Get()))
      throw int16_t(e);
    if (SizeOf(text.Get()) == 0) throw KorlanErr(kErrEmptyText);
    Validate(item, text.Get());
    // The content was validated against the element, but for mixed content a new text child
    // receives it. From here on item means that child, and the link, the undo record and the ID
    // all belong to it.
    if (item->IsMixedContent() && !(item = InsertPCDATATag(item))) throw KorlanErr(kErrNoPCDATA);
    if (SizeOf(runs.Get()) == 0) runs.Reset(nullptr);

    // A box on a master page is filled without a link: InsertDCInfo is not called, no undo record
    // is made, and any earlier link of the item is dropped.
    if (ad::admaster_4682(box, 1)) {
      item->SetTag(text.Release(), 1, runs.Release());
      SetAbbreviateContent(item);
      DropOldLink(this, item);
      ContentDirty();
      return 1;
    }
    // The copy and the TaggingInfo must both be taken before InsertDCInfo, which can change the
    // item's link. The copy serves to compare and to remove the old marker, the TaggingInfo
    // becomes the "before" half of the undo record.
    XMLItem copy(*item);
    CompoundStep step;
    auto before = std::make_unique<TaggingInfo>(item);
    long workspaceIndex = -1;
    if (DynamicContent::InsertDCInfo(this, item, layout, box, start, end, 1, &workspaceIndex, 0xFFFFFFFFUL, 1)) {
      const bool moved = LinkMoved(item, copy);
      // Tagging the same text again with the same link and the same runs changes nothing, so no
      // undo record is made and the workspace is not marked dirty. The comparison has to precede
      // the two Release calls below.
      const bool changed = moved || !SameBytes(item->GetTagContent(), text.Get()) ||
                           !SameBytes(item->GetTagContentRun(), runs.Get());
      if (changed) {
        item->SetTag(text.Release(), 1, runs.Release());
        SetAbbreviateContent(item);
        DynamicContent::MarkedProjectAsLinked();
        if (moved) RemoveOldMarker(this, &copy);
        ContentDirty();
        // The second TaggingInfo is taken after SetTag, so it records the new state. The first one
        // is released into the undo data, which takes over its ownership.
        auto* data = new UndoRedoTaggingData(item->GetID(), workspaceIndex, before.release(), new TaggingInfo(item));
        new CCreateUndo(data, this);  // the host keeps it
      }
    }
    step.End();
    return 1;
  } catch (int16_t code) {
    text.Reset(nullptr);
    runs.Reset(nullptr);
    // The port and tool go back before the error is shown. The frame's destructor would run only
    // after this block, with the alert already gone. The compound step, declared inside the try,
    // has been closed by then.
    frame.Restore();
    KorlanErr(code).GiveErr();
    return 0;
  } catch (const KorlanErr& e) {
    text.Reset(nullptr);
    runs.Reset(nullptr);
    frame.Restore();
    throw KorlanErr(e);
  }
}

uint8_t Doc::TagCurrentPicture(XMLItem* item) {
  CommandFrame frame;
  Owned name;
  try {
    if (!item) throw KorlanErr(kErrNoItem);
    if (item->GetContentDataType() != kMixedContent) throw KorlanErr(kErrWrongKind);
    int16_t layout = -1;
    int32_t box = 0;
    CurrentLayoutAndBox(layout, box);
    CheckContentKind(box, kPictureBox);
    frame.ContentTool();
    // The name is fetched before the placeholder check, so a box without a picture file gives
    // error 37 even if it also holds foreign placeholders.
    name.Reset(PictureFileName(box));
    if (!OkToTagPicture(box)) throw KorlanErr(kErrForeignPlaceholder);
    Validate(item, name.Get());
    // The picture element goes under the element dropped on, not under
    // the text child a mixed element gets.
    XMLItem* const element = item;
    if (item->IsMixedContent() && !(item = InsertPCDATATag(item))) throw KorlanErr(kErrNoPCDATA);

    if (ad::admaster_4682(box, 1)) {
      item->SetTag(name.Release(), 2, nullptr);
      SetAbbreviateContent(item);
      DropOldLink(this, item);
      ContentDirty();
      InsertPictureElement(this, element, box);
      return 1;
    }
    XMLItem copy(*item);
    long workspaceIndex = -1;
    // In an assisted-tagging run the undo data belongs to the run. The command then opens no
    // compound step and makes no record of its own, but updates the run's data further down.
    const bool assisted = GetWorkspaceAction() == 1;
    // Copied by value, because InsertDCInfo and SetTag may change the flags before the assisted
    // branch hands the old ones over.
    XMLItem::FLAGS oldFlags = *item->GetFlags();
    std::unique_ptr<CompoundStep> step;
    std::unique_ptr<TaggingInfo> before;
    if (!assisted) {
      step = std::make_unique<CompoundStep>();
      before = std::make_unique<TaggingInfo>(item);
    }
    // A picture whose link stays is left as it is, even under another file.
    if (DynamicContent::InsertDCInfo(this, item, layout, box, &workspaceIndex) && LinkMoved(item, copy)) {
      item->SetTag(name.Release(), 2, nullptr);
      SetAbbreviateContent(item);
      DynamicContent::MarkedProjectAsLinked();
      RemoveOldMarker(this, &copy);
      ContentDirty();
      if (assisted) {
        AssistTagMgr::UpdateAssTagUndoDataTags(item, oldFlags, workspaceIndex);
      } else {
        auto* data = new UndoRedoTaggingData(item->GetID(), workspaceIndex, before.release(), new TaggingInfo(item));
        new CCreateUndo(data, this);  // the host keeps it
      }
    }
    if (step) step->End();
    // Runs after the undo step has ended, and also when the link stayed the same, so the picture's
    // attributes are brought in on every successful tagging.
    InsertPictureElement(this, element, box);
    return 1;
  } catch (int16_t code) {
    name.Reset(nullptr);
    frame.Restore();
    KorlanErr(code).GiveErr();
    return 0;
  } catch (const KorlanErr& e) {
    name.Reset(nullptr);
    frame.Restore();
    throw KorlanErr(e);
  }
}

// An attribute gets a plain value: unlike the item commands, this one makes no link in the layout
// and no undo record.
uint8_t Doc::TagAttribute(XMLAttribute* attribute, uint8_t wholeBox) {
  CommandFrame frame;
  Owned value;
  try {
    if (!attribute) throw KorlanErr(kErrNoItem);
    int16_t layout = -1;
    int32_t box = 0;
    CurrentLayoutAndBox(layout, box);
    const int32_t kind = ad::adinfo_960(box);
    if (kind != kPictureBox && kind != kTextBox) throw KorlanErr(kErrWrongKind);
    frame.ContentTool();
    if (kind == kPictureBox) {
      value.Reset(PictureFileName(box));
      if (!OkToTagPicture(box)) throw KorlanErr(kErrForeignPlaceholder);
    } else {
      Handle story = nullptr;
      int32_t start = 0, end = 0, length = 0;
      ad::adgetsettext_849(box, &story, &start, &end, &length);
      if (wholeBox) start = 0, end = length;
      if (!OkToTagText(story, start, end)) throw KorlanErr(kErrForeignPlaceholder);
      value.Reset(NewEmpty());
      // GetBoxContent is given a handle for the runs, but an attribute value has no formatting.
      // They are thrown away at the end of this block.
      Owned runs;
      runs.Reset(NewEmpty());
      if (const long e = DynamicContent::GetBoxContent(kCurrentBox, start, end, value.Get(), 0, runs.Get()))
        throw int16_t(e);
      if (SizeOf(value.Get()) == 0) throw KorlanErr(kErrEmptyText);
    }
    // The box has been read, so the tool and port can go back before the value is checked and
    // stored.
    frame.Restore();
    const uint16_t type = attribute->GetType();
    // The range test relies on the order of the attribute type constants. Types from kAttID to
    // kAttIDREFS fail with error 30, later ones up to kAttNMTOKENS with 31, and types outside the
    // range are stored unchecked.
    if (SizeOf(value.Get()) > 0 && type >= kAttID && type <= kAttNMTOKENS &&
        !XMLTree::ValidateAttributeContent(attribute, *value.Get(), SizeOf(value.Get())))
      throw int16_t(type <= kAttIDREFS ? kErrBadNameValue : kErrBadValue);
    // The attribute must leave the ID bookkeeping while it still holds its old value, and enter it
    // again once the new one is set. Changing the value first would leave the old entry behind.
    xml->RemoveIDREF(attribute);
    attribute->SetValue(value.Release(), 0);
    xml->InsertIDREF(attribute);
    SetAbbreviateContent(attribute);
    ContentDirty();
    return 1;
  } catch (int16_t code) {
    value.Reset(nullptr);
    frame.Restore();
    KorlanErr(code).GiveErr();
    return 0;
  } catch (const KorlanErr& e) {
    value.Reset(nullptr);
    frame.Restore();
    throw KorlanErr(e);
  }
}

// --- new tags ------------------------------------------------------------------------

void Doc::InsertTags(std::vector<InsertionData>* list, TCRow* parentRow, XMLItem* parent, XMLItem* previous,
                     TCRow* previousRow, uint8_t expand) {
  if (!list || !xml) return;
  for (InsertionData& entry : *list) {
    if (!entry.IsChecked()) continue;
    XMLItem* item = nullptr;
    if (entry.GetTagType() == kXMLElement) {
      item = xml->InsertXMLItem(parent, previous);
      if (!item) continue;
      item->SetDTDItem(entry.GetElement());
      // The callbacks may supply the required subtree themselves. When there are none, or they
      // return 0, the tree adds it in its default way.
      if (!callbacks || !callbacks->AddRequiredSubtree(xml, item)) xml->AddRequiredSubtree(item);
    } else {
      item = xml->InsertXMLItem(parent, previous, entry.GetTagType());
      if (!item) continue;
      if (callbacks) callbacks->TagAdded(xml, item);
    }
    if (expand && item->GetItemType() == kXMLElement) item->SetExpandingFlag(true);
    if (treeCtrl) {
      CreateXMLTreeView(item, parentRow, previousRow);
      // CreateXMLTreeView does not hand back the new row, so it is found by position: the parent's
      // first child after kRowFirst, the next sibling after a given row, otherwise the row kept in
      // the item's aux data. The next entry is then placed after it.
      previousRow = previousRow == kRowFirst ? (parentRow ? parentRow->GetChildRow() : nullptr)
                                             : (previousRow && previousRow != kRowLast ? previousRow->GetNextSiblingRow()
                                                                                       : reinterpret_cast<TCRow*>(item->GetAuxData()));
    }
    // Each new item becomes the predecessor of the next, so checked entries end up in the order of
    // the list.
    previous = item;
  }
  ContentDirty();
}

XMLItem* Doc::InsertPCDATATag(XMLItem* item) {
  if (!item || !xml) return nullptr;
  XMLItem* text = xml->InsertXMLItem(item, kInsertLastXML, kXMLPCDATA);
  if (!text) return nullptr;
  // An item without a listed row gets its text child in the tree alone; no row is made for it
  // here.
  if (TCRow* row = ListedRowOf(item)) CreateXMLTreeView(text, row, kRowLast);
  ContentDirty();
  return text;
}

void Doc::RemoveContentLinkMarker(XMLItem* item, long& position) {
  if (!item) return;
  if (item->IsContentLinkValid()) {
    const uint8_t type = item->GetTagContentType();
    if (type == 1 || type == 2) {
      long found = -1;
      DynamicContent::RemoveContentLinkMarker(this, item, 0, &found);
      // position is written only when a marker was found, so the caller's value survives
      // otherwise. The walk takes an item before its children and later finds win: markers found
      // at 40 and then at 12 leave 12.
      if (found != -1) position = found;
    }
    item->SetContentLink(false);
    item->SetBrokenLink(false);
  }
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) RemoveContentLinkMarker(c, position);
}

// --- the content check ---------------------------------------------------------------

uint8_t Doc::ValidateContent(TCRow* row) {
  // A result of 1 means "nothing wrong", which includes no row, no edit field, empty text and
  // kinds of rows that are not checked. Each 0 comes from report, which shows the error and keeps
  // its number in lastError.
  if (!row) row = GetCurrentTCRow();
  if (!row) return 1;
  VEdit* field = editField;
  auto report = [this](int16_t code) {
    KorlanErr e(code);
    const int16_t number = e.GetFolianError();
    ad::aderror_627(number, 1);
    lastError = number;
    return uint8_t(0);
  };
  // The aux data is an XMLAttribute for a property row and an XMLItem otherwise, so this test must
  // come before either cast.
  if (row->IsPropertyRow()) {
    auto* attribute = reinterpret_cast<XMLAttribute*>(row->GetAuxData());
    if (!attribute || !field) return 1;
    const uint16_t type = attribute->GetType();
    Owned text;
    if (type == kAttID || (type >= kAttENTITY && type <= kAttNMTOKENS)) {
      text.Reset(field->GetText());
    } else if (type == kAttIDREF || type == kAttIDREFS) {
      // The free entry, the last line: its label (and image) cut off; the
      // placeholder of an empty entry is nothing to check.
      const long last = field->GetListItemCount() - 1;
      if (last >= 0 && !field->GetEditItemEmpty()) {
        text.Reset(field->GetListItemText(last));
        long start = 0, end = 0;
        field->GetListItemOffset(last, start, end);
        Str255 label;
        GetIndString(label, int16_t(kMenuList + KorlanErrMgr::GetInstance()->GetLanguageID()), kFreeEntryLabel);
        long cut = long(label[0]) + 2;
        if (field->GetImageAtPos(start, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) ++cut;
        const long n = SizeOf(text.Get());
        if (n > cut) {
          // Source and target overlap within the same handle, so this has to be memmove, not
          // memcpy.
          std::memmove(*text.Get(), *text.Get() + cut, size_t(n - cut));
          SetHandleSize(text.Get(), n - cut);
        } else {
          text.Reset(nullptr);
        }
      }
    } else {
      return 1;
    }
    const long n = SizeOf(text.Get());
    if (n == 0) return 1;
    if (!XMLTree::ValidateAttributeContent(attribute, *text.Get(), n))
      return report(type <= kAttIDREFS ? kErrBadNameValue : kErrBadValue);
    // An ID equal to the stored value is not looked up, so leaving a field unedited does not
    // report the attribute's own ID as already used.
    if (type == kAttID && !SameBytes(text.Get(), attribute->GetValue()) && xml) {
      const std::string bytes(*text.Get(), size_t(n));
      Str255 p;
      p[0] = uint8_t(std::min<size_t>(bytes.size(), 255));
      std::memcpy(p + 1, bytes.data(), p[0]);
      if (xml->DupIDREF(U16String(p, U16String::kDefault))) return report(kErrIDUsed);
    }
    return 1;
  }
  auto* item = reinterpret_cast<XMLItem*>(row->GetAuxData());
  // Among items, processing instructions, CDATA sections and comments are the ones whose edited
  // text is checked here; the others pass.
  if (!item || !(item->IsPI() || item->IsCDATA() || item->IsCOMMENT()) || !field) return 1;
  Owned text;
  text.Reset(field->GetText());
  if (SizeOf(text.Get()) == 0) return 1;
  try {
    int16_t code = 0;
    if (!XMLValidate::ValidateContentForXMLItem(item, text.Get(), SizeOf(text.Get()), &code)) return report(code);
  } catch (int16_t code) {
    return report(code);
  }
  return 1;
}

// --- the undo history of linked layouts ----------------------------------------------

std::vector<long>* Doc::FindProjectsTaggedWithWorkspace() {
  // The vector is created at the first match, so null means that no project was found. The caller
  // owns the result and must delete it.
  std::vector<long>* projects = nullptr;
  if (!pool || !GlobalXRefPool::thisOne) return nullptr;
  for (XRef* x = pool->GetFirstExternal(); x; x = pool->GetNextExternal()) {
    // The workspace's own reference is looked up in the global pool by its ID, and projects
    // without a valid entry there are left out. The value collected is still taken from the
    // workspace's reference, not from the global one.
    XRef* open = GlobalXRefPool::thisOne->XRefFromVuuid(x->GetVuuid());
    if (!open || !open->GetValid()) continue;
    if (!projects) projects = new std::vector<long>;
    projects->push_back(x->GetData());
  }
  return projects;
}

void Doc::ClearUndoHistory(const long& project) {
  // The loop switches from layout to layout; this object puts the document state back on every way
  // out, including the early return.
  Scope::PreserveDocState keep(-1);
  int32_t count = 0;
  if (ad::adproject_4725(int32_t(project), &count) != 0) return;
  for (int32_t i = count - 1; i >= 0; --i) {
    int32_t layout = 0;
    // A layout that cannot be fetched or has no document number is passed over, and the rest are
    // still cleared.
    if (ad::adproject_4726(int32_t(project), i, &layout) != 0) continue;
    const int32_t number = ad::addoc_4965(layout);
    if (number < 0) continue;
    ad::adgetsetdoc_815(int16_t(number));
    ad::adundo_4478(ad::adundo_4477(0, 0, 0));
  }
}

void Doc::ClearUndoHistory(const std::vector<long>* projects) {
  if (!projects) return;
  for (const long& p : *projects) ClearUndoHistory(p);
}

void Doc::ClearUndoHistoryOfProjectsTagged() {
  // Takes ownership of the vector. A null result is fine, since the overload that takes a list
  // returns at once for it.
  std::unique_ptr<std::vector<long>> projects(FindProjectsTaggedWithWorkspace());
  ClearUndoHistory(projects.get());
}

// --- an item tagged by an assisted-tagging run ---------------------------------------

void AssistTagMgr::UpdateAssTagUndoDataTags(XMLItem*& item, XMLItem::FLAGS& oldFlags, long& workspaceIndex) {
  WorkspaceActionUndoData* data = Doc::GetWorkspaceUndoData();
  if (!item || !data) return;
  // Set before the lookup, so the run's data learns the workspace index even when the item has no
  // record in the map.
  data->SetXmlXref(workspaceIndex);
  auto& map = *Doc::GetXmlIdXmlItemMapper();
  auto it = map.find(item->GetID());
  if (it == map.end() || !it->second.record) return;
  // The reused flag tells which type the record really has, so it must be tested before the cast.
  // A reused item needs its new tagging state and its old flags for undo; the record of any other
  // item is refreshed from the item itself.
  if (it->second.reused) {
    auto* reuse = static_cast<XmlItemReuseData*>(it->second.record);
    reuse->SetTaggingInfo(new TaggingInfo(item));
    reuse->SetOldFlags(oldFlags);
  } else {
    static_cast<XmlNode*>(it->second.record)->UpdateXmlItem(item);
  }
}
