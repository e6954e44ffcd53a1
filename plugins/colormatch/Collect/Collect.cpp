/*
 * Finds the ICC profiles the current document uses, writes them into the collect report and copies
 * their files into a profiles folder beside the collected document. Both jobs walk the same usage
 * index: anchors of kind 1 stand for profile entries, and the locations under an anchor are the
 * places that use it. The index comes from prusage_searchcurdoc and is given back with
 * prusage_disposeusage once the walk is over. Report text comes from language-dependent string
 * lists through one shared buffer, so each string must be written or copied before the next is
 * fetched.
 */
#include "colormatch/Collect.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Globals.h"
#include "colormatch/HostRoutines.h"
#include "colormatch/ProfList.h"
#include "colormatch/Profiles.h"
#include "colormatch/Rendering.h"
#include "colormatch/Usage.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

constexpr int16_t kShellStrings = 23000;
// These are Pascal strings: the first byte is the length, so kTabs holds three tabs.
constexpr uint8_t kCR[] = {1, 13};
constexpr uint8_t kTabs[] = {3, 9, 9, 9};
constexpr uint8_t kSpace[] = {1, ' '};

bool HaveDatabase() { return ad::adfiledb_697(FourCC("ICCP")) != nullptr; }

// Each call overwrites the one static buffer, so two results can't be held at once. The language
// number is added to the list id, which means every language has its own list with the same item
// numbers.
const uint8_t* Text(int16_t list, int16_t item) {
  static Str255 text;
  GetIndString(text, int16_t(list + thelanguage), item);
  return text;
}

int32_t Write(const uint8_t* s) { return ad::adutility_3904(s); }

// The line of one place: first column, three tabs, second column.
void Line(const uint8_t* first, const uint8_t* second) {
  Write(first);
  Write(kTabs);
  Write(second);
  Write(kCR);
}

// A four-character code as text, in the shared buffer.
const uint8_t* Code(OSType c) { return fourchars2string(c); }

// The name is emptied first, so a class that yields no text doesn't show the name of the one
// before.
const uint8_t* ClassName(OSType cls) {
  static uint8_t name[256];
  name[0] = 0;
  ad::adcc_249(cls, 0, 256, name);
  return name;
}

// A name that would leave the profiles folder is not collected.
bool PlainName(ConstStr255Param name) {
  const std::string_view n(reinterpret_cast<const char*>(name + 1), name[0]);
  return !n.empty() && n.find(':') == std::string_view::npos && n.find('/') == std::string_view::npos &&
         n.find("..") == std::string_view::npos;
}

// The folder's id, or the error that kept it from being learned.
int32_t ProfilesFolder(int16_t vRefNum, int32_t dirID, int32_t* id, bool* unknown) {
  *unknown = false;
  const uint8_t* name = Text(kCollectStrings, 1);
  int32_t created = 0;
  const OSErr e = DirCreate(vRefNum, dirID, name, &created);
  if (e != dupFNErr) {
    *id = created;
    return e;
  }
  // DirCreate gives no id for a folder that already exists. Resolving a path to a file inside it
  // yields the id as the parent, and the file needn't exist, which is why fnfErr passes as success
  // below.
  const std::string path = ":" + std::string(reinterpret_cast<const char*>(name + 1), name[0]) + ":Dummy";
  FSSpec spec{};
  const int32_t r = ad::adfile_5022(vRefNum, dirID, path.c_str(), &spec);
  if (r != 0 && r != fnfErr) {
    *unknown = true;
    return r;
  }
  *id = spec.parID;
  return 0;
}

}  // namespace

// The caller's id is set to 0 on failure, and newDirID may be null.
int32_t CreateProfilesDirectory(int16_t vRefNum, int32_t dirID, int32_t* newDirID) {
  bool unknown = false;
  int32_t id = 0;
  const int32_t e = ProfilesFolder(vRefNum, dirID, &id, &unknown);
  if (newDirID) *newDirID = e ? 0 : id;
  return e;
}

// Source and destination naming the same file counts as done, so a file is never duplicated onto
// itself.
OSErr CopyFileHFS(int16_t srcVRef, int32_t srcDir, ConstStr255Param srcName, int16_t dstVRef, int32_t dstDir,
                  ConstStr255Param dstName) {
  if (srcVRef == dstVRef && srcDir == dstDir && ad::adnumstr_1111(srcName, dstName) == 0) return noErr;
  return DuplicateFileHFS(srcVRef, srcDir, srcName, dstVRef, dstDir, dstName, 1, 1, 1);
}

