// The host's file databases (adfiledb) outlive a run in the preferences
// folder. Forgetting them drops what this process holds, as a new run of
// the host starts: the next request reads them from the folder again.
#pragma once

namespace vfhost {
void ForgetFileDatabases();
}  // namespace vfhost
