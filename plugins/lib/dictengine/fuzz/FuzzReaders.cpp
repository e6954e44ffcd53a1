// libFuzzer targets of the engine's readers (one per DICT_FUZZ_* reader),
// run by hand with scripts/fuzz. Each input goes through the same checks as
// the robustness tests; a broken bound aborts.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "ReaderFeed.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/dictfuzz-XXXXXX";
  if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string in(reinterpret_cast<const char*>(data), size);
  int r;
#if defined(DICT_FUZZ_CODE)
  r = dicttest::FeedCode(in);
#elif defined(DICT_FUZZ_TABLE)
  r = dicttest::FeedTable(in);
#elif defined(DICT_FUZZ_CONFIG)
  r = dicttest::FeedConfig(in);
#else
  // The first byte splits the input into a catalogue and a text file.
  const size_t split = size ? 1 + data[0] % size : 0;
  r = dicttest::FeedExceptions(in.substr(size ? 1 : 0, split ? split - 1 : 0), in.substr(split));
#endif
  if (r == 99) std::abort();
  return 0;
}
