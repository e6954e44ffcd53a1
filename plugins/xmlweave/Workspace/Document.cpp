/*
 * Carries an XML workspace from creation through opening, saving and reverting to closing, and
 * owns its tree, DTD, rule sets, reference pool and window controls. Opening moves what the reader
 * parsed into the object, tells the clients, then takes one of three routes: template, foreign XML
 * or own file. Saving validates, writes, and then renews the name, time stamp and references. The
 * global reference pool holds an entry pointing back at the workspace, so opening, saving and
 * destruction must keep that entry in step. Reverting reads the file into a second workspace and
 * swaps the two after the read has succeeded.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Scope.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/ADData.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/DocRead.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/XMLValidate.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/DocValidate.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/Undo.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientParams.h"

// Shared by all workspaces and raised before use, so the first name made from it ends in 1.
short Doc::newDocIndex = 0;
// A file picked for a lost link must match one of these types before ReopenLinkedProjects tries to
// open it.
const OSType Doc::validDocTypes[6] = {FourCC("FLNJ"), FourCC("FLNT"), FourCC("FDOC"),
                                      FourCC("FTMP"), FourCC("FWEB"), FourCC("FWTP")};

namespace {

constexpr int16_t kMenuList = 21000;

// Converts a copy, as the conversion changes the string in place. The result is a length byte and
// at most 255 bytes of text, so out must hold 256 bytes: a name of 300 bytes gives out[0] = 255
// and loses its last 45.
void ToPString(const U16String& s, uint8_t* out) {
  U16String c(s);
  c.ToEncoding(U16String::kDefault);
  const int32_t n = std::min<int32_t>(c.BytesLen(), 255);
  out[0] = uint8_t(n);
  if (n) std::memcpy(out + 1, c.GetStrStart(), size_t(n));
}

}  // namespace

// Takes its own copy of the path, length byte included. Failing memory does not throw here: the
// constructor leaves memFullErr in result, which the creator has to look at.
ADSaveXwsInfo::ADSaveXwsInfo(unsigned char* p, long enc, long f, unsigned char direct)
    : encoding(int32_t(enc)), usedEncoding(int32_t(enc)), flags(int32_t(f)), directSave(direct) {
  if (p) {
    path = new (std::nothrow) uint8_t[256];
    if (!path) {
      result = memFullErr;
      return;
    }
    std::memcpy(path, p, size_t(p[0]) + 1);
  }
}

ADSaveXwsInfo::~ADSaveXwsInfo() {
  if (fileRef) ad::adfile_4985(fileRef);
  delete[] path;
}

// Without a workspace list the ID is 0. TreeControlSetup comes last because the controls must
// exist by then.
Doc::Doc()
    : folderPath(uint8_t(0), U16String::kDefault),
      docID(DocList::thisOne ? DocList::thisOne->NewDocID() : 0),
      name(uint8_t(0), U16String::kDefault) {
  editField = new VEdit(10, 12398864, 14);
  treeCtrl = new CFDTreeCtrl;
  adData = new ADData;
  TreeControlSetup();
}

Doc::~Doc() {
  // The global pool keeps a copy of the own reference: it must not point
  // at a deleted workspace. A revert's replacement may have taken it over
  // (it then points there); one read as foreign XML took an identity of its
  // own and left this one's pointing here.
  if (pool && pool->GetSelf() && GlobalXRefPool::thisOne)
    if (XRef* g = GlobalXRefPool::thisOne->XRefFromVuuid(pool->GetSelf()->GetVuuid());
        g && (!IsReplaced() || g->GetData() == long(reinterpret_cast<intptr_t>(this)))) {
      g->SetValid(0);
      g->SetData(0);
    }
  delete editField;
  delete treeCtrl;
  FreeWindowParts();
  // The tree goes before the DTD because it points into it. The pool can go only now, as the check
  // above still read the own reference from it.
  delete xml;
  delete pool;
  delete hints;
  if (ownsDTD) delete dtd;
  delete adData;
  if (lastGeneratedRef) DisposeHandle(lastGeneratedRef);
  delete[] xmlFilePath;
}

// Replaces tree and DTD together. Adopting the tree already held deletes nothing, and a DTD that
// the new tree also uses survives, so the comparisons must run before the members are overwritten.
// A null tree empties both.
void Doc::AdoptTree(XMLTree* tree, bool owns) {
  if (xml != tree) delete xml;
  if (ownsDTD && dtd != (tree ? tree->GetDTD() : nullptr)) delete dtd;
  xml = tree;
  dtd = tree ? tree->GetDTD() : nullptr;
  ownsDTD = owns;
}

// Takes ownership of the rules; passing the object already held is harmless because it is compared
// before the delete.
void Doc::SetDTDHint(DTDHint* h) {
  if (h != hints) delete hints;
  hints = h;
}

// --- names and dates -------------------------------------------------------------

void Doc::SetDocName(const U16String& n) { name = n; }

// Builds the name from a localised word and the counter: an eight-letter word and index 12 give a
// length byte of 10. The folder path is left alone.
void Doc::NewDocName() {
  Str255 base;
  GetIndString(base, int16_t(kMenuList + langid), 5);
  ++newDocIndex;
  const std::string digits = std::to_string(newDocIndex);
  std::string s(reinterpret_cast<const char*>(base + 1), base[0]);
  s += digits;
  uint8_t p[256];
  p[0] = uint8_t(std::min<size_t>(s.size(), 255));
  std::memcpy(p + 1, s.data(), p[0]);
  name = U16String(p, U16String::kDefault);
}

// Appends to out and puts no separator between folder and name, so callers hand in an empty string
// and folderPath has to end ready for the name.
void Doc::GetFullPath(U16String& out) const {
  out += folderPath;
  out += name;
}

// The two dates the host keeps of the file: its data's modification time
// and its creation date.
static OSErr FileDates(const U16String& full, long* d1, long* d2) {
  uint8_t p[256];
  ToPString(full, p);
  FSSpec spec;
  if (OSErr e = FSMakeFSSpec(0, 0, p, &spec)) return e;
  CInfoPBRec info{};
  if (const int32_t e = ad::adfile_648(spec.vRefNum, spec.parID, spec.name, 0, 0, &info, 0)) return OSErr(e);
  *d1 = long(info.hFileInfo.ioFlMdDat);
  *d2 = long(info.hFileInfo.ioFlCrDat);
  return noErr;
}

// Makes the file's present dates the baseline for TimeStampChanged. They are read into locals
// first, so when the file can't be examined this throws and the old baseline stays.
void Doc::UpdateTimeStamp() {
  U16String full(uint8_t(0), U16String::kDefault);
  GetFullPath(full);
  long d1 = 0, d2 = 0;
  if (OSErr e = FileDates(full, &d1, &d2)) throw KorlanErr(e);
  fileDate1 = d1;
  fileDate2 = d2;
}

// Returns 0 for unchanged, 1 for changed and -1 for a missing file; other errors are thrown. The
// dates are handed out only with 1. The baseline is not moved, so the answer remains 1 until
// UpdateTimeStamp runs or the dates match again.
short Doc::TimeStampChanged(long* date1, long* date2) {
  U16String full(uint8_t(0), U16String::kDefault);
  GetFullPath(full);
  long d1 = 0, d2 = 0;
  if (OSErr e = FileDates(full, &d1, &d2)) {
    if (e == fnfErr) return -1;
    throw KorlanErr(e);
  }
  if (d1 == fileDate1 && d2 == fileDate2) return 0;
  if (date1) *date1 = d1;
  if (date2) *date2 = d2;
  return 1;
}

// --- dirty states -----------------------------------------------------------------

void Doc::SetItemState(int32_t item, bool enable) {
  // Before the window exists there is nothing to show, and the state bits alone carry the change.
  // 4 enables the item and 2 disables it.
  if (!dialog) return;
  ad::adfdcore_2084(dialog);
  ad::adfdcore_2131(item, enable ? 4 : 2);
  ad::adfdcore_2085(0);
}

// Item 6 is enabled only for a workspace with open flag 3 that is not a template, whereas item 4
// is enabled for all. The bit is set before the clients are called, so they see the workspace as
// dirty already.
void Doc::ContentDirty() {
  state |= kContentDirty;
  if (GetOpenFlag() == 3 && doctype != 1) SetItemState(6, true);
  SetItemState(4, true);
  ClientChangeXmlWorkspaceParam changed(17, this);
  ADInterface::CallAllAd(changed);
}

// Clears both dirty bits but leaves the others, such as kRead, and sends no message to the
// clients.
void Doc::CleanDoc() {
  state = uint8_t(state & ~(kStateDirty | kContentDirty));
  SetItemState(4, false);
  if (GetOpenFlag() == 3) SetItemState(6, false);
}

void Doc::StateDirty() {
  state |= kStateDirty;
  ClientChangeXmlWorkspaceParam changed(16, this);
  ADInterface::CallAllAd(changed);
}

// --- references, rules, items --------------------------------------------------------

void Doc::NewDocXRef() {
  // Gives the workspace a new identity in an empty pool, so references held by the former pool are
  // dropped. The reference's data is this object's address, which the destructor compares with the
  // global entry. Its path is just the name for now; Save puts in the full path.
  VuuId id;
  CreateVuuId(id);
  XRef self(id);
  self.SetValid(1);
  self.SetType(kXRefWorkspace);
  self.SetData(long(reinterpret_cast<intptr_t>(this)));
  U16String n(name);
  self.SetPath(n);
  delete pool;
  pool = new XRefPool;
  pool->RegisterSelf(self);
  if (GlobalXRefPool::thisOne) GlobalXRefPool::thisOne->RegisterPool(*pool);
}

// Walks the item and its whole subtree depth first; a null item, as from an empty tree, ends at
// once.
void Doc::ClearDynamicContentLink(XMLItem* item) {
  if (!item) return;
  item->ClearDynamicContentLink();
  for (XMLItem* c = item->GetChildItem(); c; c = c->GetNext()) ClearDynamicContentLink(c);
}

// A negative default ID means that no rule set is chosen; SetDocHintSet stores -1 for a null set
// to say so.
HintSet* Doc::GetDocHintSet() const {
  if (!hints || hints->GetDefHintSetID() < 0) return nullptr;
  return hints->FindSetByID(hints->GetDefHintSetID());
}

void Doc::SetDocHintSet(HintSet* set) {
  if (!hints) return;
  hints->SetDefHintSetID(set ? hints->GetHintSetID(set) : -1);
}

XMLItem* Doc::XMLItemFromID(long id) { return xml ? xml->ItemFromID(int32_t(id)) : nullptr; }

// Handles just the ID, IDREF and IDREFS types. The counter and the handle belong to the workspace,
// so they carry over from one call to the next.
bool Doc::CreateUniqueAttrID(XMLAttribute* attribute) {
  const uint16_t type = attribute ? attribute->GetType() : 0;
  if (type != kAttID && type != kAttIDREF && type != kAttIDREFS) return false;
  return xml && DocValidate::CreateUniqueAttrID(xml, attribute, idCounter, lastGeneratedRef);
}

// --- opening ---------------------------------------------------------------------

namespace {

constexpr int16_t kWindowDialog = 22100;
constexpr int16_t kOpenFailedAlert = 25500;
constexpr int16_t kNotFoundAlert = 25200;
constexpr int16_t kWrongFileAlert = 26300;
constexpr int16_t kRevertAlert = 25400;
constexpr int16_t kSaveNewAlert = 25000;
constexpr int16_t kSaveReadAlert = 25100;

// Adds the language offset to the alert's ID and returns the number of the button pressed. All
// four parameter texts are set each time, because ParamText keeps earlier ones for the next alert.
int16_t Alert(int16_t id, const uint8_t* t0 = nullptr, const uint8_t* t1 = nullptr) {
  const uint8_t* none = reinterpret_cast<const uint8_t*>("");
  ParamText(t0 ? t0 : none, t1 ? t1 : none, none, none);
  return int16_t(ad::aderror_624(2, int16_t(id + langid), nullptr));
}

}  // namespace

short Doc::OpenDoc(int32_t* fileRef, long ruleSet) {
  // Turns the host's file reference into a path and goes on with the path version. A failure at
  // any of these steps becomes error 10, reported here unless kOpenNoErrors is set.
  FSSpec spec{};
  uint8_t path[256] = {0};
  if (!fileRef || ad::adfile_4993(*fileRef, &spec) || ad::adfile_4006(&spec, path, 1)) {
    KorlanErr e(10);
    if (!(openFlags & kOpenNoErrors)) e.GiveErr();
    return e.GetFolianError();
  }
  delete[] xmlFilePath;
  xmlFilePath = new uint8_t[256];
  std::memcpy(xmlFilePath, path, size_t(path[0]) + 1);
  return OpenDoc(U16String(path, U16String::kDefault), 0, ruleSet);
}

// Returns 0 or an error code, but UpdateTimeStamp may also throw. From AdoptTree on, the former
// contents are gone, so a workspace whose open failed after that point does not hold its old
// state.
short Doc::OpenDoc(const U16String& path, unsigned char reopen, long ruleSet) {
  uint8_t p[256];
  ToPString(path, p);
  FSSpec spec;
  if (OSErr e = FSMakeFSSpec(0, 0, p, &spec)) return e;
  // A revert passes reopen because the workspace being replaced is still in the list with the same
  // path and would otherwise block its own file.
  if (!reopen && DocList::thisOne) {
    // Another workspace of that file (a template may be open many times).
    for (Doc* d : DocList::thisOne->GetDocList()) {
      if (d == this || d->doctype == 1) continue;
      U16String full(uint8_t(0), U16String::kDefault);
      d->GetFullPath(full);
      uint8_t f[256];
      ToPString(full, f);
      if (f[0] == p[0] && std::memcmp(f + 1, p + 1, p[0]) == 0) return opWrErr;
    }
  }
  // No helper thread makes the read's pages present ahead of it: its wake-ups
  // and the lines it pulls from this thread's core cost more processor time
  // than the faults it spares, and take as long.
  DocRead reader;
  short options = 0;
  if (openFlags & kOpenNoErrors) options |= DocRead::kOPENF_SURPRESSERRORS;
  if (openFlags & kOpenNoPrompts) options |= DocRead::kOPENF_SURPRESSPROMPT;
  ParserErrorHandler::SetPathName(p);
  if (!reader.Open(path, options)) return KorlanErr(10).GetFolianError();

  // The reader is local, so what is to outlive this call is moved out of it here. The pool and the
  // extra data are replaced only if the read produced new ones.
  AdoptTree(reader.MoveXMLOwnership(), true);
  unshownRead = true;
  if (XRefPool* read = reader.MoveXRefPoolOwnership()) {
    delete pool;
    pool = read;
  }
  const int16_t* r = reader.GetDocRect();
  docRect = Rect{r[0], r[1], r[2], r[3]};
  doctype = reader.GetDoctype();
  docVersion = reader.GetDocVersion();
  SetThirdParty(reader.Is3rdPartyXML());
  SetDTDHint(reader.MoveDTDHintOwnership());
  // -3 keeps the default stored with the file. Another value becomes the default if a set has that
  // ID; if not, the default turns to -1, no set.
  if (ruleSet != -3 && hints) hints->SetDefHintSetID(hints->FindSetByID(ruleSet) ? ruleSet : -1);
  if (reader.getAdData()) {
    delete adData;
    adData = reader.MoveADDataOwnership();
  }
  encoding = reader.GetEncoding();
  standalone = reader.IsStandalone();
  state |= kRead;
  if (DocList::thisOne) DocList::thisOne->SetCurrentDoc(this);

  // The two host calls cut the path in place, so each works on its own copy. A template skips
  // this, so it gets no folder or time stamp from its file. The time stamp needs name and folder
  // set first.
  if (doctype != 1) {
    uint8_t leaf[256], folder[256];
    ad::adnumstr_1093(leaf, p);
    ad::adfile_645(leaf);
    ad::adnumstr_1093(folder, p);
    ad::adfile_646(folder);
    name = U16String(leaf, U16String::kDefault);
    folderPath = U16String(folder, U16String::kDefault);
    UpdateTimeStamp();
  }
  {
    ClientXwsFileParam opened(0, this, languageSwitch ? 1 : 0);
    ADInterface::CallAllAd(opened);
  }
  // A template opens as a new, unsaved workspace: open flag 0, a fresh name and identity, and no
  // links from the template's own content. It is marked dirty so that closing asks about it.
  if (doctype == 1) {
    SetOpenFlag(0);
    NewDocName();
    NewDocXRef();
    if (xml) ClearDynamicContentLink(xml->GetTopItem());
    ContentDirty();
    CreateWindow();
    if (treeViewResult) return treeViewResult;
  } else if (IsThirdParty()) {
    // Foreign XML stays tied to its file but gets a new identity. It ends clean, since nothing has
    // been edited yet.
    SetOpenFlag(3);
    NewDocXRef();
    CreateWindow();
    if (treeViewResult) return treeViewResult;
    CleanDoc();
  } else {
    SetOpenFlag(3);
    if (!(openFlags & kOpenNoRelink)) ReopenLinkedProjects();
    // The workspace's own format must bring its identity along; without one the open fails with
    // error 9. The reference read from the file gets this object's address before it is registered
    // globally.
    if (!pool || !pool->GetSelf()) return KorlanErr(9).GetFolianError();
    XRef* self = pool->GetSelf();
    self->SetValid(1);
    self->SetData(long(reinterpret_cast<intptr_t>(this)));
    if (GlobalXRefPool::thisOne) GlobalXRefPool::thisOne->RegisterExternal(*self);
    // The resource file is put back before treeViewResult is looked at, so the early return can't
    // leave the wrong one current.
    Preferences::ADResBegin();
    CreateWindow();
    // Resynchronising the linked content comes with the content links.
    Preferences::RestoreResFile();
    if (treeViewResult) return treeViewResult;
    ad::adscreen_4284(0);
  }
  return 0;
}

// The current project's number after an open through the host.
static short CurrentLayout() {
  int16_t n = -1;
  ad::addoc_507(&n);
  return n;
}

void Doc::ReopenLinkedProjects() {
  // Goes through the linked projects that are not open yet. The inner loop tries the known path,
  // asks for another when that fails, and runs until the right project is open, the host refuses
  // the file or the user gives up.
  if (!pool) return;
  const bool prompts = !(openFlags & kOpenNoPrompts), reports = !(openFlags & kOpenNoErrors);
  for (XRef* x = pool->GetFirstExternal(); x; x = pool->GetNextExternal()) {
    if (GlobalXRefPool::thisOne)
      if (XRef* g = GlobalXRefPool::thisOne->XRefFromVuuid(x->GetVuuid()); g && g != x && g->GetValid())
        continue;  // open already
    uint8_t path[256] = {0};
    if (x->GetPath()) ToPString(*x->GetPath(), path);
    bool located = false, wrong = false;
    uint8_t wrongPath[256] = {0};
    FSSpec spec{};
    // A link without a path counts as not found and goes straight to the question.
    OSErr found = path[0] ? FSMakeFSSpec(0, 0, path, &spec) : OSErr(fnfErr);
    for (;;) {
      if (found == noErr) {
        // This first attempt shows whether the host can open the file at all. An error is reported
        // if reports are on, and the link is then skipped; otherwise the layout is closed again
        // and opened a second time below.
        const int32_t e = ad::addoc_4804(&spec, 31);
        if (e) {
          if (reports) {
            uint8_t message[256], text[256];
            ad::aderror_643(e, message);
            GetIndString(text, int16_t(kMenuList + langid), 63);
            DTDHint::SubstituteToken(text, sizeof text, 0, path);
            DTDHint::SubstituteToken(text, sizeof text, 1, message);
            Alert(kOpenFailedAlert, text);
          }
          break;
        }
        CloseDoc(CurrentLayout(), 0);
        ad::addoc_4804(&spec, prompts ? 0 : 30);
        // Another project may lie at the expected path, so the identity in its pool decides, not
        // the file name.
        XRefPool* project = GlobalXRefPool::GetXRefPoolPointerFromFolianProj(-1);
        if (project && project->GetSelf() && project->GetSelf()->GetVuuid() == x->GetVuuid()) {
          ShowDoc(CurrentLayout(), 1);
          // Only a path the user has just chosen is written back, which makes the workspace dirty.
          // A project found at its stored path changes nothing.
          if (located) {
            uint8_t full[256] = {0};
            ad::adfile_4006(&spec, full, 1);
            x->SetPath(full);
            ContentDirty();
          }
          break;
        }
        CloseDoc(CurrentLayout(), 0);
        wrong = true;
        ad::adfile_4006(&spec, wrongPath, 1);
        // Setting this sends the code on to the question instead of accepting the file; wrong
        // selects the alert and the path shown in it.
        found = fnfErr;
      }
      // Not found: ask for it.
      SetResourceFile scope(Preferences::GetADResFNum());
      uint8_t text[256];
      if (!path[0]) {
        GetIndString(text, int16_t(kMenuList + langid), 62);
      } else {
        GetIndString(text, int16_t(kMenuList + langid), 61);
        uint8_t kind[256], shown[256];
        GetIndString(kind, int16_t(kMenuList + langid), 55);
        std::memcpy(shown, wrong ? wrongPath : path, size_t((wrong ? wrongPath : path)[0]) + 1);
        ad::addialog_473(shown, 130);
        DTDHint::SubstituteToken(text, sizeof text, 0, kind);
        DTDHint::SubstituteToken(text, sizeof text, 1, shown);
      }
      // Without prompts the answer counts as 2, so the link is left as it is and the loop ends
      // after one round.
      const int16_t answer = prompts ? Alert(wrong ? kWrongFileAlert : kNotFoundAlert, text) : int16_t(2);
      if (answer == 2) break;
      int32_t chosen = 0;
      long kind = 0;
      ad::adfile_4984(&chosen);
      // On cancel or an unusable choice the file reference is released and the question returns,
      // because found still holds an error.
      if (GetFileName(&chosen, kind) != 0 || kind != 1) {
        ad::adfile_4985(chosen);
        continue;
      }
      ad::adfile_4993(chosen, &spec);
      ad::adfile_4985(chosen);
      bool valid = false;
      for (const OSType type : validDocTypes) {
        uint8_t ok = 0;
        valid = valid || (ad::adfile_4007(&spec, nullptr, &type, int16_t(1), int16_t(1), &ok) == 0 && ok);
      }
      if (!valid) {
        KorlanErr(41).GiveErr();
        continue;
      }
      // The next round takes the chosen file through the same open and identity checks as a stored
      // path.
      located = true;
      found = noErr;
    }
  }
}

// Succeeds only for kind 1; any other kind is turned into -128, the system's code for a cancelled
// action. kind is left untouched when the dialog itself fails.
short Doc::GetFileName(int32_t* fileRef, long& kind) {
  Str255 prompt;
  GetIndString(prompt, int16_t(kMenuList + langid), 57);
  // Any file may be chosen ('****'); these six are the layouts offered.
  const OSType list[6] = {FourCC("FLNJ"), FourCC("FLNT"), FourCC("FWEB"), FourCC("FWTP"), FourCC("FDOC"), FourCC("FTMP")};
  if (const int32_t e = ad::adfile_4012(*fileRef, prompt, 6, list)) return short(e);
  kind = ad::adfile_4997(*fileRef, 2);
  return kind == 1 ? 0 : short(-128);
}

void Doc::ShowDoc(short layoutDocument, unsigned char show) {
  ad::adgetsetdoc_815(layoutDocument);
  int32_t window = 0;
  ad::addoc_509(&window);
  (void)show;  // the host's windows show themselves here
}

// The layout is made current first because the window query takes no layout and answers for the
// current one.
void Doc::CloseDoc(short layoutDocument, short option) {
  ad::adgetsetdoc_815(layoutDocument);
  int32_t window = 0;
  if (ad::addoc_509(&window) == 0) ad::adwap_2057(window, option);
}

// --- the window ---------------------------------------------------------------------

void Doc::CreateWindow() {
  // The window is built around treeCtrl, so that control must exist before this call and outlive
  // the window.
  long result = 0;
  CreateWAP(3, static_cast<WAPProc>(&Doc::DocWAP), &result, &dialog, treeCtrl);
}

void Doc::UpdateDocName() {
  if (!dialog) return;
  uint8_t title[256];
  GetIndString(title, int16_t(kMenuList + langid), 4);
  uint8_t n[256];
  ToPString(name, n);
  DTDHint::SubstituteToken(title, sizeof title, 0, n);
  ad::adfdcore_2084(dialog);
  ad::adfdcore_2098(title);
  ad::adfdcore_2085(0);
}

// The old window is closed before its controls are deleted, and the new controls are ready before
// CreateWindow uses them. The flag stays up throughout, marking the close and the rebuild as a
// language change.
void Doc::SwitchLanguage() {
  languageSwitch = 1;
  if (dialog) ad::adfdcore_2099(dialog, 1, 0);
  delete editField;
  delete treeCtrl;
  FreeWindowParts();
  editField = new VEdit(10, 12398864, 14);
  treeCtrl = new CFDTreeCtrl;
  TreeControlSetup();
  CreateWindow();
  languageSwitch = 0;
}

// --- saving, reverting, closing --------------------------------------------------------

unsigned char Doc::Save(unsigned char saveAs, ADSaveXwsInfo* info) {
  // Returns 1 only after a complete save. A cancelled dialog also returns 0, but without an alert,
  // so callers must read 0 as not saved rather than as an error.
  const int32_t flags = info ? info->flags : 0;
  try {
    if (!(flags & ADSaveXwsInfo::kNoValidate)) {
      DocValidate v;
      if (!v.Validate(this)) {
        if (info) info->result = KorlanErr(26).GetFolianError();
        return 0;
      }
    }
    if (dialog) {
      // The window's place is taken before writing so that the file can hold the current one; if
      // the query fails, the last known rectangle stays.
      Rect r{};
      ad::adfdcore_2084(dialog);
      if (ad::adfdcore_2112(&r) == 0) docRect = r;
      ad::adfdcore_2085(0);
    }
    // A linked project may have moved while open. The global entry then knows the newer path,
    // which has to reach this pool before it is written.
    if (pool && GlobalXRefPool::thisOne)
      for (XRef* x = pool->GetFirstExternal(); x; x = pool->GetNextExternal())
        if (XRef* g = GlobalXRefPool::thisOne->XRefFromVuuid(x->GetVuuid()); g && g != x && g->GetPath())
          x->SetPath(*g->GetPath());
    DocSave writer;
    // A local copy keeps the workspace's encoding unchanged if the save fails or is cancelled.
    short enc = encoding;
    if (writer.Save(this, saveAs, enc, info)) {
      // A cancelled dialog or question is no failure.
      if (writer.WasCancelled() || (info && info->result == 0x7FFF)) return 0;
      throw KorlanErr(0);
    }
    if (info) info->usedEncoding = enc;
    encoding = enc;
    doctype = uint8_t(writer.GetExportType());
    // From here on the workspace has a file, so Close will save it in place instead of asking for
    // a name.
    if (GetOpenFlag() == 0) SetOpenFlag(3);
    UpdateDocName();
    // Without a new baseline, the workspace's own save would look like a change made from outside.
    UpdateTimeStamp();
    U16String full(uint8_t(0), U16String::kDefault);
    GetFullPath(full);
    if (pool && pool->GetSelf()) {
      pool->GetSelf()->SetPath(full);
      if (GlobalXRefPool::thisOne)
        if (XRef* g = GlobalXRefPool::thisOne->XRefFromVuuid(pool->GetSelf()->GetVuuid())) g->SetPath(full);
    }
    // Comes last on purpose: if reading the dates throws, the workspace stays dirty.
    CleanDoc();
    return 1;
  } catch (KorlanErr& e) {
    if (!(flags & ADSaveXwsInfo::kQuiet)) e.GiveErr();
    if (info) info->result = e.GetFolianError();
  }
  return 0;
}

short Doc::RevertToSaved() {
  // Returns 0 both when reverted and when the user declines; a failed read is thrown. The file is
  // read into a second workspace, so this one's tree is still there if the read fails.
  Str255 text;
  GetIndString(text, int16_t(kMenuList + langid), 39);
  if (Alert(kRevertAlert, text) == 2) return 0;
  if (IsContentDirty()) DynamicContent::RemoveNewContentLinkMarker(this);
  U16String full(uint8_t(0), U16String::kDefault);
  GetFullPath(full);
  Doc* fresh = new Doc;
  if (DocList::thisOne) DocList::thisOne->AddDoc(fresh);
  const short r = fresh->OpenDoc(full, 1, -3);
  // The failed replacement leaves the list before it is deleted, and this workspace becomes
  // current again, since OpenDoc may already have made the other one current.
  if (r) {
    if (DocList::thisOne) {
      DocList::thisOne->RemoveDocFromList(fresh);
      DocList::thisOne->SetCurrentDoc(this);
    }
    delete fresh;
    throw KorlanErr(r);
  }
  // The undo records name this read's items: they go, and undo says so.
  CCustomUndo::DropForRevert(this);
  ShowWindow(false);
  more |= kReplaced;
  fresh->ShowWindow(true);
  if (DocList::thisOne) DocList::thisOne->RevertDoc(this, fresh);
  fresh->fileDate1 = fileDate1;
  fresh->fileDate2 = fileDate2;
  return 0;
}

// Returns 1 when closing may go on and 0 when it must stop: a failed or cancelled save, a
// cancelled question or a window that would not close. Only kCloseAskAndClose closes the window
// after the question; the other asking modes just report the answer.
unsigned char Doc::Close(CloseFlags how) {
  // Taking the edit field's pending text into the item is the content
  // editor's.
  bool closeWindow = false;
  if (how == kCloseNoAsk) {
    closeWindow = true;
  } else if (how == kCloseSave) {
    // Any open flag but 3 means there is no file of its own yet, so Save is told to ask for one.
    if (!Save(GetOpenFlag() != 3, nullptr)) return 0;
    closeWindow = true;
  } else if (IsContentDirty()) {
    uint8_t n[256];
    ToPString(name, n);
    // 1 saves, 2 cancels the close, and any other button discards the changes.
    const int16_t answer = Alert(GetOpenFlag() == 3 ? kSaveReadAlert : kSaveNewAlert, n);
    if (answer == 1) {
      if (!Save(GetOpenFlag() != 3, nullptr)) return 0;
    } else if (answer == 2) {
      return 0;
    } else {
      // Links made since the last save go with the discarded changes.
      DynamicContent::RemoveNewContentLinkMarker(this);
    }
    if (how != kCloseAskAndClose) return 1;
    closeWindow = true;
  } else {
    if (how != kCloseAskAndClose) return 1;
    closeWindow = true;
  }
  if (!closeWindow || !dialog) return 1;
  return ad::adfdcore_2099(dialog, 1, 0) == 0 ? 1 : 0;
}

// With fix set, this runs the same validator as Save. Without it the tree is checked against the
// folder, and only a result of exactly 1 counts as valid.
bool Doc::IsDocValid(unsigned char fix) {
  if (fix) {
    DocValidate v;
    return v.Validate(this);
  }
  XMLValidate v;
  U16String folder(folderPath);
  return v.Validate(xml, &folder) == 1;
}

bool Doc::IsPointInTreeControl(const Point& global) {
  Point p = global;
  return dialog && DocList::IsPointInDialogItem(&p, &dialog, 2);
}


