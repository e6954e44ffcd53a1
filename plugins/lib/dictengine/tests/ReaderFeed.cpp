/*
 * Each feeder resets the engine, writes its input under the name the reader looks for, runs the
 * reader and then inspects the globals it left. The result 99 is kept for a broken bound, so that
 * callers need to test for one value only. Files land in the current directory and overwrite those
 * of the same name, so the caller must have changed to a scratch folder.
 */
#include "ReaderFeed.h"

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "Images.h"
#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhData.h"
#include "dictengine/DhTest.h"

namespace dicttest {

namespace {

void Put(const char* name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// The engine as at load, with dhpath the working folder ("").
void Fresh() {
  dict::test::Reset();
  dict::dhpath[0] = 0;
}

bool CaseTableBounded() {
  // strnlen gives dhucb itself when no zero byte is found, so "less than" means that the table is
  // terminated within its bounds.
  return strnlen(reinterpret_cast<const char*>(dict::ctab), dict::dhucb) < size_t(dict::dhucb);
}

}  // namespace

std::string GoodCode() {
  CodeImage c = LatinCode();
  c.strings = {"one", "two"};
  return c.Text();
}

std::string GoodTable() {
  const std::string m = "\x0E\x0E";
  return WithTrailer(m + char(dict::pref) + "\x0E" + "\xC1\x22\x40\xFF" + m + '\0' + "\x0E" + "\x83\xFF");
}

std::string GoodConfig() {
  return "# settings\nDH00 vs=3; ns=3;\nDH01 exfile=+ a b; standexf=dhex??; tabspac=9000;\n"
         "DH01 exdspac=4000; mexsw=0; codspac=300\r\nDH01 dhpath=/data/;\n";
}

// The offsets fit GoodText: "cab." and "cat" with their returns take 9 bytes, "dog" and "dogma*"
// another 11, so "pr" starts at 20. Change both together.
std::string GoodCatalogue() { return Catalogue({{0, "ca"}, {9, "do"}, {20, "pr"}}); }

std::string GoodText() { return "cab.\rcat\rdog\rdogma*\rpre*\rpro/pra/.\r\r"; }

int FeedCode(const std::string& bytes) {
  Fresh();
  Put("dhco01", bytes);
  dict::hynr = 1;
  const int r = dict::DHRCOF();
  if (r == 0 && (!CaseTableBounded() || dict::acod[256] != 255)) return 99;
  return r;
}

int FeedTable(const std::string& bytes) {
  Fresh();
  Put("dhta01", bytes);
  dict::hynr = 1;
  // The area is exactly tabspac bytes on the heap, so that a sanitizer notices a single byte
  // beyond it.
  auto* area = static_cast<unsigned char*>(std::malloc(size_t(dict::tabspac)));
  dict::tballa = area;
  dict::RESETIT();
  int r = dict::DHRTAF();
  for (unsigned char* t : dict::tad) {
    if (t != reinterpret_cast<unsigned char*>(dict::NULP) && (t < area || t >= area + dict::tbalen)) r = 99;
  }
  std::free(area);
  dict::tballa = nullptr;
  return r;
}

int FeedConfig(const std::string& bytes) {
  Fresh();
  Put("dhdflt.cfg", bytes);
  int r = dict::DHDFLT("DH01");
  if (dict::dhdfln > dict::kCfgArea || strnlen(dict::dhpath, sizeof dict::dhpath) >= sizeof dict::dhpath ||
      strnlen(dict::exfile, sizeof dict::exfile) >= sizeof dict::exfile ||
      strnlen(dict::standexf, sizeof dict::standexf) >= sizeof dict::standexf || dict::tabspac > 65535 ||
      dict::codspac < 257)
    r = 99;
  return r;
}

int FeedExceptions(const std::string& catalogue, const std::string& text) {
  Fresh();
  Put("dhco01", GoodCode());
  Put("dhta01", GoodTable());
  Put("dtex01.cat", catalogue);
  Put("dtex01.txt", text);
  std::memcpy(dict::standexf, "dtex??", 7);
  if (dict::DMFRAM(1, 1) != 0) return -1;
  int found = 0;
  for (const char* w : {"cat", "cab.", "dogmatic", "pro", "prefix", "zebra", "ca", "aardvark"}) {
    std::memset(dict::drz, 0, sizeof dict::drz);
    std::strcpy(dict::drz, w);
    dict::tpa = dict::eow = int(std::strlen(w));
    dict::b1 = 1;
    const int r = dict::DHEXS();
    if (r != 0 && r != 2 && r != 3 && r != 7 && r != 9) return 99;
    found += r != 0;
  }
  return found;
}

}  // namespace dicttest
