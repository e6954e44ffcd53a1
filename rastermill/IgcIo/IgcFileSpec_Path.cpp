#include "IgcIo/IgcFileSpec_Path.h"

#include "IgcIo/IgcIoException.h"
#include "IgcIo/IgcIoFault.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

bool IgcFileSpec_Path::sameSpec_(IgcFileSpec const* other) const
{
    auto const* o = dynamic_cast<IgcFileSpec_Path const*>(other);
    if (!o)
        return false;
    char const* a = path_.path();
    char const* b = o->path_.path();
    if (!a || !b)
        return !a && !b;
    return std::strcmp(a, b) == 0;
}

namespace {

// $TMPDIR when it names an existing absolute directory, else /tmp.
std::string TempDirectory()
{
    char const* env = std::getenv("TMPDIR");
    struct stat st;
    if (env && env[0] == '/' && ::stat(env, &st) == 0 && S_ISDIR(st.st_mode)) {
        std::string dir = env;
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        return dir;
    }
    return "/tmp";
}

// Fresh name characters from the kernel's generator.
std::string RandomName(std::size_t n)
{
    static char const Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[32];
    std::size_t got = 0;
    while (got < n) {
        ssize_t const r = ::getrandom(bytes + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE));
        }
        got += static_cast<std::size_t>(r);
    }
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += Alphabet[bytes[i] % (sizeof Alphabet - 1)];
    return out;
}

}  // namespace

IgcSmartPointerConst<IgcFileSpec> IgcFileSpec_Path::CreateTemp(char const* prefix)
{
    std::string const dir = TempDirectory();
    // A "/" in the prefix would lead the name out of the directory.
    std::string lead = prefix ? std::string(prefix).substr(0, 5) : std::string();
    for (char& c : lead) {
        if (c == '/')
            c = '_';
    }
    std::string const base = dir == "/" ? dir : dir + "/";
    // The name and the file come into being together, so no other process can
    // put a file or link in the way between choosing and creating.
    int lastErr = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string const name = base + lead + RandomName(8);
        int const fd = IgcIoFault::Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            IgcFilePath path;
            path.init_(name.c_str());
            return IgcSmartPointerConst<IgcFileSpec>(new IgcFileSpec_Path(path));
        }
        lastErr = errno;
        if (lastErr != EEXIST && lastErr != EINTR)
            break;
    }
    IgcThrow(new IgcIoEx_OpenFailure(dir.c_str(), IGC_WHERE,
                                     new IgcEx_System(IgcSysErrno(lastErr), IGC_WHERE)));
}
