#include "IgcIo/IgcIoSync.h"

#include "Igc/IgcMutex.h"
#include "Igc/IgcSemaphore.h"
#include "Igc/IgcThread.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoFault.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>
#include <vector>

namespace {

// A file by what it is, whatever names it: a rename or a second link of it
// leaves this as it was.
struct FileKey {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(FileKey const&) const = default;
};

// A request the thread has not taken yet, on a descriptor of its own, so
// that the writer's file may close, and its number be reused, meanwhile.
struct Waiting {
    FileKey key;
    int fd = -1;
    bool closeOnly = false;  // no sync: the file is gone, only its freeing is left
};

// A failure a background sync met, until the file's next sync reports it.
// The descriptor keeps the inode, so its number names no other file while
// this is kept.
struct Kept {
    FileKey key;
    int fd = -1;
    int err = 0;
};

class FlushThread : public IgcThread {
protected:
    intptr_t start_() override;
};

// Under FlushLock.
struct Flusher {
    std::vector<Waiting> waiting;  // first come, first synced
    std::vector<Kept> kept;
    FlushThread* thread = nullptr;
    FlushThread* parents = nullptr;  // in a forked child, the parent's thread
    bool running = false;  // the thread syncs `current`
    FileKey current;
    bool stop = false;       // the thread is to end once idle
    bool exiting = false;    // the process exits: no thread any more
    int settlers = 0;        // callers waiting for the running sync to end
    bool forkHandled = false;
};

constinit IgcMutex_Static__ FlushLock;
// Serialises the stops, so that one thread is reaped by one caller.
constinit IgcMutex_Static__ StopLock;
// A unit per request queued and one per stop: the thread's wake-ups.
constinit IgcSemaphore_Static FlushWake;
// A unit per settler counted when a sync of the thread ends.
constinit IgcSemaphore_Static FlushSettled;

// Made on first use and never destroyed: the thread may still look at it
// while the process exits.
Flusher& State()
{
    static Flusher* const state = new Flusher;
    return *state;
}

// The errno of a failing fdatasync; 0 for a success and for a file system
// that cannot sync this kind of file (as for fsync, nothing to make durable).
int DataSync(int fd)
{
    int rc;
    do
        rc = IgcIoFault::Fdatasync(fd);
    while (rc != 0 && errno == EINTR);
    return rc == 0 || errno == EINVAL ? 0 : errno;
}

// Drops kept failures of files that no name reaches any more: no sync by a
// path can ask for them, and their inodes may go.
void L_PruneKept(Flusher& f)
{
    for (size_t i = 0; i < f.kept.size();) {
        struct stat st;
        if (::fstat(f.kept[i].fd, &st) == 0 && st.st_nlink == 0) {
            ::close(f.kept[i].fd);
            f.kept.erase(f.kept.begin() + ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// The end of one sync of the thread. A failure is kept with the request's
// descriptor; the first failure of a file is the one reported. Every end
// wakes the settlers, who look again.
void Finish(Waiting const& job, int err)
{
    bool keep = false;
    int wake = 0;
    {
        IgcMutexLocker hold(FlushLock);
        Flusher& f = State();
        if (err != 0) {
            L_PruneKept(f);
            keep = true;
            for (Kept const& k : f.kept)
                keep = keep && !(k.key == job.key);
            // Room was made when the request was queued: no allocation
            // can lose the failure now.
            if (keep)
                f.kept.push_back(Kept{job.key, job.fd, err});
        }
        f.running = false;
        wake = f.settlers;
        f.settlers = 0;
    }
    for (int i = 0; i < wake; ++i)
        FlushSettled.semaphore().post();
    if (!keep && job.fd >= 0)
        ::close(job.fd);
}

intptr_t FlushThread::start_()
{
    for (;;) {
        FlushWake.semaphore().wait();
        Waiting job;
        {
            IgcMutexLocker hold(FlushLock);
            Flusher& f = State();
            // A unit left by a request that a closing sync dropped, or by a
            // stop.
            if (f.waiting.empty()) {
                if (f.stop)
                    return 0;
                continue;
            }
            job = f.waiting.front();
            f.waiting.erase(f.waiting.begin());
            f.running = true;
            f.current = job.key;
        }
        if (job.closeOnly) {
            // The close is the work: done before the job is told ended.
            ::close(job.fd);
            job.fd = -1;
            Finish(job, 0);
            continue;
        }
        Finish(job, DataSync(job.fd));
    }
}

// A forked child has no thread: it starts one of its own when it needs it.
// The requests it inherited are the parent's, and go unsynced here.
void ForkPrepare() { FlushLock.lock(); }
void ForkParent() { FlushLock.unlock(); }
void ForkChild()
{
    Flusher& f = State();
    for (Waiting const& w : f.waiting)
        ::close(w.fd);
    f.waiting.clear();
    // The parent's object: neither reaped nor freed here, but kept in reach.
    if (f.thread != nullptr)
        f.parents = f.thread;
    f.thread = nullptr;
    f.running = false;
    f.stop = false;
    f.settlers = 0;
    FlushLock.unlock();
}

// After a sync of the file: its waiting requests go (that sync did their
// work), the one running is waited for, and the failure kept for the file
// is taken: its errno, or 0.
int Settle(FileKey key)
{
    std::vector<int> dropped;
    int err = 0;
    {
        IgcMutexLocker hold(FlushLock);
        Flusher& f = State();
        for (size_t i = 0; i < f.waiting.size();) {
            if (f.waiting[i].key == key && !f.waiting[i].closeOnly) {
                dropped.push_back(f.waiting[i].fd);
                f.waiting.erase(f.waiting.begin() + ptrdiff_t(i));
            } else {
                ++i;
            }
        }
        while (f.running && f.current == key) {
            ++f.settlers;
            hold.unlock();
            FlushSettled.semaphore().wait();
            hold.lock();
        }
        for (size_t i = 0; i < f.kept.size(); ++i)
            if (f.kept[i].key == key) {
                err = f.kept[i].err;
                dropped.push_back(f.kept[i].fd);
                f.kept.erase(f.kept.begin() + ptrdiff_t(i));
                break;
            }
        L_PruneKept(f);
    }
    for (int fd : dropped)
        ::close(fd);
    return err;
}

// fsync of what `path` names, opened read-only with `flags`. A file system
// that cannot sync that kind of file (EINVAL) has nothing to make durable.
// `settle`: a file whose background syncs are then settled; the fsync runs
// beside a background one still running, whose writeback it shares.
void Sync(char const* path, int flags, bool settle)
{
    int fd;
    do
        fd = IgcIoFault::Open(path, flags | O_RDONLY | O_CLOEXEC, 0);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE)));
    struct stat st {};
    if (settle && ::fstat(fd, &st) != 0) {
        IgcException* const cause = new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE);
        ::close(fd);
        IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, cause));
    }
    int rc;
    do
        rc = IgcIoFault::Fsync(fd);
    while (rc != 0 && errno == EINTR);
    int const failed = rc != 0 && errno != EINVAL ? errno : 0;
    ::close(fd);
    // Settled whatever this sync met: a failure of it and a kept one are one
    // failure of the file, told once.
    int const kept = settle ? Settle(FileKey{st.st_dev, st.st_ino}) : 0;
    if (failed != 0 || kept != 0)
        IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE,
                                          new IgcEx_System(IgcSysErrno(failed != 0 ? failed : kept), IGC_WHERE)));
}

