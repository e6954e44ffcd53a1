/*
 * Prepares the installed fonts for the PostScript library and builds the font part of its device
 * path. All the work happens in the constructor, once, when GetInstance is first called: it makes
 * the jaws/ttfont folder, opens the way to the index file _edir_, gathers font folders, and writes
 * a small PostScript stub for each usable font name. Stubs from earlier starts are kept. If the
 * folder or the index cannot be made, the device path stays empty.
 */
#include "pdfexport/FontDevice.h"

#include <algorithm>
#include <cstring>

#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Bridge.h"
#include "pdfexport/Folders.h"

namespace {

constexpr OSType kCreator = FourCC("FLN3");
constexpr OSType kTextType = FourCC("TEXT");
constexpr ScriptCode kSystemScript = -1;

// A name outside the printable PostScript name characters would leave the
// stub folder or break the stub's PostScript.
bool IsPostScriptName(const std::string& n) {
  if (n.empty()) return false;
  // The control character test comes first, which also keeps a zero byte from reaching strchr,
  // where it would match the list's own terminator.
  for (unsigned char c : n)
    if (c < 0x21 || c > 0x7E || std::strchr("()<>[]{}/%", c)) return false;
  return true;
}

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    // These characters would end or alter a PostScript string: "A(1).ttf" is written as
    // "A\(1\).ttf".
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

OSErr SpecOf(const std::string& hfsPath, FSSpec* spec) {
  if (hfsPath.size() > 255) return bdNamErr;
  Str255 p;
  cl::PSet(p, hfsPath);
  // fnfErr still fills in the spec when only the last part is missing, and callers use that spec
  // to create the item.
  return FSMakeFSSpec(0, 0, p, spec);
}

// Writes `text` at the end of the file's data fork.
OSErr Append(const FSSpec& spec, const std::string& text) {
  int16_t ref = 0;
  OSErr e = FSpOpenDF(&spec, fsWrPerm, &ref);
  if (e) return e;
  e = SetFPos(ref, fsFromLEOF, 0);
  int32_t count = int32_t(text.size());
  if (!e) e = FSWrite(ref, &count, text.data());
  // Closed whatever happened before, and the first error is the one returned.
  const OSErr closed = FSClose(ref);
  return e ? e : closed;
}

}  // namespace

FontDevice& FontDevice::GetInstance() {
  static FontDevice device;
  return device;
}

FontDevice::FontDevice() {
  std::string path;
  if (!ApplicationFolderHfsPath(path)) return;
  // This lets through at most 243 characters. "jaws" and ":ttfont" add 11 to make 254, and the
  // closing colon makes 255, the limit of a Pascal string.
  if (path.size() + 4 + 6 >= 254) return;
  FSSpec spec{};
  path += "jaws";
  OSErr e = SpecOf(path, &spec);
  // The outer folder is made first because the inner one needs it as a parent. A missing folder is
  // fine here, since MakePrivateFolder creates it.
  if ((e != noErr && e != fnfErr) || MakePrivateFolder(&spec, kJawsFolderAccess)) return;
  path += ":ttfont";
  e = SpecOf(path, &spec);
  if ((e != noErr && e != fnfErr) || MakePrivateFolder(&spec, kJawsFolderAccess)) return;
  path_ = path + ":";
  if (CreateEdir()) {
    // An empty path_ marks the stub folder as unusable, which CreateFontStubFile checks.
    path_.clear();
    return;
  }
  // The domain folders go first and so lead the search list. The path string comes last because it
  // joins the folders that both earlier steps collect.
  AddDomainFontFolders();
  AddFonts();
  MakeJawsDevicePathString();
}

int FontDevice::CreateEdir() {
  const std::string name = path_ + "_edir_";
  if (name.size() >= 256) return bdNamErr;
  OSErr e = SpecOf(name, &edir_);
  // An existing index is kept, and new stubs are added at its end. edir_ stays filled in for those
  // later writes.
  if (e == fnfErr) e = FSpCreate(&edir_, kCreator, kTextType, kSystemScript);
  return e;
}

