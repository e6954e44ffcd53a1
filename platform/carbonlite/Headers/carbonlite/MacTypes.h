// Basic types, result codes and four-character codes of carbonlite, our own
// stand-in for the platform calls the plug-ins make.
//
// Rules of the whole library:
// - Calls are global functions under the platform's names; those that the
//   platform lets fail answer an OSErr (noErr 0, negative on failure) or set
//   the value MemError()/ResError() read. Nothing throws across the API.
// - Integer widths: the platform's 16-bit integers are int16_t/uint16_t, its
//   long and 32-bit words int32_t, four-character codes uint32_t (OSType).
//   Truth bytes are uint8_t (Boolean).
// - Test hooks live in cl::test; calls for the host and tests that the
//   platform lacks live in cl.
#pragma once

#include <cstddef>
#include <cstdint>

#define CL_API __attribute__((visibility("default")))

using OSErr = int16_t;
using OSStatus = int32_t;
using OSType = uint32_t;
using ResType = uint32_t;
using Boolean = uint8_t;
using SInt8 = int8_t;
using UInt8 = uint8_t;
using SInt16 = int16_t;
using UInt16 = uint16_t;
using SInt32 = int32_t;
using UInt32 = uint32_t;
using Size = int32_t;
using Ptr = char*;
using Handle = Ptr*;
using Fixed = int32_t;
using Fract = int32_t;
using ScriptCode = int16_t;

using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];
using Str15 = unsigned char[16];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;
using ConstStr255Param = const unsigned char*;
using ConstStr63Param = const unsigned char*;
using StringHandle = unsigned char**;

struct UnsignedWide {
  uint32_t hi;
  uint32_t lo;
};

struct Point {
  int16_t v;
  int16_t h;
};

struct Rect {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

inline constexpr OSErr noErr = 0;
inline constexpr OSErr dirFulErr = -33;
inline constexpr OSErr dskFulErr = -34;
inline constexpr OSErr nsvErr = -35;
inline constexpr OSErr ioErr = -36;
inline constexpr OSErr bdNamErr = -37;
inline constexpr OSErr fnOpnErr = -38;
inline constexpr OSErr eofErr = -39;
inline constexpr OSErr posErr = -40;
inline constexpr OSErr tmfoErr = -42;
inline constexpr OSErr fnfErr = -43;
inline constexpr OSErr wPrErr = -44;
inline constexpr OSErr fLckdErr = -45;
inline constexpr OSErr vLckdErr = -46;
inline constexpr OSErr fBsyErr = -47;
inline constexpr OSErr dupFNErr = -48;
inline constexpr OSErr opWrErr = -49;
inline constexpr OSErr paramErr = -50;
inline constexpr OSErr rfNumErr = -51;
inline constexpr OSErr permErr = -54;
inline constexpr OSErr wrPermErr = -61;
inline constexpr OSErr dirNFErr = -120;
inline constexpr OSErr memFullErr = -108;
inline constexpr OSErr nilHandleErr = -109;
inline constexpr OSErr memWZErr = -111;
inline constexpr OSErr noTypeErr = -102;  // no data of that type on the clipboard
inline constexpr OSErr resNotFound = -192;
inline constexpr OSErr resFNotFound = -193;
inline constexpr OSErr addResFailed = -194;
inline constexpr OSErr rmvResFailed = -196;
inline constexpr OSErr resAttrErr = -198;
inline constexpr OSErr mapReadErr = -199;
inline constexpr OSErr gestaltUndefSelectorErr = -5551;

// Open permissions of files and resource files.
enum : SInt8 {
  fsCurPerm = 0,
  fsRdPerm = 1,
  fsWrPerm = 2,
  fsRdWrPerm = 3,
  fsRdWrShPerm = 4,
};

// FourCC("VkT\0"): a four-character code, first character in the high byte,
// as the platform's multi-character literals were (never write those here).
template <std::size_t N>
constexpr uint32_t FourCC(const char (&s)[N]) {
  static_assert(N == 5, "a four-character code has four characters");
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 |
         uint32_t(uint8_t(s[2])) << 8 | uint32_t(uint8_t(s[3]));
}
