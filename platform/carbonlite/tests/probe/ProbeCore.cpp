// The core of a stand-in plug-in module: its entry point and one more
// default-visibility function that the module's version script must hide.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int cl_probe_not_exported() { return 1; }

int ProbeGlueValue();

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void*) {
  return 0x1000 + ProbeGlueValue() + cl_probe_not_exported();
}
