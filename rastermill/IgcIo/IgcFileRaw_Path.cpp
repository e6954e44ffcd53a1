#include "IgcIo/IgcFileRaw_Path.h"

#include "Igc/IgcThread.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoFault.h"
#include "IgcIo/IgcIoPost.h"
#include "IgcIo/IgcIoSync.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

std::atomic<int> IgcFileRaw_Path::openFileHandles_{0};
std::atomic<long long> IgcFileRaw_Path::writebackStep_{IgcFileRaw_Path::DefaultWritebackStep};
IgcFileRaw_Path* IgcFileRaw_Path::AL_head_ = nullptr;

namespace {

constexpr uint64_t MaxFileSize = 4294967295u;

IgcException* SysCause()
{
    return new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE);
}

IgcException* SysCause(int err)
{
    return new IgcEx_System(IgcSysErrno(err), IGC_WHERE);
}

// Files at least this long are emptied on a thread of their own (a small
// one empties at once), and writes wait in memory meanwhile up to this many
// bytes.
constexpr off_t EmptyLaterFrom = 1 << 20;
constexpr size_t DeferredBytesMax = size_t(8) << 20;

IgcDate NowMsec()
{
    timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return IgcDate::FromMsec(static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

}  // namespace

// Empties a file opened for truncation: the file system drops the old
// pages and blocks meanwhile, which takes long for a large file.
class IgcFileRaw_Path::Emptier final : public IgcThread {
public:
    explicit Emptier(int fd) noexcept : fd_(fd) {}
    std::atomic<bool> done{false};
    int err = 0;  // read after the reap

protected:
    intptr_t start_() override
    {
        int r;
        do
            r = IgcIoFault::Ftruncate(fd_, 0);
        while (r != 0 && errno == EINTR);
        err = r == 0 ? 0 : errno;
        done.store(true, std::memory_order_release);
        return 0;
    }

private:
    int fd_;
};

namespace {

// All of [at, at + n) at place, resuming short writes; 0 or the errno.
int PwriteAll(int fd, char const* at, size_t n, off_t place)
{
    while (n > 0) {
        ssize_t const put = IgcIoFault::Pwrite(fd, at, n, place);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return put < 0 ? errno : ENOSPC;
        at += put;
        n -= static_cast<size_t>(put);
        place += put;
    }
    return 0;
}

// A file that may be rewritten in place: one whose shrinking nothing
// forbids (a sealed memory file refuses it, which must fail the emptying
// before anything is written).
bool Rewritable(int fd) { return ::fcntl(fd, F_GET_SEALS) < 0; }

// Zeros [at, end) of fd: marked as zeros where the file system can (no
// block freed, none written), else written.
int ZeroRange(int fd, uint64_t at, uint64_t end)
{
    if (end <= at)
        return 0;
    if (::fallocate(fd, FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE, off_t(at), off_t(end - at)) == 0)
        return 0;
    static char const zeros[1 << 16] = {};
    while (at < end) {
        size_t const n = size_t(std::min<uint64_t>(end - at, sizeof zeros));
        if (int const err = PwriteAll(fd, zeros, n, off_t(at)))
            return err;
        at += n;
    }
    return 0;
}

}  // namespace

void IgcFileTime::init_(char const* path)
{
    struct stat st;
    if (::stat(path, &st) != 0)
        IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE));
    accessed_ = IgcDate::FromMsec(static_cast<int64_t>(st.st_atime) * 1000);
    created_ = IgcDate::FromMsec(static_cast<int64_t>(st.st_ctime) * 1000);
    modified_ = IgcDate::FromMsec(static_cast<int64_t>(st.st_mtime) * 1000);
}

void IgcFileRawAccess__::exclusive()
{
    if (status_ == Write)
        return;
    release();
    file_->fileLock_.lock();
    status_ = Write;
}

void IgcFileRawAccess__::shared()
{
    release();
    file_->fileLock_.lock_shared();
    status_ = Read;
}

void IgcFileRawAccess__::release() noexcept
{
    if (status_ == Write)
        file_->fileLock_.unlock();
    else if (status_ == Read)
        file_->fileLock_.unlock_shared();
    status_ = None;
}

IgcFileRaw_Path::IgcFileRaw_Path(IgcFileSpec const* spec, IgcIo::FileAttr attr)
    : IgcFileRaw(spec), attr_(attr), isTemp__(attr == IgcIo::Temporary)
{
    emptyLock_.initNonStatic();
    IgcFileRawAccess__ guard(this);
    RL_open(guard);
    AL_link();
}

IgcFileRaw_Path::IgcFileRaw_Path(IgcFileSpec const* spec, IgcIo::FileAttr attr, unsigned int size)
    : IgcFileRaw(spec), attr_(attr), isTemp__(true)
{
    emptyLock_.initNonStatic();
    IgcFileRawAccess__ guard(this);
    RL_open(guard);
    try {
        extend_(guard, size);
    } catch (IgcException*) {
        // The half-made file is closed (a temporary one leaves the disk) and
        // leaves the open queue before the object goes.
        try {
            RL_close(guard);
        } catch (IgcException* e) {
            IgcAdopt(e);
        }
        throw;
    }
    AL_link();
}

IgcFileRaw_Path::~IgcFileRaw_Path()
{
    IgcLocker<IgcMutex_Static__> hold(RegistryLock());
    AL_unlink();
    IgcFileRawAccess__ guard(this);
    try {
        RL_close(guard);
    } catch (IgcException* e) {
        IgcException::Post(e);
    }
    RL_unlink();
    emptyLock_.uninitNonStatic();
}

IgcFilePath const& IgcFileRaw_Path::filepath_() const
{
    auto const* p = dynamic_cast<IgcFileSpec_Path const*>(spec());
    if (!p)
        IgcThrow(new IgcIoEx_IncompatibleFileSpecs(identifier(), IGC_WHERE));
    return p->filePath();
}

IgcFilePath IgcFileRaw_Path::pathname() const
{
    IgcFilePath out;
    out.path(filepath_().path());
    return out;
}

void IgcFileRaw_Path::AL_link() noexcept
{
    IgcLocker<IgcMutex_Static__> hold(RegistryLock());
    allPrev_ = nullptr;
    allNext_ = AL_head_;
    if (AL_head_)
        AL_head_->allPrev_ = this;
    AL_head_ = this;
    allLinked_ = true;
}

