// The profile database 'ICCP': levels, folder entries, examination of
// profile files, iteration and lookup, locations.
#include <cstring>
#include <vector>

#include "carbonlite/ColorSync.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "colormatch/Display.h"
#include "colormatch/Globals.h"
#include "colormatch/Profiles.h"
#include "glue/HostFunctions.h"

namespace {

// Maintains the folder list, records and lookups of the profile database. icc_push opens a level
// and can have initmatching enter the folders in which ColorSync knows profiles;
// icc_scanforprofiles then starts a scan. icc_filedbproc serves the database's requests, examining
// a file with icc_getprofilefileinfo and storing the result as a packed record. The three built-in
// ids are answered by the code itself and come ahead of the database's profiles in an iteration.
constexpr OSType kDatabase = FourCC("ICCP");

Handle Db() { return ad::adfiledb_697(kDatabase); }

uint32_t BE32(const uint8_t* b) { return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]; }
void PutBE32(uint8_t* b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b[k] = uint8_t(v >> (24 - 8 * k));
}

void FolderString(int16_t item, Str255 out) {
  GetIndString(out, int16_t(kProfileFolderStrings + thelanguage), item);
}

// A short read counts as a failure even when the reader reports no error, so a truncated file is
// not taken for a whole one.
bool ReadExactly(s_logfilerec* r, int32_t count, void* buffer) {
  int32_t got = 0;
  return logfile_readdata(r, count, buffer, &got) == 0 && got == count;
}

}  // namespace

// Twelve big-endian words fill the first 48 bytes and the reserved bytes follow. The order here
// and the offsets in icc_unpackinfo must change together.
void icc_packinfo(const iccinforec& r, uint8_t out[kICCInfoSize]) {
  const uint32_t words[] = {uint32_t(r.status), r.version,     r.preferredCMM, r.manufacturer, uint32_t(r.stamp),
                            uint32_t(r.flags),  r.deviceClass, r.colorSpace,   r.pcs,          r.kind,
                            uint32_t(r.openRef), uint32_t(r.intent)};
  for (size_t k = 0; k < std::size(words); ++k) PutBE32(out + 4 * k, words[k]);
  std::memcpy(out + 48, r.reserved, sizeof r.reserved);
}

void icc_unpackinfo(const uint8_t in[kICCInfoSize], iccinforec* r) {
  r->status = int32_t(BE32(in));
  r->version = BE32(in + 4);
  r->preferredCMM = BE32(in + 8);
  r->manufacturer = BE32(in + 12);
  r->stamp = int32_t(BE32(in + 16));
  r->flags = int32_t(BE32(in + 20));
  r->deviceClass = BE32(in + 24);
  r->colorSpace = BE32(in + 28);
  r->pcs = BE32(in + 32);
  r->kind = BE32(in + 36);
  r->openRef = int32_t(BE32(in + 40));
  r->intent = int32_t(BE32(in + 44));
  std::memcpy(r->reserved, in + 48, sizeof r->reserved);
}

Handle icc_push(bool init) {
  const int32_t code = adbasecbcode + 10;
  Handle db = ad::adfiledb_694(kDatabase) ? ad::adfiledb_695(kDatabase, code, 0) : ad::adfiledb_696(kDatabase, code, 0);
  if (db && init) initmatching(db);
  return db;
}

int32_t icc_pop(bool keep) {
  Handle db = Db();
  return db ? ad::adfiledb_698(db, keep) : 0;
}

int32_t initmatching(Handle db) {
  if (!getauxfolderid(db)) {
    // The entry made here has an empty path. DeleteProfilePaths steps over the first entry in the
    // list when it clears the folders.
    if (int32_t entry = ad::adfiledb_702(db)) ad::adfiledb_705(db, entry, 1, reinterpret_cast<const uint8_t*>("\0"));
  }
  uint32_t count = 0, seed = 0;
  // This call passes no callback and only fetches the count. With a count of 0 the loop makes no
  // call at all.
  CMIterateColorSyncFolder(nullptr, nullptr, &count, nullptr);
  for (uint32_t k = 0; k < count; ++k) CMIterateColorSyncFolder(ProfileIterateProc, &seed, nullptr, db);
  return 0;
}

