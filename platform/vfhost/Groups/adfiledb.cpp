// The file-database group and the storage blocks its records live in.
//
// A database (by four-character code) is a stack of levels, each a full
// copy of the folder entries, the file selection, the accepted files and
// their storage block; a push copies the top, a pop keeps it (replacing the
// level below) or drops it. The bottom level is written to the host's
// preferences folder whenever it changes, so a database outlives a run.
// A new database has an empty bottom level and a working level on it.
//
// A scan walks the kind-1 folder entries (full HFS paths), selects files by
// Finder type or name suffix and calls the creator's examination code on
// its callback code: 1 then 3 for a new or changed file, 2 when the host
// discards an accepted record (its description is already a stored file's,
// and descriptions must find one file), 4 for a stored file that went away.
//
// The records live in a storage block (StorageBlocks.h).
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "StorageBlocks.h"
#include "glue/Records/FileDb.h"
#include "vfhost/FileDatabases.h"
#include "vfhost/HostFn.h"

namespace {

// The bytes are copied out, so the offset needs no alignment for T. The size is the caller's to
// check: Of compares the handle's length with that of an OSType before it reads here.
template <class T>
T At(Handle h, int32_t offset) {
  T v;
  std::memcpy(&v, *h + offset, sizeof v);
  return v;
}

Handle NewBlock() { return vfhost::sdb::NewBlock(FourCC("FDBR")); }

// An entry is known to callers by its number, not by its place in the list, so removing one leaves
// the others' numbers as they were.
struct Folder {
  int32_t entry = 0;
  int16_t kind = 0;
  std::string text;
};

// A scan recognises a file by its posix path. The hfs path is the folder entry's text plus the
// file name, and 721 cuts it again to find that entry. The item is the number of the file's record
// in the storage block of the same level.
struct File {
  std::string posix, hfs, description;
  int32_t stamp = 0;
  uint16_t item = 0;
};

// Both counters start at 1, which leaves 0 free to mean "none" in the answers of the calls below.
// The files are an ordered map because 713 and 714 walk them by rising id.
struct Level {
  std::vector<Folder> folders;
  int32_t nextEntry = 1;
  std::vector<OSType> types;
  std::vector<std::string> suffixes;
  std::map<uint16_t, File> files;
  uint16_t nextId = 1;
  Handle storage = nullptr;
  Level() = default;
  // The storage handle is copied apart from the other fields: HandToHand puts a handle to a fresh
  // copy of the bytes in its place. With a shared handle, edits on the working level would reach
  // the level below, and both destructors would dispose of the same block.
  Level(const Level& o)
      : folders(o.folders), nextEntry(o.nextEntry), types(o.types), suffixes(o.suffixes), files(o.files),
        nextId(o.nextId) {
    storage = o.storage;
    if (storage) HandToHand(&storage);
  }
  // A memberwise assignment would share the storage handle. Levels are replaced by moving their
  // unique_ptr instead, as 698 does.
  Level& operator=(const Level&) = delete;
  ~Level() {
    if (storage) DisposeHandle(storage);
  }
};

// The calls read and change the last level, while Save writes the first. The two are the same
// level only when nothing is pushed.
struct Database {
  OSType code = 0;
  Handle handle = nullptr;  // what the plug-in holds: the code
  int32_t callbackCode = 0;
  std::string owner;  // the plug-in that created or pushed it
  std::vector<std::unique_ptr<Level>> levels;
  // Needs at least one level. Start and Load add one before the database enters the map, and 698
  // refuses to pop the last.
  Level& top() { return *levels.back(); }
  ~Database() {
    if (handle) DisposeHandle(handle);
  }
};

// The databases sit behind unique_ptr, so a pointer from Find stays good while others are added to
// the map.
std::map<OSType, std::unique_ptr<Database>>& Databases() {
  static std::map<OSType, std::unique_ptr<Database>> dbs;
  return dbs;
}

// An empty answer means that the folder could not be found; Save then writes nothing and Load
// finds no database. The code goes into the name as eight hex digits, so its characters cannot
// upset the path: 'ABCD' gives 41424344.
std::string PreferencesPath(OSType code) {
  int16_t vRefNum = 0;
  int32_t dirID = 0;
  if (FindFolder(kOnSystemDisk, kPreferencesFolderType, false, &vRefNum, &dirID)) return {};
  FSSpec folder{};
  // An empty Pascal name makes the spec name the directory itself.
  if (FSMakeFSSpec(vRefNum, dirID, reinterpret_cast<const uint8_t*>("\0"), &folder)) return {};
  char name[64];
  std::snprintf(name, sizeof name, "/VarloFolian File Database %08X", unsigned(code));
  return cl::PosixPath(folder) + name;
}

// The stored form: big-endian words and length-prefixed byte strings.
struct Writer {
  std::string out;
  void u32(uint32_t v) {
    // The high byte goes first whatever the host's byte order: 0x01020304 is written as 01 02 03
    // 04.
    for (int s = 24; s >= 0; s -= 8) out.push_back(char(v >> s));
  }
  void str(const std::string& s) {
    u32(uint32_t(s.size()));
    out += s;
  }
};
// Once ok is false nothing sets it back, so a caller can read a run of fields and test it once at
// the end. The string is held by reference and must outlive the reader.
struct Reader {
  const std::string& in;
  size_t at = 0;
  bool ok = true;
  uint32_t u32() {
    if (at + 4 > in.size()) return ok = false, 0;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v = v << 8 | uint8_t(in[at++]);
    return v;
  }
  std::string str() {
    uint32_t n = u32();
    // The length is compared with the bytes left, so a huge count cannot overflow a sum. The
    // position never passes the end, which keeps the subtraction from wrapping.
    if (!ok || n > in.size() - at) return ok = false, std::string();
    std::string s = in.substr(at, n);
    at += n;
    return s;
  }
};

// Writes the bottom level, whatever is pushed above it. The order of the fields is a contract with
// Load, which has no field names to go by; a change here needs the same change there and another
// number than the 1 after the tag. The owner is not stored.
void Save(const Database& db) {
  const Level& l = *db.levels.front();
  Writer w;
  w.out = "VFDB";
  w.u32(1);
  w.u32(uint32_t(db.callbackCode));
  w.u32(uint32_t(l.nextEntry));
  w.u32(uint32_t(l.folders.size()));
  for (const Folder& f : l.folders) {
    w.u32(uint32_t(f.entry));
    // Going through uint16_t stops the sign from spreading: a kind of -1 is stored as 0000FFFF,
    // and Load's cast to int16_t gives -1 again.
    w.u32(uint32_t(uint16_t(f.kind)));
    w.str(f.text);
  }
  w.u32(uint32_t(l.types.size()));
  for (OSType t : l.types) w.u32(t);
  w.u32(uint32_t(l.suffixes.size()));
  for (const std::string& s : l.suffixes) w.str(s);
  w.u32(l.nextId);
  w.u32(uint32_t(l.files.size()));
  for (const auto& [id, f] : l.files) {
    w.u32(id);
    w.str(f.posix);
    w.str(f.hfs);
    w.str(f.description);
    w.u32(uint32_t(f.stamp));
    w.u32(f.item);
  }
  // Items one by one, so the file does not depend on the block's layout.
  Handle s = l.storage;
  const std::vector<int32_t> items = vfhost::sdb::Items(s);
  w.u32(vfhost::sdb::Valid(s) ? vfhost::sdb::NextId(s) : 1);
  w.u32(uint32_t(items.size()));
  for (int32_t at : items) {
    w.u32(vfhost::sdb::ItemId(s, at));
    w.u32(uint32_t(uint16_t(vfhost::sdb::ItemKind(s, at))));
    w.str(std::string(*s + at + vfhost::sdb::kItemHeader, size_t(vfhost::sdb::ItemLength(s, at))));
  }
  const std::string path = PreferencesPath(db.code);
  if (path.empty()) return;
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(w.out.data(), std::streamsize(w.out.size()));
}

// Answers nullptr when the file is absent, has another tag or number, or ends too soon; the
// database stays local until the end, so a half-read one never gets out. A loaded database has one
// level and an empty owner until 695 sets one.
std::unique_ptr<Database> Load(OSType code) {
  const std::string path = PreferencesPath(code);
  std::ifstream f(path, std::ios::binary);
  if (path.empty() || !f) return nullptr;
  const std::string in((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (in.compare(0, 4, "VFDB") != 0) return nullptr;
  Reader r{in, 4};
  if (r.u32() != 1) return nullptr;
  auto db = std::make_unique<Database>();
  db->code = code;
  db->callbackCode = int32_t(r.u32());
  auto l = std::make_unique<Level>();
  l->nextEntry = int32_t(r.u32());
  // The test of ok comes first, so a damaged count ends the loop at the first failed read instead
  // of running its full length. An entry half read by then is discarded with the rest by the last
  // check on ok.
  for (uint32_t n = r.u32(); r.ok && n--;) {
    Folder fo;
    fo.entry = int32_t(r.u32());
    fo.kind = int16_t(r.u32());
    fo.text = r.str();
    l->folders.push_back(fo);
  }
  for (uint32_t n = r.u32(); r.ok && n--;) l->types.push_back(r.u32());
  for (uint32_t n = r.u32(); r.ok && n--;) l->suffixes.push_back(r.str());
  l->nextId = uint16_t(r.u32());
  for (uint32_t n = r.u32(); r.ok && n--;) {
    uint16_t id = uint16_t(r.u32());
    File fi;
    fi.posix = r.str();
    fi.hfs = r.str();
    fi.description = r.str();
    fi.stamp = int32_t(r.u32());
    fi.item = uint16_t(r.u32());
    l->files[id] = fi;
  }
  // The level owns the block from here on, so the early returns below dispose of it through the
  // destructor.
  l->storage = NewBlock();
  if (!l->storage) return nullptr;
  vfhost::sdb::SetNextId(l->storage, r.u32());
  for (uint32_t n = r.u32(); r.ok && n--;) {
    uint16_t id = uint16_t(r.u32());
    int16_t kind = int16_t(r.u32());
    std::string bytes = r.str();
    if (r.ok && !vfhost::sdb::PutItem(l->storage, id, kind, bytes.data(), int32_t(bytes.size()))) return nullptr;
  }
  if (!r.ok) return nullptr;
  db->levels.push_back(std::move(l));
  // The handle is made anew at each load, so one handed out before the load is not accepted by Of.
  PtrToHand(&db->code, &db->handle, Size(sizeof db->code));
  return db;
}

// Looks in memory first, then in the preferences folder. A loaded database joins the map and later
// calls find it there; a miss is not remembered, so the next call tries the file again.
Database* Find(OSType code) {
  auto& dbs = Databases();
  auto it = dbs.find(code);
  if (it != dbs.end()) return it->second.get();
  std::unique_ptr<Database> db = Load(code);
  if (!db) return nullptr;
  return (dbs[code] = std::move(db)).get();
}

// The four bytes in the handle say which database to look up, but they are not enough: the handle
// must also be the very one the database holds. A copy with the same contents is refused.
Database* Of(Handle h) {
  if (!h || !*h || GetHandleSize(h) != Size(sizeof(OSType))) return nullptr;
  Database* db = Find(At<OSType>(h, 0));
  return db && db->handle == h ? db : nullptr;
}

// Saves when the level changed is the bottom one.
void Changed(Database& db) {
  // With a level pushed, a change stays in memory until 698 brings the stack back to one level.
  // Callers make their change first and call this last.
  if (db.levels.size() == 1) Save(db);
}

// The pointer leads into the folder vector and is good only until an entry is added or removed.
Folder* FolderOf(Database& db, int32_t entry) {
  for (Folder& f : db.top().folders)
    if (f.entry == entry) return &f;
  return nullptr;
}

// The length byte counts towards maxLength: 32 leaves room for 31 characters, and 1 writes just an
// empty string. Longer text is cut, and 255 is the most a length byte can state.
void SetP(uint8_t* out, int32_t maxLength, const std::string& s) {
  if (!out || maxLength < 1) return;
  const size_t n = std::min<size_t>({s.size(), size_t(maxLength - 1), 255});
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

// One match is enough, by type or by suffix. A file whose Finder information cannot be read can
// still match by suffix, and a level with neither types nor suffixes selects nothing.
bool Selected(const Level& l, const FSSpec& spec, const std::string& name) {
  FInfo info{};
  if (!FSpGetFInfo(&spec, &info) && std::find(l.types.begin(), l.types.end(), info.fdType) != l.types.end())
    return true;
  for (const std::string& suffix : l.suffixes) {
    // An empty suffix would match every name, and one longer than the name would make the
    // comparison run past its start.
    if (suffix.empty() || suffix.size() > name.size()) continue;
    // Compares backwards from the last character, ignoring case, so ".TXT" matches "notes.txt".
    // The casts to uint8_t are needed because tolower is undefined for negative values, which a
    // plain char can hold.
    if (std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(),
                   [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); }))
      return true;
  }
  return false;
}

// Folds the modification time and the size into 32 bits, the upper half being mixed into the lower
// so that its bits count too. The result has no order; Scan only tests whether it equals the
// stored one.
int32_t Stamp(const std::filesystem::path& p) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(p, ec).time_since_epoch().count();
  auto n = std::filesystem::file_size(p, ec);
  uint64_t v = uint64_t(t) * 0x9E3779B97F4A7C15ull ^ uint64_t(n);
  return int32_t(uint32_t(v ^ (v >> 32)));
}

// The answer is what the plug-in writes into rec.outcome, not what fire returns. The same record
// carries the question out and the results back.
int32_t Examine(Database& db, filedbprocinforec& rec) {
  // The plug-in's private code: only it registers there.
  vfhost::host().fire(db.callbackCode, &rec, vfhost::Fire::All, vfhost::host().plugin(db.owner));
  return rec.outcome;
}

// The plug-in is called while its record is still in the storage block and the file is still
// listed; the entry is erased afterwards. The outcome is not looked at, so the plug-in cannot keep
// the file.
void Forget(Database& db, uint16_t id) {
  Level& l = db.top();
  auto it = l.files.find(id);
  if (it == l.files.end()) return;
  filedbprocinforec rec{};
  rec.operation = 4;
  rec.storage = l.storage;
  // An id above 32767 turns negative here but keeps its 16 bits: 40000 is passed as -25536.
  rec.fileNumber = int16_t(id);
  rec.recordId = it->second.item;
  Examine(db, rec);
  l.files.erase(it);
}

// Works on the top level in two passes: first the folders are walked and new or changed files
// examined, then stored files that the walk did not meet are forgotten. It answers 0 even when a
// folder could not be reached.
int32_t Scan(Database& db) {
  Level& l = db.top();
  std::set<std::string> seen;
  // Walks a copy of the list, because the plug-in runs inside this loop and a call to 702 or 703
  // from there would change the vector under the iterator.
  for (const Folder& folder : std::vector<Folder>(l.folders)) {
    if (folder.kind != 1 || folder.text.empty()) continue;
    Str255 p;
    cl::PSet(p, folder.text);
    FSSpec spec{};
    // A folder that does not resolve is passed over. Its files are then not seen, so those stored
    // from it are forgotten in the second pass unless another entry reaches them.
    if (FSMakeFSSpec(0, 0, p, &spec)) continue;
    const std::string dir = cl::PosixPath(spec);
    std::error_code ec;
    // Paths are gathered before any is examined so that they can be sorted. The order of a
    // directory iterator is unspecified; sorting makes the ids, and the winner among files with
    // equal descriptions, repeatable.
    std::vector<std::filesystem::path> names;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
      if (e.is_regular_file() && e.path().filename().string()[0] != '.') names.push_back(e.path());
    std::sort(names.begin(), names.end());
    std::string hfsFolder = folder.text;
    // "Disk:Docs" and "Disk:Docs:" both become "Disk:Docs:". 721 completes an entry's text in the
    // same way to find it again.
    if (hfsFolder.back() != ':') hfsFolder += ':';
    for (const auto& path : names) {
      const std::string name = path.filename().string();
      FSSpec file{};
      if (cl::SpecFromPosix(path.string(), &file) || !Selected(l, file, name)) continue;
      // A file counts as seen once it is selected, before its stamp is compared or the plug-in
      // asked. Otherwise the unchanged files, which skip the rest of the loop, would be forgotten
      // in the second pass.
      seen.insert(path.string());
      const int32_t stamp = Stamp(path);
      uint16_t known = 0;
      for (const auto& [id, f] : l.files)
        if (f.posix == path.string()) known = id;
      if (known && l.files[known].stamp == stamp) continue;
      // A changed file is taken out and then treated as new: the plug-in gets code 4, then 1, and
      // an accepted file gets a new id. If the plug-in now declines it, the file is gone from the
      // database.
      if (known) Forget(db, known);
      // Ids end at 0xFFEF (65519), so the increment below cannot wrap round to 0.
      if (l.nextId > 0xFFEF) continue;
      filedbprocinforec rec{};
      rec.operation = 1;
      rec.fileNumber = int16_t(l.nextId);
      cl::PSet(rec.path, hfsFolder + name);
      rec.stamp = stamp;
      if (Examine(db, rec) != 1 || !rec.record) continue;
      // Copied out before the record goes to the plug-in a second time, which may write over it.
      const std::string description(cl::PView(rec.description));
      bool duplicate = false;
      for (const auto& [id, f] : l.files) duplicate |= f.description == description;
      rec.operation = duplicate ? 2 : 3;
      rec.storage = l.storage;
      // Cleared so that the 1 answered to the first call cannot pass for an answer to the second.
      rec.outcome = 0;
      // A duplicate is never stored, whatever the plug-in answers to code 2. The id is used up
      // just below, so a number offered for a refused file is offered again for the next one.
      if (Examine(db, rec) != 1 || duplicate) continue;
      File& f = l.files[l.nextId++];
      f.posix = path.string();
      f.hfs = hfsFolder + name;
      f.description = description;
      f.stamp = stamp;
      f.item = uint16_t(rec.recordId);
    }
  }
  // Ids are collected first because Forget erases from the map being walked.
  std::vector<uint16_t> gone;
  for (const auto& [id, f] : l.files)
    if (!seen.count(f.posix)) gone.push_back(id);
  for (uint16_t id : gone) Forget(db, id);
  Changed(db);
  return 0;
}

// Puts the database in the map with its one level but saves nothing; 696 does that. Callers must
// know that the code is free, since an entry already there would be replaced.
Database* Start(OSType code, int32_t callbackCode) {
  auto db = std::make_unique<Database>();
  db->code = code;
  db->callbackCode = callbackCode;
  auto l = std::make_unique<Level>();
  l->storage = NewBlock();
  if (!l->storage || PtrToHand(&db->code, &db->handle, Size(sizeof code))) return nullptr;
  db->levels.push_back(std::move(l));
  Database* d = db.get();
  Databases()[code] = std::move(db);
  return d;
}

}  // namespace

