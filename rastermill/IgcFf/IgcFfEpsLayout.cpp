// The EPS layout's codecs: the binary header field by field, the comment
// values, the %ImageData line and the DCS plate comments.

#include "IgcFf/IgcFfEpsLayout.h"

#include <bit>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// ---- The binary header.

namespace {

// Converts the fixed and textual parts of an EPS file to values and back. For the binary header,
// encode swaps a copy to little-endian and then packs it, while Decode unpacks and then swaps; Put
// and Take advance their pointer, so the order of the calls is the layout. The text parsers step
// through zero-terminated lines with SkipWhite, SkipWord and Int. Those that return false on
// failure leave their result untouched. A static object fills the hex tables at start-up.
template <class T>
void Put(unsigned char*& out, T v) noexcept
{
    std::memcpy(out, &v, sizeof v);
    out += sizeof v;
}

template <class T>
T Take(unsigned char const*& in) noexcept
{
    T v;
    // Copied bytewise, so the field may lie at any address, aligned or not.
    std::memcpy(&v, in, sizeof v);
    in += sizeof v;
    return v;
}

// Swapping is its own inverse, so one function serves both reading and writing; on a little-endian
// machine it does nothing. It takes fields of four or two bytes.
template <class T>
void FromLittle(T& v) noexcept
{
    if constexpr (std::endian::native == std::endian::big) {
        if constexpr (sizeof v == 4)
            IgcEndian::Swab32_(&v, 1);
        else
            IgcEndian::Swab16_(&v, 1);
    }
    (void)v;
}

}  // namespace

bool IgcFfEpsHeader::HasMagic(unsigned char const* bytes) noexcept
{
    return std::memcmp(bytes, Magic, sizeof Magic) == 0;
}

bool IgcFfEpsHeader::hasMagic() const noexcept { return HasMagic(magic); }

// The magic is left out, as it is a string of bytes without a byte order.
void IgcFfEpsHeader::swap() noexcept
{
    FromLittle(psOffset);
    FromLittle(psLength);
    FromLittle(wmfOffset);
    FromLittle(wmfLength);
    FromLittle(tiffOffset);
    FromLittle(tiffLength);
    FromLittle(checksum);
}

// Writes the fields one by one, so no struct padding gets into the file. The caller supplies room
// for the magic, six offsets and lengths of four bytes each and the two-byte checksum.
void IgcFfEpsHeader::pack(unsigned char* out) const noexcept
{
    std::memcpy(out, magic, sizeof magic);
    out += sizeof magic;
    Put(out, psOffset);
    Put(out, psLength);
    Put(out, wmfOffset);
    Put(out, wmfLength);
    Put(out, tiffOffset);
    Put(out, tiffLength);
    Put(out, checksum);
}

// Must take the fields in the order pack writes them. Neither the magic nor the offsets are
// checked here.
IgcFfEpsHeader IgcFfEpsHeader::Unpack(unsigned char const* in) noexcept
{
    IgcFfEpsHeader h;
    std::memcpy(h.magic, in, sizeof h.magic);
    in += sizeof h.magic;
    h.psOffset = Take<uint32_t>(in);
    h.psLength = Take<uint32_t>(in);
    h.wmfOffset = Take<uint32_t>(in);
    h.wmfLength = Take<uint32_t>(in);
    h.tiffOffset = Take<uint32_t>(in);
    h.tiffLength = Take<uint32_t>(in);
    h.checksum = Take<uint16_t>(in);
    return h;
}

void IgcFfEpsHeader::encode(unsigned char* out) const noexcept
{
    // The swap works on a copy, so this header keeps its values in the machine's own order.
    IgcFfEpsHeader file = *this;
    file.swap();
    file.pack(out);
}

IgcFfEpsHeader IgcFfEpsHeader::Decode(unsigned char const* in) noexcept
{
    IgcFfEpsHeader h = Unpack(in);
    h.swap();
    return h;
}

// ---- Lines.

namespace {

bool Blank(char c) noexcept { return c == ' ' || c == '\t'; }
bool White(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char const* SkipWhite(char const* p) noexcept
{
    // The terminator is not white space, so the loop stops at the end of the line.
    while (White(*p))
        ++p;
    return p;
}

char const* SkipWord(char const* p) noexcept
{
    while (*p && !White(*p))
        ++p;
    return p;
}

// A decimal integer (optional sign) that fits an int; p moves past it.
bool Int(char const*& p, int& v) noexcept
{
    p = SkipWhite(p);
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success. Where long is wider than
    // int, the range test below catches what ERANGE does not.
    errno = 0;
    long const n = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || n < INT_MIN || n > INT_MAX)
        return false;
    v = int(n);
    p = end;
    return true;
}

}  // namespace

// The caller has already matched the keyword; a line shorter than keywordLength would be read past
// its end.
char const* IgcFfEpsLayout::ValueAfter(char const* line, int keywordLength) noexcept
{
    char const* p = line + keywordLength;
    while (Blank(*p))
        ++p;
    return p;
}

bool IgcFfEpsLayout::IsBlank(char const* line) noexcept
{
    while (Blank(*line))
        ++line;
    return *line == '\0';
}

bool IgcFfEpsLayout::IsCommentOrBlank(char const* line) noexcept
{
    while (Blank(*line))
        ++line;
    return *line == '\0' || *line == '%';
}

