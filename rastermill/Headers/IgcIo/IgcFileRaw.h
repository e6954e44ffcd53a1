#pragma once
// An open file shared by every user of its path while it is open, and the
// process-wide registry of open files, kept in order of last use. Each open
// file is a file device: the requests handed to it queue on it.

#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcFileSpec.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIo.h"

#include <atomic>
#include <cstdint>
#include <ostream>
#include <vector>

class IgcFilePath;
class IgcFileTime;

// Idle time in milliseconds after which CloseInactiveReadOnlyFiles closes a
// read-only file.
extern int ReadOnlyFileExpireInterval;

class IgcFileRaw : public IgcIoDeviceFile {
public:
    // The open file for the spec: the existing one when the file is open and
    // not writeable (whatever attribute is asked), else a new file opened
    // with attr. A writeable open file raises
    // IgcIoEx_WriteAccess_UseConflict_ThisApplication.
    static IgcSmartPointer<IgcFileRaw> FindCreate(IgcFileSpec const* spec, IgcIo::FileAttr attr);
    // The path's text is taken verbatim: it should already be canonical.
    static IgcSmartPointer<IgcFileRaw> FindCreate(IgcFilePath const& path, IgcIo::FileAttr attr);
    // For a file deleted behind its objects' backs: every object open under
    // the path dies (out of the registry, its requests cancelled), so
    // whoever still holds one cannot pass it off as the path's file.
    static void Forget(IgcFilePath const& path);
    // A new temporary file of size bytes; no lookup is made.
    static IgcSmartPointer<IgcFileRaw> CreateTemp(IgcFileSpec const* spec, unsigned int size);
    static IgcSmartPointer<IgcFileRaw> CreateTemp(char const* prefix, unsigned int size);

    static void CloseInactiveReadOnlyFiles();
    static void CloseReadOnlyFiles();
    static void SetReadOnlyFileExpireInterval(int milliseconds) noexcept;

    // Diagnostic listing of the open queue, most recently used first; no lock.
    static void DumpOpenQ();
    static void DumpOpenQ(std::ostream& os);

    // The write-failure simulation; process-wide and unlocked, for tests.
    static bool RandomWriteFailure() noexcept { return RandomWriteFailure_; }
    static void RandomWriteFailure(bool on) noexcept { RandomWriteFailure_ = on; }
    static bool MaxWriteFailure() noexcept { return MaxWriteFailure_; }
    static void MaxWriteFailure(bool on) noexcept { MaxWriteFailure_ = on; }
    static float FailureWriteRate() noexcept { return FailureWriteRate_; }
    static void FailureWriteRate(float rate) noexcept { FailureWriteRate_ = rate; }
    static long long MaxWriteBytes() noexcept { return MaxWriteBytes_; }
    static void MaxWriteBytes(long long n) noexcept { MaxWriteBytes_ = n; }
    static long long TotalWriteBytes() noexcept { return TotWriteBytes_.load(); }
    static void TotalWriteBytes(long long n) noexcept { TotWriteBytes_.store(n); }
    // Whether the write of size bytes about to be made is to fail.
    static bool WriteFailed_(int size);

    // Re-entrant for its owner; always taken before a file's own lock.
    static IgcMutexNestable_Static& RegistryLock() noexcept;

    char const* identifier() const { return spec()->identifier_(); }
    // Any thread may read the spec while the owner renames the file: every
    // spec the file had stays alive as long as the file, so a name read
    // just before a rename stays valid.
    IgcFileSpec const* spec() const noexcept { return specNow_.load(std::memory_order_acquire); }
    int uniqId() const noexcept { return uniqId_; }

    bool isWriteable() const { return isWriteable_(); }
    bool isTemp() const { return isTemp_(); }
    unsigned int length() const { return length_(); }
    void close() { close_(); }
    void die() { die_(); }
    bool isDead() const { return isDead_(); }
    void deleteOnDrop(bool on) { deleteOnDrop_(on); }
    bool deleteOnDrop() const { return deleteOnDrop_(); }
    void read(void* buffer, int size, unsigned int offset) { read_(buffer, size, offset); }
    void write(void const* data, int size, unsigned int offset) { write_(data, size, offset); }
    void extend(unsigned int length) { extend_(length); }
    unsigned int append(void const* data, int size, int align, int base) { return append_(data, size, align, base); }
    // Asynchronous forms: the request, with its file offset, length and
    // receivers set, is queued on this file.
    void read(IgcSmartPointer<IgcFileRequest> const& request) { read_(request); }
    void write(IgcSmartPointer<IgcFileRequest> const& request) { write_(request); }
    unsigned int append(IgcSmartPointer<IgcFileRequest> const& request, int align, int base)
    {
        return append_(request, align, base);
    }
    bool supportsAsyncRead() const { return supportsAsyncRead_(); }
    bool supportsAsyncWrite() const { return supportsAsyncWrite_(); }
    IgcFileTime time();