namespace vfhost {
// Drops the databases without saving. Levels still pushed are lost, and handles held by plug-ins
// are disposed of; the next Find reads the bottom level back from its file.
void ForgetFileDatabases() { Databases().clear(); }
}  // namespace vfhost

// Asking may itself load the database into memory.
VF_HOSTFN(adfiledb, 694)(OSType code) { return uint8_t(Find(code) != nullptr); }

// Pushes a working level, to be matched by a pop through 698. The callback code and owner belong
// to the whole database, not to the level, so a pop does not bring the earlier ones back.
VF_HOSTFN(adfiledb, 695)(OSType code, int32_t callbackCode, int32_t) {
  Database* db = Find(code);
  if (!db) return Handle(nullptr);
  db->callbackCode = callbackCode;
  if (vfhost::Plugin* p = vfhost::host().caller()) db->owner = p->name;
  db->levels.push_back(std::make_unique<Level>(db->top()));
  return db->handle;
}

// Refuses a code that already exists, be it in memory or only in the preferences folder.
VF_HOSTFN(adfiledb, 696)(OSType code, int32_t callbackCode, int32_t) {
  if (Find(code)) return Handle(nullptr);
  Database* db = Start(code, callbackCode);
  if (!db) return Handle(nullptr);
  if (vfhost::Plugin* p = vfhost::host().caller()) db->owner = p->name;
  // Saved while the empty bottom level is the only one, so the database exists on disk even if the
  // creator's level is dropped later.
  Save(*db);
  // Created with a working level on it, as a push makes one: the creator's
  // pop at take-down keeps or drops what it did.
  db->levels.push_back(std::make_unique<Level>(db->top()));
  return db->handle;
}

