#include "Igc/IgcStore.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

namespace {

// Decimal whatever the stream's flags and locale: a hex flag or a grouping
// locale would otherwise write text the reader takes for something else.
template <class T>
void PutDecimal_(std::ostream& os, T v)
{
    char buf[24];
    auto const r = std::to_chars(buf, buf + sizeof buf, v);
    os.write(buf, r.ptr - buf);
}

// Unformatted, so that a width left on the stream pads nothing.
void PutLine_(std::ostream& os, char const* text)
{
    os.write(text, static_cast<std::streamsize>(std::char_traits<char>::length(text)));
    os.put('\n');
}

// The low `n` bytes of `bits` in the given order.
void PutBytes_(std::ostream& os, uint64_t bits, int n, bool bigEndian)
{
    char b[8];
    for (int i = 0; i < n; ++i) {
        int const shift = 8 * (bigEndian ? n - 1 - i : i);
        b[i] = static_cast<char>(static_cast<unsigned char>(bits >> shift));
    }
    os.write(b, n);
}

template <class T>
void StoreInteger_(T v, IgcStoreContext& cx)
{
    if (cx.mode() == IgcLoadAndStoreContext::Binary) {
        using U = std::make_unsigned_t<T>;
        PutBytes_(cx.stream(), static_cast<U>(v), sizeof(T), cx.byteOrder() == IgcLoadAndStoreContext::BigEndian);
    } else {
        PutDecimal_(cx.stream(), v);
    }
}

}  // namespace

IgcStoreContext::IgcStoreContext(std::ostream& os, IgcLoadAndStoreContext::Mode mode,
                                 IgcLoadAndStoreContext::ByteOrder order, char const* caller)
    : IgcLoadAndStoreContext(order == BigEndian ? BigEndian : LittleEndian, mode == Binary ? Binary : ASCII, 0),
      os_(os)
{
    PutLine_(os_, "IgcStorable Stream");
    PutLine_(os_, mode_ == Binary ? "Binary Mode" : "ASCII Mode");
    PutLine_(os_, byteOrder_ == BigEndian ? "Big Endian" : "Little Endian");
    os_.write("Version ", 8);
    PutDecimal_(os_, version_);
    os_.put('\n');
    if (caller)
        PutLine_(os_, caller);
    PutLine_(os_, "Start of Data");
}

void IgcStore(signed char v, IgcStoreContext& cx)
{
    cx.stream().put(static_cast<char>(v));
}

void IgcStore(unsigned char v, IgcStoreContext& cx)
{
    cx.stream().put(static_cast<char>(v));
}

void IgcStore(short v, IgcStoreContext& cx) { StoreInteger_(v, cx); }
void IgcStore(unsigned short v, IgcStoreContext& cx) { StoreInteger_(v, cx); }
void IgcStore(int v, IgcStoreContext& cx) { StoreInteger_(v, cx); }
void IgcStore(unsigned int v, IgcStoreContext& cx) { StoreInteger_(v, cx); }

void IgcStore(long long v, IgcStoreContext& cx)
{
    uint64_t const bits = static_cast<uint64_t>(v);
    IgcStore(static_cast<int>(static_cast<int32_t>(bits >> 32)), cx);
    IgcStoreSeparator(',', cx);
    IgcStore(static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(bits))), cx);
}

void IgcStore(float v, IgcStoreContext& cx)
{
    if (cx.mode() == IgcLoadAndStoreContext::Binary)
        PutBytes_(cx.stream(), std::bit_cast<uint32_t>(v), 4, true);
    else
        cx.stream() << v;
}

void IgcStore(double v, IgcStoreContext& cx)
{
    if (cx.mode() == IgcLoadAndStoreContext::Binary)
        PutBytes_(cx.stream(), std::bit_cast<uint64_t>(v), 8, true);
    else
        cx.stream() << v;
}

void IgcStoreSeparator(char c, IgcStoreContext& cx)
{
    if (cx.mode() != IgcLoadAndStoreContext::Binary)
        cx.stream().put(c);
}

// ---- Failures ---------------------------------------------------------------

IgcEx_StorableBadSyntax::IgcEx_StorableBadSyntax(long long position, IgcWhere const* where, IgcException* cause)
    : IgcException(where, cause), position_(position)
{
    char buf[sizeof "Stream has bad syntax at position %d." + 20];
    std::snprintf(buf, sizeof buf, "Stream has bad syntax at position %lld.", position);
    message_ = buf;
}
