// Content links between XML items and layout content, and the layout
// characters turned into characters an XML document may hold.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "xmlweave/CBList.h"
#include "xmlweave/Slugs.h"
#include "xmlweave/WAPCB.h"

class BitArray;
class BytesArray;
class ClientXmlItem;
class ClientXmlWorkspace;
class CPhPasteUndo;
class DCMarker;
class Doc;
class XMLItem;

// A placeholder about to vanish: its auxiliary data (owned until the
// pending list is cleared) and its id.
struct DeletePhInfo {
  Handle auxData = nullptr;
  unsigned long phId = 0xFFFFFFFFUL;
};

// One link as reported to other plug-ins: the interface objects are the
// record's and go with it.
class DynamicContentInfo {
 public:
  DynamicContentInfo(ClientXmlWorkspace* workspace, ClientXmlItem* item, int32_t start, int32_t end)
      : mWorkspace(workspace), mItem(item), mStart(start), mEnd(end) {}
  DynamicContentInfo(const DynamicContentInfo&) = delete;
  DynamicContentInfo& operator=(const DynamicContentInfo&) = delete;
  ~DynamicContentInfo();
  ClientXmlWorkspace* mWorkspace;
  ClientXmlItem* mItem;
  int32_t mStart, mEnd;
};

// The one owner of content links: made and deleted by the workspace list,
// registered for every host callback that can change linked layout content.
class DynamicContent final : public Idle,
                             public HiddenDeletion,
                             public PreTextDelete,
                             public HiddenCopyPaste,
                             public BoxCopy,
                             public DelItem,
                             public HandleMenuItem,
                             public PostTextInsert,
                             public PostTextDelete,
                             public CXContext,
                             public GetPictUsageDlg,
                             public PrePicContentDelete,
                             public DragNDrop,
                             public WAPCB,
                             public SlugObject,
                             public ProcessChangeItem,
                             public PHPaste,
                             public PHPicPaste,
                             public PreChangeLayoutProp,
                             public PostChangeLayoutProp,
                             public PreTableToText,
                             public PostTableToText,
                             public PrePageDeleted,
                             public PostPageDeleted,
                             public TblPreDeleteCells {
 public:
  DynamicContent();
  DynamicContent(const DynamicContent&) = delete;
  DynamicContent& operator=(const DynamicContent&) = delete;
  ~DynamicContent() override;

  int32_t ADIdle(adidlerec* record) override;
  int32_t ADPostTextInsert(ADInsertTextRec* record) override;
  int32_t ADPostTextDelete(ADDeleteTextRec* record) override;
  int32_t ADHiddenDeletion(ad_deleterec* record) override;
  int32_t ADHiddenCopyPaste(ad_copypasterec* record) override;
  int32_t ADPreTextDelete(ADDeleteTextRec* record) override;
  int32_t ADBoxCopy(adboxcopyrec* record) override;
  int32_t ADDelItem(adboxdeleterec* record) override;
  int32_t ADDragNDrop(addragndroprec* record) override;
  int32_t ADHandleCommand(adhandlecommandrec* record) override;
  int32_t ADPrePicContentDelete(adPrePicContentDeleteRec* record) override;
  int32_t ADCXContext(adcxcontextrec* record) override;
  int32_t ADGetPictUsageDlg(long* record) override;
  int32_t ADProcessChangeItem(adProcessChangeItemRec* record) override;
  int32_t ADPHPaste(PHInsertTextPHRec* record) override;
  int32_t ADPHPicPaste(PHDuplicateImagePHRec* record) override;
  int32_t ADPreChangeLayoutProp(ADPreChangeLayoutPropertiesRec* record) override;
  int32_t ADPostChangeLayoutProp(ADPostChangeLayoutPropertiesRec* record) override;
  int32_t ADPreTableToText(tblTableToTextRec* record) override;
  int32_t ADPostTableToText(tblTableToTextRec* record) override;
  int32_t ADTblPreDeleteCells(tblPreDeleteRowsColsRec* record) override;
  int32_t ADPrePageDeleted(adpredelpagesrec* record) override;
  int32_t ADPostPageDeleted(adPostDelPagesRec* record) override;
  // The older picture-link slug: its swap description, and the swap of
  // data in a form the description does not cover.
  void GetSwapInfo(char*& name, char*& description, short& swapVersion) override;
  void SwapOldSlugObjectData(char* data, unsigned long length) override;

  // The pending placeholder whose linked content changed: its text goes
  // into every validly linked item, with one undo record.
  void ContentUpdate();
  // Breaks the links of the pending vanished placeholders; with undo the
  // items' content is cleared only when linked content follows the layout.
  void ContentAndLinkUpdate(uint8_t withUndo);
  void LinkUpdate();
  void ClearMDeletePhInfoVector();
  // Collects the auxiliary data of placeholders about to vanish (the first
  // failure ends the collection).
  void FillDelPhAuxData(const uint32_t* ids, int32_t count, int32_t collection);
  void FillDelPhAuxData(Handle story, const uint32_t* ids, int32_t count, int32_t* collection);
  void FillDelPhAuxData(long box, const uint32_t* ids, int32_t count, int32_t* collection);
  // A deleted box: links break only when its content goes with it (a
  // picture box, or a text box alone in its chain).
  void BreakLinkOnBox(long box, unsigned long count, const uint32_t* ids);
  static void FillBoxidsFromGrpBox(const long& box, std::set<long>& boxes);
  // The first boxes of the chains that lie wholly in the set.
  static void GetBoxesToUpdate(long box, std::vector<long>& out);
  static void GetBoxesToUpdate(std::set<long>& boxes, std::vector<long>& out);
  void UpdateWorkspaceFromBoxes(const std::vector<long>& boxes);
  void FindBoxesAndUpdateWorkspace(std::set<long>& boxes);
  void DelPhIdsForGroupBox(long box);
  // The workspace's links made since its last save leave every layout
  // (or this layout); false when the layout's pool does not know it.
  static void RemoveNewContentLinkMarker(Doc* workspace);
  static bool RemoveNewContentLinkMarker(Doc* workspace, short layout);
  // After a placeholder paste the items of the copied records follow the
  // new placeholder, up to the first record that is not theirs.
  void ReEstablishLinks(const long& box, const unsigned long& oldId, const long& newId, int32_t collection,
                        uint8_t recordUndo);
  // An older picture link: the items of the box slug get the box's path;
  // true when every pair (at least one) was updated.
  static bool SyncPictBox(long box);

  const std::vector<DeletePhInfo>& GetDeletePhInfoVector() const { return mDeletePhInfoVector; }
  long GetContentUpdatePhID() const { return mContentUpdatePhID; }
  void SetContentUpdatePhID(long id) { mContentUpdatePhID = id; }
  CPhPasteUndo* GetPhPasteUndo() const { return mPhPasteUndo; }
  void SetPhPasteUndo(CPhPasteUndo* record) { mPhPasteUndo = record; }

  static DynamicContent* thisOne;

  // 1 replaced, 0 unchanged, -1 to be removed.
  static short ConvertVFLChar(unsigned short& character);
  static long ConvertVFLContent(Handle text, long count, short font, long offset);
  // The characters of [start, end) of a text box (-65536: the current box),
  // without the boundary characters of placeholders and, with a runs
  // handle, with one style run per layout run. 0, or a placeholder error.
  static long GetBoxContent(long box, long start, long end, Handle text, uint8_t addTerminator, Handle runs);
  // True for a picture box whose request (flags 2 converted, 1 stored, 8
  // test only) was served; the path is empty when the box has no file.
  static bool GetPictPath(long box, unsigned char* path, short flags);
  // Looks for links of the older format in a layout and, with
  // deleteMarkers set, removes them.
  static int32_t ScanVfd(int32_t layoutRef, uint8_t& found);
  // Text-change reactions on (1) or off (0) while the plug-in edits linked
  // text itself.
  static void EnableChangeText(uint8_t on) { changeTextEnabled = on; }
  static inline uint8_t changeTextEnabled = 1;
  // Bit p: project id p holds links (or was scanned) since the plug-in
  // started.
  static BitArray* GetProjLinkArray();
  // Takes one item's record out of a placeholder's auxiliary data; the last
  // record takes the placeholder with it.
  static void RemoveXmlItemFromAuxData(unsigned long placeholderId, long xrefIndex, long itemId);
  // One item's link in the layout: 0 (or false) when there was none to take.
  static int RemoveContentLinkMarker(Doc* workspace, XMLItem* item, uint8_t quiet, long* xrefIndexOut);
  static int RemoveContentLinkMarker(const DCMarker& marker, uint8_t quiet);
  static bool RemoveContentLinkMarker(short layout, long box, long xrefIndex, long itemId, unsigned long placeholderId,
                                      uint8_t quiet);
  // A record of auxiliary data (or a workspace index and item id) resolved
  // to its open workspace and item; with a placeholder id, true only when
  // the item names that placeholder.
  static bool GetXWSandTag(unsigned long placeholderId, Handle auxData, long index, Doc** workspace, XMLItem** item,
                           long* xrefIndexOut);
  static bool GetXWSandTag(const long& xrefIndex, long itemId, Doc** workspace, XMLItem** item,
                           unsigned long* placeholderId);
  static Doc* GetXwsFromXref(const long& xrefIndex);
  // Links an item to [start, end) of a text box's story through a
  // placeholder (-1: found with reuse, else made); the layout and the byte
  // are not used. False when no link was made.
  static bool InsertDCInfo(Doc* workspace, XMLItem* item, short layout, long box, long start, long end, uint8_t unused,
                           long* xrefIndexOut, unsigned long placeholderId, uint8_t reuse);
  // Links an item to a whole picture box (its placeholder reused).
  static bool InsertDCInfo(Doc* workspace, XMLItem* item, short layout, long box, long* xrefIndexOut);
  // Sets the current project's bit in GetProjLinkArray.
  static void MarkedProjectAsLinked();
  // Cuts this workspace's records of links made since its last save out of
  // the box's placeholders (the last record takes its placeholder).
  static void RemoveNewEntriesInAuxData(long box, Doc* workspace, long xrefIndex);
  // 3 while the plug-in deletes a text placeholder itself, else 0 (1 and 2
  // belong to layout changes and table conversions).
  static inline uint8_t mAllowPhAction = 0;
  // Set at load; opening a workspace file clears it.
  static inline uint8_t deleteMarkers = 1;

  // Whether the current project highlights linked content (its 'STCM'
  // slug); unless skipLinkCheck, with no workspace current only a project
  // that holds placeholders of this plug-in does. 0 or a host error.
  static int32_t GetHiliteTagContent(uint8_t& on, uint8_t skipLinkCheck);
  // Switches the project's highlighting over (on when it had no slug).
  static int32_t SetHiliteTagContent(const long& projectId);
  // Makes the item's linked box current and shows it, with its linked text
  // selected when older markers hold it: 1 when shown.
  static uint8_t ShowDynamicContent(Doc* workspace, XMLItem* item);
  // Brings the current story's selection into view.
  static void ScrollDynamicContent();

 private:
  void BreakPendingLinks(bool clearContent, bool withUndo);

  CPhPasteUndo* mPhPasteUndo = nullptr;
  BitArray* mProjLinkArray;
  std::vector<DeletePhInfo> mDeletePhInfoVector;
  long mContentUpdatePhID = -1;
  BytesArray* mPictPaths = nullptr;
  long mPictDialogStamp = 0;
  uint8_t mPasteCommand = 0;
  uint8_t mPictResync = 0;
};

// Converts count bytes from offset in place and answers how many were kept;
// the handle is not resized. In a two-byte script the second byte of a
// two-byte character is kept as it is.
long ConvertVFLContentCore(Handle text, long count, short font, long offset);
