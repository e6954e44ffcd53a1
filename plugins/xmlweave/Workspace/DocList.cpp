#include "xmlweave/DocList.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "glue/Records/Menu.h"
#include "xmlweave/DisplayDynamicContent.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/MenuAPI.h"
#include "xmlweave/NewOstrelDocInfo.h"
#include "xmlweave/TemplateFileInfo.h"
#include "xmlweave/ProgressDialog.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientParams.h"
#include "carbonlite/Events.h"

DocList* DocList::thisOne = nullptr;
ArrayOfPtrsTo<Doc> DocList::docStack(false);
uint16_t DocList::clickModifier = 0;
Handle DocList::gNoDropCursor = nullptr;
long DocList::articlePos = 0;

namespace {

constexpr int16_t kNoDropCursor = 20000;
constexpr uint16_t kMouseDown = 1;
constexpr int16_t kInTitleBar = 4;

bool FirstLongIsLayout(const uint8_t bytes[8]) {
  const uint32_t t = uint32_t(bytes[4]) << 24 | uint32_t(bytes[5]) << 16 | uint32_t(bytes[6]) << 8 | bytes[7];
  return t == FourCC("FLN3") || t == FourCC("FLNa") || t == FourCC("FLNB") || t == FourCC("VSTL");
}

// The 'TEXT' entry of the host's list of the plug-in's document types.
OSType* TextEntry() {
  OSType* types = nullptr;
  int16_t count = 0;
  if (ad::addoc_515(&types) || ad::addoc_516(&count) || !types) return nullptr;
  for (int16_t i = 0; i < count; ++i)
    if (types[i] == FourCC("TEXT")) return &types[i];
  return nullptr;
}

}  // namespace

DocList::DocList() {
  thisOne = this;
  links = new DynamicContent;
  display = new DisplayDynamicContent;
  if (Handle c = GetResource(FourCC("CURS"), kNoDropCursor)) {
    gNoDropCursor = c;
    if (HandToHand(&gNoDropCursor) != noErr) gNoDropCursor = nullptr;
  }
}

DocList::~DocList() {
  // Open windows close without questions; their close procedure deletes
  // the workspace, which is no longer in the list.
  std::vector<Doc*> all;
  all.swap(workspaces);
  for (Doc* d : pendingClose)
    if (std::find(all.begin(), all.end(), d) == all.end()) all.push_back(d);
  pendingClose.clear();
  for (Doc* d : all) {
    if (d->GetDlgID() && d->Close(Doc::kCloseNoAsk)) continue;
    docStack.RemoveArrayItem(d);
    delete d;
  }
  docStack.Clear();
  delete display;
  delete links;
  if (gNoDropCursor) DisposeHandle(gNoDropCursor);
  gNoDropCursor = nullptr;
  if (thisOne == this) thisOne = nullptr;
}

void DocList::EnableNewItem(bool enable) {
  if (!MainAD::thisOne || !MainAD::thisOne->GetMenus()) return;
  MenuAPI* m = MainAD::thisOne->GetMenus();
  if (!m->GetNewMenuHandle() || !m->GetNewContentMenuItem()) return;
  ad::adxmenu_4938(m->GetNewMenuHandle(), m->GetNewContentMenuItem(), enable);
}

// --- opening ------------------------------------------------------------------

int32_t DocList::ADOpenMyDoc(adopenmydoctyperec* record) {
  if (MainAD::thisOne && MainAD::thisOne->GetHostVersion() < 0x05000000u) {
    FSSpec spec{};
    if (const int32_t e = ad::adfile_4993(record->fileref, &spec)) throw KorlanErr(int16_t(e));
    int16_t ref = 0;
    if (OSErr e = FSpOpenDF(&spec, fsRdPerm, &ref)) throw KorlanErr(e);
    uint8_t head[8] = {0};
    int32_t n = 8;
    const OSErr e = FSRead(ref, &n, head);
    FSClose(ref);
    if (e && e != eofErr) throw KorlanErr(e);
    if (n == 8 && FirstLongIsLayout(head)) {
      // A layout document handed to the plug-in by its type: back to the
      // host as a layout.
      OSType* text = TextEntry();
      if (text) *text = 0;
      ad::addoc_4804(&spec, 0);
      if (text) *text = FourCC("TEXT");
      return 0;
    }
  }
  if (count < kMaxDocs) {
    Doc* d = new Doc;
    workspaces.push_back(d);
    current = d;
    if (d->OpenDoc(&record->fileref, -3) == 0) {
      d->ShowWindow(true);
    } else {
      RemoveDocFromList(d);
      delete d;
    }
    if (count >= kMaxDocs) EnableNewItem(false);
  }
  return 0;
}

