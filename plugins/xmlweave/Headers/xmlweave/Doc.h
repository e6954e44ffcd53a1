// A workspace document: an XML tree tagged against a DTD, its tagging rules,
// its cross-reference pool and the window that shows it; its names, its two
// file dates and its dirty states.
#pragma once

#include <xercesc/util/XMLFileMgr.hpp>

#include <cstdint>
#include <map>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Quickdraw.h"
#include "support/U16String.h"
#include "xmlweave/WAPCB.h"

class ADData;
class CFDTreeCtrl;
class DTDHint;
class DTDTree;
class HintSet;
class TCRow;
class VEdit;
struct StyleClickRec;
class XMLAttribute;
class AssistTagMgr;
class XMLItem;
class XMLTree;
class XRefPool;
class InsertionData;
class InsertTagDialog;
class WorkspaceActionUndoData;
struct AssTagMapDataStruct;
enum VFLContentType : int16_t;

// What a caller hands to a workspace save.
class ADSaveXwsInfo {
 public:
  enum : int32_t { kToPath = 1, kQuiet = 2, kNoValidate = 4, kStandalone = 8, kTemplate = 16, kPlainXML = 32 };
  ADSaveXwsInfo(unsigned char* path, long encoding, long flags, unsigned char directSave);
  ADSaveXwsInfo(const ADSaveXwsInfo&) = delete;
  ADSaveXwsInfo& operator=(const ADSaveXwsInfo&) = delete;
  ~ADSaveXwsInfo();

  int32_t fileRef = 0;
  uint8_t* path = nullptr;  // length-byte, owned
  int32_t encoding;
  int32_t usedEncoding;
  int32_t flags;
  int16_t result = 0;
  uint8_t directSave;
};

class Doc : public WAPCB {
 public:
  enum CloseFlags : int16_t { kCloseAsk = 0, kCloseNoAsk = 1, kCloseSave = 2, kCloseAskAndClose = 4 };
  enum : int32_t { kOpenHidden = 0x1, kOpenNoPrompts = 0x4, kOpenNoErrors = 0x8, kOpenNoRelink = 0x10 };

  Doc();
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
  virtual ~Doc();

  // The window's dialog procedure (its messages belong to the window).
  long DocWAP(fdwapparamrec* rec);

  // From a host file-information reference, or from a full path; 0 when
  // opened. A rule-set id of -3 keeps the set the file names.
  short OpenDoc(int32_t* fileRef, long ruleSet);
  short OpenDoc(const U16String& path, unsigned char reopen, long ruleSet);
  // The host's open-file dialog for a layout file; kind 1 is a file.
  short GetFileName(int32_t* fileRef, long& kind);
  unsigned char Save(unsigned char saveAs, ADSaveXwsInfo* info);
  short RevertToSaved();
  unsigned char Close(CloseFlags how);

  // The file name and folder, and the full path appended to `out`.
  void SetDocName(const U16String& name);
  void NewDocName();
  void UpdateDocName();
  void GetFullPath(U16String& out) const;
  const U16String& GetDocName() const { return name; }
  const U16String& GetPath() const { return folderPath; }
  void SetPath(const U16String& p) { folderPath = p; }

  // 0 same, 1 changed (the new dates given back), -1 the file is gone.
  short TimeStampChanged(long* date1, long* date2);
  void UpdateTimeStamp();
  void SetTimeStamp(long d1, long d2) {
    fileDate1 = d1;
    fileDate2 = d2;
  }

  void ContentDirty();
  void CleanDoc();
  void StateDirty();
  bool IsContentDirty() const { return state & kContentDirty; }
  bool IsStateDirty() const { return state & kStateDirty; }
  bool IsHidden() const { return state & kHidden; }
  uint8_t GetOpenFlag() const { return uint8_t(state >> 5); }
  void SetOpenFlag(uint8_t f) { state = uint8_t((state & 0x1F) | (f << 5)); }
  bool IsNew() const { return GetOpenFlag() <= 2; }
  bool IsThirdParty() const { return more & kForeign; }
  void SetThirdParty(bool b) { more = b ? (more | kForeign) : (more & ~kForeign); }
  bool IsReplaced() const { return more & kReplaced; }
  bool IsStandalone() const { return standalone; }
  void SetStandalone(bool b) { standalone = b; }
  void SetADOpenFlags(long f) { openFlags = f; }
  long GetADOpenFlags() const { return openFlags; }

  void NewDocXRef();
  // The content links of item and of every item below it.
  static void ClearDynamicContentLink(XMLItem* item);
  bool IsDocValid(unsigned char fix);
  HintSet* GetDocHintSet() const;
  void SetDocHintSet(HintSet* set);
  XMLItem* XMLItemFromID(long id);
  bool CreateUniqueAttrID(XMLAttribute* attribute);

