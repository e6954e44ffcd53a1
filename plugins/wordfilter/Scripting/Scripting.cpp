// Scripted import and export: the two events the scripting plug-in hands
// to the filter. Both let the host's own filter machinery run, so a
// scripted import meets the same recognition and steps as one from the
// dialog; the export always writes the Word 97-2000 format.
#include <cstring>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Scripting.h"
#include "glue/TextHelpers.h"
#include "wordfilter/Scripting.h"
#include "wordfilter/Shell.h"
#include "wordfilter/StyleManager.h"

namespace {

// HandleAEvent checks the host's current box, makes the targeted document current while the event
// runs, and picks AE_ExportDocument or AE_ImportDocument by event id and direct class. Both turn
// the 'kfil' path into an FSSpec, find the Word filter's place in the host's list and pack the two
// into a record handle for the host's filter call. Results travel back as return codes, -1708
// standing for an event that was not carried out. The object entry points at the end only answer
// 0.
constexpr int32_t kEventNotHandled = -1708;
constexpr int32_t kParameterMissing = -1715;
constexpr int32_t kNoFilter = -909;
constexpr uint8_t kNoMasterImport = 0x40;
constexpr int16_t kFilterList = 2;
constexpr int32_t kImportFlags = 10;
constexpr int32_t kConvertQuotes = 4;
constexpr int32_t kIncludeStyles = 1;
constexpr int16_t kScopeSelection = 1, kScopeStory = 2;

// The 1-based position of the host's 'W8BN' filter, or 0.
int16_t WordFilterPosition() {
  OSType type = 0, creator = 0;
  int32_t flags = 0;
  // The host's list is walked from 0 until adfilter_742 answers 0. A match at k = 4 answers 5,
  // which leaves 0 free to mean that no such filter is installed.
  for (int16_t k = 0; ad::adfilter_742(kFilterList, k, &type, &creator, nullptr, &flags); ++k)
    if (type == kWord8Type) return int16_t(k + 1);
  return 0;
}

// The file handle record of the host's filter functions.
Handle FileRecord(int16_t position, const FSSpec& spec) {
  // The caller owns the handle and disposes of it once the host's filter call is back.
  Handle h = NewHandleClear(sizeof(adfilterfilerec));
  if (!h) return nullptr;
  adfilterfilerec r{};
  r.position = position;
  r.vRefNum = spec.vRefNum;
  r.dirID = spec.parID;
  // Copies the length byte and at most 63 characters: a 5-character name takes 6 bytes, and the
  // zeroed record keeps the rest of the field 0.
  std::memcpy(r.name, spec.name, size_t(std::min<uint8_t>(spec.name[0], 63)) + 1);
  r.name[0] = std::min<uint8_t>(r.name[0], 63);
  std::memcpy(*h, &r, sizeof r);
  return h;
}

// The 'kfil' parameter as a path: 0 or the system's code.
int32_t FileParameter(const aerequestrec& rq, Str255 path) {
  AEDesc d;
  OSErr e = AEGetParamDesc(&rq.event, FourCC("kfil"), typeChar, &d);
  if (e) return e;
  e = AE_DescToString(d.descriptorType, d.dataHandle, path);
  // The descriptor is released whether or not the conversion worked; e still carries the
  // conversion's result.
  AEDisposeDesc(&d);
  return e;
}

}  // namespace

int32_t AE_DescToString(DescType type, Handle data, unsigned char* out) {
  AEDesc d{type, data};
  Size n = AEGetDescDataSize(&d);
  // One length byte counts no more than 255, so longer data is cut there and out needs room for
  // 256 bytes.
  if (n > 255) n = 255;
  out[0] = uint8_t(n);
  return AEGetDescData(&d, out + 1, n);
}

int32_t AE_DescToBoolean(DescType type, Handle data, AEKeyword keyword, uint8_t* out) {
  // The event is put together again from its type and handle, without copying, so nothing is
  // disposed of here. *out is written only on success; a missing parameter leaves the caller's
  // value alone.
  AppleEvent e{type, data};
  Boolean b = 0;
  OSErr r = AEGetParamPtr(&e, keyword, typeBoolean, nullptr, &b, 1, nullptr);
  if (r == 0) *out = b;
  return r;
}