// Skips the first word, whatever it is, and reads the number after it. Text behind the number is
// ignored and a negative count is accepted.
bool IgcFfEpsLayout::ParseBeginBinary(char const* line, long long& count) noexcept
{
    char const* p = SkipWhite(SkipWord(line));
    char* end = nullptr;
    errno = 0;
    long long const n = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return false;
    count = n;
    return true;
}

// ---- %ImageData.

int IgcFfEpsImageData::channels() const noexcept
{
    switch (mode) {
    case Grey:
        return 1;
    case Lab:
    case Rgb:
        return 3;
    case Cmyk:
        return 4;
    default:
        // A mode without a case has no channels, so rowBytes then counts the pad alone.
        return 0;
    }
}

// Each pixel takes its channels plus pad: width 100, Cmyk and pad 1 give 500 bytes. The product is
// formed in 64 bits, so a large width does not overflow an int.
int64_t IgcFfEpsImageData::rowBytes() const noexcept { return int64_t(width) * (int64_t(channels()) + pad); }

// Skips the keyword without comparing it and then needs seven integers, whose values are not
// checked. On success rest points just behind the seventh.
bool IgcFfEpsImageData::ParseNumbers(char const* line, IgcFfEpsImageData& out, char const** rest) noexcept
{
    char const* p = SkipWord(SkipWhite(line));
    int v[7];
    for (int& x : v)
        if (!Int(p, x))
            return false;
    out.width = v[0];
    out.height = v[1];
    out.depth = v[2];
    out.mode = v[3];
    out.pad = v[4];
    out.block = v[5];
    out.encoding = v[6];
    if (rest)
        *rest = p;
    return true;
}

bool IgcFfEpsImageData::Parse(char const* line, IgcFfEpsImageData& out) noexcept
{
    IgcFfEpsImageData d;
    char const* p = nullptr;
    if (!ParseNumbers(line, d, &p))
        return false;
    char const* const open = std::strchr(p, '"');
    if (!open)
        return false;
    // The start string ends at the next quote, so it cannot contain one itself.
    char const* const close = std::strchr(open + 1, '"');
    if (!close)
        return false;
    // The function is noexcept: a failed allocation has to become false here, or it would end the
    // program.
    try {
        d.startString.assign(open + 1, size_t(close - open - 1));
    } catch (...) {
        return false;
    }
    out = std::move(d);
    return true;
}

// Writes the numbers in the order ParseNumbers reads them, so Parse can read the line back as long
// as startString holds no quote.
std::string IgcFfEpsImageData::format() const
{
    std::string s = IgcFfEpsLayout::ImageDataWritten;
    for (int v : {width, height, depth, mode, pad, block, encoding}) {
        s += std::to_string(v);
        s += ' ';
    }
    s += '"';
    s += startString;
    s += '"';
    return s;
}

// ---- DCS plates.

int IgcFfEpsDcs::PlateOfComment(char const* line) noexcept
{
    // Compares prefixes in table order, and the first match wins.
    for (int i = 0; i < PlateCount; ++i) {
        size_t const n = std::strlen(PlateComment[i]);
        if (std::strncmp(line, PlateComment[i], n) == 0)
            return i;
    }
    return -1;
}

bool IgcFfEpsDcs::ParsePlateFile(char const* line, PlateFile& out)
{
    if (!IgcFfEpsLayout::Begins(line, IgcFfEpsLayout::PlateFile))
        return false;
    char const* p = line + IgcFfEpsLayout::Length(IgcFfEpsLayout::PlateFile);
    auto word = [&p]() {
        p = SkipWhite(p);
        char const* const b = p;
        p = SkipWord(p);
        return std::string(b, size_t(p - b));
    };
    PlateFile f;
    std::string const plate = word();
    for (int i = 0; i < PlateCount; ++i)
        if (plate == PlateFileName[i])
            f.plate = i;
    // word() moves p on at each call, so the words must be asked for in the order of the line:
    // plate, "EPS", then the place.
    if (f.plate < 0 || word() != "EPS")
        return false;
    std::string const where = word();
    if (where == "Local") {
        f.local = true;
        // The name ends at the first white space, so one with spaces is cut there.
        f.name = word();
        if (f.name.empty())
            return false;
    } else if (!where.empty() && where[0] == '#') {
        // "#1200" as written; "# 1200" read the same.
        std::string const number = where.size() > 1 ? where.substr(1) : word();
        char const* const digits = number.c_str();
        char* end = nullptr;
        errno = 0;
        long long const n = std::strtoll(digits, &end, 10);
        // The whole word must be a number: "#12x" fails, as does a "#" with nothing after it.
        if (end == digits || *end != '\0' || errno == ERANGE || n < 0)
            return false;
        f.offset = n;
    } else {
        return false;
    }
    out = std::move(f);
    return true;
}

// ---- Hex digits.

void IgcFfEpsHexConverter::initIntTable_() noexcept { IgcHex const fill; }

namespace {
// Fills the decoding tables before any EPS code runs.
struct HexTablesInit_ {
    // Runs during static initialisation; the filling is done by creating an IgcHex object that is
    // then dropped.
    HexTablesInit_() noexcept { IgcFfEpsHexConverter::initIntTable_(); }
} const hexTablesInit_;
}  // namespace