  void SwitchLanguage();
  // Whether a screen point lies in the window's tree control (item 2).
  bool IsPointInTreeControl(const Point& global);
  // A drag of layout content over the tree control: tracking shows the
  // row it would go to; the drop tags that row (0 when nothing was there).
  short DoDragAndDrop(Point& global, VFLContentType kind, unsigned char drop, short modifiers);
  void InitDragAndDrop();
  // Shows or hides the workspace's window (the hidden bit).
  void ShowWindow(bool show);
  // The window 10000 pixels off the screen and back.
  void HideDoc();
  void ShowDoc();
  // The current-workspace indicator moves from one window to the other.
  static void ShowCurrentDocIcon(Doc* now, Doc* before);

  // The tree view: a row per item, attribute rows under element rows.
  void TreeControlSetup();
  short CreateXMLTreeView(XMLItem* item, TCRow* parent, TCRow* after);
  // The item's row, made with those of its ancestors' children where they
  // are not made yet (null outside the document element or without a tree).
  TCRow* EnsureItemRow(XMLItem* item);
  // The item's row when its line is in the list, made if it was left to
  // its line (CFDTreeCtrl::DeferChildLines); otherwise its row or null.
  TCRow* ListedRowOf(XMLItem* item);
  // The item's attribute rows, made where they are not yet (whether it has
  // any).
  bool EnsureAttributeRows(XMLItem* item);
  bool CreateAttributeTreeView(XMLItem* item, TCRow* row);
  void UpdateSelection();
  void SetContentButtonState();
  TCRow* GetCurrentTCRow() const;
  XMLItem* GetCurrentXMLRow();
  // Empties the selected item's content (and its link).
  void RemoveContent();
  // The selected item's link leaves the layout, with one undo step; the
  // second form only forgets an item's link (and the edit field's text
  // when asked).
  void BreakLink();
  void BreakLink(XMLItem* item, unsigned char clearText);
  // The row's mark shows a link that is no longer valid.
  void SetContentLinkIcon(XMLItem* item);
  // Brings linked items up to date with the layouts.
  void ResyncContent(unsigned char quiet);
  // The content-mismatch dialog: only its resource is the plug-in's.
  static long ContentMismatchWAP(fdwapparamrec* rec);
  short GetTreeViewResult() const { return treeViewResult; }
  TCRow* GetDropRow() const { return dropRow; }
  // The column ids of the rows' cells.
  enum TreeColumn { kColTree, kColIndent, kColIcon, kColName, kColExpander, kColMark, kColContent, kColumns };
  long GetColumnID(TreeColumn c) const { return columnIDs[c]; }
  // Opens the rows from the document element down to the item (and its
  // attribute's row), makes the row visible and selects it.
  void ShowError(XMLItem* item, XMLAttribute* attribute);

  static void ShowDoc(short layoutDocument, unsigned char show);
  static void CloseDoc(short layoutDocument, short option);

  short GetDocID() const { return docID; }
  short GetDefEncoding() const { return encoding; }
  void SetDefEncoding(short e) { encoding = e; }
  uint8_t GetDoctype() const { return doctype; }
  void SetDoctype(uint8_t t) { doctype = t; }
  long GetDocVersion() const { return docVersion; }
  void SetDocVersion(long v) { docVersion = v; }
  DTDTree* GetDTD() const { return dtd; }
  XMLTree* GetXML() const { return xml; }
  DTDHint* GetDTDHint() const { return hints; }
  void SetDTDHint(DTDHint* h);
  XRefPool* GetXRefPool() const { return pool; }
  ADData* GetADData() const { return adData; }
  fdlgid GetDlgID() const { return dialog; }
  WindowRef GetOSDlgID() const { return window; }
  CFDTreeCtrl* GetTreeControl() const { return treeCtrl; }
  VEdit* GetTEControl() const { return editField; }
  const Rect& GetDocRect() const { return docRect; }
  void SetDocRect(const Rect& r) { docRect = r; }
  void SetNewWindowPos(Point p) { newWindowPos = p; }
  Point GetNewWindowPos() const { return newWindowPos; }
  const uint8_t* GetXmlFileFullPath() const { return xmlFilePath; }

