// A library loaded by path in the binding tests.
extern "C" __attribute__((visibility("default"))) int cl_probe_answer() { return 42; }
extern "C" __attribute__((visibility("default"))) int probe_answer() { return 43; }
