// The Process Manager over a table of processes: the host's own process
// first, then those a test (or a fake of an outside application) adds.
#pragma once

#include <cstddef>
#include <string>

#include "carbonlite/Files.h"
#include "carbonlite/MacTypes.h"

struct ProcessSerialNumber {
  uint32_t highLongOfPSN;
  uint32_t lowLongOfPSN;
};
static_assert(sizeof(ProcessSerialNumber) == 8);

// The information record; processInfoLength names how much the caller's
// record holds (60 on the 32-bit platform, more here because of the
// pointers): only the fields that fit are written.
struct ProcessInfoRec {
  uint32_t processInfoLength;
  StringPtr processName;  // may be null
  ProcessSerialNumber processNumber;
  uint32_t processType;
  OSType processSignature;
  uint32_t processMode;
  Ptr processLocation;
  uint32_t processSize;
  uint32_t processFreeMem;
  ProcessSerialNumber processLauncher;
  uint32_t processLaunchDate;
  uint32_t processActiveTime;
  FSSpec* processAppSpec;  // may be null
};

// A length of 60 (the original platform's) still holds the serial number,
// type and signature.
static_assert(offsetof(ProcessInfoRec, processSignature) + 4 <= 60);

inline constexpr uint32_t kNoProcess = 0;
inline constexpr uint32_t kSystemProcess = 1;
inline constexpr uint32_t kCurrentProcess = 2;
inline constexpr OSErr procNotFound = -600;

// From {0, kNoProcess} the first process; procNotFound, with *psn back at
// {0, kNoProcess}, after the last.
CL_API OSErr GetNextProcess(ProcessSerialNumber* psn);
CL_API OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);
CL_API OSErr GetCurrentProcess(ProcessSerialNumber* psn);
CL_API OSStatus GetProcessPID(const ProcessSerialNumber* psn, int32_t* pid);

namespace cl::test {
struct Process {
  std::string name;
  OSType type;
  OSType signature;
  int32_t pid;
};
// Appends a process; answers its serial number.
CL_API ProcessSerialNumber AddProcess(const Process& p);
CL_API void RemoveProcess(const ProcessSerialNumber& psn);
}  // namespace cl::test
