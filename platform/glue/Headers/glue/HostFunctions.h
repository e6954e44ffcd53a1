// Typed callers of the host functions: ad::<group>_<id>(...), one per id
// declared in HostFunctions/<group>.def, each calling through its slot in
// this revision's table. Calling an id the revision's list lacks does not
// compile.
//
// Adding a host function: declare it once in HostFunctions/<group>.def as
//   AD_HOSTFN(<id>, <result type>, (<parameters>))  // one-line role
// The glue's caller here and vfhost's slot, typed trap and logging are made
// from that line; vfhost implements it in platform/vfhost/Groups/<group>.cpp
// as VF_HOSTFN(<group>, <id>)(<parameters>) { ... }. Declared without an
// implementation it traps; not declared it cannot be called. Functions
// outside the groups go in HostFunctions/single.def: the plug-in fetches
// them with getHostFunctions, keeps the word and calls ad::CallSingle<id>;
// vfhost implements them in platform/vfhost/Groups/single.cpp as
// VF_SINGLEFN(<id>)(<parameters>) { ... }.
#pragma once

#include <utility>

#include "carbonlite/Files.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Quickdraw.h"
#include "glue/ADSetup.h"
#include "glue/Records/Color.h"
#include "glue/Records/Font.h"
#include "glue/Records/Text.h"
#include "glue/Records/Plugins.h"
#include "glue/Records/Hyphenation.h"
#include "glue/Records/StorageBlock.h"
#include "glue/Records/Print.h"
#include "glue/Records/ColorConversion.h"
#include "glue/Records/Guide.h"

namespace ad {

// The function type of a declared host function.
template <GroupRow G, int Id>
struct HostFn;
template <int Id>
struct SingleFn;


#define AD_CALLER_(g, id, R, params)                                             \
  template <>                                                                    \
  struct HostFn<G_##g, id> {                                                     \
    using Type = R(*) params;                                                    \
  };                                                                             \
  template <int Revision = kRevision, class... A>                                \
  inline R g##_##id(A&&... a) {                                                  \
    constexpr int k = SlotOf<G_##g, id, Revision>();                             \
    using Fn = HostFn<G_##g, id>::Type;                                          \
    return reinterpret_cast<Fn>((*::g##_funchndl)[k])(std::forward<A>(a)...);   \
  }

#define AD_HOSTFN_G(g, id, R, params) AD_CALLER_(g, id, R, params)
#include "glue/HostFunctionList.h"
#undef AD_HOSTFN_G

#define AD_HOSTFN(id, R, params) \
  template <>                    \
  struct SingleFn<id> {          \
    using Type = R(*) params;    \
  };
#include "glue/HostFunctions/single.def"
#undef AD_HOSTFN

// Calls a single host function through the word getHostFunctions filled.
template <int Id, class... A>
inline auto CallSingle(ADWord word, A&&... a) {
  return reinterpret_cast<typename SingleFn<Id>::Type>(word)(std::forward<A>(a)...);
}

}  // namespace ad