// Writes one line per place under the anchor. Kinds 1 to 3 take items 30 to 32, kinds 4 and 5 a
// class name plus item 41 or 42, and kind 6 the picture's file name and type. Other kinds write
// nothing. Both columns are copied into local strings because Text reuses its buffer.
int32_t WriteObjectInfo(Handle index, uint16_t anchor) {
  for (uint16_t l = prusage_getfirstlocation(index, anchor); l; l = prusage_getnextlocation(index, l)) {
    cmslocinforec loc{};
    prusage_getlocinfo(index, l, &loc);
    Str255 first{}, second{};
    if (loc.kind >= 1 && loc.kind <= 3) {
      ad::adnumstr_1093(first, Text(kShellStrings, int16_t(29 + loc.kind)));
      ad::adnumstr_1093(second, Text(kShellStrings, 37));
    } else if (loc.kind == 4 || loc.kind == 5) {
      ad::adnumstr_1093(first, ClassName(OSType(loc.value)));
      ad::adnumstr_1095(first, kSpace);
      ad::adnumstr_1095(first, Text(kShellStrings, int16_t(loc.kind == 4 ? 41 : 42)));
      ad::adnumstr_1093(second, Text(kShellStrings, 37));
    } else if (loc.kind == 6) {
      if (auto* info = static_cast<adpictboxrec*>(ad::adadbox_4640(0, loc.box, 0))) {
        // The handle is read as a picture record only if it's large enough to hold one; otherwise
        // the line goes out with both columns empty.
        if (info->pictureFile && *info->pictureFile && GetHandleSize(info->pictureFile) >= Size(sizeof(adpictfilerec))) {
          const auto* pict = reinterpret_cast<const adpictfilerec*>(*info->pictureFile);
          // The file name is the path's last part.
          int n = pict->path[0];
          // For "HD:Pics:a.tif" the length is 13 and the scan stops at the colon at 8, leaving 5
          // characters from position 9. Without a colon it stops at 0 and the whole path is the
          // name.
          int start = n;
          while (start > 0 && pict->path[start] != ':') --start;
          first[0] = uint8_t(n - start);
          std::memcpy(first + 1, pict->path + start + 1, first[0]);
          // Building the code byte by byte keeps its value independent of the machine's byte
          // order.
          const OSType type = OSType(uint32_t(pict->fileType[0]) << 24 | uint32_t(pict->fileType[1]) << 16 |
                                     uint32_t(pict->fileType[2]) << 8 | pict->fileType[3]);
          ad::adnumstr_1093(second, Code(type));
        }
        ad::adadbox_4641(info, 0);
      }
    } else {
      continue;
    }
    Line(first, second);
  }
  return 0;
}

// With write false this only counts the profiles, by the same rule the report uses, so the count
// agrees with the entries written. count may be null and is zeroed first, which covers the early
// returns. Only the first write's error is passed on.
int32_t AddICCProfileInfoToReport(bool write, int16_t* count) {
  if (count) *count = 0;
  if (!HaveDatabase()) return 0;
  if (write) {
    if (const int32_t e = Write(kCR)) return e;
    Write(Text(kCollectStrings, 2));
    Write(kCR);
    Write(Text(kCollectStrings, 3));
  }
  Handle index = prusage_searchcurdoc(0);
  if (!index) return 0;
  if (!prusage_getfirstanchor(index)) {
    if (write) {
      Write(kCR);
      Write(Text(kShellStrings, 8));
      Write(kCR);
    }
    prusage_disposeusage(index);
    return 0;
  }
  int16_t n = 0;
  for (uint16_t a = prusage_getfirstanchor(index); a; a = prusage_getnextanchor(index, a)) {
    cmsanchorinforec info{};
    prusage_getanchorinfo(index, a, &info);
    if (info.kind != 1 || !info.entry) continue;
    ++n;
    if (!write) continue;
    uint8_t name[256] = {0};
    rtpc_getname(info.entry, 128, name);
    Write(kCR);
    Write(name);
    Write(kCR);
    cmsrtpcinforec entry{};
    rtpc_getinfo(info.entry, &entry);
    if (entry.profile) {
      FSSpec spec{};
      Str255 path{};
      // If the file's location isn't known, path stays an empty string and its line is still
      // written.
      if (icc_getprofilelocation(entry.profile, &spec)) ad::adfile_4049(path, spec.vRefNum, spec.parID, spec.name, 1);
      iccinforec p{};
      icc_getprofileinfo(entry.profile, &p);
      const std::pair<int16_t, const uint8_t*> lines[] = {
          {4, path}, {5, nullptr}, {6, nullptr}, {7, nullptr}, {8, nullptr}};
      const OSType codes[] = {0, entry.colorSpace, p.preferredCMM, p.deviceClass, p.manufacturer};
      for (int i = 0; i < 5; ++i) {
        Write(Text(kCollectStrings, lines[i].first));
        Write(i == 0 ? lines[i].second : Code(codes[i]));
        Write(kCR);
      }
    }
    Write(Text(kCollectStrings, 9));
    Write(kTabs);
    Write(Text(kCollectStrings, 10));
    Write(kCR);
    Write(Text(kCollectStrings, 11));
    Write(kCR);
    WriteObjectInfo(index, a);
    // The pictures that take a class's picture default follow that default.
    for (uint16_t l = prusage_getfirstlocation(index, a); l; l = prusage_getnextlocation(index, l)) {
      cmslocinforec loc{};
      prusage_getlocinfo(index, l, &loc);
      if (loc.kind == 6) break;
      if (loc.kind == 5) {
        if (uint16_t c = prusagei_findanchor(index, 2, OSType(loc.value), 0)) WriteObjectInfo(index, c);
        break;
      }
    }
  }
  if (count) *count = n;
  prusage_disposeusage(index);
  return 0;
}