// Hands out the handle without pushing a level, so with nothing pushed, changes made through it
// are saved at once.
VF_HOSTFN(adfiledb, 697)(OSType code) {
  Database* db = Find(code);
  return db ? db->handle : Handle(nullptr);
}

// From levels A and B, keeping leaves B and dropping leaves A. Either way, if one level remains it
// is saved. The bottom level cannot be popped.
VF_HOSTFN(adfiledb, 698)(Handle h, uint8_t keep) {
  Database* db = Of(h);
  if (!db || db->levels.size() < 2) return int32_t(paramErr);
  std::unique_ptr<Level> top = std::move(db->levels.back());
  db->levels.pop_back();
  if (keep) db->levels.back() = std::move(top);
  Changed(*db);
  return 0;
}

VF_HOSTFN(adfiledb, 700)(Handle h) {
  Database* db = Of(h);
  return db && !db->top().folders.empty() ? db->top().folders.front().entry : 0;
}

VF_HOSTFN(adfiledb, 701)(Handle h, int32_t entry) {
  Database* db = Of(h);
  if (!db) return 0;
  auto& fs = db->top().folders;
  // Written as k + 1 < size because size - 1 would wrap on an empty list. The last entry and an
  // unknown one both answer 0, which ends a caller's walk.
  for (size_t k = 0; k + 1 < fs.size(); ++k)
    if (fs[k].entry == entry) return fs[k + 1].entry;
  return 0;
}