void DocList::NewDoc() {
  NewOstrelDocInfo info;
  long result = 0;
  info.CreateWAP(1, static_cast<WAPProc>(&NewOstrelDocInfo::NewOstrelDocWAP), &result, nullptr, nullptr);
  TemplateFileInfo* t = info.GetTemplate();
  if (result != 2 || !t) return;
  if (workspaces.empty()) {
    offsetV = offsetH = 0;
  } else {
    offsetV = short(offsetV + 12);
    offsetH = short(offsetH + 12);
  }
  Doc* d = new Doc;
  workspaces.push_back(d);
  current = d;
  d->SetNewWindowPos(Point{offsetV, offsetH});
  if (d->OpenDoc(U16String(t->GetFullPath(), U16String::kDefault), 0, info.GetHintSetID()) == 0) {
    d->SetStandalone(false);
    d->ShowWindow(true);
  } else {
    RemoveDocFromList(d);
    delete d;
  }
  if (count > kMaxDocs - 1) EnableNewItem(false);
}

short DocList::ADOpenXmlWorkspace(int32_t* fileRef, unsigned char* path, long openFlags) {
  if (count > kMaxDocs - 1) return 94;
  Doc* d = nullptr;
  try {
    d = new Doc;
    d->SetADOpenFlags(openFlags);
    workspaces.push_back(d);
    current = d;
    short r;
    if (path)
      r = d->OpenDoc(U16String(path, U16String::kDefault), 0, -3);
    else
      r = d->OpenDoc(fileRef, -3);
    if (r) {
      RemoveDocFromList(d);
      delete d;
      return r;
    }
    if (!(openFlags & Doc::kOpenHidden)) d->ShowWindow(true);
    d->SetADOpenFlags(0);
  } catch (int16_t e) {
    return e;
  }
  if (count > kMaxDocs - 1) EnableNewItem(false);
  return 0;
}

// --- the list ---------------------------------------------------------------------

unsigned char DocList::RemoveDocFromList(Doc* doc) {
  // A workspace a revert replaced is no longer in the list but still
  // counted: its window's closing gives its number back too.
  --count;
  auto it = std::find(workspaces.begin(), workspaces.end(), doc);
  const bool found = it != workspaces.end();
  if (found) workspaces.erase(it);
  current = workspaces.empty() ? nullptr : docStack.GetLast();
  EnableNewItem(true);
  ClientXwsFileParam removed(3, doc, 0);
  ADInterface::CallAllAd(removed);
  return found;
}

void DocList::RevertDoc(Doc* old, Doc* replacement) {
  auto it = std::find(workspaces.begin(), workspaces.end(), old);
  if (it != workspaces.end()) {
    *it = replacement;
    // The replacement's own slot at the end goes: it is in the old one's.
    auto again = std::find(it + 1, workspaces.end(), replacement);
    if (again != workspaces.end()) workspaces.erase(again);
  }
  pendingClose.push_back(old);
}

bool DocList::DeferClose(Doc* doc) {
  if (!IsListed(doc)) return false;
  if (std::find(pendingClose.begin(), pendingClose.end(), doc) == pendingClose.end()) pendingClose.push_back(doc);
  return true;
}

void DocList::DocWAPClose(long list, long doc) {
  auto* l = reinterpret_cast<DocList*>(list);
  auto* d = reinterpret_cast<Doc*>(doc);
  if (l) {
    l->RemoveDocFromList(d);
    // A close waiting for idle must not reach the deleted workspace.
    l->pendingClose.erase(std::remove(l->pendingClose.begin(), l->pendingClose.end(), d), l->pendingClose.end());
  }
  delete d;
}

Doc* DocList::DocFromPoint(const Point& global) {
  if (workspaces.empty()) return nullptr;
  WindowRef w = nullptr;
  if (FindWindow(global, &w) <= 2 || !w) return nullptr;
  return DocFromOSDlgID(w);
}

Doc* DocList::DocFromID(short id) {
  for (Doc* d : workspaces)
    if (d->GetDocID() == id) return d;
  return nullptr;
}

Doc* DocList::DocFromOSDlgID(WindowRef const& window) {
  for (Doc* d : workspaces)
    if (d->GetOSDlgID() == window) return d;
  return nullptr;
}

bool DocList::IsDocOpen(const U16String& fullPath) {
  U16String wanted(fullPath);
  wanted.ToEncoding(U16String::kDefault);
  for (Doc* d : workspaces) {
    U16String p(uint8_t(0), U16String::kDefault);
    d->GetFullPath(p);
    p.ToEncoding(U16String::kDefault);
    if (p.BytesLen() == wanted.BytesLen() && std::memcmp(p.GetStrStart(), wanted.GetStrStart(), size_t(p.BytesLen())) == 0)
      return true;
  }
  return false;
}

void DocList::InitDragAndDrop() {
  for (Doc* d : workspaces) d->InitDragAndDrop();
}