// Turns a profile file's POSIX path into the HFS path of its folder and enters that folder once.
// Profiles that are not files, or whose path can't be had, are passed over with 0 so that the
// iteration goes on.
OSErr ProfileIterateProc(CMProfileIterateData* data, void* refCon) {
  if (!data) return -1;
  if (data->location.locType != cmFileBasedProfile) return 0;
  Handle db = static_cast<Handle>(refCon);
  FSRef ref{};
  uint8_t posix[256] = {};
  if (FSpMakeFSRef(&data->location.u.fileLoc.spec, &ref) || FSRefMakePath(&ref, posix, 255)) return 0;
  std::string folder(reinterpret_cast<char*>(posix));
  // Cuts the file name and keeps the final slash, which becomes the closing colon of the folder
  // path.
  folder.erase(folder.rfind('/') + 1);
  // The volume's name: its root made the default directory for a moment.
  int16_t oldVol = 0, rootVol = 0;
  int32_t oldDir = 0, rootDir = 0;
  Str255 volume = {0};
  HGetVol(nullptr, &oldVol, &oldDir);
  if (!FindFolder(data->location.u.fileLoc.spec.vRefNum, FourCC("root"), false, &rootVol, &rootDir)) {
    HSetVol(nullptr, rootVol, rootDir);
    HGetVol(volume, &rootVol, &rootDir);
    // The folder's path from the volume's root: a volume not mounted at
    // "/" would otherwise put its mount point into the HFS path.
    FSSpec root{};
    FSRef rootRef{};
    uint8_t rootPath[256] = {};
    if (!FSMakeFSSpec(rootVol, rootDir, reinterpret_cast<const uint8_t*>("\0"), &root) && !FSpMakeFSRef(&root, &rootRef) &&
        !FSRefMakePath(&rootRef, rootPath, 255)) {
      std::string prefix(reinterpret_cast<char*>(rootPath));
      while (!prefix.empty() && prefix.back() == '/') prefix.pop_back();
      // With the volume Data mounted at /Volumes/Data, the folder /Volumes/Data/Profiles/ is cut
      // to /Profiles/ and ends as Data:Profiles: below. Comparing with the slash included keeps
      // /Volumes/Data from matching /Volumes/Data2. For a volume at "/" the prefix is empty and
      // nothing is cut.
      if (!prefix.empty() && folder.compare(0, prefix.size() + 1, prefix + "/") == 0) folder.erase(0, prefix.size());
    }
  }
  // Restored whether or not the root was found, because the default directory is shared by the
  // whole process.
  HSetVol(nullptr, oldVol, oldDir);
  std::string path = std::string(cl::PView(volume)) + folder;
  for (char& c : path)
    if (c == '/') c = ':';
  Str255 p;
  cl::PSet(p, path);
  // Several profiles usually share a folder, so a path already listed is a normal case and not an
  // error.
  if (PathExists(db, p)) return 0;
  return ICCSetProfileFolderPath(db, p) ? 0 : -1;
}

// Adds two entries, the path as kind 1 and a string in the user's language as kind 2, then sets
// the file type and up to three further strings for the scan.
bool ICCSetProfileFolderPath(Handle db, ConstStr255Param path) {
  int32_t entry = ad::adfiledb_702(db);
  if (!entry) return false;
  ad::adfiledb_705(db, entry, 1, path);
  if (!(entry = ad::adfiledb_702(db))) return false;
  Str255 text;
  FolderString(2, text);
  ad::adfiledb_705(db, entry, 2, text);
  ad::adfiledb_706(db, 0, FourCC("prof"));
  for (int16_t item = 3; item <= 5; ++item) {
    FolderString(item, text);
    // A language may leave some of these strings empty; those are not passed on.
    if (text[0]) ad::adfiledb_707(db, text);
  }
  return true;
}

bool PathExists(Handle db, ConstStr255Param path) {
  for (int32_t e = ad::adfiledb_700(db); e; e = ad::adfiledb_701(db, e)) {
    int16_t kind = 0;
    uint8_t text[256] = {0};
    ad::adfiledb_704(db, e, &kind, 256, text);
    // Only path entries, kind 1, are compared. The match is exact byte for byte, so a path in
    // different case counts as another folder.
    if (kind == 1 && text[0] == path[0] && !std::memcmp(text + 1, path + 1, path[0])) return true;
  }
  return false;
}

void DeleteProfilePaths() {
  Handle db = Db();
  if (!db) return;
  std::vector<int32_t> entries;
  const int32_t first = ad::adfiledb_700(db);
  // The entries are gathered before any is deleted, so the walk never has to step on from a
  // deleted one. Deletion then runs from last to first.
  for (int32_t e = first ? ad::adfiledb_701(db, first) : 0; e; e = ad::adfiledb_701(db, e)) entries.push_back(e);
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) ad::adfiledb_703(db, *it);
}

int32_t icc_scanforprofiles(int32_t) {
  Handle db = Db();
  return db ? ad::adfiledb_711(db, 0) : 0;
}

