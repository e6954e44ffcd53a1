// The plug-in's core linked into the test program, started through vfhost
// with its resources compiled beside the test, and word-set blocks made in
// the test.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/MacMemory.h"
#include "textfill/Textfill.h"
#include "vfhost/HostTest.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace textfill_test {

inline std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
inline void ToP(const std::string& s, unsigned char* out) {
  out[0] = uint8_t(s.size());
  s.copy(reinterpret_cast<char*>(out + 1), s.size());
}

inline bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A word-set block: eight classes (missing ones empty), each record padded
// to an even offset.
inline std::vector<uint8_t> SetBytes(const std::vector<std::vector<std::string>>& classes) {
  std::vector<uint8_t> b;
  for (size_t k = 0; k < 8; ++k) {
    const std::vector<std::string> none;
    const auto& words = k < classes.size() ? classes[k] : none;
    b.push_back(uint8_t(words.size() >> 8));
    b.push_back(uint8_t(words.size()));
    for (const std::string& w : words) {
      b.push_back(uint8_t(w.size()));
      b.insert(b.end(), w.begin(), w.end());
    }
    if (b.size() & 1) b.push_back(0);
  }
  return b;
}

inline Handle Block(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

class TextfillTest : public vfhost::HostTest {
 protected:
  vfhost::LoadResult Start() {
    vfhost::LoadOptions o;
    o.hostVersion = 0x06500000u;
    o.resourceFile = TEXTFILL_TEST_RESOURCES;
    o.addHooksFirst = true;  // the private codes come before setup registers them
    return link("textfill", ADActivateCallback, o);
  }
};

}  // namespace textfill_test
