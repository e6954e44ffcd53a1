/*
 * Keeps the export preferences as 'UTIL' and 'alis' resources in one preferences file. Each single
 * read or write goes through WithPrefs, which opens the file, makes it current, does the work and
 * closes it again. The functions that handle a whole distprefrec therefore open the file several
 * times in turn, and none of the work passed to WithPrefs calls it again. The AD functions at the
 * end wrap these for callers that expect the host's error reporting.
 */
#include "pdfexport/Prefs.h"

#include <cstring>
#include <string>

#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Globals.h"

// -1 stands for no open file; openPrefsFile sets it and WithPrefs puts it back after closing.
int32_t gPrefsFileID = -1;
int16_t gPrefsPermission = 0;

namespace {

constexpr ResType kUtil = FourCC("UTIL"), kAlias = FourCC("alis");
constexpr int16_t kFlagsId = 20100, kMemoryId = 30800, kAliasId = 2001, kDefaultsId = 20002;

// The Resource Manager can return a null handle with ResError still noErr, so that case becomes
// resNotFound and a missing resource is not taken for success.
OSErr Missing() {
  OSErr e = ResError();
  return e ? e : OSErr(resNotFound);
}

// Runs work with the preferences file open and current; the previous file
// current again and the file closed after it.
template <class F>
OSErr WithPrefs(F work) {
  int32_t ref = -1;
  // If the open fails, work never runs and the current resource file needs no restoring.
  if (OSErr e = openPrefsFile(&ref)) return e;
  const int16_t previous = CurResFile();
  UseResFile(int16_t(ref));
  OSErr e = work();
  UseResFile(previous);
  closePrefsFile(ref);
  gPrefsFileID = -1;
  return e;
}

// Reads the high byte first on any processor: 00 01 00 02 gives 65538. The unsigned cast keeps
// bytes above 0x7F from being sign-extended.
uint32_t Get32(const char* p) {
  auto* b = reinterpret_cast<const uint8_t*>(p);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}
void Put32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = char(v >> (24 - 8 * i));
}

// Leaves *out alone when the resource is absent or shorter than four bytes; getdistillerpref
// relies on this to keep the caller's memory size.
OSErr ReadLong(int16_t id, uint32_t* out) {
  if (!out) return paramErr;
  return WithPrefs([&]() -> OSErr {
    Handle h = Get1Resource(kUtil, id);
    if (!h) return Missing();
    const bool whole = *h && GetHandleSize(h) >= 4;
    if (whole) *out = Get32(*h);
    ReleaseResource(h);
    return whole ? OSErr(noErr) : OSErr(resNotFound);
  });
}

// Replaces (or adds) resource 'UTIL' id of the current file with the bytes
// and writes it; the resource is released.
OSErr PutUtil(int16_t id, const void* bytes, Size n) {
  Handle h = Get1Resource(kUtil, id);
  if (h) {
    if (GetHandleSize(h) != n) {
      SetHandleSize(h, n);
      if (OSErr e = MemError()) {
        ReleaseResource(h);
        return e;
      }
    }
    std::memcpy(*h, bytes, size_t(n));
    ChangedResource(h);
  } else {
    if (OSErr e = PtrToHand(bytes, &h, n)) return e;
    AddResource(h, kUtil, id, reinterpret_cast<const uint8_t*>("\0"));
    if (OSErr e = ResError()) {
      // Until AddResource succeeds the handle is ours to dispose of; after that it belongs to the
      // file and must be released instead.
      DisposeHandle(h);
      return e;
    }
  }
  OSErr e = ResError();
  if (!e) {
    WriteResource(h);
    e = ResError();
  }
  ReleaseResource(h);
  return e;
}

OSErr WriteLong(int16_t id, uint32_t value) {
  char bytes[4];
  Put32(bytes, value);
  return WithPrefs([&]() -> OSErr { return PutUtil(id, bytes, 4); });
}

