// The downloaders of one font for one host callback: the font program of a
// Type 1 font from the 'POST' resources of its file, of a TrueType font as
// the conversion library's text, and the re-encoding vectors of both, all
// written through the host's PostScript functions (adutility 2028 to 2030).
#pragma once

#include <cstdint>
#include <map>

#include "carbonlite/Fonts.h"
#include "carbonlite/MacTypes.h"

class FontDownloader {
 public:
  FontDownloader(int16_t type, int16_t family, int16_t face, const unsigned char* name, const unsigned char* path);
  virtual ~FontDownloader();
  FontDownloader(const FontDownloader&) = delete;
  FontDownloader& operator=(const FontDownloader&) = delete;

  virtual int16_t DownloadFont() = 0;

  // The family's 'FOND' glyph names: 0, or -1 without them.
  int16_t GetGlyphNamesFromFondRes();
  // 1 with the code's name copied (zero-terminated), else 0.
  int16_t GetGlyphNameFromFondRes(uint8_t code, char* buffer);
  // Always 0; the name is empty when none was found.
  static int16_t GetPSFontName(int16_t family, int16_t face, unsigned char* name);

  int16_t GetFontID() const { return family_; }
  int16_t GetFontface() const { return face_; }
  const unsigned char* GetFontPath() const { return path_; }
  int16_t GetScriptID() const { return script_; }
  void SetScriptID(int16_t script) { script_ = script; }
  const unsigned char* GetFontName() const { return name_; }

 protected:
  int16_t family_, face_, type_;
  unsigned char* name_ = nullptr;  // length-prefixed, with a terminating zero
  unsigned char* path_ = nullptr;
  int16_t script_ = 0;
  int16_t fondCount_ = 0;
  char** fondNames_ = nullptr;  // names 1 to count at 0 to count - 1
  std::map<uint8_t, const char*> fondMap_;
};

class TrueTypeFontDownloader : public FontDownloader {
 public:
  using FontDownloader::FontDownloader;
  ~TrueTypeFontDownloader() override;

  int16_t DownloadFont() override;
  int16_t ReEncodeVector(const unsigned char* input, unsigned char* output);
  int32_t GetType1FontFromTT();
  void Output2PSSTream();

 private:
  char* converted_ = nullptr;  // the library's
};

class Type1Downloader {
 public:
  Type1Downloader(const unsigned char* path, const unsigned char* name);
  ~Type1Downloader();
  Type1Downloader(const Type1Downloader&) = delete;
  Type1Downloader& operator=(const Type1Downloader&) = delete;

  int16_t DownloadType1Font();
  // Data as a length-prefixed string; mode 0 empties the line, 1 writes a
  // partial one, 2 appends the bytes as hexadecimal.
  static void OutputBinary(const unsigned char* data, int16_t mode, int16_t length);
  static void OutputASCII(const unsigned char* data);

 private:
  unsigned char* path_ = nullptr;
  Str255 name_;
};

class Type1FontDownloader : public FontDownloader {
 public:
  Type1FontDownloader(int16_t type, int16_t family, int16_t face, const unsigned char* name,
                      const unsigned char* path);
  ~Type1FontDownloader() override;

  int16_t DownloadFont() override;
  int16_t ReEncodeVector();

 private:
  Type1Downloader* downloader_;
};

// The hexadecimal line being built; it lasts from one call to the next.
extern unsigned char sLine[65];
