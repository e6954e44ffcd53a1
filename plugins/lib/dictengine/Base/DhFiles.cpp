// The table of open files: descriptor files (entries 0-49) and stream files
// (entries 50-99), path building and the file operations.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "dictengine/DhBase.h"
#include "EngineState.h"

namespace dict {

// Only entry 0 gets -9, the mark that the table was never set up; the others start as 0. After
// SetUp, -1 means free and a value from 0 up is the slot in hfilop or sfilop.
int32_t filix[kFileEntries] = {-9};
int hfilop[kFilesPerKind];
FILE* sfilop[kFilesPerKind];
int oflag = 0;
char flarr[3] = {0, 0, 0};
// The value 2 means read and write for the owner; other values are used directly as permission
// bits.
int pmod = 2;
// One path buffer serves all operations, so its content holds only until the next path is built.
char exword[kExwordSize];
char dhpath[kDhpathSize];

namespace {

bool IsSet() { return filix[0] != -9; }

void SetUp() {
  for (int32_t& e : filix) e = -1;
}

bool Absolute(const char* name) {
  // Testing name[0] first keeps the look at name[1] within an empty string.
  return name[0] == '\\' || name[0] == '/' || (name[0] != 0 && name[1] == ':');
}

// The path of name in exword: false when prefix and name do not fit.
bool BuildPath(const char* name) {
  // A name with a leading blank counts as success with an empty path, which DHDELET therefore
  // tests for itself.
  if (name[0] == ' ') {
    exword[0] = 0;
    return true;
  }
  const char* prefix = Absolute(name) ? "" : dhpath;
  // The bounded length copes with a dhpath filled to its last byte without a terminator.
  const size_t lp = strnlen(prefix, kDhpathSize);
  const size_t ln = std::strlen(name);
  // The equal case is refused as well, since the terminating NUL needs one byte more.
  if (lp + ln >= size_t(kExwordSize)) {
    exword[0] = 0;
    return false;
  }
  std::memcpy(exword, prefix, lp);
  std::memcpy(exword + lp, name, ln + 1);
  return true;
}

// When several access bits are set the last one tested wins: 0x02 with 0x04 gives O_WRONLY and
// "w". Without an access bit or 0x80 flarr stays empty, and DHFOPEN then cannot open the file.
void BuildFlags(int flags) {
  oflag = 0;
  std::memset(flarr, 0, sizeof flarr);
  int access = O_RDONLY;
  if (flags & 0x02) { access = O_RDONLY; std::strcpy(flarr, "r"); }
  if (flags & 0x04) { access = O_WRONLY; std::strcpy(flarr, "w"); }
  if (flags & 0x08) { access = O_RDWR; std::strcpy(flarr, "r+"); }
  if (flags & 0x10) { access = O_RDWR; std::strcpy(flarr, "w+"); }
  oflag = access;
  if (flags & 0x20) oflag |= O_CREAT;
  if (flags & 0x40) oflag |= O_TRUNC;
  if (flags & 0x80) { oflag |= O_APPEND; std::strcpy(flarr, "a+"); }
}

// Takes a free entry and builds the flags and the path: the entry, -1 when
// none is free, -2 when the path does not fit (nothing taken).
int Prepare(int first, const char* name, int flags) {
  // Flags of -1 ask for the path alone: no entry is taken and the answer is 0.
  if (flags != -1) {
    if (!IsSet()) SetUp();
    int entry = -1;
    for (int e = first; e < first + kFilesPerKind; ++e) {
      if (filix[e] == -1) {
        entry = e;
        break;
      }
    }
    if (entry < 0) {
      DHERROR("DHFOPEN", "No free file index found ! Abort", -1, 1);
      return -1;
    }
    if (!BuildPath(name)) return -2;
    // The slot counts from the start of its kind: entry 53 is stream slot 3.
    filix[entry] = entry - first;
    BuildFlags(flags);
    return entry;
  }
  return BuildPath(name) ? 0 : -2;
}

// A descriptor open that never waits on a special file and hands out
// regular files only.
int OpenRegular(const char* path, int flags) {
  const mode_t perm = pmod == 2 ? (S_IRUSR | S_IWUSR) : mode_t(pmod);
  int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC, perm);
  if (fd < 0) return -1;
  struct stat st;
  // Checking the open descriptor, not the path, ensures that the file tested is the one handed
  // out.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // This follows close, which could change errno itself; a special file thus looks like a
    // missing one.
    errno = ENOENT;
    return -1;
  }
  // Non-blocking mode served only the open, so it is taken off before the descriptor is used.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Streams are opened through OpenRegular too, so the fopen mode is translated into the matching
// open flags.
int StreamFlags(const char* mode) {
  if (!std::strcmp(mode, "r")) return O_RDONLY;
  if (!std::strcmp(mode, "w")) return O_WRONLY | O_CREAT | O_TRUNC;
  if (!std::strcmp(mode, "r+")) return O_RDWR;
  if (!std::strcmp(mode, "w+")) return O_RDWR | O_CREAT | O_TRUNC;
  if (!std::strcmp(mode, "a+")) return O_RDWR | O_CREAT | O_APPEND;
  return -1;
}

// IsSet matters here: before SetUp the untouched entries hold 0 and would pass for open files.
bool ValidHandle(int h) { return h >= 0 && h < kFileEntries && IsSet() && filix[h] >= 0; }

}  // namespace

