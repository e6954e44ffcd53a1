#include "Igc/IgcStore.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <istream>
#include <limits>
#include <string>
#include <type_traits>

namespace {

using Ctx = IgcLoadAndStoreContext;
using Traits = std::istream::traits_type;

// Header lines longer than this fail the stream, so that a hostile header
// cannot make us hold an unbounded line.
constexpr std::size_t LineMax_ = 255;

bool IsSpace_(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads one line, its line feed dropped. When `limited`, a line longer than
// LineMax_ fails the stream; otherwise its excess is consumed and discarded
// (the kept part still tells it from any header line).
void ReadLine_(std::istream& is, std::string& line, bool limited)
{
    line.clear();
    std::istream::sentry ok(is, true);
    if (!ok)
        return;
    std::streambuf* sb = is.rdbuf();
    for (std::size_t n = 0;; ++n) {
        int const c = sb->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            is.setstate(n == 0 ? std::ios_base::eofbit | std::ios_base::failbit : std::ios_base::eofbit);
            return;
        }
        if (c == '\n') {
            sb->sbumpc();
            return;
        }
        if (n < LineMax_) {
            line.push_back(Traits::to_char_type(c));
        } else if (limited) {
            is.setstate(std::ios_base::failbit);
            return;
        }
        sb->sbumpc();
    }
}

// The decimal number at the start of `text`, 0 when there is none; false
// when it does not fit an int.
bool ParseVersion_(std::string const& text, int& version)
{
    version = 0;
    auto const r = std::from_chars(text.data(), text.data() + text.size(), version);
    if (r.ec == std::errc::result_out_of_range)
        return false;
    if (r.ec != std::errc())
        version = 0;
    return true;
}

// Skips white space as formatted input does; false, with the stream failed,
// when nothing else is left.
bool SkipSpace_(std::istream& is)
{
    std::istream::sentry ok(is, true);
    if (!ok)
        return false;
    std::streambuf* sb = is.rdbuf();
    for (;;) {
        int const c = sb->sgetc();
        if (Traits::eq_int_type(c, Traits::eof())) {
            is.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            return false;
        }
        if (!IsSpace_(c))
            return true;
        sb->sbumpc();
    }
}

long long Position_(std::istream& is)
{
    return static_cast<long long>(static_cast<std::streamoff>(is.tellg()));
}

[[noreturn]] void BadSyntax_(std::istream& is)
{
    throw static_cast<IgcException*>(new IgcEx_StorableBadSyntax(Position_(is), IGC_WHERE));
}

// After every character and integer read. A number ending at the very end of
// the stream was read, but nothing shows that it is complete.
void Check_(std::istream& is)
{
    if (is.fail())
        BadSyntax_(is);
    if (is.eof())
        throw static_cast<IgcException*>(new IgcEx_StorableEOS(IGC_WHERE));
}

// An optionally signed decimal after white space. Parsed here rather than by
// the stream so that its flags and locale cannot change what a number is,
// and so that a value out of the target's range (a negative one for an
// unsigned target included) fails instead of wrapping.
template <class T>
void LoadDecimal_(T& v, std::istream& is)
{
    if (!SkipSpace_(is))
        return;
    std::streambuf* sb = is.rdbuf();
    int c = sb->sgetc();
    bool const negative = c == '-';
    if (c == '-' || c == '+')
        c = sb->snextc();
    uint64_t magnitude = 0;
    bool digits = false;
    bool tooBig = false;
    while (!Traits::eq_int_type(c, Traits::eof()) && c >= '0' && c <= '9') {
        digits = true;
        if (magnitude > (std::numeric_limits<uint64_t>::max() - 9) / 10)
            tooBig = true;  // far beyond any target; the digits are still consumed
        else
            magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
        c = sb->snextc();
    }
    if (Traits::eq_int_type(c, Traits::eof()))
        is.setstate(std::ios_base::eofbit);
    uint64_t const limit = negative ? static_cast<uint64_t>(-static_cast<long long>(std::numeric_limits<T>::min()))
                                    : static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (!digits || tooBig || magnitude > limit) {
        is.setstate(std::ios_base::failbit);
        return;
    }
    long long const value = static_cast<long long>(magnitude);
    v = static_cast<T>(negative ? -value : value);
}

bool GetBytes_(std::istream& is, unsigned char* b, int n)
{
    is.read(reinterpret_cast<char*>(b), n);
    return !is.fail();
}

uint64_t Assemble_(unsigned char const* b, int n, bool bigEndian)
{
    uint64_t bits = 0;
    for (int i = 0; i < n; ++i)
        bits |= static_cast<uint64_t>(b[i]) << (8 * (bigEndian ? n - 1 - i : i));
    return bits;
}

template <class T>
void LoadInteger_(T& v, IgcLoadContext& cx)
{
    std::istream& is = cx.stream();
    if (cx.mode() == Ctx::Binary) {
        unsigned char b[sizeof(T)];
        if (GetBytes_(is, b, sizeof(T))) {
            uint64_t const bits = Assemble_(b, sizeof(T), cx.byteOrder() == Ctx::BigEndian);
            v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(bits));
        }
    } else {
        LoadDecimal_(v, is);
    }
    Check_(is);
}

