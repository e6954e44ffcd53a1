// The records of the host's colour conversions: the pixel packing, a list
// of colours to convert and a pixel map with its conversion steps.
#pragma once

#include <cstddef>
#include <cstdint>

#include "carbonlite/MacTypes.h"

// How a pixel buffer is laid out (the host completes it with adcx 441).
struct cxpackingrec {
  int32_t width, height;
  OSType model;
  uint8_t bitsPerSample;
  uint8_t channels;
  uint8_t hasExtra;      // an extra channel (alpha, mask) travels with the pixels
  uint8_t layout;        // 2: the channels of a pixel side by side
  uint8_t host10;
  uint8_t olderSpace;    // set when ColorSync 2.0's older bitmap spaces are used
  uint8_t host12[2];
  uint8_t sampleOrder;   // cleared for the 8-bit copy
  uint8_t host15[0x27];
  int32_t bytesPerPixel;
  int32_t bytesPerRow;
  int32_t host44;
  int32_t totalBytes;
  int32_t extraOffset;   // the extra channel's bytes in the buffer
  int32_t extraLength;
};
static_assert(offsetof(cxpackingrec, sampleOrder) == 0x14 && offsetof(cxpackingrec, bytesPerPixel) == 0x3C &&
              offsetof(cxpackingrec, extraLength) == 0x50 && sizeof(cxpackingrec) == 0x54);

// A list of colours to convert, 16-bit components each.
struct adcxspacerec {
  int32_t host0[2];
  int32_t done;
  int32_t host0C;
  int32_t count;
  OSType srcModel;
  int32_t srcKind;
  uint16_t* src;
  int16_t srcComponents;
  OSType dstModel;
  int32_t dstKind;
  uint16_t* dst;
  int16_t dstComponents;
};

// One step of a pixel map's conversion.
struct cxsteprec {
  int32_t operation;  // 1: a colour conversion
  int32_t kind;
  OSType model;
  uint8_t host[32];
};
static_assert(sizeof(cxsteprec) == 44);

struct s_cxpixmap {
  int32_t host0[3];
  OSType model;  // of the pixels now
  int32_t kind;
  Handle pixels;
  Handle scratch;  // swapped with pixels after a conversion
  cxpackingrec packing;
  int16_t step;  // the current step
  cxsteprec steps[8];
};

struct colorblock;

// A solid colour to convert (288). Values are the host's colour blocks.
struct adcxsolidrec {
  int32_t code, result;
  int32_t done;  // 1: converted by a plug-in
  int32_t host0C;
  int32_t shade;  // 0xFFFF and above: full strength
  OSType srcModel;
  int32_t host18;
  const colorblock* srcValue;
  OSType dstModel;
  int32_t dstKind;
  colorblock* dstValue;
};

// A colour on a plate (302) or the device model of the output (300).
struct colorprocdatarec {
  int32_t code, result;
  Handle table;       // the document's colour list
  int16_t colour;     // 1 black, 5 cyan, 6 magenta, 7 yellow: the process colours
  uint8_t answered;
  uint8_t host0F;
  int32_t answer;     // 1 (302) or the device colour model (300)
  int32_t shade;      // 0x10000 and above count as 0xFFFF
  int32_t kind;       // kind of use
  int16_t plate;      // 0x8000: all components, else one plate's number
  int16_t host1E;
  OSType* model;      // out, may be null
  uint16_t* components;  // out, may be null
};

// The TIFF buffer size for PostScript (367).
struct adpssettiffbuffersizerec {
  int32_t code, result;
  uint8_t host08[0x78];
  int32_t size;
};
static_assert(offsetof(adpssettiffbuffersizerec, size) == 0x80);