void IgcFileRaw_Path::AL_unlink() noexcept
{
    if (!allLinked_)
        return;
    if (allPrev_)
        allPrev_->allNext_ = allNext_;
    else
        AL_head_ = allNext_;
    if (allNext_)
        allNext_->allPrev_ = allPrev_;
    allNext_ = allPrev_ = nullptr;
    allLinked_ = false;
}

bool IgcFileRaw_Path::HoldsFile(IgcFilePath const& path)
{
    struct stat st;
    if (path.empty() || ::stat(path.path(), &st) != 0)
        return false;
    IgcLocker<IgcMutex_Static__> hold(RegistryLock());
    for (IgcFileRaw_Path const* f = AL_head_; f; f = f->allNext_)
        if (!f->isDead__ && f->identified_.load(std::memory_order_acquire) &&
            f->dev_.load(std::memory_order_relaxed) == uint64_t(st.st_dev) &&
            f->ino_.load(std::memory_order_relaxed) == uint64_t(st.st_ino))
            return true;
    return false;
}

void IgcFileRaw_Path::open_()
{
    char const* const path = filepath_().path();
    // The limit test and the count are one step, exact under concurrency.
    int n = openFileHandles_.load();
    do {
        if (n >= MaxOpenFiles)
            IgcThrow(new IgcIoEx_MaxOpenFilesExceeded(path, IGC_WHERE));
    } while (!openFileHandles_.compare_exchange_weak(n, n + 1));

    // Replace over a regular file writes a new file beside it; over nothing
    // (or what is no regular file) it opens as Truncate does.
    if (attr_ == IgcIo::Replace) {
        int fd;
        try {
            fd = openBeside_(path);
        } catch (...) {
            openFileHandles_.fetch_sub(1);
            throw;
        }
        if (fd >= 0) {
            attr_ = IgcIo::ReadWrite;
            try {
                cachedTime_();
            } catch (IgcException*) {
                ::close(fd);
                discard_();
                openFileHandles_.fetch_sub(1);
                throw;
            }
            identify_(fd);
            file_ = fd;
            eofVirtual_ = 0;
            return;
        }
        attr_ = IgcIo::Truncate;
    }
    // A reopen of a file waiting for its commit opens the new file.
    char const* const place = placePath_();

    // Truncate empties the file at its first open only: reopens keep the
    // contents.
    bool const truncate = attr_ == IgcIo::Truncate;
    if (truncate)
        attr_ = IgcIo::ReadWrite;
    // A large file's emptying need not hold up its opener: outside a fault
    // test the file opens as it is and is emptied below. Under a fault table
    // every call stays where the table counts it.
    bool const emptyHere = truncate && !IgcIoFault::Armed();
    int flags = O_CLOEXEC | (truncate ? O_CREAT | (emptyHere ? 0 : O_TRUNC) : 0);
    mode_t mode = 0666;
    switch (attr_) {
    case IgcIo::CreateReadWrite: flags |= O_RDWR | O_CREAT; break;
    case IgcIo::ReadOnly: flags |= O_RDONLY; break;
    case IgcIo::ReadWrite: flags |= O_RDWR; break;
    case IgcIo::Truncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    // Never through a link planted at the name, and private to the user.
    case IgcIo::Temporary: flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW; mode = 0600; break;
    default: openFileHandles_.fetch_sub(1); IgcHurl();
    }
    int fd;
    // Made by this open, the file has nothing to empty (O_TRUNC would not
    // touch it either); one that was there is emptied below.
    bool existed = false;
    do
        fd = IgcIoFault::Open(place, flags | (emptyHere ? O_EXCL : 0), mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && emptyHere && errno == EEXIST) {
        existed = true;
        do
            fd = IgcIoFault::Open(place, flags, mode);
        while (fd < 0 && errno == EINTR);
    }
    if (fd < 0) {
        IgcException* const cause = SysCause();
        openFileHandles_.fetch_sub(1);
        IgcThrow(new IgcIoEx_OpenFailure(path, IGC_WHERE, cause));
    }
    off_t end = ::lseek(fd, 0, SEEK_END);
    bool emptyLater = false;
    if (existed && end >= 0) {
        // As O_TRUNC: a regular file only, its times changed even when it
        // is empty already.
        struct stat st;
        bool const statted = ::fstat(fd, &st) == 0;
        if (!statted || S_ISREG(st.st_mode)) {
            emptyLater = end >= EmptyLaterFrom;
            // A large file is better rewritten than emptied: its blocks are
            // written over, none freed (with their discards) nor allocated
            // again, and only what is left past the new end is cut, at the
            // close. The object sees an empty file meanwhile.
            if (emptyLater && uint64_t(end) <= MaxFileSize && Rewritable(fd)) {
                std::lock_guard<std::mutex> hold(placeLock_);
                rewriteEnd_ = static_cast<unsigned int>(end);
                covered_.clear();
                rewriting_.store(true, std::memory_order_release);
                emptyLater = false;
                end = 0;
            } else if (!emptyLater && IgcIoFault::Ftruncate(fd, 0) != 0) {
                end = -1;
            } else {
                end = 0;
            }
        }
    }
    if (end < 0) {
        IgcException* const cause = SysCause();
        ::close(fd);
        openFileHandles_.fetch_sub(1);
        IgcThrow(new IgcIoEx_OpenFailure(path, IGC_WHERE, cause));
    }
    try {
        cachedTime_();
    } catch (IgcException*) {
        ::close(fd);
        rewriting_.store(false, std::memory_order_release);
        openFileHandles_.fetch_sub(1);
        throw;
    }
    identify_(fd);
    file_ = fd;
    eofVirtual_ = static_cast<uint64_t>(end) > MaxFileSize ? static_cast<unsigned int>(MaxFileSize)
                                                            : static_cast<unsigned int>(end);
    if (emptyLater) {
        auto* const emptier = new Emptier(fd);
        if (emptier->start()) {
            emptier_ = emptier;
            // The times read above are those before the emptying.
            timesStale_.store(true, std::memory_order_release);
            emptying_.store(true, std::memory_order_release);
        } else {
            delete emptier;
            int r;
            do
                r = IgcIoFault::Ftruncate(fd, 0);
            while (r != 0 && errno == EINTR);
            if (r != 0) {
                IgcException* const cause = SysCause();
                file_ = -1;
                ::close(fd);
                openFileHandles_.fetch_sub(1);
                IgcThrow(new IgcIoEx_OpenFailure(path, IGC_WHERE, cause));
            }
        }
    }
}

void IgcFileRaw_Path::identify_(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        dev_.store(uint64_t(st.st_dev), std::memory_order_relaxed);
        ino_.store(uint64_t(st.st_ino), std::memory_order_relaxed);
        identified_.store(true, std::memory_order_release);
    }
}

