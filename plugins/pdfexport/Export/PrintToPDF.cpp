// The export run's two halves: adpdf_export up to the host's print job,
// and PStoPDF after it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Alerts.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Export.h"
#include "pdfexport/Folders.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"
#include "pdfexport/OptionInfo.h"
#include "pdfexport/PageList.h"
#include "pdfexport/PrintStream.h"
#include "pdfexport/Shell.h"

uint8_t gExportingAsPDF = 0;
uint8_t nameChanged = 0;
int16_t tempVRefNum = 0;
int32_t tempDirID = 0;
Str255 tempName = {0};

namespace {

constexpr int16_t kNoSuchVolume = -43, kBadName = -37, kFileOpen = -49, kPositionBeforeStart = -40;
constexpr int16_t kGaveUp = -39;
constexpr OSStatus kNoDestination = -30870;

std::string Item(int16_t list, int16_t item) {
  Str255 t;
  UsePluginResources plugin;
  GetIndString(t, list, item);
  return std::string(cl::PView(t));
}

void SetP(unsigned char* dst, const std::string& s) {
  const size_t n = s.size() < 255 ? s.size() : 255;
  std::memcpy(dst + 1, s.data(), n);
  dst[0] = uint8_t(n);
}

// The full HFS path of (volume, folder, name); empty when the host has none.
std::string FullPath(int16_t vRefNum, int32_t dirID, const unsigned char* name) {
  Handle h = NewHandle(0);
  if (!h) return {};
  std::string path;
  if (ad::adfile_5021(vRefNum, dirID, name, h) == 0 && GetHandleSize(h) > 0)
    path.assign(*h, strnlen(*h, size_t(GetHandleSize(h))));
  DisposeHandle(h);
  return path;
}

std::string RefPath(int32_t ref) {
  int16_t v = 0;
  int32_t d = 0;
  Str255 name = {0};
  ad::adfile_4989(ref, &v);
  ad::adfile_4991(ref, &d);
  ad::adfile_4987(ref, name);
  return FullPath(v, d, name);
}

void Broadcast(int32_t offset, void* record) {
  static_cast<ADCallbackHeader*>(record)->code = pdfcbcode + offset;
  ad::adaddendix_2501(-1, pdfcbcode + offset, record, 0, 0);
}

// The OPI plug-in's flag, by the fifth function of its group.
uint8_t OpiFlag() {
  uint8_t flag = 0;
  if (gOPIADPresent && gOPIFuncHndl && *gOPIFuncHndl && (*gOPIFuncHndl)[4])
    reinterpret_cast<int32_t (*)(uint8_t*)>((*gOPIFuncHndl)[4])(&flag);
  return flag;
}

// The POSIX path of a folder given by volume and number; empty when it
// does not resolve.
std::string FolderPosix(int16_t vRefNum, int32_t dirID) {
  FSSpec folder{};
  if (FSMakeFSSpec(vRefNum, dirID, reinterpret_cast<const unsigned char*>(""), &folder) != noErr) return {};
  std::vector<char> buffer(256);
  int n = FSSpecToUnixPath(&folder, buffer.data(), int(buffer.size()), kCFStringEncodingUTF8);
  if (n >= int(buffer.size())) {
    buffer.resize(size_t(n) + 1);
    n = FSSpecToUnixPath(&folder, buffer.data(), int(buffer.size()), kCFStringEncodingUTF8);
  }
  return n < 0 ? std::string() : std::string(buffer.data(), size_t(n));
}

std::string SpecPosix(const FSSpec& spec) {
  std::vector<char> buffer(256);
  int n = FSSpecToUnixPath(&spec, buffer.data(), int(buffer.size()), kCFStringEncodingUTF8);
  if (n >= int(buffer.size())) {
    buffer.resize(size_t(n) + 1);
    n = FSSpecToUnixPath(&spec, buffer.data(), int(buffer.size()), kCFStringEncodingUTF8);
  }
  return n < 0 ? std::string() : std::string(buffer.data(), size_t(n));
}

// A Mac Roman name as the disk stores it: UTF-8, "/" as ":".
std::string DiskName(const unsigned char* name) {
  std::string s = cl::RomanToUtf8(cl::PView(name));
  for (char& c : s)
    if (c == '/') c = ':';
  return s;
}

// base + suffix, or base + "-n" + suffix for the first n not taken.
std::string UnusedPath(const std::string& base, const std::string& suffix) {
  struct stat st {};
  std::string p = base + suffix;
  for (int n = 2; ::lstat(p.c_str(), &st) == 0 && n < 10000; ++n) p = base + "-" + std::to_string(n) + suffix;
  return p;
}

CFBundleRef gPrintingBundle = nullptr;
OSStatus (*gSetDestination)(PMPrintSession, PMPrintSettings, PMDestinationType, CFStringRef, CFURLRef) = nullptr;

}  // namespace

