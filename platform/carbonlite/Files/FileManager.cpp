/*
 * Serves classic Mac file calls from ordinary POSIX folders mounted as volumes. A volume number,
 * folder id and HFS path go through Walk to become an FSSpec, and Resolve turns that spec into a
 * Node, whose absolute path goes to the system calls. Folder ids come from a process-wide table
 * that maps ids to paths both ways, so a path has to pass through IdOf before its id can be used.
 * The mounted volumes, the default volume and folder, and the Finder information of plain volumes
 * are process-wide too. Resource forks and stored Finder information live in a ".forks" folder
 * beside the file they belong to. A volume must be mounted before the other calls can find
 * anything on it.
 */
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Files/FileSystem.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/TextUtils.h"

namespace cl::fs {
namespace {

// Never destroyed: exit handlers (a host quitting at exit) still close
// files after static destruction has begun.
std::vector<Volume>& Volumes() {
  static auto* v = new std::vector<Volume>;
  return *v;
}

// The two maps mirror each other and have to be changed together. Deleting a node leaves its
// entry, so a path that is made again gets its old id back.
struct Ids {
  std::map<std::pair<int16_t, std::string>, int32_t> byPath;
  std::map<int32_t, std::pair<int16_t, std::string>> byId;
  // Counting starts well above the fixed ids fsRtParID and fsRtDirID, which are handled apart and
  // never stored here.
  int32_t next = 100;
};
Ids& TheIds() {
  static auto* ids = new Ids;
  return *ids;
}

// These two are a pair: the folder applies to this volume alone, and Walk uses it when a caller
// passes folder 0. The starting value -1 is the number MountVolume gives to "VFDisk".
int16_t gDefaultVol = -1;
int32_t gDefaultDir = fsRtDirID;

// Seconds from the start of 1904 to the start of 1970: 66 years with 17 leap days are 24107 days,
// times 86400.
constexpr uint32_t kUnixTo1904 = 2082844800u;

// Mac dates count local time, so the zone offset is added in. At one hour east of UTC, t = 0 gives
// 2082844800 + 3600 = 2082848400.
uint32_t MacTime(time_t t) {
  tm local;
  localtime_r(&t, &local);
  return uint32_t(t) + kUnixTo1904 + uint32_t(local.tm_gmtoff);
}

// "Docs/a" gives "Docs", and "a" gives "", which stands for the volume root.
std::string Parent(const std::string& rel) {
  size_t s = rel.rfind('/');
  return s == std::string::npos ? "" : rel.substr(0, s);
}

// The on-disk name of `macName` inside a folder: the exact name when it is
// there, else one equal ignoring case; false when there is none.
bool Lookup(const std::string& dirAbs, const std::string& macName, std::string& disk) {
  // Set before the search, so that after a false result `disk` still holds the name a new file
  // would get. The create calls rely on this through Resolve.
  disk = DiskName(macName);
  if (Exists(dirAbs + "/" + disk)) return true;
  DIR* d = opendir(dirAbs.c_str());
  if (!d) return false;
  Str255 want, have;
  PSet(want, macName);
  bool found = false;
  while (dirent* e = readdir(d)) {
    std::string m;
    // Skipping dot names keeps ".forks" out of the caseless match. A name that MacName cannot
    // convert has nothing to compare with.
    if (e->d_name[0] == '.' || !MacName(e->d_name, m)) continue;
    PSet(have, m);
    // The flags ignore case but respect accents.
    if (EqualString(want, have, false, true)) {
      disk = e->d_name;
      found = true;
      break;
    }
  }
  closedir(d);
  return found;
}

// A colon separates the parts of an HFS path and so cannot be inside a name; 63 bytes is what the
// name field of an FSSpec holds.
bool ValidName(const std::string& mac) {
  return !mac.empty() && mac.size() <= 63 && mac.find(':') == std::string::npos;
}

// The visible entries of a folder in ascending RelString order.
struct Listed {
  std::string mac, disk;
};
std::vector<Listed> List(const std::string& dirAbs) {
  std::vector<Listed> out;
  DIR* d = opendir(dirAbs.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string m;
    // Names that no FSSpec could carry are left out, so an entry returned by index can also be
    // opened by name.
    if (e->d_name[0] == '.' || !MacName(e->d_name, m) || m.size() > 63) continue;
    out.push_back({m, e->d_name});
  }
  closedir(d);
  std::sort(out.begin(), out.end(), [](const Listed& a, const Listed& b) {
    Str255 x, y;
    PSet(x, a.mac);
    PSet(y, b.mac);
    int16_t r = RelString(x, y, false, true);
    // Names that compare equal fall back to the on-disk spelling. This makes the order the same on
    // each scan, which the indexed catalog calls depend on.
    return r != 0 ? r < 0 : a.disk < b.disk;
  });
  return out;
}

std::string Mac(const Node& n) {
  if (n.leaf.empty()) return n.vol->name;
  std::string m;
  MacName(n.leaf, m);
  return m;
}

void SetName(StringPtr out, const std::string& mac) {
  if (out) PSet(out, mac);
}

}  // namespace

// The pointer leads into the volume vector, so it is good only until the next mount or unmount.
// Null means that no such volume is mounted.
Volume* VolumeOf(int16_t vRefNum) {
  // 0 becomes the default volume, and kOnSystemDisk becomes -1 whatever the default is.
  if (vRefNum == 0 || vRefNum == kOnSystemDisk) vRefNum = vRefNum ? int16_t(-1) : gDefaultVol;
  for (Volume& v : Volumes())
    if (v.ref == vRefNum) return &v;
  return nullptr;
}

// At most one volume can match, because MountVolume reuses the entry when a name is equal ignoring
// case.
Volume* VolumeNamed(const std::string& mac) {
  Str255 a, b;
  PSet(a, mac);
  for (Volume& v : Volumes()) {
    PSet(b, v.name);
    if (EqualString(a, b, false, true)) return &v;
  }
  return nullptr;
}

bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Uses lstat, so a symbolic link whose target is gone still counts as occupying its name. IsDir
// follows links instead.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Abs(const Volume& v, const std::string& rel) { return rel.empty() ? v.root : v.root + "/" + rel; }
std::string Child(const std::string& rel, const std::string& disk) { return rel.empty() ? disk : rel + "/" + disk; }

// Gives out a new id the first time a path is asked for, without checking that anything is there.
// The lookup is by exact spelling, so `rel` should be made of on-disk names as Lookup returns
// them; another spelling would get a second id.
int32_t IdOf(const Volume& v, const std::string& rel) {
  if (rel.empty()) return fsRtDirID;
  Ids& ids = TheIds();
  auto key = std::make_pair(v.ref, rel);
  auto it = ids.byPath.find(key);
  if (it != ids.byPath.end()) return it->second;
  int32_t id = ids.next++;
  ids.byPath[key] = id;
  ids.byId[id] = key;
  return id;
}

// The root answers fsRtParID and an entry directly in the root answers fsRtDirID, since its parent
// path is "".
int32_t ParentIdOf(const Volume& v, const std::string& rel) {
  return rel.empty() ? fsRtParID : IdOf(v, Parent(rel));
}

bool DirPath(const Volume& v, int32_t dirID, std::string& rel) {
  if (dirID == fsRtDirID) {
    rel.clear();
    return true;
  }
  auto& byId = TheIds().byId;
  auto it = byId.find(dirID);
  // Ids are shared by all volumes, so one that belongs to another volume is refused here.
  if (it == byId.end() || it->second.first != v.ref) return false;
  rel = it->second.second;
  // Ids are given to files as well, and a folder may have gone since. In both cases the result is
  // false although `rel` has been filled.
  return IsDir(Abs(v, rel));
}

// A Mac name may hold a slash but no colon, and a POSIX name the reverse, so swapping the two
// loses nothing: "a/b" is stored as "a:b".
std::string DiskName(std::string_view mac) {
  std::string u = RomanToUtf8(mac);
  std::replace(u.begin(), u.end(), '/', ':');
  return u;
}

bool MacName(std::string_view disk, std::string& mac) {
  std::string d(disk);
  std::replace(d.begin(), d.end(), ':', '/');
  return Utf8ToRoman(d, mac);
}

// On fnfErr from the name search, the node is complete: volume, folder and the leaf a new file
// would have, so callers can create it straight away. The other errors leave it partly filled.
OSErr Resolve(const FSSpec& spec, Node& node) {
  node = Node{};
  node.vol = VolumeOf(spec.vRefNum);
  if (!node.vol) return nsvErr;
  std::string name(PView(spec.name));
  if (spec.parID == fsRtParID) {  // the volume itself
    // An empty name is accepted as the volume, and another volume's name is not. The leaf stays
    // empty in both cases.
    return name.empty() || VolumeNamed(name) == node.vol ? noErr : fnfErr;
  }
  if (!DirPath(*node.vol, spec.parID, node.dirRel)) return dirNFErr;
  if (!ValidName(name)) return bdNamErr;
  bool found = Lookup(Abs(*node.vol, node.dirRel), name, node.leaf);
  return found ? noErr : fnfErr;
}

// The side files sit in the folder that holds the node, not in the node itself: for a folder
// "Docs" in the root, ".finfo" gives "<root>/.forks/Docs.finfo".
std::string ForkPath(const Node& n, const char* suffix) {
  return Abs(*n.vol, n.dirRel) + "/.forks/" + n.leaf + suffix;
}

std::map<std::string, HeldInfo>& PlainFinderInfo() {
  static auto* held = new std::map<std::string, HeldInfo>;
  return *held;
}

// Missing information is not an error: the caller gets zeroed fields and a creation date of 0.
void ReadFinderInfo(const Node& n, FInfo& info, uint32_t& created) {
  info = FInfo{};
  created = 0;
  // On a plain volume the value held in memory wins. With none held, a side file that is already
  // on disk is still read.
  if (n.vol->plain) {
    auto it = PlainFinderInfo().find(n.abs());
    if (it != PlainFinderInfo().end()) {
      info = it->second.info;
      created = it->second.created;
      return;
    }
  }
  uint8_t b[20];
  int fd = ::open(ForkPath(n, ".finfo").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ssize_t got = ::read(fd, b, sizeof b);
  ::close(fd);
  // The record is taken whole or not at all, so a short file counts as none.
  if (got != 20) return;
  // Values are stored high byte first whatever the host's order: bytes 0x12 0x34 read as 0x1234.
  // WriteFinderInfo must keep the same offsets.
  auto u16 = [&](int at) { return uint16_t(b[at] << 8 | b[at + 1]); };
  auto u32 = [&](int at) { return uint32_t(u16(at)) << 16 | u16(at + 2); };
  info.fdType = u32(0);
  info.fdCreator = u32(4);
  info.fdFlags = u16(8);
  info.fdLocation = {int16_t(u16(10)), int16_t(u16(12))};
  info.fdFldr = int16_t(u16(14));
  created = u32(16);
}

OSErr WriteFinderInfo(const Node& n, const FInfo& info, uint32_t created) {
  if (n.vol->plain) {
    PlainFinderInfo()[n.abs()] = {info, created};
    return noErr;
  }
  std::string forks = Abs(*n.vol, n.dirRel) + "/.forks";
  // The folder is made on first use, and finding it there already is the normal case.
  if (::mkdir(forks.c_str(), 0755) != 0 && errno != EEXIST) return ioErr;
  uint8_t b[20];
  auto p16 = [&](int at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
  };
  auto p32 = [&](int at, uint32_t v) {
    p16(at, uint16_t(v >> 16));
    p16(at + 2, uint16_t(v));
  };
  p32(0, info.fdType);
  p32(4, info.fdCreator);
  p16(8, info.fdFlags);
  p16(10, uint16_t(info.fdLocation.v));
  p16(12, uint16_t(info.fdLocation.h));
  p16(14, uint16_t(info.fdFldr));
  p32(16, created);
  int fd = ::open(ForkPath(n, ".finfo").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return ioErr;
  bool ok = ::write(fd, b, sizeof b) == 20;
  // close is called first in the expression, so the descriptor is released even after a failed
  // write. Its result counts because a write error may not show until then.
  ok = ::close(fd) == 0 && ok;
  return ok ? noErr : ioErr;
}

namespace {

// Walks an HFS path from a folder. `path` is a plain name, a partial path
// (":Sub:a", "::") or a full one ("VFDisk:Docs:a").
OSErr Walk(int16_t vRefNum, int32_t dirID, const std::string& path, FSSpec* spec) {
  Volume* vol = nullptr;
  std::string rel, rest;
  size_t colon = path.find(':');
  // Text before the first colon names a volume, and then vRefNum and dirID are ignored.
  // "VFDisk:Docs:a" leaves "Docs:a" to walk from the root, and "VFDisk:" leaves "", the root
  // itself.
  if (colon != std::string::npos && colon > 0) {
    vol = VolumeNamed(path.substr(0, colon));
    if (!vol) return nsvErr;
    rest = path.substr(colon + 1);
  } else {
    vol = VolumeOf(vRefNum);
    if (!vol) return nsvErr;
    // Folder 0 means the default folder only on the default volume; on another volume it means the
    // root.
    if (dirID == 0) dirID = vol->ref == gDefaultVol ? gDefaultDir : fsRtDirID;
    if (dirID == fsRtParID) {  // a volume name in its parent
      spec->vRefNum = vol->ref;
      spec->parID = fsRtParID;
      PSet(spec->name, vol->name);
      return path.empty() || VolumeNamed(path) == vol ? noErr : nsvErr;
    }
    if (!DirPath(*vol, dirID, rel)) return dirNFErr;
    // The leading colon only marks the path as partial. ":Sub:a" becomes "Sub:a", while "::"
    // becomes ":", which splits into two empty parts: the first climbs one level and the second
    // stands for the folder reached.
    rest = colon == 0 ? path.substr(1) : path;
  }
  std::vector<std::string> parts;
  for (size_t s = 0;;) {
    size_t e = rest.find(':', s);
    parts.push_back(rest.substr(s, e == std::string::npos ? e : e - s));
    if (e == std::string::npos) break;
    s = e + 1;
  }
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i].empty()) {  // "::" climbs
      // The root has nothing above it to climb to.
      if (rel.empty()) return dirNFErr;
      rel = Parent(rel);
      continue;
    }
    std::string disk;
    if (parts[i].size() > 63 || !Lookup(Abs(*vol, rel), parts[i], disk) || !IsDir(Abs(*vol, Child(rel, disk))))
      return dirNFErr;
    // Collects the on-disk spelling, not the caller's, so that IdOf below finds the id already
    // given to this folder.
    rel = Child(rel, disk);
  }
  spec->vRefNum = vol->ref;
  const std::string& leaf = parts.back();
  // An empty last part comes from an empty path or a trailing colon. The spec then names the
  // folder from within its parent: "Docs/Sub" gives the id of "Docs" and the name "Sub".
  if (leaf.empty()) {  // the folder itself
    if (rel.empty()) {
      spec->parID = fsRtParID;
      PSet(spec->name, vol->name);
    } else {
      spec->parID = ParentIdOf(*vol, rel);
      std::string m;
      MacName(rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1), m);
      PSet(spec->name, m);
    }
    return noErr;
  }
  if (!ValidName(leaf)) return bdNamErr;
  spec->parID = IdOf(*vol, rel);
  std::string disk;
  bool found = Lookup(Abs(*vol, rel), leaf, disk);
  std::string m = leaf;
  // An existing entry is reported as it is spelled on disk; a missing one keeps the caller's
  // spelling, which is what a create will use.
  if (found) MacName(disk, m);
  PSet(spec->name, m);
  return found ? noErr : fnfErr;
}

}  // namespace
}  // namespace cl::fs

