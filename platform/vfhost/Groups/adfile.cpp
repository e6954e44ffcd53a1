// The file group over carbonlite's files: catalogue information, full paths
// and specifications, where an open file lies, and file-information
// references (numbers standing for (volume, directory, name), kept until
// released).
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Dialogs.h"
#include "vfhost/Filters.h"
#include "vfhost/HostFn.h"

namespace {
// Only a name for a place: nothing here says that the file exists, and an empty name means none
// has been given yet.
struct FileInfo {
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  std::string name;
};
// Built on first use, so it is ready whatever order the program's statics are set up in.
std::map<int32_t, FileInfo>& Refs() {
  static std::map<int32_t, FileInfo> refs;
  return refs;
}
// Only ever counts up, so a released number is not handed out again and dialog replies or types
// still stored under it cannot attach to a new reference. 0 is never a reference.
int32_t gNextRef = 1;
}  // namespace

VF_HOSTFN(adfile, 4983)(int16_t vRefNum, int32_t dirID, const uint8_t* name, int32_t, uint8_t, uint8_t,
                        int32_t* ref) {
  *ref = gNextRef++;
  // Nothing is looked up on disk. A null name is stored as an empty one, to be filled in later
  // through 4988.
  Refs()[*ref] = {vRefNum, dirID, name ? std::string(cl::PView(name)) : std::string()};
  return 0;
}

VF_HOSTFN(adfile, 4639)(uint32_t, int16_t, uint32_t, int16_t, int32_t) { return 0; }

VF_HOSTFN(adfile, 4984)(int32_t* ref) {
  *ref = gNextRef++;
  Refs()[*ref] = {};
  return 0;
}

// Releasing a reference twice gives paramErr the second time. The file itself is not touched.
VF_HOSTFN(adfile, 4985)(int32_t ref) { return Refs().erase(ref) ? 0 : int32_t(paramErr); }

VF_HOSTFN(adfile, 4988)(int32_t ref, const uint8_t* name) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !name) return int32_t(paramErr);
  it->second.name = std::string(cl::PView(name));
  return 0;
}

VF_HOSTFN(adfile, 4990)(int32_t ref, int16_t vRefNum) {
  auto it = Refs().find(ref);
  if (it == Refs().end()) return int32_t(paramErr);
  it->second.vRefNum = vRefNum;
  return 0;
}

VF_HOSTFN(adfile, 4992)(int32_t ref, int32_t dirID) {
  auto it = Refs().find(ref);
  if (it == Refs().end()) return int32_t(paramErr);
  it->second.dirID = dirID;
  return 0;
}

// Plug-in preference files, in the preferences folder.
VF_HOSTFN(adfile, 4151)(const uint8_t* name, int16_t kind, int16_t permission, int32_t* ref) {
  int16_t v = 0;
  int32_t d = 0;
  if (OSErr e = FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &v, &d)) return e;
  FSSpec spec{};
  OSErr e = FSMakeFSSpec(v, d, name, &spec);
  // fnfErr is let through because the specification is still filled in, and the branches below use
  // it to create the file.
  if (e != noErr && e != fnfErr) return e;
  const OSType creator = FourCC("FLN3"), type = FourCC("FDTA");
  // Kind 2 opens the resource fork and kind 1 the data fork. The same kind has to be passed to
  // 4152, since the two are closed by different calls.
  if (kind == 2) {
    if (e == fnfErr) FSpCreateResFile(&spec, creator, type, ScriptCode(-1));
    int16_t r = FSpOpenResFile(&spec, SInt8(permission));
    if (r == -1) {
      // A file without a resource fork gets one.
      FSpCreateResFile(&spec, creator, type, ScriptCode(-1));
      r = FSpOpenResFile(&spec, SInt8(permission));
    }
    if (r == -1) return ResError();
    *ref = r;
    return 0;
  }
  if (kind == 1) {
    // Only a missing file is created. An existing one is opened as it is, with its type, creator
    // and contents kept.
    if (e == fnfErr && (e = FSpCreate(&spec, creator, type, ScriptCode(-1))) != noErr) return e;
    int16_t r = 0;
    if ((e = FSpOpenDF(&spec, SInt8(permission), &r)) != noErr) return e;
    *ref = r;
    return 0;
  }
  return int32_t(paramErr);
}