// The new entry has kind 0 and no text, so scans pass over it until 705 fills it in. The counter
// only rises within a level, so a removed entry's number does not come back there.
VF_HOSTFN(adfiledb, 702)(Handle h) {
  Database* db = Of(h);
  if (!db) return 0;
  Folder f;
  f.entry = db->top().nextEntry++;
  db->top().folders.push_back(f);
  Changed(*db);
  return f.entry;
}

// Files found through the entry stay stored until the next scan, which no longer meets them and
// forgets them.
VF_HOSTFN(adfiledb, 703)(Handle h, int32_t entry) {
  Database* db = Of(h);
  if (!db || !FolderOf(*db, entry)) return int32_t(paramErr);
  auto& fs = db->top().folders;
  fs.erase(std::remove_if(fs.begin(), fs.end(), [&](const Folder& f) { return f.entry == entry; }), fs.end());
  Changed(*db);
  return 0;
}

VF_HOSTFN(adfiledb, 704)(Handle h, int32_t entry, int16_t* kind, int32_t maxLength, uint8_t* text) {
  Database* db = Of(h);
  Folder* f = db ? FolderOf(*db, entry) : nullptr;
  if (!f) return int32_t(paramErr);
  if (kind) *kind = f->kind;
  SetP(text, maxLength, f->text);
  return 0;
}