// Checks a profile file and fills rec from its header and tag table. Codes 1001 and 1002 mean no
// memory or a missing argument, while codes above 2000 mean that the file could not be read or was
// not accepted. icc_filedbproc relies on that split.
int32_t icc_getprofilefileinfo(s_logfilerec* reader, iccinforec* rec, int32_t maxlen, uint8_t* desc) {
  if (rec) ad::admemory_1028(rec, kICCInfoSize);
  if (!reader || !rec) {
    if (rec) rec->status = 1002;
    return 1002;
  }
  Handle block = nullptr, tag = nullptr;
  bool deviceToPCS = false, pcsToDevice = false, described = false;
  // Exits after this point go through here, so both handles are released and rec->status agrees
  // with the result.
  auto finish = [&](int32_t code) {
    if (block) DisposeHandle(block);
    if (tag) DisposeHandle(tag);
    rec->status = code;
    return code;
  };
  // 132 bytes are the 128-byte ICC header and the four-byte tag count after it.
  if (!(block = NewHandle(132))) return finish(1001);
  if (logfile_setposabsolute(reader, 0) || !ReadExactly(reader, 132, *block)) return finish(2001);
  const uint8_t* h = reinterpret_cast<const uint8_t*>(*block);
  if (std::memcmp(h + 36, "acsp", 4)) return finish(2002);
  const uint32_t version = BE32(h + 8);
  // Only major version 2 is accepted: 0x02400000 passes and 0x04000000 gives 2003.
  if (version < 0x02000000u || version >= 0x03000000u) return finish(2003);
  const int32_t count = int32_t(BE32(h + 128));
  const uint32_t size = BE32(h);
  // The limit on the count keeps the tag table at 120000 bytes or less. A count with its top bit
  // set turns negative and is refused as well.
  if (count < 0 || count > 10000 || size < 132 || size > 100000000u) return finish(2004);
  SetHandleSize(block, 132 + 12 * count);
  if (MemError()) return finish(1001);
  // The reader already stands at byte 132 after the first read, so the table is read without a new
  // seek.
  if (!ReadExactly(reader, 12 * count, *block + 132)) return finish(2001);
  for (int32_t k = 0; k < count; ++k) {
    const uint8_t* t = reinterpret_cast<const uint8_t*>(*block) + 132 + 12 * k;
    const uint32_t sig = BE32(t), offset = BE32(t + 4), length = BE32(t + 8);
    // The four-character codes compare as numbers, so one range covers A2B0 to A2B3.
    if (sig >= FourCC("A2B0") && sig <= FourCC("A2B3")) deviceToPCS = true;
    if (sig >= FourCC("B2A0") && sig <= FourCC("B2A3")) pcsToDevice = true;
    if (sig != FourCC("desc")) continue;
    if (offset < 132 || offset > 100000000u || length > 2000) return finish(2004);
    if (logfile_setposabsolute(reader, int32_t(offset))) return finish(2001);
    if (tag) DisposeHandle(tag);
    if (!(tag = NewHandle(Size(length)))) return finish(1001);
    if (!ReadExactly(reader, int32_t(length), *tag)) return finish(2001);
    const uint8_t* d = reinterpret_cast<const uint8_t*>(*tag);
    if (length < 12 || std::memcmp(d, "desc", 4)) return finish(2006);
    const uint32_t ascii = BE32(d + 8);
    // The count includes the closing zero byte, so 1 means an empty text and the text itself has
    // one byte less.
    if (ascii < 1 || ascii > 1000) return finish(2006);
    // The text must lie within the tag's bytes.
    if (uint64_t(12) + ascii - 1 > length) return finish(2006);
    // With maxlen 128 at most 127 characters are kept, which together with the length byte fill
    // the caller's 128 bytes.
    const int32_t n = std::max(0, std::min(int32_t(ascii - 1), maxlen - 1));
    if (desc) {
      desc[0] = uint8_t(std::min(n, 255));
      std::memcpy(desc + 1, d + 12, desc[0]);
    }
    described = true;
    // This test is reached only at a description tag. If the conversion tables have not both been
    // seen by then, the loop goes on to find them.
    if (deviceToPCS && pcsToDevice) break;
  }
  if (!described) return finish(2005);
  h = reinterpret_cast<const uint8_t*>(*block);  // the block moved when it grew
  rec->version = version;
  rec->preferredCMM = BE32(h + 4);
  rec->manufacturer = BE32(h + 48);
  rec->deviceClass = BE32(h + 12);
  rec->colorSpace = BE32(h + 16);
  rec->pcs = BE32(h + 20);
  rec->intent = int32_t(BE32(h + 64));
  rec->kind = FourCC("unkn");
  rec->flags = kICCIncluded | (rec->manufacturer == FourCC("VLO ") ? kICCMakers : 0) |
               (deviceToPCS ? kICCDeviceToPCS : 0) | (pcsToDevice ? kICCPCSToDevice : 0);
  return finish(0);
}

