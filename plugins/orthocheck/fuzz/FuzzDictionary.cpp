// libFuzzer target of the spelling engine's dictionary reader (RM_FUZZ;
// scripts/fuzz fuzz_spell_dictionary SECONDS): each input is language 22's
// "dt22.bin" in a scratch dictionary folder; a load that succeeds is asked
// for words (found, refused, cut at a hyphen) and for proposals.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "dictengine/DhBase.h"
#include "dictengine/DhCode.h"
#include "dictengine/DhTest.h"
#include "orthocheck/DtEngine.h"

namespace {

std::string gDir;

void Lookup(const char* word) {
  std::snprintf(dict::drz, sizeof dict::drz, "%s", word);
  dict::DTBINW();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gDir.empty()) {
    char tmpl[] = "/tmp/orthocheck-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl) || ::chdir(tmpl)) std::abort();
    gDir = tmpl;
  }
  dict::test::Reset();
  dict::DTFORGET();
  std::snprintf(dict::dhpath, sizeof dict::dhpath, "%s/", gDir.c_str());
  dict::hynr = 22;
  std::ofstream(gDir + "/dt22.bin", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  unsigned char area[1];
  if (dict::DTBINH(area) == 0) {
    for (const char* w : {"the", "house", "houses", "a", "zz", "well-known", "and/or", "e.g.", "Zzyzx", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"})
      Lookup(w);
    dict::prbs = 1;
    dict::DTCLEARPROPS();
    std::snprintf(dict::drz, sizeof dict::drz, "%s", "hosue");
    dict::DTCREP(dict::drz);
    dict::DTPROPOSE();
    dict::prbs = 0;
  }
  dict::DTFORGET();
  dict::test::Reset();
  return 0;
}