// A null text is stored as an empty one, and a scan skips such an entry.
VF_HOSTFN(adfiledb, 705)(Handle h, int32_t entry, int16_t kind, const uint8_t* text) {
  Database* db = Of(h);
  Folder* f = db ? FolderOf(*db, entry) : nullptr;
  if (!f) return int32_t(paramErr);
  f->kind = kind;
  f->text = text ? std::string(cl::PView(text)) : std::string();
  Changed(*db);
  return 0;
}

// A type already listed is not added twice and still answers 0. The selection takes effect at the
// next scan.
VF_HOSTFN(adfiledb, 706)(Handle h, int32_t, OSType type) {
  Database* db = Of(h);
  if (!db) return int32_t(paramErr);
  auto& ts = db->top().types;
  if (std::find(ts.begin(), ts.end(), type) == ts.end()) ts.push_back(type);
  Changed(*db);
  return 0;
}

VF_HOSTFN(adfiledb, 707)(Handle h, const uint8_t* suffix) {
  Database* db = Of(h);
  if (!db || !suffix) return int32_t(paramErr);
  std::string s(cl::PView(suffix));
  auto& ss = db->top().suffixes;
  // This test minds case while Selected does not, so ".txt" and ".TXT" are both kept but select
  // the same files.
  if (std::find(ss.begin(), ss.end(), s) == ss.end()) ss.push_back(s);
  Changed(*db);
  return 0;
}

