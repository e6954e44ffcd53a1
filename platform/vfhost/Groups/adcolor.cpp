// The colour group over a document's colour list, and the colour-model
// group.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"
#include "vfhost/PrintJob.h"

using vfhost::model;

namespace {

// The answer of the number lookups when there is no such colour; 0 cannot serve, as 364 hands it
// out as a real number.
constexpr int16_t kNone = -4;

struct ModelInfo {
  OSType code;
  const char* name;
  uint8_t components;
};

// The order is visible to callers: 246 starts at the first entry, 247 steps to the following one
// and 245 gives the count.
constexpr ModelInfo kModels[] = {{FourCC("VRGB"), "RGB", 3},
                                 {FourCC("VCMK"), "CMYK", 4},
                                 {FourCC("VHSB"), "HSB", 3},
                                 {FourCC("VLAB"), "LAB", 3},
                                 {FourCC("VXYZ"), "XYZ", 3},
                                 // A colour library: its blocks hold a page and an entry.
                                 {FourCC("PnPS"), "ProSim", 2}};

const ModelInfo* ModelOf(OSType code) {
  for (const ModelInfo& m : kModels)
    if (m.code == code) return &m;
  return nullptr;
}

// A block's length is 1 plus two for each component: 7 for RGB, 9 for CMYK, 5 for PnPS. A null
// block or an unknown model fails too, so callers may read the block once this has passed.
bool Valid(OSType code, const colorblock* block) {
  const ModelInfo* m = ModelOf(code);
  return m && block && block->length == 1 + 2 * m->components;
}

// The pointer leads into the layout's own list, so a write through it changes the document's
// colour.
vfhost::Color* Find(Handle list, int16_t colour) {
  vfhost::Layout* l = model().layoutOfColors(list);
  if (!l) return nullptr;
  for (vfhost::Color& c : l->colors)
    if (c.number == colour) return &c;
  return nullptr;
}

// A 16-bit component times a Fixed fraction, rounded.
uint16_t Scale(uint32_t v, int64_t f) { return uint16_t((int64_t(v) * f + 32768) >> 16); }

// The RGB of a specification, when its model has one.
bool ToRGB(const colorspec& s, rgbrec& out) {
  // The length check comes first, so the components read below are those the model has.
  if (!Valid(s.model, &s.block)) return false;
  const uint16_t* c = s.block.component;
  if (s.model == FourCC("VRGB")) {
    out = {c[0], c[1], c[2]};
  } else if (s.model == FourCC("VCMK")) {
    // Without a profile: each ink takes its share away, black from all three.
    auto one = [&](uint16_t ink) { return uint16_t((uint32_t(65535 - ink) * (65535 - c[3]) + 32767) / 65535); };
    // Full cyan with the other inks at 0 gives {0, 65535, 65535}; full black gives 0 three times.
    // The largest sum, 65535 * 65535 + 32767, still fits in 32 bits.
    out = {one(c[0]), one(c[1]), one(c[2])};
  } else if (s.model == FourCC("VHSB")) {
    // Hue in sixths of the full 16-bit turn.
    uint32_t h = uint32_t(c[0]) * 6, sector = h / 65536 % 6;
    // f is the position inside the sector: a hue of 0x4000 gives h = 0x18000, so sector 1 and f =
    // 0x8000.
    uint32_t f = h % 65536, v = c[2], sat = c[1];
    // Takes the share sat * k away from v, rounding at both divisions; a k or saturation of 0
    // leaves v as it is.
    auto mix = [&](uint32_t k) { return uint16_t(v - (v * ((sat * k + 32767) / 65535) + 32767) / 65535); };
    // p is the lowest component, q falls and t rises across a sector, and vv is the highest.
    uint16_t p = mix(65535), q = mix(f), t = mix(65535 - f), vv = uint16_t(v);
    // For the hue 0x4000 at full saturation and value, sector 1 gives {q, vv, p} = {32767, 65535,
    // 0}.
    switch (sector) {
      case 0: out = {vv, t, p}; break;
      case 1: out = {q, vv, p}; break;
      case 2: out = {p, vv, t}; break;
      case 3: out = {p, q, vv}; break;
      case 4: out = {t, p, vv}; break;
      // The sector was taken modulo 6, so this is sector 5.
      default: out = {vv, p, q}; break;
    }
  } else {
    return false;  // LAB and XYZ need a white point the host does not keep
  }
  return true;
}

}  // namespace

