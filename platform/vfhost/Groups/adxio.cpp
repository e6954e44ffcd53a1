// The extended-I/O group's opening, length and closing, over carbonlite's
// data forks (reads and positions beside the print group's).
#include <cstring>

#include "carbonlite/Files.h"
#include "glue/Records/Xio.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

namespace {
int16_t RefOf(Handle file) {
  if (!file || !*file || GetHandleSize(file) < Size(sizeof(int16_t))) return 0;
  int16_t ref = 0;
  std::memcpy(&ref, *file, sizeof ref);
  return ref;
}
}  // namespace

VF_HOSTFN(adxio, 4088)(const void* openRecord, Handle* file) {
  if (!openRecord || !file) return int32_t(paramErr);
  xioopenrec r;
  std::memcpy(&r, openRecord, sizeof r);
  if (r.size != kXioOpenRecSize) return int32_t(paramErr);
  int16_t ref = 0;
  if (OSErr e = FSpOpenDF(&r.spec, SInt8(r.mode), &ref)) return e;
  *file = vfhost::model().xioFile(ref);
  return *file ? 0 : int32_t(memFullErr);
}

VF_HOSTFN(adxio, 4093)(Handle file, int16_t) { return RefOf(file) ? 0 : int32_t(paramErr); }

VF_HOSTFN(adxio, 4097)(Handle file, int32_t* length) {
  int16_t ref = RefOf(file);
  if (!ref || !length) return int32_t(paramErr);
  return GetEOF(ref, length);
}

VF_HOSTFN(adxio, 4098)(Handle file) {
  int16_t ref = RefOf(file);
  if (!ref) return int32_t(paramErr);
  std::memset(*file, 0, sizeof ref);  // the handle stays the model's; it names no fork now
  return FSClose(ref);
}
