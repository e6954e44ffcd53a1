// Blends on screen and in PostScript: the preview pictures, the colour
// spaces the painters handle, the procedure set and the call per blend.
#include <cstring>
#include <string>

#include "blendkit/Blendkit.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Blend.h"
#include "glue/Records/Print.h"

// Answers the host's callbacks for drawing and printing a blend. PSCommentsCallback has to run
// first in a job: it sets gMakingEPS, which decides whether the initialization or the procsets
// callback writes the procedure set that the later calls rely on. SupportColorSpaceCallback
// likewise prepares BackgroundPrintCallback through gIsDeviceNColor, because it rewrites a DeviceN
// space to CMYK and the space alone no longer tells them apart.
int32_t gMakingEPS = 0;
uint8_t gIsDeviceNColor = 0;

namespace {

constexpr OSType kCMYK = 0x56434D4B, kRGB = 0x56524742, kDeviceN = 0x5644564E;  // 'VCMK' 'VRGB' 'VDVN'
// The two pieces of the procedure set, zero-terminated text.
constexpr int16_t kProcSetPieces[2] = {30200, 30201};

// The pieces are kept with line feeds; the output ends lines with returns.
void WriteProcSet() {
  const int16_t previous = CurResFile();
  if (gResFileNum > 0) UseResFile(gResFileNum);
  for (int16_t id : kProcSetPieces) {
    Handle h = Get1Resource(FourCC("TEXT"), id);
    if (!h || !*h) continue;
    const Size size = GetHandleSize(h);
    std::string text(*h, size_t(size));
    // Cuts off the terminator and whatever follows it; c_str() ends the text even if the resource
    // has no terminator.
    text.resize(std::strlen(text.c_str()));  // up to the terminator
    for (char& c : text)
      if (c == '\n') c = '\r';
    ad::adutility_2028(text.data(), ad::adnumstr_1106(text.c_str()));
  }
  UseResFile(previous);
}

// Bytes 0 to 3 hold the owner and bytes 4 and 5 the id. A null, empty or shorter handle gives 0.
int16_t BlendId(Handle blend) {
  int16_t id = 0;
  if (blend && *blend && GetHandleSize(blend) >= 6) std::memcpy(&id, *blend + 4, 2);
  return id;
}

// Sends s as a length-prefixed string, so s may have at most 255 bytes: the length has one byte
// and the buffer has room for no more.
void Line(const std::string& s) {
  unsigned char text[256];
  text[0] = uint8_t(s.size());
  std::memcpy(text + 1, s.data(), s.size());
  ad::adutility_2030(text);
}

}  // namespace

int32_t PSCommentsCallback(void* record) {
  auto* r = static_cast<adpscommentsrec*>(record);
  std::memcpy(&gMakingEPS, r->host8, 4);
  return 0;
}

int32_t PSInitializationCallback(void*) {
  if (gMakingEPS == 0) WriteProcSet();
  return 0;
}

int32_t PSProcsetsCallback(void*) {
  if (gMakingEPS != 0) WriteProcSet();
  return 0;
}

int32_t SupportColorSpaceCallback(void* record) {
  auto* r = static_cast<adsupportcolorspacerec*>(record);
  // Reset on every query, so a CMYK or RGB query after a DeviceN one does not inherit the flag.
  gIsDeviceNColor = 0;
  r->supported = 0;
  if (r->space == kCMYK || r->space == kRGB) {
    r->supported = 1;
  } else if (r->space == kDeviceN) {
    r->space = kCMYK;
    gIsDeviceNColor = 1;
    r->supported = 1;
  }
  return 0;
}

int32_t BackgroundDrawCallback(void* record) {
  auto* r = static_cast<adbackgrounddrawrec*>(record);
  const int16_t previous = CurResFile();
  if (gResFileNum > 0) UseResFile(gResFileNum);
  // Null if no picture has the blend's id; the request is marked as drawn either way.
  r->picture = Get1Resource(FourCC("PICT"), BlendId(r->blend));
  UseResFile(previous);
  r->drawn = 1;
  if (IsPostScriptPrinter()) r->postScript = 1;
  return 0;
}

int32_t BackgroundPrintCallback(void* record) {
  auto* r = static_cast<adbackgroundprintrec*>(record);
  const int16_t id = BlendId(r->blend);
  // 27672 gives 0 and 27676 gives 4; the host's linear blend gets -1, in front of the plug-in's
  // own kinds.
  const int n = id == kHostLinearBlend ? -1 : id - kFirstBlendId;
  const bool cmyk = r->space == kCMYK;
  const char* ending;
  // The order matters: grey output wins over DeviceN, and DeviceN over a spot colour. For id 27673
  // in CMYK with colour and no spot, the output is "1" and then "xbldct60 begin 2 xblnd end".
  if (r->colour == 0 || r->grey != 0)
    ending = cmyk ? "0 xblnd end" : "0 xblndrgb end";
  else if (gIsDeviceNColor)
    ending = "blenddn end";
  else if (r->spot != 0)
    ending = cmyk ? "xcustblnd end" : "xcustblndrgb end";
  else
    ending = cmyk ? "2 xblnd end" : "2 xblndrgb end";
  Line(std::to_string(n));
  Line(std::string("xbldct60 begin ") + ending);
  r->written = 1;
  return 0;
}
