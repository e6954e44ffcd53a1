// The extended-I/O group's opening, length and closing, over carbonlite's
// data forks (reads and positions beside the print group's).
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/TextUtils.h"
#include "glue/Records/Xio.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

namespace {
using vfhost::XioBlock;
int16_t RefOf(Handle file) {
  // A null handle stands for the picture the host is reading.
  if (!file) return vfhost::model().pictureBeingRead;
  if (!*file || GetHandleSize(file) < Size(sizeof(int16_t))) return 0;
  int16_t ref = 0;
  std::memcpy(&ref, *file, sizeof ref);
  return ref;
}
// The whole block of a handle that remembers its file.
bool BlockOf(Handle file, XioBlock* out) {
  if (!file || !*file || GetHandleSize(file) < Size(sizeof(XioBlock))) return false;
  std::memcpy(out, *file, sizeof *out);
  return out->hasSpec != 0;
}
}  // namespace

VF_HOSTFN(adxio, 4088)(const void* openRecord, Handle* file) {
  if (!openRecord || !file) return int32_t(paramErr);
  xioopenrec r;
  std::memcpy(&r, openRecord, sizeof r);
  if (r.size != kXioOpenRecSize) return int32_t(paramErr);
  int16_t ref = 0;
  if (OSErr e = FSpOpenDF(&r.spec, SInt8(r.mode), &ref)) return e;
  *file = vfhost::model().xioFile(r.spec);
  if (!*file) {
    FSClose(ref);
    return int32_t(memFullErr);
  }
  std::memcpy(**file, &ref, sizeof ref);
  return 0;
}

// A handle made for a file (4089) is opened here; one open already is
// ready as it is.
VF_HOSTFN(adxio, 4093)(Handle file, int16_t mode) {
  if (RefOf(file)) return 0;
  XioBlock b;
  if (!BlockOf(file, &b)) return int32_t(paramErr);
  int16_t ref = 0;
  if (OSErr e = FSpOpenDF(&b.spec, SInt8(mode), &ref)) return e;
  std::memcpy(*file, &ref, sizeof ref);
  return 0;
}

VF_HOSTFN(adxio, 4089)(int32_t box, Handle* file, int16_t) {
  if (!file) return int32_t(paramErr);
  *file = nullptr;
  vfhost::Box* b = vfhost::model().box(box);
  if (!b || b->pictureFile.empty() || b->pictureFile.size() > 255) return int32_t(fnfErr);
  Str255 path;
  cl::PSet(path, b->pictureFile);
  FSSpec spec;
  if (OSErr e = FSMakeFSSpec(0, 0, path, &spec)) return e;
  *file = vfhost::model().xioFile(spec);
  return *file ? 0 : int32_t(memFullErr);
}

VF_HOSTFN(adxio, 4090)(Handle file) {
  if (!file) return int32_t(paramErr);
  if (int16_t ref = RefOf(file)) FSClose(ref);
  vfhost::model().disposeXioFile(file);
  return 0;
}

VF_HOSTFN(adxio, 4099)(Handle file) { return uint8_t(RefOf(file) != 0); }

VF_HOSTFN(adxio, 4100)(Handle file, void* info) {
  XioBlock b;
  if (!info || !BlockOf(file, &b)) return int32_t(paramErr);
  xioinforec r;
  std::memcpy(&r, info, sizeof r);
  if (r.size != int32_t(sizeof r)) return int32_t(paramErr);
  FInfo finder{};
  if (OSErr e = FSpGetFInfo(&b.spec, &finder)) return e;
  r.type = finder.fdType;
  r.creator = finder.fdCreator;
  std::string path(cl::PView(b.spec.name));
  for (int32_t dir = b.spec.parID; dir != fsRtParID;) {
    CInfoPBRec pb{};
    Str255 folder;
    pb.dirInfo.ioNamePtr = folder;
    pb.dirInfo.ioVRefNum = b.spec.vRefNum;
    pb.dirInfo.ioFDirIndex = -1;
    pb.dirInfo.ioDrDirID = dir;
    if (OSErr e = PBGetCatInfoSync(&pb)) return e;
    path = std::string(cl::PView(folder)) + ":" + path;
    dir = pb.dirInfo.ioDrParID;
  }
  if (path.size() > 255) return int32_t(pathTooLongErr);
  cl::PSet(r.path, path);
  std::memcpy(info, &r, sizeof r);
  return 0;
}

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