OSStatus InitializePrintingBundle() {
  CFBundleRef bundle = nullptr;
  void* found = nullptr;
  const int32_t e = ad::adprint_4829("ApplicationServices.framework", &found);
  bundle = static_cast<CFBundleRef>(found);
  void* fn = e == 0 && bundle ? CFBundleGetFunctionPointerForName(bundle, CFSTR("PMSessionSetDestination")) : nullptr;
  if (e != 0 || !fn) {
    if (bundle) CFRelease(bundle);
    gPrintingBundle = nullptr;
    gSetDestination = nullptr;
    return e ? e : kNoDestination;
  }
  gPrintingBundle = bundle;
  gSetDestination = reinterpret_cast<decltype(gSetDestination)>(fn);
  return noErr;
}

void CleanUpPrintingBundle() {
  if (gPrintingBundle) CFRelease(gPrintingBundle);
  gPrintingBundle = nullptr;
  gSetDestination = nullptr;
}

OSStatus SetDestination(PMDestinationType type, CFStringRef format, CFURLRef url, PMPrintSession session,
                        PMPrintSettings settings) {
  if (!gSetDestination)
    if (OSStatus e = InitializePrintingBundle()) return e;
  return gSetDestination(session, settings, type, format, url);
}

OSStatus SetPrintToFile(int32_t file, PMPrintSession session, PMPrintSettings settings) {
  const std::string path = RefPath(file);
  CFStringRef string = path.empty() ? nullptr : CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingMacRoman);
  CFURLRef url = string ? CFURLCreateWithFileSystemPath(nullptr, string, kCFURLHFSPathStyle, false) : nullptr;
  OSStatus e = kNoDestination;
  if (url) {
    e = SetDestination(kPMDestinationFile, CFSTR("application/postscript"), url, session, settings);
    if (e == noErr) e = PMSessionValidatePrintSettings(session, settings, nullptr);
  }
  if (url) CFRelease(url);
  if (string) CFRelease(string);
  return e;
}

int16_t CreateTempPSFileInfoRef(const unsigned char* name) {
  ad::adfile_4988(gTempPSFileRef, name);
  FSSpec app{};
  ad::addoc_4014(nullptr, &app);
  std::string folder = FullPath(app.vRefNum, app.parID, nullptr);
  if (folder.empty()) return kBadName;
  folder += "Jaws:temp:";
  FSSpec spec{};
  int32_t e = ad::adfile_5022(0, 0, folder.c_str(), &spec);
  if (e == kBadName) return kBadName;
  if (e == kNoSuchVolume) {
    // Owner-only, as the bridge's own folders are.
    if (OSErr made = CreateDirWithPrivileges(&spec, kJawsFolderAccess)) return int16_t(made);
  }
  // The folder's own number, from a specification of a file inside it.
  e = ad::adfile_5022(0, 0, (folder + "temp.ps").c_str(), &spec);
  if (e != 0 && e != kNoSuchVolume) return int16_t(e);
  // Made here, exclusively: a name already taken gets a numbered variant.
  Str255 chosen;
  std::memcpy(chosen, name, size_t(name[0]) + 1);
  const std::string given(cl::PView(name));
  const size_t dot = given.rfind('.');
  const std::string stem = dot == std::string::npos ? given : given.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : given.substr(dot);
  for (int n = 2;; ++n) {
    FSSpec file{};
    OSErr made = FSMakeFSSpec(spec.vRefNum, spec.parID, chosen, &file);
    if (made == fnfErr) made = FSpCreate(&file, FourCC("VFPD"), FourCC("TEXT"), 0);
    if (made == noErr) break;
    if (made != dupFNErr || n > 999) return made;
    std::string variant = "-" + std::to_string(n) + ext;
    SetP(chosen, stem.substr(0, 63 - std::min<size_t>(63, variant.size())) + variant);
  }
  ad::adfile_4988(gTempPSFileRef, chosen);
  ad::adfile_4992(gTempPSFileRef, spec.parID);
  return int16_t(ad::adfile_4990(gTempPSFileRef, spec.vRefNum));
}

