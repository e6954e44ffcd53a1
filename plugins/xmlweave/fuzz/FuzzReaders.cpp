// libFuzzer targets of the XML plug-in's readers, its core linked in and
// started through vfhost with the bundle's resources (RM_FUZZ; scripts/fuzz
// TARGET SECONDS):
//   FUZZ_DOCUMENT  each input is an XML file (a workspace or a document of
//                  another application), read as the plug-in opens one with
//                  its messages and prompts held back;
//   FUZZ_DTD       each input is a DTD file, loaded as the plug-in loads one.
// Both go through the safe parser set-up, which refuses outside entities.
#include <xercesc/util/PlatformUtils.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "carbonlite/Network.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Files.h"
#include "carbonlite/Resources.h"
#include "xmlweave/Scope.h"
#include "support/U16String.h"
#include "vfhost/Fakes.h"
#include "vfhost/FuzzKit.h"
#include "xmlweave/DTDParser.h"
#include "xmlweave/DTDTree.h"
#include "xmlweave/DocRead.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

std::string gPath;

void Start() {
  const std::string disk =
      vfhost::fuzz::MountDisk("vfxml-fuzz", {"Documents", "Applications", "System Folder/Preferences"});
  // A network address as the tests have it: the plug-in makes time-based ids
  // (on the real clock: a frozen one would stall the id generator once a
  // tick's ids run out).
  SetQDGlobalsRandomSeed(1);
  static const uint8_t kEthernet[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
  cl::test::SetEthernetAddress(kEthernet);
  vfhost::fuzz::StartHost();
  auto& host = vfhost::host();
  vfhost::model().applicationFolder = disk + "/Applications";
  xercesc::XMLPlatformUtils::Initialize();
  // The plug-ins it works with, as fakes (the placeholder groups last, so
  // that no other fake's group follows a missing one of its own).
  vfhost::fakes::WebTools();
  vfhost::fakes::Tables();
  vfhost::fakes::Articles();
  vfhost::fakes::Placeholder(3);
  vfhost::LoadOptions o;
  o.resourceFile = std::string(VF_ROOT_DIR) + "/Addendix/xmlweave.adx/Contents/Resources/xmlweave.rsrc";
  const vfhost::LoadResult r = host.link("xmlweave", ADActivateCallback, o);
  if (!r.setUp()) {
    std::fprintf(stderr, "xmlweave did not start: activation %d, setup %d, add-hooks %d\n", int(r.activation),
                 int(r.setup), int(r.addHooks));
    for (const std::string& e : host.plugin("xmlweave")->setupErrors) std::fprintf(stderr, "  %s\n", e.c_str());
    std::abort();
  }
  // The core is called as code of the plug-in: its file is current.
  if (vfhost::Plugin* p = host.plugin("xmlweave"); p && p->resFile > 0) UseResFile(p->resFile);
#ifdef FUZZ_DTD
  gPath = disk + "/Documents/input.dtd";
#else
  gPath = disk + "/Documents/input.xml";
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gPath.empty()) Start();
  vfhost::fuzz::WriteInput(gPath, data, size);
#ifdef FUZZ_DTD
  FSSpec spec{};
  if (cl::SpecFromPosix(gPath, &spec)) std::abort();
  AutoFFileInfoRef ref(spec.vRefNum, spec.parID, spec.name, 0, 0, 0);
  DTDParser parser;
  parser.ParseDTD(ref);
  if (parser.ParseSuccessful()) delete parser.GetTree();
#else
  {
    DocRead reader;
    U16String p(reinterpret_cast<const uint8_t*>((char(gPath.size()) + gPath).c_str()), U16String::kDefault);
    reader.Open(p, DocRead::kOPENF_SURPRESSERRORS | DocRead::kOPENF_SURPRESSPROMPT);
  }
#endif
  vfhost::fuzz::Forget();
  return 0;
}
