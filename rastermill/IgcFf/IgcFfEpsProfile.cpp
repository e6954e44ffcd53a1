// The ICC profile an EPS file carries as hex text, decoded into its bytes.
//
// Each "%" line is decoded from its third character up to its own end (a
// CR, an LF, the next "%" or the end of the text); an odd last digit pairs
// with a 0, as the line end it would otherwise have been paired with counts
// 0. For texts with CR LF line ends this gives what a fixed count of 64
// digits per line and (remaining - 4) on the last line gives, and no text can
// make it read past itself or write past the new buffer.

#include "IgcFf/IgcFfBase.h"

#include "Igc/IgcNumeric.h"

#include <algorithm>
#include <cstring>

namespace {

bool EndsLine(char c) { return c == '\r' || c == '\n' || c == '%'; }

// Calls put(byte) for every decoded byte; returns how many there were.
template <class Put>
size_t Decode(char const* text, size_t len, Put&& put)
{
    size_t count = 0;
    size_t i = 0;
    while (i < len) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < len && !EndsLine(text[end]))
            ++end;
        for (size_t p = std::min(i + 2, end); p < end; p += 2) {
            char const lo = p + 1 < end ? text[p + 1] : '\0';
            put(IgcHex::Byte(text[p], lo));
            ++count;
        }
        i = end;
    }
    return count;
}

}  // namespace

IgcSmartPointer<IgcBufBase> formatEpsProfileData(IgcSmartPointer<IgcBufBase> profile, int* length)
{
    if (length)
        *length = 0;
    if (profile.isNull())
        return {};
    static IgcHex const hexTables;
    (void)hexTables;
    char const* const text = reinterpret_cast<char const*>(profile->bufConst());
    size_t const cap = size_t(std::max(0, profile->bytes()));
    // A NUL-terminated text, but never read past the buffer.
    size_t const len = text ? size_t(std::find(text, text + cap, '\0') - text) : 0;
    char const* const h = std::find(text, text + len, 'H');
    size_t const at = size_t(h - text);
    if (at >= len || at > 31 || len - at < 3 || h[1] != 'e' || h[2] != 'x')
        return {};

    size_t const n = Decode(text, len, [](unsigned char) {});
    size_t const bytes = std::max(cap / 2, n + 1);
    IgcBufSpec spec(int(bytes), 8);
    IgcSmartPointer<IgcBufBase> out(new (spec) IgcBufBase(spec));
    unsigned char* q = out->buf();
    Decode(text, len, [&q](unsigned char b) { *q++ = b; });
    *q = 0;
    if (length)
        *length = int(n);
    return out;
}