int16_t DelayUntilPSFileCreated(const FSSpec* spec) {
  if (!spec) return paramErr;
  uint32_t start = TickCount(), ticks = 0;
  Delay(300, &ticks);
  int32_t lastSize = 0;
  int tries = 100;
  for (;;) {
    int16_t ref = 0;
    OSErr e = FSpOpenDF(spec, fsRdWrPerm, &ref);
    if (e == kFileOpen) e = FSpOpenDF(spec, fsRdPerm, &ref);  // the printer still writes it
    if (e) return e;
    int16_t pass = 0;
    e = SetFPos(ref, fsFromLEOF, -10);
    if (e == kPositionBeforeStart) {
      FSClose(ref);
      return 0;
    }
    int32_t at = 0;
    if (e) {
      pass = e;
    } else {
      GetFPos(ref, &at);
      if (at > lastSize) {
        pass = kFileOpen;  // still growing
      } else {
        char tail[11] = {};
        int32_t count = 10;
        FSRead(ref, &count, tail);
        if (std::string(tail, size_t(count)).find("%%EOF") != std::string::npos) {
          FSClose(ref);
          return 0;
        }
        pass = kFileOpen;
        const uint32_t seconds = (TickCount() - start) / 60;
        if (seconds > 59) {
          Str255 number;
          NumToString(int32_t(seconds), number);
          const int32_t answer = PDFParamAlert(int16_t(20100 + mylang), 53, 2, 549, number, nullptr, nullptr, nullptr);
          if (answer == 1) {
            start = TickCount();
          } else {
            FSClose(ref);
            return kGaveUp;
          }
        }
      }
    }
    FSClose(ref);
    Delay(300, &ticks);
    lastSize = at;
    if (pass == 0) return 0;
    if (pass != kFileOpen && --tries <= 0) return pass;
  }
}

int PStoPDF() {
  FSSpec ps{};
  if (ad::adfile_4993(gTempPSFileRef, &ps) != 0) return 0;
  if (FullPath(ps.vRefNum, ps.parID, ps.name).empty()) return 0;

  PDFDistillSettingsRec settings{};
  Fixed width = 0, height = 0;
  adget_docpagewidth(&width);
  adget_docpagelength(&height);
  settings.width = width;
  settings.height = height;

  PDFDistillResolutionQuery query{};
  Broadcast(5, &query);
  const auto inRange = [](Fixed f) { return f >= 0x00480000 && f <= 0x09600000; };
  if (query.set && inRange(query.horizontal) && inRange(query.vertical)) {
    settings.xResolution = query.horizontal;
    settings.yResolution = query.vertical;
  } else {
    settings.xResolution = settings.yResolution = 2400 << 16;
  }

  Handle slug = nullptr;
  if (getdocslug(&slug) == 0 && slug) {
    settings.opi = gOPIADPresent ? OpiFlag() : uint8_t((reinterpret_cast<PDFSettingsRec*>(*slug)->output.flags1 >> 5) & 1);
    DisposeHandle(slug);
  }

  if (int16_t e = DelayUntilPSFileCreated(&ps)) return e;

  // The distil writes beside the destination under a name of its own and
  // replaces the destination only when it made a PDF: a failed export
  // keeps the user's previous file.
  int16_t v = 0;
  int32_t d = 0;
  Str255 name = {0};
  ad::adfile_4989(gDestinationFileRef, &v);
  ad::adfile_4991(gDestinationFileRef, &d);
  ad::adfile_4987(gDestinationFileRef, name);
  const std::string folder = FolderPosix(v, d), psPath = SpecPosix(ps);
  const std::string pdfPath = folder.empty() ? std::string() : folder + "/" + DiskName(name);
  const std::string partial = pdfPath.empty() ? std::string() : UnusedPath(folder + "/." + DiskName(name).substr(0, 40), ".part");

  int result = -1;
  if (pdfb::VPDFStartDistill && !psPath.empty() && !partial.empty())
    result = pdfb::VPDFStartDistill(psPath.c_str(), partial.c_str(), &settings);
  if (result == 0) {
    struct stat st {};
    if (::stat(partial.c_str(), &st) != 0 || st.st_size == 0 || ::rename(partial.c_str(), pdfPath.c_str()) != 0)
      result = -1;
  }
  if (result == 0) {
    // What the host sees of the file it will hand on.
    int32_t length = 0;
    char cname[256];
    std::memcpy(cname, name + 1, name[0]);
    cname[name[0]] = 0;
    const int32_t e = ad::adfile_5029(v, d, cname, 0, 0, 0, &length);
    if (e == kNoSuchVolume || length == 0) result = -1;
  }
  if (!partial.empty()) ::unlink(partial.c_str());
  if (result != 0)
    PDFParamAlert(int16_t(20100 + mylang), result == -10 ? 52 : 47, 0, int16_t(22100 + mylang), name, nullptr,
                  nullptr, nullptr);
  FSSpec pdf{};
  pdf.vRefNum = v;
  pdf.parID = d;
  pdf.name[0] = uint8_t(name[0] < 63 ? name[0] : 63);
  std::memcpy(pdf.name + 1, name + 1, pdf.name[0]);
  PDFDistillNotice notice{};
  notice.result = result;
  notice.pdf = result == 0 ? &pdf : nullptr;
  Broadcast(0, &notice);
  return 0;
}

