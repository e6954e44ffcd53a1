// Exports into files, the save dialog's XML pane, and the safe replacement
// of an existing file.
#include <cstdio>
#include <cstring>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Dialog.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/Globals.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/XMLExport.h"
#include "xmlweave/ADInterface.h"
#include "xmlweave/ClientParams.h"

// The save dialog uses two codes counted from this base: +9 adds the pane to the dialog and +10
// receives the pane's messages. RegisterSaveDialogCallbacks, addsavexmltab_cb and DoExport must
// agree on these offsets.
extern int32_t adCustomCBCode;

uint8_t XMLExport::sSavedCheck = 0;
uint8_t XMLExport::sFirstTime = 0;

namespace {

constexpr int16_t kPaneDialog = 20100;
constexpr int16_t kMenuList = 21000;
constexpr int16_t kFileTypeList = 20500;
constexpr int16_t kEncodingList = 21300;
constexpr int32_t kNameField = 10;

enum : int32_t {
  // The cast is required: 0x80000000 does not fit int32_t, and an enumerator of a fixed type may
  // not narrow.
  kMsgCreate = int32_t(0x80000000u),
  kMsgDeclare = int32_t(0x80000002u),
  kMsgFill = 0,
  kMsgItem = 2,
  kMsgApply = 0x08000001,
  kMsgSelectName = 0x28000001,
};

// The ending of a length-byte name: after its last dot, none when there is
// no dot.
std::string Ending(const uint8_t* name) {
  const std::string s(reinterpret_cast<const char*>(name + 1), name[0]);
  const size_t dot = s.rfind('.');
  // The "\x01" stands for "no dot" and differs from the empty ending of a name such as "report.".
  // IsTypeEnding matches neither of them with an ordinary ending.
  return dot == std::string::npos ? std::string("\x01") : s.substr(dot + 1);
}

// Compares byte for byte, so case matters. The entries of expFileType are length-byte strings, and
// empty ones are skipped so that a name ending in a bare dot does not match them.
bool IsTypeEnding(const std::string& e) {
  for (auto& t : expFileType)
    if (t[0] && e == std::string(reinterpret_cast<const char*>(t + 1), t[0])) return true;
  return false;
}

// The save dialog's name field, reached from the pane through its dialog.
struct NameField {
  // Stays 0 when the pane has no dialog to offer. Get tests for that, but Set and Select do not,
  // so call them only after a Get that returned true.
  int32_t parent = 0;
  NameField() {
    int32_t pane = 0;
    ad::adfdcore_2089(&pane);
    ad::adfdcore_2090(pane, &parent);
  }
  bool Get(uint8_t* text) {
    if (!parent) return false;
    // The field belongs to the parent dialog, not to the pane, so each access is bracketed by 2084
    // with the parent and 2085 with 0. Keep the pair together on every path out.
    ad::adfdcore_2084(parent);
    const bool ok = ad::adfdctledt_2172(kNameField, text, nullptr, 0) == 0;
    ad::adfdcore_2085(0);
    return ok;
  }
  void Set(const uint8_t* text) {
    ad::adfdcore_2084(parent);
    ad::adfdctledt_2173(kNameField, text, 0);
    ad::adfdcore_2085(0);
  }
  void Select(int32_t from, int32_t to) {
    ad::adfdcore_2084(parent);
    ad::adfdctledt_2177(kNameField, from, to);
    ad::adfdcore_2085(0);
  }
};

// Pop-ups are lists in the pop-up style; their value is the selected line.
constexpr uint32_t kPopupStyle = 0x40000040;

// Copies the strings of a string list into the pop-up in order, so the first string becomes the
// first line added. GetIndString gives an empty string past the end of the list, which ends the
// loop; an empty string in the middle would cut the menu short too.
void FillPopup(int32_t item, int16_t list) {
  for (int16_t i = 1;; ++i) {
    Str255 s;
    GetIndString(s, list, i);
    if (!s[0]) break;
    int32_t line = 0;
    if (ad::adfdctllst_2212(item, -3, &line)) break;
    ad::adfdctllst_2216(item, line, s);
  }
}

int32_t PopupValue(int32_t item) {
  int32_t v = 0;
  ad::adfdctllst_2228(item, &v);
  return v;
}

int32_t CheckValue(int32_t item) {
  int32_t v = 0;
  ad::adfdctlbtn_2162(item, &v);
  return v;
}

// A plain function has no object to work on, so the message goes to the export that DoExport put
// into thisOne before showing the dialog. With none set, the message is ignored.
int32_t SaveHookCB(fdwapparamrec* rec) {
  if (!XMLExport::thisOne) return 0;
  XMLExport::thisOne->SaveHook(rec);
  return 0;
}

// A name for the temporary file beside the target, free in its folder.
OSErr TemporarySpec(const FSSpec& target, FSSpec* temp) {
  // Tries ".xmlweave save 0" to ".xmlweave save 99". FSMakeFSSpec answers fnfErr for a name that
  // is free but still fills in temp, so that error is the success case here; noErr means the name
  // is taken and the next number is tried. After 100 taken names the result is dupFNErr.
  for (int n = 0; n < 100; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, ".xmlweave save %d", n);
    Str255 p;
    p[0] = uint8_t(std::strlen(name));
    std::memcpy(p + 1, name, p[0]);
    const OSErr e = FSMakeFSSpec(target.vRefNum, target.parID, p, temp);
    if (e == fnfErr) return noErr;
    if (e) return e;
  }
  return dupFNErr;
}

}  // namespace

