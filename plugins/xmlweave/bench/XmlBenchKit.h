// What every XML workspace benchmark starts with: the plug-in set up in the
// bench host with the outside plug-ins it asks for, its resources current.
#pragma once

#include <xercesc/util/PlatformUtils.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "vfhost/Fakes.h"
#include "vfhost/Host.h"
#include "xmlweave/Doc.h"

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

}  // namespace xmlbench
