// The distiller preferences pane of the application preferences (private
// code base+12): PDF or PostScript output, the watched folder, the naming
// mode and the interpreter memory; and the file-naming list it shows.
#include <algorithm>
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/DialogKit.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Prefs.h"
#include "pdfexport/Shell.h"

using namespace pdfdlg;

namespace {

// Runs the distiller pane from its creation to the saving of its settings. distprefwap answers the
// dialog's messages: it allocates a distprefrec, fills it from the preferences, shows it in the
// controls and later reads them back. The record's address is kept in the dialog's refcon, where
// PaneRecord finds it for each later message. FolderRule and FillPDFNameList keep the dependent
// controls in step with the choice between PDF and PostScript.
constexpr int32_t kPdf = 1, kPostScript = 2, kFolderText = 5, kChooseFolder = 6, kWatched = 7, kOptions = 10,
                  kMemory = 11, kNaming = 13;
// Megabytes. A stored value outside 32 to 1024 is replaced by the default when the pane is shown.
constexpr uint32_t kMinMemory = 32, kMaxMemory = 1024, kDefaultMemory = 100;

// Null when the host call fails or the refcon is still 0, so callers test the result before using
// it.
distprefrec* PaneRecord() {
  ADWord refcon = 0;
  if (ad::adfdcore_2103(&refcon)) return nullptr;
  return reinterpret_cast<distprefrec*>(refcon);
}

// The folder text and its button need both PostScript and the watched box. With PDF chosen all
// three controls are disabled, but the check mark is left as it is.
void FolderRule() {
  const bool postscript = Check(kPostScript);
  Enable(kWatched, postscript);
  Enable(kFolderText, postscript && Check(kWatched));
  Enable(kChooseFolder, postscript && Check(kWatched));
}

// Item 46 of the message list, then item 430 of the host's list 500.
void RestartNotice() {
  Str255 text, host;
  {
    UsePluginResources res;
    GetIndString(text, int16_t(20100 + mylang), 46);
  }
  int16_t file = 0;
  // Without a host resource file the second part stays empty and the notice shows the plug-in's
  // text alone.
  host[0] = 0;
  if (ad::adresource_1523(&file) == 0 && file > 0) {
    // The host's file is current just for this one read; later resource calls must find the
    // previous file again.
    const int16_t previous = CurResFile();
    UseResFile(file);
    GetIndString(host, 500, 430);
    UseResFile(previous);
  }
  // Both are Pascal strings with one length byte. A first part of 200 characters leaves room for
  // 55 of the host's.
  const size_t n = std::min<size_t>(host[0], size_t(255 - text[0]));
  std::memcpy(text + 1 + text[0], host + 1, n);
  text[0] = uint8_t(text[0] + n);
  ParamText(text, nullptr, nullptr, nullptr);
  ad::aderror_624(0, int16_t(22100 + mylang), nullptr);
}

// Button 6: a folder the user chooses becomes the watched folder.
void ChooseFolder(distprefrec& rec) {
  Str255 prompt, current;
  {
    UsePluginResources res;
    GetIndString(prompt, int16_t(20100 + mylang), 17);
  }
  if (ad::adfdctltxt_2334(kFolderText, current, 255)) current[0] = 0;
  int16_t volume = 0;
  int32_t folder = 0;
  // A nonzero result leaves both the record and the shown path as they were.
  if (ad::adfile_4292(prompt, current, 0, &volume, &folder, 0)) return;
  static const unsigned char kEmpty[1] = {0};
  FSSpec spec{};
  // An empty name with a folder ID describes the folder itself, so the spec holds its parent's ID
  // and its own name.
  if (FSMakeFSSpec(volume, folder, kEmpty, &spec) != noErr) return;
  rec.folder.vRefNum = spec.vRefNum;
  rec.folder.parID = spec.parID;
  std::memcpy(rec.folder.name, spec.name, size_t(std::min<uint8_t>(spec.name[0], 63)) + 1);
  // The copy above brings the source's length byte along, so the capped length is written after
  // it.
  rec.folder.name[0] = std::min<uint8_t>(spec.name[0], 63);
  txt_setpath(kFolderText, &spec);
}

}  // namespace

// The handle belongs to this function and is disposed of whether or not the path was found. When
// it was not, the control keeps its old text.
void txt_setpath(long control, const FSSpec* folder) {
  if (!folder) return;
  Handle path = NewHandle(0);
  if (!path) return;
  if (ad::adfile_5021(folder->vRefNum, folder->parID, folder->name, path) == 0) {
    Str255 text;
    Size n = GetHandleSize(path);
    while (n > 0 && (*path)[n - 1] == 0) --n;  // the host's path ends in a zero
    n = std::min<Size>(n, 255);
    text[0] = uint8_t(n);
    std::memcpy(text + 1, *path, size_t(n));
    Rect r{};
    ad::adfdcore_2133(int32_t(control), &r);
    ad::addialog_473(text, r.right - r.left);
    ad::adfdctltxt_2333(int32_t(control), text);
  }
  DisposeHandle(path);
}