char const* IgcFileRaw_Path::placePath_() const
{
    int const stage = stage_.load(std::memory_order_acquire);
    return stage == Staged || stage == Discarded ? stagedAt_.c_str() : filepath_().path();
}

int IgcFileRaw_Path::openBeside_(char const* path)
{
    // Opened as the old file would be written: a file we may not write
    // fails as Truncate fails there, and nothing is made beside it. Only a
    // path where nothing is goes the Truncate way: after any other failure
    // that way could empty the old file.
    int probe;
    do
        probe = IgcIoFault::Open(path, O_RDWR | O_CLOEXEC | O_NONBLOCK, 0);
    while (probe < 0 && errno == EINTR);
    if (probe < 0 && errno == ENOENT)
        return -1;
    if (probe < 0)
        IgcThrow(new IgcIoEx_OpenFailure(path, IGC_WHERE, SysCause()));
    struct stat st;
    bool const regular = ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode);
    ::close(probe);
    if (!regular)
        return -1;
    // A link stays a link: its target is what is replaced, in its folder.
    std::string target = path;
    struct stat link;
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        char* const real = ::realpath(path, nullptr);
        if (real == nullptr)
            IgcThrow(new IgcIoEx_OpenFailure(path, IGC_WHERE, SysCause()));
        target = real;
        ::free(real);
    }
    size_t const slash = target.find_last_of('/');
    std::string const folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string const name = slash == std::string::npos ? target : target.substr(slash + 1);
    static std::atomic<unsigned int> serial{0};
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    int fd = -1;
    std::string at;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        char tail[48];
        std::snprintf(tail, sizeof tail, "-%x%lx%x.rmsave", unsigned(::getpid()), long(now.tv_nsec),
                      serial.fetch_add(1, std::memory_order_relaxed));
        at = folder + "." + name + tail;
        // Never over anything, never through a link planted at the name.
        do
            fd = IgcIoFault::Open(at.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (fd < 0 && errno == EINTR);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    // A folder we cannot make files in: the old file stays, the save fails.
    if (fd < 0)
        IgcThrow(new IgcIoEx_OpenFailure(path, IGC_WHERE, SysCause()));
    // The old file's owner where we may give it, then its mode (a change of
    // owner clears the set-id bits); a file system that keeps neither keeps
    // what it gives.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        (void)!::fchown(fd, uid_t(-1), st.st_gid);
    (void)!::fchmod(fd, st.st_mode & 07777);
    stagedAt_ = at;
    stageTarget_ = target;
    stage_.store(Staged, std::memory_order_release);
    return fd;
}

void IgcFileRaw_Path::commitSync_()
{
    if (stage_.load(std::memory_order_acquire) != Staged)
        return;
    char const* const path = filepath_().path();
    // Marked first: a write that slips in before the sync clears the mark,
    // and the commit syncs again.
    commitSynced_.store(true, std::memory_order_release);
    {
        // What waits in memory goes to the file first.
        IgcFileRawAccess__ guard(this);
        guard.exclusive();
        if (file_ != -1)
            if (int const err = settle_()) {
                commitSynced_.store(false, std::memory_order_release);
                emptyErrTold_.store(true);
                guard.release();
                IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, SysCause(err)));
            }
    }
    // On the disk before it takes the old file's place, and with it what
    // the background syncs of its writes met.
    try {
        IgcIoSync::File(IgcFilePath(stagedAt_.c_str()));
    } catch (IgcException* e) {
        commitSynced_.store(false, std::memory_order_release);
        IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, e));
    }
}

void IgcFileRaw_Path::commit_()
{
    if (stage_.load(std::memory_order_acquire) != Staged)
        return;
    char const* const path = filepath_().path();
    if (!commitSynced_.load(std::memory_order_acquire))
        commitSync_();
    // A large old file with no other name is held while its name goes, so
    // that its blocks are freed on the background thread, not here.
    int held = ::open(stageTarget_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (held >= 0) {
        struct stat st;
        if (!(::fstat(held, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_size >= (off_t(1) << 20))) {
            ::close(held);
            held = -1;
        }
    }
    {
        IgcFileRawAccess__ guard(this);
        guard.exclusive();
        if (stage_.load(std::memory_order_acquire) != Staged) {
            if (held >= 0)
                ::close(held);
            return;
        }
        if (IgcIoFault::Rename(stagedAt_.c_str(), stageTarget_.c_str()) != 0) {
            IgcException* const cause = SysCause();
            if (held >= 0)
                ::close(held);
            guard.release();
            IgcThrow(new IgcIoEx_RenameFailure(stagedAt_.c_str(), path, IGC_WHERE, cause));
        }
        stage_.store(Committed, std::memory_order_release);
        // The rename changed the file's times: read again before a reopen
        // compares them.
        if (file_ != -1) {
            timesStale_.store(true, std::memory_order_release);
        } else {
            struct stat st;
            std::lock_guard<std::mutex> hold(timeLock_);
            if (::stat(stageTarget_.c_str(), &st) == 0) {
                time__.created_ = IgcDate::FromMsec(static_cast<int64_t>(st.st_ctime) * 1000);
                time__.modified_ = IgcDate::FromMsec(static_cast<int64_t>(st.st_mtime) * 1000);
            }
        }
    }
    // The rename itself on the disk before anyone hears of the success.
    try {
        IgcIoSync::Folder(IgcFilePath(stageTarget_.c_str()));
    } catch (IgcException* e) {
        IgcIoSync::CloseInBackground(held);
        IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, e));
    }
    IgcIoSync::CloseInBackground(held);
}

void IgcFileRaw_Path::discard_() noexcept
{
    if (stage_.load(std::memory_order_acquire) != Staged)
        return;
    try {
        // Not in the middle of a commit's rename.
        IgcFileRawAccess__ guard(this);
        guard.exclusive();
        int expected = Staged;
        if (!stage_.compare_exchange_strong(expected, Discarded, std::memory_order_acq_rel))
            return;
        int const saved = errno;
        (void)IgcIoFault::Unlink(stagedAt_.c_str());
        errno = saved;
    } catch (...) {
    }
}

