/*
 * Keeps one process-wide table from reference numbers to open forks and carries out the file calls
 * on the POSIX descriptors stored there. Opening resolves the name, checks for competing writers,
 * and only then takes a descriptor and a number. Later calls look the number up again and answer
 * rfNumErr when it is not in the table. Closing removes the entry before giving the number back.
 */
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "Files/FileSystem.h"
#include "Files/RefNums.h"

namespace cl::fs {
namespace {

struct OpenFork {
  int fd;
  std::string path;
  std::string file;  // the data fork's path, which names the file for either fork
  bool write;
  bool shared;
  // The position lives here, not in the descriptor: reads and writes pass it to pread and pwrite
  // and advance it themselves.
  int64_t mark;
  bool plain = false;  // a resource fork of a plain volume's file
};

// Never destroyed: exit handlers (a host quitting at exit) still close
// files after static destruction has begun.
std::map<int16_t, OpenFork>& Forks() {
  static auto* forks = new std::map<int16_t, OpenFork>;
  return *forks;
}

// The pointer stays good while other forks open and close, since map entries don't move, but not
// past FSClose of this number.
OpenFork* ForkOf(int16_t ref) {
  auto it = Forks().find(ref);
  return it == Forks().end() ? nullptr : &it->second;
}

OSErr Open(const Node& n, const std::string& path, SInt8 permission, int16_t* refNum) {
  // On a locked volume fsCurPerm falls back to reading, while any other permission except fsRdPerm
  // fails with vLckdErr.
  bool wantWrite = permission != fsRdPerm && !(permission == fsCurPerm && n.vol->locked);
  if (wantWrite && n.vol->locked) return vLckdErr;
  bool shared = permission == fsRdWrShPerm;
  // Only writers compete: a second one is refused unless both asked for fsRdWrShPerm. The number
  // handed back with opWrErr belongs to the fork already open, so closing it would close that one.
  if (wantWrite)
    for (auto& [ref, f] : Forks())
      if (f.path == path && f.write && !(shared && f.shared)) {
        *refNum = ref;
        return opWrErr;
      }
  int fd = ::open(path.c_str(), (wantWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? fnfErr : errno == EMFILE ? tmfoErr : ioErr;
  int16_t ref = NewRefNum();
  // The descriptor isn't in the table yet, so nothing else would close it.
  if (!ref) {
    ::close(fd);
    return tmfoErr;
  }
  Forks()[ref] = {fd, path, n.abs(), wantWrite, shared, 0, n.vol->plain && path != n.abs()};
  *refNum = ref;
  return noErr;
}

int64_t SizeOf(const OpenFork& f) {
  struct stat st;
  return ::fstat(f.fd, &st) == 0 ? int64_t(st.st_size) : 0;
}

}  // namespace

bool IsOpen(const std::string& absPath) {
  for (auto& [ref, f] : Forks())
    if (f.path == absPath) return true;
  return false;
}

// Keeps the table in step with a rename, so that IsOpen and the cleanup in FSClose look at the new
// paths. Renaming /v/a to /v/b turns /v/a/x into /v/b/x; the added slash leaves /v/ab alone.
void Renamed(const std::string& from, const std::string& to) {
  for (auto& [ref, f] : Forks())
    for (std::string* p : {&f.path, &f.file})
      if (*p == from || p->rfind(from + "/", 0) == 0) *p = to + p->substr(from.size());
}

}  // namespace cl::fs

namespace cl {
OSErr SpecOfOpenFork(int16_t refNum, FSSpec* spec) {
  const fs::OpenFork* f = fs::ForkOf(refNum);
  if (!f) return rfNumErr;
  return SpecFromPosix(f->file, spec);
}
}  // namespace cl

OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, int16_t* refNum) {
  *refNum = 0;
  cl::fs::Node n;
  if (OSErr e = cl::fs::Resolve(*spec, n)) return e;
  if (cl::fs::IsDir(n.abs())) return fnfErr;
  return cl::fs::Open(n, n.abs(), permission, refNum);
}

OSErr HOpen(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SInt8 permission, int16_t* refNum) {
  *refNum = 0;
  FSSpec spec{};
  if (OSErr e = FSMakeFSSpec(vRefNum, dirID, fileName, &spec)) return e;
  return FSpOpenDF(&spec, permission, refNum);
}

// The resource fork is made empty when first opened.
OSErr FSpOpenRF(const FSSpec* spec, SInt8 permission, int16_t* refNum) {
  *refNum = 0;
  cl::fs::Node n;
  if (OSErr e = cl::fs::Resolve(*spec, n)) return e;
  if (cl::fs::IsDir(n.abs())) return fnfErr;
  std::string path = cl::fs::ForkPath(n, ".rsrc");
  if (!cl::fs::Exists(path)) {
    if (n.vol->locked) return fnfErr;
    std::string forks = cl::fs::Abs(*n.vol, n.dirRel) + "/.forks";
    // EEXIST is the usual case, as files in the same folder share one .forks.
    if (::mkdir(forks.c_str(), 0755) != 0 && errno != EEXIST) return ioErr;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return ioErr;
    ::close(fd);
  }
  return cl::fs::Open(n, path, permission, refNum);
}

OSErr FSRead(int16_t refNum, int32_t* count, void* buffer) {
  cl::fs::OpenFork* f = cl::fs::ForkOf(refNum);
  if (!f) return rfNumErr;
  if (*count < 0) return paramErr;
  int32_t want = *count, done = 0;
  // pread may return less than asked, so the loop runs until the count is met or the fork ends.
  // Asking for 10 bytes with 4 left gives a count of 4, moves the mark by 4 and returns eofErr.
  while (done < want) {
    ssize_t n = ::pread(f->fd, static_cast<char*>(buffer) + done, size_t(want - done), off_t(f->mark));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *count = done;
      return ioErr;
    }
    if (n == 0) break;
    done += int32_t(n);
    f->mark += n;
  }
  *count = done;
  return done < want ? eofErr : noErr;
}

