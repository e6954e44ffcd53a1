// vfhost's picture import driver: a file placed in a picture box of the
// model the way the host imports pictures of foreign formats as bitmaps.
// Every plug-in is asked whether it takes the file (140); the taker renders
// (105), hands the rows over through the line code it named (4 bytes a
// pixel) and ends the import (106); then the bounding box (990) and the
// picture's colours (957) are asked. The picture becomes the box's raster.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "carbonlite/MacTypes.h"

namespace vfhost {

struct PictureImportOptions {
  OSType type = 0x50444620;  // 'PDF ': the import type asked about
  uint8_t quiet = 0;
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
};

// path: the file's POSIX path on a mounted volume. extraLines: asks for that
// many more rows than the tags announce (the answers land in lastLineErr).
PictureImportResult ImportPicture(int32_t box, const std::string& path, const PictureImportOptions& options = {},
                                  int extraLines = 0);
// The box's raster as a binary PPM (alpha dropped); false without one.
bool WriteRasterPPM(int32_t box, const std::string& path);

}  // namespace vfhost
