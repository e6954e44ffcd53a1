/*
 * Supplies the entry through which the tests start the colour core, and two helpers that run shell
 * commands. The entry accepts the host, keeps the resource file and registers two callbacks, which
 * then fill the group tables and add the file examination hook.
 */
#include "CmTestKit.h"

#include <cstdio>

#include "colormatch/Globals.h"
#include "colormatch/Profiles.h"
#include "glue/ADSetup.h"

namespace cmtest {
namespace {

int32_t Setup(adsetuprec* record) {
  if (initsetuprecord(record, 5, ad::kRevision, AD_SETUP_VERSION)) return ADERR_FAIL;
  return ad::FillGroups() ? ADERR_FAIL : 0;
}

// The private codes, with the file examination on base + 10.
int32_t AddHooks(adaddadhooksrec* r) {
  // The codes are reserved first, since the registration below counts from the base stored here.
  if (r->reserveCallbackCodes(16, &adbasecbcode)) return ADERR_FAIL;
  return adsetupptr->registerCallback(adbasecbcode + 10, ad::Callback<filedbcallback>(), AD_MODE_ACTIVE, 300, nullptr)
             ? ADERR_FAIL
             : 0;
}

}  // namespace

int32_t TestEntry(void* record) {
  auto* a = static_cast<adactivaterec*>(record);
  if (!(a->accept(FourCC("FCLR"), 0, 5, 0x804E0014u, 0) & 0xFF)) return ADERR_FAIL;
  myresfile = *a->resFileRef;
  thelanguage = 0;
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
  a->registerAddHooksCallback(ad::Callback<AddHooks>(), AD_MODE_ACTIVE, 200, 0);
  return 0;
}

// Compare with 0 only: on POSIX this is a wait status, so exit code 1 arrives as 256.
int Run(const std::string& command) { return std::system(command.c_str()); }

std::string Output(const std::string& command) {
  std::string out;
  // If the pipe cannot be opened the result is empty, as for a command that prints nothing.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

}  // namespace cmtest
