#pragma once
// Bringing what was written to the disk (fsync), so that a power loss after
// it cannot leave a file short or empty, or a name made, renamed or removed
// undone.
//
// While a long file is written, its data can be synced in the background
// (fdatasync on one engine-wide thread), so that the closing sync finds
// little left to write. A failure that a background sync meets is kept for
// the file (its device and inode) and reported by the next File of it,
// exactly once, as if that sync had failed itself: the kernel tells a
// writeback error only once per open file, so it would be lost otherwise.

class IgcFilePath;

class IgcIoSync {
public:
    // The bytes of the file at the path; IgcIoEx_WriteFailure with the errno
    // as its cause. A background sync of the file still waiting goes (this
    // one does its work), one running is waited for, and the failure a
    // background sync met since the last File of the file fails this one.
    static void File(IgcFilePath const& path);
    // The names of the folder that holds the path's name; the same failure.
    static void Folder(IgcFilePath const& path);

    // Hands fd, a descriptor of its own (a duplicate) that this takes over,
    // to the background thread, started on first use, which syncs the
    // file's data and closes it; the caller never waits. A request for a
    // file that already waits is one with it. Without the thread (the
    // platform refused it, or the engine stops), nothing is synced early.
    static void DataInBackground(int fd) noexcept;
    // Hands fd, that this takes over, to the same thread, which only closes
    // it: the last descriptor of a removed file, whose pages and blocks the
    // file system then frees there rather than on the caller's way. Without
    // the thread the caller closes it.
    static void CloseInBackground(int fd) noexcept;
    // Stops the background thread: the requests waiting go unsynced (the
    // closing sync does their work), the one running is waited for. The
    // next request starts a thread again. Failures kept stay kept.
    static void StopBackground() noexcept;

    // For tests: waits until no background sync waits or runs.
    static void Test_WaitBackground();
    // Whether the background thread runs.
    static bool Test_BackgroundRuns();
};
