// Colour and font inventories: what the capture class records while a page
// renders, and the exports that clear and iterate it.
#include "pdfbridge/Inventory.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

// Must stay above sCurrentLocation, which takes this map's end() during static initialisation;
// definitions in one file are initialised in order.
std::map<std::string, jawsColorInfo> jawsColorInfoAccessor::sJawsColorInfoMap;
std::map<std::string, jawsColorInfo>::const_iterator jawsColorInfoAccessor::sCurrentLocation =
    jawsColorInfoAccessor::sJawsColorInfoMap.end();
uint16_t jawsColorInfoAccessor::sProcessColorFlags = 0;
const jawsColorInfo jawsColorInfoAccessor::kDefaultJawsColorInfo = {};

std::set<std::string> JawsFontInfoAccessor::sJawsFontInfoSet;
std::set<std::string>::const_iterator JawsFontInfoAccessor::sCurrentLocation =
    JawsFontInfoAccessor::sJawsFontInfoSet.end();

namespace {

using Colors = jawsColorInfoAccessor;
using Fonts = JawsFontInfoAccessor;

// Captured inks count downwards: 0 is full ink and 65534 is none. An inverted 16384 is therefore
// recorded as 49150.
constexpr int kFull = 65534;

// The clamp matters when inverting: a held 65535 gives 0, where a plain subtraction would give -1
// and wrap to full ink.
void Store(const std::string& name, int kind, const uint16_t held[4], bool invert) {
  jawsColorInfo rec{};
  rec.kind = static_cast<int16_t>(kind);
  for (int i = 0; i < 4; ++i)
    rec.components[i] = static_cast<uint16_t>(invert ? kFull - std::min<int>(held[i], kFull) : held[i]);
  // Kinds other than CMYK carry three components, so whatever the fourth slot held is dropped.
  if (kind != 0) rec.components[3] = 0;
  AddComponents(name.c_str(), rec);
}

// Sets bit i when ink i is present at all: components 65534, 0, 65534, 30000 give 2 + 8 = 10.
void ProcessBits(const uint16_t c[4]) {
  int bits = 0;
  for (int i = 0; i < 4; ++i)
    if (c[i] < kFull) bits |= 1 << i;
  SetProcessColorFlags(bits);
}

}  // namespace