VF_HOSTFN(adfiledb, 711)(Handle h, int32_t) {
  Database* db = Of(h);
  return db ? Scan(*db) : int32_t(paramErr);
}

// The stored description is turned into a Pascal string for CompareString, which answers 0 for
// equal strings. The lowest matching id is returned, or 0 for none.
VF_HOSTFN(adfiledb, 712)(Handle h, const uint8_t* description) {
  Database* db = Of(h);
  if (!db || !description) return uint16_t(0);
  Str255 name;
  for (const auto& [id, f] : db->top().files) {
    cl::PSet(name, f.description);
    if (!CompareString(description, name, nullptr)) return id;
  }
  return uint16_t(0);
}

VF_HOSTFN(adfiledb, 713)(Handle h) {
  Database* db = Of(h);
  return db && !db->top().files.empty() ? db->top().files.begin()->first : uint16_t(0);
}

VF_HOSTFN(adfiledb, 714)(Handle h, uint16_t id) {
  Database* db = Of(h);
  if (!db) return uint16_t(0);
  // Looks for the first id above the given one, which need not exist any more. With files 2, 5 and
  // 9, asking after 3 gives 5 and asking after 9 gives 0.
  auto it = db->top().files.upper_bound(id);
  return it == db->top().files.end() ? uint16_t(0) : it->first;
}