namespace detail {

void ResolveCase(char* path) {
  struct stat st;
  // lstat does not follow links, so a link whose target is missing still counts as an exact match.
  if (path[0] == 0 || lstat(path, &st) == 0) return;
  char* slash = std::strrchr(path, '/');
  const char* leaf = slash ? slash + 1 : path;
  if (leaf[0] == 0) return;
  char folder[kExwordSize];
  // For a file directly under the root, the text before the slash is empty, so the folder has to
  // be named outright.
  if (slash == path) {
    std::strcpy(folder, "/");
  } else if (slash) {
    std::memcpy(folder, path, size_t(slash - path));
    folder[slash - path] = 0;
  } else {
    std::strcpy(folder, ".");
  }
  DIR* dir = opendir(folder);
  if (!dir) return;
  while (dirent* d = readdir(dir)) {
    // Equal length lets the found name overwrite the old one in place.
    if (std::strlen(d->d_name) == std::strlen(leaf) && strcasecmp(d->d_name, leaf) == 0) {
      std::memcpy(const_cast<char*>(leaf), d->d_name, std::strlen(leaf));
      break;
    }
  }
  closedir(dir);
}

void ResetFiles() {
  // Files are closed while the table still knows them; wiping it first would lose their
  // descriptors.
  DHCLOSAL();
  for (int32_t& e : filix) e = -1;
  filix[0] = -9;
  oflag = 0;
  std::memset(flarr, 0, sizeof flarr);
  pmod = 2;
  std::memset(exword, 0, sizeof exword);
  std::memset(dhpath, 0, sizeof dhpath);
}

}  // namespace detail

int DHOPREP(int first, const char* name, int flags) {
  // Both kinds of failure become -1 and an entry number becomes 0; the prepared path and flags
  // stay in exword, oflag and flarr.
  return Prepare(first, name, flags) < 0 ? -1 : 0;
}

int DHOPEN(const char* caller, const char* name, int flags, int mode) {
  const int entry = Prepare(0, name, flags);
  // Prepare has already reported a full table, so no second message follows; a path that does not
  // fit (-2) goes on to the report below.
  if (entry == -1) return -1;
  int fd = -1;
  if (entry >= 0) {
    detail::ResolveCase(exword);
    fd = OpenRegular(exword, oflag);
  }
  if (fd < 0) {
    DHERROR(caller, name, 0, mode);
    if (entry >= 0) filix[entry] = -1;
    return -1;
  }
  hfilop[filix[entry]] = fd;
  return entry;
}

