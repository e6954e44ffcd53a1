/*
 * Builds error alerts, the localized printer name and the proposed export name from strings, and
 * answers host callbacks that alter or byte-swap the stored records. Localized text comes from the
 * list numbered 20100 plus a language, normally the shared mylang. The two settings callbacks go
 * through ChangeSettings, which fetches the record, edits it and stores it only on request.
 * SlugByteSwapCB works directly on the bytes the host passes in.
 */
#include "pdfexport/ExportCommand.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "carbonlite/Dialogs.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "pdfexport/DocSettings.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Shell.h"

namespace {

std::string Item(int16_t list, int16_t item) {
  Str255 text;
  UsePluginResources res;
  GetIndString(text, list, item);
  return std::string(cl::PView(text));
}

std::string Measure(int16_t format, Fixed value) {
  Str255 text;
  text[0] = 0;
  ad::adnumstr_1116(format, value, text);
  return std::string(cl::PView(text));
}

// The settings record of the current layout, changed by `change` and
// stored when it answers true.
template <class F>
OSErr ChangeSettings(F change) {
  // The fetched handle belongs to this function: it is locked while `change` holds a reference
  // into it, and disposed whether or not it was stored.
  Handle h = nullptr;
  OSErr e = getdocslug(&h);
  if (e) return e;
  HLock(h);
  if (change(*reinterpret_cast<PDFSettingsRec*>(*h))) e = setdocslug(h);
  DisposeHandle(h);
  return e;
}

}  // namespace

void displayerror(int16_t item, int16_t number) {
  std::string text = Item(int16_t(20100 + mylang), item);
  // A number of 0 means there is none to show; 5 would append " [5]".
  if (number) text += " [" + std::to_string(number) + "]";
  Str255 p;
  cl::PSet(p, text.substr(0, 255));
  ParamText(p, nullptr, nullptr, nullptr);
  ad::aderror_624(0, int16_t(22100 + mylang), nullptr);
}

// Both limits are inclusive. The upper one is tested first, so a page too wide and also too low is
// reported as too big.
bool validatepagedim(Fixed height, Fixed width, int16_t item) {
  int16_t error;
  Fixed limit;
  if (height > kMaxPageDim || width > kMaxPageDim) {
    error = customerr_pgtoobig;
    limit = kMaxPageDim;
  } else if (height >= kMinPageDim && width >= kMinPageDim) {
    return true;
  } else {
    error = customerr_pgtoosmall;
    limit = kMinPageDim;
  }
  const std::string separator = Item(int16_t(20100 + mylang), 20);
  Str255 limitText, sizeText;
  // 0x8067 is 103 with the top bit set. The limit is shown in both formats, matching the width and
  // height formats of the next line.
  cl::PSet(limitText, (Measure(103, limit) + separator + Measure(int16_t(0x8067), limit)).substr(0, 255));
  cl::PSet(sizeText, (Measure(103, width) + separator + Measure(int16_t(0x8067), height)).substr(0, 255));
  // Outside a dialog the error cannot stand at its item: the alert tells
  // the limit and the size instead.
  if (ad::adfdcore_2140(error, item, 0, 0)) ad::aderror_626(1000, 0, error, limitText, sizeText);
  return false;
}

bool GetLocalizedPPDName(int16_t language, unsigned char* name) {
  if (!name || !name[0] || language == mylang) return false;
  // Only an exact match with the other language's name is replaced; otherwise the buffer stays as
  // it was. It must have room for the mylang name, which may be longer.
  if (cl::PView(name) != Item(int16_t(20100 + language), 43)) return false;
  cl::PSet(name, Item(int16_t(20100 + mylang), 43));
  return true;
}

// With layout "A.vfd" and document "Doc", naming 0 gives "A_Doc", 1 gives "Doc_A", 2 gives "A" and
// any other value "Doc", each followed by the suffix.
std::string ProposedExportName(const std::string& document, const std::string& layout, int naming,
                               const std::string& suffix) {
  std::string l = layout;
  if (l.size() >= 4 && (l.compare(l.size() - 4, 4, ".vfd") == 0 || l.compare(l.size() - 4, 4, ".VFD") == 0))
    l.resize(l.size() - 4);
  std::string name;
  switch (naming) {
    case 0: name = l + "_" + document; break;
    case 1: name = document + "_" + l; break;
    case 2: name = l; break;
    default: name = document; break;
  }
  // The suffix always fits: the names give way.
  const size_t room = suffix.size() < 255 ? 255 - suffix.size() : 0;
  if (name.size() > room) name.resize(room);
  return name + suffix.substr(0, 255 - name.size());
}

int32_t ReEnableWarningsCB(advoidrec*) {
  ChangeSettings([](PDFSettingsRec& s) {
    s.output.composite2 |= 0x40;
    return true;
  });
  return 0;
}

// Hosts before version 67 lack composite choices 4 and 5: the nearest older
// ones stand in.
int32_t LayoutSavePrepCB(adlayoutsaveprerec* r) {
  if (!r || r->version >= 67) return 0;
  ChangeSettings([](PDFSettingsRec& s) {
    // When both newer choices are set, only this one is converted. For example, composite 0x03
    // becomes 0x12.
    if (s.output.composite & 0x01) {
      s.output.composite = uint8_t((s.output.composite | 0x10) & ~0x01);
      return true;
    }
    if (s.output.composite2 & 0x80) {
      s.output.composite |= 0x08;
      s.output.composite2 &= uint8_t(~0x80);
      return true;
    }
    // Nothing was converted, so the layout's record is not written back.
    return false;
  });
  return 0;
}

namespace {
void Reverse4(uint8_t* b) {
  std::swap(b[0], b[3]);
  std::swap(b[1], b[2]);
}
void Reverse2(uint8_t* b) { std::swap(b[0], b[1]); }
}  // namespace

// The bytes come from a file: a count is used only as far as the bytes
// hold its entries.
int32_t SlugByteSwapCB(adslugbyteswaprec* r) {
  if (!r || !r->data || r->size < 0) return 0;
  auto* b = static_cast<uint8_t*>(r->data);
  const size_t n = size_t(r->size);
  switch (r->slugId) {
    case FourCC("VPDC"):
      if (n >= 4) Reverse4(b);
      break;
    case FourCC("VPDM"): {
      if (n < 4) break;
      // The count must be swapped before it is read, as the loop needs it in native order.
      Reverse4(b);
      uint32_t count = 0;
      std::memcpy(&count, b, 4);
      constexpr size_t kEntry = 136;
      // With 300 bytes and a count of 5, (300 - 4) / 136 allows 2 entries, whose swapped fields
      // lie at offsets 132 and 268.
      const size_t entries = std::min<size_t>(count, (n - 4) / kEntry);
      for (size_t i = 0; i < entries; ++i) Reverse2(b + 4 + i * kEntry + 128);
      break;
    }
    case FourCC("VPDP"):
    case FourCC("VPSP"):
      if (n >= 2) Reverse2(b);
      break;
    default:
      break;
  }
  return 0;
}