void IgcFileRaw_Path::L_cover_(uint64_t at, uint64_t end)
{
    end = std::min<uint64_t>(end, rewriteEnd_);
    if (end <= at)
        return;
    auto it = covered_.upper_bound(at);
    if (it != covered_.begin()) {
        auto const before = std::prev(it);
        if (before->second >= at) {
            at = before->first;
            end = std::max<uint64_t>(end, before->second);
            it = covered_.erase(before);
        }
    }
    while (it != covered_.end() && it->first <= end) {
        end = std::max<uint64_t>(end, it->second);
        it = covered_.erase(it);
    }
    covered_.emplace(at, end);
}

void IgcFileRaw_Path::cover_(unsigned int offset, int size)
{
    if (!rewriting_.load(std::memory_order_acquire) || size <= 0)
        return;
    std::lock_guard<std::mutex> hold(placeLock_);
    L_cover_(offset, uint64_t(offset) + uint64_t(size));
}

int IgcFileRaw_Path::zeroUncovered_(int fd)
{
    if (!rewriting_.load(std::memory_order_acquire))
        return 0;
    // Under the lock throughout: a write that covers its place after the
    // gaps were found waits, and lands after the zeros.
    std::lock_guard<std::mutex> hold(placeLock_);
    uint64_t const end = std::min<uint64_t>(rewriteEnd_, eofVirtual_.load());
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    uint64_t at = 0;
    for (auto const& [from, to] : covered_) {
        if (from >= end)
            break;
        if (from > at)
            gaps.emplace_back(at, from);
        at = std::max<uint64_t>(at, to);
    }
    if (at < end)
        gaps.emplace_back(at, end);
    for (auto const& [from, to] : gaps) {
        if (int const err = ZeroRange(fd, from, to))
            return err;
        L_cover_(from, to);
    }
    return 0;
}

int IgcFileRaw_Path::endRewrite_(int fd)
{
    if (!rewriting_.load(std::memory_order_acquire))
        return 0;
    int err = zeroUncovered_(fd);
    struct stat st;
    if (err == 0 && ::fstat(fd, &st) != 0)
        err = errno;
    if (err == 0 && uint64_t(st.st_size) > eofVirtual_.load() &&
        IgcIoFault::Ftruncate(fd, static_cast<off_t>(eofVirtual_.load())) != 0)
        err = errno;
    std::lock_guard<std::mutex> hold(placeLock_);
    covered_.clear();
    rewriteEnd_ = 0;
    rewriting_.store(false, std::memory_order_release);
    timesStale_.store(true, std::memory_order_release);
    return err;
}

