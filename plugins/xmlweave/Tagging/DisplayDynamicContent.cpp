// Showing links to the user: the highlight colours of linked text, the
// project's highlight switch and going to an item's layout content.
#include "xmlweave/DisplayDynamicContent.h"

#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/ScreenColor.h"
#include "xmlweave/CurrentBox.h"
#include "xmlweave/DocList.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/Globals.h"
#include "xmlweave/MainAD.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/Preferences.h"
#include "xmlweave/SearchDynamicContent.h"

namespace {

// The project slug behind the highlight switch. GetHiliteTagContent reads its first byte and
// SetHiliteTagContent flips it, so both must use the same code.
constexpr uint32_t kHighlightSlug = FourCC("STCM");
constexpr int16_t kMessages = 21000, kOverflowMessage = 65, kNoticeAlert = 26400;
constexpr uint32_t kOverflowLine = 0x7CCCCCCCu;
// Layout of one line record as OverflowOffset walks it: 64 bytes each, a line kind at byte 36 and
// an offset in the first four bytes.
constexpr size_t kLineRecord = 64, kLineKind = 36;

// memcpy reads the word in native byte order without needing p to be aligned.
uint32_t Word(const char* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, 4);
  return v;
}

// The story offset where text stops fitting the chain, -1 when it all fits.
long OverflowOffset(long box) {
  // Asks for the line records at the end of the story: first starts as the story length and goes
  // in by address. The result adds a record's own offset to first, so with first at 900 and 40 in
  // the first marked record the answer is 940.
  int32_t at = int32_t(box), first = 0;
  int32_t length = 0;
  ad::adgetsettext_849(at, nullptr, nullptr, nullptr, &length);
  first = length;
  Handle lines = nullptr;
  uint8_t area[64] = {};
  if (ad::adgetsettext_4326(&at, &first, 1, area, &lines) != 0 || !lines || !*lines) return -1;
  const size_t n = size_t(GetHandleSize(lines)) / kLineRecord;
  // Only a chain whose last line carries the overflow mark is searched. The loop then returns the
  // earliest marked line, which is where the overflow begins.
  if (n == 0 || Word(*lines + (n - 1) * kLineRecord + kLineKind) != kOverflowLine) return -1;
  for (size_t i = 0; i < n; ++i)
    if (Word(*lines + i * kLineRecord + kLineKind) == kOverflowLine)
      return long(first) + long(int32_t(Word(*lines + i * kLineRecord)));
  return -1;
}

// langid is added to both the string list and the alert number, so each language needs its own
// pair of resources.
void TellOverflow() {
  Str255 text;
  GetIndString(text, int16_t(kMessages + langid), kOverflowMessage);
  const uint8_t* none = reinterpret_cast<const uint8_t*>("");
  ParamText(text, none, none, none);
  ad::aderror_624(2, int16_t(kNoticeAlert + langid), nullptr);
}

}  // namespace

DisplayDynamicContent* DisplayDynamicContent::thisOne = nullptr;

DisplayDynamicContent::DisplayDynamicContent() { thisOne = this; }

// The pointer is cleared only while it still names this object, so destroying an older object
// leaves a newer one registered.
DisplayDynamicContent::~DisplayDynamicContent() {
  if (thisOne == this) thisOne = nullptr;
}

// Returning 0 leaves the character to the host: no record, switch off or no story. Once the
// placeholder lookup has run, the call reports its error or ADERR_HANDLED, even when the colour
// was left as it came.
int32_t DisplayDynamicContent::ADTextScreenColor(textscreencolorrec* record) {
  uint8_t on = 0;
  if (!record || DynamicContent::GetHiliteTagContent(on, 0) != 0 || !on) return 0;
  Handle story = nullptr;
  if (ad::adgetsettext_849(record->box, &story, nullptr, nullptr, nullptr) != 0 || !story) return 0;
  uint8_t found = 0;
  unsigned long id = 0xFFFFFFFFUL;
  int32_t result = PHInterface::PlaceholderAt(story, record->offset, &found, &id);
  if (found) {
    long start = 0, end = 0;
    PHInterface::RangeOfPlaceholder(id, PHInterface::StoryCollection(story), &start, &end);
    // The closing boundary keeps the host's colour.
    if (record->offset + 1 != end) record->color = gPrefs->GetTPTagColor();
  } else {
    // Nothing covers this offset, so the next one is tried. If a placeholder starts there, this is
    // the position just before it and the colour is left alone; otherwise the text gets the
    // untagged colour.
    result = PHInterface::PlaceholderAt(story, record->offset + 1, &found, &id);
    if (!found) record->color = gPrefs->GetTPUntagColor();
  }
  return result ? result : ADERR_HANDLED;
}

// Does nothing without a document or when the current one is a library. The port is saved before
// the origin is reset and put back after the redraw, so the caller goes on drawing where it was.
void DisplayDynamicContent::RedrawVfd() {
  int16_t number = -1;
  ad::addoc_507(&number);
  if (number == -1 || isalib(number)) return;
  GrafPtr port = nullptr;
  GetPort(&port);
  setzeroorigin();
  ad::addoc_758(ad::addoc_4677(number));
  SetPort(port);
}