VF_HOSTFN(adfile, 4152)(int16_t ref, int16_t kind) {
  if (kind == 2) {
    CloseResFile(ref);
    return ResError();
  }
  // Any kind other than 1 or 2 closes nothing and returns paramErr.
  return kind == 1 ? FSClose(ref) : int32_t(paramErr);
}

VF_HOSTFN(adfile, 648)(int16_t vRefNum, int32_t dirID, const uint8_t* name, int32_t, int32_t, CInfoPBRec* info,
                       int32_t) {
  if (!name || !info) return int32_t(paramErr);
  Str255 n;
  // The catalogue call writes the name back through ioNamePtr, so it gets a local copy instead of
  // the caller's const string.
  cl::PSet(n, cl::PView(name));
  // Clearing also leaves ioFDirIndex at 0, which asks for the item by name within the directory.
  std::memset(info, 0, sizeof *info);
  info->hFileInfo.ioNamePtr = n;
  info->hFileInfo.ioVRefNum = vRefNum;
  info->hFileInfo.ioDirID = dirID;
  OSErr e = PBGetCatInfoSync(info);
  info->hFileInfo.ioNamePtr = nullptr;  // n does not outlive the call
  return e;
}

// A file can be opened as a type when it exists and a filter offers the
// type for import.
VF_HOSTFN(adfile, 4007)(const FSSpec* spec, CInfoPBRec*, const OSType* fileType, int16_t, int16_t, uint8_t* ok) {
  // The answer is in ok. A file that cannot be looked up returns its error with ok at 0, while a
  // type nobody takes is a plain 0 without an error.
  if (!spec || !fileType || !ok) return int32_t(paramErr);
  *ok = 0;
  FInfo info{};
  if (OSErr e = FSpGetFInfo(spec, &info)) return e;
  // Either test is enough: the file already has the type, or an accepted import filter lists it.
  if (info.fdType == *fileType) *ok = 1;
  for (auto& o : vfhost::filters().imports)
    if (o.accepted && o.type == *fileType) *ok = 1;
  return 0;
}

// The path walks the folders up to the volume, as the platform's full-path
// routines do; one longer than a length byte holds is refused.
VF_HOSTFN(adfile, 4049)(void* out, int16_t vRefNum, int32_t dirID, const uint8_t* name, int16_t flag) {
  if (!out || !name) return int32_t(paramErr);
  FSSpec spec;
  OSErr e = FSMakeFSSpec(vRefNum, dirID, name, &spec);
  // The flag decides what out points to: an FSSpec for 0, otherwise a length-byte string with room
  // for 256 bytes. With 0 the specification is written even for a missing file, and fnfErr is
  // returned beside it.
  if (flag == 0) {
    *static_cast<FSSpec*>(out) = spec;
    return e;
  }
  if (e) return e;
  std::string path(cl::PView(spec.name));
  // Each pass puts one folder in front: "a", then "Docs:a", then "Disk:Docs:a". The root's parent
  // is fsRtParID, so the volume's own name is the last one added.
  for (int32_t dir = spec.parID; dir != fsRtParID;) {
    CInfoPBRec pb{};
    Str255 folder;
    pb.dirInfo.ioNamePtr = folder;
    pb.dirInfo.ioVRefNum = spec.vRefNum;
    // -1 asks about the directory whose id is given; the name buffer is then output only.
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = dir;
    if (OSErr fe = PBGetCatInfoSync(&pb)) return fe;
    path = std::string(cl::PView(folder)) + ":" + path;
    dir = pb.dirInfo.ioDrParID;
  }
  // The length byte cannot count beyond 255. Nothing has been written to out at this point.
  if (path.size() > 255) return int32_t(pathTooLongErr);
  cl::PSet(static_cast<uint8_t*>(out), path);
  return 0;
}

VF_HOSTFN(adfile, 4050)(int16_t refNum, int16_t* vRefNum, int32_t* dirID, uint8_t* name) {
  FSSpec spec;
  // A reference number that is not an open file returns the error and leaves the outputs alone.
  // Each output may be null when it is not wanted.
  if (OSErr e = cl::SpecOfOpenFork(refNum, &spec)) return e;
  if (vRefNum) *vRefNum = spec.vRefNum;
  if (dirID) *dirID = spec.parID;
  if (name) cl::PSet(name, cl::PView(spec.name));
  return 0;
}

