/*
 * Prints log entries to a stream when one is set, stores them when asked, and spells four-byte
 * codes as text.
 */
#include <cstdio>

#include "vfhost/Host.h"

namespace vfhost {

std::vector<std::string> Log::names(size_t since) const {
  std::vector<std::string> out;
  for (size_t i = since; i < entries_.size(); ++i) out.push_back(entries_[i].name);
  return out;
}

void Log::add(LogEntry e) {
  if (echo_) {
    std::fprintf(echo_, "%s%s%s", e.name.c_str(), e.plugin.empty() ? "" : " from ", e.plugin.c_str());
    for (int64_t a : e.args) std::fprintf(echo_, " %lld", static_cast<long long>(a));
    std::fprintf(echo_, "\n");
  }
  // The entry is moved last, since the echo above still reads it.
  if (keep_) entries_.push_back(std::move(e));
}

// Unprintable bytes become hex, and a zero last byte is dropped: 0x41424300 gives ABC.
std::string CodeName(uint32_t c) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) {
    uint8_t b = uint8_t(c >> shift);
    if (b == 0 && shift == 0) break;
    if (b >= 32 && b < 127) {
      s += char(b);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      s += hex;
    }
  }
  return s;
}

}  // namespace vfhost