namespace {
int gWritesBeforeFailing = 0, gFailingWrites = 0;
}  // namespace

namespace cl::test {
void FailWrites(int after, int count) {
  gWritesBeforeFailing = after;
  gFailingWrites = count;
}
}  // namespace cl::test

OSErr FSWrite(int16_t refNum, int32_t* count, const void* buffer) {
  cl::fs::OpenFork* f = cl::fs::ForkOf(refNum);
  if (!f) return rfNumErr;
  // Scripted failures come before the permission check. After FailWrites(2, 1) two calls go
  // through, the third returns dskFulErr and later ones go through again.
  if (gFailingWrites > 0) {
    if (gWritesBeforeFailing > 0) {
      --gWritesBeforeFailing;
    } else {
      --gFailingWrites;
      *count = 0;
      return dskFulErr;
    }
  }
  if (!f->write) {
    *count = 0;
    return wrPermErr;
  }
  if (*count < 0) return paramErr;
  int32_t want = *count, done = 0;
  while (done < want) {
    ssize_t n = ::pwrite(f->fd, static_cast<const char*>(buffer) + done, size_t(want - done), off_t(f->mark));
    if (n < 0 && errno == EINTR) continue;
    // Bytes written before the failure stay counted, and the mark already stands after them.
    if (n <= 0) {
      *count = done;
      return errno == ENOSPC ? dskFulErr : ioErr;
    }
    done += int32_t(n);
    f->mark += n;
  }
  *count = done;
  return noErr;
}

OSErr SetFPos(int16_t refNum, int16_t posMode, int32_t offset) {
  cl::fs::OpenFork* f = cl::fs::ForkOf(refNum);
  if (!f) return rfNumErr;
  int64_t eof = cl::fs::SizeOf(*f), at;
  switch (posMode) {
    case fsAtMark: return noErr;
    case fsFromStart: at = offset; break;
    case fsFromLEOF: at = eof + offset; break;
    case fsFromMark: at = f->mark + offset; break;
    default: return paramErr;
  }
  // A position before the start leaves the mark alone; one past the end moves it to the end. In a
  // 100-byte fork with the mark at 40, fsFromMark with 80 gives 120, so the mark becomes 100 and
  // eofErr is returned.
  if (at < 0) return posErr;
  if (at > eof) {
    f->mark = eof;
    return eofErr;
  }
  f->mark = at;
  return noErr;
}

OSErr GetFPos(int16_t refNum, int32_t* offset) {
  cl::fs::OpenFork* f = cl::fs::ForkOf(refNum);
  if (!f) return rfNumErr;
  *offset = int32_t(f->mark);
  return noErr;
}

OSErr GetEOF(int16_t refNum, int32_t* eof) {
  cl::fs::OpenFork* f = cl::fs::ForkOf(refNum);
  if (!f) return rfNumErr;
  // Sizes beyond 32 bits are reported as INT32_MAX.
  int64_t size = cl::fs::SizeOf(*f);
  *eof = int32_t(size > INT32_MAX ? INT32_MAX : size);
  return noErr;
}

OSErr SetEOF(int16_t refNum, int32_t eof) {
  cl::fs::OpenFork* f = cl::fs::ForkOf(refNum);
  if (!f) return rfNumErr;
  if (!f->write) return wrPermErr;
  if (eof < 0) return paramErr;
  if (::ftruncate(f->fd, off_t(eof)) != 0) return errno == ENOSPC ? dskFulErr : ioErr;
  // Cutting a fork to 30 bytes pulls a mark at 80 back to 30; growing it leaves the mark. Other
  // numbers open on the same file keep theirs.
  if (f->mark > eof) f->mark = eof;
  return noErr;
}

OSErr FSClose(int16_t refNum) {
  auto& forks = cl::fs::Forks();
  auto it = forks.find(refNum);
  if (it == forks.end()) return rfNumErr;
  int r = ::close(it->second.fd);
  // Copied because erasing the entry destroys the original.
  const std::string fork = it->second.path;
  const bool plain = it->second.plain;
  forks.erase(it);
  // The entry is already erased, so IsOpen sees only other users of the fork. An empty resource
  // fork on a plain volume is deleted once the last of them closes.
  if (plain && !cl::fs::IsOpen(fork)) {
    struct stat st;
    if (::stat(fork.c_str(), &st) == 0 && st.st_size == 0 && ::unlink(fork.c_str()) == 0)
      ::rmdir(fork.substr(0, fork.rfind('/')).c_str());  // only when nothing else is in it
  }
  cl::FreeRefNum(refNum);
  return r == 0 ? noErr : ioErr;
}

OSErr PBFlushFileSync(ParmBlkPtr pb) {
  cl::fs::OpenFork* f = cl::fs::ForkOf(pb->ioParam.ioRefNum);
  OSErr e = !f ? rfNumErr : ::fsync(f->fd) == 0 ? noErr : ioErr;
  return pb->ioParam.ioResult = e;
}