using cl::fs::Node;

OSErr FSMakeFSSpec(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (!spec) return paramErr;
  *spec = FSSpec{};
  // A null name acts as an empty one and selects the folder itself. The spec was cleared just
  // above, so fileName must not point into it.
  std::string path = fileName ? std::string(cl::PView(fileName)) : "";
  return cl::fs::Walk(vRefNum, dirID, path, spec);
}

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode) {
  Node n;
  OSErr e = cl::fs::Resolve(*spec, n);
  if (e == noErr) return dupFNErr;
  // fnfErr is the one answer that allows a create, since it means the folder is there and the name
  // is free.
  if (e != fnfErr) return e;
  if (n.vol->locked) return vLckdErr;
  // O_EXCL makes the system refuse a file that appeared after Resolve looked, so it is reported as
  // a duplicate and not overwritten.
  int fd = ::open(n.abs().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return errno == EEXIST ? dupFNErr : errno == ENOSPC ? dskFulErr : ioErr;
  ::close(fd);
  FInfo info{};
  info.fdType = fileType;
  info.fdCreator = creator;
  uint32_t now;
  GetDateTime(&now);
  return cl::fs::WriteFinderInfo(n, info, now);
}

// The name goes through Walk, so it may be a partial or full path, as long as the folders leading
// to it exist.
OSErr DirCreate(int16_t vRefNum, int32_t parentDirID, ConstStr255Param name, int32_t* createdDirID) {
  FSSpec spec;
  OSErr e = FSMakeFSSpec(vRefNum, parentDirID, name, &spec);
  if (e == noErr) return dupFNErr;
  if (e != fnfErr) return e;
  return FSpDirCreate(&spec, 0, createdDirID);
}

OSErr FSpDirCreate(const FSSpec* spec, ScriptCode, int32_t* createdDirID) {
  Node n;
  OSErr e = cl::fs::Resolve(*spec, n);
  if (e == noErr) return dupFNErr;
  if (e != fnfErr) return e;
  if (n.vol->locked) return vLckdErr;
  if (::mkdir(n.abs().c_str(), 0755) != 0) return errno == EEXIST ? dupFNErr : ioErr;
  // Without an output pointer no id is assigned yet; IdOf gives one when it is first needed.
  if (createdDirID) *createdDirID = cl::fs::IdOf(*n.vol, n.rel());
  return noErr;
}

OSErr FSpDelete(const FSSpec* spec) {
  Node n;
  if (OSErr e = cl::fs::Resolve(*spec, n)) return e;
  if (n.leaf.empty()) return fBsyErr;  // a volume root
  if (n.vol->locked) return vLckdErr;
  std::string abs = n.abs();
  if (cl::fs::IsDir(abs)) {
    // List leaves out dot names, so a ".forks" folder alone does not make the folder count as
    // occupied. It is emptied and removed next because rmdir takes only an empty folder.
    if (!cl::fs::List(abs).empty()) return fBsyErr;
    std::string forks = abs + "/.forks";
    if (DIR* d = opendir(forks.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
          ::unlink((forks + "/" + e->d_name).c_str());
      closedir(d);
      ::rmdir(forks.c_str());
    }
    if (::rmdir(abs.c_str()) != 0) return fBsyErr;
  } else {
    // A file with an open fork is refused before anything is removed.
    if (cl::fs::IsOpen(abs)) return fBsyErr;
    if (::unlink(abs.c_str()) != 0) return ioErr;
  }
  ::unlink(cl::fs::ForkPath(n, ".rsrc").c_str());
  ::unlink(cl::fs::ForkPath(n, ".finfo").c_str());
  // Dropped so that a later file at the same path does not pick up the old type and creator.
  cl::fs::PlainFinderInfo().erase(abs);
  return noErr;
}

OSErr HDelete(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName) {
  FSSpec spec{};
  if (OSErr e = FSMakeFSSpec(vRefNum, dirID, fileName, &spec)) return e;
  return FSpDelete(&spec);
}

// Swaps the contents of two files while their names stay put. Since side files are found by name,
// each name keeps its own resource fork and Finder information.
OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest) {
  if (!source || !dest) return paramErr;
  Node a, b;
  if (OSErr e = cl::fs::Resolve(*source, a)) return e;
  if (OSErr e = cl::fs::Resolve(*dest, b)) return e;
  if (a.leaf.empty() || b.leaf.empty()) return paramErr;
  if (a.vol != b.vol) return paramErr;
  if (a.vol->locked) return vLckdErr;
  const std::string pa = a.abs(), pb = b.abs();
  if (cl::fs::IsDir(pa) || cl::fs::IsDir(pb)) return paramErr;
  if (cl::fs::IsOpen(pa) || cl::fs::IsOpen(pb)) return fBsyErr;
  // Comes after the other checks, so exchanging a file with itself still reports a locked volume
  // or an open file.
  if (pa == pb) return noErr;
  // The data forks are the files themselves; the side files stay by name.
  const std::string scratch = pb + ".exchange";
  // The swap takes three renames: dest to scratch, source to dest, scratch to source. If the
  // second fails, the first is undone.
  if (::rename(pb.c_str(), scratch.c_str()) != 0) return ioErr;
  if (::rename(pa.c_str(), pb.c_str()) != 0) {
    ::rename(scratch.c_str(), pb.c_str());
    return ioErr;
  }
  if (::rename(scratch.c_str(), pa.c_str()) != 0) return ioErr;
  return noErr;
}

OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName) {
  Node n;
  if (OSErr e = cl::fs::Resolve(*spec, n)) return e;
  std::string mac(cl::PView(newName));
  if (!cl::fs::ValidName(mac) || n.leaf.empty()) return bdNamErr;
  if (n.vol->locked) return vLckdErr;
  std::string disk = cl::fs::DiskName(mac), other;
  std::string dirAbs = cl::fs::Abs(*n.vol, n.dirRel);
  // A match is a clash only when it is another entry. Changing "readme" to "README" can find
  // "readme" in the caseless scan; that equals n.leaf, so the rename goes ahead.
  if (cl::fs::Lookup(dirAbs, mac, other) && other != n.leaf) return dupFNErr;
  Node to = n;
  to.leaf = disk;
  if (::rename(n.abs().c_str(), to.abs().c_str()) != 0) return ioErr;
  // Side files are found by the leaf name, so they have to move with it. A node without them has
  // nothing to move.
  for (const char* s : {".rsrc", ".finfo"})
    if (cl::fs::Exists(cl::fs::ForkPath(n, s)))
      ::rename(cl::fs::ForkPath(n, s).c_str(), cl::fs::ForkPath(to, s).c_str());
  // Taking the map entry out and changing its key carries the information over to the new path.
  if (auto held = cl::fs::PlainFinderInfo().extract(n.abs())) {
    held.key() = to.abs();
    cl::fs::PlainFinderInfo().insert(std::move(held));
  }
  // Ids and open files follow the node.
  auto& ids = cl::fs::TheIds();
  std::string from = n.rel(), dest = to.rel();
  // Map keys cannot be changed in place, so the affected entries are taken out first and put back
  // under their new paths after the loop.
  std::vector<std::pair<std::pair<int16_t, std::string>, int32_t>> moved;
  for (auto it = ids.byPath.begin(); it != ids.byPath.end();) {
    const std::string& p = it->first.second;
    // The slash in the prefix keeps a rename of "Doc" from touching "Docs/a". The node's own id
    // and those of everything below it match.
    if (it->first.first == n.vol->ref && (p == from || p.rfind(from + "/", 0) == 0)) {
      // With "Docs" renamed to "Old", "Docs/a" becomes "Old" plus "/a". This must come before the
      // erase, because `p` refers to the key being erased.
      moved.push_back({{n.vol->ref, dest + p.substr(from.size())}, it->second});
      it = ids.byPath.erase(it);
    } else {
      ++it;
    }
  }
  // The id numbers do not change, so a folder id that a program already holds leads to the new
  // path.
  for (auto& [key, id] : moved) {
    ids.byPath[key] = id;
    ids.byId[id] = key;
  }
  cl::fs::Renamed(n.abs(), to.abs());
  return noErr;
}

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* info) {
  Node n;
  if (OSErr e = cl::fs::Resolve(*spec, n)) return e;
  // Folders are refused as not found, as in the other file information calls; their flags are set
  // by SetFolderFlags and read by PBGetCatInfoSync.
  if (cl::fs::IsDir(n.abs())) return fnfErr;
  uint32_t created;
  cl::fs::ReadFinderInfo(n, *info, created);
  return noErr;
}