// Operation 1 examines a file, 2 drops an examined record, 3 stores it and 4 deletes a stored one.
// The record allocated by 1 is handed over in rec->record and disposed of by 2 or 3. Outcome 1 is
// success, 2 a failure that says nothing against the file, 3 a refused file and 0 an unknown
// operation.
int32_t icc_filedbproc(filedbprocinforec* rec) {
  switch (rec->operation) {
    case 1: {
      s_logfilerec* reader = nullptr;
      iccinforec info{};
      uint8_t desc[128] = {0};
      disklogfile_open(rec->path, nullptr, &reader);
      // If the reader is still null, the status becomes 1002 and the outcome 2, so the file is not
      // refused as a bad profile.
      icc_getprofilefileinfo(reader, &info, 128, desc);
      logfile_close(reader);
      rec->code = 0;
      if (info.status == 0) {
        Ptr block = NewPtrClear(kICCInfoSize);
        if (!block) {
          rec->outcome = 2;
          break;
        }
        info.stamp = rec->stamp;
        icc_packinfo(info, reinterpret_cast<uint8_t*>(block));
        rec->record = block;
        rec->outcome = 1;
        rec->fileNumberCopy = rec->fileNumber;
        rec->stampCopy = rec->stamp;
        rec->version = int32_t(info.version);
        std::memcpy(rec->description, desc, 128);
        std::memcpy(rec->description2, desc, 128);
      } else if (info.status > 2000) {
        rec->outcome = 3;
        rec->code = info.status;
      } else {
        rec->outcome = 2;
      }
      break;
    }
    case 2:
      if (rec->record) DisposePtr(static_cast<Ptr>(rec->record));
      rec->record = nullptr;
      rec->outcome = 1;
      break;
    case 3: {
      int32_t offset = 0;
      const uint16_t id = ad::adsdb_1567(rec->storage, 0, kICCInfoSize, &offset);
      if (id) {
        rec->recordId = id;
        // The offset is used at once, before anything else can change the storage block and move
        // the new item.
        std::memcpy(*rec->storage + offset, rec->record, kICCInfoSize);
        rec->outcome = 1;
      } else {
        rec->outcome = 2;
      }
      // The record is released even when it could not be stored, and the pointer is cleared so
      // that operation 2 can't free it again.
      if (rec->record) DisposePtr(static_cast<Ptr>(rec->record));
      rec->record = nullptr;
      break;
    }
    case 4:
      ad::adsdb_1569(rec->storage, uint16_t(rec->recordId));
      rec->outcome = 1;
      break;
    default: rec->outcome = 0; break;
  }
  return 0;
}

int32_t filedbcallback(void* rec) {
  icc_filedbproc(static_cast<filedbprocinforec*>(rec));
  return 0;
}

uint16_t icc_getfirstprofile() { return kLabProfile; }

// The walk runs through the Lab, XYZ and embedded ids, which are consecutive, and then through the
// database until 0 ends it. The embedded id is passed through even when no embedded profile is
// set.
uint16_t icc_getnextprofile(uint16_t id) {
  if (id == 0) return 0;
  if (id == kLabProfile || id == kXYZProfile) return uint16_t(id + 1);
  Handle db = Db();
  if (!db) return 0;
  return id == kEmbeddedProfile ? ad::adfiledb_713(db) : ad::adfiledb_714(db, id);
}

namespace {
// A class or space of 0 matches any value.
bool Matches(uint16_t id, OSType deviceClass, OSType space) {
  iccinforec r{};
  if (!icc_getprofileinfo(id, &r)) return false;
  return (!deviceClass || r.deviceClass == deviceClass) && (!space || r.colorSpace == space);
}
}  // namespace

uint16_t icc_getfirstprofilebytype(OSType deviceClass, OSType space) {
  for (uint16_t id = icc_getfirstprofile(); id; id = icc_getnextprofile(id))
    if (Matches(id, deviceClass, space)) return id;
  return 0;
}

