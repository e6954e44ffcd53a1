// The storage and stream objects and the library's five functions. A
// storage keeps its streams in memory: a file opened is read and checked
// whole, a file created is written whole at Commit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "olestorage/CompoundFile.h"
#include "olestorage/OleStorage.h"

namespace ole {
namespace {

// Masks that cut the access bits and the sharing bits out of a mode word.
constexpr uint32_t kAccess = 0x3;
constexpr uint32_t kShare = 0x70;
constexpr uint64_t kMaxFileSize = uint64_t(1) << 33;

// One stream as the storage keeps it. The open flag allows one StreamImpl at a time: its
// constructor sets it, its last Release clears it, and CreateStream and OpenStream refuse a node
// that has it set.
struct Node {
  Stream s;
  bool open = false;
};

// What a storage and its streams share; streams outlive a released
// storage as reverted.
struct Docfile {
  std::vector<std::shared_ptr<Node>> nodes;
  // Set only by StgCreateDocfileMac, together with a valid fd. Flush relies on that pairing, so
  // test writable before calling it.
  bool writable = false;
  bool transacted = false;
  // Cleared when the storage goes; from then on every stream call but Release answers
  // STG_E_REVERTED.
  bool alive = true;
  bool dirty = false;
  int fd = -1;

  // Closes the descriptor when no storage object came to own it, as when StgCreateDocfileMac fails
  // late. StorageImpl::Release closes it sooner and sets fd to -1, which keeps this from closing
  // it twice.
  ~Docfile() {
    if (fd >= 0) ::close(fd);
  }

  // Linear search under CompareNames, so case does not count: "DATA" finds "Data". Null means no
  // such stream.
  std::shared_ptr<Node> Find(const std::u16string& name) const {
    for (const auto& n : nodes)
      if (CompareNames(n->s.name, name) == 0) return n;
    return nullptr;
  }

  // Builds the full image in memory, then overwrites the file in place from offset 0. If the build
  // runs out of memory the file is not touched, and dirty is cleared only after the last step
  // succeeds.
  HRESULT Flush() {
    std::vector<const Stream*> list;
    for (const auto& n : nodes) list.push_back(&n->s);
    std::vector<uint8_t> bytes;
    try {
      bytes = WriteCompoundFile(list);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    size_t done = 0;
    while (done < bytes.size()) {
      // pwrite may take fewer bytes than offered, so the loop goes on from done: with 2048 of 2560
      // bytes written, the next call writes 512 at offset 2048.
      ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return errno == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
      done += size_t(w);
    }
    // An earlier image may have been longer; its tail is cut off here so that the file ends where
    // the new image does.
    if (::ftruncate(fd, off_t(bytes.size())) != 0) return STG_E_WRITEFAULT;
    dirty = false;
    return S_OK;
  }
};

// The sharing bits form one value, not separate flags, hence the comparison with each value as a
// whole. Leaving them out is accepted too.
bool ValidShare(uint32_t mode) {
  uint32_t share = mode & kShare;
  return share == 0 || share == STGM_SHARE_EXCLUSIVE || share == STGM_SHARE_DENY_WRITE ||
         share == STGM_SHARE_DENY_READ || share == STGM_SHARE_DENY_NONE;
}

// A handle with its own position on a node's bytes. It shares ownership of the Docfile and the
// node, so both stay valid for calls made after the storage is released.
class StreamImpl final : public IStream {
 public:
  StreamImpl(std::shared_ptr<Docfile> doc, std::shared_ptr<Node> node, bool writable)
      : doc_(std::move(doc)), node_(std::move(node)), writable_(writable) {
    node_->open = true;
  }

  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) {
      node_->open = false;
      delete this;
    }
    return left;
  }

  HRESULT Read(void* buffer, uint32_t count, uint32_t* read) override {
    if (read) *read = 0;
    if (!doc_->alive) return STG_E_REVERTED;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    const std::vector<uint8_t>& d = node_->s.data;
    // Seek may leave pos_ past the end; the comparison keeps the subtraction from wrapping and
    // gives 0 bytes to read.
    uint64_t have = pos_ < d.size() ? d.size() - pos_ : 0;
    uint32_t n = uint32_t(std::min<uint64_t>(have, count));
    if (n) std::memcpy(buffer, d.data() + pos_, n);
    pos_ += n;
    if (read) *read = n;
    // A short read is an error only for a caller that gave no read pointer and so could not learn
    // of it. With 10 bytes, position 6 and count 8, 4 bytes are copied and the position becomes 10
    // either way; the result is S_OK with the pointer and STG_E_READFAULT without.
    return n == count || read ? S_OK : STG_E_READFAULT;
  }