OSErr cl::SetFolderFlags(const FSSpec& spec, uint16_t frFlags) {
  Node n;
  if (OSErr e = cl::fs::Resolve(spec, n)) return e;
  if (!cl::fs::IsDir(n.abs())) return dirNFErr;
  if (n.vol->locked) return vLckdErr;
  // The stored record is read and written back whole, so the other fields and the creation date
  // survive a change of flags.
  FInfo info;
  uint32_t created;
  cl::fs::ReadFinderInfo(n, info, created);
  info.fdFlags = frFlags;
  return cl::fs::WriteFinderInfo(n, info, created);
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* info) {
  Node n;
  if (OSErr e = cl::fs::Resolve(*spec, n)) return e;
  if (cl::fs::IsDir(n.abs())) return fnfErr;
  if (n.vol->locked) return vLckdErr;
  // Read only for the creation date, which shares a record with the Finder information and would
  // otherwise be lost.
  FInfo old;
  uint32_t created;
  cl::fs::ReadFinderInfo(n, old, created);
  return cl::fs::WriteFinderInfo(n, *info, created);
}

namespace {

// Fills the catalog fields every entry has.
void Dates(const std::string& abs, uint32_t& modified) {
  struct stat st;
  modified = ::stat(abs.c_str(), &st) == 0 ? cl::fs::MacTime(st.st_mtime) : 0;
}

// A missing fork has size 0, which is how a file without a resource fork is reported. Sizes past
// what a signed 32-bit field holds are given as INT32_MAX.
int32_t ForkSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? int32_t(std::min<off_t>(st.st_size, INT32_MAX)) : 0;
}

