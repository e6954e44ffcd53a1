#pragma once
// The open file over a path of the file system.

#include "Igc/IgcMutex.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileTime.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

class IgcFileRaw_Path;

// Scoped hold of a path file's lock, shared or exclusive; nested steps take
// the caller's guard so the lock is never taken twice by one thread.
class IgcFileRawAccess__ {
public:
    enum Status { None = 0, Read = 1, Write = 2 };
    explicit IgcFileRawAccess__(IgcFileRaw_Path* file) noexcept : file_(file) {}
    ~IgcFileRawAccess__() { release(); }
    IgcFileRawAccess__(IgcFileRawAccess__ const&) = delete;
    IgcFileRawAccess__& operator=(IgcFileRawAccess__ const&) = delete;

    void exclusive();
    void shared();
    void release() noexcept;
    Status status() const noexcept { return status_; }

private:
    IgcFileRaw_Path* file_;
    Status status_ = None;
};

class IgcFileRaw_Path : public IgcFileRaw {
public:
    // Both run with the registry lock held and open the file at once.
    IgcFileRaw_Path(IgcFileSpec const* spec, IgcIo::FileAttr attr);
    // A temporary file, extended to size bytes.
    IgcFileRaw_Path(IgcFileSpec const* spec, IgcIo::FileAttr attr, unsigned int size);
    ~IgcFileRaw_Path() override;

    int fileId() const override { return file_; }
    IgcIo::FileAttr attr() const noexcept { return attr_; }

    IgcFilePath pathname() const override;
    bool isWriteable_() const override { return attr_ != IgcIo::ReadOnly; }
    bool isTemp_() const override { return isTemp__; }
    unsigned int length_() const override { return eofVirtual_; }
    void setWriteable_() override;
    void close_() override;
    void die_() override;
    bool isDead_() const override { return isDead__; }
    void deleteOnDrop_(bool on) override { deleteOnDrop__ = on; }
    bool deleteOnDrop_() const override { return deleteOnDrop__; }
    void read_(void* buffer, int size, unsigned int offset) override;
    void write_(void const* data, int size, unsigned int offset) override;
    void extend_(unsigned int length) override;
    unsigned int append_(void const* data, int size, int align, int base) override;
    void read_(IgcSmartPointer<IgcFileRequest> const& request) override;
    void write_(IgcSmartPointer<IgcFileRequest> const& request) override;
    unsigned int append_(IgcSmartPointer<IgcFileRequest> const& request, int align, int base) override;
    bool supportsAsyncRead_() const override { return true; }
    bool supportsAsyncWrite_() const override { return true; }
    // Hands the issued request to a post thread; a closed file is reopened
    // for a read first.
    void issue(IgcIoRequest* request) override;
    // Notifies the request when the whole length moved, else
    // IgcIoEx_ReadFailure.
    void processCompletion(IgcIoRequest* request, int count) override;
    // A post thread's work done on the calling thread.
    void singleThreadIo(IgcIoRequest* request);
    IgcFileTime time_() override;
    void rename_(IgcFileSpec const* spec) override;
    void renamed_(IgcFileSpec const* spec) override;
    void destroy_() override;
    void commit_() override;
    void commitSync_() override;
    void discard_() noexcept override;
    bool isStaged_() const noexcept override { return stage_.load(std::memory_order_acquire) == Staged; }
    // Where the bytes of a file waiting for its commit are (empty for any
    // other file).
    std::string test_stagedPath() const { return stage_.load() == Staged ? stagedAt_ : std::string(); }

    // Whether a living path file, open or idle (its descriptor closed by the
    // registry), reads the file the path names now: the same device and
    // inode, however the path reaches it (a link, "..", another spelling).
    // A dead file reads nothing. False when nothing is at the path.
    static bool HoldsFile(IgcFilePath const& path);