  HRESULT Write(const void* buffer, uint32_t count, uint32_t* written) override {
    if (written) *written = 0;
    if (!doc_->alive) return STG_E_REVERTED;
    if (!writable_) return STG_E_ACCESSDENIED;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    // pos_ is 64 bits wide and never above kMaxStreamSize, so adding a 32-bit count cannot wrap.
    if (pos_ + count > kMaxStreamSize) return STG_E_MEDIUMFULL;
    std::vector<uint8_t>& d = node_->s.data;
    try {
      // Fills a gap left by Seek with zeros: 4 bytes of data, position 10 and count 2 give 12
      // bytes, of which 4 to 9 are zero. pos_ moves only afterwards, so running out of memory
      // changes nothing.
      if (d.size() < pos_ + count) d.resize(size_t(pos_ + count), 0);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    if (count) std::memcpy(d.data() + pos_, buffer, count);
    pos_ += count;
    doc_->dirty = true;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position) override {
    if (!doc_->alive) return STG_E_REVERTED;
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = int64_t(pos_); break;
      case STREAM_SEEK_END: base = int64_t(node_->s.data.size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // Bounding move first keeps base + move within int64_t. A size of 100 with STREAM_SEEK_END and
    // -30 gives 70; a target past the end is allowed and adds no bytes until a Write.
    if (move > int64_t(kMaxStreamSize) || move < -int64_t(kMaxStreamSize)) return STG_E_INVALIDFUNCTION;
    int64_t to = base + move;
    if (to < 0 || to > int64_t(kMaxStreamSize)) return STG_E_INVALIDFUNCTION;
    pos_ = uint64_t(to);
    if (position) *position = pos_;
    return S_OK;
  }

  // A stream's changes belong to its storage at once; its Commit checks
  // only that the storage is still there.
  HRESULT Commit(uint32_t) override { return doc_->alive ? S_OK : STG_E_REVERTED; }

 private:
  // Private, so a handle can end only through Release.
  ~StreamImpl() override = default;

  std::shared_ptr<Docfile> doc_;
  std::shared_ptr<Node> node_;
  bool writable_;
  uint64_t pos_ = 0;
  uint32_t refs_ = 1;
};

class StorageImpl final : public IStorage {
 public:
  explicit StorageImpl(std::shared_ptr<Docfile> doc) : doc_(std::move(doc)) {}

  uint32_t Release() override {
    uint32_t left = --refs_;
    if (left == 0) {
      // The flush writes through fd, so it must come before the close. A transacted storage skips
      // it, and changes made since the last Commit are dropped.
      if (doc_->writable && !doc_->transacted && doc_->dirty) doc_->Flush();
      doc_->alive = false;
      if (doc_->fd >= 0) ::close(doc_->fd);
      doc_->fd = -1;
      delete this;
    }
    return left;
  }

  HRESULT CreateStream(const char* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                       IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    if ((mode & ~(kAccess | kShare | STGM_CREATE)) || (mode & kShare) != STGM_SHARE_EXCLUSIVE ||
        ((mode & kAccess) != STGM_WRITE && (mode & kAccess) != STGM_READWRITE))
      return STG_E_INVALIDFLAG;
    std::u16string n;
    if (!NameFromRoman(name, n)) return STG_E_INVALIDNAME;
    if (!doc_->writable) return STG_E_ACCESSDENIED;
    try {
      std::shared_ptr<Node> node = doc_->Find(n);
      if (node) {
        // An existing stream is taken over only with STGM_CREATE and while no handle is open on
        // it. Its node is emptied and reused, so the first spelling stays: creating "DATA" over
        // "Data" leaves "Data".
        if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
        if (node->open) return STG_E_ACCESSDENIED;
        node->s.data.clear();
        node->s.data.shrink_to_fit();
      } else {
        node = std::make_shared<Node>();
        node->s.name = n;
        doc_->nodes.push_back(node);
      }
      doc_->dirty = true;
      *stream = new StreamImpl(doc_, node, true);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
  }

  HRESULT OpenStream(const char* name, void* reserved1, uint32_t mode, uint32_t reserved2,
                     IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (reserved1 || reserved2) return STG_E_INVALIDPARAMETER;
    if ((mode & ~(kAccess | kShare)) || (mode & kShare) != STGM_SHARE_EXCLUSIVE || (mode & kAccess) == kAccess)
      return STG_E_INVALIDFLAG;
    std::u16string n;
    if (!NameFromRoman(name, n)) return STG_E_INVALIDNAME;
    // A writable storage may give out a read-only handle; a read-only storage refuses a writable
    // one.
    bool write = (mode & kAccess) != STGM_READ;
    if (write && !doc_->writable) return STG_E_ACCESSDENIED;
    std::shared_ptr<Node> node = doc_->Find(n);
    if (!node) return STG_E_FILENOTFOUND;
    if (node->open) return STG_E_ACCESSDENIED;
    try {
      *stream = new StreamImpl(doc_, node, write);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    return S_OK;
  }

  // Writes the whole file whether or not dirty is set, transacted or not. A read-only storage has
  // no descriptor and nothing to write, so it just succeeds.
  HRESULT Commit(uint32_t) override { return doc_->writable ? doc_->Flush() : S_OK; }

 private:
  ~StorageImpl() override = default;

  std::shared_ptr<Docfile> doc_;
  uint32_t refs_ = 1;
};

HRESULT FromErrno(int e) {
  switch (e) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EROFS: return STG_E_ACCESSDENIED;
    case ENOMEM: return STG_E_INSUFFICIENTMEMORY;
    default: return STG_E_READFAULT;
  }
}

// A POSIX path as it is, or a full HFS path on a mounted volume.
HRESULT Resolve(const char* path, std::string& posix) {
  if (!path || !*path) return STG_E_INVALIDNAME;
  if (path[0] == '/') {
    posix = path;
    return S_OK;
  }
  size_t n = std::strlen(path);
  // A Str255 keeps its length in one byte, so 255 is the longest path it can hold.
  if (n > 255) return STG_E_PATHNOTFOUND;
  Str255 p;
  cl::PSet(p, std::string_view(path, n));
  FSSpec spec;
  OSErr e = FSMakeFSSpec(0, 0, p, &spec);
  if (e == fnfErr) return STG_E_FILENOTFOUND;
  if (e != noErr) return STG_E_PATHNOTFOUND;
  posix = cl::PosixPath(spec);
  return S_OK;
}

// The first bytes (up to want) of a regular file.
HRESULT ReadFile(const std::string& path, size_t want, std::vector<uint8_t>& out) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  struct stat st;
  // Tested on the open descriptor, so the file checked is the file read. A directory can be opened
  // for reading and is turned away here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return STG_E_ACCESSDENIED;
  }
  HRESULT r = S_OK;
  // Files are read whole: beyond what 32-bit stream sizes can fill, give up
  // before allocating.
  if (uint64_t(st.st_size) > kMaxFileSize && want > kMaxFileSize) {
    ::close(fd);
    return STG_E_INSUFFICIENTMEMORY;
  }
  try {
    // want is a ceiling: a 300-byte file with want 512 gives 300 bytes.
    out.resize(std::min<uint64_t>(uint64_t(st.st_size), want));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t got = ::pread(fd, out.data() + done, out.size() - done, off_t(done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        r = STG_E_READFAULT;
        break;
      }
      // The file has become shorter since fstat; the resize below keeps just what was read.
      if (got == 0) break;
      done += size_t(got);
    }
    out.resize(done);
  } catch (const std::bad_alloc&) {
    r = STG_E_INSUFFICIENTMEMORY;
  }
  ::close(fd);
  return r;
}

// Counts CoInitialize calls not yet balanced by CoUninitialize. The storage functions do not look
// at it.
std::atomic<int> gInitialized{0};

}  // namespace
}  // namespace ole

