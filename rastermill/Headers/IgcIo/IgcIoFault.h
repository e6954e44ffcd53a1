#pragma once
// Test seam: a failure table over the system calls of the file layer. Every
// open, pread, pwrite, link, rename, unlink, ftruncate, statvfs, fsync and
// fdatasync the layer makes passes through it; a test arms rows that
// fail the Nth call of one kind (or of all kinds counted together) with a
// chosen errno, make the Nth pread or pwrite short, or run a hook just before
// the Nth call. Unarmed, a call costs one relaxed atomic load before the real
// call.

#include <sys/types.h>

struct statvfs;

class IgcIoFault {
public:
    enum class Call : int {
        Open,
        Pwrite,
        Link,
        Rename,
        Renameat2,
        Unlink,
        Ftruncate,
        Statvfs,
        Fsync,
        Pread,
        Fdatasync,
        Any
    };
    static constexpr int NumCalls = static_cast<int>(Call::Any);

    // One row of the table. Calls are counted from the arming, from 1: per
    // kind, and across kinds for a row of kind Any (reads and background
    // data syncs aside: a pread or an fdatasync is counted and matched by
    // its own kind only, so that the sweeps over the calls that change the
    // disk stay as they are, whenever the background thread runs). A row
    // matches the calls numbered nth .. nth + times - 1 (times 0: every
    // call from nth on).
    // A matching call runs the hook first, if any; then it fails with err
    // when err is not 0; else, in a row of kind Pwrite, it writes only keep
    // bytes (keep < 0: half the count, rounded down), as a full disk or a
    // file-size limit would (a budget of nothing fails with ENOSPC, as the
    // kernel does); in a row of kind Pread it reads only keep bytes (keep < 0:
    // half), as a network or FUSE file system may (a budget of nothing reads
    // 0 bytes, the end of the file). Other rows with err 0 only run their
    // hook.
    struct Row {
        Call call = Call::Any;
        long nth = 1;
        long times = 1;
        int err = 0;
        long keep = -1;
        void (*hook)(Call call, long index) = nullptr;
    };

    // While a folder is set (null: none), only the calls on it and on the
    // files under it are counted and matched, a descriptor's by the path it
    // has now; every other call passes as when unarmed. A test whose save
    // also writes scratch files elsewhere (a disk tile cache), as many as
    // its timing makes, numbers the calls on its own files alike in every
    // run. Kept across arming.
    static void Scope(char const* folder);

    // Replaces the table by the rows, resets the counts and arms it.
    static void Arm(Row const* rows, int count);
    static void Arm(Row const& row) { Arm(&row, 1); }
    // Empties the table; the counts stay readable.
    static void Disarm();
    static bool Armed() noexcept;

    // Calls of the kind (or of every kind) seen since the last arming.
    static long Calls(Call call);
    // Calls that matched a row since the last arming.
    static long Hits();
    // The kind's name ("open", "pwrite", ...; "any").
    static char const* Name(Call call) noexcept;

    // The calls themselves, with the system's signatures and results.
    static int Open(char const* path, int flags, mode_t mode);
    static ssize_t Pread(int fd, void* buf, size_t count, off_t offset);
    static ssize_t Pwrite(int fd, void const* buf, size_t count, off_t offset);
    static int Link(char const* from, char const* to);
    static int Rename(char const* from, char const* to);
    static int Renameat2(int fromDir, char const* from, int toDir, char const* to, unsigned int flags);
    static int Unlink(char const* path);
    static int Ftruncate(int fd, off_t length);
    static int Statvfs(char const* path, struct ::statvfs* out);
    static int Fsync(int fd);
    static int Fdatasync(int fd);
};
