#include "IgcIo/IgcIo.h"

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoFault.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>

unsigned int IgcIo::DiskFreeSpace(IgcFilePath const& path)
{
    if (path.empty())
        IgcThrow(new IgcIoEx_EmptyFilePath(IGC_WHERE));
    struct statvfs fs;
    if (IgcIoFault::Statvfs(path.path(), &fs) != 0)
        IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE));
    // In 64 bits: the count and block size of large file systems overflow 32.
    unsigned __int128 const bytes = static_cast<unsigned __int128>(fs.f_bfree) * fs.f_frsize;
    unsigned __int128 const kib = bytes / 1024;
    return kib > 4294967295u ? 4294967295u : static_cast<unsigned int>(kib);
}

void IgcIo::RenameFile(IgcFilePath const& from, IgcFilePath const& to)
{
    if (from.empty() || to.empty())
        IgcThrow(new IgcIoEx_EmptyFilePath(IGC_WHERE));
    if (IgcIoFault::Link(from.path(), to.path()) != 0) {
        IgcThrow(new IgcIoEx_RenameFailure(from.path(), to.path(), IGC_WHERE,
                                           new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE)));
    }
    // The name that was linked is the one removed: resolving it again would
    // remove a link's target, which the new name does not hold.
    DeleteFile(from);
}

void IgcIo::DeleteFile(IgcFilePath const& path)
{
    if (path.empty())
        IgcThrow(new IgcIoEx_EmptyFilePath(IGC_WHERE));
    if (IgcIoFault::Unlink(path.path()) != 0) {
        IgcThrow(new IgcIoEx_DeleteFailure(path.path(), IGC_WHERE,
                                           new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE)));
    }
}