int32_t DynamicContent::GetHiliteTagContent(uint8_t& on, uint8_t skipLinkCheck) {
  // Cleared first, so every early return, with or without an error, reports the switch as off.
  on = 0;
  int32_t project = -1;
  if (int32_t e = ad::adproject_4722(&project)) return ad::adutility_4866(e);
  if (project == -1) return 0;
  Handle slug = nullptr;
  const int32_t e = ad::adbox_4837(ad::adbox_4957(project), kHighlightSlug, &slug);
  if (!slug) return e == resNotFound ? 0 : ad::adutility_4866(e);  // no slug: off
  on = GetHandleSize(slug) > 0 && (*slug)[0] != 0;
  DisposeHandle(slug);
  // With no current workspace document the stored switch is not enough: the project must also hold
  // a placeholder of MYADID. count starts at 0, so a search that leaves it untouched turns the
  // result off. A nonzero skipLinkCheck returns the stored switch as it is.
  if (on && !skipLinkCheck && (!DocList::thisOne || !DocList::thisOne->GetCurrentDoc())) {
    uint8_t found = 0;
    int32_t count = 0;
    PHInterface::FindPHContained(MYADID, PHInterface::ProjectCollection(project), &found, &count, nullptr,
                                 kScopeProject);
    on = count > 0;
  }
  return 0;
}

// Toggles the switch rather than setting it: a first byte of 0 becomes 1, any other value becomes
// 0. A missing or empty slug counts as off, so it is replaced by a one-byte slug holding 1.
int32_t DynamicContent::SetHiliteTagContent(const long& projectId) {
  const int32_t collection = ad::adbox_4957(int32_t(projectId));
  Handle slug = nullptr;
  ad::adbox_4837(collection, kHighlightSlug, &slug);
  if (slug && GetHandleSize(slug) > 0) {
    (*slug)[0] = char((*slug)[0] ? 0 : 1);
  } else {
    if (slug) DisposeHandle(slug);
    slug = NewHandle(1);
    if (!slug) return ad::adutility_4866(MemError());
    (*slug)[0] = 1;
  }
  const int32_t result = ad::adbox_4836(collection, kHighlightSlug, slug);
  DisposeHandle(slug);
  return ad::adutility_4866(result);
}

// Returns 1 once the item's box has been made current and 0 when it cannot be shown. Both checks
// come before the layout, master page or current box is touched, so a refusal leaves the user's
// view unchanged.
uint8_t DynamicContent::ShowDynamicContent(Doc* workspace, XMLItem* item) {
  DCMarker marker(workspace, item, kMarkerLegacy, 1);
  if (marker.box < 1 || marker.layout < 0) return 0;
  const bool text = (ad::adinfo_957(int32_t(marker.box)) & 0xFF) != 0;
  if (!text && !ad::adinfo_961(int32_t(marker.box), 0)) return 0;
  int16_t current = -1;
  ad::addoc_507(&current);
  if (current != marker.layout) ad::adgetsetdoc_815(marker.layout);
  uint8_t masters = 0;
  // Leaves a showing master page first, since the box is then selected on the layout.
  if (adget_showmaster(&masters) == 0 && masters) gotomaster(0);
  CurrentBox::SetBoxCur(marker.box);
  ad::adbox_209(int32_t(marker.box));
  // An empty range, where start equals end, still passes and places the selection there.
  if (text && marker.contentStart > 0 && marker.contentEnd >= marker.contentStart) {
    if (ad::adsystem_1886() != 1) ad::adsystem_1881(1);
    fesetsel(int32_t(marker.contentStart), int32_t(marker.contentEnd), 1);
    ScrollDynamicContent();
    const long overflow = OverflowOffset(marker.box);
    // The test for overflow >= 0 is needed because -1 means that everything fits. With overflow at
    // 100, content starting at 120 brings the notice; content starting at 80 does not, even if its
    // end lies past 100.
    if (overflow >= 0 && marker.contentStart >= overflow) TellOverflow();
  }
  return 1;
}

// Works on the current selection, so ShowDynamicContent sets the selection before calling it. The
// box of the chain that holds the selection start becomes current, and the scroll happens only if
// the selection's area could be read.
void DynamicContent::ScrollDynamicContent() {
  int32_t start = 0, end = 0;
  if (ad::adgetsettext_849(0, nullptr, &start, &end, nullptr) != 0) return;
  int32_t current = 0;
  ad::adbox_217(&current);
  const int32_t box = ad::adgetsettext_852(current, start);
  if (box) CurrentBox::SetBoxCur(box);
  uint8_t area[64] = {};
  if (ad::adgetsettext_855(start, end, area, box) == 0) ad::adtext_1946(area, box);
  setzeroorigin();
}