uint16_t icc_getnextprofilebytype(uint16_t id, OSType deviceClass, OSType space) {
  iccinforec r{};
  // With no database open, a database id ends the search here.
  if (!icc_getprofileinfo(id, &r)) return 0;
  for (id = icc_getnextprofile(id); id; id = icc_getnextprofile(id))
    if (Matches(id, deviceClass, space)) return id;
  return 0;
}

// False means only that rec is null or no database is open. An id without a readable record still
// gives true with the fields zeroed, so callers have to look at the fields.
bool icc_getprofileinfo(uint16_t id, iccinforec* rec) {
  if (!rec) return false;
  if (id >= kLabProfile && id <= kEmbeddedProfile) {
    static const OSType kSpaces[] = {FourCC("Lab "), FourCC("XYZ "), FourCC("UNKN")};
    ad::admemory_1028(rec, kICCInfoSize);
    rec->deviceClass = FourCC("spac");
    // The table follows the order of the ids from kLabProfile on. The embedded profile's space is
    // given as unknown, not read from the profile.
    rec->colorSpace = rec->pcs = kSpaces[id - kLabProfile];
    rec->flags = kICCIncluded;
    rec->openRef = intx1id[id - kLabProfile];
    return true;
  }
  Handle db = Db();
  if (!db) return false;
  uint8_t bytes[kICCInfoSize] = {0};
  const int32_t ref = ad::adfiledb_715(db, id);
  if (!ref || ad::adfiledb_730(db, ref, kICCInfoSize, bytes)) std::memset(bytes, 0, sizeof bytes);
  icc_unpackinfo(bytes, rec);
  return true;
}

bool icc_setprofileinfo(uint16_t id, iccinforec* rec) {
  if (!rec) return false;
  if (id >= kLabProfile && id <= kEmbeddedProfile) {
    // Of a built-in profile only the open reference is kept; other changes to its record are lost.
    intx1id[id - kLabProfile] = rec->openRef;
    return true;
  }
  Handle db = Db();
  if (!db) return false;
  const int32_t ref = ad::adfiledb_715(db, id);
  if (!ref) {
    // Without a database entry there is nowhere to store the record, so the caller's copy is
    // cleared, its open reference included.
    ad::admemory_1028(rec, kICCInfoSize);
    return true;
  }
  uint8_t bytes[kICCInfoSize];
  icc_packinfo(*rec, bytes);
  ad::adfiledb_729(db, ref, kICCInfoSize, bytes);
  return true;
}

bool icc_getprofiledescription(uint16_t id, int32_t maxlen, uint8_t* out) {
  if (!out) return false;
  if (id >= kLabProfile && id <= kEmbeddedProfile) {
    // Writes the Pascal string int#0, int#1 or int#2, so out must hold at least six bytes.
    // icc_findprofilebydescription turns the same text back into the id.
    std::memcpy(out, "\005int#", 5);
    out[5] = uint8_t('0' + (id - kLabProfile));
    return true;
  }
  Handle db = Db();
  return db && ad::adfiledb_716(db, id, maxlen, out);
}

uint16_t icc_findprofilebydescription(ConstStr255Param description) {
  if (!description) return 0;
  if (description[0] == 5 && !std::memcmp(description + 1, "int#", 4)) {
    const uint8_t digit = description[5];
    return digit >= '0' && digit <= '2' ? uint16_t(kLabProfile + (digit - '0')) : 0;
  }
  Handle db = Db();
  return db ? ad::adfiledb_712(db, description) : 0;
}

// True means that the file was found. Built-in ids give false but still fill spec, with a name in
// the second listed folder, or for the embedded profile with that folder's path alone.
bool icc_getprofilelocation(uint16_t id, FSSpec* spec) {
  if (!spec) return false;
  Handle db = Db();
  if (!db) return false;
  uint8_t path[256] = {0};
  if (id >= kLabProfile && id <= kEmbeddedProfile) {
    const int32_t first = ad::adfiledb_700(db);
    const int32_t second = first ? ad::adfiledb_701(db, first) : 0;
    if (second) ad::adfiledb_704(db, second, nullptr, 256, path);
    static const char* const kNames[] = {"\010VarloLAB", "\010VarloXYZ"};
    if (id != kEmbeddedProfile) ad::adnumstr_1095(path, reinterpret_cast<const uint8_t*>(kNames[id - kLabProfile]));
    FSMakeFSSpec(0, 0, path, spec);
    return false;
  }
  const int32_t ref = ad::adfiledb_718(db, id);
  ad::adfiledb_722(db, ref, 1, 256, path);
  const bool ok = FSMakeFSSpec(0, 0, path, spec) == 0;
  // The reference is given back only after the path has been read through it.
  if (ref) ad::adfile_4985(ref);
  return ok;
}
