// The record in the layout's slug and in print styles: reading and writing
// one half, the down-conversion for older file versions, the print-style
// notices and the group offered to other plug-ins.
#include <cstring>

#include "bleedkit/Bleedkit.h"
#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

constexpr int16_t kDocumentSlug = 4;  // the current layout's collection

// The layout's slug, converted to our order and version 4, or null.
Handle UsableSlug() {
  // The caller owns the handle returned and must dispose of it. A slug that SlugByteSwap refuses
  // is disposed of here and counts as absent.
  Handle h = getslug(0, kDocumentSlug, PLUGINID_ASYMBLEED);
  if (h && !SlugByteSwap(h)) {
    DisposeHandle(h);
    h = nullptr;
  }
  return h;
}

int32_t GetStyleData(int32_t style, Handle* data) {
  // The function pointer may be unset, in which case callers get an ordinary failure;
  // SetPrintBleedValues then falls back to the host's amount.
  if (!ADGetADDataFromPrintStyle) return ADERR_FAIL;
  return ad::CallSingle<5149>(ADGetADDataFromPrintStyle, style, PLUGINID_ASYMBLEED, data);
}

int32_t SetStyleData(int32_t style, Handle data) {
  if (!ADSetADDataToPrintStyle) return ADERR_FAIL;
  return ad::CallSingle<5150>(ADSetADDataToPrintStyle, style, PLUGINID_ASYMBLEED, data);
}

int32_t ExtendedError(int32_t code) {
  ad::adxerr_4393(code, 0);
  ad::adxerr_2443(code);
  return ad::adxerr_2442();
}

int32_t PassedOn(int32_t result) {
  ad::adxerr_4393(result, 0);
  return ad::adxerr_2442();
}

}  // namespace

Fixed HostBleedAmount() {
  uint8_t vars[376] = {};
  adget_syspvars(vars);
  Fixed amount = 0;
  // Copied bytewise because the field lies at a byte offset in a raw buffer that need not be
  // aligned for a Fixed.
  std::memcpy(&amount, vars + kPrintVarsBleed, sizeof amount);
  return amount;
}

// Loads the working record and answers 1 if the layout holds the half asked for, 0 if defaults
// were filled in. On success both halves are replaced, not just the one asked for. Defaults are
// not stored until SetBleedSlug runs.
int16_t GetBleedSlug(int16_t kind) {
  if (Handle h = UsableSlug()) {
    const AsymBleedStruct r = DecodeBleed(reinterpret_cast<const uint8_t*>(*h));
    DisposeHandle(h);
    if (kind == 0 ? r.printset() : r.epsset()) {
      gAsymBleedRec = r;
      return 1;
    }
  }
  gAsymBleedRec.flags = uint16_t(gAsymBleedRec.flags | kPrintSetBit | kEpsSetBit | kClipBit);
  adlastsaveasrec saveAs{};
  adget_doclastsaveas(&saveAs);
  // A document last saved as version 63 starts with no print bleed, one saved as 64 with a uniform
  // one. This lasts only while the EPS half is in use, since SetPrintBleedValues sets the type
  // again.
  gAsymBleedRec.printtype = saveAs.version >= 64 ? 2 : 0;
  gAsymBleedRec.epstype = 1;
  // gUsingPrintValues, not kind, picks the half that receives amounts, so it has to be set before
  // the call.
  if (gUsingPrintValues) {
    SetPrintBleedValues(0);
  } else {
    const Fixed host = HostBleedAmount();
    for (Fixed& side : gAsymBleedRec.eps) side = host;
    gAsymBleedRec.epsuniform = host;
    gAsymBleedRec.setFlag(kClipBit, true);
  }
  return 0;
}

// Starts from the stored slug and replaces one half, so the other half survives. With no usable
// slug the rest is zero and the other half's set bit stays off, which makes GetBleedSlug use
// defaults for it.
int32_t SetBleedSlug(int16_t kind) {
  Handle h = UsableSlug();
  if (!h) {
    h = NewHandleClear(Size(kBleedSlugSize));
    if (!h) return MemError() != noErr ? int32_t(MemError()) : -108;
  }
  AsymBleedStruct r = DecodeBleed(reinterpret_cast<const uint8_t*>(*h));
  // Needed for a new, zeroed slug and for one converted from an older version, whose marker and
  // version are not yet ours.
  r.marker = kBleedMarkerOurs;
  r.version = kBleedVersion;
  if (kind == 0) {
    r.setFlag(kPrintSetBit, true);
    // The clip flag belongs to the print half; storing the EPS half leaves it alone.
    r.setFlag(kClipBit, gAsymBleedRec.clip());
    r.printtype = gAsymBleedRec.printtype;
    std::memcpy(r.print, gAsymBleedRec.print, sizeof r.print);
    r.printuniform = gAsymBleedRec.printuniform;
  } else {
    r.setFlag(kEpsSetBit, true);
    r.epstype = gAsymBleedRec.epstype;
    std::memcpy(r.eps, gAsymBleedRec.eps, sizeof r.eps);
    r.epsuniform = gAsymBleedRec.epsuniform;
  }
  EncodeBleed(r, reinterpret_cast<uint8_t*>(*h));
  const int32_t stored = setslug(0, kDocumentSlug, PLUGINID_ASYMBLEED, h);
  DisposeHandle(h);
  verydirty();
  return stored;  // a failed store is not reported as saved
}

