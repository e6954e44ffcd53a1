// The colours and fonts a placed PDF page brings: host colours, the content
// slugs kept with the picture (big-endian), and the cache that carries them
// across a picture update.
#pragma once

#include <cstdint>

#include "carbonlite/MacMemory.h"

struct jawsColorInfo;
struct adImportPictColorsRec;
struct adUpdatePictColorsRec;
struct ADUpdateDocPicRec;
struct adDeleteColorWarningRec;

constexpr uint32_t PDFColorNameSlug = 0x56504443;     // 'VPDC': count, 128-byte names
constexpr uint32_t PDFMappedColorSlug = 0x5650444D;   // 'VPDM': count, 136-byte entries
constexpr uint32_t PDFProcessColorSlug = 0x56504450;  // 'VPDP': 16-bit set
constexpr uint32_t PDFSpotToProcessSlug = 0x56505350; // 'VPSP': 16-bit set
constexpr uint32_t PDFFontNameSlug = 0x56504D46;      // 'VPMF': zero-terminated names
constexpr int32_t kColorNameEntry = 128, kMappedColorEntry = 136;

class PDFColorInfoSlugCache {
 public:
  static PDFColorInfoSlugCache& GetInstance();
  void SetProcessColor(unsigned short v) { processColor_ = v; }
  unsigned short& GetProcessColor() { return processColor_; }
  void SetSpotToProcessColor(unsigned short v) { spotToProcessColor_ = v; }
  unsigned short& GetSpotToProcessColor() { return spotToProcessColor_; }
  // The cache owns the handles it is given.
  void SetColorSlug(Handle h) { Replace(colorSlug_, h); }
  void SetMappedColorSlug(Handle h) { Replace(mappedColorSlug_, h); }
  Handle GetColorSlug() const { return colorSlug_; }
  Handle GetMappedColorSlug() const { return mappedColorSlug_; }
  void DisposePDFColorInfoCache();
  ~PDFColorInfoSlugCache();

 private:
  PDFColorInfoSlugCache() = default;
  static void Replace(Handle& held, Handle h);
  unsigned short processColor_ = 0, spotToProcessColor_ = 0;
  Handle colorSlug_ = nullptr, mappedColorSlug_ = nullptr;
};

// Content slugs of a picture box (null: absent or unreadable); the caller
// owns the handle.
Handle GetPictureSlug(int32_t box, uint32_t id);
int32_t SetPictureSlug(int32_t box, uint32_t id, Handle data);
bool HasPictureSlug(int32_t box, uint32_t id);
// The entries a 'VPDC' or 'VPDM' handle really holds: its count, limited to
// what its bytes hold.
int32_t SlugEntryCount(Handle h, int32_t entrySize);
// A 'VPDC' entry's name as a length-prefixed string.
void ColorSlugName(Handle h, int32_t i, unsigned char* name);
// A 16-bit set slug's value; false when absent.
bool GetPictureFlags(int32_t box, uint32_t id, uint16_t* value);

uint8_t AddColorToPDFColorSlug(int32_t box, const unsigned char* name);
int32_t AddMappedColorInfo(Handle db, int32_t box, const unsigned char* name);
int16_t FindMappedColorFromSlug(int32_t box, const unsigned char* name);
int16_t AddColorToPalette(Handle db, const jawsColorInfo* info);
int32_t AddFontInformation(int32_t box);

int32_t ImportPictColorsCB(adImportPictColorsRec* r);
int32_t UpdatePictColorsCB(adUpdatePictColorsRec* r);
int32_t DeleteColorWarningCB(adDeleteColorWarningRec* r);
int32_t PostPicUpdateCB(ADUpdateDocPicRec* r);