VF_HOSTFN(adcolor, 322)() {
  vfhost::Layout* l = model().layoutOfColors(nullptr);
  return l ? int32_t(l->colors.size()) : 0;
}

VF_HOSTFN(adcolor, 343)() {
  vfhost::Layout* l = model().layoutOfColors(nullptr);
  return l ? l->colorList : Handle(nullptr);
}

VF_HOSTFN(adcolor, 356)(Handle list, int16_t colour) { return uint8_t(Find(list, colour) != nullptr); }

// Starts a walk over the list that 361 continues; an empty list gives kNone at once.
VF_HOSTFN(adcolor, 358)(Handle list, int32_t) {
  vfhost::Layout* l = model().layoutOfColors(list);
  return l && !l->colors.empty() ? l->colors.front().number : kNone;
}

VF_HOSTFN(adcolor, 359)(Handle list) {
  vfhost::Layout* l = model().layoutOfColors(list);
  return l ? int32_t(l->colors.size()) : 0;
}

VF_HOSTFN(adcolor, 361)(Handle list, int32_t, int16_t colour) {
  vfhost::Layout* l = model().layoutOfColors(list);
  if (!l) return kNone;
  // Written as i + 1 < size so that an empty list does not wrap below zero. The last colour has no
  // successor and gives kNone, which ends a caller's walk.
  for (size_t i = 0; i + 1 < l->colors.size(); ++i)
    if (l->colors[i].number == colour) return l->colors[i + 1].number;
  return kNone;
}

// Names must match byte for byte, case included; the lengths are compared first.
VF_HOSTFN(adcolor, 363)(Handle list, const uint8_t* name, int32_t) {
  vfhost::Layout* l = model().layoutOfColors(list);
  if (!l || !name) return kNone;
  for (const vfhost::Color& c : l->colors)
    if (c.name.size() == name[0] && !std::memcmp(c.name.data(), name + 1, name[0])) return c.number;
  return kNone;
}

VF_HOSTFN(adcolor, 364)(Handle list, int32_t) {
  vfhost::Layout* l = model().layoutOfColors(list);
  if (!l) return kNone;
  int16_t next = 0;
  // One above the highest number, so gaps are not filled: colours 0 and 3 lead to 4, and an empty
  // list to 0. The new colour has no name or specification until 371 and 373 set them.
  for (const vfhost::Color& c : l->colors) next = std::max<int16_t>(next, int16_t(c.number + 1));
  if (next >= 0x7FFF) return kNone;
  l->colors.emplace_back().number = next;
  return next;
}

VF_HOSTFN(adcolor, 369)(Handle list, int16_t colour, int32_t, int32_t length, uint8_t* name) {
  vfhost::Color* c = Find(list, colour);
  if (!c || !name || length < 1) return uint8_t(0);
  // length is the size of the whole buffer, length byte included: 5 leaves room for 4 characters.
  // The 255 is the most a length byte can tell.
  size_t n = std::min<size_t>({c->name.size(), size_t(length - 1), 255});
  name[0] = uint8_t(n);
  std::memcpy(name + 1, c->name.data(), n);
  return uint8_t(1);
}

VF_HOSTFN(adcolor, 371)(Handle list, int16_t colour, int32_t, const uint8_t* name) {
  vfhost::Color* c = Find(list, colour);
  if (!c || !name) return uint8_t(0);
  c->name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
  return uint8_t(1);
}

VF_HOSTFN(adcolor, 372)(Handle list, int16_t colour, int32_t which) {
  vfhost::Color* c = Find(list, colour);
  colorspec* s = !c ? nullptr : which == 1 ? &c->own : which == 2 ? &c->library : which == 3 ? &c->third : nullptr;
  // A specification without a model counts as not set, so the caller gets null and not an empty
  // record. The pointer leads into the stored colour.
  return static_cast<const colorspec*>(s && s->model ? s : nullptr);
}

VF_HOSTFN(adcolor, 373)(Handle list, int16_t colour, int32_t which, OSType code, const colorblock* block) {
  vfhost::Color* c = Find(list, colour);
  // Everything is checked before the first write, so a refused call leaves the old specification
  // whole. The third specification can be read through 372 but not set here.
  if (!c || (which != 1 && which != 2) || !Valid(code, block)) return uint8_t(0);
  colorspec& s = which == 1 ? c->own : c->library;
  s.model = code;
  s.block = *block;
  return uint8_t(1);
}

