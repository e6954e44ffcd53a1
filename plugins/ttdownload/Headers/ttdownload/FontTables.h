// Readers of a font's tables for the downloader: the table directory and
// tables through the Font Manager, the character-to-glyph map of 'cmap'
// (subtable formats 0, 4 and 6), glyph names from 'post' version 2.0 with the
// standard Macintosh glyph order, and the Unicode-to-glyph-name list built
// from 'STR#' 100. Table values are big-endian; every read is bounded by the
// table's length, and what lies outside it reads as absent.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "carbonlite/Fonts.h"

// With a tag: up to `length` bytes of the table from `offset` (a null buffer
// measures the table); the platform's status. With tag 0: the table
// directory, 0xFFFF when it cannot be read.
uint16_t GetFontTableData(FMFont font, uint32_t tag, uint32_t offset, void* buffer, uint32_t length,
                          uint32_t* count);

class CMapParser {
 public:
  CMapParser(int16_t family, int16_t face, TextEncoding encoding);
  ~CMapParser();
  CMapParser(const CMapParser&) = delete;
  CMapParser& operator=(const CMapParser&) = delete;

  // 0, or -3 when the header (or the chosen record's subtable) cannot be
  // read. Without a matching record the last record's IDs replace the
  // requested ones.
  int16_t FindCMap(int16_t& platform, int16_t& encoding, FMFont font, uint32_t& offset);
  // The search, retried for (3, 1) when the last record differed in both IDs.
  int16_t GetCMAPSubtableFormat(int16_t& platform, int16_t& encoding, int16_t& format, FMFont font);
  // Loads the subtable once.
  int16_t GetCMAPSubtable(int16_t platform, int16_t encoding, FMFont font);
  uint16_t GetGlyphIndexFromSubTable(uint16_t code, int16_t platform, int16_t encoding);
  int16_t GetGlyphIndex(uint16_t code, FMFont font, int16_t platform, int16_t encoding, uint16_t& glyph);
  // One or two bytes in the Mac text encoding as one UTF-16 unit, else 0.
  // Always 2.
  int16_t ConvCharCodeToUnicode(uint16_t& unicode, uint16_t code, TextEncoding encoding);

  FMFont font() const { return font_; }
  int16_t platformID() const { return platformID_; }
  int16_t encodingID() const { return encodingID_; }
  int16_t format() const { return format_; }

 private:
  bool readTable();

  int16_t platformID_ = -1, encodingID_ = -1, format_ = -1;
  int16_t family_, face_;
  TextEncoding textEncoding_;
  FMFont font_ = kInvalidFont;
  std::vector<uint8_t> table_;  // the whole 'cmap', read at the first search
  bool tableRead_ = false;
  uint8_t* subtable_ = nullptr;  // owned: the loaded subtable from its format field
  uint32_t subtableLength_ = 0;
};

class PostTableParser {
 public:
  explicit PostTableParser(FMFont font);
  ~PostTableParser();
  PostTableParser(const PostTableParser&) = delete;
  PostTableParser& operator=(const PostTableParser&) = delete;

  int16_t GetAllGlyphsPSName();  // 0, or -1 for anything but version 2.0
  // 0 with the name copied (the buffer holds 256 bytes), its length with a
  // null buffer, or -1.
  int16_t GetGlyphPSName(uint16_t glyph, char* buffer);

 private:
  FMFont font_;
  uint16_t* nameIndices_ = nullptr;  // one per glyph
  uint16_t numGlyphs_ = 0;
  char** ownNames_ = nullptr;  // name k belongs to index 258 + k
  uint16_t ownNameCount_ = 0;
};

// The standard Macintosh glyph order, with "applelogo" at 210.
extern const char* const macGlyphNames[258];

// The Unicode-to-glyph-name list of 'STR#' 100 (built at setup).
extern char** glyphNames;  // items 1 to 834 at 0 to 833; null where skipped
extern std::map<uint16_t, const char*> map_GlyphList;
void MapGlyphNames();
void DeleteMap();