// A zero in place of the new character removes the old one. The result tells whether it occurred
// at all, which AddFont uses to decide if another spelling is needed.
bool FontDevice::ReplaceCharInString(std::string& s, char from, char to) {
  const bool found = s.find(from) != std::string::npos;
  if (to)
    std::replace(s.begin(), s.end(), from, to);
  else
    s.erase(std::remove(s.begin(), s.end(), from), s.end());
  return found;
}

void FontDevice::GetFileNameAndExtension(const std::string& file, std::string& name, std::string& suffix) {
  Str255 p;
  cl::PSet(p, file.substr(0, 255));
  const uint8_t* dot = ad::adnumstr_4003(p, int16_t('.'));
  // p[0] is the length byte, so the string index is one less than the offset in p. In "Foo.ttf"
  // the dot is at p + 4, which gives index 3, the name "Foo" and the suffix "ttf".
  const size_t at = dot ? size_t(dot - p - 1) : std::string::npos;
  name = file.substr(0, at);
  suffix = dot ? file.substr(at + 1) : std::string();
}

int FontDevice::GetFontType(FMFontFamily family, FMFontStyle style) {
  FMFont font = kInvalidFont;
  FMFontStyle intrinsic = 0;
  OSType format = 0;
  if (FMGetFontFromFontFamilyInstance(family, style, &font, &intrinsic) || font == kInvalidFont ||
      FMGetFontFormat(font, &format))
    return kNone;
  switch (format) {
    case kFontFormatTrueType: return kTrueType;
    case kFontFormatType1: return kType1;
    case kFontFormatPostScript: return kPostScript;
    case kFontFormatOpenTypeCFF: return kOpenTypeCFF;
    default: return kNone;
  }
}

int FontDevice::CreateFontStubFile(const std::string& name, const std::string& fileName, int kind) {
  if (kind == kNone) return 0;
  if (path_.empty()) return fnfErr;
  const std::string stubPath = path_ + name + ".ps";
  if (!IsPostScriptName(name) || stubPath.size() > 255) return bdNamErr;
  // Begins as, for example, /Foo-Bold  (%psfont%Foo.ttf): the file is named relative to the
  // folders that the device path lists under %psfont%.
  std::string line = "/" + name + "  (%psfont%" + Escaped(fileName) + ")";
  std::string base, suffix;
  GetFileNameAndExtension(fileName, base, suffix);
  switch (kind) {
    case kTrueType:
    case kType1:
      // A ttf file is read as it is. Other files are read through a filter that pulls out the sfnt
      // resource, which for a dfont lies in the data fork.
      if (suffix != "ttf") {
        line += " (r) file << /ResourceType /sfnt\n";
        if (suffix == "dfont") line += " /Fork /data\n";
        line += " >> /ResourceDecode filter\n";
      }
      line += " definesfntfontset 0 get definefont pop";
      break;
    case kPostScript:
      line += " (r) file << /ResourceType /POST >> /ResourceDecode filter cvx exec";
      break;
    case kOpenTypeCFF:
      line += " definesfntfontset 0 get definefont pop";
      break;
    default:
      return 0;
  }
  FSSpec stub{};
  OSErr e = SpecOf(stubPath, &stub);
  if (e == noErr) return 0;  // written at an earlier start
  // Only a missing file leads on to writing; any other error is handed back.
  if (e != fnfErr) return e;
  if ((e = FSpCreate(&stub, kCreator, kTextType, kSystemScript))) return e;
  // A stub left half written would never be written again.
  if ((e = Append(stub, line))) {
    FSpDelete(&stub);
    return e;
  }
  // Indexed after the stub is complete, so a stub whose writing failed is not listed. A line reads
  // /Foo-Bold (Foo-Bold.ps).
  return Append(edir_, "/" + name + " (" + name + ".ps)\n");
}

