#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Files/RefNums.h"
#include "Memory/Blocks.h"
#include "carbonlite/ResourceFile.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"

namespace cl {
namespace {

struct ResFile;

struct Entry {
  rsrc::Item item;
  // Until first asked for, a resource's data stay in the file, where `span`
  // says (item.data is empty then).
  rsrc::Span span;
  bool inFile = false;
  bool changed = false;
  Handle handle = nullptr;  // loaded resource handle, owned by the file
  ResFile* file = nullptr;

  Entry() = default;
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
  ~Entry();
};

struct ResFile {
  int16_t ref = 0;
  std::string path;
  bool writable = false;
  bool changed = false;
  int fd = -1;  // the file as opened, which entries' data are read from
  std::vector<std::unique_ptr<Entry>> entries;  // sorted by (type, id)

  ResFile() = default;
  ResFile(const ResFile&) = delete;
  ResFile& operator=(const ResFile&) = delete;
  ~ResFile() {
    entries.clear();
    if (fd >= 0) ::close(fd);
  }
};

// Reads n bytes at `at` of fd into out; the error a short read gives.
OSErr ReadAt(int fd, uint64_t at, char* out, size_t n) {
  for (size_t done = 0; done < n;) {
    const ssize_t got = ::pread(fd, out + done, n - done, off_t(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ioErr;
    if (got == 0) return eofErr;  // the file was cut behind our back
    done += size_t(got);
  }
  return noErr;
}

// An entry's data into dest (of span.size bytes), from wherever they lie.
OSErr CopyData(const Entry* e, char* dest) {
  if (!e->inFile) {
    std::memcpy(dest, e->item.data.data(), e->item.data.size());
    return noErr;
  }
  return ReadAt(e->file->fd, e->span.at, dest, size_t(e->span.size));
}

size_t DataSize(const Entry* e) { return e->inFile ? size_t(e->span.size) : e->item.data.size(); }

// The entry's data as its own, as a file being written needs them.
OSErr OwnData(Entry* e) {
  if (!e->inFile) return noErr;
  std::string d(size_t(e->span.size), '\0');
  if (OSErr err = CopyData(e, d.data())) return err;
  e->item.data = std::move(d);
  e->inFile = false;
  return noErr;
}

OSErr gResErr = noErr;
uint32_t gClosed = 0;
// The entry behind each handle whose block has its resource bit set
// (defined before the chain, whose entries leave it as they go).
std::unordered_map<Handle, Entry*> gOwners;
std::vector<std::unique_ptr<ResFile>> gChain;  // in open order
int16_t gCurrent = -1;

OSErr Set(OSErr e) { return gResErr = e; }

ResFile* FileOf(int16_t ref) {
  for (auto& f : gChain)
    if (f->ref == ref) return f.get();
  return nullptr;
}

// The resource entry behind a handle, or null.
Entry* EntryOf(Handle h) {
  if (!h || !cl::IsResourceHandle(h)) return nullptr;
  auto at = gOwners.find(h);
  return at == gOwners.end() ? nullptr : at->second;
}

void Bind(Entry* e, Handle h) {
  cl::SetResourceHandle(h, true);
  gOwners[h] = e;
  e->handle = h;
}

void Unbind(Entry* e) {
  if (!e->handle) return;
  cl::SetResourceHandle(e->handle, false);
  gOwners.erase(e->handle);
  e->handle = nullptr;
}

// A closing file takes its resource handles with it.
Entry::~Entry() {
  if (Handle h = handle) {
    Unbind(this);
    DisposeHandle(h);
  }
}

Handle Load(Entry* e) {
  const size_t size = DataSize(e);
  if (e->handle) {
    if (!*e->handle) {  // emptied: read it again
      ReallocateHandle(e->handle, Size(size));
      if (MemError()) return Set(memFullErr), nullptr;
      if (OSErr err = CopyData(e, *e->handle)) return Set(err), nullptr;
    }
    Set(noErr);
    return e->handle;
  }
  Handle h = NewHandle(Size(size));
  if (!h) {
    Set(memFullErr);
    return nullptr;
  }
  if (OSErr err = CopyData(e, *h)) {
    DisposeHandle(h);
    Set(err);
    return nullptr;
  }
  Block* b = BlockOf(h);
  if (e->item.attributes & resLocked) b->locked = 1;
  if (e->item.attributes & resPurgeable) b->purgeable = 1;
  Bind(e, h);
  Set(noErr);
  return h;
}

Entry* Find(ResFile* f, ResType type, int16_t id) {
  for (auto& e : f->entries)
    if (e->item.type == type && e->item.id == id) return e.get();
  return nullptr;
}

Entry* FindNamed(ResFile* f, ResType type, ConstStr255Param name) {
  for (auto& e : f->entries) {
    if (e->item.type != type || !e->item.hasName) continue;
    Str255 n;
    PSet(n, e->item.name);
    if (EqualString(n, name, false, true)) return e.get();
  }
  return nullptr;
}

// The files GetResource searches, from the current one back to the first.
template <class F>
Handle SearchChain(F find) {
  auto it = std::find_if(gChain.begin(), gChain.end(), [](auto& f) { return f->ref == gCurrent; });
  if (it == gChain.end()) {
    Set(resFNotFound);
    return nullptr;
  }
  for (auto i = it + 1; i != gChain.begin();) {
    --i;
    if (Entry* e = find(i->get())) return Load(e);
  }
  Set(resNotFound);
  return nullptr;
}

// A resource file's map: its header, entries and names, read when it is
// opened; the resources' data of a file larger than the first read are read
// from the file (kept open) when they are asked for, as a plug-in's file is
// opened at every start-up and few of its resources are used.
class FileMap {
 public:
  bool Open(const std::string& path, OSErr& err) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
      err = errno == ENOENT || errno == ENOTDIR ? fnfErr : ioErr;
      return false;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
      err = ioErr;
      return false;
    }
    size_ = uint64_t(st.st_size);
    // The header says how much more the map takes; most maps fit the first read.
    head_.resize(size_t(std::min<uint64_t>(size_, kFirstRead)));
    err = ReadAt(fd_, 0, head_.data(), head_.size());
    if (err == noErr) {
      const uint64_t need = rsrc::MapBytes(head_, size_);
      if (need > head_.size()) {
        const size_t had = head_.size();
        head_.resize(size_t(need));
        err = ReadAt(fd_, had, head_.data() + had, head_.size() - had);
      }
    }
    return err == noErr;
  }
  ~FileMap() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileMap() = default;
  FileMap(const FileMap&) = delete;
  FileMap& operator=(const FileMap&) = delete;

  OSErr ReadAll() {
    const size_t had = head_.size();
    head_.resize(size_t(size_));
    return ReadAt(fd_, had, head_.data() + had, head_.size() - had);
  }
  std::string_view head() const { return head_; }
  uint64_t size() const { return size_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  static constexpr uint64_t kFirstRead = 16384;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string head_;
};

}  // namespace

// A resource handle disposed of as any other: its entry reads the resource
// afresh when next asked for it, rather than keep a handle that is gone.
void ForgetResource(Handle h) {
  if (Entry* e = EntryOf(h)) Unbind(e);
}

// Writes bytes to path through a temporary file beside it, renamed over the
// old file only when it is complete.
OSErr ReplaceFile(const std::string& path, std::string_view bytes) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string tmp = dir + "/.clrs-XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return errno == ENOSPC ? dskFulErr : ioErr;
  bool ok = true;
  for (size_t done = 0; ok && done < bytes.size();) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += size_t(n);
  }
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(tmp.c_str(), path.c_str()) == 0) return noErr;
  ::unlink(tmp.c_str());
  return ioErr;
}