    bool test_isClosed() const noexcept { return file_ == -1; }
    // Descriptors that path files hold open; at most MaxOpenFiles.
    static int OpenFileHandles() noexcept { return openFileHandles_.load(); }
    static constexpr int MaxOpenFiles = 1000;

    // Every this many bytes written to a file that is no temporary, the
    // file's data is synced on the background thread (IgcIoSync), so that
    // the closing fsync of a long save finds little left to do. A failure
    // of that sync fails the file's next IgcIoSync::File. 0 or less: never.
    // Until the file next closes, its writes may wait in memory and reach
    // the file together: this object's reads, writes, extensions and close
    // see them at once, another opener of the path only after the close.
    // For a writer that closes the file before anyone else looks (a save).
    void writeBehind() noexcept { behindOn_.store(true, std::memory_order_relaxed); }

    static long long WritebackStep() noexcept { return writebackStep_.load(std::memory_order_relaxed); }
    static void WritebackStep(long long bytes) noexcept { writebackStep_.store(bytes, std::memory_order_relaxed); }
    static constexpr long long DefaultWritebackStep = 4ll << 20;

private:
    // IgcFileRequest::readHere: true when the read was done and told here.
    bool readHere_(IgcFileRequest* request);

    friend class IgcFileRawAccess__;

    void RL_open(IgcFileRawAccess__& guard);
    void RL_close(IgcFileRawAccess__& guard);
    void RL_touch() noexcept;
    void RL_rename(IgcFileRawAccess__& guard, IgcFilePath const& to);
    void touch();
    void open_();
    void close__();
    void reopenForRead(IgcFileRawAccess__& guard);
    int fileHandle(IgcFileRawAccess__& guard);
    void read_(IgcFileRawAccess__& guard, void* buffer, int size, unsigned int offset);
    void write_(IgcFileRawAccess__& guard, void const* data, int size, unsigned int offset);
    void extend_(IgcFileRawAccess__& guard, unsigned int length);
    void updateEof_(IgcFileRawAccess__& guard, unsigned int offset, int size);
    // Counts the bytes of a write; true when they cross a writeback step.
    bool writebackDue_(int size) noexcept;
    // Hands fd, a duplicate, to the background sync, which closes it.
    void startWriteback_(int fd) noexcept;
    unsigned int extendEof_(IgcFileRawAccess__& guard, unsigned int size, int align, int base);
    IgcFilePath const& filepath_() const;
    // The name the descriptor opens: the new file beside the old one until
    // the commit, else the path.
    char const* placePath_() const;
    // Opens the new file beside the regular file at path, writeable by us,
    // for IgcIo::Replace; -1 when nothing is there to keep (or no regular
    // file, opened as Truncate opens it).
    int openBeside_(char const* path);

    // A file opened with Replace over a file that was there: Staged until
    // its commit (Committed) or its end (Discarded).
    enum Stage : int { NotStaged = 0, Staged = 1, Committed = 2, Discarded = 3 };
    std::atomic<int> stage_{NotStaged};
    std::string stagedAt_;     // set once, at the first open: the new file's name
    std::string stageTarget_;  // the name it is renamed to: a link's target
    // Set by commitSync_, cleared by every write and extension after it.
    std::atomic<bool> commitSynced_{false};
    // The cached times, read from the file first (on fd, open and held
    // under the file's lock) when a write made them stale.
    void refreshTimes_(int fd);
    IgcFileTime cachedTime_();