namespace {

// A file's data fork, or false when it cannot be read.
bool ReadDataFork(const FSSpec& spec, std::string* out) {
  int16_t ref = 0;
  if (FSpOpenDF(&spec, fsRdPerm, &ref)) return false;
  int32_t size = 0;
  bool ok = GetEOF(ref, &size) == noErr && size >= 0;
  if (ok) {
    out->assign(size_t(size), '\0');
    int32_t count = size;
    ok = (size == 0 || FSRead(ref, &count, out->data()) == noErr) && count == size;
  }
  FSClose(ref);
  return ok;
}

// "name 2.icc" for "name.icc": the n-th name for a copy whose own name is
// taken, kept within 31 characters.
void CopyName(ConstStr255Param name, int n, Str255 out) {
  std::string s(reinterpret_cast<const char*>(name + 1), name[0]);
  const size_t dot = s.rfind('.');
  std::string base = dot == std::string::npos || dot == 0 ? s : s.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : s.substr(dot);
  const std::string tail = " " + std::to_string(n) + ext;
  if (base.size() + tail.size() > 31) base.resize(tail.size() < 31 ? 31 - tail.size() : 0);
  const std::string t = base + tail;
  out[0] = uint8_t(std::min<size_t>(t.size(), 255));
  std::memcpy(out + 1, t.data(), out[0]);
}

// Copies a profile into the folder. A file of its name there already is
// the copy when it holds the same bytes (a second collect); else the copy
// takes the next free "name n".
OSErr CopyProfile(const FSSpec& spec, int16_t vRefNum, int32_t folder) {
  OSErr e = CopyFileHFS(spec.vRefNum, spec.parID, spec.name, vRefNum, folder, spec.name);
  if (e != dupFNErr) return e;
  std::string own;
  if (!ReadDataFork(spec, &own)) return e;
  // Round 1 tests the profile's own name, rounds 2 to 99 the numbered ones. A file that differs or
  // can't be read is stepped over; if no name is left, the result stays dupFNErr.
  for (int n = 1; n < 100; ++n) {
    Str255 name;
    if (n == 1)
      std::memcpy(name, spec.name, size_t(spec.name[0]) + 1);
    else
      CopyName(spec.name, n, name);
    FSSpec there{};
    const OSErr found = FSMakeFSSpec(vRefNum, folder, name, &there);
    if (found == fnfErr) return CopyFileHFS(spec.vRefNum, spec.parID, spec.name, vRefNum, folder, name);
    std::string held;
    if (found == noErr && ReadDataFork(there, &held) && held == own) return noErr;
  }
  return e;
}

}  // namespace

int32_t CollectICCProfiles(int16_t vRefNum, int32_t dirID, int16_t total) {
  if (!HaveDatabase()) return 0;
  int32_t folder = 0;
  bool unknown = false;
  // Only a failed lookup of an existing folder is passed on; if the folder can't be created, the
  // collect ends here with 0 and nothing copied.
  if (const int32_t e = ProfilesFolder(vRefNum, dirID, &folder, &unknown)) return unknown ? e : 0;
  Handle index = prusage_searchcurdoc(0);
  int32_t result = 0;
  int32_t copied = 0;
  for (uint16_t a = prusage_getfirstanchor(index); a && !result; a = prusage_getnextanchor(index, a)) {
    cmsanchorinforec info{};
    prusage_getanchorinfo(index, a, &info);
    cmsrtpcinforec entry{};
    if (info.kind != 1 || !info.entry || rtpc_getinfo(info.entry, &entry) || !entry.profile) continue;
    FSSpec spec{};
    if (!icc_getprofilelocation(entry.profile, &spec) || !PlainName(spec.name)) continue;
    // A nonzero answer means cancel. It's asked before and after each copy: with a total of 3 the
    // first profile reports 0, then 1. Skipped profiles don't advance the count, and files already
    // copied stay in place after a cancel.
    if (ad::adutility_4356(Text(kCollectStrings, 12), spec.name, copied, total)) {
      result = kCollectCancelled;
      break;
    }
    result = CopyProfile(spec, vRefNum, folder);
    if (result) break;
    ++copied;
    if (ad::adutility_4356(Text(kCollectStrings, 12), spec.name, copied, total)) result = kCollectCancelled;
  }
  prusage_disposeusage(index);
  uint32_t ticks = 0;
  // Ten ticks are about a sixth of a second.
  Delay(10, &ticks);
  return result;
}

// The first string must be in out before the second Text call replaces the shared buffer. Any
// class other than VRGB and VCMK gets item 61.
int32_t BuildColorManageStringGetPicture(uint32_t colorClass, uint8_t* out) {
  ad::adnumstr_1093(out, Text(kShellStrings, 17));
  const int16_t item = colorClass == FourCC("VRGB") ? 59 : colorClass == FourCC("VCMK") ? 60 : 61;
  return ad::adnumstr_1095(out, Text(kShellStrings, item));
}