// Our alias of a folder: its full HFS path, as a length-prefixed string.
OSErr FullPath(const FSSpec& spec, std::string& path) {
  path.assign(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
  // Climbs from the parent folder to the volume, putting each name in front: "Out" becomes
  // "Work:Out", then "Disk:Work:Out".
  for (int32_t dir = spec.parID; dir > fsRtParID;) {
    Str255 name = {0};
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = name;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    // -1 makes the call look up the directory by its ID and use the name buffer for output only.
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = dir;
    if (OSErr e = PBGetCatInfoSync(&pb)) return e;
    std::string folder(reinterpret_cast<const char*>(name + 1), name[0]);
    // The path is empty here only when the spec has no name and so means the folder parID itself;
    // no colon is added then.
    path = path.empty() ? folder : folder + ":" + path;
    dir = pb.dirInfo.ioDrParID;
  }
  // Without a colon, "Disk" would be read as a partial path; "Disk:" names the volume.
  if (path.find(':') == std::string::npos) path += ':';  // a volume
  return path.size() > 255 ? OSErr(pathTooLongErr) : OSErr(noErr);
}

OSErr NewFolderAlias(const FSSpec& folder, Handle* alias) {
  if (folder.name[0]) {  // named by its parent: it must be there
    FSSpec there{};
    if (OSErr e = FSMakeFSSpec(folder.vRefNum, folder.parID, folder.name, &there)) return e;
  }
  std::string path;
  if (OSErr e = FullPath(folder, path)) return e;
  Str255 p;
  cl::PSet(p, path);
  // Stores the length byte and the used characters only, the form ResolveFolderAlias checks.
  if (OSErr e = PtrToHand(p, alias, Size(p[0]) + 1)) return e;
  return noErr;
}

OSErr ResolveFolderAlias(Handle alias, FSSpec* target) {
  if (!alias || !*alias) return paramErr;
  const Size n = GetHandleSize(alias);
  const auto* p = reinterpret_cast<const uint8_t*>(*alias);
  // The length byte must fit the handle before the copy: a length of 12 needs 13 bytes.
  if (n < 1 || Size(p[0]) + 1 > n) return paramErr;  // not one of ours
  Str255 path;
  std::memcpy(path, p, size_t(p[0]) + 1);
  return FSMakeFSSpec(0, 0, path, target);  // fnfErr: the folder is gone
}

}  // namespace

// Tries the stronger access first and falls back to the second open only if that fails.
// gPrefsPermission records which one worked; if both fail, *ref and gPrefsFileID are -1 and the
// second error is returned.
OSErr openPrefsFile(int32_t* ref) {
  if (!ref) return paramErr;
  Str255 name;
  {
    UsePluginResources plugin;
    GetIndString(name, 20050, 1);
  }
  const int16_t previous = CurResFile();
  *ref = -1;
  int32_t e = ad::adfile_4151(name, 2, 3, ref);
  if (e == 0) {
    gPrefsPermission = 2;
  } else if ((e = ad::adfile_4151(name, 2, 1, ref)) == 0) {
    gPrefsPermission = 1;
  } else {
    *ref = -1;
  }
  gPrefsFileID = *ref;
  UseResFile(previous);  // opening does not change which file is current
  return OSErr(e);
}

OSErr closePrefsFile(int32_t ref) {
  if (ref == -1) return noErr;
  return OSErr(ad::adfile_4152(int16_t(ref), 2));
}

OSErr getdistillerflags(uint32_t* flags) { return ReadLong(kFlagsId, flags); }
OSErr setdistillerflags(uint32_t flags) { return WriteLong(kFlagsId, flags); }
OSErr GetDistMemAllocSize(uint32_t* megabytes) { return ReadLong(kMemoryId, megabytes); }
OSErr SetDistMemAllocSize(uint32_t megabytes) { return WriteLong(kMemoryId, megabytes); }

