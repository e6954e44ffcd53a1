/*
 * Holds the installed colour engine in cxg and hands out copies of the gEngineTable records, so
 * that replacing the installed engine leaves the table untouched.
 */
#include "colormatch/Engine.h"

int16_t gActiveCMM = kNoEngine;
namespace {
implementationrec Engine(int32_t (*fill)(implementationrec*)) {
  implementationrec r{};
  fill(&r);
  return r;
}
}  // namespace

implementationrec gEngineTable[2] = {Engine(kodakcms_getimplementation), Engine(colorsync_getimplementation)};
cxgrec cxg = {};

int32_t GetImplementation(implementationrec* rec, int16_t engine) {
  if (!rec || (engine != kKodakEngine && engine != kColorSyncEngine)) return -1;
  *rec = gEngineTable[engine];
  return 0;
}

int32_t SetGlobalImplementation(const implementationrec* rec) {
  // Closing comes first because the old deinit is reachable only through the record about to be
  // overwritten. A null rec then leaves no engine installed.
  if (cxg.implementation.init && cxg.implementation.deinit) cxg.implementation.deinit();
  cxg.implementation = rec ? *rec : implementationrec{};
  if (rec && cxg.implementation.init) cxg.implementation.init();
  return 1;
}

int32_t GetGlobalImplementation(implementationrec* rec) {
  if (rec) *rec = cxg.implementation;
  return 1;
}
