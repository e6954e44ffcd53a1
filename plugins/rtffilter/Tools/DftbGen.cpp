// dftbgen: writes the keyword table resource ('DFTB' 1) as a resource
// source from the committed list (Reader/keywords.txt).
//
//   dftbgen LIST OUTPUT
//
// Records are 22 bytes: the name (at most 20 bytes, zero-filled) and the
// big-endian int16 code at offset 20. A word's record index is its code;
// the one-byte records follow the words. Every index from 0 to the highest
// code must be given once, and no name twice.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {
[[noreturn]] void Die(const std::string& m) {
  std::fprintf(stderr, "dftbgen: %s\n", m.c_str());
  std::exit(1);
}

std::string Record(const std::string& name, int code) {
  std::string r(22, '\0');
  for (size_t i = 0; i < name.size(); ++i) r[i] = name[i];
  r[20] = char((code >> 8) & 0xFF);
  r[21] = char(code & 0xFF);
  return r;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Die("usage: dftbgen LIST OUTPUT");
  std::ifstream in(argv[1]);
  if (!in) Die(std::string("cannot read ") + argv[1]);
  std::map<int, std::string> words;
  std::vector<std::string> bytes;
  std::set<std::string> names;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    std::string kind, a, b;
    w >> kind >> a >> b;
    std::string name;
    int code = 0;
    if (kind == "word") {
      code = std::atoi(a.c_str());
      name = b;
      if (name.empty() || name.size() > 20) Die("line " + std::to_string(n) + ": bad name");
      if (words.count(code)) Die("line " + std::to_string(n) + ": code given twice");
      words[code] = name;
    } else if (kind == "byte") {
      name = std::string(1, char(std::strtol(a.c_str(), nullptr, 16)));
      code = std::atoi(b.c_str());
      bytes.push_back(Record(name, code));
    } else {
      Die("line " + std::to_string(n) + ": expected word or byte");
    }
    if (!names.insert(name).second) Die("line " + std::to_string(n) + ": name given twice");
  }
  std::string data;
  int next = 0;
  for (auto& [code, name] : words) {
    if (code != next) Die("code " + std::to_string(next) + " is missing");
    data += Record(name, code);
    ++next;
  }
  for (auto& r : bytes) data += r;
  std::ofstream out(argv[2]);
  out << "# Written by dftbgen from the keyword list.\nresource 'DFTB' 1 {\n";
  static const char* kHex = "0123456789ABCDEF";
  for (size_t i = 0; i < data.size(); i += 22) {
    out << "  hex \"";
    for (size_t k = i; k < i + 22; ++k) out << kHex[uint8_t(data[k]) >> 4] << kHex[uint8_t(data[k]) & 15];
    out << "\"\n";
  }
  out << "}\n";
  return out ? 0 : 1;
}