int32_t ConvertBleedSlug(int16_t version) {
  if (version > 65) return 0;
  if (Handle h = UsableSlug()) {
    auto* b = reinterpret_cast<uint8_t*>(*h);
    // Decoded before the handle shrinks to 44 bytes, because the uniform amounts lie at offsets 44
    // and 48 and would be cut off.
    const AsymBleedStruct r = DecodeBleed(b);
    SetHandleSize(h, Size(kBleedSlugSize3));
    b = reinterpret_cast<uint8_t*>(*h);
    b[0] = kBleedMarkerOurs;
    PutBE32(b + 4, 3);
    // Version 3 has no uniform type, so the amount is spread over the sides: type 2 with
    // 0x00090000 puts that value in all four print sides, and the type is written as 1.
    if (r.printtype == 2)
      for (int i = 0; i < 4; ++i) PutBE32(b + 12 + 4 * i, r.printuniform);
    if (r.epstype == 1)
      for (int i = 0; i < 4; ++i) PutBE32(b + 28 + 4 * i, r.epsuniform);
    // One two-byte number covers both type bytes, so the EPS type is dropped; a version-3 slug is
    // read back with its EPS half per side.
    PutBE16(b + 10, uint16_t(r.printtype == 2 ? 1 : r.printtype));
    setslug(0, kDocumentSlug, PLUGINID_ASYMBLEED, h);
    DisposeHandle(h);
  } else {
    setslug(0, kDocumentSlug, PLUGINID_ASYMBLEED, nullptr);
  }
  verydirty();
  return 0;
}

int32_t SaveVersionCheck(adsavepreprec* r) { return ConvertBleedSlug(r->version); }

void SetPrintBleedValues(int32_t style) {
  Handle h = NewHandleClear(Size(kPrintStyleDataSize));
  // The handle is tested again because the call receives its address, and the size because
  // decoding reads 24 bytes unchecked.
  if (h && GetStyleData(style, &h) == 0 && h && GetHandleSize(h) >= Size(kPrintStyleDataSize)) {
    const PrintStyleBleed d = DecodePrintStyleBleed(reinterpret_cast<const uint8_t*>(*h));
    gAsymBleedRec.printtype = uint8_t(d.type & 0xFF);
    gAsymBleedRec.printuniform = d.uniform;
    std::memcpy(gAsymBleedRec.print, d.sides, sizeof d.sides);
    gAsymBleedRec.setFlag(kClipBit, d.clip != 0);
  } else {
    // Without usable style data the bleed is uniform at the host's amount and clipped; the
    // per-side amounts keep their earlier values.
    gAsymBleedRec.printtype = 2;
    gAsymBleedRec.printuniform = HostBleedAmount();
    gAsymBleedRec.setFlag(kClipBit, true);
  }
  if (h) DisposeHandle(h);
}

int32_t CreatePrintStyleCB(adcreateprintstylerec* r) {
  PrintStyleBleed d;
  d.type = 2;
  d.uniform = HostBleedAmount();
  // The sides repeat the uniform amount, so a change to per-side bleed starts from equal values.
  for (Fixed& side : d.sides) side = d.uniform;
  d.clip = 1;
  Handle h = NewHandleClear(Size(kPrintStyleDataSize));
  if (!h) return 0;
  EncodePrintStyleBleed(d, reinterpret_cast<uint8_t*>(*h));
  SetStyleData(r->styleid, h);
  DisposeHandle(h);
  r->answer = 1;
  return 0;
}

int32_t ByteSwapPrintStyleCB(adbyteswapprintstylerec* r) {
  if (r->direction != 0 || !r->data) return 0;
  auto* b = static_cast<uint8_t*>(r->data);
  std::swap(b[0], b[1]);
  // Five four-byte amounts, the uniform one at 2 and the sides at 6 to 18; the clip flag at 22 is
  // a single byte and has no order. The size is not checked, so the data must hold a full
  // print-style record.
  for (int at = 2; at <= 18; at += 4) {
    std::swap(b[at], b[at + 3]);
    std::swap(b[at + 1], b[at + 2]);
  }
  return 0;
}

int32_t ADGetBleedSetting(int32_t style, Handle* data) {
  ad::adxerr_4393(0, 0);
  if (style < 0) return ExtendedError(4);
  // The caller supplies an existing handle, not just a place for one; a null handle is answered
  // with code 5.
  if (!data || !*data) return ExtendedError(5);
  return PassedOn(GetStyleData(style, data));
}

int32_t ADSetBleedSetting(int32_t style, Handle data) {
  ad::adxerr_4393(0, 0);
  if (style < 0) return ExtendedError(4);
  if (!data) return ExtendedError(5);
  return PassedOn(SetStyleData(style, data));
}