bool DocList::IsPointInDialogItem(Point* global, fdlgid* dialog, long item) {
  if (!global || !dialog || !*dialog) return false;
  Rect r{};
  WindowRef w = nullptr;
  ad::adfdcore_2084(*dialog);
  const bool ok = ad::adfdcore_2133(int32_t(item), &r) == 0 && ad::adfddev_2362(&w) == 0 && w;
  ad::adfdcore_2085(0);
  if (!ok) return false;
  GrafPtr port = nullptr;
  GetPort(&port);
  SetPort(GrafPtr(GetWindowPort(w)));
  Point topLeft{r.top, r.left}, bottomRight{r.bottom, r.right};
  LocalToGlobal(&topLeft);
  LocalToGlobal(&bottomRight);
  SetPort(port);
  const Rect g{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};
  uint8_t inside = 0;
  ad::adxrect_2485(*global, &g, &inside);
  return inside != 0;
}

short DocList::DoDragAndDrop(VFLContentType contentType, short modifiers) {
  static const uint8_t kIcons[6] = {0, 4, 1, 2, 3, 0};
  MyDrag drag(0, 0);
  Rect outline{};
  ad::adxrect_2486(&outline, 0, 0, 32, 12);
  drag.SetDragIconRect(&outline);
  drag.SetDragIcon(kIcons[contentType >= 1 && contentType <= 4 ? contentType : 0]);
  InitDragAndDrop();
  ad::adcursor_427(0);
  Point pt{};
  GetMouse(&pt);
  drag.BeginDrag();
  Doc* over = nullptr;
  Point last{};
  short passed = modifiers;
  while (StillDown()) {
    GetMouse(&pt);
    drag.Dragging(pt);
    Doc* d = DocFromPoint(pt);
    over = nullptr;
    if (d && d->IsPointInTreeControl(pt)) {
      if (contentType == kVFLText) {
        uint16_t keys = 0;
        ad::adfdcore_2094(&keys);
        passed = (keys & 0x100) ? 256 : 0;
      }
      d->DoDragAndDrop(pt, contentType, 0, passed);
      over = d;
      last = pt;
    }
  }
  drag.EndDrag();
  return over ? over->DoDragAndDrop(last, contentType, 1, passed) : 0;
}

int32_t DocList::articleListClick_callback(articleAD_listclickrec* record) {
  uint16_t keys = 0;
  ad::adfdcore_2094(&keys);
  if (!(keys & 0x100) || !thisOne) return 0;
  int32_t selected = -1;
  ad::adfdctllst_2228(record->list, &selected);
  if (selected != record->line) ad::adfdctllst_2224(record->list, record->line);
  articlePos = record->articlePos;
  thisOne->DoDragAndDrop(kVFLArticle, short(keys));
  record->handled = 1;
  return 0;
}

// --- callbacks ----------------------------------------------------------------------

int32_t DocList::ADIdle(adidlerec* record) {
  std::vector<Doc*> closing;
  closing.swap(pendingClose);
  for (Doc* d : closing) d->Close(Doc::kCloseNoAsk);
  if (workspaces.empty()) return 0;
  const adidleevent* e = record ? record->event : nullptr;
  if (e && e->what == kMouseDown) {
    if (workspaces.size() > 1) {
      WindowRef w = nullptr;
      if (FindWindow(e->where, &w) == kInTitleBar && w) {
        Doc* d = DocFromOSDlgID(w);
        Doc* front = docStack.GetLast();
        if (d && d != front) {
          docStack.RemoveArrayItem(d);
          docStack.AddArrayItem(d);
          current = d;
        }
      }
    }
    ad::adfdcore_2094(&clickModifier);
  }
  return 0;
}

int32_t DocList::ADHandleCommand(adhandlecommandrec* record) {
  if (record->command != kQuitCommand && !ad::adapplication_143()) return 0;
  std::vector<Doc*> stack;
  for (int32_t i = 0; i < docStack.CountArrayItems(); ++i) stack.push_back(docStack.GetAt(i));
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (!(*it)->Close(Doc::kCloseAskAndClose)) {
      record->cancel = 1;
      break;
    }
  return 0;
}

int32_t DocList::ADSwitchOut(advoidrec*) { return 0; }

void DocList::SwitchLanguage() {
  std::vector<Doc*> stack;
  for (int32_t i = 0; i < docStack.CountArrayItems(); ++i) stack.push_back(docStack.GetAt(i));
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if (*it != current) (*it)->SwitchLanguage();
  if (current) current->SwitchLanguage();
}

void DocList::ResyncContent() {
  std::vector<Doc*> stack;
  for (int32_t i = 0; i < docStack.CountArrayItems(); ++i) stack.push_back(docStack.GetAt(i));
  for (Doc* d : stack) d->ResyncContent(true);
}