// The node a catalog call names: by index (> 0) in dirID, by name (0), or
// the folder dirID itself (< 0). With filesOnly, indexes count files alone.
OSErr CatalogNode(int16_t vRefNum, int32_t dirID, int16_t index, StringPtr name, bool filesOnly,
                  Node& node) {
  if (index > 0 || index < 0) {
    cl::fs::Volume* vol = cl::fs::VolumeOf(vRefNum);
    if (!vol) return nsvErr;
    // Folder 0 is the root here, even on the default volume; in the by-name case below, Walk may
    // take it as the default folder.
    if (dirID == 0) dirID = fsRtDirID;
    std::string rel;
    if (!cl::fs::DirPath(*vol, dirID, rel)) return dirNFErr;
    node.vol = vol;
    if (index < 0) {
      // The folder's path is split into parent and leaf, "Docs/Sub" into "Docs" and "Sub". For the
      // root both are empty, and the name returned is the volume's.
      node.dirRel = cl::fs::Parent(rel);
      node.leaf = rel.empty() ? "" : rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
      cl::fs::SetName(name, cl::fs::Mac(node));
      return noErr;
    }
    int16_t k = 0;
    for (const auto& e : cl::fs::List(cl::fs::Abs(*vol, rel))) {
      if (filesOnly && cl::fs::IsDir(cl::fs::Abs(*vol, cl::fs::Child(rel, e.disk)))) continue;
      // Indexes count from 1 in List's order, and running past the end gives fnfErr, which ends a
      // caller's loop. The folder is read again on each call, so adding or deleting entries in
      // between shifts the numbers.
      if (++k == index) {
        node.dirRel = rel;
        node.leaf = e.disk;
        cl::fs::SetName(name, e.mac);
        return noErr;
      }
    }
    return fnfErr;
  }
  FSSpec spec;
  // The name may be null here, which selects the folder dirID itself.
  if (OSErr e = FSMakeFSSpec(vRefNum, dirID, name, &spec)) return e;
  return cl::fs::Resolve(spec, node);
}

}  // namespace

