#include <cstring>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "support/Utilities.h"
#include "xmlweave/ADData.h"
#include "xmlweave/CFDTreeCtrl.h"
#include "xmlweave/Doc.h"
#include "xmlweave/DocSave.h"
#include "xmlweave/DocValidate.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/GlobalXRefPool.h"
#include "xmlweave/Globals.h"
#include "xmlweave/Hints.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/VEdit.h"
#include "xmlweave/XMLTree.h"
#include "xmlweave/XRef.h"

short Doc::newDocIndex = 0;
const OSType Doc::validDocTypes[6] = {FourCC("FLNJ"), FourCC("FLNT"), FourCC("FDOC"),
                                      FourCC("FTMP"), FourCC("FWEB"), FourCC("FWTP")};

namespace {

constexpr int16_t kMenuList = 21000;

void ToPString(const U16String& s, uint8_t* out) {
  U16String c(s);
  c.ToEncoding(U16String::kDefault);
  const int32_t n = std::min<int32_t>(c.BytesLen(), 255);
  out[0] = uint8_t(n);
  if (n) std::memcpy(out + 1, c.GetStrStart(), size_t(n));
}

}  // namespace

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

Doc::Doc()
    : folderPath(uint8_t(0), U16String::kDefault), docID(0), name(uint8_t(0), U16String::kDefault) {
  adData = new ADData;
}

Doc::~Doc() {
  // The global pool keeps a copy of the own reference: it must not point
  // at a deleted workspace.
  if (!IsReplaced() && pool && pool->GetSelf() && GlobalXRefPool::thisOne)
    if (XRef* g = GlobalXRefPool::thisOne->XRefFromVuuid(pool->GetSelf()->GetVuuid())) {
      g->SetValid(0);
      g->SetData(0);
    }
  delete editField;
  delete treeCtrl;
  delete xml;
  delete pool;
  delete hints;
  if (ownsDTD) delete dtd;
  delete adData;
  if (lastGeneratedRef) DisposeHandle(lastGeneratedRef);
  delete[] xmlFilePath;
}

void Doc::AdoptTree(XMLTree* tree, bool owns) {
  if (xml != tree) delete xml;
  if (ownsDTD && dtd != (tree ? tree->GetDTD() : nullptr)) delete dtd;
  xml = tree;
  dtd = tree ? tree->GetDTD() : nullptr;
  ownsDTD = owns;
}

void Doc::SetDTDHint(DTDHint* h) {
  if (h != hints) delete hints;
  hints = h;
}

// --- names and dates -------------------------------------------------------------

void Doc::SetDocName(const U16String& n) { name = n; }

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

void Doc::UpdateTimeStamp() {
  U16String full(uint8_t(0), U16String::kDefault);
  GetFullPath(full);
  long d1 = 0, d2 = 0;
  if (OSErr e = FileDates(full, &d1, &d2)) throw KorlanErr(e);
  fileDate1 = d1;
  fileDate2 = d2;
}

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
  if (!dialog) return;
  ad::adfdcore_2084(dialog);
  ad::adfdcore_2131(item, enable ? 4 : 2);
  ad::adfdcore_2085(0);
}

void Doc::ContentDirty() {
  state |= kContentDirty;
  if (GetOpenFlag() == 3 && doctype != 1) SetItemState(6, true);
  SetItemState(4, true);
  // Code 17 (content changed) to other plug-ins: raised by the interface
  // for other plug-ins.
}

void Doc::CleanDoc() {
  state = uint8_t(state & ~(kStateDirty | kContentDirty));
  SetItemState(4, false);
  if (GetOpenFlag() == 3) SetItemState(6, false);
}

void Doc::StateDirty() {
  state |= kStateDirty;
  // Code 16 (state changed) to other plug-ins: raised by the interface for
  // other plug-ins.
}

// --- references, rules, items --------------------------------------------------------

void Doc::NewDocXRef() {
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

HintSet* Doc::GetDocHintSet() const {
  if (!hints || hints->GetDefHintSetID() < 0) return nullptr;
  return hints->FindSetByID(hints->GetDefHintSetID());
}

void Doc::SetDocHintSet(HintSet* set) {
  if (!hints) return;
  hints->SetDefHintSetID(set ? hints->GetHintSetID(set) : -1);
}

XMLItem* Doc::XMLItemFromID(long id) { return xml ? xml->ItemFromID(int32_t(id)) : nullptr; }

bool Doc::CreateUniqueAttrID(XMLAttribute* attribute) {
  const uint16_t type = attribute ? attribute->GetType() : 0;
  if (type != kAttID && type != kAttIDREF && type != kAttIDREFS) return false;
  return xml && DocValidate::CreateUniqueAttrID(xml, attribute, idCounter, lastGeneratedRef);
}
