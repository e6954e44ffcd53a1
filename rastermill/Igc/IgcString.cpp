/*
 * Wraps an owned C text that may be null, on top of two copy helpers that differ in their
 * allocator. Copying duplicates the text and moving hands over the pointer, so each string frees
 * its own buffer. Null and empty stay distinct in comparisons, though both print as nothing.
 */
#include "Igc/IgcString.h"

#include <cstdlib>
#include <cstring>
#include <ostream>

// The copy comes from new[], so it must be released with delete[], as IgcString does.
char* IgcStrdup(char const* text)
{
    if (!text)
        text = "";
    std::size_t const n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// The copy comes from malloc and belongs to free; when memory runs out the result is null, not an
// exception.
char* IgcStrdup_(char const* text)
{
    if (!text)
        text = "";
    std::size_t const n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

// ---- IgcString ----------------------------------------------------------------

namespace {
// IgcStrdup turns null into an empty text; a string keeps null as null.
char* CopyOrNull(char const* text)
{
    return text ? IgcStrdup(text) : nullptr;
}
}  // namespace

IgcString::IgcString(char const* text) : text_(CopyOrNull(text)) {}

IgcString::IgcString(IgcString const& other) : text_(CopyOrNull(other.text_)) {}

IgcString::~IgcString()
{
    delete[] text_;
}

IgcString& IgcString::operator=(IgcString const& other)
{
    // Equal pointers mean self-assignment or two null strings; neither needs work.
    if (text_ == other.text_)
        return *this;
    // Copy before freeing, so a failed copy leaves the old text in place.
    char* const copy = CopyOrNull(other.text_);
    delete[] text_;
    text_ = copy;
    return *this;
}

IgcString& IgcString::operator=(IgcString&& other) noexcept
{
    if (this != &other) {
        delete[] text_;
        text_ = other.text_;
        other.text_ = nullptr;
    }
    return *this;
}

bool IgcString::operator==(IgcString const& other) const noexcept
{
    if (!text_ || !other.text_)
        return !text_ && !other.text_;
    return std::strcmp(text_, other.text_) == 0;
}

// Null sorts before every text, even the empty one.
bool IgcString::operator<(IgcString const& other) const noexcept
{
    if (!other.text_)
        return false;
    if (!text_)
        return true;
    return std::strcmp(text_, other.text_) < 0;
}

std::ostream& operator<<(std::ostream& os, IgcString const& s)
{
    if (s.c_str())
        os << s.c_str();
    return os;
}

void IgcDump(IgcString const& value, std::ostream& os, IgcDumpable::Level, IgcDumpPrefix prefix)
{
    os << prefix << value << '\n';
}