int32_t psactivate(uint8_t on) {
  // The registration table's codes, in its order.
  static const int32_t kCodes[11] = {ADCB_PSPAGE,         ADCB_PSPAGE2,      ADCB_PSDOC,      ADCB_PSDOC2,
                                     ADCB_PSCOMMENTS,     ADCB_PSINITIALIZATION, ADCB_PRINTJOBSTART,
                                     ADCB_PRINTJOBEND,    ADCB_ABORTPRINT,   ADCB_FONTDOWNLOAD, ADCB_PICTOKTEXT};
  const int32_t me = ad::adaddendix_2516(FourCC("FPDF"));
  int32_t first = 0;
  for (int i = 10; i >= 0; --i) {
    const int32_t e = ad::adaddendix_2504(kCodes[i], me, on ? 7 : 0, -1);
    if (e && !first) first = e;
  }
  return first;
}

namespace {

bool Exists(int16_t vRefNum, int32_t dirID, const std::string& name) {
  const std::string folder = FolderPosix(vRefNum, dirID);
  Str255 n;
  SetP(n, name);
  struct stat st {};
  return !folder.empty() && ::stat((folder + "/" + DiskName(n)).c_str(), &st) == 0;
}

// Step 9: the host's print settings for an export job.
void AdjustPrintSettings(Fixed largestWidth) {
  uint8_t vars[376] = {};
  adget_syspvars_402(vars);
  vars[8] = uint8_t((vars[8] & ~0x10) | (gPageList.isSpreads() ? 0x10 : 0));
  const int16_t zero16 = 0;
  const int32_t zero32 = 0, one = 0x00010000;
  std::memcpy(vars + 16, &zero16, 2);
  std::memcpy(vars + 36, &zero32, 4);
  vars[10] = uint8_t((vars[10] & ~0x03) | 0x01);
  std::memcpy(vars + 32, &largestWidth, 4);
  std::memcpy(vars + 48, &one, 4);
  uint16_t w = 0;
  std::memcpy(&w, vars + 8, 2);
  w = uint16_t(w & ~0x0180);
  std::memcpy(vars + 8, &w, 2);
  adset_syspvars_402(vars);
}

// Step 11: a template's document file is out of the way during the job.
void MoveTemplateFile(int32_t folderError) {
  uint8_t isTemplate = 0;
  if (adget_istemplate(&isTemplate) != 0 || !isTemplate) return;
  int16_t v = 0;
  int32_t d = 0;
  if (FindFolder(kOnSystemDisk, FourCC("temp"), false, &v, &d) != noErr) return;
  Str255 doc;
  std::memcpy(doc, curdocname(), size_t(curdocname()[0]) + 1);
  const std::string name(cl::PView(doc));
  SetP(tempName, name + name);
  tempVRefNum = v;
  tempDirID = d;
  FSSpec spec{};
  if (FSMakeFSSpec(v, d, doc, &spec) == noErr && FSpRename(&spec, tempName) == noErr && folderError == 0)
    nameChanged = 1;
}

}  // namespace