  // The tag content editor: the edit field shows the row's item content or
  // attribute value (null: nothing), attributes with a set of values as a
  // list of choices; an edit goes back into the item or attribute.
  void ShowTagContent(TCRow* row);
  bool SetTagContentFromEditBox(TCRow* row);
  void VEStyleClick(StyleClickRec* click);
  // The content column of the rows: the first bytes of the content.
  void SetAbbreviateContent(XMLItem* item);
  void SetAbbreviateContent(XMLAttribute* attribute);
  void SetAllAbbreviateContent(XMLItem* item);
  // The row's content column shows the first bytes of the content.
  void ShowAbbreviation(TCRow* row, Handle content);
  long GetTagContentStrID() const { return tagContentStrID; }
  long GetLastError() const { return lastError; }
  // Takes over an edit field and tree control made in a dialog other than
  // the window's own (a test's), with the id of the tree's content column.
  void AttachWindowControls(fdlgid dlg, WindowRef win, VEdit* field, CFDTreeCtrl* tree, long contentColumn);

  // For a workspace built in memory (a new one, or one a test puts
  // together): takes the tree with its DTD, and the rules.
  void AdoptTree(XMLTree* tree, bool ownsDTD);

  // The whole file and a terminating zero in a new buffer (delete[]); null
  // when the file cannot be opened.
  static char* CreateCharFileBuffer(const XMLCh* path);
  // The same for a file the parser library opened, which it closes. The
  // buffer holds an empty text when fewer bytes than the file's size arrive.
  static void CreateFileBuff(XERCES_CPP_NAMESPACE::FileHandle file, char** buffer);

  static short newDocIndex;
  static const OSType validDocTypes[6];

  // Tree operations report the items they add to the caller that installed
  // these (at most one per workspace).
  class Callbacks {
   public:
    virtual ~Callbacks() = default;
    virtual uint8_t AddRequiredSubtree(XMLTree*, XMLItem*) { return 0; }
    virtual void TagAdded(XMLTree*, XMLItem*) {}
  };
  void SetCallbacks(Callbacks* c) { callbacks = c; }
  Callbacks* GetCallbacks() const { return callbacks; }

  // The tagging commands: layout content into an item or attribute, with
  // its link and undo record. False when an error was reported.
  uint8_t TagCurrentTextRange(XMLItem* item, uint8_t wholeBox);
  uint8_t TagCurrentPicture(XMLItem* item);
  uint8_t TagAttribute(XMLAttribute* attribute, uint8_t wholeBox);
  // Whether tagging a picture box also fills a "vfl:picture" child from
  // the host's layout DOM (off unless set).
  void SetExtractPictAttributesFlag(uint8_t on) { extractPictAttributes = on; }
  uint8_t GetExtractPictAttributesFlag() const { return extractPictAttributes; }
  // Whether the range or box holds no placeholder of another plug-in.
  static uint8_t OkToTagText(char** text, long start, long end);
  static uint8_t OkToTagPicture(const long& box);
  void InsertTags(std::vector<InsertionData>* list, TCRow* parentRow, XMLItem* parent, XMLItem* previous,
                  TCRow* previousRow, uint8_t expand);
  XMLItem* InsertPCDATATag(XMLItem* item);
  // The link markers of the item and its subtree; position gets one found.
  void RemoveContentLinkMarker(XMLItem* item, long& position);
  // The editor's text of the row (null: the current row) may be taken.
  uint8_t ValidateContent(TCRow* row);
  // The host undo history of every layout linked to this workspace.
  void ClearUndoHistoryOfProjectsTagged();
  std::vector<long>* FindProjectsTaggedWithWorkspace();
  static void ClearUndoHistory(const std::vector<long>* projects);
  static void ClearUndoHistory(const long& project);

  // The workspace action under way (0 none, 1 assisted tagging, 2 delete
  // tags, 3 replace tags) and the undo data the tree changes record into.
  static void SetWorkspaceAction(uint8_t action) { workspaceAction = action; }
  static uint8_t GetWorkspaceAction() { return workspaceAction; }
  static void SetWorkspaceUndoData(WorkspaceActionUndoData* data) { workspaceUndoData = data; }
  static WorkspaceActionUndoData* GetWorkspaceUndoData() { return workspaceUndoData; }
  // An assisted-tagging run's records by item id.
  static std::map<long, AssTagMapDataStruct>* GetXmlIdXmlItemMapper();

  // Assisted tagging of a drop with the Command key (or another plug-in's
  // request): the boxes of the content, cut into runs of one character and
  // paragraph style, each tagged by the rules; one run at a time.
  void AssTagDrop(VFLContentType kind, XMLItem* item, unsigned char showMessages);
  unsigned char DoAssistedTagging(XMLItem* item, TCRow* row, VFLContentType kind, unsigned char showMessages);
  unsigned char AssTag1Run(AssistTagMgr* manager, unsigned long characterStyle, unsigned long paragraphStyle, long box,
                           char** text, long start, long end, unsigned char startsParagraph,
                           unsigned char endsParagraph, XMLItem* item, TCRow* row);

