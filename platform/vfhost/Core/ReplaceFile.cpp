// Files the program writes for the user: each replaces the file there only
// once the new one is whole on the disk.
#include "vfhost/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace vfhost {

namespace {

// A failed call's errno in the platform's codes.
int32_t FileError(int e) {
  switch (e) {
    case EACCES:
    case EPERM: return -61;
    case EROFS: return -44;
    case ENOSPC:
    case EDQUOT: return -34;
    case ENOENT:
    case ENOTDIR: return -120;
    case EISDIR: return -1302;
    case ENAMETOOLONG: return -2110;
    case EMFILE:
    case ENFILE: return -42;
    default: return -36;
  }
}

bool WriteAll(int fd, std::span<const uint8_t> b) {
  while (!b.empty()) {
    const ssize_t n = ::write(fd, b.data(), b.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    b = b.subspan(size_t(n));
  }
  return true;
}

// The parts written to fd (made to reach the disk when asked, while ok),
// then fd closed: 0, or the errno of the first call that failed (the one
// already set when ok is false).
int WriteAndClose(int fd, std::initializer_list<std::span<const uint8_t>> parts, bool sync, bool ok = true) {
  for (std::span<const uint8_t> part : parts) ok = ok && WriteAll(fd, part);
  ok = ok && (!sync || ::fsync(fd) == 0);
  int e = ok ? 0 : errno ? errno : EIO;  // a write of nothing sets none
  if (::close(fd) != 0 && ok) e = errno;
  return e;
}

}  // namespace

int32_t WriteReplacing(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts) {
  // A device or a pipe (a printer's queue, /dev/stdout) takes the bytes as
  // they come: there is no file to keep, and renaming over it would put a
  // file in its place.
  struct stat given;
  if (::stat(path.c_str(), &given) == 0 && !S_ISREG(given.st_mode) && !S_ISDIR(given.st_mode)) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return FileError(errno);
    const int e = WriteAndClose(fd, parts, false);
    return e ? FileError(e) : 0;
  }
  std::filesystem::path target = path;
  struct stat link;
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    target = std::filesystem::weakly_canonical(target, ec);
    if (ec) return FileError(ec.value());
  }
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  struct stat old;
  const bool replaces = ::stat(target.c_str(), &old) == 0;
  if (replaces && S_ISDIR(old.st_mode)) return -1302;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = (folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                           std::to_string(attempt) + ".part"))
                    .string();
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) return FileError(errno);
  }
  // The old file's owner where the process may give it (root may; not
  // being able to is no failure), then its permissions.
  if (replaces) static_cast<void>(::fchown(fd, old.st_uid, old.st_gid) == 0);
  int e = WriteAndClose(fd, parts, true, !replaces || ::fchmod(fd, old.st_mode & 07777) == 0);
  const bool ok = e == 0;
  if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) {
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return 0;
  }
  if (ok) e = errno;
  ::unlink(temporary.c_str());
  return FileError(e);
}

}  // namespace vfhost
