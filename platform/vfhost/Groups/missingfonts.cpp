// The missing fonts of a document that opens, and the two host functions
// that show them: a push button's title and the host's list kinds.
#include "vfhost/MissingFonts.h"

#include <algorithm>

#include "Groups/DialogKit.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/MissingFonts.h"
#include "vfhost/Host.h"
#include "vfhost/HostFn.h"

namespace vfhost {
namespace {

std::vector<std::string>& Current() {
  static std::vector<std::string> fonts;
  return fonts;
}

bool Installed(const std::string& name) {
  Str255 p;
  p[0] = uint8_t(std::min<size_t>(name.size(), 255));
  name.copy(reinterpret_cast<char*>(p + 1), p[0]);
  return FMGetFontFamilyFromName(p) != 0;
}

}  // namespace

const std::vector<std::string>& MissingFonts() { return Current(); }

MissingFontsResult OpenDocumentFonts(const std::vector<std::string>& fonts) {
  MissingFontsResult out;
  for (const std::string& f : fonts)
    if (!Installed(f)) out.missing.push_back(f);
  if (out.missing.empty()) return out;
  admissingfontsrec r{};
  Current() = out.missing;
  Host::get().fire(ADCB_MISSINGFONTS, &r);
  Current().clear();
  out.fired = true;
  out.answer = r.answer;
  out.download = r.download;
  return out;
}

}  // namespace vfhost

VF_HOSTFN(adfdctlbtn, 2158)(int32_t item, const uint8_t* title) {
  vfhost::DialogItem* it = vfhost::CurrentItem(item);
  if (!it || !it->button || !title) return int32_t(paramErr);
  it->text = std::string(cl::PView(title));
  return 0;
}

// Kind 20060, the missing fonts, is the one list kind the host fills here.
VF_HOSTFN(adxmetalist, 2474)(ADWord record, uint32_t key, int32_t column, int32_t kind, int32_t) {
  auto& rs = vfhost::dialogs().records;
  if (record < 1 || record > rs.size() || key != 0x30000000u || kind != 20060) return int32_t(paramErr);
  for (const std::string& f : vfhost::MissingFonts()) rs[record - 1].texts.push_back({f, 0, column});
  return 0;
}
