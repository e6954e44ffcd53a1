/*
 * Installs a fake speller, plug-in 'VFSp', whose word 0 replaces the shared language list with the
 * one a caller publishes; SpellBase gives the start of its first code run, or 0 before it is set
 * up.
 */
#include <string>

#include "carbonlite/MacTypes.h"
#include "glue/Records/Spelling.h"
#include "vfhost/Fakes.h"

namespace vfhost::fakes {
namespace {

// Word 0: an alternative speller publishes the host languages it serves.
int32_t RegisterLanguages(adspelllanguagesrec* r) {
  Plugin* p = host().caller();
  SpellLanguages().clear();
  for (int16_t k = 0; r && r->list && k < r->count; ++k) SpellLanguages().push_back(r->list[k]);
  host().log().add({"fake VFSp 0", p ? CodeName(p->id) : "",
                    {r ? int64_t(r->pluginId) : 0, r ? r->count : 0}, 0});
  return 0;
}

}  // namespace

std::vector<int16_t>& SpellLanguages() {
  static std::vector<int16_t> languages;
  return languages;
}

Fake& SpellService() {
  Fake& f = host().addFake(FourCC("VFSp"));
  // Set-up runs once: when code runs already exist, the languages registered so far are kept.
  if (f.plugin().codeRuns.empty()) {
    SpellLanguages().clear();
    f.codes(14);
    std::vector<ADWord> words(4, 0);
    words[0] = Fake::Word(&RegisterLanguages);
    f.group(words);
  }
  return f;
}

int32_t SpellBase() {
  for (const auto& p : host().plugins())
    if (p->id == FourCC("VFSp") && !p->module && !p->codeRuns.empty()) return p->codeRuns[0].first;
  return 0;
}

}  // namespace vfhost::fakes
