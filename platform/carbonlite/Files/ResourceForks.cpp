// The Resource Manager's calls that name files by specification.
#include <sys/stat.h>

#include "Files/FileSystem.h"
#include "carbonlite/Resources.h"

// Failure is a result of -1 with the reason in the resource error. Unlike FSpOpenRF, a missing
// fork is not created.
int16_t FSpOpenResFile(const FSSpec* spec, SInt8 permission) {
  cl::fs::Node n;
  if (OSErr e = cl::fs::Resolve(*spec, n)) {
    cl::SetResError(e);
    return -1;
  }
  std::string fork = cl::fs::ForkPath(n, ".rsrc");
  if (cl::fs::IsDir(n.abs()) || !cl::fs::Exists(fork)) {
    cl::SetResError(eofErr);  // a file without a resource fork
    return -1;
  }
  // A locked volume turns any permission into read-only instead of failing.
  return cl::OpenResFilePath(fork, n.vol->locked ? SInt8(fsRdPerm) : permission);
}

void FSpCreateResFile(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode script) {
  cl::fs::Node n;
  OSErr e = cl::fs::Resolve(*spec, n);
  // A missing file is created first; an existing one only gains a resource fork.
  if (e == fnfErr) e = FSpCreate(spec, creator, fileType, script);
  if (e == noErr && n.vol->locked) e = vLckdErr;
  if (e == noErr) {
    // Resolved again because the file may have come into being since the first call.
    cl::fs::Resolve(*spec, n);
    std::string forks = cl::fs::Abs(*n.vol, n.dirRel) + "/.forks";
    ::mkdir(forks.c_str(), 0755);
    e = cl::CreateResFilePath(cl::fs::ForkPath(n, ".rsrc"));
  }
  // Also set on success, so noErr replaces an earlier error.
  cl::SetResError(e);
}

int16_t HOpenResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName, SInt8 permission) {
  FSSpec spec;
  if (OSErr e = FSMakeFSSpec(vRefNum, dirID, fileName, &spec)) {
    cl::SetResError(e);
    return -1;
  }
  return FSpOpenResFile(&spec, permission);
}

void HCreateResFile(int16_t vRefNum, int32_t dirID, ConstStr255Param fileName) {
  FSSpec spec;
  OSErr e = FSMakeFSSpec(vRefNum, dirID, fileName, &spec);
  // fnfErr passes, since the specification is still usable and FSpCreateResFile makes the file.
  if (e != noErr && e != fnfErr) {
    cl::SetResError(e);
    return;
  }
  FSpCreateResFile(&spec, 0, 0, 0);
}

int16_t OpenRFPerm(ConstStr255Param fileName, int16_t vRefNum, SInt8 permission) {
  return HOpenResFile(vRefNum, 0, fileName, permission);
}