OSErr PBHGetFInfoSync(HParmBlkPtr pb) {
  HFileParam& p = pb->fileParam;
  Node n;
  OSErr e = CatalogNode(p.ioVRefNum, p.ioDirID, p.ioFDirIndex, p.ioNamePtr, true, n);
  // An indexed search skips folders, but a name or a negative index can still land on one.
  if (!e && cl::fs::IsDir(n.abs())) e = fnfErr;
  if (!e) {
    uint32_t created;
    cl::fs::ReadFinderInfo(n, p.ioFlFndrInfo, created);
    p.ioFlAttrib = 0;
    p.ioFlLgLen = ForkSize(n.abs());
    // The physical length is the logical one rounded up to 512-byte blocks: 0 stays 0, 1 gives 512
    // and 513 gives 1024.
    p.ioFlPyLen = (p.ioFlLgLen + 511) / 512 * 512;
    p.ioFlRLgLen = ForkSize(cl::fs::ForkPath(n, ".rsrc"));
    p.ioFlRPyLen = (p.ioFlRLgLen + 511) / 512 * 512;
    p.ioFlCrDat = created;
    Dates(n.abs(), p.ioFlMdDat);
  }
  return p.ioResult = e;
}

OSErr HGetFInfo(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, FInfo* fndrInfo) {
  HParamBlockRec pb{};
  Str255 name;
  // The parameter block wants a writable name, so the caller's constant string is copied, length
  // byte included. fileName must not be null.
  std::memcpy(name, fileName, size_t(fileName[0]) + 1);
  pb.fileParam.ioNamePtr = name;
  pb.fileParam.ioVRefNum = vRefNum;
  pb.fileParam.ioDirID = dirID;
  const OSErr e = PBHGetFInfoSync(&pb);
  if (!e && fndrInfo) *fndrInfo = pb.fileParam.ioFlFndrInfo;
  return e;
}

