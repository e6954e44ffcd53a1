#include "Igc/IgcString.h"

#include <cstdlib>
#include <cstring>

char* IgcStrdup(char const* text)
{
    if (!text)
        text = "";
    std::size_t const n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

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