int32_t AE_ExportDocument(aerequestrec* rq) {
  Str255 path;
  int32_t e = FileParameter(*rq, path);
  if (e == errAEDescNotFound) return kParameterMissing;
  if (e) return e;
  FSSpec spec{};
  const int32_t made = FSMakeFSSpec(0, 0, path, &spec);
  // A file not found is no failure here: spec is still filled in and the file is created further
  // down.
  if (made && made != fnfErr) return made;
  const int16_t position = WordFilterPosition();
  if (!position) return kNoFilter;
  Handle record = FileRecord(position, spec);
  if (!record) return memFullErr;
  fserr = 0;
  int32_t result = kEventNotHandled;
  int16_t scope = kScopeStory;
  if (rq->directclass == FourCC("csel")) {
    Handle text = nullptr;
    int32_t start = 0, end = 0, length = 0;
    ad::adgetsettext_849(0, &text, &start, &end, &length);
    // A bare insertion point (start 5, end 5) gives scope 0, so the event stays unhandled. A range
    // such as 5 to 9 exports the selection.
    scope = end > start ? kScopeSelection : 0;
  }
  if (scope) {
    result = 0;
    // Creation waits until the scope is known, so an empty selection leaves no empty file behind.
    if (made == fnfErr) result = FSpCreate(&spec, kWordCreator, kWord8Type, ScriptCode(-1));
    if (!result) result = savetextpict(record, scope);
  }
  DisposeHandle(record);
  return result;
}

int32_t AE_ImportDocument(aerequestrec* rq) {
  Str255 path;
  if (int32_t e = FileParameter(*rq, path)) return e;
  FSSpec spec{};
  if (int32_t e = FSMakeFSSpec(0, 0, path, &spec)) return e;
  CInfoPBRec info{};
  if (int32_t e = ad::adfile_648(spec.vRefNum, spec.parID, spec.name, 0, 0, &info, 0)) return e;
  const OSType type = kWord8Type;
  uint8_t ok = 0;
  if (int32_t e = ad::adfile_4007(&spec, &info, &type, int16_t(1), int16_t(1), &ok)) return e;
  if (!ok) return kNoFilter;
  const int16_t position = WordFilterPosition();
  if (!position) return kNoFilter;
  Handle record = FileRecord(position, spec);
  if (!record) return memFullErr;
  // The options occupy bits the base value leaves clear: 10 + 4 + 1 = 15 with both on. A parameter
  // that is missing or false adds nothing.
  int32_t flags = kImportFlags;
  uint8_t on = 0;
  if (AE_DescToBoolean(rq->event.descriptorType, rq->event.dataHandle, FourCC("qote"), &on) == 0 && on)
    flags += kConvertQuotes;
  on = 0;
  if (AE_DescToBoolean(rq->event.descriptorType, rq->event.dataHandle, FourCC("stls"), &on) == 0 && on)
    flags += kIncludeStyles;
  int32_t result = ad::adfilter_741(record, flags);
  DisposeHandle(record);
  return result;
}

int32_t HandleAEvent(void* record) {
  auto* rq = static_cast<aerequestrec*>(record);
  int32_t result = kEventNotHandled;
  int32_t box = 0;
  ad::adbox_217(&box);
  if (!rq || !box || !ad::adbox_222(box) || ad::adinfo_960(box) != 3) return result;
  int16_t noted = -1;
  ad::addoc_507(&noted);
  bool switched = false;
  if (rq->targetclass == FourCC("docu")) {
    const int16_t doc = ad::adgetsetdoc_4063(int16_t(rq->targetindex));
    // switched is set only when the change of document succeeded, so the way back below is taken
    // only if there was a change to undo.
    if (doc >= 0 && doc != noted) switched = ad::addoc_508(doc) == 0;
  }
  if (rq->eventid == FourCC("FDOC")) {
    if (rq->directclass == FourCC("cflo") || rq->directclass == FourCC("csel")) result = AE_ExportDocument(rq);
  } else if (rq->eventid == FourCC("IDOC")) {
    uint8_t flags = 0;
    if (auto* b = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0))) {
      flags = b->noMasterImport;
      ad::adadbox_4641(b, 0);
    }
    uint8_t shown = 0;
    adget_showmaster(&shown);
    // A box carrying the no-import flag refuses the import only while a master is shown; the event
    // then stays unhandled.
    if (!((flags & kNoMasterImport) && shown)) {
      gIsAppleScripting = 1;
      if (rq->directclass == FourCC("TXTB") || rq->directclass == FourCC("GNBX")) result = AE_ImportDocument(rq);
      gIsAppleScripting = 0;
    }
  }
  if (switched) ad::addoc_508(noted);
  return result;
}

int32_t CountObjects(void*) { return 0; }
int32_t ExistsObject(void*) { return 0; }
int32_t HandleCreate(void*) { return 0; }
int32_t HandleDelete(void*) { return 0; }
int32_t GetProperty(void*) { return 0; }
int32_t SetProperty(void*) { return 0; }
