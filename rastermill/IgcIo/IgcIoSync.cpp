#include "IgcIo/IgcIoSync.h"

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoFault.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// fsync of what `path` names, opened read-only with `flags`. A file system
// that cannot sync that kind of file (EINVAL) has nothing to make durable.
void Sync(char const* path, int flags)
{
    int fd;
    do
        fd = IgcIoFault::Open(path, flags | O_RDONLY | O_CLOEXEC, 0);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE)));
    int rc;
    do
        rc = IgcIoFault::Fsync(fd);
    while (rc != 0 && errno == EINTR);
    if (rc != 0 && errno != EINVAL) {
        IgcException* const cause = new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE);
        ::close(fd);
        IgcThrow(new IgcIoEx_WriteFailure(path, IGC_WHERE, cause));
    }
    ::close(fd);
}

}  // namespace

void IgcIoSync::File(IgcFilePath const& path)
{
    if (path.empty())
        IgcThrow(new IgcIoEx_EmptyFilePath(IGC_WHERE));
    Sync(path.path(), 0);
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
    Sync(folder.c_str(), O_DIRECTORY);
}
