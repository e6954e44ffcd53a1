#pragma once
// A path in the file system, held in one canonical absolute form so that two
// paths naming the same existing file compare equal as text.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcString.h"

#include <string>

class IgcFilePath {
public:
    IgcFilePath() = default;
    // init_ of the text.
    explicit IgcFilePath(char const* text) { init_(text); }
    // Copies keep the other's text verbatim.
    IgcFilePath(IgcFilePath const&) = default;
    IgcFilePath(IgcFilePath&&) noexcept = default;
    IgcFilePath& operator=(IgcFilePath const&) = default;
    IgcFilePath& operator=(IgcFilePath&&) noexcept = default;
    ~IgcFilePath() = default;

    // The canonical form of the text: the resolved real path of an existing
    // file, else the lexical form (absolute, with ".", ".." and empty
    // components settled). A null or empty text gives the empty path.
    // Throws IgcIoEx_UnresolvedSymLink for a dangling link, leaving the path.
    void init_(char const* text);
    // The canonical form of name taken relative to directory; a null name
    // gives the empty path.
    void init_(IgcFilePath const& directory, char const* name);

    // Sets the text verbatim; null makes the path empty.
    void path(char const* text);
    // The text, or null for the empty path.
    char const* path() const noexcept { return set_ ? text_.c_str() : nullptr; }
    bool empty() const noexcept { return !set_; }

    // The canonical directory holding this path; empty when the text has no "/".
    IgcFilePath directory() const;
    // The part after the last "/", pointing into this path's text.
    char const* filename() const noexcept;
    // The name without an extension of at most n characters (n < 0: the
    // whole name), and that extension (null when there is none).
    IgcString basename(int n) const;
    IgcString extension(int n) const;

    bool exists() const;
    bool isDirectory() const;
    bool isHidden() const;

    // The whole file, read through the open-file registry as a read-only
    // file: a buffer of its length in 8-bit elements. Passes on the
    // registry's and the read's failures; the empty path raises
    // IgcIoEx_EmptyFilePath, a file longer than a buffer can
    // hold (2^31 - 1 bytes) raises IgcEx_Overflow.
    IgcSmartPointer<IgcBufBase> contents() const;

    // The absolute lexical form of a text that names nothing: the working
    // directory is put before a relative text; nothing on disk is examined.
    static std::string LexicalForm(std::string const& text);

private:
    std::string text_;
    bool set_ = false;
};
