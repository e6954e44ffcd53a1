#include "IgcIo/IgcIoFault.h"

#include "Igc/IgcBlocking.h"
#include "Igc/IgcMutex.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace {

constexpr int MaxRows = 16;

// The one word an unarmed call reads. The table and the counts behind it are
// guarded by the lock, taken only while armed.
std::atomic<bool> ArmedFlag{false};
constinit IgcMutex_Static__ TableLock;
IgcIoFault::Row Table[MaxRows];
int TableRows = 0;
long Counts[IgcIoFault::NumCalls + 1] = {};
long HitCount = 0;
std::string ScopeFolder;  // guarded by the lock; empty: every call
std::atomic<bool> ScopeSet{false};

bool Scoped() { return ScopeSet.load(std::memory_order_relaxed); }

// Whether the path is the scope's folder or lies under it; the lock is held.
bool L_InScope(char const* path)
{
    if (ScopeFolder.empty())
        return true;
    if (path == nullptr)
        return false;
    size_t const n = ScopeFolder.size();
    return ScopeFolder.compare(0, n, path, std::min(n, std::char_traits<char>::length(path))) == 0 &&
           (path[n] == '\0' || path[n] == '/');
}

// The path a descriptor has now; empty when unknown.
std::string PathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buf[4096];
    ssize_t const n = ::readlink(link, buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// What a matched call does instead of (or before) the real call.
struct Verdict {
    int err = 0;
    bool shorten = false;
    long keep = -1;  // a short pread's or pwrite's bytes; < 0: half
    void (*hook)(IgcIoFault::Call, long) = nullptr;
    long index = 0;
};

bool Matches(IgcIoFault::Row const& row, long index)
{
    return index >= row.nth && (row.times == 0 || index < row.nth + row.times);
}

// Counts the call and finds its row: the first that matches wins. A call
// outside the scope is neither.
Verdict Judge(IgcIoFault::Call call, char const* path)
{
    Verdict v;
    IgcMutexLocker hold(TableLock);
    if (!L_InScope(path))
        return v;
    // A read changes nothing on the disk, and a background sync comes when
    // its thread gets to it: both outside the count of every kind.
    bool const apart = call == IgcIoFault::Call::Pread || call == IgcIoFault::Call::Fdatasync;
    long const own = ++Counts[static_cast<int>(call)];
    long const any = apart ? 0 : ++Counts[IgcIoFault::NumCalls];
    for (int i = 0; i < TableRows; ++i) {
        IgcIoFault::Row const& row = Table[i];
        bool const ofAny = row.call == IgcIoFault::Call::Any;
        if (ofAny ? apart : row.call != call)
            continue;
        long const index = ofAny ? any : own;
        if (!Matches(row, index))
            continue;
        ++HitCount;
        v.hook = row.hook;
        v.index = index;
        v.err = row.err;
        if (row.err == 0 && (row.call == IgcIoFault::Call::Pwrite || row.call == IgcIoFault::Call::Pread)) {
            v.shorten = true;
            v.keep = row.keep;
        }
        break;
    }
    return v;
}

// Runs the verdict's hook; true when the call is to fail (errno set). The
// call names its file by `path`, else by the descriptor `fd`.
bool Injected(IgcIoFault::Call call, Verdict& v, char const* path, int fd = -1)
{
    if (!ArmedFlag.load(std::memory_order_relaxed))
        return false;
    int const saved = errno;
    std::string const named = path == nullptr && fd >= 0 && Scoped() ? PathOf(fd) : std::string();
    errno = saved;
    v = Judge(call, path != nullptr ? path : named.c_str());
    if (v.hook)
        v.hook(call, v.index);
    if (v.err != 0) {
        errno = v.err;
        return true;
    }
    return false;
}

}  // namespace

void IgcIoFault::Scope(char const* folder)
{
    IgcMutexLocker hold(TableLock);
    ScopeFolder = folder ? folder : "";
    while (ScopeFolder.size() > 1 && ScopeFolder.back() == '/')
        ScopeFolder.pop_back();
    ScopeSet.store(!ScopeFolder.empty(), std::memory_order_relaxed);
}

void IgcIoFault::Arm(Row const* rows, int count)
{
    IgcMutexLocker hold(TableLock);
    TableRows = 0;
    for (int i = 0; i < count && i < MaxRows; ++i)
        Table[TableRows++] = rows[i];
    for (long& c : Counts)
        c = 0;
    HitCount = 0;
    ArmedFlag.store(true, std::memory_order_relaxed);
}

