#pragma once
// The identity of a file as the open-file registry sees it.

#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcIo.h"

class IgcFileRaw;

class IgcFileSpec : public IgcRefCount {
public:
    ~IgcFileSpec() override = default;

    // Whether other names the same file as this spec.
    virtual bool sameSpec_(IgcFileSpec const* other) const = 0;
    virtual bool exists_() const = 0;
    // A new open file for this spec, opened with the attribute; called by the
    // registry with its lock held.
    virtual IgcSmartPointer<IgcFileRaw> findCreate_(IgcIo::FileAttr attr) const = 0;
    // A new temporary file for this spec, extended to size bytes.
    virtual IgcSmartPointer<IgcFileRaw> createTemp_(unsigned int size) const = 0;
    // A printable name of the file, used in messages.
    virtual char const* identifier_() const = 0;
};