OSErr getwatchedfolderloc(FSSpec* folder) {
  if (!folder) return paramErr;
  return WithPrefs([&]() -> OSErr {
    Handle alias = Get1Resource(kAlias, kAliasId);
    if (!alias) return Missing();
    OSErr e = ResolveFolderAlias(alias, folder);
    if (!e) {
      Str255 path;
      e = OSErr(ad::adfile_4006(folder, path, 1));
      // Two characters are appended below, and 253 + 2 just fills a Str255.
      if (!e && path[0] > 253) e = pathTooLongErr;
      if (!e) {
        // Names an item inside the folder, such as "Disk:Out:1", because the parID of that item's
        // spec is the directory ID of the folder itself. The item need not exist: fnfErr still
        // fills in the volume and parent.
        path[++path[0]] = ':';
        path[++path[0]] = '1';
        FSSpec inside{};
        e = FSMakeFSSpec(0, 0, path, &inside);
        if (e == noErr || e == fnfErr) {
          folder->vRefNum = inside.vRefNum;
          folder->parID = inside.parID;
          // An empty name with the folder's own ID in parID is the form FullPath and
          // NewFolderAlias also accept.
          folder->name[0] = 0;
          e = noErr;
        }
      }
    }
    ReleaseResource(alias);  // our aliases never change by resolving
    return e;
  });
}

// A null folder removes the stored alias, and having none to remove counts as success.
OSErr setwatchedfolderloc(const FSSpec* folder) {
  if (!folder) {
    return WithPrefs([&]() -> OSErr {
      Handle old = Get1Resource(kAlias, kAliasId);
      if (!old) return noErr;
      RemoveResource(old);
      OSErr e = ResError();
      // RemoveResource takes the handle out of the file without freeing it, so it must be disposed
      // of here.
      if (!e) DisposeHandle(old);
      return e;
    });
  }
  Handle alias = nullptr;
  // The new alias is built before the file is touched, so a folder that can't be found leaves the
  // stored one in place.
  if (OSErr e = NewFolderAlias(*folder, &alias)) return e;
  Str255 name;
  {
    UsePluginResources plugin;
    GetIndString(name, 20000, 6);
  }
  OSErr e = WithPrefs([&]() -> OSErr {
    if (Handle old = Get1Resource(kAlias, kAliasId)) {
      RemoveResource(old);
      if (!ResError()) DisposeHandle(old);
    }
    AddResource(alias, kAlias, kAliasId, name);
    if (OSErr a = ResError()) return a;
    Handle added = alias;
    alias = nullptr;  // the file's now
    WriteResource(added);
    OSErr w = ResError();
    ReleaseResource(added);
    return w;
  });
  // Still set only if the file did not open or AddResource failed; otherwise the file took it
  // over.
  if (alias) DisposeHandle(alias);
  return e;
}

// Unreadable settings fall back to defaults: a zeroed folder, both switches off and naming 3. The
// result reports only the memory size.
OSErr getdistillerpref(distprefrec* rec) {
  if (!rec) return paramErr;
  FSSpec folder{};
  if (getwatchedfolderloc(&folder) == noErr) {
    rec->folder.vRefNum = folder.vRefNum;
    rec->folder.parID = folder.parID;
    std::memcpy(rec->folder.name, folder.name, sizeof rec->folder.name);
  } else {
    ad::admemory_1028(&rec->folder, int32_t(sizeof rec->folder));
  }
  uint32_t flags = 0;
  if (getdistillerflags(&flags) != noErr) {
    rec->postscript = 0;
    rec->watched = 0;
    rec->naming = 3;
  } else {
    rec->postscript = (flags & kDistPostScript) ? 1 : 0;
    rec->watched = (flags & kDistWatched) ? 1 : 0;
    // The first flag found wins, in the order 1, 2, 3; with none of them set, naming is 0.
    rec->naming = (flags & kDistNaming1) ? 1 : (flags & kDistNaming2) ? 2 : (flags & kDistNaming3) ? 3 : 0;
  }
  uint32_t megabytes = rec->megabytes;
  OSErr e = GetDistMemAllocSize(&megabytes);
  rec->megabytes = megabytes;
  return e;
}

