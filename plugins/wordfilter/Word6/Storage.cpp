// Access to the "WordDocument" stream of the file being imported.
#include <algorithm>
#include <cstring>

#include "wordfilter/Shell.h"
#include "wordfilter/Word6.h"

// Reads byte ranges of the one stream held in wstream6, which must be set first; a missing stream,
// a negative offset or a failed seek or read puts -1 in fserr and yields no bytes.
int16_t myfnum6 = 0;
IStorage* wstorage6 = nullptr;
IStream* wstream6 = nullptr;
int32_t bytesinfile6 = 0;

int32_t readdata6(int32_t offset, int32_t count, void* buffer) {
  if (count <= 0) return 0;
  // Clearing first leaves zeros after a short read.
  std::memset(buffer, 0, size_t(count));
  uint32_t got = 0;
  if (!wstream6 || offset < 0 || wstream6->Seek(offset, STREAM_SEEK_SET, nullptr) < 0 ||
      wstream6->Read(buffer, uint32_t(count), &got) < 0) {
    fserr = -1;
    return 0;
  }
  return int32_t(std::min<uint32_t>(got, uint32_t(count)));
}

void getdata6(int32_t offset, int32_t count, void* buffer) { readdata6(offset, count, buffer); }

int64_t streamsize6() {
  uint64_t end = 0;
  if (!wstream6 || wstream6->Seek(0, STREAM_SEEK_END, &end) < 0) return 0;
  return int64_t(end);
}
