/*
 * Turns a four-character id into an installed fake by scanning a fixed table and running the
 * matching entry's function, which hands back a reference. An id outside the table installs
 * nothing and gives null.
 */
#include "vfhost/Fakes.h"

#include "carbonlite/MacTypes.h"

namespace vfhost::fakes {
namespace {

struct Named {
  uint32_t id;
  Fake& (*add)();
};

// Captureless lambdas convert to the plain function pointer that add requires.
const Named kFakes[] = {
    {FourCC("PRBP"), ProbePeer},
    {FourCC("VRPL"), [] () -> Fake& { return Placeholder(); }},
    {FourCC("VLoP"), WebTools},
    {FourCC("FLTA"), Tables},
    {FourCC("VLOw"), Articles},
    {FourCC("FOPI"), Opi},
    {FourCC("FCLR"), Colour},
    {FourCC("HYP\0"), [] () -> Fake& { return Hyperlinks(); }},
    {FourCC("NMTS"), [] () -> Fake& { return StyleManager(); }},
    {FourCC("VFSp"), SpellService},
    {FourCC("VSXs"), [] () -> Fake& { return Scripting(); }},
};

}  // namespace

Fake* Install(uint32_t id) {
  for (const Named& n : kFakes)
    if (n.id == id) return &n.add();
  return nullptr;
}

}  // namespace vfhost::fakes
