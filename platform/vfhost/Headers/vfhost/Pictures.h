// vfhost's picture import driver: a file placed in a picture box of the
// model the way the host imports pictures of foreign formats as bitmaps.
// Every plug-in is asked whether it takes the file (140); the taker renders
// (105), hands the rows over through the line code it named (4 bytes a
// pixel) and ends the import (106); then the bounding box (990) and the
// picture's colours (957) are asked. The picture becomes the box's raster.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "carbonlite/MacTypes.h"
#include "glue/ADRecords.h"

namespace vfhost {

struct PictureImportOptions {
  OSType type = 0x50444620;  // 'PDF ': the import type asked about
  uint8_t quiet = 0;
  // TIFF pictures: the input buffer's length (even, from 2); the refill
  // (from 1, 0 none) that answers refillError instead; the row (from 0, -1
  // none) before which the host goes back to its strip's start, moving the
  // file offset between two rows of a strip.
  int32_t bufferSize = 4096;
  int32_t refillErrorAt = 0;
  int16_t refillError = 0;
  int32_t restartStripAtRow = -1;
};

struct PictureImportResult {
  bool taken = false;         // a plug-in answered 140 with its flag
  int32_t initResult = 0;     // 105's result
  int16_t err = 0;            // the record's word at 30
  int32_t lineCode = 0;       // what 105 named
  int32_t rows = 0;           // rows handed over before the last answer
  int16_t lastLineErr = 0;    // the line record's answer to the last call
  std::vector<std::pair<int16_t, int32_t>> tags;  // adtiff 1924 during 105
  Fixed bounds[4] = {0, 0, 0, 0};                 // 990's rectangle (top, left, bottom, right)
  // TIFF pictures (the file's header says TIFF): the read record of 28 as
  // the plug-ins left it (untouched: no byte after the header changed), the
  // row code after the finished call, each row's result and file offset,
  // and the import's failing code (0 when the picture was read).
  bool tiff = false;
  bool readUntouched = true;
  int32_t startResult = 0, rowCode = 0, endRowCode = 0;
  std::vector<int16_t> rowResults;
  std::vector<int32_t> rowOffsets;
  int32_t refills = 0;
  int32_t tiffErr = 0;
};

// path: the file's POSIX path on a mounted volume. extraLines: asks for that
// many more rows than the tags announce (the answers land in lastLineErr).
PictureImportResult ImportPicture(int32_t box, const std::string& path, const PictureImportOptions& options = {},
                                  int extraLines = 0);
// A file that begins with a TIFF header (either byte order), mapped
// read-only; isTiff() is false for any other file or one that cannot be read.
class TiffFile {
 public:
  explicit TiffFile(const std::string& path);
  ~TiffFile();
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  bool isTiff() const { return data_ != nullptr; }
  std::span<const uint8_t> bytes() const { return {data_, size_}; }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};
// The TIFF branch on the file's bytes (ImportPicture maps the file and
// comes here); no plug-in is asked whether it takes the file. From a mapped
// file, the pages of the strips already decoded leave memory as it goes.
PictureImportResult ImportTiff(int32_t box, const std::vector<uint8_t>& file, const PictureImportOptions& options = {});
PictureImportResult ImportTiff(int32_t box, const TiffFile& file, const PictureImportOptions& options = {});
// adtiff 1923 during a TIFF import: the tag's value (isHandle 0) or a
// handle of its 4-byte values, which the host disposes at the import's end
// (isHandle 1); false when the tag is absent or no import runs.
bool TiffTag(int16_t tag, uint8_t* isHandle, ADWord* value);
// adtiff 1925 during a TIFF import: the file's byte order, 0x4949 or 0x4D4D
// (the header's first two bytes); 0 when no import runs.
int16_t TiffByteOrder();
// A TIFF picture's decoded rows, raw or as an uncompressed TIFF with the
// same geometry, replacing the file at path only once the new one is
// complete on the disk: 0, -50 without rows, or the platform's code of the
// failure (the old file then stays as it was).
int32_t WriteRasterRaw(int32_t box, const std::string& path);
int32_t WriteRasterTiff(int32_t box, const std::string& path);
// Codes of TIFF imports that fail in the host itself.
inline constexpr int32_t kTiffCompressionRefused = 39500;  // no one decodes the compression
inline constexpr int32_t kTiffMalformed = 39501;           // header, directory or strips unusable
// The box's raster as a binary PPM (alpha dropped); false without one.
bool WriteRasterPPM(int32_t box, const std::string& path);

}  // namespace vfhost
