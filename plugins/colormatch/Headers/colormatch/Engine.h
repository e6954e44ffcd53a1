// The operations of a colour engine and the engine in use.
#pragma once

#include <cstdint>

struct s_cxpixmap;
struct adcxspacerec;

struct implementationrec {
  int32_t (*init)();
  int32_t (*deinit)();
  int32_t (*newx1)(uint16_t profile);  // the engine's reference of the opened profile, 0 on failure
  int32_t (*disposex1)(int32_t profileRef);
  int32_t (*newmx)(int32_t count, const int32_t* profileRefs, int32_t intent);  // a transform, 0 on failure
  int32_t (*disposemx)(int32_t transform);
  int32_t (*cxpixmap)(s_cxpixmap* pixmap, int32_t transform);
  int32_t (*cxspace)(adcxspacerec* space, int32_t transform);
};

inline constexpr int16_t kKodakEngine = 0, kColorSyncEngine = 1, kNoEngine = 3;

extern int16_t gActiveCMM;  // 3 until an engine's init runs
// The engines GetImplementation hands out, by number (Kodak 0, ColorSync 1).
extern implementationrec gEngineTable[2];

// The conversion state; the installed engine comes first.
struct cxgrec {
  implementationrec implementation;
};
extern cxgrec cxg;

int32_t GetImplementation(implementationrec* rec, int16_t engine);
int32_t SetGlobalImplementation(const implementationrec* rec);
int32_t GetGlobalImplementation(implementationrec* rec);
