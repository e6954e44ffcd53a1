// What the tagged-text benchmarks share: the filter loaded into the bench
// host, and a tagged file of about 5 MB of styled words, the same each run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vfhost/BenchHost.h"
#include "vfhost/Host.h"

namespace tagbench {

// The bench host's disk, the tagged-text filter set up on it.
inline std::string StartWithFilter() {
  std::string disk = vfhost::StartBenchHost();
  vfhost::LoadOptions o;
  o.addHooksFirst = true;
  if (!vfhost::host().load("tagfilter", o).setUp()) {
    std::fprintf(stderr, "cannot set up the host and the tagged-text filter\n");
    std::exit(1);
  }
  return disk;
}

inline std::string TaggedText() {
  std::string in = "<v6.00>\r@Body=[S\"\",\"Body\",\"\"]<*J*p(0,12,0,14,0,6,g)>\r@Em=<I>\r";
  uint64_t x = 1;
  const char* tags[] = {"<B>", "<B>", "<z11>", "<z12>", "<@Em>", "<@$>", "<I>", "<I>", "<k10>", "<k0>"};
  while (in.size() < (5u << 20)) {
    in += "@Body:";
    for (int w = 0; w < 12; ++w) {
      x = x * 6364136223846793005ull + 1442695040888963407ull;
      in += tags[(x >> 33) % 10];
      for (int c = 0; c < 17; ++c) in += char('a' + (x >> (c + 20)) % 26);
      in += ' ';
    }
    in += '\r';
  }
  return in;
}

}  // namespace tagbench
