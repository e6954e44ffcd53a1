// The fill command in selection mode: the selection is replaced by exactly
// as many generated characters, in paragraphs separated by a tab (style 1)
// or a return (style 2), as one compound undo step. Filling a whole chain
// (no selection) is not done here: the command then changes nothing.
#include <algorithm>

#include "carbonlite/MacMemory.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "tagfilter/TextHelpers.h"
#include "textfill/Generator.h"
#include "textfill/Textfill.h"

namespace {

struct Text {
  int32_t box = 0;
  Handle text = nullptr;
  int32_t start = 0, end = 0, length = 0;
};

bool Read(Text& t) {
  t.box = 0;
  ad::adbox_217(&t.box);
  t.text = nullptr;
  return t.box && ad::adgetsettext_849(t.box, &t.text, &t.start, &t.end, &t.length) == 0 && t.text;
}

}  // namespace

void jabber() {
  Handle scratch = NewHandle(0);
  const int32_t refused = ad::CallSingle<4510>(editdefchain, scratch);
  if (scratch) DisposeHandle(scratch);
  if (refused & 0xFF) return;
  if (!initjabbering()) return;
  Text t;
  if (!Read(t) || (ad::adstory_4745(t.text) & 0xFF) || t.start == t.end) {
    endjabbering();
    return;
  }
  const int16_t style = prefshndl && ReadJabberPrefs(prefshndl).style == 2 ? 2 : 1;
  beginCompoundUndo(24, 0);
  int32_t S = t.start, E = t.end;
  // A selection ending in a return keeps the return.
  if (E > S && ad::adgetsettext_858(t.text, E - 1) == 13) E = std::max(S, GetPrevVisCharOffset(t.text, E));
  const int32_t A = E - S;
  if (A > 0) ad::adgetsettext_860(t.text, S, E, 0, 0);
  Read(t);
  fesetsel(S, S, 1);
  const int32_t hidden = ad::adgetsettext_856(t.text, 11, 0, nullptr);
  if (hidden) fesetattrib(11, 0);
  uint8_t setting = 0;
  ad::adprefs_1246(&setting);
  if (setting) ad::adprefs_1247(0);

  int32_t counted = 0, expected = t.length;
  bool first = true;
  const uint8_t separator = style == 1 ? 9 : 13;
  for (;;) {
    if (!first) {
      feputchars(S, 1, &separator);
      ++S;
      ++expected;
      Read(t);
      if (t.length < expected) break;  // the host took less than given
    }
    first = false;
    char* p = paragraph();
    const int32_t h = p ? ad::adnumstr_1106(p) : 0;
    const int32_t n = std::min(h, A - counted);
    if (n > 0) feputchars(S, n, p);
    if (p) DisposePtr(p);
    S += n;
    expected += n;
    Read(t);
    if (t.length < expected || counted + h >= A) break;
    counted += h + 1;
  }
  endjabbering();
  ad::adundo_4482(0);
  ad::adtext_1936(1);
  if (setting) ad::adprefs_1247(setting);
  if (hidden) fesetattrib(11, hidden);
  fesetsel(S, S, 0);
}
