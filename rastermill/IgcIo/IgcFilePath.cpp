/*
 * Turns text into a stored path and answers questions about it. The init_ overloads resolve the
 * text, through the file system where the name exists and by its components where it does not, and
 * hand the result to path(), which stores it in text_ and set_. The name queries cut pieces out of
 * text_ without touching the disk, while exists and isDirectory ask the file system anew at each
 * call. contents resolves the path once more and reads the file through the IgcFileRaw registry.
 */
#include "IgcIo/IgcFilePath.h"

#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcIo/IgcIoException.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

// Works on the text alone, so a ".." after a symbolic link drops the link's name, not its target's
// parent. With the working directory /a/b, "../c/./d" becomes /a/b/../c/./d and then /a/c/d. Empty
// text comes back empty.
std::string IgcFilePath::LexicalForm(std::string const& text)
{
    if (text.empty())
        return text;
    std::string full;
    if (text[0] != '/') {
        // With a null buffer getcwd allocates the result itself, hence the free below.
        char* cwd = ::getcwd(nullptr, 0);
        if (!cwd)
            IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE));
        full = cwd;
        std::free(cwd);
        full += '/';
    }
    full += text;

    // Components in order; ".." takes back the one before it, and at the root
    // there is none to take.
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < full.size()) {
        std::size_t const end = full.find('/', i);
        std::size_t const stop = end == std::string::npos ? full.size() : end;
        std::string part = full.substr(i, stop - i);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        // Steps over the slash; after the last component this is one past the size, which ends the
        // loop.
        i = stop + 1;
    }
    if (parts.empty())
        return "/";
    std::string out;
    for (std::string const& p : parts) {
        out += '/';
        out += p;
    }
    return out;
}

// A name that stat cannot follow but lstat can see is a broken link and throws. A name neither can
// see is kept in lexical form, so a path can be set before its file is made.
void IgcFilePath::init_(char const* text)
{
    if (!text || !*text) {
        path(nullptr);
        return;
    }
    std::string result;
    struct stat st;
    if (::stat(text, &st) == 0) {
        // A file reached through a name realpath cannot settle (a directory
        // on the way without search right, say) keeps its lexical form.
        char* real = ::realpath(text, nullptr);
        if (real) {
            result = real;
            std::free(real);
        } else {
            result = LexicalForm(text);
        }
    } else if (::lstat(text, &st) == 0) {
        IgcThrow(new IgcIoEx_UnresolvedSymLink(text, IGC_WHERE));
    } else {
        result = LexicalForm(text);
    }
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    path(result.c_str());
}

// An empty name gives the directory itself, and a name starting with a slash is still placed below
// the directory: /a with /b gives /a/b.
void IgcFilePath::init_(IgcFilePath const& directory, char const* name)
{
    if (!name) {
        path(nullptr);
        return;
    }
    if (directory.empty()) {
        init_(name);
        return;
    }
    std::string joined = directory.text_;
    if (joined.empty() || joined.back() != '/')
        joined += '/';
    joined += name;
    init_(joined.c_str());
}

// Stores the text as given, with no resolving. Null makes the path unset, while "" leaves it set
// with an empty text.
void IgcFilePath::path(char const* text)
{
    if (text) {
        text_ = text;
        set_ = true;
    } else {
        text_.clear();
        set_ = false;
    }
}

IgcFilePath IgcFilePath::directory() const
{
    IgcFilePath dir;
    if (!set_)
        return dir;
    std::size_t const slash = text_.rfind('/');
    if (slash == std::string::npos)
        return dir;
    // The slash stays on, so that the directory of /a is "/" and not "", which init_ would take as
    // unset. For /a/b.txt, init_ receives "/a/" and stores /a.
    dir.init_(text_.substr(0, slash + 1).c_str());
    return dir;
}

// Points into text_, so the result lasts only until the path is changed or destroyed. It is null
// for an unset path and "" for the root.
char const* IgcFilePath::filename() const noexcept
{
    if (!set_)
        return nullptr;
    std::size_t const slash = text_.rfind('/');
    return text_.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

namespace {

// The position of the extension's dot: the last character and at most n
// before it are examined, from the end, never the first character.
// npos when there is none.
std::size_t ExtensionDot(std::string const& name, int n)
{
    if (n < 0 || name.size() < 2)
        return std::string::npos;
    std::size_t const last = name.size() - 1;
    // Clamped at 0, since the unsigned difference would wrap for a name shorter than n. For
    // "a.tar.gz" and n = 3, last is 7 and low is 4, and the dot at 5 is found; with n = 1 only 7
    // and 6 are looked at and there is none.
    std::size_t const low = last > static_cast<std::size_t>(n) ? last - static_cast<std::size_t>(n) : 0;
    for (std::size_t i = last; i >= 1 && i >= low; --i) {
        if (name[i] == '.')
            return i;
    }
    return std::string::npos;
}

}  // namespace

// Takes off one extension at most: "a.tar.gz" with n = 3 gives "a.tar". A closing dot goes alone,
// "a.b." giving "a.b", and a negative n leaves the name whole.
IgcString IgcFilePath::basename(int n) const
{
    if (!set_)
        return IgcString();
    std::string name = filename();
    if (n >= 0 && name.size() >= 2 && name.back() == '.') {
        name.pop_back();
        return IgcString(name.c_str());
    }
    std::size_t const dot = ExtensionDot(name, n);
    if (dot != std::string::npos)
        name.resize(dot);
    return IgcString(name.c_str());
}

IgcString IgcFilePath::extension(int n) const
{
    if (!set_ || n < 0)
        return IgcString();
    std::string const name = filename();
    if (!name.empty() && name.back() == '.')
        return IgcString();
    std::size_t const dot = ExtensionDot(name, n);
    if (dot == std::string::npos)
        return IgcString();
    return IgcString(name.c_str() + dot + 1);
}

bool IgcFilePath::exists() const
{
    struct stat st;
    return set_ && ::stat(text_.c_str(), &st) == 0;
}

bool IgcFilePath::isDirectory() const
{
    struct stat st;
    return set_ && ::stat(text_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IgcFilePath::isHidden() const
{
    char const* name = filename();
    return name && name[0] == '.';
}

IgcSmartPointer<IgcBufBase> IgcFilePath::contents() const
{
    // Would otherwise reach the registry as a file without a name.
    if (empty())
        IgcThrow(new IgcIoEx_EmptyFilePath(IGC_WHERE));
    // path() may have stored the text unresolved, so it is resolved here before the registry looks
    // for a match.
    IgcFilePath canonical;
    canonical.init_(path());
    IgcSmartPointerConst<IgcFileSpec> const spec(new IgcFileSpec_Path(canonical));
    // Throws if the registry already has this file open for writing.
    IgcSmartPointer<IgcFileRaw> const file = IgcFileRaw::FindCreate(spec.get(), IgcIo::ReadOnly);
    unsigned int const length = file->length();
    // A buffer counts its bytes in a signed 32-bit integer.
    if (length > 2147483647u)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    IgcBufSpec bufSpec(static_cast<int>(length), 8);
    IgcSmartPointer<IgcBufBase> const buffer(new (bufSpec) IgcBufBase(bufSpec));
    if (length != 0)
        file->read(buffer->buf(), static_cast<int>(length), 0);
    return buffer;
}
