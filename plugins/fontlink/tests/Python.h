// Bytes made by Python's struct module, an encoder independent of ours.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace fontlink::test {

// The bytes `expression` (Python, with struct imported) evaluates to.
inline std::vector<uint8_t> Python(const std::string& expression) {
  const std::string command = "/usr/bin/python3 -c 'import struct,sys; sys.stdout.buffer.write(" + expression + ")'";
  std::vector<uint8_t> out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    int c;
    while ((c = std::fgetc(p)) != EOF) out.push_back(uint8_t(c));
    if (::pclose(p) != 0) out.clear();
  }
  return out;
}

// The output of a Python script run with these arguments (no shell text in
// them: each is quoted).
inline std::vector<uint8_t> PythonScript(const std::string& script, const std::vector<std::string>& args) {
  std::string command = "/usr/bin/python3 \"" + script + "\"";
  for (const std::string& a : args) command += " \"" + a + "\"";
  std::vector<uint8_t> out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    int c;
    while ((c = std::fgetc(p)) != EOF) out.push_back(uint8_t(c));
    if (::pclose(p) != 0) out.clear();
  }
  return out;
}

}  // namespace fontlink::test