void Stop(bool exiting) noexcept
{
    IgcMutexLocker serial(StopLock);
    FlushThread* thread;
    std::vector<Waiting> dropped;
    {
        IgcMutexLocker hold(FlushLock);
        Flusher& f = State();
        if (exiting)
            f.exiting = true;
        thread = f.thread;
        if (thread == nullptr)
            return;
        f.stop = true;
        dropped.swap(f.waiting);
    }
    for (Waiting const& w : dropped)
        ::close(w.fd);
    FlushWake.semaphore().post();
    thread->reap();
    delete thread;
    IgcMutexLocker hold(FlushLock);
    Flusher& f = State();
    f.thread = nullptr;
    f.stop = false;
}

// The thread ends with the process, after the sync it runs.
struct StopAtExit {
    ~StopAtExit() { Stop(true); }
};
constinit StopAtExit AtExit;

}  // namespace

void IgcIoSync::File(IgcFilePath const& path)
{
    if (path.empty())
        IgcThrow(new IgcIoEx_EmptyFilePath(IGC_WHERE));
    Sync(path.path(), 0, true);
}

void IgcIoSync::Folder(IgcFilePath const& path)
{
    if (path.empty())
        IgcThrow(new IgcIoEx_EmptyFilePath(IGC_WHERE));
    std::string const p = path.path();
    size_t const slash = p.find_last_of('/');
    std::string const folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : p.substr(0, slash);
    Sync(folder.c_str(), O_DIRECTORY, false);
}

namespace {

void Queue(int fd, bool closeOnly) noexcept
{
    if (fd < 0)
        return;
    int const saved = errno;
    struct stat st;
    bool queued = false;
    if (::fstat(fd, &st) == 0) {
        FileKey const key{st.st_dev, st.st_ino};
        IgcMutexLocker hold(FlushLock);
        Flusher& f = State();
        bool waits = false;
        for (Waiting const& w : f.waiting)
            waits = waits || (w.key == key && !w.closeOnly && !closeOnly);
        if (!waits && !f.exiting && !f.stop) {
            if (f.thread == nullptr) {
                if (!f.forkHandled)
                    f.forkHandled = ::pthread_atfork(ForkPrepare, ForkParent, ForkChild) == 0;
                auto* const thread = new (std::nothrow) FlushThread;
                if (thread != nullptr && f.forkHandled && thread->start())
                    f.thread = thread;
                else
                    delete thread;
            }
            if (f.thread != nullptr) {
                try {
                    // Room for the failure of every request outstanding.
                    f.kept.reserve(f.kept.size() + f.waiting.size() + 2);
                    f.waiting.push_back(Waiting{key, fd, closeOnly});
                    queued = true;
                } catch (...) {
                }
            }
        }
    }
    if (queued)
        FlushWake.semaphore().post();
    else
        ::close(fd);
    errno = saved;
}

}  // namespace

void IgcIoSync::DataInBackground(int fd) noexcept { Queue(fd, false); }

void IgcIoSync::CloseInBackground(int fd) noexcept { Queue(fd, true); }

void IgcIoSync::StopBackground() noexcept
{
    Stop(false);
}

void IgcIoSync::Test_WaitBackground()
{
    for (;;) {
        IgcMutexLocker hold(FlushLock);
        Flusher& f = State();
        if (f.waiting.empty() && !f.running)
            return;
        ++f.settlers;
        hold.unlock();
        FlushSettled.semaphore().wait();
    }
}

bool IgcIoSync::Test_BackgroundRuns()
{
    IgcMutexLocker hold(FlushLock);
    return State().thread != nullptr;
}