// The host keeps nothing of the call: the log holds its arguments.
VF_HOSTFN(adfile, 4877)(const FSSpec* spec, int32_t number, OSType stamp1, OSType stamp2, int16_t resFile) {
  std::string name = spec ? std::string(cl::PView(spec->name)) : std::string();
  vfhost::host().log().add({"adfile 4877 spec " + name, "",
                            {spec ? spec->vRefNum : 0, spec ? spec->parID : 0, number, stamp1, stamp2, resFile}, 0});
  return 0;
}

VF_HOSTFN(adfile, 4994)(int32_t ref, const FSSpec* spec) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !spec) return int32_t(paramErr);
  // Replaces all three parts at once, whether or not the specification names an existing file.
  it->second = {spec->vRefNum, spec->parID, std::string(cl::PView(spec->name))};
  return 0;
}

namespace {
// Copies a whole fork (a missing one is not copied: fnfErr stays local).
OSErr CopyFork(const FSSpec& from, const FSSpec& to, bool resource) {
  int16_t in = 0, out = 0;
  OSErr e = resource ? FSpOpenRF(&from, fsRdPerm, &in) : FSpOpenDF(&from, fsRdPerm, &in);
  // Only a missing resource fork counts as success; a missing data fork is an error.
  if (e) return resource && e == fnfErr ? noErr : e;
  int32_t size = 0;
  GetEOF(in, &size);
  // The fork is held in memory whole, between closing the source and opening the destination.
  std::string bytes(size_t(size), '\0');
  if (size) e = FSRead(in, &size, bytes.data());
  FSClose(in);
  if (e) return e;
  // An empty resource fork is not opened in the destination, so the copy is not given one
  // needlessly.
  if (resource && !size) return noErr;
  if ((e = resource ? FSpOpenRF(&to, fsRdWrPerm, &out) : FSpOpenDF(&to, fsRdWrPerm, &out))) return e;
  if (size) e = FSWrite(out, &size, bytes.data());
  FSClose(out);
  return e;
}
}  // namespace

// The destination must not exist (dupFNErr); the flags are the host's and
// change nothing here.
VF_HOSTFN(adfile, 4008)(int32_t from, int32_t to, uint8_t, uint8_t, uint8_t) {
  // Copies both forks and the Finder information between two references. The references themselves
  // stay as they were.
  auto f = Refs().find(from), t = Refs().find(to);
  if (f == Refs().end() || t == Refs().end()) return int32_t(paramErr);
  Str255 a, b;
  cl::PSet(a, f->second.name);
  cl::PSet(b, t->second.name);
  FSSpec src{}, dst{};
  if (OSErr e = FSMakeFSSpec(f->second.vRefNum, f->second.dirID, a, &src)) return e;
  OSErr e = FSMakeFSSpec(t->second.vRefNum, t->second.dirID, b, &dst);
  // Finding the destination is the failure here, and fnfErr is the answer that lets the copy go
  // on.
  if (e == noErr) return int32_t(dupFNErr);
  if (e != fnfErr) return e;
  FInfo info{};
  if ((e = FSpGetFInfo(&src, &info))) return e;
  if ((e = FSpCreate(&dst, info.fdCreator, info.fdType, ScriptCode(-1)))) return e;
  // The three steps stop at the first error, and the partly made file is then deleted. A failed
  // create returns earlier, when there is nothing of ours to delete.
  if ((e = CopyFork(src, dst, false)) || (e = CopyFork(src, dst, true)) || (e = FSpSetFInfo(&dst, &info))) {
    FSpDelete(&dst);
    return e;
  }
  return 0;
}

// The open-file dialog: the choice comes from the test's script
// (Dialogs::chooseFile, cancelFile); the chosen file replaces what the
// reference named. A scripted path of a missing file (in an existing
// folder) stands for a file removed after it was chosen.
namespace {
struct OpenDialog {
  std::string prompt;
  bool chosen = false;
};
std::map<int32_t, OpenDialog>& OpenDialogs() {
  static std::map<int32_t, OpenDialog> d;
  return d;
}
// The replies of save-file dialogs by reference: 1 a file was chosen.
std::map<int32_t, int32_t>& SaveReplies() {
  static std::map<int32_t, int32_t> r;
  return r;
}
}  // namespace