 private:
  enum : uint8_t { kStateDirty = 1, kContentDirty = 2, kHidden = 4, kRead = 8 };
  enum : uint8_t { kReplaced = 0x40, kForeign = 0x80 };
  friend class DocList;

  void CreateWindow();
  void SetItemState(int32_t item, bool enable);
  void ReopenLinkedProjects();

  // The window's dialog procedure in its parts.
  void InitWindow();
  void CreateControls();
  void BuildTreeView();
  void Relayout();
  void ItemHit(fdwapparamrec* rec);
  void ContextMenu(TCRow* row);
  void AddClientTools();
  void DragOver(fdwapparamrec* rec);
  void RemoveDropTarget();
  void FreeWindowParts();
  void WindowGoing();
  void FillRuleSetPopup();
  void Activate();
  bool TakeEditedText();
  void ClearRowLinks();
  void ShowErrorRow(XMLItem* item, XMLAttribute* attribute);
  // The item's rows; its children's only while it is expanded unless whole.
  short CreateRows(XMLItem* item, TCRow* parent, TCRow* after, bool whole);
  void FillRowCells(TCRow* row);
  // The child rows of a row whose children were not made (whole: their
  // subtrees too, clearing the mark here).
  void MakeChildRows(TCRow* row, bool whole);
  // Up to n (all when negative) rows of row's children after last, for the
  // lines left to them; how many were made.
  long MakeTailRows(TCRow* row, TCRow* last, long n);
  // Those up to child's row.
  void MakeTailRowsTo(TCRow* parent, XMLItem* child);
  // Where the widest of those rows not made would end.
  int32_t MeasureTailRows(TCRow* row, TCRow* last);
  void KeepNewNodes(XMLItem* top);
  static bool HasAttributeRows(XMLItem* item);
  CIcon** Icon(short id);

  // The window's state: the drop target, the row and column being edited,
  // the content check's error and its flags, the tool buttons of other
  // plug-ins, the column ids and the row icons.
  TCRow* dropRow = nullptr;
  long dropColumn = -1;
  uint8_t dropCommand = 0;
  GrafPtr windowPort = nullptr;
  TCRow* editRow = nullptr;
  long editColumn = -1;
  short contentError = 0;
  uint8_t entering = 0, accepted = 0, errorPending = 0, alertShowing = 0;
  std::vector<long> toolButtons;
  long columnIDs[kColumns] = {-1, -1, -1, -1, -1, -1, -1};
  struct IconCache;
  IconCache* icons = nullptr;

  uint8_t* xmlFilePath = nullptr;
  long fileDate1 = 0, fileDate2 = 0;
  Handle lastGeneratedRef = nullptr;
  fdlgid dialog = 0;
  Point newWindowPos{0, 0};
  WindowRef window = nullptr;
  U16String folderPath;
  long idCounter = 0;
  short treeViewResult = 0;
  // The tree is a read's, not yet shown: no item points at a row.
  bool unshownRead = false;
  short docID;
  short encoding = 52;
  uint8_t doctype = 0;
  uint8_t ownsDTD = 0;
  uint8_t building = 0;
  uint8_t languageSwitch = 0;
  uint8_t standalone = 0;
  VEdit* editField = nullptr;
  CFDTreeCtrl* treeCtrl = nullptr;
  long tagContentStrID = 0;
  uint8_t state = 0;
  uint8_t more = 0;
  std::vector<long> ownedData1, ownedData2;
  long openFlags = 0;
  U16String name;
  Rect docRect{0, 0, 0, 0};
  long docVersion = 0;
  DTDTree* dtd = nullptr;
  DTDHint* hints = nullptr;
  XMLTree* xml = nullptr;
  XRefPool* pool = nullptr;
  ADData* adData = nullptr;
  uint8_t extractPictAttributes = 0;
  Callbacks* callbacks = nullptr;
  static inline uint8_t workspaceAction = 0;
  static inline WorkspaceActionUndoData* workspaceUndoData = nullptr;

  // The tag content editor's state: the row the field shows, the last
  // error of a write-back, and its four list images (check box on and off,
  // radio button on and off), loaded when first needed.
  void WriteAttribute(XMLAttribute* attribute);
  TCRow* tagContentRow = nullptr;
  long lastError = 0;
  struct ListImages {
    ListImages() = default;
    ListImages(const ListImages&) = delete;
    ListImages& operator=(const ListImages&) = delete;
    ~ListImages();
    Handle Get(int which);
    CIcon** icons[4] = {};
  } listImages;
};

// Bytes that end a row's abbreviated content: 7, 10, 11, 12 and 13.
bool StopAbbrevChar(const unsigned char& c);

// Whether a text box has text or a picture box a picture.
uint8_t BoxHasContent(long box);