int16_t adpdf_export(int32_t psOutput, int32_t pdfOutput) {
  if (!psOutput && !pdfOutput) return paramErr;
  const std::string pdfSuffix = Item(20000, 1), psSuffix = Item(20000, 2);
  int16_t v = 0;
  int32_t d = 0;
  Str255 name = {0};
  auto readDestination = [&](int32_t from) {
    ad::adfile_5003(gDestinationFileRef, from);
    ad::adfile_4989(gDestinationFileRef, &v);
    ad::adfile_4991(gDestinationFileRef, &d);
    ad::adfile_4987(gDestinationFileRef, name);
  };
  bool appended = false, hadSuffix = false, exists = false;
  std::string working;
  if (pdfOutput) {
    readDestination(pdfOutput);
    working = std::string(cl::PView(name));
    const size_t room = 255 - pdfSuffix.size();
    const bool ends = working.size() >= pdfSuffix.size() &&
                      working.compare(working.size() - pdfSuffix.size(), pdfSuffix.size(), pdfSuffix) == 0;
    if (working.find(pdfSuffix) == std::string::npos) {
      if (working.size() > room) working.resize(room);
      working += pdfSuffix;
      SetP(name, working);
      ad::adfile_4988(gDestinationFileRef, name);
    } else if (!ends) {
      if (working.size() > room) working.resize(room);
      working += pdfSuffix;
      appended = true;
    } else {
      hadSuffix = true;
    }
    exists = Exists(v, d, working);
  }
  if (psOutput) {
    readDestination(psOutput);
    if (CreateTempPSFileInfoRef(name)) return 1;
  } else {
    Str255 refName = {0};
    ad::adfile_4987(gDestinationFileRef, refName);
    std::string base(cl::PView(refName));
    if (base != working) base = working;
    if (appended)
      base.resize(base.size() - 4);
    else if (size_t at = base.rfind(pdfSuffix); at != std::string::npos)
      base.resize(at);
    // File system names hold 63 bytes: the suffix is kept.
    if (base.size() + psSuffix.size() > 63) base.resize(63 - psSuffix.size());
    Str255 psName;
    SetP(psName, base + psSuffix);
    if (CreateTempPSFileInfoRef(psName)) return 1;
  }
  if (pdfOutput && exists && !hadSuffix) {
    Str255 shown;
    SetP(shown, working);
    if (PDFAlert(int16_t(20100 + mylang), 39, 2, int16_t(22000 + mylang), shown) == 2) return 1;
  }

  psactivate(1);
  PMPrintSession session = nullptr;
  if (PMCreateSession(&session) != noErr) {
    psactivate(0);
    return -108;
  }
  Handle slug = nullptr;
  if (OSErr e = getdocslug(&slug)) {
    psactivate(0);
    PMRelease(session);
    return e;
  }
  DisposeHandle(slug);

  fixedpoint largest = gPageList.getLargestPageDimensions();
  if (largest.v == 0 && largest.h == 0) {
    SetPageListToAll();
    largest = gPageList.getLargestPageDimensions();
  }
  if (Handle range = gPageList.createPrintRangeHndl()) {
    ad::adprint_2938(range);
    DisposeHandle(range);
  }
  AdjustPrintSettings(largest.h);

  int16_t result = 0;
  CInfoPBRec info{};
  const uint8_t empty[1] = {0};
  if (int32_t e = ad::adfile_648(v, d, empty, 0, 0, &info, 0)) {
    displayerror(12, e);
    result = int16_t(e);
  }
  MoveTemplateFile(result);

  ad::aderror_640(0);
  ad::adprint_1459(0);
  gExportingAsPDF = 1;
  PDFExportNotice notice{};
  notice.output = gDestinationFileRef;
  Broadcast(4, &notice);

  PMPageFormat format = nullptr;
  PMPrintSettings settings = nullptr;
  const bool ready = PMCreatePageFormat(&format) == noErr && PMCreatePrintSettings(&settings) == noErr &&
                     ad::adprint_4689(format, settings) == 0 &&
                     PMSessionValidatePageFormat(session, format, nullptr) == noErr &&
                     PMSessionValidatePrintSettings(session, settings, nullptr) == noErr &&
                     SetPrintToFile(gTempPSFileRef, session, settings) == noErr;
  if (!ready) displayerror(10, 0);
  if (ready) {
    ad::adprint_4690(format, settings);
    gExportingAsPDF = uint8_t(ad::addoc_496(0, 0, 0, 0) & 0xFF);
  } else {
    result = -108;
    gExportingAsPDF = 0;
  }
  if (!gExportingAsPDF) psactivate(0);
  if (settings) PMRelease(settings);
  if (format) PMRelease(format);
  PMRelease(session);
  return result;
}