int32_t addsavexmltab_cb(void* record) {
  auto* r = static_cast<adgenericaddtabrec*>(record);
  // Runs as callback +9 while the dialog collects its panes, and ties the new pane to callback
  // +10, which leads to SaveHookCB.
  ad::adfdctltab_2321(ADWord(r->dialog), adCustomCBCode + 10, 0, 0);
  return 0;
}

// Has to run before DoExport shows the dialog, since DoExport refers to the pane only by its code.
void RegisterSaveDialogCallbacks(adsetuprec* r) {
  r->registerCallback(adCustomCBCode + 9, ad::Callback<addsavexmltab_cb>(), AD_MODE_ACTIVE, 200, nullptr);
  r->registerCallback(adCustomCBCode + 10, ad::Callback<SaveHookCB>(), AD_MODE_ACTIVE, 200, nullptr);
}

// Takes width and height from the bounds at the start of a DLOG resource: four big-endian 16-bit
// numbers in the order top, left, bottom, right. Bounds of 40, 20, 240, 420 give bottom 200 and
// right 400. A missing or short resource returns 3 and leaves the rectangle all zero.
int32_t GetDialogResDimension(long id, Rect* rect) {
  *rect = Rect{0, 0, 0, 0};
  Handle h = GetResource(FourCC("DLOG"), int16_t(id));
  if (!h || GetHandleSize(h) < 8) return 3;
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  auto be = [p](int at) { return int16_t(p[at] << 8 | p[at + 1]); };
  rect->bottom = int16_t(be(4) - be(0));
  rect->right = int16_t(be(6) - be(2));
  return 0;
}

// --- the pane -------------------------------------------------------------------------

long XMLExport::SaveHook(fdwapparamrec* rec) {
  // Messages count as handled unless a branch sets the result back to 0, as the default case and
  // unknown items do.
  rec->result = 1;
  switch (rec->message) {
    case kMsgCreate:
      *reinterpret_cast<int32_t*>(rec->value) = kPaneDialog + langid;
      // Arms the one-time selection of the name in kMsgSelectName.
      sFirstTime = 1;
      return 0;
    case kMsgDeclare:
      ad::adfdctllst_2202(2, kPopupStyle, 0);
      ad::adfdctllst_2202(4, kPopupStyle, 0);
      ad::adfdctlbtn_2160(5, 0);
      ad::adfdctlbtn_2160(6, 0);
      ad::adfdctlbtn_2163(5, 0);
      ad::adfdctlbtn_2163(6, 0);
      return 0;
    case kMsgFill:
      // The file type pop-up is set from the destination, so an undefined one needs its default
      // first.
      if (destination == kDstUndefined) destination = kDstDisk | kDstDocument;
      FillPopup(2, int16_t(kFileTypeList + langid));
      ad::adfdctllst_2224(2, GetFileTypePopSelFromDst(short(destination)));
      FillPopup(4, int16_t(kEncodingList + langid));
      ad::adfdctllst_2224(4, encodingPopup);
      sSavedCheck = (options & kOptStandalone) ? 1 : 0;
      ad::adfdctlbtn_2163(5, sSavedCheck);
      sSavedCheck = (options & kOptNoAppData) ? 1 : 0;
      ad::adfdctlbtn_2163(6, sSavedCheck);
      return 0;
    case kMsgItem:
      switch (rec->item) {
        case 2: {
          if (rec->value != 21) break;
          const int32_t type = PopupValue(2);
          NameField field;
          uint8_t name[256] = {0};
          // The ending is replaced only when it is one of the known types; a name with some other
          // ending, or none, stays as the user typed it.
          if (type >= 0 && field.Get(name) && IsTypeEnding(Ending(name))) {
            const std::string s(reinterpret_cast<const char*>(name + 1), name[0]);
            // Keeps everything up to and including the last dot: "report.xml" has its dot at 6, so
            // seven characters, "report.", remain before the new ending is added.
            std::string renamed = s.substr(0, s.rfind('.') + 1);
            const uint8_t* e = expFileType[type == 1 ? 1 : 0];
            renamed.append(reinterpret_cast<const char*>(e + 1), e[0]);
            uint8_t out[256];
            // The length must fit the one length byte, so a longer name is cut at 255 bytes.
            out[0] = uint8_t(std::min<size_t>(renamed.size(), 255));
            std::memcpy(out + 1, renamed.data(), out[0]);
            field.Set(out);
          }
          if (type == 1) {
            sSavedCheck = uint8_t(CheckValue(5));
            // Type 1 always exports standalone, so the option is set and the box shown checked
            // whatever the user chose.
            options |= kOptStandalone;
            ad::adfdctlbtn_2163(5, 1);
            ad::adfdcore_2131(5, 2);
          } else {
            ad::adfdcore_2131(5, 4);
            ad::adfdctlbtn_2163(5, sSavedCheck);
            options = int16_t(sSavedCheck == 1 ? (options | kOptStandalone) : (options & ~kOptStandalone));
          }
          return 0;
        }
        case 4: encodingPopup = short(PopupValue(4)); return 0;
        case 5:
          // The box decides only while the first type is selected; with another type the option
          // stays on.
          if (PopupValue(2) == 0) {
            sSavedCheck = uint8_t(CheckValue(5));
            options = int16_t(sSavedCheck ? (options | kOptStandalone) : (options & ~kOptStandalone));
          } else {
            options |= kOptStandalone;
          }
          return 0;
        case 6:
          sSavedCheck = uint8_t(CheckValue(6));
          options = int16_t(sSavedCheck ? (options | kOptNoAppData) : (options & ~kOptNoAppData));
          return 0;
        default: break;
      }
      rec->result = 0;
      return 0;
    // The chosen type is handed on only when the dialog is applied; changing the pop-up alone
    // leaves destination as it was.
    case kMsgApply: SetDstFromSaveAsFileTypePop(PopupValue(2), destination); return 0;
    case kMsgSelectName: {
      if (!sFirstTime) return 0;
      sFirstTime = 0;
      NameField field;
      uint8_t name[256] = {0};
      if (field.Get(name) && IsTypeEnding(Ending(name))) {
        const std::string s(reinterpret_cast<const char*>(name + 1), name[0]);
        // Selects the name without its ending, so that typing replaces only the name: for
        // "report.xml" the range is 0 to 6. The ending test above ensures that a dot exists.
        field.Select(0, int32_t(s.rfind('.')));
      }
      return 0;
    }
    default: rec->result = 0; return 0;
  }
}