VF_HOSTFN(adfiledb, 715)(Handle h, uint16_t id) {
  Database* db = Of(h);
  if (!db) return 0;
  auto it = db->top().files.find(id);
  return it == db->top().files.end() ? 0 : int32_t(it->second.item);
}

VF_HOSTFN(adfiledb, 716)(Handle h, uint16_t id, int32_t maxLength, uint8_t* text) {
  Database* db = Of(h);
  if (!db || !text) return uint8_t(0);
  auto it = db->top().files.find(id);
  if (it == db->top().files.end()) return uint8_t(0);
  SetP(text, maxLength, it->second.description);
  return uint8_t(1);
}

// Makes the file reference by calling the host's own adfile function 4983 directly. An unknown id,
// a path that does not resolve and a failed call all answer 0.
VF_HOSTFN(adfiledb, 718)(Handle h, uint16_t id) {
  Database* db = Of(h);
  if (!db) return 0;
  auto it = db->top().files.find(id);
  FSSpec spec{};
  if (it == db->top().files.end() || cl::SpecFromPosix(it->second.posix, &spec)) return 0;
  using Make = ad::HostFn<ad::G_adfile, 4983>::Type;
  int32_t ref = 0;
  auto make = reinterpret_cast<Make>(vfhost::host().implementation(ad::G_adfile, 4983));
  return make && !make(spec.vRefNum, spec.parID, spec.name, 0, 0, 0, &ref) ? ref : 0;
}

