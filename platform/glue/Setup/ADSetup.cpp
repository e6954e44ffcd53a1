/*
 * Keeps a copy of the host's setup record and uses it to fill one table of host functions for each
 * group. initsetuprecord has to succeed first, because the fillers call through adsetupptr, which
 * is null until then. Groups.def is expanded several times under different AD_GROUP bodies, so the
 * table pointers, the fillers, TableOf and the steps of FillGroups share one set of rows in one
 * order.
 */
#include "glue/ADSetup.h"

#include <cstring>

#include "glue/ADGroupChecks.h"

#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) ADWord** name##_funchndl = nullptr;
#include "glue/Groups.def"
#undef AD_GROUP

adsetuprec adsetupvar;
adsetuprec* adsetupptr = nullptr;
int16_t myadresfnum = 0;

int32_t initsetuprecord(const adsetuprec* record, int32_t major, int32_t revision, uint32_t version) {
  // Equality on all three; after a mismatch adsetupvar and adsetupptr keep what they held.
  if (major != ad::kInterfaceMajor || revision != ad::kRevision || version != AD_SETUP_VERSION)
    return ADERR_VERSION;
  // The copy lets the caller's record go away after the call.
  std::memcpy(&adsetupvar, record, sizeof adsetupvar);
  adsetupptr = &adsetupvar;
  return 0;
}

namespace {

// The one filler: the magic word, then the group's ids, n + 1 words in all.
template <ad::GroupRow Row>
int32_t Fill(ADWord*** table) {
  constexpr const ad::IdList& l = ad::kLists<ad::kRevision>.list[size_t(Row)];
  static_assert(l.present, "this revision does not request the group");
  uint32_t request[l.n + 1];
  request[0] = AD_FUNCGROUP_MAGIC;
  // Id k goes to word k + 1, so a group with n = 0 still sends one word.
  for (int k = 0; k < l.n; ++k) request[k + 1] = l.id[k];
  return adsetupptr->getFunctionGroup(ad::CodeOf(ad::kRevision, Row), table, request, l.n + 1);
}

// Groups a revision does not request have no filler to call.
template <ad::GroupRow Row>
constexpr bool Requested() {
  return ad::kLists<ad::kRevision>.list[size_t(Row)].present;
}

}  // namespace

#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) \
  int32_t setup_##name##_group(ADWord*** table) {                        \
    if constexpr (Requested<ad::G_##name>())                             \
      return Fill<ad::G_##name>(table);                                  \
    else                                                                 \
      return ADERR_FAIL;                                                 \
  }
#include "glue/Groups.def"
#undef AD_GROUP

namespace ad {

ADWord*** TableOf(GroupRow row) {
  switch (row) {
#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) \
  case G_##name: return &name##_funchndl;
#include "glue/Groups.def"
#undef AD_GROUP
    default: return nullptr;
  }
}

void ForgetGroups() {
#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) name##_funchndl = nullptr;
#include "glue/Groups.def"
#undef AD_GROUP
}

int32_t FillGroups(int count) {
  using Filler = int32_t (*)(ADWord***);
  struct Step {
    GroupRow row;
    Filler fill;
    bool requested;
  };
  static constexpr Step kSteps[] = {
#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) \
  {G_##name, setup_##name##_group, Requested<G_##name>()},
#include "glue/Groups.def"
#undef AD_GROUP
  };
  int done = 0;
  for (const Step& s : kSteps) {
    if (!s.requested) continue;
    // Only requested groups count: with count 95, done is 95 at the 96th such group and the loop
    // ends before its fill.
    if (done++ == count) break;
    if (int32_t r = s.fill(TableOf(s.row))) return r;
  }
  return 0;
}

}  // namespace ad
