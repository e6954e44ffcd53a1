// The glue's per-plug-in state and the setup road: the copy of the setup
// record, the 103 table variables and their fillers, and the wrapper that
// turns typed callbacks into the one form registrations take.
//
// The glue is a static library linked into each plug-in, so every plug-in
// has its own copy of every global here.
#pragma once

#include <cstdint>
#include <type_traits>

#include "glue/ADGroups.h"
#include "glue/ADRecords.h"

// The table variables: a handle of n + 1 pointer-sized words.
#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) extern ADWord** name##_funchndl;
#include "glue/Groups.def"
#undef AD_GROUP

extern adsetuprec adsetupvar;
extern adsetuprec* adsetupptr;
extern int16_t myadresfnum;

// 0 when the plug-in's constants are this glue's (then the record is
// copied), else ADERR_VERSION with nothing changed.
int32_t initsetuprecord(const adsetuprec* record, int32_t major, int32_t revision, uint32_t version);

// One filler per group: the host's result unchanged.
#define AD_GROUP(row, name, code, rev, n, ids, n181, r181, n186, r186) \
  int32_t setup_##name##_group(ADWord*** table);
#include "glue/Groups.def"
#undef AD_GROUP

namespace ad {

// Fills the first `count` groups this revision requests, in order, stopping
// at the first failure: 0, or the failing filler's result.
int32_t FillGroups(int count = kGroupCount);

// The table variable of a group.
ADWord*** TableOf(GroupRow row);

// Every table variable empty again, as before the first setup: for an
// activation after a deactivation in the same process, whose host gave
// the last setup's tables back (code that asks whether a group is there
// before setup must not reach them).
void ForgetGroups();

namespace detail {
template <class F>
struct CallbackTraits;
template <class Rec>
struct CallbackTraits<int32_t (*)(Rec*)> {
  using Record = Rec;
};
}  // namespace detail

// Wraps int32_t f(Rec*) into the uniform ADCallback, so that registrations
// never cast a function pointer.
template <auto F>
ADCallback Callback() {
  using Rec = typename detail::CallbackTraits<decltype(+F)>::Record;
  return [](void* record) -> int32_t { return F(static_cast<Rec*>(record)); };
}

}  // namespace ad