void FontDevice::AddFolder(const std::string& folder) {
  if (std::find(folders_.begin(), folders_.end(), folder) == folders_.end()) folders_.push_back(folder);
}

void FontDevice::AddFont(std::string psName, const std::string& fileName, const std::string& fileFolder, int kind) {
  if (kind == kNone) return;
  AddFolder(fileFolder);
  // A font may be asked for under several spellings: "Foo Bold" gets stubs as Foo-Bold, Foo,Bold
  // and FooBold. A name with neither space nor hyphen gets one.
  ReplaceCharInString(psName, ' ', '-');
  CreateFontStubFile(psName, fileName, kind);
  if (ReplaceCharInString(psName, '-', ',')) {
    CreateFontStubFile(psName, fileName, kind);
    if (ReplaceCharInString(psName, ',', 0)) CreateFontStubFile(psName, fileName, kind);
  }
}

void FontDevice::AddFonts() {
  FMFontFamilyIterator it{};
  if (ad::adfont_4811(&it)) return;
  int16_t family = 0;
  while (ad::adfont_4812(&it, &family) == 0) {
    // Style bits are 1 for bold and 2 for italic, so 0 to 3 covers plain, bold, italic and both.
    for (FMFontStyle style = 0; style <= 3; ++style) {
      const int kind = GetFontType(family, style);
      if (kind == kNone) continue;
      FMFont font = kInvalidFont;
      FMFontStyle intrinsic = 0;
      // Looked up again because GetFontType returns just the format.
      FMGetFontFromFontFamilyInstance(family, style, &font, &intrinsic);
      char name[255];
      ByteCount length = 0;
      if (ATSUFindFontName(font, kFontPostscriptName, kFontMacintoshPlatform, kFontNoScriptCode,
                           kFontNoLanguageCode, sizeof name, name, &length, nullptr))
        continue;
      FSSpec file{};
      if (ATSFontGetFileSpecification(FMGetATSFontRefFromFont(font), &file)) continue;
      const std::string posix = PosixPathOf(file);
      const size_t slash = posix.rfind('/');
      if (slash == std::string::npos) continue;
      // The name is not terminated, and the reported length can exceed the buffer, so it is
      // capped. /Library/Fonts/Foo.ttf splits into Foo.ttf and /Library/Fonts; a file directly
      // under the root keeps "/" as its folder.
      AddFont(std::string(name, std::min<size_t>(length, sizeof name)), posix.substr(slash + 1),
              slash ? posix.substr(0, slash) : "/", kind);
    }
  }
}

int FontDevice::MakeJawsDevicePathString() {
  const std::string app = ApplicationFolderPath();
  // On this error devicePath_ is left empty.
  if (app.empty() || app.size() >= 256) return 219;
  const std::string stubs = app + "/jaws/ttfont";
  if (stubs.size() >= 256) return 219;
  std::string joined;
  for (const std::string& f : folders_) joined += (joined.empty() ? "" : ",") + f;
  // With folders /A and /B and the application in /App this gives
  // %xfont%+/App/jaws/ttfont;%psfont%=/A,/B; which MakeDevicePath puts ahead of its %temp% entry.
  devicePath_ = "%xfont%+" + stubs + ";" + "%psfont%=" + joined + ";";
  return 0;
}

void FontDevice::AddDomainFontFolders() {
  // The domain constants are consecutive numbers, so counting up visits them all. A domain without
  // a fonts folder is skipped and none is created.
  for (int16_t domain = kSystemDomain; domain <= kClassicDomain; ++domain) {
    int16_t vol = 0;
    int32_t dir = 0;
    if (FindFolder(domain, kFontsFolderType, kDontCreateFolder, &vol, &dir) != noErr) continue;
    FSSpec folder{};
    folder.vRefNum = vol;
    folder.parID = dir;
    // Slashes at the end are trimmed so that the same folder found through a font file in AddFonts
    // compares equal and is not listed twice.
    std::string path = PosixPathOf(folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!path.empty()) AddFolder(path);
  }
}
