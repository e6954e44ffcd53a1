/*
 * Sends a Type 1 font to the host's PostScript output and writes the code-to-name vector that
 * re-encodes it. DownloadType1Font walks the numbered 'POST' resources of the font's file and
 * passes their data in pieces to OutputBinary or OutputASCII. Binary data gathers as hexadecimal
 * digits in sLine, which all downloaders share, so it must be emptied before a font starts and
 * written out before text follows. Type1FontDownloader leaves the font program to the
 * Type1Downloader it owns and builds the vector itself from the family's glyph names.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/Script.h"
#include "glue/HostFunctions.h"
#include "ttdownload/FontDownloader.h"

unsigned char sLine[65] = {0};

namespace {

constexpr ResType kPost = FourCC("POST");
constexpr int16_t kFirstPost = 501;
constexpr size_t kPiece = 254;
constexpr uint8_t kLine = 64;

void Line(const char* text) {
  Str255 s;
  s[0] = uint8_t(std::strlen(text));
  std::memcpy(s + 1, text, s[0]);
  ad::adutility_2030(s);
}

// Passes data in length-prefixed pieces of at most 254 bytes.
template <class F>
void InPieces(const uint8_t* data, size_t n, F&& each) {
  // Byte 0 holds the length, so 600 bytes go out as pieces of 254, 254 and 92. The buffer is
  // reused, so the callback must be done with a piece when it returns.
  uint8_t piece[kPiece + 1];
  for (size_t at = 0; at < n; at += kPiece) {
    piece[0] = uint8_t(std::min(kPiece, n - at));
    std::memcpy(piece + 1, data + at, piece[0]);
    each(piece);
  }
}

}  // namespace

Type1Downloader::Type1Downloader(const unsigned char* path, const unsigned char* name) {
  if (path && path[0]) {
    // Two bytes more than the text: the length in front and the zero that lets DownloadType1Font
    // pass path_ + 1 as a C string.
    path_ = static_cast<unsigned char*>(std::malloc(size_t(path[0]) + 2));
    if (path_) {
      std::memcpy(path_, path, size_t(path[0]) + 1);
      path_[path[0] + 1] = 0;
    }
  }
  name_[0] = name ? name[0] : 0;
  if (name_[0]) std::memcpy(name_ + 1, name + 1, name_[0]);
}

Type1Downloader::~Type1Downloader() { std::free(path_); }

void Type1Downloader::OutputBinary(const unsigned char* data, int16_t mode, int16_t length) {
  static const char kDigits[] = "0123456789abcdef";
  switch (mode) {
    case 0: sLine[0] = 0; break;
    case 1:
      if (sLine[0]) {
        ad::adutility_2030(sLine);
        sLine[0] = 0;
      }
      break;
    case 2:
      for (int16_t i = 0; i < length; ++i) {
        // A full line goes out only when another byte arrives: 32 bytes leave 64 digits waiting
        // for byte 33 or for mode 1. Digits are added in pairs, so the count meets 64 exactly.
        if (sLine[0] >= kLine) {
          ad::adutility_2030(sLine);
          sLine[0] = 0;
        }
        const uint8_t b = data[1 + i];
        sLine[1 + sLine[0]++] = uint8_t(kDigits[b >> 4]);
        sLine[1 + sLine[0]++] = uint8_t(kDigits[b & 15]);
      }
      break;
    default: break;
  }
}

void Type1Downloader::OutputASCII(const unsigned char* data) {
  // Pending hexadecimal digits go out first, or this text would overtake the binary data before
  // it.
  OutputBinary(nullptr, 1, 0);
  ad::adutility_2029(data);
}

int16_t Type1Downloader::DownloadType1Font() {
  const int16_t remembered = CurResFile();
  if (!path_) return -37;  // bdNamErr
  FSSpec spec{};
  // The host's file function takes the path zero-terminated.
  if (int32_t e = ad::adfile_5022(0, 0, reinterpret_cast<const char*>(path_ + 1), &spec)) return int16_t(e);
  const int16_t file = FSpOpenResFile(&spec, fsRdPerm);
  if (file == -1) return 0;
  UseResFile(file);
  auto done = [&] {
    CloseResFile(file);
    UseResFile(remembered);
    return int16_t(0);
  };
  const int16_t count = Count1Resources(kPost);
  if (count <= 0) {
    Line("%%EndFont");
    return done();
  }
  // The first byte, 0x0d, is the length 13 of the text after it.
  static const uint8_t kBegin[] = "\x0d%%BeginFont: ";
  ad::adutility_2029(kBegin);
  ad::adutility_2030(name_);
  OutputBinary(nullptr, 0, 0);
  // The IDs must run from 501 without a gap: a count of 3 reads 501, 502 and 503.
  for (int16_t id = kFirstPost; id < kFirstPost + count; ++id) {
    Handle h = Get1Resource(kPost, id);
    if (!h) return done();  // stops where it is, without "%%EndFont"
    const size_t size = size_t(GetHandleSize(h));
    const uint8_t type = size > 0 ? uint8_t(**h) : 0;
    // Byte 0 is the type, byte 1 is skipped and the data starts at byte 2. For a size of 2 or less
    // n is 0, so nothing is read through this pointer.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(*h) + 2;
    const size_t n = size > 2 ? size - 2 : 0;
    switch (type) {
      case 2: InPieces(data, n, [](const uint8_t* p) { OutputBinary(p, 2, p[0]); }); break;
      case 1: InPieces(data, n, [](const uint8_t* p) { OutputASCII(p); }); break;
      case 5:
        Line("%%EndFont");
        return done();
      default: break;
    }
  }
  Line("%%EndFont");
  return done();
}

Type1FontDownloader::Type1FontDownloader(int16_t type, int16_t family, int16_t face, const unsigned char* name,
                                         const unsigned char* path)
    : FontDownloader(type, family, face, name, path), downloader_(new Type1Downloader(path, name)) {}

Type1FontDownloader::~Type1FontDownloader() { delete downloader_; }

int16_t Type1FontDownloader::DownloadFont() { return downloader_->DownloadType1Font(); }

int16_t Type1FontDownloader::ReEncodeVector() {
  if (GetGlyphNamesFromFondRes() == -1) return -1;
  SetScriptID(int16_t(FontToScript(family_)));
  std::string vector;
  char name[256];
  for (int c = 1; c < 256; ++c) {
    if (!GetGlyphNameFromFondRes(uint8_t(c), name)) continue;
    uint8_t digits[16] = {0};
    ad::adnumstr_1116(107, c, digits);
    // Code 65 with the name A adds " 65 /A"; codes without a name are left out.
    vector += " " + std::string(reinterpret_cast<const char*>(digits + 1), digits[0]) + " /" + name;
  }
  if (!vector.empty()) {
    ad::adutility_2028(vector.data(), int32_t(vector.size()));
    static const uint8_t kEmpty[1] = {0};
    ad::adutility_2030(kEmpty);
  }
  return 0;
}
