/*
 * Installs a fake 'NMTS' plug-in whose word 0 logs its arguments and answers 1 or 0.
 */
#include <string>

#include "carbonlite/MacTypes.h"
#include "vfhost/Fakes.h"

namespace vfhost::fakes {
namespace {

template <bool Accepts>
uint8_t Register(uint32_t caller, uint8_t interactive, uint8_t type, uint8_t returnids) {
  Plugin* p = host().caller();
  host().log().add({"fake NMTS 0", p ? CodeName(p->id) : "",
                    {int64_t(caller), interactive, type, returnids}, Accepts ? 1 : 0});
  return Accepts ? 1 : 0;
}

}  // namespace

Fake& StyleManager(bool accepts) {
  Fake& f = host().addFake(FourCC("NMTS"));
  // Once code runs exist, accepts is not looked at again, so the first set-up fixes the answer.
  if (f.plugin().codeRuns.empty()) {
    f.codes(10);
    std::vector<ADWord> words(10, 0);
    words[0] = accepts ? Fake::Word(&Register<true>) : Fake::Word(&Register<false>);
    f.group(words);
  }
  return f;
}

}  // namespace vfhost::fakes