// Finds the file by name and does not look at ioFDirIndex. The creation date is taken from the
// block as it stands, so callers should fill the block with PBHGetFInfoSync before changing
// fields.
OSErr PBHSetFInfoSync(HParmBlkPtr pb) {
  HFileParam& p = pb->fileParam;
  Node n;
  OSErr e = CatalogNode(p.ioVRefNum, p.ioDirID, 0, p.ioNamePtr, true, n);
  if (!e && cl::fs::IsDir(n.abs())) e = fnfErr;
  if (!e && n.vol->locked) e = vLckdErr;
  if (!e) e = cl::fs::WriteFinderInfo(n, p.ioFlFndrInfo, p.ioFlCrDat);
  // A modification date of 0 leaves the file's date as it is.
  if (!e && p.ioFlMdDat) {
    // Modification dates are local seconds since 1904.
    time_t now = time(nullptr);
    tm local;
    localtime_r(&now, &local);
    timespec ts[2];
    // Keeps the access time unchanged.
    ts[0].tv_nsec = UTIME_OMIT;
    // Reverses MacTime. Widening to 64 bits first lets a date before 1970 come out negative
    // instead of wrapping.
    ts[1].tv_sec = time_t(int64_t(p.ioFlMdDat) - cl::fs::kUnixTo1904 - local.tm_gmtoff);
    ts[1].tv_nsec = 0;
    ts[0].tv_sec = 0;
    ::utimensat(AT_FDCWD, n.abs().c_str(), ts, 0);
  }
  return p.ioResult = e;
}

OSErr PBHSetDirAccessSync(HParmBlkPtr pb) {
  HAccessParam& p = pb->accessParam;
  FSSpec spec;
  OSErr e = FSMakeFSSpec(p.ioVRefNum, p.ioDirID, p.ioNamePtr, &spec);
  Node n;
  if (!e) e = cl::fs::Resolve(spec, n);
  if (!e && !cl::fs::IsDir(n.abs())) e = dirNFErr;
  if (!e && n.vol->locked) e = vLckdErr;
  if (!e) {
    // The low byte is for the owner, the next for the group and the third for others; in each, bit
    // 0 is search, bit 1 read and bit 2 write. For example, 0x030307 gives mode 0755. The top byte
    // is not used.
    const uint32_t a = uint32_t(p.ioACAccess);
    mode_t mode = 0;
    const mode_t bits[3][3] = {{S_IXUSR, S_IRUSR, S_IWUSR}, {S_IXGRP, S_IRGRP, S_IWGRP}, {S_IXOTH, S_IROTH, S_IWOTH}};
    for (int who = 0; who < 3; ++who)
      for (int b = 0; b < 3; ++b)
        if (a >> (8 * who) & (1u << b)) mode |= bits[who][b];
    if (::chmod(n.abs().c_str(), mode) != 0) e = errno == EPERM || errno == EACCES ? permErr : ioErr;
  }
  return p.ioResult = e;
}

OSErr PBGetCatInfoSync(CInfoPBPtr pb) {
  // hFileInfo and dirInfo overlay the same block, so the inputs must be used up by CatalogNode
  // before the results are written over them.
  HFileInfo& f = pb->hFileInfo;
  Node n;
  OSErr e = CatalogNode(f.ioVRefNum, f.ioDirID, f.ioFDirIndex, f.ioNamePtr, false, n);
  if (e) return f.ioResult = e;
  std::string abs = n.abs();
  int32_t parent = n.leaf.empty() ? fsRtParID : cl::fs::IdOf(*n.vol, n.dirRel);
  if (cl::fs::IsDir(abs)) {
    DirInfo& d = pb->dirInfo;
    d.ioFlAttrib = kioFlAttribDirMask;
    d.ioDrUsrWds = DInfo{};
    FInfo finder;  // a folder's Finder flags are kept beside it as a file's are
    uint32_t created;
    cl::fs::ReadFinderInfo(n, finder, created);
    d.ioDrUsrWds.frFlags = finder.fdFlags;
    d.ioDrDirID = cl::fs::IdOf(*n.vol, n.rel());
    // Counts visible files and folders alike, the same entries an indexed call steps through.
    d.ioDrNmFls = uint16_t(cl::fs::List(abs).size());
    d.ioDrCrDat = 0;
    Dates(abs, d.ioDrMdDat);
    d.ioDrBkDat = 0;
    d.ioDrFndrInfo = DXInfo{};
    d.ioDrParID = parent;
  } else {
    uint32_t created;
    cl::fs::ReadFinderInfo(n, f.ioFlFndrInfo, created);
    f.ioFlAttrib = 0;
    // The field that came in as the folder's id goes out as the file's own, so a caller stepping
    // through indexes has to set ioDirID again before each call.
    f.ioDirID = cl::fs::IdOf(*n.vol, n.rel());
    f.ioFlLgLen = ForkSize(abs);
    f.ioFlPyLen = (f.ioFlLgLen + 511) / 512 * 512;
    f.ioFlRLgLen = ForkSize(cl::fs::ForkPath(n, ".rsrc"));
    f.ioFlRPyLen = (f.ioFlRLgLen + 511) / 512 * 512;
    f.ioFlCrDat = created;
    Dates(abs, f.ioFlMdDat);
    f.ioFlBkDat = 0;
    f.ioFlXFndrInfo = FXInfo{};
    f.ioFlParID = parent;
  }
  return f.ioResult = noErr;
}

