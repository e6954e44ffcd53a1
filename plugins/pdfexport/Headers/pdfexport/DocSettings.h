// The export settings of a layout: one record (version 5, 686 bytes) kept
// big-endian as the layout's slug 'FPDF', as the preferences file's default
// while no layout is open, and as the plug-in's built-in 'UTIL' 20002. The
// plug-in works on the native record; the codec converts it field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacMemory.h"
#include "carbonlite/MacTypes.h"

inline constexpr uint32_t kDocSlugId = FourCC("FPDF");
// The same two bytes in either order: a record with any other marker was
// written in the other order.
inline constexpr int16_t kSettingsMarker = 514;
inline constexpr int16_t kSettingsVersion = 5;
inline constexpr size_t kSettingsSize = 686;

#pragma pack(push, 2)
// How one class of images is downsampled and compressed.
struct compimagerec {
  Fixed resolution;     // pixels per inch
  int16_t downsampling;  // method, 0 or not
  int16_t quality;       // of the automatic compression choice, 16 to 20
  int16_t compression;   // 16 to 20 JPEG qualities, 32 and above ZIP
  uint8_t flags;         // 0x80 downsample, 0x40 compress, 0x20 automatic
  uint8_t reserved;
};

struct OutputInfoRec {
  uint8_t reserved[256];  // carried unchanged
  // 0x80 separations, 0x40, 0x20 OPI, 0x18 image choice, 0x06 registration
  // marks, 0x01 with flags2's 0x80 the bleed choice (bits 7 and 8 of the
  // 16-bit word the two bytes make).
  uint8_t flags1;
  // 0x80 (bleed), 0x40 cleared by the upgrade to version 5, 0x30 link frame
  // width, 0x08 link frame dash, 0x06 link highlight.
  uint8_t flags2;
  uint8_t composite;   // the composite colour choice's bits
  uint8_t composite2;  // 0x80 choice 5, 0x40 warn before choices 3 and 4
  Fixed markOffset;    // registration marks, 0 to 30
  Fixed bleed;         // symmetric, 0 to 432
  Fixed bleedEdges[4];
  int16_t separation;
  int16_t ppdLanguage;
  uint8_t reserved288[22];
};

// The bookmark lists: 1 and a name when bookmarks come from one list; room
// for one name.
struct listnamerec {
  int32_t count;
  unsigned char names[1][32];
};

struct PDFSettingsRec {
  int16_t marker;
  int16_t version;
  uint8_t reserved4[12];
  // 0x80 spreads as one page, 0x40 and 0x10 hyperlink options, 0x20 lists
  // as bookmarks, 0x04 hyperlinks, (0x08 version 4 only), 0x01.
  uint8_t flags16;
  // 0x80, 0x40 link frame shown, 0x30 destination view mode.
  uint8_t flags17;
  int16_t linkColor;  // a colour id of the layout's list
  Str63 info[4];      // document information strings
  compimagerec color, gray, mono;
  uint8_t reserved312[2];
  uint8_t flags314;  // job-option check boxes: 0x80, 0x40, 0x20, 0x10
  uint8_t reserved315;
  Fixed jobValue;  // 0 to 1.0
  uint8_t reserved320[20];
  OutputInfoRec output;
  listnamerec lists;
};
#pragma pack(pop)

static_assert(sizeof(compimagerec) == 12 && sizeof(OutputInfoRec) == 310 && sizeof(listnamerec) == 36);
static_assert(sizeof(PDFSettingsRec) == kSettingsSize);
static_assert(offsetof(PDFSettingsRec, flags16) == 16 && offsetof(PDFSettingsRec, linkColor) == 18);
static_assert(offsetof(PDFSettingsRec, info) == 20 && offsetof(PDFSettingsRec, color) == 276);
static_assert(offsetof(PDFSettingsRec, gray) == 288 && offsetof(PDFSettingsRec, mono) == 300);
static_assert(offsetof(PDFSettingsRec, flags314) == 314 && offsetof(PDFSettingsRec, jobValue) == 316);
static_assert(offsetof(PDFSettingsRec, output) == 340 && offsetof(PDFSettingsRec, lists) == 650);
static_assert(offsetof(OutputInfoRec, flags1) == 256 && offsetof(OutputInfoRec, markOffset) == 260);
static_assert(offsetof(OutputInfoRec, bleedEdges) == 268 && offsetof(OutputInfoRec, separation) == 284);
static_assert(offsetof(OutputInfoRec, ppdLanguage) == 286);

// The stored form: `bytes` holds kSettingsSize bytes.
void DecodeSettings(const uint8_t* bytes, PDFSettingsRec* rec);
void EncodeSettings(const PDFSettingsRec& rec, uint8_t* bytes);

// A new handle of the native record (the caller frees it): the layout's
// slug, else the preferences file's default, each upgraded to version 5,
// else the built-in default; a stored record shorter than its version's
// size counts as absent. 0, paramErr, or the resource error (resNotFound
// when none was reported).
OSErr getdocslug(Handle* settings);
// Stores the native record in the handle (which stays the caller's) for
// the current layout, or as the default while no layout is open.
OSErr setdocslug(Handle settings);
// A stored copy of a layout's slug: 1 when its size is its version's; else
// 0, and the layout's slug is removed.
int16_t ValidateSlug(Handle copy);
// When a layout opens: its slug checked and, when it came in the other byte
// order, converted by the swap templates and stored again.
void PrepareDocSlugOnOpen();
// Converts a list-name record from the other byte order (direction 0) or
// into it (1); at most the names the record has room for.
void swaplistnamerec(listnamerec* rec, int16_t direction);

// A layout is open (addoc 504 counts more than the clipboard).
bool IsLayoutOpen();