VF_HOSTFN(adcolor, 378)(Handle list, int16_t colour, Fixed shade, rgbrec* rgb) {
  vfhost::Color* c = Find(list, colour);
  rgbrec full;
  if (!c || !rgb || !ToRGB(c->own, full)) return uint8_t(0);
  // A shade mixes the colour with white: 0 is white, 1.0 the colour.
  int64_t f = std::clamp<int64_t>(shade, 0, 0x10000);
  // Works on the distance from white: a component of 0 at shade 0x8000 has the distance 65535,
  // scaled to 32768, and comes out as 32767. Shades outside the range were clamped to its ends.
  auto tint = [&](uint16_t v) { return uint16_t(65535 - Scale(65535 - v, f)); };
  *rgb = {tint(full.red), tint(full.green), tint(full.blue)};
  return uint8_t(1);
}

// On a page the colour goes into the PostScript as RGB; on screen it is the
// current port's pen colour. Ending it goes back to black.
VF_HOSTFN(adcolor, 320)(int32_t, int16_t colour, Fixed shade) {
  // Black is also the fallback when 378 fails, as for an unknown colour or one specified in LAB.
  rgbrec rgb{0, 0, 0};
  if (!vf_impl_adcolor_378(nullptr, colour, shade, &rgb)) rgb = {0, 0, 0};
  if (vfhost::printJob().drawingPostScript) {
    char line[64];
    // PostScript takes components from 0 to 1, hence the division by 65535.
    std::snprintf(line, sizeof line, "%.4f %.4f %.4f setrgbcolor\n", rgb.red / 65535.0, rgb.green / 65535.0,
                  rgb.blue / 65535.0);
    model().printStream += line;
  } else {
    const RGBColor c{rgb.red, rgb.green, rgb.blue};
    RGBForeColor(&c);
  }
  return 0;
}

VF_HOSTFN(adcolor, 321)(int32_t) {
  if (vfhost::printJob().drawingPostScript) {
    model().printStream += "0 setgray\n";
  } else {
    const RGBColor black{0, 0, 0};
    RGBForeColor(&black);
  }
  return 0;
}

VF_HOSTFN(adcolor, 384)(Handle list, int16_t colour, int32_t property) {
  vfhost::Color* c = Find(list, colour);
  if (!c) return uint8_t(0);
  // When the spot flag is off, the property set at the end can still answer for 1.
  if (property == 1 && c->spot) return uint8_t(1);
  // The process inks are those the CMYK model's inks name (416).
  if (property == 107 && (c->number == 1 || (c->number >= 5 && c->number <= 7))) return uint8_t(1);
  return uint8_t(c->properties.count(property) != 0);
}

VF_HOSTFN(adcc, 239)(OSType code) { return uint8_t(ModelOf(code) != nullptr); }

VF_HOSTFN(adcc, 246)() { return kModels[0].code; }

// Both the last model and an unknown code give 0, so a walk begun with 246 ends there.
VF_HOSTFN(adcc, 247)(OSType code) {
  for (size_t i = 0; i + 1 < std::size(kModels); ++i)
    if (kModels[i].code == code) return kModels[i + 1].code;
  return OSType(0);
}

VF_HOSTFN(adcc, 249)(OSType code, int32_t, int32_t length, uint8_t* name) {
  const ModelInfo* m = ModelOf(code);
  if (!m || !name || length < 1) return uint8_t(0);
  // The same buffer rule as in 369: a length of 3 gives "CM" for CMYK.
  size_t n = std::min(std::strlen(m->name), size_t(length - 1));
  name[0] = uint8_t(n);
  std::memcpy(name + 1, m->name, n);
  return uint8_t(1);
}

VF_HOSTFN(adcc, 251)(OSType code, const colorblock* block) { return uint8_t(Valid(code, block)); }

VF_HOSTFN(adcc, 274)(OSType code, const uint16_t* components, colorblock* block) {
  const ModelInfo* m = ModelOf(code);
  if (!m || !components || !block) return uint8_t(0);
  *block = {};
  // The block was cleared, so components beyond the model's own stay 0. The length set here is the
  // one Valid expects, and the caller's array must hold a value for each component of the model.
  block->length = uint8_t(1 + 2 * m->components);
  std::memcpy(block->component, components, m->components * sizeof(uint16_t));
  return uint8_t(1);
}

