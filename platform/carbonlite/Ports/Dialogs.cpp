/*
 * Records note alerts instead of showing them. ParamText stores four shared strings, and NoteAlert
 * reads an alert's rectangle from its resource and appends it to a list together with a copy of
 * those strings, so later ParamText calls do not alter alerts already recorded.
 */
#include "carbonlite/Dialogs.h"

#include <array>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"

namespace {
std::array<std::string, 4>& Texts() {
  static std::array<std::string, 4> texts;
  return texts;
}
}  // namespace

void ParamText(ConstStr255Param param0, ConstStr255Param param1, ConstStr255Param param2,
               ConstStr255Param param3) {
  ConstStr255Param p[4] = {param0, param1, param2, param3};
  // A null parameter leaves the text set earlier in place.
  for (int i = 0; i < 4; ++i)
    if (p[i]) Texts()[size_t(i)] = std::string(cl::PView(p[i]));
}

namespace cl {
std::string ParamTextOf(int n) { return n >= 0 && n < 4 ? Texts()[size_t(n)] : std::string(); }
}  // namespace cl

int16_t NoteAlert(int16_t alertID, void*) {
  Handle h = GetResource(FourCC("ALRT"), alertID);
  // The rectangle takes four 16-bit values, so a body under 8 bytes is refused.
  if (!h || !*h || GetHandleSize(h) < 8) return -1;
  cl::NoteAlertShown a;
  a.id = alertID;
  const auto* b = reinterpret_cast<const uint8_t*>(*h);
  int16_t* r[4] = {&a.rect.top, &a.rect.left, &a.rect.bottom, &a.rect.right};
  // Resource values are big-endian: bytes 0x01 0x2C give 300.
  for (int i = 0; i < 4; ++i) *r[i] = int16_t((b[2 * i] << 8) | b[2 * i + 1]);
  for (int i = 0; i < 4; ++i) a.texts[size_t(i)] = Texts()[size_t(i)];
  cl::NoteAlerts().push_back(a);
  return 1;
}

namespace cl {
std::vector<NoteAlertShown>& NoteAlerts() {
  static std::vector<NoteAlertShown> shown;
  return shown;
}
}  // namespace cl