namespace {

OSErr Write(ResFile* f) {
  if (!f->changed) return noErr;
  if (!f->writable) return wrPermErr;
  std::vector<rsrc::Item> items;
  items.reserve(f->entries.size());
  for (auto& e : f->entries) {
    if (e->changed && e->handle && *e->handle) {
      e->item.data.assign(*e->handle, size_t(cl::HandleSizeOf(e->handle)));
      e->inFile = false;
    }
    if (OSErr err = OwnData(e.get())) return err;
    items.push_back(e->item);
  }
  if (OSErr err = ReplaceFile(f->path, rsrc::Encode(std::move(items)))) return err;
  for (auto& e : f->entries) e->changed = false;
  f->changed = false;
  return noErr;
}

// Refuses a change to a resource of a file opened for reading.
bool Writable(Entry* e) {
  if (e->file->writable) return true;
  Set(wrPermErr);
  return false;
}

}  // namespace

void SetResError(OSErr e) { Set(e); }

int16_t OpenResFilePath(const std::string& path, SInt8 permission) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string key = real ? real : path;
  std::free(real);
  for (auto& f : gChain)
    if (f->path == key) {
      // A second write open answers the open file with opWrErr, as the
      // platform does: callers learn they must not close it.
      gCurrent = f->ref;
      Set(permission != fsRdPerm && f->writable ? opWrErr : noErr);
      return f->ref;
    }
  FileMap file;
  OSErr err = noErr;
  if (!file.Open(key, err)) {
    // A file shorter than its map names is as malformed as one whose map is wrong.
    Set(err == eofErr ? mapReadErr : err);
    return -1;
  }
  std::vector<rsrc::Item> items;
  std::vector<rsrc::Span> spans;
  bool decoded = rsrc::DecodeMap(file.head(), file.size(), items, spans);
  if (!decoded && file.head().size() < file.size()) {
    // Names past the map's usual end: the whole file, as Decode reads it.
    if ((err = file.ReadAll())) {
      Set(err == eofErr ? mapReadErr : err);
      return -1;
    }
    decoded = rsrc::DecodeMap(file.head(), file.size(), items, spans);
  }
  if (!decoded) {
    Set(mapReadErr);
    return -1;
  }
  auto f = std::make_unique<ResFile>();
  f->ref = NewRefNum();
  if (!f->ref) {
    Set(tmfoErr);
    return -1;
  }
  f->path = key;
  f->writable = permission != fsRdPerm;
  // A file read whole by the first read (a document's or a preference
  // file's fork) keeps its data and no descriptor.
  const bool whole = file.head().size() == file.size();
  f->entries.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    auto e = std::make_unique<Entry>();
    e->item = std::move(items[i]);
    if (whole) {
      e->item.data.assign(file.head().substr(size_t(spans[i].at), size_t(spans[i].size)));
    } else {
      e->span = spans[i];
      e->inFile = true;
    }
    e->file = f.get();
    f->entries.push_back(std::move(e));
  }
  if (!whole) f->fd = file.release();
  gCurrent = f->ref;
  gChain.push_back(std::move(f));
  Set(noErr);
  return gCurrent;
}

