#pragma once
// The Photoshop image-resource stream that PSD, EPS, TIFF and JPEG files
// carry: packed blocks of
//     "8BIM", id (2), name length n (1), n characters, a pad byte when n is
//     even, data size s (4), s data bytes, a pad byte when s is odd,
// every number big-endian, every block at an even offset, no count and no
// terminator. The ids the engine reads or writes, the record layouts inside
// them and the codecs of their fixed-point fields live here, once, for the
// reader, the writer and their tests.

#include <cstdint>

namespace IgcFfPhotoshopResources {

inline constexpr unsigned char Signature[4] = {'8', 'B', 'I', 'M'};

enum Id : int {
    IdResolution = 1005,       // 16 bytes: x 16.16, unit, width unit, y 16.16, unit, height unit
    IdAlphaNames = 1006,       // length-prefixed strings
    IdAlphaDisplay = 1007,     // 14 bytes per channel
    IdIptc = 1028,             // opaque
    IdThumbnailOld = 1033,     // 28-byte header, then JPEG
    IdThumbnailNew = 1036,
    IdIccProfile = 1039,       // opaque
    IdAlphaNamesUnicode = 1045,  // 4-byte count, UTF-16BE characters
    IdPathFirst = 2000,
    IdPathLast = 2998,
    IdClipPathInfo = 2999,     // name length, name, flatness (4), word 1
};

// Bytes of each record the reader looks inside; a shorter block ends the walk.
inline constexpr int ResolutionSize = 16;
inline constexpr int ThumbnailHeaderSize = 28;
inline constexpr int ThumbnailProbeSize = 30;  // the header and the JPEG's FF D8
inline constexpr int AlphaDisplaySize = 14;

// Path records: 26 bytes, a 2-byte selector whose low byte decides.
inline constexpr int PathRecordSize = 26;
enum Selector : int {
    SelClosedLength = 0,
    SelClosedKnotLinear = 1,
    SelClosedKnotCurve = 2,
    SelOpenLength = 3,
    SelOpenKnotLinear = 4,
    SelOpenKnotCurve = 5,
    SelFillRule = 6,
    SelInitialFill = 7,
};
// 8.24 fixed point: 1.0 is the image's full width or height.
inline constexpr double PathUnit = 16777216.0;

inline constexpr int Even(int n) noexcept { return n + (n & 1); }
inline constexpr int64_t Even(int64_t n) noexcept { return n + (n & 1); }

// Bytes of a block header (signature, id, name field, size) for a name of n
// characters: the name field is padded to even length, 00 00 when empty.
inline constexpr int HeaderSize(int n) noexcept { return n + 12 - (n % 2); }

inline void Put16(unsigned char* p, unsigned v) noexcept
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}
inline void Put32(unsigned char* p, uint32_t v) noexcept
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}
inline unsigned Get16(unsigned char const* p) noexcept { return unsigned(p[0]) << 8 | p[1]; }
inline uint32_t Get32(unsigned char const* p) noexcept
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// A block header with an empty or given name (n of its characters, at most
// 255) into p, which holds HeaderSize(n) bytes; returns that size.
int PutHeader(unsigned char* p, int id, char const* name, int n, uint32_t size) noexcept;

// Resolution as written: the 16.16 form of x cut toward zero, byte by byte
// from trunc(x / 256), trunc(x), trunc(x * 256), trunc(x * 65536) (each the
// low 8 bits, two's complement for negative values; NaN counts 0).
void PutFixed16_16(unsigned char* p, double x) noexcept;
// b0 * 256 + b1 + b2 / 256 + b3 / 65536, unsigned.
double GetFixed16_16(unsigned char const* p) noexcept;

// Flatness of the clipping path: for 0.2 <= f <= 100 the bytes 0, trunc(f),
// and two fraction bytes; any other value (NaN too) four zero bytes.
void PutFlatness(unsigned char* p, double f) noexcept;
// From the integer byte a and the first fraction byte b: a + t / 10, with t
// the tenths of b / 255 rounded half up.
double GetFlatness(unsigned a, unsigned b) noexcept;

// What an alpha channel's colour indicates: the file's byte 0, 1, 2 against
// the engine's 1, 2, 4; anything else reads as 0 and writes as 1.
int IndicatorFromFile(int v) noexcept;
int IndicatorToFile(int v) noexcept;

}  // namespace IgcFfPhotoshopResources