// Returns a pointer into the caller's own block, good for as long as that block is.
VF_HOSTFN(adcc, 275)(OSType code, const colorblock* block) {
  return Valid(code, block) ? block->component : static_cast<const uint16_t*>(nullptr);
}

// Spot colours, halftone records and multi-ink colours.
VF_HOSTFN(adcolor, 382)(Handle list, int16_t colour, uint8_t* halftone) {
  vfhost::Color* c = Find(list, colour);
  if (!c || !halftone) return uint8_t(0);
  std::memcpy(halftone, c->halftone, sizeof c->halftone);
  return uint8_t(1);
}

// Reads as many bytes as the stored halftone record has, so the caller's buffer must be at least
// that long; 382 writes the same amount.
VF_HOSTFN(adcolor, 383)(Handle list, int16_t colour, const uint8_t* halftone) {
  vfhost::Color* c = Find(list, colour);
  if (!c || !halftone) return uint8_t(0);
  std::memcpy(c->halftone, halftone, sizeof c->halftone);
  return uint8_t(1);
}

// Setting 1 is the spot flag that 384 reports as property 1; any nonzero value turns a setting on.
VF_HOSTFN(adcolor, 385)(Handle list, int16_t colour, int16_t setting, uint8_t value) {
  vfhost::Color* c = Find(list, colour);
  if (!c || (setting != 1 && setting != 2)) return uint8_t(0);
  (setting == 1 ? c->spot : c->flag2) = value != 0;
  return uint8_t(1);
}

VF_HOSTFN(adcolor, 403)(Handle list, int16_t colour) {
  vfhost::Color* c = Find(list, colour);
  return c ? c->kind : kNone;
}

VF_HOSTFN(adcolor, 404)(Handle list, int16_t colour, int16_t kind) {
  vfhost::Color* c = Find(list, colour);
  if (!c || (kind != 1 && kind != 2)) return uint8_t(0);
  c->kind = kind;
  // The inks go even when the kind does not change, so call this before adding inks with 411.
  c->inks.clear();
  // The host models a multi-ink colour in LAB: its inks give its value.
  if (kind == 2 && !c->own.model) {
    c->own.model = FourCC("VLAB");
    // 1 + 2 * 3, the length Valid asks of the three LAB components.
    c->own.block.length = 7;
  }
  return uint8_t(1);
}

// A count of 0 means a multi-ink colour without inks yet; kNone means an ordinary colour or none
// at all.
VF_HOSTFN(adcolor, 405)(Handle list, int16_t colour) {
  vfhost::Color* c = Find(list, colour);
  return c && c->kind == 2 ? int16_t(c->inks.size()) : kNone;
}

VF_HOSTFN(adcolor, 406)(Handle list, int16_t colour, int16_t ink, uint8_t* entry) {
  vfhost::Color* c = Find(list, colour);
  // Ink indexes start at 0. The negative test must precede the cast to size_t, which would turn -1
  // into a huge index.
  if (!c || !entry || ink < 0 || size_t(ink) >= c->inks.size()) return uint8_t(0);
  std::memcpy(entry, c->inks[size_t(ink)].data(), 28);
  return uint8_t(1);
}

VF_HOSTFN(adcolor, 411)(Handle list, int16_t colour, const uint8_t* entry) {
  vfhost::Color* c = Find(list, colour);
  if (!c || !entry || c->kind != 2) return uint8_t(0);
  // Each entry is stored as exactly 28 bytes, which is what lets 406 copy 28 without checking. The
  // caller's record must be that long.
  c->inks.emplace_back(entry, entry + 28);
  return uint8_t(1);
}

VF_HOSTFN(adcolor, 416)(OSType code, int16_t ink) {
  // The colour numbers of the four inks in component order; the test for property 107 in 384 lists
  // the same numbers and has to change with them.
  static constexpr int16_t kCMYK[4] = {5, 6, 7, 1};
  if (code == FourCC("VCMK") && ink >= 0 && ink < 4) return kCMYK[ink];
  return kNone;
}