namespace pdfbridge {

// The first call for a colour starts from no ink and later calls add to it. Red at tint 0.5 takes
// 32767 off magenta and yellow; Green at 0.5 then takes as much off cyan and yellow, which leaves
// yellow at 0.
void SetRGBSpotColor(CaptureColor& colour, bool& folded, char which, double tint) {
  if (!folded) {
    std::fill(std::begin(colour.components), std::end(colour.components), kFull);
    folded = true;
    colour.folded = true;
  }
  // Red darkens magenta and yellow, green cyan and yellow, blue cyan and magenta.
  int a = which == 'R' ? 1 : 0, b = which == 'B' ? 1 : 2;
  for (int i : {a, b}) {
    double v = colour.components[i] - kFull * tint;
    colour.components[i] = static_cast<uint16_t>(std::max(0.0, v));
  }
}

// Records what a colour uses, both when it is set and when something is painted with it. The
// painting flag matters for space 1 alone, which counts as black once it marks the page. May
// rewrite the components of c.
void SetColorFlags(CaptureColor& c, bool painting) {
  switch (c.space) {
    case 1:
      if (painting) SetProcessColorFlags(8);
      break;
    case 0x0103:
    case 0x0104:
    case 0x014B:
      // The name All sets a flag of its own and leaves no record in the colour map.
      if (c.name == "All") {
        SetProcessColorFlags(16);
      } else {
        int kind = c.space == 0x0104 ? 0 : c.space == 0x0103 ? 1 : 2;
        Store(c.name, kind, c.components, kind == 0);
      }
      break;
    case 0x0404: {
      // The folded mark stays on the caller's object, so a second pass over the same colour reuses
      // its components. A colorant without a tint counts as full strength.
      if (!c.folded) {
        bool folded = false;
        for (size_t i = 0; i < c.colorants.size(); ++i) {
          const std::string& n = c.colorants[i];
          if (n == "Red" || n == "Green" || n == "Blue")
            SetRGBSpotColor(c, folded, n[0], i < c.tints.size() ? c.tints[i] : 1.0);
        }
      }
      // Comes after the folding, so that the flags and the records below see the folded inks.
      if (c.hasProcess) ProcessBits(c.components);
      for (const std::string& n : c.colorants) Store(n, 0, c.components, true);
      break;
    }
    case 4:
      ProcessBits(c.components);
      break;
    default:
      break;
  }
}

CaptureDeviceClass& CaptureDeviceClass::Instance() {
  static CaptureDeviceClass instance;
  return instance;
}

// Recording runs first, while the components still hold inks, and may fold c before it is copied.
// Reason 1, and spaces whose low byte is not 4, go on unconverted.
int CaptureDeviceClass::color(CaptureColor& c, int reason) {
  if (reason == 0) SetColorFlags(c, false);
  if (reason == 1 || (c.space & 0xFF) != 4) return DeviceClass::color(c, reason);
  // The band raster is RGB: CMYK goes on through the fixed polynomial. The
  // current colour keeps its inks, or painting would record the RGB values
  // as inks.
  CaptureColor rgb = c;
  double ink[4], v[3];
  for (int i = 0; i < 4; ++i)
    ink[i] = (kFull - std::min<int>(c.components[i], kFull)) / double(kFull);
  PSCMYKToVRGB(ink[0], ink[1], ink[2], ink[3], &v[0], &v[1], &v[2]);
  for (int i = 0; i < 3; ++i) rgb.components[i] = static_cast<uint16_t>(v[i] * kFull);
  return DeviceClass::color(rgb, reason);
}

int CaptureDeviceClass::preImage(CaptureColor& c) {
  SetColorFlags(c, true);
  return DeviceClass::preImage(c);
}

int CaptureDeviceClass::text(const CaptureFont& f, CaptureColor& c) {
  // Embedded and nameless fonts stay out of the inventory.
  if (!f.name.empty() && !f.embedded) AddFontInfo(f.name.c_str());
  SetColorFlags(c, true);
  return DeviceClass::text(f, c);
}

int CaptureDeviceClass::linearBlend(CaptureColor& c) {
  SetColorFlags(c, true);
  return DeviceClass::linearBlend(c);
}

int CaptureDeviceClass::radialBlend(CaptureColor& c) {
  SetColorFlags(c, true);
  return DeviceClass::radialBlend(c);
}

}  // namespace pdfbridge

