// The code file of a language: character classes, letter-case pairs and the
// four further strings; and the character step of the text scanner.
//
// A table line is 16 groups "PPCC " of hexadecimal digits: C the class of
// the next character code, P (when not 0) its upper-case partner.
#include <cstring>
#include <string>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"

namespace dict {

namespace {

unsigned char acodw[258];
unsigned char ctabw[dhucb];
unsigned char ftabw[dhfcb];

constexpr int kLineRead = 85;  // lines of up to 84 characters

bool NonBlank(char c) { return c != ' ' && c != 0; }

// True when line (n characters) has the shape of a table line.
bool TableLine(const char* line, int n) {
  if (n <= 78 || line[0] == ' ' || line[0] == '\t' || line[0] == 0) return false;
  int blanks = 0;
  for (int g = 0; g < 16; ++g) {
    for (int k = 0; k < 4; ++k) {
      if (!NonBlank(line[5 * g + k])) return false;
    }
    if (5 * g + 4 < n && line[5 * g + 4] == ' ') ++blanks;
  }
  return blanks >= 15;
}

}  // namespace

unsigned char* acod = acodw;
unsigned char* ctab = ctabw;
unsigned char* ftab = ftabw;
char dhco[7] = "dhco??";
int hynr = 0;
int alc = 0;
int wrdx = 0;
int w1 = 0;
int ac = 0;

int DHRCOF() {
  char name[12];
  std::memcpy(name, dhco, sizeof dhco);
  if (DHHYNX(name + 4, hynr) != 0) return -1;
  const int h = DHFOPEN("DHRCOF", name, 2, 1);
  if (h < 0) return -1;

  std::memset(acod, 0, 256);
  std::memset(ftabw, 0, sizeof ftabw);
  std::string pairs;
  bool dashSeen = false, rule7 = false;
  int strings = 0, tableLines = 0, code = 0;
  char line[kLineRead + 1];
  int32_t n;
  while ((n = DHREAD(h, line, kLineRead)) >= 0) {
    if (line[0] == '-') {
      if (!dashSeen) {
        dashSeen = true;
        rule7 = !(n >= 4 && line[3] == '-');
      }
    } else if (line[0] == '\'') {
      const int s = strings < 3 ? strings : 3;
      std::memset(ftabw + 25 * s, 0, 25);
      std::memcpy(ftabw + 25 * s, line, size_t(n < 24 ? n : 24));
      ++strings;
    } else if (TableLine(line, n)) {
      if (++tableLines > 16) continue;  // the file is refused below
      const size_t kept = pairs.size();
      for (int g = 0; g < 16; ++g, ++code) {
        const int p = DHSSCAN(line + 5 * g, 2);
        const int c = DHSSCAN(line + 5 * g + 2, 2);
        if (c < 0 || c > 96 || p < 0) {
          pairs.resize(kept);
          break;
        }
        if (code > 255) break;
        acod[code] = static_cast<unsigned char>(c);
        if (p != 0 && code != 0) {
          pairs += char(code);
          pairs += char(p);
        }
      }
    }
  }
  DHCLOSE(h);
  // The pairs, the "=" and the NUL must fit the case table.
  if (tableLines != 16 || pairs.size() + (rule7 ? 1 : 0) + 1 > size_t(dhucb)) return -1;
  acod[256] = 255;
  size_t k = 0;
  if (rule7) ctabw[k++] = '=';
  std::memcpy(ctabw + k, pairs.data(), pairs.size());
  ctabw[k + pairs.size()] = 0;
  ctab = ctabw;
  ftab = ftabw;
  return 0;
}

int DHACOD(const unsigned char* text, int step) {
  if (alc < wrdx) return 2;
  if (step == 1) w1 = text[wrdx++];
  ac = acod[w1 & 0xFF];
  return CTSC();
}

int CTSC() { return 0; }

namespace detail {

void DefaultCodeTables() {
  acod = acodw;
  ctab = ctabw;
  ftab = ftabw;
}

void ResetCode() {
  std::memset(acodw, 0, sizeof acodw);
  acodw[256] = 255;
  std::memset(ctabw, 0, sizeof ctabw);
  std::memset(ftabw, 0, sizeof ftabw);
  acod = acodw;
  ctab = ctabw;
  ftab = ftabw;
  std::memcpy(dhco, "dhco??", sizeof dhco);
  hynr = alc = wrdx = w1 = ac = 0;
}

}  // namespace detail

}  // namespace dict