void FillPDFNameList(uint8_t selection, uint8_t second) {
  ad::adfdctllst_2224(kNaming, -1);
  int32_t count = 0;
  ad::adfdctllst_2211(kNaming, &count);
  for (int32_t i = 0; i < count; ++i) ad::adfdctllst_2215(kNaming, 0);
  Str255 suffix;
  UsePluginResources res;
  // The suffix goes into each of the four patterns, which is why a change of format rebuilds the
  // whole list.
  GetIndString(suffix, 20000, second ? 2 : 1);
  for (int16_t i = 1; i <= 4; ++i) {
    Str255 text;
    GetIndString(text, int16_t(31000 + mylang), i);
    SubstituteStrParam(text, suffix);
    int32_t line = 0;
    if (ad::adfdctllst_2212(kNaming, -3, &line)) break;
    ad::adfdctllst_2216(kNaming, line, text);
  }
  // Set again at the end because the rebuild gave up the earlier selection.
  ad::adfdctllst_2224(kNaming, selection);
}

// A handled message sets result to 1 and returns 0; an unknown one returns 0 with result
// untouched. An error code comes back only when the record cannot be allocated.
int32_t distprefwap(fdwapparamrec* r) {
  if (!r) return 0;
  // At this message the record does not exist yet; the case below creates it.
  distprefrec* rec = r->message == int32_t(0x80000001u) ? nullptr : PaneRecord();
  switch (r->message) {
    case int32_t(0x80000000u):
      Answer(r, 2, 21100);
      break;
    case int32_t(0x80000001u): {
      ADWord context = 0, block = 0;
      void* address = nullptr;
      ad::adfdcore_2105(&context);
      // A null address without an error code is reported as memFullErr.
      if (const int32_t e = ad::adsamm_1533(context, sizeof(distprefrec), &block, &address); e || !address)
        return e ? e : int32_t(memFullErr);
      ad::adfdcore_2104(reinterpret_cast<ADWord>(address));
      getdistillerpref(static_cast<distprefrec*>(address));
      break;
    }
    case int32_t(0x80000002u):
      ad::adfdctlfrm_2196(3, 4, 0);
      ad::adfdctltxt_2328(kFolderText, 1);
      for (int32_t c : {kPdf, kPostScript, kWatched}) ad::adfdctlbtn_2160(c, 0);
      ad::adfdctlbtn_2154(kChooseFolder, 0, 4);
      ad::adfdctlbtn_2154(kOptions, 0, 4);
      // The field works in 16.16 fixed point, so the limits are shifted: 32 becomes 0x200000.
      ad::adfdctledt_2170(kMemory, 25, 1, 100, int32_t(kMinMemory << 16), int32_t(kMaxMemory << 16), 0);
      ad::adfdctllst_2204(kNaming, 12, 0x40000000u, 0);
      break;
    case 0:
      if (!rec) break;
      FillPDFNameList(rec->naming, rec->postscript);
      SetCheck(kPostScript, rec->postscript);
      SetCheck(kPdf, !rec->postscript);
      SetCheck(kWatched, rec->watched);
      // Volume 0 means that no folder is stored, and the text is left alone.
      if (rec->folder.vRefNum) {
        FSSpec spec{};
        spec.vRefNum = rec->folder.vRefNum;
        spec.parID = rec->folder.parID;
        std::memcpy(spec.name, rec->folder.name, size_t(rec->folder.name[0]) + 1);
        txt_setpath(kFolderText, &spec);
      }
      // Corrected in the record itself: a stored 16 becomes 100, and saving without an edit then
      // brings no restart notice.
      if (rec->megabytes < kMinMemory || rec->megabytes > kMaxMemory) rec->megabytes = kDefaultMemory;
      SetNumber(kMemory, Fixed(rec->megabytes << 16));
      // Comes last because it reads the check marks set above.
      FolderRule();
      break;
    case 2:
      switch (r->item) {
        case kPdf:
        case kPostScript:
          SetCheck(kPostScript, r->item == kPostScript);
          SetCheck(kPdf, r->item == kPdf);
          FolderRule();
          // A negative selection, when no line is chosen, becomes the first line.
          FillPDFNameList(uint8_t(std::max(0, Selected(kNaming))), r->item == kPostScript);
          break;
        case kWatched:
          // PostScript need not be tested here, since FolderRule disables this box while PDF is
          // chosen.
          Enable(kFolderText, Check(kWatched));
          Enable(kChooseFolder, Check(kWatched));
          break;
        case kChooseFolder:
          if (rec) ChooseFolder(*rec);
          break;
        case kOptions: {
          int32_t result = 0;
          ad::adfdcore_2082(pdfcbcode + 9, 0, &result);
          break;
        }
        default:
          break;
      }
      break;
    case 0x08000001: {
      if (!rec) break;
      rec->postscript = Check(kPostScript) ? 1 : 0;
      rec->watched = Check(kWatched) ? 1 : 0;
      rec->naming = uint8_t(std::max(0, Selected(kNaming)));
      // The whole megabytes: the upper half of the field's value.
      const uint32_t megabytes = uint32_t(uint32_t(Number(kMemory)) >> 16);
      // Compares whole megabytes: 100.5 is 0x648000, its upper half is 100, and a record of 100
      // brings no notice.
      if (megabytes != rec->megabytes) {
        rec->megabytes = megabytes;
        RestartNotice();
      }
      setdistillerpref(rec);
      break;
    }
    default:
      return 0;
  }
  r->result = 1;
  return 0;
}

// Adds the pane as a tab under the private code pdfcbcode + 12, the one its messages arrive by.
int32_t AddAppPrefTabCB(adgenericaddtabrec* r) {
  if (r) ad::adfdctltab_2321(ADWord(r->dialog), pdfcbcode + 12, 0, -3);
  return 0;
}
