/*
 * Answers process queries from an in-memory table instead of asking the system. The table starts
 * with one entry for the host, and the test functions add and remove others. Lookups by serial
 * number go through Find, while GetNextProcess walks the table in insertion order.
 */
#include "carbonlite/Processes.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace {

struct Entry {
  uint32_t number;
  cl::test::Process p;
};

constexpr uint32_t kFirstNumber = 0x1000;

std::vector<Entry>& Table() {
  static std::vector<Entry> table{{kFirstNumber, {"VarloFolian", FourCC("APPL"), FourCC("VFln"), int32_t(getpid())}}};
  return table;
}

uint32_t& NextNumber() {
  static uint32_t next = kFirstNumber + 1;
  return next;
}

// The entry a serial number names (kCurrentProcess the host's own).
const Entry* Find(const ProcessSerialNumber* psn) {
  // A null serial number or a nonzero high half matches no entry.
  if (!psn || psn->highLongOfPSN != 0) return nullptr;
  const uint32_t n = psn->lowLongOfPSN == kCurrentProcess ? kFirstNumber : psn->lowLongOfPSN;
  for (const Entry& e : Table())
    if (e.number == n) return &e;
  return nullptr;
}

template <class T>
void Put(ProcessInfoRec* info, T ProcessInfoRec::*field, const T& value) {
  // The field is written only if it ends within the length the caller set in processInfoLength, so
  // a shorter record is not overrun.
  const size_t end = size_t(reinterpret_cast<const char*>(&(info->*field)) - reinterpret_cast<const char*>(info)) + sizeof(T);
  if (end <= info->processInfoLength) info->*field = value;
}

}  // namespace

OSErr GetNextProcess(ProcessSerialNumber* psn) {
  if (!psn) return -50;
  const std::vector<Entry>& t = Table();
  size_t next = 0;
  if (psn->highLongOfPSN != 0 || psn->lowLongOfPSN != kNoProcess) {
    const Entry* e = Find(psn);
    if (!e) return -50;
    // The host at index 0 leads to index 1; the last entry leads to the table's size, which ends
    // the walk and resets the number to kNoProcess.
    next = size_t(e - t.data()) + 1;
  }
  if (next >= t.size()) {
    *psn = {0, kNoProcess};
    return procNotFound;
  }
  *psn = {0, t[next].number};
  return 0;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
  if (!info) return -50;
  const Entry* e = Find(psn);
  if (!e) return procNotFound;
  Put(info, &ProcessInfoRec::processNumber, ProcessSerialNumber{0, e->number});
  Put(info, &ProcessInfoRec::processType, e->p.type);
  Put(info, &ProcessInfoRec::processSignature, e->p.signature);
  if (offsetof(ProcessInfoRec, processName) + sizeof(StringPtr) <= info->processInfoLength && info->processName) {
    // A Pascal string: a 40-character name is cut to 31, filling 32 bytes with the length byte.
    const size_t n = std::min<size_t>(e->p.name.size(), 31);
    info->processName[0] = uint8_t(n);
    std::memcpy(info->processName + 1, e->p.name.data(), n);
  }
  return 0;
}

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
  if (!psn) return -50;
  *psn = {0, kFirstNumber};
  return 0;
}

OSStatus GetProcessPID(const ProcessSerialNumber* psn, int32_t* pid) {
  const Entry* e = Find(psn);
  if (!e || !pid) return e ? -50 : procNotFound;
  *pid = e->p.pid;
  return 0;
}

namespace cl::test {
ProcessSerialNumber AddProcess(const Process& p) {
  const uint32_t n = NextNumber()++;
  // Growing the vector can move its entries, so a pointer from Find must not be kept across this
  // call.
  Table().push_back({n, p});
  return {0, n};
}

void RemoveProcess(const ProcessSerialNumber& psn) {
  auto& t = Table();
  // The search starts past the first entry, so the host stays.
  t.erase(std::remove_if(t.begin() + 1, t.end(),
                         [&](const Entry& e) { return psn.highLongOfPSN == 0 && e.number == psn.lowLongOfPSN; }),
          t.end());
}
}  // namespace cl::test