OSErr HGetVol(StringPtr volName, int16_t* vRefNum, int32_t* dirID) {
  cl::fs::Volume* v = cl::fs::VolumeOf(0);
  if (!v) return nsvErr;
  if (volName) cl::PSet(volName, v->name);
  if (vRefNum) *vRefNum = v->ref;
  if (dirID) *dirID = cl::fs::gDefaultDir;
  return noErr;
}

OSErr HSetVol(ConstStr63Param volName, int16_t vRefNum, int32_t dirID) {
  // A non-empty name takes precedence over the volume number.
  cl::fs::Volume* v = volName && volName[0] ? cl::fs::VolumeNamed(std::string(cl::PView(volName)))
                                            : cl::fs::VolumeOf(vRefNum);
  if (!v) return nsvErr;
  std::string rel;
  if (dirID == 0) dirID = fsRtDirID;
  // The folder is checked before either default is changed, so a failed call leaves both as they
  // were.
  if (!cl::fs::DirPath(*v, dirID, rel)) return dirNFErr;
  cl::fs::gDefaultVol = v->ref;
  cl::fs::gDefaultDir = dirID;
  return noErr;
}

// Checks that the volume is mounted and does nothing more.
OSErr FlushVol(ConstStr63Param volName, int16_t vRefNum) {
  cl::fs::Volume* v = volName && volName[0] ? cl::fs::VolumeNamed(std::string(cl::PView(volName)))
                                            : cl::fs::VolumeOf(vRefNum);
  return v ? noErr : nsvErr;
}

namespace {

// Folders a test names for a domain: (domain, type) -> full HFS path. Never
// destroyed: a host quitting from an exit handler still looks folders up.
std::map<std::pair<int16_t, OSType>, std::string>& DomainFolders() {
  static auto* folders = new std::map<std::pair<int16_t, OSType>, std::string>;
  return *folders;
}

// Domains arrive in the same parameter as volume numbers and are told apart by range.
bool IsDomain(int16_t v) { return v >= kSystemDomain && v <= kClassicDomain; }

}  // namespace

OSErr FindFolder(int16_t vRefNum, OSType folderType, Boolean createFolder, int16_t* foundVRefNum,
                 int32_t* foundDirID) {
  const char* path = nullptr;
  switch (folderType) {
    case kPreferencesFolderType: path = "System Folder:Preferences"; break;
    case kTemporaryFolderType: path = "Temporary Items"; break;
    case kSystemFolderType: path = "System Folder"; break;
    case kFontsFolderType: path = "System Folder:Fonts"; break;
    case kVolumeRootFolderType: path = ""; break;
    // An unlisted type ends here, before the domain table is consulted, so naming a folder with
    // SetDomainFolder does not add a new type.
    default: return fnfErr;
  }
  cl::fs::Volume* v = nullptr;
  std::string rest = path;
  auto named = DomainFolders().find({vRefNum, folderType});
  if (named != DomainFolders().end()) {
    // The first part of a named path is the volume: "VFDisk:Lib:Prefs" gives the volume "VFDisk"
    // and leaves "Lib:Prefs" to walk.
    size_t colon = named->second.find(':');
    v = cl::fs::VolumeNamed(named->second.substr(0, colon));
    rest = colon == std::string::npos ? "" : named->second.substr(colon + 1);
  } else if (vRefNum == kLocalDomain || vRefNum == kNetworkDomain || vRefNum == kUserDomain) {
    return fnfErr;
  } else {
    // The system and classic domains fall back to volume -1; any other number is taken as a
    // volume.
    v = cl::fs::VolumeOf(vRefNum == kOnSystemDisk || IsDomain(vRefNum) ? int16_t(-1) : vRefNum);
  }
  if (!v) return nsvErr;
  std::string rel;
  while (!rest.empty()) {
    size_t c = rest.find(':');
    std::string part = rest.substr(0, c);
    rest = c == std::string::npos ? "" : rest.substr(c + 1);
    std::string disk;
    if (!cl::fs::Lookup(cl::fs::Abs(*v, rel), part, disk)) {
      // Missing levels are made one at a time on the way down, so asking for Preferences can
      // create "System Folder" first.
      if (!createFolder) return fnfErr;
      if (v->locked) return vLckdErr;
      disk = cl::fs::DiskName(part);
      if (::mkdir(cl::fs::Abs(*v, cl::fs::Child(rel, disk)).c_str(), 0755) != 0) return ioErr;
    }
    rel = cl::fs::Child(rel, disk);
  }
  if (foundVRefNum) *foundVRefNum = v->ref;
  if (foundDirID) *foundDirID = cl::fs::IdOf(*v, rel);
  return noErr;
}

OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref) {
  Node n;
  if (!spec || !ref) return paramErr;
  // An empty name with an ordinary parent id means that folder itself. It is handled here because
  // Resolve rejects an empty name.
  if (spec->name[0] == 0 && spec->parID != fsRtParID) {
    n.vol = cl::fs::VolumeOf(spec->vRefNum);
    if (!n.vol) return nsvErr;
    if (!cl::fs::DirPath(*n.vol, spec->parID, n.dirRel)) return dirNFErr;
  } else if (OSErr e = cl::fs::Resolve(*spec, n)) {
    return e;
  }
  *ref = FSRef{};
  ref->vRefNum = n.vol->ref;
  ref->nodeID = cl::fs::IdOf(*n.vol, n.rel());
  return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  cl::fs::Volume* v = cl::fs::VolumeOf(ref->vRefNum);
  // Number 0 would pick the default volume, but a ref must name its volume outright, so a zeroed
  // ref is refused.
  if (!v || ref->vRefNum == 0) return nsvErr;
  std::string rel;
  if (ref->nodeID != fsRtDirID) {
    // Looks in the table directly because a ref may name a file, which DirPath refuses.
    auto& byId = cl::fs::TheIds().byId;
    auto it = byId.find(ref->nodeID);
    if (it == byId.end() || it->second.first != v->ref) return fnfErr;
    rel = it->second.second;
  }
  std::string p = cl::fs::Abs(*v, rel);
  // The extra byte is for the terminating NUL, so a path of 9 bytes needs a buffer of 10.
  if (p.size() + 1 > maxPathSize) return pathTooLongErr;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return noErr;
}