    // Makes a read-only file writeable, or raises one of the use conflicts.
    void setWriteable();
    // A file opened with IgcIo::Replace over a file that was there: its
    // bytes, synced, take the place of that file (of a link's target, not
    // the link), and the folder is synced; the old file's blocks are freed
    // in the background. IgcIoEx_WriteFailure or IgcIoEx_RenameFailure; the
    // old file stays as it was on every failure before the rename. Nothing
    // for any other file.
    void commit() { commit_(); }
    // The commit's sync alone: the bytes of a file waiting for its commit
    // on the disk where they are, nothing renamed (IgcIoEx_WriteFailure).
    // A commit with nothing written since does not sync them again, so that
    // files that replace theirs together are all synced before the first
    // takes its place. Nothing for any other file.
    void commitSync() { commitSync_(); }
    // The same file given up: the new file beside the old one goes now
    // (nothing is ever replaced then). Nothing for any other file.
    void discard() noexcept { discard_(); }
    // Whether the file waits for its commit.
    bool isStaged() const noexcept { return isStaged_(); }
    // Moves the file on disk to the new spec's name (never over an existing
    // file), then takes the new spec.
    void rename(IgcFileSpec const* spec);
    // Takes the new spec of a file renamed by other means.
    void renamed(IgcFileSpec const* spec);

    void destroy() override { destroy_(); }

    virtual IgcFilePath pathname() const = 0;
    virtual bool isWriteable_() const = 0;
    virtual bool isTemp_() const = 0;
    virtual unsigned int length_() const = 0;
    virtual void setWriteable_() = 0;
    virtual void close_() = 0;
    virtual void die_() = 0;
    virtual bool isDead_() const = 0;
    virtual void deleteOnDrop_(bool on) = 0;
    virtual bool deleteOnDrop_() const = 0;
    virtual void read_(void* buffer, int size, unsigned int offset) = 0;
    virtual void write_(void const* data, int size, unsigned int offset) = 0;
    virtual void extend_(unsigned int length) = 0;
    virtual unsigned int append_(void const* data, int size, int align, int base) = 0;
    virtual void read_(IgcSmartPointer<IgcFileRequest> const& request) = 0;
    virtual void write_(IgcSmartPointer<IgcFileRequest> const& request) = 0;
    // The request's file offset becomes the place found; it is returned.
    virtual unsigned int append_(IgcSmartPointer<IgcFileRequest> const& request, int align, int base) = 0;
    virtual bool supportsAsyncRead_() const = 0;
    virtual bool supportsAsyncWrite_() const = 0;
    virtual IgcFileTime time_() = 0;
    virtual void rename_(IgcFileSpec const* spec) = 0;
    virtual void renamed_(IgcFileSpec const* spec) = 0;
    virtual void destroy_() = 0;
    virtual void commit_() {}
    virtual void commitSync_() {}
    virtual void discard_() noexcept {}
    virtual bool isStaged_() const noexcept { return false; }

    // Whether the file is in the open queue (for tests and the path file).
    bool RL_linked() const noexcept;

protected:
    explicit IgcFileRaw(IgcFileSpec const* spec);
    ~IgcFileRaw() override;

    // Open-queue steps; the registry lock must be held.
    void RL_linkHead() noexcept;
    void RL_unlink() noexcept;

private:
    static IgcSmartPointer<IgcFileRaw> RL_Find(IgcFileSpec const* spec);
    static void CloseReadOnly(bool idleOnly);

    static bool RandomWriteFailure_;
    static bool MaxWriteFailure_;
    static float FailureWriteRate_;
    static long long MaxWriteBytes_;
    // Counted by every writing thread, the post threads among them.
    static std::atomic<long long> TotWriteBytes_;
    static int Uniq_;
    static IgcFileRaw* RL_head_;

    IgcFileRaw* next_ = nullptr;
    IgcFileRaw* prev_ = nullptr;
    // Takes the new spec; the registry lock is held.
    void RL_takeSpec(IgcSmartPointerConst<IgcFileSpec> const& spec);

    IgcSmartPointerConst<IgcFileSpec> spec_;
    std::atomic<IgcFileSpec const*> specNow_;
    std::vector<IgcSmartPointerConst<IgcFileSpec>> formerSpecs_;
    int uniqId_;
};
