// Checks of text typed for XML processing instructions, CDATA sections and
// comments.
#include <cstring>
#include <string_view>

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/XMLValidate.h"

namespace {

std::string_view TextOf(Handle h) {
  if (!h || !*h) return {};
  return {*h, size_t(GetHandleSize(h))};
}

// The busy cursor for the length of a scan, on every way out.
class BusyCursor {
 public:
  BusyCursor() { ad::adcursor_427(-1); }
  ~BusyCursor() { ad::adcursor_427(0); }
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

}  // namespace

uint8_t ValidatePITarget(Handle text) {
  const std::string_view t = TextOf(text);
  if (t.empty()) return 1;
  char16_t c[4] = {};
  for (size_t i = 0; i < 4 && i < t.size(); ++i) c[i] = char16_t(uint8_t(t[i]));  // widened, high byte 0
  if (!XMLValidate::isPlatNameStart(c[0])) return 0;
  if (t.size() <= 2) return 1;
  if (Lower(t[0]) == 'x' && Lower(t[1]) == 'm' && Lower(t[2]) == 'l') {
    if (t.size() == 3) return 0;  // the reserved target itself
    return XMLValidate::isPlatS(c[3]) ? 0 : 1;
  }
  return 1;
}

uint8_t ValidatePIContent(Handle text) {
  BusyCursor busy;
  return ValidatePITarget(text) && TextOf(text).find("?>") == std::string_view::npos;
}

uint8_t ValidateCDATAContent(Handle text) {
  BusyCursor busy;
  return TextOf(text).find("]]>") == std::string_view::npos;
}

uint8_t ValidateCommentContent(Handle text) {
  BusyCursor busy;
  return TextOf(text).find("--") == std::string_view::npos;
}
