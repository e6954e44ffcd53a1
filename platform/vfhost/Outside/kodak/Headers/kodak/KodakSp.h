// The call forms of the Kodak colour library's eleven functions: the
// library's own header, which the colour plug-in compiles against.
#pragma once

#include <cstdint>

extern "C" {

using SpStatus = int32_t;  // 0, or an error from 501 to 534
using SpCallerId = int32_t;
using SpProfile = void*;
using SpXform = void*;

inline constexpr SpStatus SpStatBadParameter = 501, SpStatNoMemory = 502, SpStatFileNotFound = 503,
                          SpStatBadProfile = 504, SpStatNoTransform = 505, SpStatBadLayout = 506,
                          SpStatCannotCombine = 507, SpStatLastError = 534;

// Where a profile file lies: 0 but for the volume and the folder.
#pragma pack(push, 2)
struct SpFileProps {
  uint8_t reserved0[10];
  int16_t vRefNum;   // byte 10
  int32_t dirID;     // byte 12
  uint8_t reserved16[70];
};
#pragma pack(pop)
static_assert(sizeof(SpFileProps) == 86);

// Transform selectors of SpXformGet.
inline constexpr int32_t SpSelectDeviceToPCS = 1, SpSelectPCSToDevice = 2, SpSelectMiddle = 4;

// Pixels for SpEvaluate: kind 1 8-bit pixel samples, kind 5 16-bit colour
// list samples; one pointer per channel to its first sample.
inline constexpr int32_t SpLayoutPixels8 = 1, SpLayoutColours16 = 5;
struct SpPixelLayout {
  int32_t kind;
  int32_t width;
  int32_t height;
  int32_t pixelStep;  // bytes from one pixel to the next
  int32_t lineStep;   // bytes from one line to the next
  int32_t channels;
  void* channel[8];
};

using SpEvaluate_t = SpStatus (*)(SpXform xform, SpPixelLayout* source, SpPixelLayout* destination, void* progress,
                                  void* data);
using SpCombineXforms_t = SpStatus (*)(int32_t count, SpXform* xforms, SpXform* result, int32_t* failed,
                                       void* progress, void* data);
using SpXformGet_t = SpStatus (*)(SpProfile profile, int32_t intent, int32_t selector, SpXform* xform);
using SpProfileFree_t = SpStatus (*)(SpProfile* profile);
using SpXformFree_t = SpStatus (*)(SpXform* xform);
using SpProfileLoadFromBuffer_t = SpStatus (*)(SpCallerId caller, const void* buffer, SpProfile* profile);
using SpTerminate_t = SpStatus (*)(SpCallerId* caller);
using SpGetErrorText_t = SpStatus (*)(SpStatus error, int32_t size, char* text);
using SpInitialize_t = SpStatus (*)(SpCallerId* caller, void* progress, void* data);
using SpProfileLoadProfile_t = SpStatus (*)(SpCallerId caller, const char* name, const SpFileProps* props,
                                            SpProfile* profile);
using SpGetInfo_t = SpStatus (*)(int32_t* version, int32_t* release);

}  // extern "C"
