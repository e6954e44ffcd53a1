// Finding and removing the older link format in a layout: hidden marker
// runs in the first box of each text chain, the box slug on pictures.
#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "support/BitArray.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/SearchDynamicContent.h"
#include "xmlweave/Slugs.h"

namespace {

// The alert and string list ids are bases: langid is added to them, while the message index 71
// stays the same in each language.
constexpr int16_t kMessages = 21000, kRemovedMessage = 71, kNoticeAlert = 26400;

// The user hears once per scan that older links are removed.
void TellOnce(bool& told) {
  // The caller's flag covers the whole scan, so later boxes with older links are cleaned up
  // without another alert.
  if (told) return;
  told = true;
  Str255 text;
  GetIndString(text, int16_t(kMessages + langid), kRemovedMessage);
  const uint8_t* none = reinterpret_cast<const uint8_t*>("");
  ParamText(text, none, none, none);
  ad::aderror_624(2, int16_t(kNoticeAlert + langid), nullptr);
}

bool HasRun(Handle story, uint32_t owner) {
  int32_t at = 0;
  uint32_t found = 0;
  return ad::adhidden_928(story, &at, 1, owner, &found, int32_t(GetHandleSize(story))) && at >= 0;
}

// Deletes every run of the owner, `length` characters each.
void DeleteRuns(int32_t box, Handle story, uint32_t owner, int32_t length) {
  // The offset isn't advanced after a deletion, because the text behind the run slides down to the
  // same place. The story size is read again on each pass, since every deletion shortens it.
  for (int32_t at = 0;;) {
    uint32_t found = 0;
    if (!ad::adhidden_928(story, &at, 1, owner, &found, int32_t(GetHandleSize(story))) || at < 0) return;
    fedelchars(box, at, at + length);
  }
}

}  // namespace

// With deleteMarkers off this is a pure test: the first older link sets found and ends the scan.
// With it on, all spreads are walked and found tells whether anything was removed.
int32_t DynamicContent::ScanVfd(int32_t layoutRef, uint8_t& found) {
  found = 0;
  GrafPtr port = nullptr;
  GetPort(&port);
  const int16_t number = int16_t(ad::addoc_4965(layoutRef));
  const int32_t previous = ad::adgetsetdoc_815(number);
  int16_t spreads = 0;
  ad::adspread_1700(layoutRef, 0, &spreads);
  bool told = false, stop = false;
  for (int16_t spread = 1; spread <= spreads && !stop; ++spread) {
    for (int32_t box = firstbox(spread, 0); box && !stop; box = ad::adbox_203(box, 0)) {
      if ((ad::adinfo_957(box) & 0xFF) && ad::adadbox_2495(box) == 0) {
        Handle story = nullptr;
        if (ad::adgetsettext_849(box, &story, nullptr, nullptr, nullptr) != 0 || !story ||
            !HasRun(story, HIDDENID_XML))
          continue;
        found = 1;
        if (!deleteMarkers) {
          stop = true;
          break;
        }
        TellOnce(told);
        EnableChangeText(0);
        // The two owners need different lengths: an XML marker spans kLegacyMarkerLength
        // characters, a PLUGINID_XML run a single one.
        DeleteRuns(box, story, HIDDENID_XML, int32_t(kLegacyMarkerLength));
        DeleteRuns(box, story, PLUGINID_XML, 1);
        EnableChangeText(1);
        ad::adtext_1936(2);
      } else if (ad::adinfo_961(box, 0)) {
        ObjectSlugType where(box, kDynamicContentUpdateBoxSlugID);
        if (!where.HasSlug()) continue;
        found = 1;
        if (!deleteMarkers) {
          stop = true;
          break;
        }
        TellOnce(told);
        where.SetSlug(nullptr);
        ad::addoc_493(layoutRef, 3);
      }
    }
  }
  // The layout comes back before the port, so the caller finds both as they were.
  ad::adgetsetdoc_815(int16_t(previous));
  SetPort(port);
  return 0;
}