VF_HOSTFN(adfile, 4013)(int32_t ref, const FSSpec* folder, const uint8_t* prompt, const uint8_t* name, ADWord panes) {
  // The reference must already exist, for instance from 4984; the dialog only fills it in.
  if (!Refs().count(ref)) return int32_t(paramErr);
  vfhost::SaveRequest request;
  request.prompt = prompt ? std::string(cl::PView(prompt)) : std::string();
  request.name = name ? std::string(cl::PView(name)) : std::string();
  if (folder) {
    FSSpec f = *folder;
    request.folder = cl::PosixPath(f);
  }
  // Set to 0 before the dialog runs, so that after a cancel or a bad path 4997 reports that
  // nothing was chosen.
  SaveReplies()[ref] = 0;
  const std::optional<std::string> chosen = vfhost::dialogs().runSave(panes, request);
  if (!chosen) return 0;
  FSSpec spec;
  const OSErr err = cl::SpecFromPosix(*chosen, &spec);
  // A new file is normally missing, so fnfErr is as good as success.
  if (err != noErr && err != fnfErr) return err;
  Refs()[ref] = {spec.vRefNum, spec.parID, std::string(cl::PView(spec.name))};
  SaveReplies()[ref] = 1;
  return 0;
}

// Only stores the prompt; 4997 does the asking. A null type list is accepted when the count is 0.
VF_HOSTFN(adfile, 4012)(int32_t ref, const uint8_t* prompt, int16_t typeCount, const OSType* types) {
  if (!Refs().count(ref) || typeCount < 0 || (typeCount && !types)) return int32_t(paramErr);
  OpenDialogs()[ref] = {prompt ? std::string(cl::PView(prompt)) : std::string(), false};
  return 0;
}

VF_HOSTFN(adfile, 4997)(int32_t ref, int32_t) {
  // Save replies come first: once a reference has been through 4013, this call returns that
  // dialog's outcome and takes no scripted file.
  if (auto save = SaveReplies().find(ref); save != SaveReplies().end()) return save->second;
  auto it = OpenDialogs().find(ref);
  if (it == OpenDialogs().end()) return int32_t(paramErr);
  // Recorded before the answer is fetched, so a cancelled dialog leaves its prompt too.
  vfhost::dialogs().prompts().push_back(it->second.prompt);
  std::optional<std::string> path = vfhost::dialogs().nextFile();
  FSSpec spec;
  if (!path) return 0;
  const OSErr err = cl::SpecFromPosix(*path, &spec);
  // A path that cannot be turned into a specification counts as a cancel, and the reference keeps
  // its old file.
  if (err != noErr && err != fnfErr) return 0;
  Refs()[ref] = {spec.vRefNum, spec.parID, std::string(cl::PView(spec.name))};
  it->second.chosen = true;
  return 1;
}

VF_HOSTFN(adfile, 4993)(int32_t ref, FSSpec* spec) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !spec) return int32_t(paramErr);
  Str255 name;
  cl::PSet(name, it->second.name);
  OSErr err = FSMakeFSSpec(it->second.vRefNum, it->second.dirID, name, spec);
  // A missing file still gets a usable specification, so it is no error here; a bad volume or
  // folder still is.
  return err == fnfErr ? 0 : int32_t(err);
}

VF_HOSTFN(adfile, 4171)(int32_t ref, uint8_t* name) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !name) return int32_t(paramErr);
  cl::PSet(name, it->second.name);
  return 0;
}

// A file's path loses its name; a folder's keeps its final ":". A path
// without ":" is a bare name: nothing is left.
VF_HOSTFN(adfile, 646)(uint8_t* path) {
  if (!path) return int32_t(paramErr);
  std::string_view p = cl::PView(path);
  const size_t colon = p.rfind(':');
  // Only the length byte changes. "Disk:Docs:a" has its last colon at index 9, so the length drops
  // from 11 to 10 and leaves "Disk:Docs:". A path already ending in a colon stays the same.
  path[0] = colon == std::string_view::npos ? 0 : uint8_t(colon + 1);
  return 0;
}

VF_HOSTFN(adfile, 4987)(int32_t ref, uint8_t* name) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !name) return int32_t(paramErr);
  cl::PSet(name, it->second.name);
  return 0;
}

VF_HOSTFN(adfile, 4989)(int32_t ref, int16_t* vRefNum) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !vRefNum) return int32_t(paramErr);
  *vRefNum = it->second.vRefNum;
  return 0;
}

