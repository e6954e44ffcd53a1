#pragma once
// The polymorphic root of image nodes and image states: it answers the
// address of the complete object, the same whichever base it is asked
// through, and the run-time class name.

class IgcPolyBase {
public:
    virtual ~IgcPolyBase() = default;
    virtual void const* objectAddress_() const { return this; }

    // The complete object's class name, demangled; the text lives for the
    // process.
    char const* className() const;
};