VF_HOSTFN(adfiledb, 722)(Handle h, int32_t fileRef, int16_t full, int32_t maxLength, uint8_t* path) {
  Database* db = Of(h);
  using SpecOf = ad::HostFn<ad::G_adfile, 4993>::Type;
  auto specOf = reinterpret_cast<SpecOf>(vfhost::host().implementation(ad::G_adfile, 4993));
  FSSpec spec{};
  // The order matters: specOf is tested for null before it is called, and the spec is used only
  // after it answered 0.
  if (!db || !specOf || specOf(fileRef, &spec)) return int32_t(fnfErr);
  const std::string posix = cl::PosixPath(spec);
  for (const auto& [id, f] : db->top().files)
    if (f.posix == posix) {
      // For "Disk:Docs:a.txt" the short form is "a.txt", the part after the last colon.
      SetP(path, maxLength, full ? f.hfs : f.hfs.substr(f.hfs.rfind(':') + 1));
      return 0;
    }
  return int32_t(fnfErr);
}

// The folder entry a scan found the referenced file in.
VF_HOSTFN(adfiledb, 721)(Handle h, int32_t fileRef) {
  Database* db = Of(h);
  using SpecOf = ad::HostFn<ad::G_adfile, 4993>::Type;
  auto specOf = reinterpret_cast<SpecOf>(vfhost::host().implementation(ad::G_adfile, 4993));
  FSSpec spec{};
  if (!db || !specOf || specOf(fileRef, &spec)) return 0;
  const std::string posix = cl::PosixPath(spec);
  for (const auto& [id, f] : db->top().files) {
    if (f.posix != posix) continue;
    // Keeps the last colon, so "Disk:Docs:a.txt" gives "Disk:Docs:". If the entry's text was
    // changed after the scan, nothing matches and the answer is 0.
    const std::string folder = f.hfs.substr(0, f.hfs.rfind(':') + 1);
    for (const Folder& fo : db->top().folders) {
      std::string text = fo.text;
      if (!text.empty() && text.back() != ':') text += ':';
      if (fo.kind == 1 && text == folder) return fo.entry;
    }
  }
  return 0;
}

namespace {
// Answers where the record's bytes start, past the item header, or -1. A length shorter than the
// item is accepted, a longer one is not. It is an offset and not a pointer because a handle's
// block can move; callers add it to the dereferenced handle as they copy.
int32_t RecordAt(Database* db, int32_t recordRef, int32_t length) {
  if (!db || length < 0) return -1;
  Handle s = db->top().storage;
  const int32_t at = vfhost::sdb::FindItem(s, uint16_t(recordRef));
  return at >= 0 && vfhost::sdb::ItemLength(s, at) >= length ? at + vfhost::sdb::kItemHeader : -1;
}
}  // namespace

// Overwrites the first length bytes in place; the item keeps its size and the bytes beyond stay as
// they were.
VF_HOSTFN(adfiledb, 729)(Handle h, int32_t recordRef, int32_t length, const void* record) {
  Database* db = Of(h);
  const int32_t at = RecordAt(db, recordRef, length);
  if (at < 0 || !record) return int32_t(paramErr);
  std::memcpy(*db->top().storage + at, record, size_t(length));
  Changed(*db);
  return 0;
}

VF_HOSTFN(adfiledb, 730)(Handle h, int32_t recordRef, int32_t length, void* record) {
  Database* db = Of(h);
  const int32_t at = RecordAt(db, recordRef, length);
  if (at < 0 || !record) return int32_t(paramErr);
  std::memcpy(record, *db->top().storage + at, size_t(length));
  return 0;
}