template <class T>
void LoadChar_(T& v, IgcLoadContext& cx)
{
    std::istream& is = cx.stream();
    if (cx.mode() == Ctx::Binary || SkipSpace_(is)) {
        int const c = is.get();
        if (!Traits::eq_int_type(c, Traits::eof()))
            v = static_cast<T>(static_cast<unsigned char>(c));
    }
    Check_(is);
}

// A failed read raises at once: left to the next checked read, a failure of
// the last value of a stream would go unnoticed. The end of the stream is no
// failure here, a floating-point number being complete when its text ends.
template <class F, class Bits>
void LoadFloat_(F& v, IgcLoadContext& cx)
{
    std::istream& is = cx.stream();
    if (cx.mode() == Ctx::Binary) {
        unsigned char b[sizeof(F)];
        if (GetBytes_(is, b, sizeof(F)))
            v = std::bit_cast<F>(static_cast<Bits>(Assemble_(b, sizeof(F), true)));
    } else if (SkipSpace_(is)) {
        F t{};
        is >> t;
        if (!is.fail())
            v = t;
    }
    if (is.fail())
        BadSyntax_(is);
}

}  // namespace

IgcLoadContext::IgcLoadContext(std::istream& is) : IgcLoadAndStoreContext(LittleEndian, ASCII, 0), is_(is)
{
    std::string line;
    ReadLine_(is_, line, true);
    if (line.empty())
        throw static_cast<IgcException*>(new IgcEx_StorableEmpty(IGC_WHERE));
    if (line != "IgcStorable Stream")
        throw static_cast<IgcException*>(new IgcEx_StorableNot(IGC_WHERE));

    ReadLine_(is_, line, true);
    if (line == "ASCII Mode")
        mode_ = ASCII;
    else if (line == "Binary Mode")
        mode_ = Binary;
    else
        throw static_cast<IgcException*>(new IgcEx_StorableBadMode(IGC_WHERE));

    ReadLine_(is_, line, true);
    if (line == "Big Endian")
        byteOrder_ = BigEndian;
    else if (line == "Little Endian")
        byteOrder_ = LittleEndian;
    else
        throw static_cast<IgcException*>(new IgcEx_StorableBadByteOrder(IGC_WHERE));

    ReadLine_(is_, line, true);
    if (line.compare(0, 8, "Version ") != 0 || !ParseVersion_(line.substr(8), version_))
        throw static_cast<IgcException*>(new IgcEx_StorableBadVersion(IGC_WHERE));

    // The caller's line, or anything else, up to the start of data. Lines
    // skipped here have no length limit: the writer puts no limit on the
    // caller's text.
    for (;;) {
        ReadLine_(is_, line, false);
        if (line == "Start of Data")
            return;
        if (is_.fail())
            throw static_cast<IgcException*>(new IgcEx_StorableNoSOD(IGC_WHERE));
    }
}

void IgcLoad(signed char& v, IgcLoadContext& cx) { LoadChar_(v, cx); }
void IgcLoad(unsigned char& v, IgcLoadContext& cx) { LoadChar_(v, cx); }
void IgcLoad(short& v, IgcLoadContext& cx) { LoadInteger_(v, cx); }
void IgcLoad(unsigned short& v, IgcLoadContext& cx) { LoadInteger_(v, cx); }
void IgcLoad(int& v, IgcLoadContext& cx) { LoadInteger_(v, cx); }
void IgcLoad(unsigned int& v, IgcLoadContext& cx) { LoadInteger_(v, cx); }

void IgcLoad(long long& v, IgcLoadContext& cx)
{
    int hi = 0;
    int lo = 0;
    IgcLoad(hi, cx);
    IgcLoadSeparator(',', cx);
    IgcLoad(lo, cx);
    v = static_cast<long long>(static_cast<uint64_t>(static_cast<uint32_t>(hi)) << 32 | static_cast<uint32_t>(lo));
}

void IgcLoad(float& v, IgcLoadContext& cx) { LoadFloat_<float, uint32_t>(v, cx); }
void IgcLoad(double& v, IgcLoadContext& cx) { LoadFloat_<double, uint64_t>(v, cx); }

void IgcLoadSeparator(char c, IgcLoadContext& cx)
{
    // Reading a white-space separator would skip it and take the next
    // value's first byte instead.
    if (cx.mode() == Ctx::Binary || IsSpace_(static_cast<unsigned char>(c)))
        return;
    std::istream& is = cx.stream();
    int got = Traits::eof();
    if (SkipSpace_(is))
        got = is.get();
    Check_(is);
    if (got != static_cast<unsigned char>(c))
        BadSyntax_(is);
}