void IgcIoFault::Disarm()
{
    IgcMutexLocker hold(TableLock);
    ArmedFlag.store(false, std::memory_order_relaxed);
    TableRows = 0;
}

bool IgcIoFault::Armed() noexcept
{
    return ArmedFlag.load(std::memory_order_relaxed);
}

long IgcIoFault::Calls(Call call)
{
    IgcMutexLocker hold(TableLock);
    return Counts[static_cast<int>(call)];
}

long IgcIoFault::Hits()
{
    IgcMutexLocker hold(TableLock);
    return HitCount;
}

char const* IgcIoFault::Name(Call call) noexcept
{
    switch (call) {
    case Call::Open: return "open";
    case Call::Pwrite: return "pwrite";
    case Call::Link: return "link";
    case Call::Rename: return "rename";
    case Call::Renameat2: return "renameat2";
    case Call::Unlink: return "unlink";
    case Call::Ftruncate: return "ftruncate";
    case Call::Statvfs: return "statvfs";
    case Call::Fsync: return "fsync";
    case Call::Pread: return "pread";
    case Call::Fdatasync: return "fdatasync";
    case Call::Any: return "any";
    }
    return "?";
}

int IgcIoFault::Open(char const* path, int flags, mode_t mode)
{
    Verdict v;
    if (Injected(Call::Open, v, path))
        return -1;
    IgcBlockingScope const waits;
    return ::open(path, flags, mode);
}

ssize_t IgcIoFault::Pread(int fd, void* buf, size_t count, off_t offset)
{
    Verdict v;
    if (Injected(Call::Pread, v, nullptr, fd))
        return -1;
    if (v.shorten) {
        size_t const keep = v.keep < 0 ? count / 2 : static_cast<size_t>(v.keep);
        if (keep < count)
            count = keep;
        if (count == 0)
            return 0;
    }
    IgcBlockingScope const waits{false};
    return ::pread(fd, buf, count, offset);
}

ssize_t IgcIoFault::Pwrite(int fd, void const* buf, size_t count, off_t offset)
{
    Verdict v;
    if (Injected(Call::Pwrite, v, nullptr, fd))
        return -1;
    if (v.shorten) {
        size_t const keep = v.keep < 0 ? count / 2 : static_cast<size_t>(v.keep);
        if (keep < count)
            count = keep;
        // The kernel never reports a short write of nothing for a non-empty
        // one: with no room at all it fails.
        if (count == 0) {
            errno = ENOSPC;
            return -1;
        }
    }
    IgcBlockingScope const waits{false};
    return ::pwrite(fd, buf, count, offset);
}

int IgcIoFault::Link(char const* from, char const* to)
{
    Verdict v;
    return Injected(Call::Link, v, to) ? -1 : ::link(from, to);
}

int IgcIoFault::Rename(char const* from, char const* to)
{
    Verdict v;
    return Injected(Call::Rename, v, to) ? -1 : ::rename(from, to);
}

int IgcIoFault::Renameat2(int fromDir, char const* from, int toDir, char const* to, unsigned int flags)
{
    Verdict v;
    return Injected(Call::Renameat2, v, to) ? -1 : ::renameat2(fromDir, from, toDir, to, flags);
}

int IgcIoFault::Unlink(char const* path)
{
    Verdict v;
    return Injected(Call::Unlink, v, path) ? -1 : ::unlink(path);
}

int IgcIoFault::Ftruncate(int fd, off_t length)
{
    Verdict v;
    return Injected(Call::Ftruncate, v, nullptr, fd) ? -1 : ::ftruncate(fd, length);
}

int IgcIoFault::Statvfs(char const* path, struct ::statvfs* out)
{
    Verdict v;
    return Injected(Call::Statvfs, v, path) ? -1 : ::statvfs(path, out);
}

int IgcIoFault::Fsync(int fd)
{
    Verdict v;
    if (Injected(Call::Fsync, v, nullptr, fd))
        return -1;
    IgcBlockingScope const waits;
    return ::fsync(fd);
}

int IgcIoFault::Fdatasync(int fd)
{
    Verdict v;
    if (Injected(Call::Fdatasync, v, nullptr, fd))
        return -1;
    IgcBlockingScope const waits;
    return ::fdatasync(fd);
}
