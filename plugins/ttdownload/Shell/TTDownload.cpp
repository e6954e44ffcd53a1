/*
 * Connects the font downloader to the host: activation registers the setup callback, and setup
 * registers the print callbacks, loads the conversion library and builds the glyph-name list.
 * During printing, DownloadFontCB picks a downloader by font type and records its success in
 * downloadFont, which EncodeFontCB reads, so a font's download has to come before its encoding.
 * The print-job callback sets isEPSPrinting, which can make the encoding callbacks decline.
 * Deactivation unloads the library and frees the list.
 */
#include "ttdownload/TTDownload.h"

#include <cstring>
#include <memory>

#include "carbonlite/Resources.h"
#include "glue/ADConstants.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "ttdownload/FDLibrary.h"
#include "ttdownload/FontDownloader.h"
#include "ttdownload/FontTables.h"

uint8_t downloadFont = 0;
uint8_t isEPSPrinting = 0;
int16_t language = 0;

namespace {

constexpr uint32_t kPluginId = FourCC("VFDL");
constexpr int16_t kProcedure = 101;  // 'STR#': the re-encoding procedure's lines from item 2
// The number of the last item, not a count: items 2 to 18 make 17 lines.
constexpr int16_t kProcedureLines = 18;

int16_t FamilyOf(const unsigned char* name) {
  int16_t family = 0;
  ad::adfont_775(&family, const_cast<uint8_t*>(name), 3, nullptr);
  return family;
}

// The host is asked about languages only while isEPSPrinting is 1; otherwise nothing is declined.
bool Declined() { return isEPSPrinting == 1 && !PSTextPrintingMgr::IsAnySupplementalLanguageSupported(); }

}  // namespace

int32_t PSTextPrintingMgr::DownloadFontCB(adFontDownloadRec* r) {
  if (!r->fontPath || r->fontPath[0] == 0) {
    r->downloaded = downloadFont = 0;
    return 0;
  }
  const int16_t family = FamilyOf(r->fontName);
  const int16_t result = DownloadFont(r->fontType, family, r->face, r->fontName, r->fontPath);
  // A failed download is reported through this field, as the callback itself returns 0 either way.
  // The global keeps the same answer for EncodeFontCB.
  r->downloaded = downloadFont = result == 0 ? 1 : 0;
  return 0;
}

int16_t PSTextPrintingMgr::DownloadFont(int16_t type, int16_t family, int16_t face, const unsigned char* name,
                                        const unsigned char* path) {
  std::unique_ptr<FontDownloader> d;
  if (type == 1) d = std::make_unique<Type1FontDownloader>(type, family, face, name, path);
  else if (type == 2) d = std::make_unique<TrueTypeFontDownloader>(type, family, face, name, path);
  else return -1;
  return d->DownloadFont();
}

int32_t PSTextPrintingMgr::EncodeFontCB(adFontEncodingRec* r) {
  if (downloadFont == 0 || Declined() || (r->fontType != 1 && r->fontType != 2)) {
    r->written = 0;
    return 0;
  }
  static const unsigned char kNoPath[1] = {0};
  const int16_t family = FamilyOf(r->fontName);
  // The copy is filled before the vector is made, because the TrueType branch receives it as its
  // output string. The extra byte is the length in front of the text.
  if (r->encodingCopy && r->encoding) std::memcpy(r->encodingCopy, r->encoding, size_t(r->encoding[0]) + 1);
  int16_t result = 0;
  if (r->fontType == 2) {
    TrueTypeFontDownloader d(r->fontType, family, 0, r->fontName, kNoPath);
    result = d.ReEncodeVector(r->encoding, r->encodingCopy);
  } else {
    Type1FontDownloader d(r->fontType, family, 0, r->fontName, kNoPath);
    result = d.ReEncodeVector();
  }
  // On failure both fields stay as the host passed them.
  if (result == 0) r->vectorDone = r->written = 1;
  return 0;
}

int32_t PSTextPrintingMgr::DumpReEncodeFunctionCB(advoidrec*) {
  if (Declined()) return 0;
  Str255 line;
  for (int16_t i = 2; i <= kProcedureLines; ++i) {
    GetIndString(line, kProcedure, i);
    ad::adutility_2030(line);
  }
  return 0;
}

bool PSTextPrintingMgr::IsAnySupplementalLanguageSupported() {
  uint8_t support[8];
  ad::admemory_1028(support, sizeof support);
  ad::adsystem_4939(support);
  // One set bit among those masked in bytes 1 to 3 is enough; the other bytes are ignored. In byte
  // 1, for example, 0x02 counts but 0x08 does not, since 0x56 & 0x08 is 0.
  return (support[1] & 0x56) || (support[2] & 0xF8) || (support[3] & 0x7F);
}

int32_t printjob_cx_start_callback(adprintjobrec* r) {
  // Kinds 0, 1 and 2 switch the flag on; a negative kind or one above 2 clears what an earlier job
  // left.
  isEPSPrinting = r->kind >= 0 && r->kind <= 2 ? 1 : 0;
  return 0;
}

int32_t setlanguage_callback(adsetlanguagerec* r) {
  language = r->language;
  return 0;
}

int32_t deactivate_callback(advoidrec*) {
  UnloadFDLibrary();
  DeleteMap();
  return 0;
}

int32_t setup_callback(adsetuprec* r) {
  if (initsetuprecord(r, 5, 78, 0x804E0000u)) return ADERR_FAIL;
  if (ad::FillGroups()) return ADERR_FAIL;
  adsetupptr->registerCallback(ADCB_DEACTIVATE, ad::Callback<deactivate_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(ADCB_SETLANGUAGE, ad::Callback<setlanguage_callback>(), AD_MODE_ACTIVE, 200, nullptr);
  adsetupptr->registerCallback(ADCB_FONTDOWNLOAD, ad::Callback<PSTextPrintingMgr::DownloadFontCB>(), AD_MODE_ACTIVE,
                               200, nullptr);
  adsetupptr->registerCallback(ADCB_FONTENCODING, ad::Callback<PSTextPrintingMgr::EncodeFontCB>(), AD_MODE_ACTIVE,
                               200, nullptr);
  adsetupptr->registerCallback(ADCB_PRINTJOBSTART, ad::Callback<printjob_cx_start_callback>(), AD_MODE_ACTIVE, 200,
                               nullptr);
  adsetupptr->registerCallback(ADCB_DUMPREENCODEFUNCTION, ad::Callback<PSTextPrintingMgr::DumpReEncodeFunctionCB>(),
                               AD_MODE_ACTIVE, 200, nullptr);
  // This has to precede BindFDLibrary, which looks the functions up in the loaded image. If the
  // library is absent, setup fails before the glyph list is allocated.
  if (!LoadFDLibrary()) return ADERR_FAIL;
  MapGlyphNames();
  BindFDLibrary();
  return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  // Only the low byte of the answer counts, so a result such as 0x100 is a refusal.
  if (!(a->accept(kPluginId, 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<setup_callback>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}
