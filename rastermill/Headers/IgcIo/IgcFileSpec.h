#pragma once
// The identity of a file as the open-file registry sees it.

#include "Igc/IgcRefCount.h"

class IgcFileSpec : public IgcRefCount {
public:
    ~IgcFileSpec() override = default;

    // Whether other names the same file as this spec.
    virtual bool sameSpec_(IgcFileSpec const* other) const = 0;
    virtual bool exists_() const = 0;
    // A printable name of the file, used in messages.
    virtual char const* identifier_() const = 0;
};
