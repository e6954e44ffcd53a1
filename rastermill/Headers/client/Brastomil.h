#pragma once
// The records that cross the exported interface, in the host's layout: fixed
// widths, natural alignment, fields in the declared order. The asserts pin
// the layouts a host compiled elsewhere relies on.

#include <cstddef>
#include <cstdint>

namespace Brastomil {

using int16 = int16_t;
using int32 = int32_t;
using bool8 = uint8_t;

// Filled by OpenImage; on failure only unSupported is written.
struct ImageProperties {
    int32 imageDepth;
    int32 imageTransIndex;
    bool8 hasAlpha;
    int32 pixelType;
    bool8 imageIsIndexed;
    bool8 unSupported;
    bool8 hasLayers;
    int32 pathCount;
    bool8 imageHasClipPath;
};

struct ImageResolution {
    double xResolution;
    double yResolution;
};

struct ImageRect {
    int32 imageWidth;
    int32 imageHeight;
};

struct ImageBoundRect {
    int16 xStart;
    int16 yStart;
    int16 xEnd;
    int16 yEnd;
};

// Levels 0 to 255.
struct BoxBackgroundColor {
    int32 redColor;
    int32 greenColor;
    int32 blueColor;
};

// Percentages 0 to 100 when read back from a pixel; levels 0 to 255 inside a
// BoxBGColorModel.
struct BoxBackgroundCMYKColor {
    int32 cyanColor;
    int32 magentaColor;
    int32 yellowColor;
    int32 blackColor;
};

// The current state's raster as GetCurrentRasterData copies it: its size,
// the bytes of one pixel and of the whole block (64 bits: a large state
// passes 2^31 bytes).
struct CurrentRasterInfo {
    int32 width;
    int32 height;
    int32 bytesPerPixel;
    int64_t byteCount;
};

// The background of a rotation or skew: colorModel 0 reads rgbColor, 1 reads
// cmykColor, anything else means none.
struct BoxBGColorModel {
    int16 colorModel;
    union {
        BoxBackgroundColor rgbColor;
        BoxBackgroundCMYKColor cmykColor;
    } BGColor;
};

static_assert(sizeof(ImageProperties) == 28);
static_assert(offsetof(ImageProperties, imageDepth) == 0);
static_assert(offsetof(ImageProperties, imageTransIndex) == 4);
static_assert(offsetof(ImageProperties, hasAlpha) == 8);
static_assert(offsetof(ImageProperties, pixelType) == 12);
static_assert(offsetof(ImageProperties, imageIsIndexed) == 16);
static_assert(offsetof(ImageProperties, unSupported) == 17);
static_assert(offsetof(ImageProperties, hasLayers) == 18);
static_assert(offsetof(ImageProperties, pathCount) == 20);
static_assert(offsetof(ImageProperties, imageHasClipPath) == 24);

static_assert(sizeof(ImageResolution) == 16);
static_assert(offsetof(ImageResolution, yResolution) == 8);

static_assert(sizeof(ImageRect) == 8);
static_assert(offsetof(ImageRect, imageHeight) == 4);

static_assert(sizeof(ImageBoundRect) == 8);
static_assert(offsetof(ImageBoundRect, yStart) == 2);
static_assert(offsetof(ImageBoundRect, xEnd) == 4);
static_assert(offsetof(ImageBoundRect, yEnd) == 6);

static_assert(sizeof(BoxBackgroundColor) == 12);
static_assert(offsetof(BoxBackgroundColor, greenColor) == 4);
static_assert(offsetof(BoxBackgroundColor, blueColor) == 8);

static_assert(sizeof(BoxBackgroundCMYKColor) == 16);
static_assert(offsetof(BoxBackgroundCMYKColor, magentaColor) == 4);
static_assert(offsetof(BoxBackgroundCMYKColor, yellowColor) == 8);
static_assert(offsetof(BoxBackgroundCMYKColor, blackColor) == 12);

static_assert(sizeof(CurrentRasterInfo) == 24);
static_assert(offsetof(CurrentRasterInfo, height) == 4);
static_assert(offsetof(CurrentRasterInfo, bytesPerPixel) == 8);
static_assert(offsetof(CurrentRasterInfo, byteCount) == 16);

static_assert(sizeof(BoxBGColorModel) == 20);
static_assert(offsetof(BoxBGColorModel, BGColor) == 4);

}  // namespace Brastomil