namespace cl {

int16_t MountVolume(const std::string& name, const std::string& root, bool locked) {
  // The root is stored with links resolved because SpecFromPosix compares it with resolved paths.
  // A root that cannot be resolved is kept as given.
  char* real = ::realpath(root.c_str(), nullptr);
  std::string canon = real ? real : root;
  std::free(real);
  auto& vols = fs::Volumes();
  Str255 a, b;
  PSet(a, name);
  for (fs::Volume& v : vols) {
    PSet(b, v.name);
    // Mounting a known name again changes its folder in place and keeps its number, so ids given
    // out under that number still belong to it.
    if (EqualString(a, b, false, true)) {
      v.root = canon;
      v.locked = locked;
      v.plain = false;
      return v.ref;
    }
  }
  int16_t ref = -1;
  if (!EqualString(a, reinterpret_cast<const unsigned char*>("\x06VFDisk"), false, true)) {
    ref = -2;
    // Takes one below the lowest number in use: with -1, -2 and -3 mounted, the next is -4.
    // Starting from -2 keeps -1 for "VFDisk".
    for (const fs::Volume& v : vols) ref = std::min<int16_t>(ref, int16_t(v.ref - 1));
  }
  vols.push_back({ref, name, canon, locked});
  return ref;
}

int16_t MountPlainVolume(const std::string& name, const std::string& root) {
  const int16_t ref = MountVolume(name, root, false);
  // Set after mounting, because MountVolume clears the flag when it reuses an entry.
  if (fs::Volume* v = fs::VolumeOf(ref)) v->plain = true;
  return ref;
}

void UnmountVolume(int16_t vRefNum) {
  std::erase_if(fs::Volumes(), [&](const fs::Volume& v) { return v.ref == vRefNum; });
  // The defaults go back to their starting values, so they do not keep naming a volume that is
  // gone.
  if (fs::gDefaultVol == vRefNum) {
    fs::gDefaultVol = -1;
    fs::gDefaultDir = fsRtDirID;
  }
}

// The file need not exist: the result is then the path it would be created at. An unknown volume
// or folder gives an empty string.
std::string PosixPath(const FSSpec& spec) {
  fs::Volume* v = fs::VolumeOf(spec.vRefNum);
  if (!v) return {};
  if (spec.parID == fsRtParID) return v->root;
  std::string rel;
  if (!fs::DirPath(*v, spec.parID, rel)) return {};
  std::string disk, name(PView(spec.name));
  if (!fs::Lookup(fs::Abs(*v, rel), name, disk)) disk = fs::DiskName(name);
  return fs::Abs(*v, fs::Child(rel, disk));
}

OSErr SpecFromPosix(const std::string& path, FSSpec* spec) {
  *spec = FSSpec{};
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
  std::string leaf = slash == std::string::npos ? p : p.substr(slash + 1);
  // Only the containing folder is resolved. The last part may therefore be missing, and a link
  // there keeps its own name.
  char* real = ::realpath(dir.c_str(), nullptr);
  if (!real) return dirNFErr;
  std::string canon = real;
  std::free(real);
  fs::Volume* best = nullptr;
  for (fs::Volume& v : fs::Volumes()) {
    std::string full = canon + "/" + leaf;
    // When one volume's root lies inside another's, the longer root wins. The added slash keeps
    // "/x/ab" from matching a root of "/x/a".
    if ((full == v.root || full.rfind(v.root + "/", 0) == 0) && (!best || v.root.size() > best->root.size()))
      best = &v;
  }
  if (!best) return nsvErr;
  std::string full = canon + "/" + leaf;
  spec->vRefNum = best->ref;
  if (full == best->root) {
    spec->parID = fsRtParID;
    PSet(spec->name, best->name);
    return noErr;
  }
  std::string rel = full.substr(best->root.size() + 1);
  std::string parentRel = fs::Parent(rel);
  std::string mac;
  if (!fs::MacName(leaf, mac) || mac.size() > 63) return bdNamErr;
  // The folder's id is assigned even when the file is missing, so a spec returned with fnfErr can
  // be passed on to FSpCreate.
  spec->parID = fs::IdOf(*best, parentRel);
  PSet(spec->name, mac);
  return fs::Exists(full) ? noErr : fnfErr;
}

// Gives the path whether or not the file or its fork exists, as long as the spec's folder does;
// otherwise the result is empty.
std::string ResourceForkPath(const FSSpec& spec) {
  fs::Node n;
  OSErr e = fs::Resolve(spec, n);
  if (e != noErr && e != fnfErr) return {};
  if (e == fnfErr) n.leaf = fs::DiskName(PView(spec.name));
  return fs::ForkPath(n, ".rsrc");
}

// Follows the same rule as ResourceForkPath. For a plain volume the side file may not be there,
// since new information is held in memory.
std::string FinderInfoPath(const FSSpec& spec) {
  fs::Node n;
  OSErr e = fs::Resolve(spec, n);
  if (e != noErr && e != fnfErr) return {};
  if (e == fnfErr) n.leaf = fs::DiskName(PView(spec.name));
  return fs::ForkPath(n, ".finfo");
}

}  // namespace cl

namespace cl::test {

// The path starts with a volume name, and FindFolder uses it in place of its own. An empty path
// removes the entry and brings the usual lookup back.
void SetDomainFolder(int16_t domain, OSType folderType, const std::string& hfsPath) {
  if (hfsPath.empty())
    DomainFolders().erase({domain, folderType});
  else
    DomainFolders()[{domain, folderType}] = hfsPath;
}

}  // namespace cl::test

