#pragma once
// Owned text that may be null, and the engine's string copy functions.

#include "Igc/IgcDumpable.h"

#include <iosfwd>

// A copy made with array new (freed with delete[]); null gives an empty text.
char* IgcStrdup(char const* text);
// The same made with malloc (freed with free); null when malloc fails.
char* IgcStrdup_(char const* text);

// A NUL-terminated text owned by the object, or null. Copies own their own
// text; null is kept apart from the empty text.
class IgcString {
public:
    IgcString() noexcept = default;
    IgcString(char const* text);  // implicit, so a text can stand for a string
    IgcString(IgcString const& other);
    // The source is left null.
    IgcString(IgcString&& other) noexcept : text_(other.text_) { other.text_ = nullptr; }
    ~IgcString();

    IgcString& operator=(IgcString const& other);
    IgcString& operator=(IgcString&& other) noexcept;

    // Both null, or both texts and equal byte for byte.
    bool operator==(IgcString const& other) const noexcept;
    // Null is below every text; texts compare byte for byte (as unsigned).
    bool operator<(IgcString const& other) const noexcept;

    char const* c_str() const noexcept { return text_; }

private:
    char* text_ = nullptr;
};

// Writes the text; a null string writes nothing.
std::ostream& operator<<(std::ostream& os, IgcString const& s);
// The prefix, the text and an end of line.
void IgcDump(IgcString const& value, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);