int DHFOPEN(const char* caller, const char* name, int flags, int mode) {
  const int entry = Prepare(kFilesPerKind, name, flags);
  if (entry == -1) return -1;
  FILE* f = nullptr;
  if (entry >= 0) {
    const int sflags = StreamFlags(flarr);
    if (sflags >= 0) {
      detail::ResolveCase(exword);
      const int fd = OpenRegular(exword, sflags);
      if (fd >= 0) {
        f = fdopen(fd, flarr);
        // fdopen takes over the descriptor only when it succeeds, so after a failure it is closed
        // here.
        if (!f) ::close(fd);
      }
    }
  }
  if (!f) {
    DHERROR(caller, name, 0, mode);
    if (entry >= 0) filix[entry] = -1;
    return -1;
  }
  sfilop[filix[entry]] = f;
  return entry;
}

int DHCLOSE(int h) {
  // A handle that is not open answers 0, so closing the same one twice does nothing.
  if (!ValidHandle(h)) return 0;
  detail::ForgetBlock(h);
  if (h < kFilesPerKind) {
    ::close(hfilop[filix[h]]);
  } else {
    std::fclose(sfilop[filix[h]]);
    sfilop[filix[h]] = nullptr;
  }
  filix[h] = -1;
  return 0;
}

int DHCLOSAL() {
  if (!IsSet()) return 0;
  int n = 0;
  for (int h = 0; h < kFileEntries; ++h) {
    if (filix[h] != -1) {
      DHCLOSE(h);
      ++n;
    }
  }
  return n;
}

int DHDELET(const char* name) {
  if (Prepare(0, name, -1) < 0 || exword[0] == 0) return -1;
  detail::ResolveCase(exword);
  return ::unlink(exword);
}

int32_t DHSETFP(int h, int32_t offset, int origin) {
  if (!ValidHandle(h)) return -1;
  // Streams can only go back to the start; offset and origin are ignored.
  if (h >= kFilesPerKind) {
    std::rewind(sfilop[filix[h]]);
    return 0;
  }
  const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  const off_t pos = lseek(hfilop[filix[h]], offset, whence);
  if (pos < 0) return -1;
  // Only the low 15 bits come back, so position 40000 answers 7232 and a success is never
  // negative.
  return int32_t(pos & 0x7FFF);
}

// Descriptor files give raw bytes and 0 at the end. Stream files give one line without its line
// end, 0 for an empty line and -1 at the end.
int32_t DHREAD(int h, void* buffer, int32_t size) {
  if (!ValidHandle(h) || size < 0) return -1;
  if (h < kFilesPerKind) {
    ssize_t n;
    do {
      n = ::read(hfilop[filix[h]], buffer, size_t(size));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : int32_t(n);
  }
  if (size < 1) return -1;
  FILE* f = sfilop[filix[h]];
  char* out = static_cast<char*>(buffer);
  int32_t kept = 0;
  bool any = false;
  for (;;) {
    const int c = std::getc(f);
    if (c == EOF) break;
    any = true;
    if (c == '\n' || c == '\r') break;
    // An overlong line is still read to its end but cut: with size 85, 84 characters are kept and
    // the last byte holds the NUL.
    if (kept < size - 1) out[kept++] = char(c);
  }
  out[kept] = 0;
  return any ? kept : -1;
}

int32_t DHWRITE(int h, const void* data, int32_t length) {
  if (!ValidHandle(h)) return -1;
  // A block kept from this file would no longer match it after the write.
  detail::ForgetBlock(h);
  if (h < kFilesPerKind) {
    if (length < 0) return -1;
    const ssize_t n = ::write(hfilop[filix[h]], data, size_t(length));
    return n < 0 ? -1 : int32_t(n);
  }
  // For streams the length is ignored and the text is written up to its NUL.
  const char* text = static_cast<const char*>(data);
  const size_t n = std::strlen(text);
  return std::fwrite(text, 1, n, sfilop[filix[h]]) == n ? int32_t(n) : -1;
}

int64_t DHSTAT(const char* path) {
  char full[kExwordSize];
  if (std::strlen(path) >= sizeof full) return -1;
  // ResolveCase changes the path in place, so it works on a copy and the caller's text stays as it
  // was.
  std::strcpy(full, path);
  detail::ResolveCase(full);
  struct stat st;
  if (::stat(full, &st) != 0) return -1;
  return int64_t(uint64_t(st.st_size) & 0xFFFFFFFFu);
}

}  // namespace dict