    // A large file opened for truncation is emptied by a thread of its own
    // while its first writes (and extensions) wait in memory, in order;
    // every other use of the descriptor settles first: waits for the
    // emptier and writes what waited. settle_ gives 0 or the errno of the
    // emptying or of a write that waited.
    class Emptier;
    // A large file opened for truncation is rewritten in place instead, when
    // nothing forbids its shrinking: its old bytes stay until written over,
    // those below the new end that no write covers are zeroed before any
    // read and at the close, and the close cuts what lies past the new end.
    // Until then the object sees an empty file that grows by its writes.
    std::atomic<bool> rewriting_{false};
    std::mutex placeLock_;
    unsigned int rewriteEnd_ = 0;  // under placeLock_: the old bytes' end
    // Under placeLock_: the places below rewriteEnd_ written (or zeroed)
    // since the open, first byte to end, merged.
    std::map<uint64_t, uint64_t> covered_;
    void L_cover_(uint64_t at, uint64_t end);
    // A write of [offset, offset + size) is coming: before its bytes land.
    void cover_(unsigned int offset, int size);
    // 0 or the errno.
    int zeroUncovered_(int fd);
    int endRewrite_(int fd);
    struct Deferred {
        unsigned int offset;  // an extension's length
        size_t at;            // the bytes in deferredBlock_
        size_t size;
        bool extend;
    };
    bool defer_(void const* data, int size, unsigned int offset, bool extend);
    int settle_();
    // Asked for (writeBehind) and once no emptier runs, writes that follow
    // one another in the file wait in one block of memory up to BehindBytes
    // and go out as one write when the next does not follow, the block is
    // full or the descriptor is used otherwise (the same settle_): the
    // kernel fills its cache by larger pieces, which costs a writer of many
    // small tiles half the time. Not for temporaries, whose reads and writes
    // alternate.
    bool appendBehind_(void const* data, int size, unsigned int offset);
    // Half a MiB: 1 and 4 MiB bought no time at 22 workers and raised the
    // peak.
    static constexpr size_t BehindBytes = size_t(1) << 19;
    std::atomic<bool> behindOn_{false};
    char* behind_ = nullptr;       // under emptyLock_; BehindBytes mapped
    size_t behindUsed_ = 0;        // under emptyLock_
    unsigned int behindAt_ = 0;    // under emptyLock_: the file offset of behind_[0]
    IgcMutex_Static__ emptyLock_;
    Emptier* emptier_ = nullptr;   // under emptyLock_
    std::vector<Deferred> deferred_;  // under emptyLock_
    char* deferredBlock_ = nullptr;  // under emptyLock_
    size_t deferredUsed_ = 0;        // under emptyLock_
    int emptyErr_ = 0;             // under emptyLock_
    std::atomic<bool> emptyErrTold_{false};  // a transfer has thrown emptyErr_
    // Bytes wait in memory (an emptying, or writes behind): every use of the
    // descriptor settles first.
    std::atomic<bool> emptying_{false};

    static std::atomic<int> openFileHandles_;
    static std::atomic<long long> writebackStep_;
    // Bytes written through this object, by every writing thread.
    std::atomic<uint64_t> written_{0};
    // Every living path file, open or not; under the registry lock.
    static IgcFileRaw_Path* AL_head_;
    void AL_link() noexcept;
    void AL_unlink() noexcept;
    IgcFileRaw_Path* allNext_ = nullptr;
    IgcFileRaw_Path* allPrev_ = nullptr;
    bool allLinked_ = false;
    // The file the descriptor was last opened on, noted from fd.
    void identify_(int fd);
    std::atomic<uint64_t> dev_{0};
    std::atomic<uint64_t> ino_{0};
    std::atomic<bool> identified_{false};

    std::shared_mutex fileLock_;
    std::mutex timeLock_;  // the cached times, written by concurrent readers
    // Changed under the file lock held exclusively; atomic because the
    // closed test of touch and the length test of a write look first
    // without it (and the post threads write while the owner appends).
    std::atomic<int> file_{-1};
    IgcIo::FileAttr attr_;
    std::atomic<unsigned int> eofVirtual_{0};
    IgcFileTime time__;
    bool timeIsValid_ = false;
    // A write has changed the file's times since they were last read.
    std::atomic<bool> timesStale_{false};
    bool isTemp__;
    // Set under the registry lock; a reopen reads it under the file's lock.
    std::atomic<bool> isDead__{false};
    bool deleteOnDrop__ = false;
};
