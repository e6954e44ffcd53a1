// The probe plug-ins, one source with switches:
//   PROBE_ID       its four-character id
//   PROBE_GROUPS   how many groups setup requests
//   PROBE_COMPONENT  enters through a component record
//   PROBE_PEER     reserves 10 codes and publishes five functions; hooks
//                  base + 4 (answers its resource file through 2530 and
//                  switches the dormant base + 5 to the command's argument
//                  through 2512) and base + 5 (registered dormant)
//   PROBE_CLIENT   looks the peer up and calls its first function
//   PROBE_TRAP     its command calls a declared host function vfhost lacks
//   PROBE_MAJOR    the interface major it asks to be accepted with (5)
//   PROBE_VERSION_FLIP  bits flipped in the setup version word it checks
#include "ProbeRecord.h"
#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"

namespace {

constexpr uint32_t kId = FourCC(PROBE_ID);
constexpr uint32_t kPeer = FourCC("PRBP");
#if !defined(PROBE_MAJOR)
#define PROBE_MAJOR 5
#endif
#if !defined(PROBE_VERSION_FLIP)
#define PROBE_VERSION_FLIP 0
#endif

[[maybe_unused]] adsetuprec* gHost = nullptr;
[[maybe_unused]] int32_t gFirstCode = 0;
[[maybe_unused]] int32_t gPeerCode = 0;
[[maybe_unused]] ADWord** gPeerGroup = nullptr;

[[maybe_unused]] Handle gPublished = nullptr;

int32_t Quiet(advoidrec*) { return 0; }

// The published group lives until deactivation.
int32_t Deactivate(advoidrec*) {
  if (gPublished) DisposeHandle(gPublished);
  gPublished = nullptr;
  return 0;
}

int32_t Command(ProbeCommand* c) {
  c->resFile = myadresfnum;
#if defined(PROBE_TRAP)
  c->value = ad::addoc_4804(nullptr, 0);
#elif defined(PROBE_CLIENT)
  if (!gPeerGroup) return ADERR_FAIL;
  auto first = reinterpret_cast<int32_t (*)(int32_t)>((*gPeerGroup)[0]);
  c->value = first(c->argument) + gPeerCode * 0;
  return gPeerCode;
#else
  int16_t number = -1;
  int32_t r = ad::addoc_507(&number);
  c->value = number;
  return r;
#endif
  return 0;
}

int32_t Setup(adsetuprec* record) {
  gHost = record;
  if (initsetuprecord(record, 5, ad::kRevision, AD_SETUP_VERSION ^ uint32_t(PROBE_VERSION_FLIP))) return ADERR_FAIL;
  if (ad::FillGroups(PROBE_GROUPS)) {
    record->reportSetupError(reinterpret_cast<const unsigned char*>("\x0Ano tables."));
    return ADERR_FAIL;
  }
#if defined(PROBE_CLIENT)
  int32_t group = 0;
  if (record->getPluginBaseGroup(kPeer, &group) == 0) record->getFunctionGroup(uint32_t(group), &gPeerGroup, nullptr, 0);
  record->getPluginBaseCode(kPeer, &gPeerCode);
#endif
  record->registerCallback(ADCB_HANDLECOMMAND, ad::Callback<Command>(), AD_MODE_ACTIVE, 200, nullptr);
  record->registerCallback(ADCB_TAKEDOWN, ad::Callback<Quiet>(), AD_MODE_ACTIVE, 200, nullptr);
  record->registerCallback(ADCB_DEACTIVATE, ad::Callback<Deactivate>(), AD_MODE_ACTIVE, 200, nullptr);
  return 0;
}

#if defined(PROBE_PEER)
int16_t gDormantId = 0;

int32_t Hook(ProbeCommand* c) {
  ad::adaddendix_2530(&c->resFile);
  if (c->argument == 0 || c->argument == AD_MODE_ACTIVE)
    c->value = ad::adaddendix_2512(gFirstCode + 5, 0, c->argument, 200, gDormantId);
  return 0;
}

int32_t Dormant(ProbeCommand* c) {
  c->value = 55;
  return 0;
}

template <int K>
int32_t PeerFunction(int32_t x) {
  return x * 10 + K;
}
#endif

[[maybe_unused]] int32_t AddHooks(adaddadhooksrec* record) {
#if defined(PROBE_PEER)
  if (int32_t r = record->reserveCallbackCodes(10, &gFirstCode)) return r;
  // The host's setup record outlives setup; add-hooks may run first.
  if (gHost) {
    gHost->registerCallback(gFirstCode + 4, ad::Callback<Hook>(), AD_MODE_ACTIVE, 200, nullptr);
    gHost->registerCallback(gFirstCode + 5, ad::Callback<Dormant>(), 0, 200, &gDormantId);
  }
  int32_t group = 0;
  if (int32_t r = record->reserveGroupIds(1, &group)) return r;
  Handle h = gPublished = NewHandle(Size(5 * sizeof(ADWord)));
  if (!h) return ADERR_FAIL;
  auto* w = reinterpret_cast<ADWord*>(*h);
  w[0] = reinterpret_cast<ADWord>(&PeerFunction<0>);
  w[1] = reinterpret_cast<ADWord>(&PeerFunction<1>);
  w[2] = reinterpret_cast<ADWord>(&PeerFunction<2>);
  w[3] = reinterpret_cast<ADWord>(&PeerFunction<3>);
  w[4] = reinterpret_cast<ADWord>(&PeerFunction<4>);
  return record->publishGroup(group, reinterpret_cast<ADWord**>(h), 5, 0);
#else
  (void)record;
  return 0;
#endif
}

int32_t Activate(adactivaterec* a) {
  if (!(a->accept(kId, 0, PROBE_MAJOR, AD_ACTIVATE_VERSION, 0) & 0xFF)) return ADERR_FAIL;
  a->hostCall20(200);
  a->registerSetupCallback(ad::Callback<Setup>(), AD_MODE_ACTIVE, 200, 0);
#if !defined(PROBE_COMPONENT)
  a->registerAddHooksCallback(ad::Callback<AddHooks>(), AD_MODE_ACTIVE, 200, 0);
#endif
  myadresfnum = *a->resFileRef;
  return 0;
}

[[maybe_unused]] int32_t VersionCheck(vflinforec*, RCVersCheckRec* answer) {
  *answer = {kId, 0x06508000u, ADERR_RCSTATUS};
  return 0;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t ADActivateCallback(void* record) {
#if defined(PROBE_COMPONENT)
  auto* c = static_cast<adcomponentrec*>(record);
  if (c->protocol != AD_COMPONENT_PROTOCOL) return ADERR_FAIL;
  c->activate = Activate;
  c->versionCheck = VersionCheck;
  return 0;
#else
  return Activate(static_cast<adactivaterec*>(record));
#endif
}