extern "C" {

// Starts an iteration: call VPDFColorInfoNext until it returns the address VPDFColorInfoEnd gives,
// which an empty map yields at once. Records are returned in place, so the pointers die with
// VPDFColorInfoClear.
const jawsColorInfo* VPDFColorInfoBegin(void) {
  pdfbridge::SettleInventory();
  Colors::sCurrentLocation = Colors::sJawsColorInfoMap.begin();
  return Colors::sCurrentLocation == Colors::sJawsColorInfoMap.end()
             ? &Colors::kDefaultJawsColorInfo
             : &Colors::sCurrentLocation->second;
}

const jawsColorInfo* VPDFColorInfoNext(void) {
  // Stays put at the end, since advancing an end iterator is undefined; further calls keep
  // returning the default record.
  if (Colors::sCurrentLocation != Colors::sJawsColorInfoMap.end()) ++Colors::sCurrentLocation;
  return Colors::sCurrentLocation == Colors::sJawsColorInfoMap.end()
             ? &Colors::kDefaultJawsColorInfo
             : &Colors::sCurrentLocation->second;
}

const jawsColorInfo* VPDFColorInfoEnd(void) { return &Colors::kDefaultJawsColorInfo; }

void VPDFColorInfoClear(void) {
  pdfbridge::DropPendingInventory(true, false);
  Colors::sJawsColorInfoMap.clear();
  // The old position may point into an erased record, so it has to be reset before the next call
  // to VPDFColorInfoNext.
  Colors::sCurrentLocation = Colors::sJawsColorInfoMap.end();
  Colors::sProcessColorFlags = 0;
}

int VPDFColorInfoCount(void) {
  pdfbridge::SettleInventory();
  return static_cast<int>(Colors::sJawsColorInfoMap.size());
}

int VPDFGetProcessColorFlags(void) {
  pdfbridge::SettleInventory();
  return Colors::sProcessColorFlags;
}

// Names come in the set's sorted order, and null marks the end, as in VPDFFontInfoEnd.
const char* VPDFFontInfoBegin(void) {
  pdfbridge::SettleInventory();
  Fonts::sCurrentLocation = Fonts::sJawsFontInfoSet.begin();
  return Fonts::sCurrentLocation == Fonts::sJawsFontInfoSet.end() ? nullptr
                                                                   : Fonts::sCurrentLocation->c_str();
}

const char* VPDFFontInfoNext(void) {
  if (Fonts::sCurrentLocation == Fonts::sJawsFontInfoSet.end()) return nullptr;
  ++Fonts::sCurrentLocation;
  return Fonts::sCurrentLocation == Fonts::sJawsFontInfoSet.end() ? nullptr
                                                                   : Fonts::sCurrentLocation->c_str();
}

const char* VPDFFontInfoEnd(void) { return nullptr; }

void VPDFFontInfoClear(void) {
  pdfbridge::DropPendingInventory(false, true);
  Fonts::sJawsFontInfoSet.clear();
  Fonts::sCurrentLocation = Fonts::sJawsFontInfoSet.end();
}

int VPDFFontInfoCount(void) {
  pdfbridge::SettleInventory();
  return static_cast<int>(Fonts::sJawsFontInfoSet.size());
}

int AddComponents(const char* name, ...) {
  va_list ap;
  va_start(ap, name);
  // The caller must pass exactly one jawsColorInfo by value; a pointer or another type here is
  // undefined behaviour.
  jawsColorInfo rec = va_arg(ap, jawsColorInfo);
  va_end(ap);
  if (!name) return 0;
  // The record's name field holds 127 bytes: a longer name is cut.
  size_t n = strnlen(name, sizeof rec.name - 1);
  // The cut name is also the map key, so names that agree in their first 127 bytes share one
  // record.
  std::memcpy(rec.name, name, n);
  rec.name[n] = '\0';
  // The first record under a name stays (emplace keeps it); an iteration
  // under way stays valid, map iterators survive insertion.
  Colors::sJawsColorInfoMap.emplace(std::string(rec.name), rec);
  return 0;
}

int AddFontInfo(const char* name) {
  if (name) Fonts::sJawsFontInfoSet.insert(name);
  return 0;
}

// Bits gather until VPDFColorInfoClear: 1, 2, 4 and 8 for the four process inks, 16 for All.
// Adding 2 and later 8 gives 10.
void SetProcessColorFlags(int bits) {
  Colors::sProcessColorFlags = static_cast<uint16_t>(Colors::sProcessColorFlags | bits);
}

void InstallDeviceClass(void) {
  pdfbridge::DeviceClass*& top = pdfbridge::CurrentKit().deviceClasses();
  pdfbridge::DeviceClass* capture = &pdfbridge::CaptureDeviceClass::Instance();
  // Pushing the one instance a second time would link the list into a loop, so an installed class
  // is left where it is.
  for (pdfbridge::DeviceClass* d = top; d; d = d->next)
    if (d == capture) return;
  capture->next = top;
  top = capture;
}

// Each polynomial gives the light that cyan, magenta and yellow take from one channel, and black
// then scales what is left. Full cyan alone gives about 0.007, 0.626 and 0.776. Null outputs are
// skipped.
void PSCMYKToVRGB(double c, double m, double y, double k, double* r, double* g, double* b) {
  double a = 0.9926 * c + 0.0625 * m - 0.1303 * c * m + 0.0054 * c * y - 0.0625 * m * y +
             0.13237 * c * m * y;
  double bp = 0.3736 * c + 0.9838 * m - 0.3633 * c * m + 0.0952 * c * y + 0.017 * m * y -
              0.1055 * c * m * y;
  double cp = 0.2245 * c + 0.5038 * m + y - 0.2166 * c * m - 0.4416 * c * y - 0.5638 * m * y +
              0.4337 * c * m * y;
  // Needed at the edges: with c, m and y all 1, the first sum is 1.00007, and red would fall just
  // below zero.
  auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
  if (r) *r = clamp((1 - a) * (1 - k));
  if (g) *g = clamp((1 - bp) * (1 - k));
  if (b) *b = clamp((1 - cp) * (1 - k));
}

}  // extern "C"
