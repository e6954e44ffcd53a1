// A plug-in linked into the style-manager tests in place of the Word
// filter's shell: add-hooks reserves its ten private codes; setup fills the
// tables, loads the 'UMAP' tables and installs the style manager as the
// filter's setup does (the outside one when it accepts, else the stub with
// its language and dialog callbacks).
#pragma once

#include <cstdint>

namespace wordfilter_test {

int32_t Entry(void* record);
// What setup answered for the installation (0, or the setup failure).
extern int32_t gInstall;

}  // namespace wordfilter_test
