// The named host-side fakes: each a function that adds one fake through
// Host::addFake, registered by its plug-in id (Fakes/Fakes.cpp) for tests and
// for `vfhost --fake ID`.
#pragma once

#include <cstdint>

#include "vfhost/Host.h"

namespace vfhost::fakes {

// Adds the fake registered under id; null when none is.
Fake* Install(uint32_t id);

// 'PRBP', standing in for the peer probe: ten private codes and a group of
// five functions, function k answering argument * 10 + k (each call logged
// "fake PRBP k").
Fake& ProbePeer();

}  // namespace vfhost::fakes
