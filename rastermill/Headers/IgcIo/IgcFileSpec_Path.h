#pragma once
// The one kind of file spec: a file given by its path.

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileSpec.h"

class IgcFileSpec_Path : public IgcFileSpec {
public:
    // Keeps the path's text verbatim.
    explicit IgcFileSpec_Path(IgcFilePath const& path) : path_(path) {}

    bool sameSpec_(IgcFileSpec const* other) const override;
    bool exists_() const override { return path_.exists(); }
    IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr attr) const override;
    IgcSmartPointer<IgcFileRaw> createTemp_(unsigned int size) const override;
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
