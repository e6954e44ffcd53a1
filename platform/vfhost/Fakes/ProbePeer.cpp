/*
 * Registers 'PRBP', whose five words each log the call with its caller and answer x * 10 + K, so
 * the result shows which word ran: word 3 called with 7 answers 73.
 */
#include "vfhost/Fakes.h"

#include <string>

#include "carbonlite/MacTypes.h"

namespace vfhost::fakes {
namespace {

template <int K>
int32_t PeerFunction(int32_t x) {
  int32_t r = x * 10 + K;
  Plugin* caller = host().caller();
  host().log().add({"fake PRBP " + std::to_string(K), caller ? CodeName(caller->id) : "", {x}, r});
  return r;
}

}  // namespace

Fake& ProbePeer() {
  Fake& f = host().addFake(FourCC("PRBP"));
  if (f.plugin().codeRuns.empty()) {
    f.codes(10);
    f.group({Fake::Word(&PeerFunction<0>), Fake::Word(&PeerFunction<1>), Fake::Word(&PeerFunction<2>),
             Fake::Word(&PeerFunction<3>), Fake::Word(&PeerFunction<4>)});
  }
  return f;
}

}  // namespace vfhost::fakes