OSErr CreateResFilePath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return Set(dupFNErr);
  return Set(ReplaceFile(path, rsrc::Encode({})));
}

uint32_t ResourceFilesClosed() { return gClosed; }

}  // namespace cl

using cl::Entry;
using cl::ResFile;

OSErr ResError() { return cl::gResErr; }

int16_t CurResFile() {
  cl::Set(noErr);
  return cl::gCurrent;
}

void UseResFile(int16_t refNum) {
  if (!cl::FileOf(refNum)) {
    cl::Set(resFNotFound);
    return;
  }
  cl::gCurrent = refNum;
  cl::Set(noErr);
}

int16_t HomeResFile(Handle h) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return -1;
  }
  cl::Set(noErr);
  return e->file->ref;
}

void CloseResFile(int16_t refNum) {
  ResFile* f = cl::FileOf(refNum);
  if (!f) {
    cl::Set(resFNotFound);
    return;
  }
  OSErr err = f->writable ? cl::Write(f) : noErr;
  cl::FreeRefNum(f->ref);
  ++cl::gClosed;
  std::erase_if(cl::gChain, [&](auto& p) { return p.get() == f; });
  if (cl::gCurrent == refNum) cl::gCurrent = cl::gChain.empty() ? -1 : cl::gChain.back()->ref;
  cl::Set(err);
}