// The library model's colour of a page and entry; vfhost keeps no other
// libraries.
VF_HOSTFN(adcc, 299)(OSType library, int32_t page, int32_t entry, OSType code, colorblock* block) {
  if ((library != FourCC("PnPS") && code != FourCC("PnPS")) || !block || page < 0 || page > 0xFFFF || entry < 0 ||
      entry > 0xFFFF)
    return uint8_t(0);
  *block = {};
  // 1 + 2 * 2: page and entry take one 16-bit component each, which is why both are limited to
  // 0xFFFF above.
  block->length = 5;
  block->component[0] = uint16_t(page);
  block->component[1] = uint16_t(entry);
  return uint8_t(1);
}

VF_HOSTFN(adcc, 291)(OSType code, const colorblock* block) {
  if (code != FourCC("VCMK") || !Valid(code, block)) return Fixed(0);
  // The first full ink wins: {0, 0, 65535, 0} gives 2. A result of 0 means either that the first
  // ink is full or that none is.
  for (int i = 0; i < 4; ++i)
    if (block->component[i] == 0xFFFF) return Fixed(i);
  return Fixed(0);
}

VF_HOSTFN(adcc, 296)(OSType code, const colorblock* block) {
  // Shared by all calls: the next successful one overwrites the values, so a caller has to copy
  // them before asking again.
  static Fixed values[2];
  if (code != FourCC("PnPS") || !Valid(code, block)) return static_cast<const Fixed*>(nullptr);
  values[0] = Fixed(block->component[0]);
  values[1] = Fixed(block->component[1]);
  return static_cast<const Fixed*>(values);
}

// Every model but HSB takes part in colour management; CMYK is the model of
// printing inks; each model uses the ICC colour space of its components.
VF_HOSTFN(adcc, 261)(OSType code) { return uint8_t(ModelOf(code) && code != FourCC("VHSB")); }

// Multichannel ink models of four to six inks, whose pictures the colour
// engines match channel by channel (not offered for colours).
constexpr ModelInfo kInkModels[] = {{FourCC("VMC4"), "4 inks", 4}, {FourCC("VMC5"), "5 inks", 5}, {FourCC("VMC6"), "6 inks", 6}};

// CMYK is answered apart because it lives in kModels and not among the ink models.
VF_HOSTFN(adcc, 265)(OSType code) {
  for (const ModelInfo& m : kInkModels)
    if (m.code == code) return uint8_t(1);
  return uint8_t(code == FourCC("VCMK"));
}

namespace vfhost {
// Knows more codes than ModelOf does: the ink models and 'VGRY' have a count here, yet Valid
// refuses their blocks. A nonzero count therefore does not mean that a colour can be specified in
// the model.
int ModelComponents(OSType code) {
  for (const ModelInfo& m : kInkModels)
    if (m.code == code) return m.components;
  if (code == FourCC("VGRY")) return 1;
  const ModelInfo* m = ModelOf(code);
  return m ? m->components : 0;
}
}  // namespace vfhost

VF_HOSTFN(adcc, 280)(OSType code) { return int16_t(vfhost::ModelComponents(code)); }

// Answers for the exact pair; HSB and the library model have no colour space listed and give 0 for
// every one.
VF_HOSTFN(adcc, 276)(OSType code, OSType space) {
  static const std::pair<OSType, OSType> kUses[] = {{FourCC("VRGB"), FourCC("RGB ")},
                                                    {FourCC("VCMK"), FourCC("CMYK")},
                                                    {FourCC("VLAB"), FourCC("Lab ")},
                                                    {FourCC("VXYZ"), FourCC("XYZ ")}};
  for (const auto& [model, s] : kUses)
    if (model == code && s == space) return uint8_t(1);
  return uint8_t(0);
}

VF_HOSTFN(adcc, 254)(OSType code, int32_t which) {
  if (!ModelOf(code)) return uint8_t(0);
  if (which == 1) return uint8_t(code == FourCC("VLAB") || code == FourCC("VXYZ"));
  if (which == 2) return uint8_t(code != FourCC("VHSB"));
  // 4: solid colours of the model may be converted by a plug-in (the device
  // models).
  if (which == 4) return uint8_t(code == FourCC("VRGB") || code == FourCC("VCMK"));
  return uint8_t(0);
}

VF_HOSTFN(adcc, 245)() { return int32_t(std::size(kModels)); }

// HSB colours print through RGB only; the device-independent models do not
// convert into the inks by the host's own means.
VF_HOSTFN(adcc, 266)(OSType code) { return uint8_t(ModelOf(code) && code != FourCC("VHSB")); }

