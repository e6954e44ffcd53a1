// The print job's and the preview's questions, answered from the half of
// the working record that gUsingPrintValues selects.
#include <cstring>

#include "bleedkit/Bleedkit.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

// A caption: an item of the plug-in's strings cut to the record's 64 bytes.
void Caption(unsigned char* out, int16_t item) {
  Str255 s;
  GetBleedString(item, s);
  // Byte 0 of a Pascal string is its length, which leaves room for 63 characters: an item of 70
  // characters is stored with length 63 and its first 63 characters.
  const uint8_t n = s[0] < kPreviewCaptionSize - 1 ? s[0] : uint8_t(kPreviewCaptionSize - 1);
  std::memset(out, 0, kPreviewCaptionSize);
  out[0] = n;
  std::memcpy(out + 1, s + 1, n);
}

// The record keeps left as the inside edge, so a swap exchanges only the last two: sides 1, 2, 3,
// 4 come out as 1, 2, 4, 3.
void Sides(Fixed* out, const Fixed* sides, bool swap) {
  out[0] = sides[kTop];
  out[1] = sides[kBottom];
  out[2] = swap ? sides[kRight] : sides[kLeft];
  out[3] = swap ? sides[kLeft] : sides[kRight];
}

void Uniform(Fixed* out, Fixed v) {
  for (int i = 0; i < 4; ++i) out[i] = v;
}

constexpr uint32_t kPictureKind = 0x40000000u;

}  // namespace

// Left and right mean inside and outside only in a double-sided document whose print settings
// don't ask to keep left and right as they are; that flag wins over the facing-pages setting.
Boolean UseInsideOutside() {
  uint8_t vars[376] = {};
  adget_syspvars(vars);
  if (vars[kPrintVarsSideFlags] & kPrintVarsKeepLeftRight) return false;
  uint8_t facing = 0;
  adget_docdoublesided(&facing);
  return facing != 0;
}

int32_t ReturnAsymBleedVals(adasymbleedrec* r) {
  const bool swap = UseInsideOutside() && r->pageside < int16_t(ad::adprint_1469());
  const AsymBleedStruct& b = gAsymBleedRec;
  if (gUsingPrintValues) {
    // The type decides, not the amounts: with type 0 the answer is four zeros even if the sides or
    // the uniform amount still hold values.
    if (b.printtype == 0)
      Uniform(r->bleed, 0);
    else if (b.printtype == 2)
      Uniform(r->bleed, b.printuniform);
    else
      Sides(r->bleed, b.print, swap);
  } else if (b.epstype == 1) {
    Uniform(r->bleed, b.epsuniform);
  } else {
    Sides(r->bleed, b.eps, swap);
  }
  return 0;
}

int32_t ReturnSavedBleed(adsavedbleedrec* r) {
  r->bleed = gUsingPrintValues ? gAsymBleedRec.printuniform : gAsymBleedRec.epsuniform;
  return 0;
}

int32_t SetClipRect(adcliprec* r) {
  // Clipping is requested only for the print half, when there is no bleed or the clip flag is off.
  // In the other cases r->clip keeps what the caller put there.
  if (gUsingPrintValues && !(gAsymBleedRec.printtype != 0 && gAsymBleedRec.clip())) r->clip = 1;
  return 0;
}

// Reads the print half whatever gUsingPrintValues says. The caption numbers follow the type, and a
// type other than 0, 1 or 2 leaves the record untouched.
int32_t PreviewSetup(adpreviewsetuprec* r) {
  const AsymBleedStruct& b = gAsymBleedRec;
  if (b.printtype == 0) {
    Caption(r->captions[0], 9);
  } else if (b.printtype == 2) {
    Caption(r->captions[0], 10);
    Caption(r->captions[1], 13);
    r->values[0] = b.printuniform;
  } else if (b.printtype == 1) {
    Caption(r->captions[0], 11);
    Caption(r->captions[1], 12);
    Caption(r->captions[2], 14);
    // Shown as stored, inside before outside; the exchange for a chosen page happens in
    // PreviewButtonClick.
    Sides(r->values, b.print, false);
    if (UseInsideOutside()) {
      Caption(r->captions[3], 17);
      Caption(r->captions[4], 18);
      r->selected = gButtonSelected;
      r->buttons[0] = r->buttons[1] = 1;
    } else {
      Caption(r->captions[3], 15);
      Caption(r->captions[4], 16);
    }
  }
  return 0;
}

int32_t PreviewButtonClick(adpreviewbuttonrec* r) {
  const AsymBleedStruct& b = gAsymBleedRec;
  if (b.printtype == 0) {
    Uniform(r->values, 0);
  } else if (b.printtype == 2) {
    Uniform(r->values, b.printuniform);
  } else if (b.printtype == 1) {
    const bool sides = UseInsideOutside() && (r->button == 2 || r->button == 3);
    if (sides) {
      // Remembered so that the next PreviewSetup selects the same button.
      gButtonSelected = r->button;
      Caption(r->captions[0], 19);
      Caption(r->captions[1], 20);
    }
    // Button 2 shows the outside amount in the left field, button 3 keeps the stored order; the
    // pictures below follow the same choice.
    const bool swapped = sides && r->button == 2;
    Sides(r->values, b.print, swapped);
    if (swapped) {
      ad::adxmetalist_2469(r->items[0], 20001, kPictureKind, 3);
      ad::adxmetalist_2469(r->items[1], 20002, kPictureKind, 3);
    } else if (sides) {
      ad::adxmetalist_2469(r->items[0], 20000, kPictureKind, 3);
      ad::adxmetalist_2469(r->items[1], 20003, kPictureKind, 3);
    }
  }
  return 0;
}