void UpdateResFile(int16_t refNum) {
  ResFile* f = cl::FileOf(refNum);
  cl::Set(f ? cl::Write(f) : resFNotFound);
}

Handle GetResource(ResType type, int16_t id) {
  return cl::SearchChain([&](ResFile* f) { return cl::Find(f, type, id); });
}

Handle GetNamedResource(ResType type, ConstStr255Param name) {
  return cl::SearchChain([&](ResFile* f) { return cl::FindNamed(f, type, name); });
}

Handle Get1Resource(ResType type, int16_t id) {
  ResFile* f = cl::FileOf(cl::gCurrent);
  if (!f) {
    cl::Set(resFNotFound);
    return nullptr;
  }
  if (Entry* e = cl::Find(f, type, id)) return cl::Load(e);
  cl::Set(resNotFound);
  return nullptr;
}

Handle Get1NamedResource(ResType type, ConstStr255Param name) {
  ResFile* f = cl::FileOf(cl::gCurrent);
  if (!f) {
    cl::Set(resFNotFound);
    return nullptr;
  }
  if (Entry* e = cl::FindNamed(f, type, name)) return cl::Load(e);
  cl::Set(resNotFound);
  return nullptr;
}

int16_t Count1Resources(ResType type) {
  ResFile* f = cl::FileOf(cl::gCurrent);
  cl::Set(f ? noErr : resFNotFound);
  if (!f) return 0;
  return int16_t(std::count_if(f->entries.begin(), f->entries.end(),
                               [&](auto& e) { return e->item.type == type; }));
}

Handle Get1IndResource(ResType type, int16_t index) {
  ResFile* f = cl::FileOf(cl::gCurrent);
  if (!f) {
    cl::Set(resFNotFound);
    return nullptr;
  }
  int16_t k = 0;
  for (auto& e : f->entries)
    if (e->item.type == type && ++k == index) return cl::Load(e.get());
  cl::Set(resNotFound);
  return nullptr;
}

int16_t Count1Types() {
  ResFile* f = cl::FileOf(cl::gCurrent);
  cl::Set(f ? noErr : resFNotFound);
  if (!f) return 0;
  int16_t n = 0;
  for (size_t i = 0; i < f->entries.size(); ++i)
    if (i == 0 || f->entries[i]->item.type != f->entries[i - 1]->item.type) ++n;
  return n;
}

void Get1IndType(ResType* type, int16_t index) {
  *type = 0;
  ResFile* f = cl::FileOf(cl::gCurrent);
  if (!f) {
    cl::Set(resFNotFound);
    return;
  }
  int16_t n = 0;
  for (size_t i = 0; i < f->entries.size(); ++i)
    if ((i == 0 || f->entries[i]->item.type != f->entries[i - 1]->item.type) && ++n == index) {
      *type = f->entries[i]->item.type;
      cl::Set(noErr);
      return;
    }
  cl::Set(resNotFound);
}

int16_t Unique1ID(ResType type) {
  ResFile* f = cl::FileOf(cl::gCurrent);
  cl::Set(f ? noErr : resFNotFound);
  int16_t id = 128;
  while (f && cl::Find(f, type, id)) ++id;
  return id;
}

void LoadResource(Handle h) {
  cl::Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  cl::Load(e);
}

void ReleaseResource(Handle h) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  // A changed resource stays until it is written, as its data lives only in
  // the handle.
  if (e->changed) {
    cl::Set(resAttrErr);
    return;
  }
  cl::Unbind(e);
  DisposeHandle(h);
  cl::Set(noErr);
}

void DetachResource(Handle h) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  if (e->changed) {
    cl::Set(resAttrErr);
    return;
  }
  cl::Unbind(e);
  cl::Set(noErr);
}