OSErr setdistillerpref(const distprefrec* rec) {
  if (!rec) return paramErr;
  // A folder record with every field zero, as getdistillerpref returns when none is stored,
  // removes the alias.
  if (rec->folder.vRefNum || rec->folder.parID || rec->folder.name[0]) {
    FSSpec folder{};
    folder.vRefNum = rec->folder.vRefNum;
    folder.parID = rec->folder.parID;
    std::memcpy(folder.name, rec->folder.name, sizeof folder.name);
    setwatchedfolderloc(&folder);
  } else {
    setwatchedfolderloc(nullptr);
  }
  uint32_t flags = 0;
  // The stored flags are read first so that bits not handled here survive the write.
  if (getdistillerflags(&flags) != noErr) flags = 0;
  flags = rec->postscript ? flags | kDistPostScript : flags & ~uint32_t(kDistPostScript);
  flags = rec->watched ? flags | kDistWatched : flags & ~uint32_t(kDistWatched);
  // All four naming bits are cleared before one is set, so two can't be on together; a naming
  // above 3 leaves none.
  flags &= ~uint32_t(kDistNaming0 | kDistNaming1 | kDistNaming2 | kDistNaming3);
  static constexpr uint32_t kNaming[4] = {kDistNaming0, kDistNaming1, kDistNaming2, kDistNaming3};
  if (rec->naming < 4) flags |= kNaming[rec->naming];
  setdistillerflags(flags);
  return SetDistMemAllocSize(rec->megabytes);
}

// The caller owns the returned handle, which is null when the file or the resource is missing.
Handle getdocprefs() {
  Handle settings = nullptr;
  WithPrefs([&]() -> OSErr {
    if (Handle h = Get1Resource(kUtil, kDefaultsId)) {
      // Detaching keeps the handle alive once the file is closed.
      DetachResource(h);
      settings = h;
    }
    return noErr;
  });
  return settings;
}

// The bytes are copied into the resource, so settings stays the caller's.
OSErr setdocprefs(Handle settings) {
  if (!settings || !*settings) return paramErr;
  return WithPrefs([&]() -> OSErr { return PutUtil(kDefaultsId, *settings, GetHandleSize(settings)); });
}

int32_t ADGetPDFExportPrefs(FSSpec* folder, unsigned char* postscript, unsigned char* watched) {
  ad::adxerr_4393(0, 0);
  distprefrec rec{};
  OSErr e = getdistillerpref(&rec);
  if (folder) {
    *folder = FSSpec{};
    folder->vRefNum = rec.folder.vRefNum;
    folder->parID = rec.folder.parID;
    std::memcpy(folder->name, rec.folder.name, sizeof folder->name);
  }
  if (postscript) *postscript = rec.postscript;
  if (watched) *watched = rec.watched;
  if (e) ad::adxerr_4393(e, 0);
  return ad::adxerr_2442();
}

// A null argument leaves that setting as it is; unlike in setwatchedfolderloc, a null folder does
// not remove the alias.
int32_t ADSetPDFExportPrefs(const FSSpec* folder, const unsigned char* postscript, const unsigned char* watched) {
  ad::adxerr_4393(0, 0);
  OSErr e = folder ? setwatchedfolderloc(folder) : OSErr(noErr);
  uint32_t flags = 0;
  OSErr r = getdistillerflags(&flags);
  if (r) flags = 0;
  if (postscript) flags = *postscript ? flags | kDistPostScript : flags & ~uint32_t(kDistPostScript);
  if (watched) flags = *watched ? flags | kDistWatched : flags & ~uint32_t(kDistWatched);
  // The write's result replaces the read's, so flags that did not exist yet are no error once
  // written. An error from the folder takes precedence over both.
  if (postscript || watched) r = setdistillerflags(flags);
  if (!e) e = r;
  if (e) ad::adxerr_4393(e, 0);
  return ad::adxerr_2442();
}
