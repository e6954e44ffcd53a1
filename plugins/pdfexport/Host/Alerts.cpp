/*
 * Shows alerts whose text comes from the plug-in's own string lists, with parameters filled in at
 * caret marks. Each alert reads its string, substitutes what the caller passed, hands the result
 * to ParamText and returns the answer of the host's alert call. The two substitution functions
 * edit a length-prefixed string in place and leave it unchanged when there is no mark or the fit
 * test fails.
 */
#include "pdfexport/Alerts.h"

#include <cstring>

#include "carbonlite/Dialogs.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "glue/HostFunctions.h"
#include "pdfexport/Globals.h"

namespace {

// Replaces `width` characters at 1-based position `at` by the parameter.
void Replace(unsigned char* text, int at, int width, const unsigned char* param) {
  // The tail moves first, since copying a longer parameter first would overwrite it. For "Page ^
  // missing" and "12", at is 6, the tail 8 and the new length 15.
  const int tail = text[0] - (at + width - 1);
  std::memmove(text + at + param[0], text + at + width, size_t(tail));
  std::memcpy(text + at, param + 1, param[0]);
  text[0] = uint8_t(text[0] - width + param[0]);
}

void ReadText(int16_t list, int16_t item, unsigned char* text) {
  UsePluginResources plugin;
  GetIndString(text, list, item);
}

}  // namespace

void SubstituteStrParam(unsigned char* text, const unsigned char* param) {
  if (!text || !param) return;
  int at = 0;
  // The last caret wins, as the search runs backwards.
  for (int i = text[0]; i >= 1 && !at; --i)
    if (text[i] == '^') at = i;
  if (!at || text[0] - 1 + param[0] > 255) return;
  Replace(text, at, 1, param);
}

// The fit test counts the old length whole, the two marked characters
// included, as callers have always relied on.
void SubstituteStrParamID(unsigned char* text, const unsigned char* param, int16_t n) {
  if (!text || !param || n < 0 || n > 3) return;
  int at = 0;
  for (int i = text[0] - 1; i >= 1 && !at; --i)
    if (text[i] == '^' && text[i + 1] == '0' + n) at = i;
  if (!at || (param[0] > 2 && text[0] + param[0] > 255)) return;
  Replace(text, at, 2, param);
}

int32_t PDFAlert(int16_t list, int16_t item, int16_t kind, int16_t alert, const unsigned char* param) {
  Str255 text;
  ReadText(list, item, text);
  if (param) SubstituteStrParam(text, param);
  ParamText(text, nullptr, nullptr, nullptr);
  return ad::aderror_624(kind, alert, nullptr);
}

int32_t PDFParamAlert(int16_t list, int16_t item, int16_t kind, int16_t alert, const unsigned char* p0,
                      const unsigned char* p1, const unsigned char* p2, const unsigned char* p3) {
  Str255 text;
  ReadText(list, item, text);
  const unsigned char* params[4] = {p0, p1, p2, p3};
  for (int16_t n = 0; n < 4; ++n)
    if (params[n]) SubstituteStrParamID(text, params[n], n);
  ParamText(text, nullptr, nullptr, nullptr);
  return ad::aderror_624(kind, alert, nullptr);
}
