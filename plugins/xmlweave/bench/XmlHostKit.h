// What a program of the XML plug-in starts with, benchmark or not: the
// plug-in set up in the bench host with the outside plug-ins it asks for, its
// resources current; names and paths as the workspace's calls take them.
// Without the benchmark library, so that a program of one run (XmlOpen)
// loads no more than a host does.
#pragma once

#include <xercesc/util/PlatformUtils.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "xmlweave/MainAD.h"
#include "support/U16String.h"

namespace xmlbench {

// After vfhost::StartBenchHost; exits when the plug-in does not set up.
inline void LinkXmlPlugin() {
  xercesc::XMLPlatformUtils::Initialize();
  vfhost::fakes::WebTools();
  vfhost::fakes::Tables();
  vfhost::fakes::Articles();
  vfhost::fakes::Placeholder(3);
  vfhost::LoadOptions o;
  o.resourceFile = std::string(VF_ROOT_DIR) + "/Addendix/xmlweave.adx/Contents/Resources/xmlweave.rsrc";
  if (!vfhost::host().link("xmlweave", ADActivateCallback, o).setUp()) {
    std::fprintf(stderr, "cannot set up the XML plug-in\n");
    std::exit(1);
  }
  UseResFile(vfhost::host().plugin("xmlweave")->resFile);
}

// A length-byte string, as the workspace's calls take names and paths.
inline U16String P(const std::string& s) {
  return U16String(reinterpret_cast<const uint8_t*>((char(s.size()) + s).c_str()), U16String::kDefault);
}

inline std::string HfsOf(const std::string& posix) {
  FSSpec spec;
  cl::SpecFromPosix(posix, &spec);
  uint8_t full[256] = {0};
  ad::adfile_4006(&spec, full, 1);
  return std::string(reinterpret_cast<const char*>(full + 1), full[0]);
}

}  // namespace xmlbench
