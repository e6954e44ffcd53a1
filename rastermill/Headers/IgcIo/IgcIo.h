#pragma once
// The file layer seen as one module: its access attributes, its settings and
// the file operations on paths that need no open file.

class IgcFilePath;

class IgcIo {
public:
    // The access attribute of an open file. Replace: read/write as Truncate
    // where nothing is at the path yet; a regular file that is there stays
    // as it was until the open file is committed (IgcFileRaw::commit): the
    // writes go to a new file beside it meanwhile, which an open file
    // dropped or discarded uncommitted removes.
    enum FileAttr : int { CreateReadWrite = 0, ReadOnly = 1, ReadWrite = 2, Truncate = 3, Temporary = 4, Replace = 5 };

    // Free space of the file system holding the path, in KiB, super-user
    // blocks included; clamped to 4294967295. IgcIoEx_EmptyFilePath for an
    // empty path, a bare IgcEx_System when the file system cannot be asked.
    static unsigned int DiskFreeSpace(IgcFilePath const& path);
    // Gives the file the new name by linking it there first, so an existing
    // file at `to` is never replaced (IgcIoEx_RenameFailure); then removes
    // the old name (IgcIoEx_DeleteFailure, the file keeping both names).
    static void RenameFile(IgcFilePath const& from, IgcFilePath const& to);
    // Removes the name; IgcIoEx_DeleteFailure with the errno as its cause.
    static void DeleteFile(IgcFilePath const& path);

    // The I/O settings; read at the module's first grab. A zero count is
    // replaced by its default there.
    static int NumIoWorkers_;      // not read by the post service, which starts its own count
    static int NumNetWorkers_;     // poll completion threads
    static int StartNetWorkers_;   // non-zero: the module runs the poll service
    static int ReverseDNSEnable_;  // not read by the engine
    static int DefaultNumIoWorkers() noexcept { return 16; }
    // Twice the processor count.
    static int DefaultNumNetWorkers() noexcept;
};

// Switches kept for their callers; the I/O services do not read them.
int IgcIo_ForceSingleThreaded() noexcept;
void IgcIo_ForceSingleThreaded(int on) noexcept;
int IgcIo_ForceWindows95() noexcept;
void IgcIo_ForceWindows95(int on) noexcept;
