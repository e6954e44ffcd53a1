#pragma once
// The identity of a file as the open-file registry sees it, and its one kind,
// a file given by its path.

#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcFilePath.h"

class IgcFileSpec : public IgcRefCount {
public:
    ~IgcFileSpec() override = default;

    // Whether other names the same file as this spec.
    virtual bool sameSpec_(IgcFileSpec const* other) const = 0;
    virtual bool exists_() const = 0;
    // A printable name of the file, used in messages.
    virtual char const* identifier_() const = 0;
};

class IgcFileSpec_Path : public IgcFileSpec {
public:
    // Keeps the path's text verbatim.
    explicit IgcFileSpec_Path(IgcFilePath const& path) : path_(path) {}

    bool sameSpec_(IgcFileSpec const* other) const override;
    bool exists_() const override { return path_.exists(); }
    char const* identifier_() const override { return path_.path(); }

    IgcFilePath const& filePath() const noexcept { return path_; }

    // A fresh temporary file, made with its name in one step (mode 0600,
    // never through an existing name or link) in $TMPDIR when that names an
    // existing absolute directory, else in /tmp; the name starts with up to
    // five characters of the prefix. Throws IgcIoEx_OpenFailure with the
    // directory when no file can be made there.
    static IgcSmartPointerConst<IgcFileSpec> CreateTemp(char const* prefix);

private:
    IgcFilePath path_;
};