// Direction matters: VRGB to VCMK gives 1, VLAB to VCMK gives 0, and a model to itself gives 0.
VF_HOSTFN(adcc, 301)(OSType source, OSType destination) {
  if (!ModelOf(source) || (!ModelOf(destination) && destination != FourCC("VCMK")) || source == destination) return uint8_t(0);
  return uint8_t(source != FourCC("VLAB") && source != FourCC("VXYZ"));
}

// The bitmap formats the host reads itself.
VF_HOSTFN(adbitmap, 183)(OSType fileType) {
  for (OSType t : {FourCC("TIFF"), FourCC("JPEG"), FourCC("PNGf"), FourCC("BMP "), FourCC("GIFf")})
    if (fileType == t) return uint8_t(1);
  return uint8_t(0);
}

// The screen colours are drawn from the colours themselves here: nothing
// to bring up to date beyond the call (recorded in the log).
VF_HOSTFN(adcolor, 355)(Handle colors, int32_t) { return colors ? 0 : int32_t(paramErr); }

VF_HOSTFN(adcolor, 4886)(Handle list, const uint8_t* name, const uint16_t* cmyk, const uint16_t* rgb) {
  vfhost::Layout* l = model().layoutOfColors(list);
  if (!l || !name || (!cmyk && !rgb)) return uint8_t(0);
  std::string n(cl::PView(name));
  // The name is mapped before the search for duplicates, so the new colour is stored under, and
  // compared by, its mapped name.
  if (auto it = model().colorStoredAs.find(n); it != model().colorStoredAs.end()) n = it->second;
  int16_t next = 0;
  for (const vfhost::Color& c : l->colors) {
    // One pass finds both a duplicate and the next free number. Nothing has been added yet, so a
    // refusal leaves the list as it was.
    if (c.name == n) return uint8_t(0);
    next = std::max<int16_t>(next, int16_t(c.number + 1));
  }
  vfhost::Color& c = l->colors.emplace_back();
  c.number = next;
  c.name = n;
  // CMYK wins when the caller passes both sets of values; the RGB ones are then not kept.
  c.own.model = cmyk ? FourCC("VCMK") : FourCC("VRGB");
  const int count = cmyk ? 4 : 3;
  c.own.block.length = uint8_t(1 + 2 * count);
  for (int i = 0; i < count; ++i) c.own.block.component[i] = cmyk ? cmyk[i] : rgb[i];
  return uint8_t(1);
}

// Finds a colour by the name it was given before mapping. A name without an entry in colorStoredAs
// gives kNone even if a colour bears it; 363 and 5014 search by the stored name.
VF_HOSTFN(adcolor, 4699)(Handle list, const uint8_t* name, void*) {
  vfhost::Layout* l = model().layoutOfColors(list);
  if (!l || !name) return kNone;
  auto it = model().colorStoredAs.find(std::string(cl::PView(name)));
  if (it == model().colorStoredAs.end()) return kNone;
  for (const vfhost::Color& c : l->colors)
    if (c.name == it->second) return c.number;
  return kNone;
}

VF_HOSTFN(adcolor, 5014)(const uint8_t* name) {
  vfhost::Layout* l = model().layoutOfColors(nullptr);
  if (!l || !name) return kNone;
  for (const vfhost::Color& c : l->colors)
    if (c.name == cl::PView(name)) return c.number;
  return kNone;
}

VF_HOSTFN(adcolor, 318)(Handle list, int16_t colour) { return static_cast<void*>(Find(list, colour)); }

VF_HOSTFN(adcolor, 319)(int16_t colour, int32_t flag) {
  vfhost::Color* c = Find(nullptr, colour);
  // Looks at the property set alone: unlike 384, it does not consult the spot flag or the process
  // ink numbers.
  return uint8_t(c && c->properties.count(flag) != 0);
}

VF_HOSTFN(adcolor, 374)(int32_t mode) {
  // The mode is recorded but has no influence on the answer.
  model().outputModes.push_back(mode);
  return model().outputModel;
}

VF_HOSTFN(adcolor, 376)(Handle list, int16_t colour, void* out) {
  vfhost::Color* c = Find(list, colour);
  if (!c || !out) return int32_t(paramErr);
  colormodelrec r{};
  // A model code set on the colour goes before the one of its own specification.
  r.model = c->modelCode ? c->modelCode : c->own.model;
  r.component = c->modelComponent;
  std::memcpy(out, &r, sizeof r);
  return 0;
}