bool IgcFileRaw_Path::defer_(void const* data, int size, unsigned int offset, bool extend)
{
    IgcLocker<IgcMutex_Static__> hold(emptyLock_);
    if (emptier_ == nullptr || emptier_->done.load(std::memory_order_acquire))
        return false;
    size_t const n = extend ? 0 : static_cast<size_t>(size);
    if (deferredUsed_ + n > DeferredBytesMax)
        return false;
    // One mapping for all the bytes, given back whole once they are written:
    // neither left in the allocator's pools to raise the peak nor moving its
    // thresholds for the rest of the process.
    if (deferredBlock_ == nullptr) {
        void* const p = ::mmap(nullptr, DeferredBytesMax, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        deferredBlock_ = static_cast<char*>(p);
    }
    deferred_.push_back(Deferred{offset, deferredUsed_, n, extend});
    if (n > 0)
        std::memcpy(deferredBlock_ + deferredUsed_, data, n);
    deferredUsed_ += n;
    return true;
}


int IgcFileRaw_Path::settle_()
{
    if (!emptying_.load(std::memory_order_acquire))
        return 0;
    int writeback = -1;
    {
        // One thread waits for the emptier and writes what waited; the
        // others wait here for it. Nothing else is taken under this lock.
        IgcLocker<IgcMutex_Static__> hold(emptyLock_);
        if (emptier_ != nullptr) {
            emptier_->reap();
            int err = emptier_->err;
            delete emptier_;
            emptier_ = nullptr;
            int const fd = file_;
            for (size_t i = 0; i < deferred_.size() && err == 0;) {
                Deferred const& d = deferred_[i];
                if (d.extend) {
                    if (IgcIoFault::Ftruncate(fd, static_cast<off_t>(d.offset)) != 0)
                        err = errno;
                    ++i;
                    continue;
                }
                // Writes that followed one another go as one.
                size_t n = d.size, j = i + 1;
                while (j < deferred_.size() && !deferred_[j].extend && deferred_[j].at == d.at + n &&
                       uint64_t(deferred_[j].offset) == uint64_t(d.offset) + n) {
                    n += deferred_[j].size;
                    ++j;
                }
                err = PwriteAll(fd, deferredBlock_ + d.at, n, static_cast<off_t>(d.offset));
                i = j;
            }
            std::vector<Deferred>().swap(deferred_);
            if (deferredBlock_ != nullptr)
                ::munmap(deferredBlock_, DeferredBytesMax);
            deferredBlock_ = nullptr;
            deferredUsed_ = 0;
            emptyErr_ = err;
            timesStale_.store(true, std::memory_order_release);
        }
        if (behindUsed_ > 0 && emptyErr_ == 0) {
            size_t const n = behindUsed_;
            behindUsed_ = 0;
            emptyErr_ = PwriteAll(file_, behind_, n, static_cast<off_t>(behindAt_));
            timesStale_.store(true, std::memory_order_release);
            if (emptyErr_ == 0 && writebackDue_(int(n)))
                writeback = ::fcntl(file_, F_DUPFD_CLOEXEC, 0);
        }
        // A failure stays: the file lacks bytes its writers were told were
        // written, and every later transfer fails with it until the file
        // closes.
        if (emptyErr_ == 0)
            emptying_.store(false, std::memory_order_release);
    }
    if (writeback != -1)
        startWriteback_(writeback);
    return emptyErr_;
}

bool IgcFileRaw_Path::appendBehind_(void const* data, int size, unsigned int offset)
{
    if (!behindOn_.load(std::memory_order_relaxed) || isTemp__ || size <= 0 || size_t(size) >= BehindBytes)
        return false;
    IgcLocker<IgcMutex_Static__> hold(emptyLock_);
    if (emptier_ != nullptr || emptyErr_ != 0)
        return false;
    size_t const n = static_cast<size_t>(size);
    if (behindUsed_ > 0 && (uint64_t(behindAt_) + behindUsed_ != offset || behindUsed_ + n > BehindBytes))
        return false;  // the caller settles what waits and comes again
    if (behind_ == nullptr) {
        // A mapping of its own, as for the emptying: not the allocator's.
        void* const p = ::mmap(nullptr, BehindBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return false;
        behind_ = static_cast<char*>(p);
    }
    if (behindUsed_ == 0)
        behindAt_ = offset;
    std::memcpy(behind_ + behindUsed_, data, n);
    behindUsed_ += n;
    emptying_.store(true, std::memory_order_release);
    return true;
}

void IgcFileRaw_Path::close__()
{
    // What waited for the emptying goes to the file before it closes; its
    // failure, told by no transfer yet, is the close's.
    int const emptyErr = settle_();
    {
        IgcLocker<IgcMutex_Static__> hold(emptyLock_);
        if (emptyErr != 0) {
            emptyErr_ = 0;
            behindUsed_ = 0;
            emptying_.store(false, std::memory_order_release);
        }
        if (behind_ != nullptr)
            ::munmap(behind_, BehindBytes);
        behind_ = nullptr;
        behindOn_.store(false, std::memory_order_relaxed);
    }
    // The old bytes past the new end go now: the file is what was written.
    int const rewriteErr = file_ != -1 ? endRewrite_(file_) : 0;
    if (attr_ == IgcIo::Temporary && IgcIoFault::Unlink(filepath_().path()) != 0 && errno != ENOENT)
        IgcThrow(new IgcIoEx_CloseFailure(filepath_().path(), IGC_WHERE, SysCause()));
    int const fd = file_;
    refreshTimes_(fd);
    file_ = -1;
    openFileHandles_.fetch_sub(1);
    // Linux releases the descriptor even when close reports a failure.
    if (::close(fd) != 0 && errno != EINTR)
        IgcThrow(new IgcIoEx_CloseFailure(filepath_().path(), IGC_WHERE, SysCause()));
    if (emptyErr != 0 && !emptyErrTold_.exchange(false))
        IgcThrow(new IgcIoEx_CloseFailure(filepath_().path(), IGC_WHERE, SysCause(emptyErr)));
    if (rewriteErr != 0)
        IgcThrow(new IgcIoEx_CloseFailure(filepath_().path(), IGC_WHERE, SysCause(rewriteErr)));
}

void IgcFileRaw_Path::RL_open(IgcFileRawAccess__& guard)
{
    if (isDead__) {
        std::string const text = std::string("File is dead: ") + identifier();
        IgcThrow(new IgcEx_LogicError(text.c_str(), IGC_WHERE));
    }
    guard.exclusive();
    if (file_ == -1) {
        open_();
        if (attr_ == IgcIo::CreateReadWrite)
            attr_ = IgcIo::ReadWrite;
        RL_touch();
    }
}

void IgcFileRaw_Path::RL_close(IgcFileRawAccess__& guard)
{
    guard.exclusive();
    if (file_ != -1) {
        // Out of the queue first: a failed close must not leave a closed file
        // listed as open.
        try {
            close__();
        } catch (IgcException*) {
            if (file_ == -1)
                RL_unlink();
            throw;
        }
        RL_unlink();
    }
}

void IgcFileRaw_Path::RL_touch() noexcept
{
    if (file_ != -1)
        RL_linkHead();
}

void IgcFileRaw_Path::touch()
{
    if (file_ == -1)
        return;
    IgcLocker<IgcMutex_Static__> hold(RegistryLock());
    if (!isDead__)
        RL_touch();
}

void IgcFileRaw_Path::reopenForRead(IgcFileRawAccess__& guard)
{
    guard.exclusive();
    if (file_ != -1)
        return;
    if (isDead__) {
        std::string const text = std::string("File is dead: ") + identifier();
        IgcThrow(new IgcEx_LogicError(text.c_str(), IGC_WHERE));
    }
    char const* const path = filepath_().path();
    struct stat st;
    if (::stat(placePath_(), &st) != 0)
        IgcThrow(new IgcIoEx_ReadFailure(path, IGC_WHERE, SysCause()));
    bool same;
    {
        std::lock_guard<std::mutex> hold(timeLock_);
        // Whole seconds on both sides.
        same = time__.created_.msec() / 1000 == static_cast<int64_t>(st.st_ctime) &&
               time__.modified_.msec() / 1000 == static_cast<int64_t>(st.st_mtime);
    }
    // Another file put in its place (a save over it, within the same
    // second) is no more this file than a changed one.
    if (identified_.load(std::memory_order_acquire) &&
        (dev_.load(std::memory_order_relaxed) != uint64_t(st.st_dev) ||
         ino_.load(std::memory_order_relaxed) != uint64_t(st.st_ino)))
        same = false;
    if (!same)
        IgcThrow(new IgcIoEx_ReadFileModifiedWhileClosed(path, IGC_WHERE));
    open_();
}

int IgcFileRaw_Path::fileHandle(IgcFileRawAccess__& guard)
{
    if (file_ == -1) {
        // The registry lock comes before the file lock.
        guard.release();
        IgcLocker<IgcMutex_Static__> hold(RegistryLock());
        RL_open(guard);
    }
    return file_;
}

void IgcFileRaw_Path::read_(void* buffer, int size, unsigned int offset)
{
    IgcFileRawAccess__ guard(this);
    read_(guard, buffer, size, offset);
}

void IgcFileRaw_Path::read_(IgcFileRawAccess__& guard, void* buffer, int size, unsigned int offset)
{
    char const* const path = filepath_().path();
    if (size < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > MaxFileSize)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(path, IGC_WHERE));
    touch();
    guard.shared();
    bool const reopened = file_ == -1;
    if (reopened) {
        reopenForRead(guard);
        guard.shared();
    }
    int const fd = fileHandle(guard);
    if (int const err = settle_()) {
        emptyErrTold_.store(true);
        guard.release();
        IgcThrow(new IgcIoEx_ReadFailure(path, IGC_WHERE, SysCause(err)));
    }
    if (rewriting_.load(std::memory_order_acquire)) {
        // The file ends where this object's writes end, as if emptied.
        if (static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > eofVirtual_.load()) {
            guard.release();
            IgcThrow(new IgcIoEx_Unexpected_EndOfFile(path, IGC_WHERE));
        }
        if (int const err = zeroUncovered_(fd)) {
            guard.release();
            IgcThrow(new IgcIoEx_ReadFailure(path, IGC_WHERE, SysCause(err)));
        }
    }
    // A short read is no end of file (network and FUSE file systems give
    // them): the rest follows until the count is read or a read returns 0.
    char* at = static_cast<char*>(buffer);
    size_t left = static_cast<size_t>(size);
    off_t place = static_cast<off_t>(offset);
    ssize_t got = 0;
    while (left > 0) {
        ssize_t const n = IgcIoFault::Pread(fd, at, left, place);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            IgcException* const cause = SysCause();
            guard.release();
            IgcThrow(new IgcIoEx_ReadFailure(path, IGC_WHERE, cause));
        }
        if (n == 0)
            break;
        at += n;
        left -= static_cast<size_t>(n);
        place += n;
        got += n;
    }
    guard.release();
    // Back in the open queue, which the reopen could not enter under the
    // file's lock.
    if (reopened)
        touch();
    if (got != size)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(path, IGC_WHERE));
    std::lock_guard<std::mutex> hold(timeLock_);
    time__.accessed_ = NowMsec();
}