VF_HOSTFN(adfile, 4991)(int32_t ref, int32_t* dirID) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !dirID) return int32_t(paramErr);
  *dirID = it->second.dirID;
  return 0;
}

VF_HOSTFN(adfile, 5003)(int32_t ref, int32_t from) {
  auto to = Refs().find(ref), source = Refs().find(from);
  if (to == Refs().end() || source == Refs().end()) return int32_t(paramErr);
  // Copies the place only. Dialog replies and the type set by 4996 stay with the reference they
  // were made for.
  to->second = source->second;
  return 0;
}

// Builds the path as 4049 does, but into a handle as a null-terminated string, so it may be longer
// than 255 bytes. The name is added without checking that the file exists.
VF_HOSTFN(adfile, 5021)(int16_t vRefNum, int32_t dirID, const uint8_t* name, Handle path) {
  if (!path) return int32_t(paramErr);
  // The folder's names up the catalog, then the name.
  std::string full;
  // Stops above the root folder, whose parent has id 1. A dirID of 0 or 1 adds no folders and
  // leaves just the name.
  for (int32_t dir = dirID; dir > 1;) {
    Str255 folder = {0};
    CInfoPBRec pb{};
    pb.dirInfo.ioNamePtr = folder;
    pb.dirInfo.ioVRefNum = vRefNum;
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = dir;
    if (OSErr e = PBGetCatInfoSync(&pb)) return e;
    full = std::string(cl::PView(folder)) + ":" + full;
    dir = pb.dirInfo.ioDrParID;
  }
  if (name) full += cl::PView(name);
  SetHandleSize(path, Size(full.size() + 1));
  if (MemError()) return int32_t(MemError());
  // The handle is dereferenced only now, since resizing may have moved its block.
  std::memcpy(*path, full.c_str(), full.size() + 1);
  return 0;
}

VF_HOSTFN(adfile, 5022)(int16_t vRefNum, int32_t dirID, const char* path, FSSpec* spec) {
  if (!path || !spec) return int32_t(paramErr);
  const size_t n = std::strlen(path);
  // Checked before copying: p has one length byte and 255 characters, and a larger count would not
  // fit in the byte.
  if (n > 255) return int32_t(bdNamErr);
  Str255 p;
  p[0] = uint8_t(n);
  std::memcpy(p + 1, path, n);
  return FSMakeFSSpec(vRefNum, dirID, p, spec);
}

VF_HOSTFN(adfile, 5029)(int16_t vRefNum, int32_t dirID, const char* name, int32_t, int32_t, int32_t,
                        int32_t* length) {
  if (!name || !length) return int32_t(paramErr);
  *length = 0;
  // By the folder's path: the name may be longer than a specification holds.
  FSSpec folder{};
  if (OSErr e = FSMakeFSSpec(vRefNum, dirID, reinterpret_cast<const uint8_t*>(""), &folder)) return e;
  std::string disk = cl::RomanToUtf8(name);
  // A slash is legal in a Mac file name but separates folders in POSIX, where a colon stands in
  // for it: "a/b" is "a:b" on disk.
  for (char& c : disk)
    if (c == '/') c = ':';
  struct stat st {};
  // Folders and other things that are not regular files are reported as missing. A file too long
  // for the result is given as INT32_MAX.
  if (::stat((cl::PosixPath(folder) + "/" + disk).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return int32_t(fnfErr);
  *length = int32_t(st.st_size > INT32_MAX ? INT32_MAX : st.st_size);
  return 0;
}

// Choosing a folder: the next open-file answer, a folder's POSIX path
// (userCanceledErr when the script cancels).
VF_HOSTFN(adfile, 4292)(const uint8_t* prompt, const uint8_t*, int32_t, int16_t* vRefNum, int32_t* dirID, int32_t) {
  if (!vRefNum || !dirID) return int32_t(paramErr);
  vfhost::dialogs().prompts().push_back(prompt ? std::string(cl::PView(prompt)) : std::string());
  std::optional<std::string> path = vfhost::dialogs().nextFile();
  if (!path) return -128;  // userCanceledErr
  FSSpec spec;
  // Unlike the file dialogs, fnfErr is not let through: the folder has to exist to have an id.
  if (OSErr e = cl::SpecFromPosix(*path, &spec)) return e;
  CInfoPBRec pb{};
  pb.dirInfo.ioNamePtr = spec.name;
  pb.dirInfo.ioVRefNum = spec.vRefNum;
  // This field changes meaning: going in it is the parent's id, and after the call it is the id of
  // the folder found. That is what the caller gets.
  pb.dirInfo.ioDrDirID = spec.parID;
  if (OSErr e = PBGetCatInfoSync(&pb)) return e;
  // Tested before the id is used, because for a file the same field would hold a file number.
  if (!(pb.dirInfo.ioFlAttrib & kioFlAttribDirMask)) return int32_t(dirNFErr);
  *vRefNum = spec.vRefNum;
  *dirID = pb.dirInfo.ioDrDirID;
  return 0;
}

namespace {

// Returns false for an empty name or an item that cannot be found. The caller supplies the name
// buffer because pb still points to it after the return.
bool CatalogOf(const FileInfo& f, CInfoPBRec& pb, Str255 name) {
  cl::PSet(name, f.name);
  pb = {};
  pb.dirInfo.ioNamePtr = name;
  pb.dirInfo.ioVRefNum = f.vRefNum;
  pb.dirInfo.ioDrDirID = f.dirID;
  return !f.name.empty() && PBGetCatInfoSync(&pb) == noErr;
}

}  // namespace

VF_HOSTFN(adfile, 5001)(int32_t ref, uint8_t* isFolder) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !isFolder) return int32_t(paramErr);
  CInfoPBRec pb;
  Str255 name;
  *isFolder = CatalogOf(it->second, pb, name) && (pb.dirInfo.ioFlAttrib & kioFlAttribDirMask) ? 1 : 0;
  return 0;
}

