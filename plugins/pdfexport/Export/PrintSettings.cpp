// The host's print settings for an export's job, from the export settings
// and the printer description's information.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Export.h"
#include "pdfexport/Globals.h"
#include "pdfexport/HostRoutines.h"
#include "pdfexport/ExportCommand.h"
#include "pdfexport/PicturePrint.h"
#include "pdfexport/PrintStream.h"
#include "pdfexport/Shell.h"

namespace {

void Put(uint8_t& byte, uint8_t mask, bool on) { byte = uint8_t(on ? byte | mask : byte & ~mask); }

// The settings sit at fixed byte offsets in a raw block, so they are read and written by memcpy,
// which needs no alignment.
int32_t Get32(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Set32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void Set16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }

void ZeroValueAt6() {
  uint8_t p[376] = {};
  adget_syspvars_402(p);
  Set16(p + 6, 0);
  adset_syspvars_402(p);
}

}  // namespace

// Fills the host's 376-byte print settings from the document's export settings. The settings are
// worked on as a local copy, so the bleeds raised further down never reach the document, and
// without settings the job runs on zeros.
int32_t SetUpPDFExportVars(adinitprintrec* r) {
  // 1 to 4: the generic printer description, in the current language.
  Str255 name;
  {
    UsePluginResources plugin;
    GetIndString(name, 20100, 43);
  }
  Handle copy = nullptr;
  if (getdocslug(&copy) != 0) copy = nullptr;
  PDFSettingsRec s{};
  if (copy) std::memcpy(&s, *copy, sizeof s);
  ZeroValueAt6();
  GetLocalizedPPDName(s.output.ppdLanguage, name);
  ad::adprint_4464(name);
  Str255 second;
  {
    uint8_t p[376] = {};
    adget_syspvars_402(p);
    Set16(p + 6, 0);
    ad::adnumstr_1093(second, name);
    adset_syspvars_402(p);
  }
  ad::adprint_3084(second);
  // 5.
  uint8_t opi = 0;
  if (gOPIADPresent && gOPIFuncHndl && *gOPIFuncHndl && (*gOPIFuncHndl)[4])
    reinterpret_cast<int32_t (*)(uint8_t*)>((*gOPIFuncHndl)[4])(&opi);
  // 6.
  uint8_t p[376] = {};
  // Read afresh after the calls above, because the write at the end puts back the whole block.
  adget_syspvars_402(p);
  adprinterinforec t{};
  ad::adprint_1452(&t);

  // 7. The table, in order.
  const uint8_t b596 = s.output.flags1, b598 = s.output.composite, b599 = s.output.composite2;
  p[0] = uint8_t((p[0] & ~0x18) | (t.flags & 0x08 ? 0x10 : 0));
  Put(p[8], 0x40, b596 & 0x80);
  Put(p[8], 0x20, b596 & 0x40);
  // Bits 1 and 2 of the flags move up to bits 5 and 6: 0x02 becomes 0x20, 0x04 becomes 0x40.
  p[9] = uint8_t((p[9] & ~0x60) | ((b596 & 0x06) << 4));
  Set32(p + 372, s.output.markOffset);
  Put(p[0], 0x80, b598 & 0x20);
  Put(p[1], 0x08, b598 & 0x08);
  Put(p[1], 0x04, b598 & 0x10);
  Put(p[1], 0x02, b598 & 0x01);
  Put(p[1], 0x01, b599 & 0x80);
  Put(p[9], 0x02, b598 & 0x80);
  p[11] = uint8_t((p[11] & ~0xC0) | (s.flags314 & 0x40 ? 0 : 0x40));
  p[11] |= 0x04;
  if (!(p[8] & 0x40)) p[14] |= 0x10;
  // No output choice is set (bits 0x02 and 0x04 do not count), so the printer information picks
  // one.
  if (!(b598 & 0xF9) && !(b599 & 0x80)) {
    if (t.flags & 0x08) {
      p[0] |= 0x80;
      p[1] |= 0x08;
    } else {
      p[0] &= uint8_t(~0x80);
      p[9] |= 0x02;
    }
  }
  // Has to follow the default above, which may have just set both bits.
  if ((p[1] & 0x08) && (p[0] & 0x80)) p[14] |= 0x08;
  if (p[8] & 0x40) {
    Put(p[14], 0x20, s.output.separation == 2);
    Put(p[9], 0x01, s.output.separation == 1);
    p[1] &= uint8_t(~0x01);
  } else {
    p[14] &= uint8_t(~0x20);
    p[9] &= uint8_t(~0x01);
  }

  // 8. The image mode.
  const bool f = gOPIADPresent ? opi != 0 : (b596 & 0x20) != 0;
  // Mode 3 unless f holds; then bits 3 and 4 decide, so flags of 0x30 give (0x30 >> 3) & 3 = 2.
  if (r) r->imageMode = int16_t(f ? (b596 >> 3) & 3 : 3);

  // 9 and 10. Room for the marks and the bleed.
  const int kind = ((b596 & 0x01) << 1) | (s.output.flags2 >> 7);
  Fixed width = Get32(p + 32);
  if (b596 & 0x06) {
    // A 16.16 sum: a host value of 10 and an offset of 0x8000 make 10.5. Kind 0 widens by it on
    // both sides; the other kinds only raise a smaller bleed to it, so the width below gains the
    // larger of the two, not their sum.
    const Fixed v = (Fixed(ad::adsysdef_3096()) << 16) + s.output.markOffset;
    if (kind == 0) width += 2 * v;
    if (kind == 1 && s.output.bleed < v) s.output.bleed = v;
    if (kind == 2) {
      if (s.output.bleedEdges[1] < v) s.output.bleedEdges[1] = v;
      if (s.output.bleedEdges[3] < v) s.output.bleedEdges[3] = v;
    }
  }
  if (kind == 1) width += 2 * s.output.bleed;
  if (kind == 2) width += s.output.bleedEdges[1] + s.output.bleedEdges[3];
  Set32(p + 32, width);

  // 11. Fixed settings.
  p[8] &= uint8_t(~(0x08 | 0x02 | 0x01));
  p[9] &= uint8_t(~0x80);
  p[10] &= uint8_t(~(0x10 | 0x08 | 0x04));
  p[10] = uint8_t((p[10] & ~0x03) | 0x01);
  p[11] |= 0x01;
  p[12] = uint8_t((p[12] & ~0xE0) | 0x10);
  p[11] &= uint8_t(~0x02);
  p[9] &= uint8_t(~0x18);

  // 12 and 13.
  Set16(p + 18, t.value6);
  Set32(p + 20, t.value16);
  adset_syspvars_402(p);
  // The settings copy and both handles in t are released here, once nothing below needs them.
  if (copy) DisposeHandle(copy);
  if (t.first) DisposeHandle(t.first);
  if (t.second) DisposeHandle(t.second);
  return 0;
}

// Ordinary print jobs skip the export setup but still get InitPrintSeparations, whose result is
// the one returned.
int32_t InitPrintCB(adinitprintrec* r) {
  if (gExportingAsPDF) SetUpPDFExportVars(r);
  return InitPrintSeparations(r);
}