void IgcFileRaw_Path::write_(void const* data, int size, unsigned int offset)
{
    IgcFileRawAccess__ guard(this);
    write_(guard, data, size, offset);
}

void IgcFileRaw_Path::write_(IgcFileRawAccess__& guard, void const* data, int size, unsigned int offset)
{
    char const* const path = filepath_().path();
    if (commitSynced_.load(std::memory_order_relaxed))
        commitSynced_.store(false, std::memory_order_release);
    if (size < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(size) > MaxFileSize)
        IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE));
    touch();
    updateEof_(guard, offset, size);
    cover_(offset, size);
    if (WriteFailed_(size))
        IgcThrow(new IgcIoEx_SimulatedWriteFailure(path, IGC_WHERE));
    guard.shared();
    int const fd = fileHandle(guard);
    // While the file is being emptied the bytes wait in memory; after, those
    // that follow the bytes waiting behind join them, and others settle
    // what waits first.
    bool waits = emptying_.load(std::memory_order_acquire) &&
                 (defer_(data, size, offset, false) || appendBehind_(data, size, offset));
    if (!waits) {
        if (int const err = settle_()) {
            emptyErrTold_.store(true);
            guard.release();
            IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, SysCause(err)));
        }
        waits = appendBehind_(data, size, offset);
    }
    if (waits) {
        guard.release();
        std::lock_guard<std::mutex> hold(timeLock_);
        time__.accessed_ = NowMsec();
        return;
    }
    // A short write (a full disk, a file-size limit) is no success: the rest
    // follows until every byte is down or a call fails, and that failure,
    // with its errno, is the write's.
    char const* at = static_cast<char const*>(data);
    size_t left = static_cast<size_t>(size);
    off_t place = static_cast<off_t>(offset);
    while (left > 0) {
        ssize_t const put = IgcIoFault::Pwrite(fd, at, left, place);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            // Nothing written for a non-empty write would loop for ever.
            IgcException* const cause =
                put < 0 ? SysCause() : new IgcEx_System(IgcSysErrno(ENOSPC), IGC_WHERE);
            guard.release();
            IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, cause));
        }
        at += put;
        left -= static_cast<size_t>(put);
        place += put;
    }
    // The background sync goes out on a descriptor of its own, so that a
    // close of the file (its number then reused) or an extension need not
    // wait for it.
    int const writeback = writebackDue_(size) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    // The file's own times after this write are read once, when someone
    // asks for them or the descriptor closes (so that a later reopen does
    // not take our write for someone else's change), not after every write.
    // Marked under the guard: a close cannot come between the write and
    // the mark.
    timesStale_.store(true, std::memory_order_release);
    guard.release();
    if (writeback != -1)
        startWriteback_(writeback);
    std::lock_guard<std::mutex> hold(timeLock_);
    time__.accessed_ = NowMsec();
}

void IgcFileRaw_Path::refreshTimes_(int fd)
{
    if (!timesStale_.exchange(false, std::memory_order_acq_rel))
        return;
    struct stat st;
    bool const statted = ::fstat(fd, &st) == 0;
    std::lock_guard<std::mutex> hold(timeLock_);
    if (statted) {
        time__.created_ = IgcDate::FromMsec(static_cast<int64_t>(st.st_ctime) * 1000);
        time__.modified_ = IgcDate::FromMsec(static_cast<int64_t>(st.st_mtime) * 1000);
    } else {
        time__.modified_ = IgcDate::FromMsec(NowMsec().msec() / 1000 * 1000);
    }
}

bool IgcFileRaw_Path::writebackDue_(int size) noexcept
{
    long long const step = writebackStep_.load(std::memory_order_relaxed);
    if (isTemp__ || step <= 0 || size <= 0)
        return false;
    uint64_t const before = written_.fetch_add(uint64_t(size), std::memory_order_relaxed);
    uint64_t const s = uint64_t(step);
    // One start per step crossed, by the writer that crosses it.
    return before / s != (before + uint64_t(size)) / s;
}

void IgcFileRaw_Path::startWriteback_(int fd) noexcept
{
    // The whole file's data, on the background thread: the writers finish
    // their places in any order, and pages already clean cost nothing. What
    // that sync meets is told by the closing sync of the file.
    IgcIoSync::DataInBackground(fd);
}

void IgcFileRaw_Path::updateEof_(IgcFileRawAccess__& guard, unsigned int offset, int size)
{
    unsigned int const end = offset + static_cast<unsigned int>(size);
    if (end > eofVirtual_) {
        guard.exclusive();
        if (end > eofVirtual_)
            eofVirtual_ = end;
    }
}

unsigned int IgcFileRaw_Path::extendEof_(IgcFileRawAccess__& guard, unsigned int size, int align, int base)
{
    if (align < 0 || base < 0)
        IgcThrow(new IgcIoEx_WriteFailure(filepath_().path(), IGC_WHERE));
    guard.exclusive();
    uint64_t const eof = eofVirtual_;
    uint64_t pos = eof;
    if (align != 0) {
        // The first offset at or after the end that lies whole align steps
        // from base; never before base, where an end short of it would make
        // the unsigned difference wrap.
        uint64_t const a = static_cast<uint64_t>(align);
        uint64_t const b = static_cast<uint64_t>(base);
        uint64_t const k = eof <= b ? 0 : (eof - b - 1) / a + 1;
        pos = b + k * a;
    }
    if (pos + size > MaxFileSize)
        IgcThrow(new IgcIoEx_WriteFailure(filepath_().path(), IGC_WHERE));
    if (pos + size > eofVirtual_)
        eofVirtual_ = static_cast<unsigned int>(pos + size);
    return static_cast<unsigned int>(pos);
}

unsigned int IgcFileRaw_Path::append_(void const* data, int size, int align, int base)
{
    if (size < 0)
        IgcThrow(new IgcIoEx_WriteFailure(filepath_().path(), IGC_WHERE));
    IgcFileRawAccess__ guard(this);
    unsigned int const pos = extendEof_(guard, static_cast<unsigned int>(size), align, base);
    // The write's touch takes the registry lock, which never comes after a
    // file's lock: the reserved range needs no hold meanwhile.
    guard.release();
    write_(guard, data, size, pos);
    return pos;
}

