#pragma once
// The three times of a file.

#include "Igc/IgcTime.h"

class IgcFileTime {
public:
    IgcDate accessed_;
    IgcDate created_;   // last status change
    IgcDate modified_;

    // From stat of the path, in whole seconds; IgcEx_System on failure.
    void init_(char const* path);
};