void AddResource(Handle data, ResType type, int16_t id, ConstStr255Param name) {
  ResFile* f = cl::FileOf(cl::gCurrent);
  if (!f) {
    cl::Set(resFNotFound);
    return;
  }
  if (!data || !*data || cl::EntryOf(data) || cl::Find(f, type, id)) {
    cl::Set(addResFailed);
    return;
  }
  if (!f->writable) {
    cl::Set(wrPermErr);
    return;
  }
  auto e = std::make_unique<Entry>();
  e->item.type = type;
  e->item.id = id;
  if (name && name[0]) {
    e->item.hasName = true;
    e->item.name = std::string(cl::PView(name));
  }
  e->changed = true;
  e->file = f;
  cl::Bind(e.get(), data);
  auto at = std::find_if(f->entries.begin(), f->entries.end(), [&](auto& x) {
    return x->item.type != type ? x->item.type > type : x->item.id > id;
  });
  f->entries.insert(at, std::move(e));
  f->changed = true;
  cl::Set(noErr);
}

void ChangedResource(Handle h) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  if (e->item.attributes & resProtected) {
    cl::Set(resAttrErr);
    return;
  }
  if (!cl::Writable(e)) return;
  e->changed = true;
  e->file->changed = true;
  cl::Set(noErr);
}

void WriteResource(Handle h) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  cl::Set(e->changed ? cl::Write(e->file) : noErr);
}

void RemoveResource(Handle h) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  if (e->item.attributes & resProtected) {
    cl::Set(rmvResFailed);
    return;
  }
  if (!cl::Writable(e)) return;
  ResFile* f = e->file;
  cl::Unbind(e);  // the handle is the caller's now
  std::erase_if(f->entries, [&](auto& p) { return p.get() == e; });
  f->changed = true;
  cl::Set(noErr);
}

void GetResInfo(Handle h, int16_t* id, ResType* type, Str255 name) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  if (id) *id = e->item.id;
  if (type) *type = e->item.type;
  if (name) cl::PSet(name, e->item.name);
  cl::Set(noErr);
}

void SetResInfo(Handle h, int16_t id, ConstStr255Param name) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  if (e->item.attributes & resProtected) {
    cl::Set(resAttrErr);
    return;
  }
  if (!cl::Writable(e)) return;
  ResFile* f = e->file;
  if (id != e->item.id && cl::Find(f, e->item.type, id)) {
    cl::Set(addResFailed);
    return;
  }
  e->item.id = id;
  if (name) {
    e->item.hasName = name[0] != 0;
    e->item.name = std::string(cl::PView(name));
  }
  std::stable_sort(f->entries.begin(), f->entries.end(), [](auto& a, auto& b) {
    return a->item.type != b->item.type ? a->item.type < b->item.type : a->item.id < b->item.id;
  });
  f->changed = true;
  cl::Set(noErr);
}

int16_t GetResAttrs(Handle h) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return 0;
  }
  cl::Set(noErr);
  return int16_t(e->item.attributes | (e->changed ? resChanged : 0));
}

// Takes effect on the file when it is next written; the handle's own state
// is left as it is.
void SetResAttrs(Handle h, int16_t attrs) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return;
  }
  if (!cl::Writable(e)) return;
  e->item.attributes = uint16_t(attrs) & cl::rsrc::kStoredAttributes;
  e->file->changed = true;
  cl::Set(noErr);
}

Size GetMaxResourceSize(Handle h) {
  Entry* e = cl::EntryOf(h);
  if (!e) {
    cl::Set(resNotFound);
    return -1;
  }
  cl::Set(noErr);
  return e->handle && *e->handle ? GetHandleSize(e->handle) : Size(cl::DataSize(e));
}

void GetIndString(Str255 out, int16_t id, int16_t index) {
  out[0] = 0;
  Handle h = GetResource(FourCC("STR#"), id);
  if (!h || !*h) return;
  const auto* p = reinterpret_cast<const uint8_t*>(*h);
  Size size = GetHandleSize(h);
  if (size < 2) return;
  int count = p[0] << 8 | p[1];
  if (index < 1 || index > count) return;
  Size at = 2;
  for (int k = 1; k < index; ++k) {
    if (at >= size) return;
    at += 1 + p[at];
  }
  if (at >= size || at + 1 + p[at] > size) return;
  std::memcpy(out, p + at, size_t(p[at]) + 1);
}