void IgcFileRaw_Path::extend_(unsigned int length)
{
    IgcFileRawAccess__ guard(this);
    extend_(guard, length);
}

void IgcFileRaw_Path::extend_(IgcFileRawAccess__& guard, unsigned int length)
{
    if (commitSynced_.load(std::memory_order_relaxed))
        commitSynced_.store(false, std::memory_order_release);
    guard.exclusive();
    if (eofVirtual_ >= length)
        return;
    // On the open file, not on whatever the path names now. A reopen lets
    // the lock go meanwhile: the end is tested again.
    int const fd = fileHandle(guard);
    guard.exclusive();
    if (eofVirtual_ >= length)
        return;
    if (emptying_.load(std::memory_order_acquire)) {
        if (defer_(nullptr, 0, length, true)) {
            eofVirtual_ = length;
            return;
        }
        if (int const err = settle_()) {
            emptyErrTold_.store(true);
            IgcThrow(new IgcIoEx_ExtendFailure(filepath_().path(), IGC_WHERE, SysCause(err)));
        }
    }
    if (IgcIoFault::Ftruncate(fd, static_cast<off_t>(length)) != 0)
        IgcThrow(new IgcIoEx_ExtendFailure(filepath_().path(), IGC_WHERE, SysCause()));
    if (rewriting_.load(std::memory_order_acquire)) {
        // Old bytes past the length are gone; what grows back reads zeros.
        std::lock_guard<std::mutex> hold(placeLock_);
        rewriteEnd_ = std::min(rewriteEnd_, length);
    }
    eofVirtual_ = length;
}

IgcFileTime IgcFileRaw_Path::time_()
{
    if (timesStale_.load(std::memory_order_acquire)) {
        // Under the guard, so that the descriptor stays open meanwhile; the
        // times follow what waited for an emptying.
        IgcFileRawAccess__ guard(this);
        guard.shared();
        int const fd = file_;
        if (fd != -1 && settle_() == 0)
            refreshTimes_(fd);
    }
    return cachedTime_();
}

IgcFileTime IgcFileRaw_Path::cachedTime_()
{
    std::lock_guard<std::mutex> hold(timeLock_);
    if (!timeIsValid_) {
        IgcFileTime t;
        t.init_(placePath_());
        time__ = t;
        timeIsValid_ = true;
    }
    return time__;
}

void IgcFileRaw_Path::close_()
{
    if (file_ == -1)
        return;
    IgcLocker<IgcMutex_Static__> hold(RegistryLock());
    IgcFileRawAccess__ guard(this);
    RL_close(guard);
    attr_ = IgcIo::ReadOnly;
}

void IgcFileRaw_Path::setWriteable_()
{
    if (isWriteable_())
        return;
    if (hardCount() > 1)
        IgcThrow(new IgcIoEx_WriteAccess_UseConflict_ThisApplication(identifier(), IGC_WHERE));
    IgcFileRawAccess__ guard(this);
    RL_close(guard);
    attr_ = IgcIo::ReadWrite;
    try {
        RL_open(guard);
    } catch (IgcException* e1) {
        attr_ = IgcIo::ReadOnly;
        try {
            RL_open(guard);
        } catch (IgcException* e2) {
            IgcAdopt(e1);
            IgcThrow(new IgcIoEx_WriteAccess_UseConflict_DidNotRecoverReadAccess(identifier(), IGC_WHERE, e2));
        }
        IgcThrow(new IgcIoEx_WriteAccess_UseConflict_OtherApplication(identifier(), IGC_WHERE, e1));
    }
}

void IgcFileRaw_Path::die_()
{
    // Before the registry lock: a post thread holds a device lock while its
    // touch takes the registry lock.
    cancelAll();
    if (isDead__)
        return;
    IgcLocker<IgcMutex_Static__> hold(RegistryLock());
    IgcFileRawAccess__ guard(this);
    isDead__ = true;
    RL_close(guard);
    RL_unlink();
}