using namespace ole;

OLE_API HRESULT CoInitialize(void*) { return gInitialized++ == 0 ? S_OK : S_FALSE; }

OLE_API void CoUninitialize() {
  int v = gInitialized.load();
  // Surplus calls must not take the count below 0. A failed exchange reloads v, so the test
  // against 0 is repeated on the current count.
  while (v > 0 && !gInitialized.compare_exchange_weak(v, v - 1)) {
  }
}

OLE_API HRESULT StgIsStorageFile(const char* path) {
  std::string posix;
  if (HRESULT r = Resolve(path, posix)) return r;
  std::vector<uint8_t> head;
  if (HRESULT r = ReadFile(posix, kSectorSize, head)) return r;
  static const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  // Only length and signature are compared, so S_OK does not promise that StgOpenStorage will
  // accept the file. A file shorter than a sector gives S_FALSE, not an error.
  return head.size() == kSectorSize && std::memcmp(head.data(), sig, 8) == 0 ? S_OK : S_FALSE;
}

OLE_API HRESULT StgOpenStorage(const char* path, IStorage* priority, uint32_t mode, char** exclude,
                               uint32_t reserved, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (priority || exclude || reserved) return STG_E_INVALIDPARAMETER;
  // Only reading is offered for a file that is there.
  if ((mode & ~(kAccess | kShare | STGM_PRIORITY | STGM_TRANSACTED)) || (mode & kAccess) != STGM_READ ||
      !ValidShare(mode))
    return STG_E_INVALIDFLAG;
  std::string posix;
  if (HRESULT r = Resolve(path, posix)) return r;
  try {
    std::vector<uint8_t> bytes;
    if (HRESULT r = ReadFile(posix, SIZE_MAX, bytes)) return r;
    std::vector<Stream> streams;
    if (HRESULT r = ReadCompoundFile(bytes, streams)) return r;
    bytes = {};
    // The defaults stay: not writable and no descriptor. This storage works from memory alone, and
    // its Commit and Release write nothing.
    auto doc = std::make_shared<Docfile>();
    for (Stream& s : streams) {
      auto node = std::make_shared<Node>();
      node->s = std::move(s);
      doc->nodes.push_back(std::move(node));
    }
    *storage = new StorageImpl(doc);
  } catch (const std::bad_alloc&) {
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}

OLE_API HRESULT StgCreateDocfileMac(const char* name, int16_t vRefNum, int32_t dirID, uint32_t creator,
                                    uint32_t type, uint32_t mode, uint32_t reserved, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (reserved) return STG_E_INVALIDPARAMETER;
  if ((mode & ~(kAccess | kShare | STGM_CREATE | STGM_TRANSACTED)) ||
      ((mode & kAccess) != STGM_WRITE && (mode & kAccess) != STGM_READWRITE) || !ValidShare(mode))
    return STG_E_INVALIDFLAG;
  size_t n = name ? std::strlen(name) : 0;
  // The name is a single one within dirID, so a colon, the HFS path separator, is refused.
  if (n == 0 || n > 63 || std::strchr(name, ':')) return STG_E_INVALIDNAME;
  Str255 pname;
  cl::PSet(pname, std::string_view(name, n));
  FSSpec spec;
  OSErr e = FSMakeFSSpec(vRefNum, dirID, pname, &spec);
  // noErr means the file exists; fnfErr is the normal answer for a new one.
  if (e == noErr && !(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
  if (e != noErr && e != fnfErr) return STG_E_PATHNOTFOUND;
  std::string posix = cl::PosixPath(spec);
  // Never through a link planted where the file goes.
  int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | ((mode & STGM_CREATE) ? O_TRUNC : O_EXCL);
  // Without STGM_CREATE, O_EXCL makes the open fail if a file has appeared since the check above.
  int fd = ::open(posix.c_str(), flags, 0666);
  if (fd < 0) return errno == EEXIST ? STG_E_FILEALREADYEXISTS : FromErrno(errno);
  try {
    auto doc = std::make_shared<Docfile>();
    doc->fd = fd;
    // The Docfile owns the descriptor from here, and its destructor closes it on the early returns
    // below. The -1 keeps the catch block from closing it again.
    fd = -1;
    doc->writable = true;
    doc->transacted = (mode & STGM_TRANSACTED) != 0;
    // The new file is an empty compound file from the start.
    if (HRESULT r = doc->Flush()) {
      ::unlink(posix.c_str());
      return r;
    }
    FInfo info{};
    FSpGetFInfo(&spec, &info);
    info.fdType = type;
    info.fdCreator = creator;
    if (FSpSetFInfo(&spec, &info) != noErr) {
      ::unlink(posix.c_str());
      return STG_E_ACCESSDENIED;
    }
    *storage = new StorageImpl(doc);
  } catch (const std::bad_alloc&) {
    if (fd >= 0) ::close(fd);
    ::unlink(posix.c_str());
    return STG_E_INSUFFICIENTMEMORY;
  }
  return S_OK;
}