// A folder or a missing file gives type 0 and no error, so only a bad reference or a null output
// fails.
VF_HOSTFN(adfile, 4995)(int32_t ref, OSType* type) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !type) return int32_t(paramErr);
  *type = 0;
  CInfoPBRec pb;
  Str255 name;
  if (CatalogOf(it->second, pb, name) && !(pb.dirInfo.ioFlAttrib & kioFlAttribDirMask))
    *type = pb.hFileInfo.ioFlFndrInfo.fdType;
  return 0;
}

namespace vfhost {

// Always returns a new reference, which its receiver releases with 4985. With no path, or one that
// cannot be used, its name is empty; a path to a file not yet made is kept.
int32_t NewFileReply(const std::optional<std::string>& path) {
  const int32_t ref = gNextRef++;
  FileInfo info{};
  FSSpec spec;
  if (path) {
    const OSErr e = cl::SpecFromPosix(*path, &spec);
    if (e == noErr || e == fnfErr) info = {spec.vRefNum, spec.parID, std::string(cl::PView(spec.name))};
  }
  Refs()[ref] = info;
  return ref;
}

}  // namespace vfhost

// The type and the destination mark change nothing here: the file is made
// by whoever writes it.
namespace {
std::map<int32_t, OSType>& WriteTypes() {
  static std::map<int32_t, OSType> types;
  return types;
}
}  // namespace

VF_HOSTFN(adfile, 4996)(int32_t ref, OSType type) {
  if (!Refs().count(ref)) return int32_t(paramErr);
  // Kept until 4986 makes the file. A second call replaces the type.
  WriteTypes()[ref] = type;
  return 0;
}

VF_HOSTFN(adfile, 4986)(int32_t ref, OSType creator, FSSpec* spec) {
  auto it = Refs().find(ref);
  if (it == Refs().end() || !spec) return int32_t(paramErr);
  Str255 name;
  cl::PSet(name, it->second.name);
  const OSErr e = FSMakeFSSpec(it->second.vRefNum, it->second.dirID, name, spec);
  // The specification has been filled in even so, and a caller can use it to reach the existing
  // file.
  if (e == noErr) return int32_t(dupFNErr);
  if (e != fnfErr) return e;
  auto type = WriteTypes().find(ref);
  // Without an earlier 4996 the file is made with type 0.
  return FSpCreate(spec, creator, type == WriteTypes().end() ? OSType(0) : type->second, ScriptCode(-1));
}
// Checks only that the reference exists; nothing is changed or closed.
VF_HOSTFN(adfile, 4998)(int32_t ref, int32_t) { return Refs().count(ref) ? 0 : int32_t(paramErr); }