void IgcFileRaw_Path::destroy_()
{
    try {
        die_();
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
    // Dropped before its commit: the new file goes, the old one stays.
    discard_();
    try {
        if (deleteOnDrop__) {
            deleteOnDrop__ = false;
            IgcIo::DeleteFile(pathname());
        }
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
}

void IgcFileRaw_Path::rename_(IgcFileSpec const* spec)
{
    auto const* to = dynamic_cast<IgcFileSpec_Path const*>(spec);
    if (!to)
        IgcThrow(new IgcIoEx_IncompatibleFileSpecs(identifier(), IGC_WHERE));
    IgcFileRawAccess__ guard(this);
    RL_rename(guard, to->filePath());
}

void IgcFileRaw_Path::RL_rename(IgcFileRawAccess__& guard, IgcFilePath const& to)
{
    guard.exclusive();
    char const* const from = filepath_().path();
    // Its bytes are not at its name yet: moving the name would move the old
    // file.
    if (stage_.load(std::memory_order_acquire) != NotStaged && stage_.load() != Committed)
        IgcThrow(new IgcIoEx_RenameFailure(from, to.path(), IGC_WHERE, SysCause(EBUSY)));
    // Never over an existing file: the user's file is never lost.
    if (IgcIoFault::Renameat2(AT_FDCWD, from, AT_FDCWD, to.path(), RENAME_NOREPLACE) == 0)
        return;
    if (errno != EINVAL && errno != ENOSYS)
        IgcThrow(new IgcIoEx_RenameFailure(from, to.path(), IGC_WHERE, SysCause()));
    // A file system without the flag: link, then unlink the old name.
    if (IgcIoFault::Link(from, to.path()) != 0)
        IgcThrow(new IgcIoEx_RenameFailure(from, to.path(), IGC_WHERE, SysCause()));
    if (IgcIoFault::Unlink(from) != 0) {
        IgcException* const cause = SysCause();
        IgcIoFault::Unlink(to.path());
        IgcThrow(new IgcIoEx_RenameFailure(from, to.path(), IGC_WHERE, cause));
    }
}

void IgcFileRaw_Path::renamed_(IgcFileSpec const* spec)
{
    if (!dynamic_cast<IgcFileSpec_Path const*>(spec))
        IgcThrow(new IgcIoEx_IncompatibleFileSpecs(identifier(), IGC_WHERE));
}

void IgcFileRaw_Path::read_(IgcSmartPointer<IgcFileRequest> const& request)
{
    IgcFileRequest* const r = request.get();
    RefuseQueued(r);
    // In 64 bits: the 32-bit sum would wrap past the end-of-file test.
    if (r->length() < 0 || static_cast<uint64_t>(r->offset()) + static_cast<uint64_t>(r->length()) > length_())
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(filepath_().path(), IGC_WHERE));
    if (rewriting_.load(std::memory_order_acquire)) {
        IgcFileRawAccess__ guard(this);
        guard.shared();
        int const err = file_ != -1 ? zeroUncovered_(file_) : 0;
        guard.release();
        if (err != 0)
            IgcThrow(new IgcIoEx_ReadFailure(filepath_().path(), IGC_WHERE, SysCause(err)));
    }
    r->device(this);
    r->requestType(IgcIoRequest::Read);
    // The sort key carries the position; the post thread converts it back
    // to unsigned, which is exact.
    r->sortKey(static_cast<int>(r->offset()));
    if (r->readHere() && readHere_(r))
        return;
    queue(r);
}

// A short read is done here; a longer one only when a read that may not
// wait for the disk (RWF_NOWAIT) finds all its bytes in the page cache.
// Either is told as a post thread tells a transfer, and a failing short read
// fails the request as a failing transfer does. Everything else (a closed
// file to reopen, bytes on the disk, injected faults) goes the queued way.
bool IgcFileRaw_Path::readHere_(IgcFileRequest* r)
{
    int const length = r->length();
    unsigned int const position = r->offset();
    bool const small = length <= IgcFileRequest::InlineBytes_;
    {
        IgcLocker<IgcMutex_Static__> hold(r->requestLock());
        // A request cancelled meanwhile is the queue's to finish.
        if (r->state() != IgcIoRequest::Created)
            return false;
    }
    if (!small) {
        if (IgcIoFault::Armed())
            return false;
        IgcFileRawAccess__ guard(this);
        guard.shared();
        if (file_ == -1 || emptying_.load(std::memory_order_acquire))
            return false;
        iovec v{r->buf(), static_cast<size_t>(length)};
        ssize_t n;
        do
            n = ::preadv2(fileHandle(guard), &v, 1, static_cast<off_t>(position), RWF_NOWAIT);
        while (n < 0 && errno == EINTR);
        if (n != length)
            return false;
    }
    {
        IgcLocker<IgcMutex_Static__> hold(r->requestLock());
        if (r->state() != IgcIoRequest::Created)
            return false;
        r->state(IgcIoRequest::Issued);
    }
    bool failed = false;
    if (small) {
        try {
            read_(r->buf(), length, position);
        } catch (IgcException* e) {
            IgcException::Post(e);
            failed = true;
        } catch (...) {
            IgcException::Post(new IgcEx_Unknown(IGC_WHERE));
            failed = true;
        }
    } else {
        touch();
        std::lock_guard<std::mutex> hold(timeLock_);
        time__.accessed_ = NowMsec();
    }
    if (failed) {
        IgcLocker<IgcMutex_Static__> hold(r->requestLock());
        if (r->state() == IgcIoRequest::Issued)
            r->fail_L();
    }
    r->notifyDone();
    return true;
}

void IgcFileRaw_Path::write_(IgcSmartPointer<IgcFileRequest> const& request)
{
    IgcFileRequest* const r = request.get();
    RefuseQueued(r);
    if (r->length() < 0 || static_cast<uint64_t>(r->offset()) + static_cast<uint64_t>(r->length()) > MaxFileSize)
        IgcThrow(new IgcIoEx_WriteFailure(filepath_().path(), IGC_WHERE));
    {
        IgcFileRawAccess__ guard(this);
        updateEof_(guard, r->offset(), r->length());
    }
    cover_(r->offset(), r->length());
    r->device(this);
    r->requestType(IgcIoRequest::Write);
    r->sortKey(static_cast<int>(r->offset()));
    queue(r);
}

unsigned int IgcFileRaw_Path::append_(IgcSmartPointer<IgcFileRequest> const& request, int align, int base)
{
    IgcFileRequest* const r = request.get();
    RefuseQueued(r);
    if (r->length() < 0)
        IgcThrow(new IgcIoEx_WriteFailure(filepath_().path(), IGC_WHERE));
    unsigned int pos;
    {
        IgcFileRawAccess__ guard(this);
        pos = extendEof_(guard, static_cast<unsigned int>(r->length()), align, base);
    }
    r->offset(pos);
    write_(request);
    return pos;
}

void IgcFileRaw_Path::issue(IgcIoRequest* request)
{
    if (request->isRead()) {
        IgcFileRawAccess__ guard(this);
        guard.shared();
        if (file_ == -1)
            reopenForRead(guard);
    }
    // After the reopen: the open queue is entered with no file lock held.
    touch();
    {
        std::lock_guard<std::mutex> hold(timeLock_);
        IgcDate const now = NowMsec();
        time__.accessed_ = now;
        if (request->isWrite())
            time__.modified_ = IgcDate::FromMsec(now.msec() / 1000 * 1000);
    }
    // Handed over last: the post holds no reference, and a post thread may
    // complete the request and drop its self-references, the last holds on
    // it, before this call returns.
    new IgcIoPost(request, this);
}

void IgcFileRaw_Path::processCompletion(IgcIoRequest* request, int count)
{
    if (count != request->length())
        IgcThrow(new IgcIoEx_ReadFailure(filepath_().path(), IGC_WHERE));
    request->notifyDone();
}

void IgcFileRaw_Path::singleThreadIo(IgcIoRequest* request)
{
    int const length = request->length();
    unsigned int const position = static_cast<unsigned int>(request->sortKey());
    try {
        if (request->isRead())
            read_(request->buf(), length, position);
        else
            write_(request->bufConst(), length, position);
        processCompletion(request, length);
        issuePendingRequest();
    } catch (...) {
        request->selfDropAll();
        throw;
    }
    request->selfDropAll();
}

IgcSmartPointer<IgcFileRaw> IgcFileSpec_Path::findCreate_(IgcIo::FileAttr attr) const
{
    return IgcSmartPointer<IgcFileRaw>(new IgcFileRaw_Path(this, attr));
}

IgcSmartPointer<IgcFileRaw> IgcFileSpec_Path::createTemp_(unsigned int size) const
{
    return IgcSmartPointer<IgcFileRaw>(new IgcFileRaw_Path(this, IgcIo::Temporary, size));
}