VF_HOSTFN(adcolor, 333)(const uint8_t* name, OSType owner, int16_t blendId, int32_t flags, int32_t value) {
  if (!name) return int32_t(paramErr);
  model().blendKinds.push_back({std::string(reinterpret_cast<const char*>(name + 1), name[0]), owner, blendId, flags, value});
  return 0;
}

// index is a position counted from 1, not a colour number: with colours numbered 0 and 4, index 2
// gives 4.
VF_HOSTFN(adcolor, 345)(Handle list, int16_t index) {
  vfhost::Layout* l = model().layoutOfColors(list);
  if (!l || index < 1 || size_t(index) > l->colors.size()) return int16_t(-4);
  return l->colors[size_t(index - 1)].number;
}

// Solid colours through work values: six 16-bit components of a model. The
// host's own conversions without profiles (RGB and CMYK by their
// complements, black taken out of the three; HSB through RGB).
namespace {
bool WorkRGB(OSType code, const uint16_t* c, uint16_t rgb[3]) {
  colorspec s{};
  s.model = code;
  const ModelInfo* m = ModelOf(code);
  if (!m) return false;
  // Builds the length Valid expects, so that ToRGB accepts the bare components; c must hold as
  // many as the model has.
  s.block.length = uint8_t(1 + 2 * m->components);
  std::memcpy(s.block.component, c, m->components * sizeof(uint16_t));
  rgbrec r{};
  if (!ToRGB(s, r)) return false;
  rgb[0] = r.red, rgb[1] = r.green, rgb[2] = r.blue;
  return true;
}
}  // namespace

VF_HOSTFN(adcc, 267)(OSType code) {
  // Every known model answers 1 unless it was put into the set of exceptions.
  return uint8_t(ModelOf(code) && !vfhost::model().shadesNotThroughWork.count(code));
}

VF_HOSTFN(adcc, 302)(OSType source, const colorblock* value, OSType destination, uint16_t* work) {
  if (!Valid(source, value) || !work || !ModelOf(destination)) return uint8_t(0);
  // Cleared before the conversion is tried: if that fails, the caller finds six zeros and not its
  // old values.
  std::memset(work, 0, 6 * sizeof(uint16_t));
  if (source == destination) {
    std::memcpy(work, value->component, 6 * sizeof(uint16_t));
    return uint8_t(1);
  }
  uint16_t rgb[3];
  if (!WorkRGB(source, value->component, rgb)) return uint8_t(0);
  if (destination == FourCC("VRGB")) {
    std::memcpy(work, rgb, sizeof rgb);
  } else if (destination == FourCC("VCMK")) {
    // Black keeps the 0 from the clearing above: the RGB red {65535, 0, 0} becomes the inks {0,
    // 65535, 65535, 0}.
    for (int i = 0; i < 3; ++i) work[i] = uint16_t(65535 - rgb[i]);
  } else {
    return uint8_t(0);
  }
  return uint8_t(1);
}

// A shade mixes the colour with paper: inks scale down, light components
// move up towards full.
VF_HOSTFN(adcc, 307)(OSType code, uint16_t* work, int32_t shade) {
  const ModelInfo* m = ModelOf(code);
  if (!m || !work) return int32_t(paramErr);
  // Full strength is 0xFFFF here, not the 0x10000 of 378, and leaves the values unchanged. At 0
  // inks become 0 and RGB components 65535.
  const int64_t f = std::clamp<int64_t>(shade, 0, 0xFFFF);
  for (int i = 0; i < m->components; ++i) {
    // Other known models pass through unchanged and still return 0.
    if (code == FourCC("VCMK"))
      work[i] = uint16_t((work[i] * f + 32767) / 65535);
    else if (code == FourCC("VRGB"))
      work[i] = uint16_t(65535 - ((65535 - work[i]) * f + 32767) / 65535);
  }
  return int32_t(0);
}

VF_HOSTFN(adcolor, 408)(Handle list, int16_t colour, void* record) {
  vfhost::Color* c = Find(list, colour);
  // The inks are tested for emptiness because front needs at least one; the copy then takes the
  // first 8 of that entry's 28 bytes.
  if (!c || !record || c->kind != 2 || c->inks.empty()) return uint8_t(0);
  std::memcpy(record, c->inks.front().data(), 8);
  return uint8_t(1);
}
