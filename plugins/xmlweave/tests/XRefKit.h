// Cross-reference records as tests build and read them: the pools' stored
// blocks in big-endian order, and a reference's path.
#pragma once

#include <cstring>
#include <string>

#include "ShellKit.h"
#include "xmlweave/XRef.h"

namespace xmltest {

inline std::string BE32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
inline std::string Block(const std::string& b) { return BE32(uint32_t(b.size())) + b; }

// An older reference block, as the big-endian writer stored it.
inline std::string OldRef(uint32_t n, short type, long data, const char* path) {
  U16String s(reinterpret_cast<const uint8_t*>((char(std::strlen(path)) + std::string(path)).c_str()),
              U16String::kDefault);
  Handle record = nullptr;
  s.MakeExportHandle(record);
  const std::string rec(*record, size_t(GetHandleSize(record)));
  DisposeHandle(record);
  std::string b = BE32(n) + BE32(0x11112222) + BE32(0x33334444) + BE32(0x55556666) + BE32(7);
  b += char(1);
  b += {char(type >> 8), char(type)};
  return b + BE32(uint32_t(rec.size())) + rec + BE32(uint32_t(data));
}

inline std::string PathOf(const XRef* r) { return r && r->GetPath() ? Ascii(r->GetPath()) : "(none)"; }

}  // namespace xmltest
