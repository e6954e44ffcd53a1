// The generator: a clock in 100-nanosecond intervals since 1582-10-15, a
// small random generator, the clock sequence and the state file.
#include <cstring>

#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/Network.h"
#include "carbonlite/TextUtils.h"
#include "support/VuuId.h"

namespace {

constexpr uint64_t kGregorianToUnix = 0x01B21DD213814000ull;  // 100-ns intervals, 1582 to 1970
constexpr int64_t k1904To1970 = 2082844800;
constexpr uint16_t kMaxPerTick = 0x7FFF;
constexpr OSType kPrefType = FourCC("pref");
constexpr OSType kPrefCreator = FourCC("VUID");

struct Generator {
  uint64_t time_last = 0;
  uint16_t clock_seq = 0;
  uint16_t perTick = 0;
  uint64_t issued = 0;  // the stamp of the last identifier, time_last + perTick
  uint8_t saved_adapt_addr[6] = {};
  uint16_t time_adjust = 0;
  bool initialised = false;
  uint32_t m = 0, ia = 0, ib = 0, irand = 0;
  bool haveBase = false;
  int64_t clockBase = 0;  // microseconds since 1970 at the counter's zero
  bool haveRandomNode = false;
  uint8_t randomNode[6] = {};
} g;

uint64_t MicrosecondCounter() {
  UnsignedWide us;
  Microseconds(&us);
  return uint64_t(us.hi) << 32 | us.lo;
}

// The wall clock is read once; later readings follow the monotonic counter,
// so they do not jump when the date is changed.
uint64_t get_system_time() {
  if (!g.haveBase) {
    uint32_t local = 0;
    GetDateTime(&local);
    MachineLocation loc;
    ReadLocation(&loc);
    const int64_t utc = int64_t(local) - GmtOffset(loc) - k1904To1970;
    g.clockBase = utc * 1000000 - int64_t(MicrosecondCounter());
    g.haveBase = true;
  }
  const uint64_t micros = uint64_t(g.clockBase + int64_t(MicrosecondCounter()));
  return micros / 1000000 * 10000000 + micros % 1000000 * 10 + kGregorianToUnix;
}

void true_random_init() {
  g.m = 971;
  g.ia = 11113;
  g.ib = 104322;
  g.irand = 4181;
  const uint64_t t = get_system_time();
  const uint32_t lo = uint32_t(t), hi = uint32_t(t >> 32);
  const uint32_t seed = ((lo & 0xFFFF) ^ (lo >> 16) ^ (hi & 0xFFFF) ^ (hi >> 16)) & 0xFFFF;
  g.irand += seed;
}

uint16_t true_random() {
  g.m = g.m + 7 > 9972u ? g.m - 9864 : g.m + 7;
  g.ia = g.ia + 1907 > 99990u ? g.ia - 88082 : g.ia + 1907;
  g.ib = g.ib + 73939 > 224728u ? g.ib - 22294 : g.ib + 73939;
  g.irand = g.irand * g.m + g.ia + g.ib;
  return uint16_t((g.irand >> 16) ^ (g.irand & 0x3FFF));
}

void new_clock_seq() {
  g.clock_seq = (g.clock_seq + 1) & 0x3FFF;
  if (g.clock_seq == 0) g.clock_seq = 1;
}

// The machine's Ethernet address, or else 48 random bits with the multicast
// bit set (RFC 4122, 4.5), made once a run so that the node stays put.
void GetEthernetAddresses(uint8_t node[6]) {
  if (cl::PrimaryEthernetAddress(node)) return;
  if (!g.haveRandomNode) {
    for (int k = 0; k < 6; k += 2) {
      const uint16_t r = true_random();
      g.randomNode[k] = uint8_t(r >> 8);
      g.randomNode[k + 1] = uint8_t(r);
    }
    g.randomNode[0] |= 0x01;
    g.haveRandomNode = true;
  }
  std::memcpy(node, g.randomNode, 6);
}

OSErr PrefSpec(FSSpec* spec) {
  int16_t vRef = 0;
  int32_t dirID = 0;
  if (OSErr err = FindFolder(kOnSystemDisk, kPreferencesFolderType, kCreateFolder, &vRef, &dirID))
    return err;
  Str255 name;
  cl::PSet(name, "VuuId Prefs");
  const OSErr err = FSMakeFSSpec(vRef, dirID, name, spec);
  return err == fnfErr ? noErr : err;
}

// Reads `n` big-endian bytes into v; false on a short read.
bool ReadField(int16_t ref, int n, uint64_t* v) {
  uint8_t b[8];
  int32_t count = n;
  if (FSRead(ref, &count, b) != noErr || count != n) return false;
  *v = 0;
  for (int k = 0; k < n; ++k) *v = *v << 8 | b[k];
  return true;
}

uint8_t* PutField(uint8_t* at, int n, uint64_t v) {
  for (int k = 0; k < n; ++k) at[k] = uint8_t(v >> (8 * (n - 1 - k)));
  return at + n;
}

OSErr ReadPref() {
  FSSpec spec;
  int16_t ref = 0;
  OSErr err = PrefSpec(&spec);
  if (!err) err = FSpOpenDF(&spec, fsRdPerm, &ref);
  if (!err) {
    uint64_t addr = 0, hi = 0, lo = 0, adjust = 0, seq = 0;
    if (ReadField(ref, 6, &addr) && ReadField(ref, 4, &hi) && ReadField(ref, 4, &lo) &&
        ReadField(ref, 2, &adjust) && ReadField(ref, 2, &seq)) {
      for (int k = 0; k < 6; ++k) g.saved_adapt_addr[k] = uint8_t(addr >> (8 * (5 - k)));
      g.time_last = hi << 32 | lo;
      g.time_adjust = uint16_t(adjust);
      g.clock_seq = uint16_t(seq);
    } else {
      err = -1;
    }
    FSClose(ref);
  }
  if (err) {
    std::memset(g.saved_adapt_addr, 0, 6);
    g.time_last = 0;
    g.time_adjust = 0;
    g.clock_seq = 0;
  }
  return err;
}

OSErr WritePref() {
  FSSpec spec;
  if (OSErr err = PrefSpec(&spec)) return err;
  OSErr err = FSpCreate(&spec, kPrefCreator, kPrefType, 0);
  if (err && err != dupFNErr) return err;
  int16_t ref = 0;
  if ((err = FSpOpenDF(&spec, fsRdWrPerm, &ref))) return err;
  uint64_t addr = 0;
  for (uint8_t b : g.saved_adapt_addr) addr = addr << 8 | b;
  uint8_t state[18];
  uint8_t* at = PutField(state, 6, addr);
  at = PutField(at, 4, g.time_last >> 32);
  at = PutField(at, 4, g.time_last & 0xFFFFFFFFu);
  at = PutField(at, 2, g.time_adjust);
  PutField(at, 2, g.clock_seq);
  // Written over the old state, then cut to its length: emptying the file
  // first would make the file system write it out at the close.
  int32_t count = int32_t(sizeof state);
  FSWrite(ref, &count, state);
  SetEOF(ref, int32_t(sizeof state));
  return FSClose(ref);
}

void uuid_create(VuuId& id) {
  if (!g.initialised) VuuId_Init();
  uint8_t node[6];
  GetEthernetAddresses(node);
  uint64_t now = 0;
  for (;;) {
    now = get_system_time();
    if (now > g.time_last) {
      // A reading moves by 10 intervals, the counter by 1: a reading that
      // lies within the stamps of the last one continues after them, or it
      // would give out their identifiers again.
      g.perTick = now > g.issued ? 0 : uint16_t(g.issued - now + 1);
      break;
    }
    if (now < g.time_last) {  // the clock went back
      new_clock_seq();
      g.perTick = 0;
      break;
    }
    if (g.perTick < kMaxPerTick) {
      ++g.perTick;
      break;
    }
    // Every identifier of this reading is used: wait for the clock to move.
  }
  g.time_last = now;
  now += g.perTick;
  g.issued = now;
  id.time_low = uint32_t(now);
  id.time_mid = uint16_t(now >> 32);
  id.time_hi_and_version = uint16_t((now >> 48) & 0x0FFF) | 0x1000;
  id.clock_seq_hi_and_reserved = uint8_t((g.clock_seq & 0x3F00) >> 8) | 0x80;
  id.clock_seq_low = uint8_t(g.clock_seq & 0xFF);
  std::memcpy(id.node, node, 6);
}

}  // namespace

void CreateVuuId(VuuId& id) {
  uuid_create(id);
  id.extra = 0;
}

void VuuId_Init() {
  true_random_init();
  ReadPref();
  if (g.time_last == 0) {  // no file, or one holding zero
    g.time_last = get_system_time();
    g.clock_seq = true_random();
  }
  g.initialised = true;
}

void VuuId_Deinit() { WritePref(); }