// --- exporting into a file ---------------------------------------------------------

void XMLExport::ExportSequence() {
  // An exact comparison, not a bit test: the declaration is written alone only when no other
  // option is set.
  if (options == kOptDocTypeOnly) {
    WriteDocTypeDecl();
    FlushFile();
    return;
  }
  if (destination == kDstUndefined) destination = kDstDisk | kDstDocument;
  GetXMLReserved();
  {
    ClientXmlExportParam starting(12, ExportDoc(), this, destination, GetTargetEncoding());
    ADInterface::CallAllAd(starting);
  }
  inText = 0;
  WriteXMLHeader();
  // Cleared again because writing the header may have changed them; the walk from the root starts
  // with clean state.
  lastWasEnd = inText = 0;
  ScanTag(tree->GetXMLRoot());
  WriteAppPI();
  {
    // Before the last flush, so that what handlers write reaches the file.
    ClientXmlExportParam ended(13, ExportDoc(), this, destination, GetTargetEncoding());
    ADInterface::CallAllAd(ended);
  }
  FlushFile();
}

// Returns true when the export failed and also when the user cancelled; cancelled tells the two
// apart. With file given, the target comes from that reference and no dialog appears. Without it
// the dialog asks, starting from proposed.
bool XMLExport::DoExport(int32_t* file, const U16String* proposed) {
  FSSpec spec{};
  bool failed = false;
  cancelled = false;
  int16_t refNum = 0;
  bool opened = false;
  FSSpec temp{};
  bool haveTemp = false;
  try {
    if (file) {
      ad::adfile_5003(fileInfo, *file);
      ad::adfile_4993(fileInfo, &spec);
      if (destination == kDstUndefined) destination = kDstDisk | kDstDocument;
    } else {
      Str255 prompt1, prompt2;
      GetIndString(prompt1, int16_t(kMenuList + langid), 7);
      GetIndString(prompt2, int16_t(kMenuList + langid), 8);
      thisOne = this;
      Rect size{};
      GetDialogResDimension(kPaneDialog + langid, &size);
      ADWord panes = 0;
      ad::adwap_2066(&panes);
      ad::adwap_2054(panes, adCustomCBCode + 9, 0, size.bottom, size.right, 0);
      Str255 name{0};
      if (proposed) {
        U16String n(*proposed);
        n.ToEncoding(U16String::kDefault);
        // The limit of 250 leaves room in the 256-byte name for a dot and a short ending.
        name[0] = uint8_t(std::min<int32_t>(n.BytesLen(), 250));
        std::memcpy(name + 1, n.GetStrStart(), name[0]);
      }
      if (std::string(reinterpret_cast<const char*>(name + 1), name[0]).find('.') == std::string::npos) {
        // The length byte first grows by the dot, then by the ending: "report" puts the dot at
        // index 7, and a three-letter ending starts at 8 and brings the length to 10.
        name[++name[0]] = '.';
        std::memcpy(name + 1 + name[0], expFileType[0] + 1, expFileType[0][0]);
        name[0] = uint8_t(name[0] + expFileType[0][0]);
      }
      const int32_t shown = ad::adfile_4013(fileInfo, nullptr, prompt1, name, panes);
      if (ad::adfile_4997(fileInfo, 2) != 1) {
        cancelled = true;
        return true;
      }
      // fnfErr is no failure here: a new name has no file yet, and the fnfErr branch below creates
      // it.
      if (shown && shown != fnfErr) throw KorlanErr(int16_t(shown));
      if (const int32_t e = ad::adfile_4993(fileInfo, &spec); e && e != fnfErr) throw KorlanErr(int16_t(e));
    }
    // Packs the destination into one bit each; disk and document together, without a custom
    // template, give 2 + 4 = 6.
    targetBits = uint16_t((IsToBuffer() ? 1 : 0) | (IsToDisk() ? 2 : 0) |
                          (IsToDocument() && !IsToCustomTemplate() ? 4 : 0) | (IsToTemplate() ? 8 : 0) |
                          (IsToCustomTemplate() ? 16 : 0));
    uint8_t full[256] = {0};
    if (ad::adfile_4006(&spec, full, 1)) throw KorlanErr(14);
    delete path;
    path = new U16String(full, U16String::kDefault);

    OSErr e = OpenRWAndCheckVLock(&spec, &refNum);
    if (e == opWrErr) {
      // Saved into the file the workspace itself holds open.
      fileRefNum = refNum;
      // This branch leaves opened false, so the cleanup neither closes the workspace's file nor
      // clears fileRefNum.
      if (!refNum || GetFileRefNum() != refNum) throw KorlanErr(e);
    } else if (e == fnfErr) {
      if ((e = FSpCreate(&spec, FourCC("FLN3"), FourCC("TEXT"), ScriptCode(-1)))) throw KorlanErr(e);
      if ((e = FSpOpenDF(&spec, fsRdWrPerm, &refNum))) throw KorlanErr(e);
      opened = true;
      fileRefNum = refNum;
      putfileicon(&spec, IsToDocument() ? 24007 : 24008, FourCC("FLN3"), FourCC("TEXT"));
    } else if (e == noErr) {
      // An existing file is replaced only when the whole export succeeded:
      // it goes into a hidden file beside it, whose data then change places
      // with the target's.
      FSClose(refNum);
      refNum = 0;
      if ((e = TemporarySpec(spec, &temp))) throw KorlanErr(e);
      if ((e = FSpCreate(&temp, FourCC("FLN3"), FourCC("TEXT"), ScriptCode(-1)))) throw KorlanErr(e);
      // Set as soon as the file exists, so that a failure in any later step still deletes it.
      haveTemp = true;
      FInfo info{};
      if (FSpGetFInfo(&temp, &info) == noErr) {
        info.fdFlags = uint16_t(info.fdFlags | 0x4000);
        FSpSetFInfo(&temp, &info);
      }
      if ((e = FSpOpenDF(&temp, fsRdWrPerm, &refNum))) throw KorlanErr(e);
      opened = true;
      fileRefNum = refNum;
    } else {
      throw KorlanErr(e);
    }
    // Matters when writing into the workspace's open file, whose old content would otherwise
    // remain behind a shorter export.
    if ((e = SetEOF(fileRefNum, 0))) throw KorlanErr(e);
    SetFPos(fileRefNum, fsFromStart, 0);
    ExportSequence();
    if (haveTemp) {
      // The temporary file is closed before the exchange, and opened is cleared so that the
      // cleanup does not close it twice. After the exchange it holds the old content, which the
      // cleanup deletes.
      FSClose(refNum);
      opened = false;
      if ((e = FSpExchangeFiles(&temp, &spec))) throw KorlanErr(e);
    }
  } catch (KorlanErr& err) {
    err.GiveErr();
    failed = true;
  } catch (OSErr err) {
    ad::aderror_637(err);
    failed = true;
  }
  FlushVol(nullptr, spec.vRefNum);
  // Close before delete, because an open file cannot be deleted.
  if (opened) FSClose(refNum);
  if (haveTemp) FSpDelete(&temp);
  if (opened || haveTemp) fileRefNum = 0;
  filePending.clear();
  return failed;
}
