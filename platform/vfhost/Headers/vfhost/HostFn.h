// Implementing a host function declared in glue/HostFunctions/<group>.def:
//
//   VF_HOSTFN(addoc, 507)(int16_t* docNumber) { ... }
//
// in platform/vfhost/Groups/<group>.cpp. The parameters must be the
// declared ones. A declared function without an implementation traps.
#pragma once

#include <type_traits>

#include "glue/HostFunctions.h"
#include "vfhost/Host.h"

namespace vfhost {

template <ad::GroupRow G, int Id>
using FnOf = std::remove_pointer_t<typename ad::HostFn<G, Id>::Type>;

template <class F>
struct ResultOfFn;
template <class R, class... A>
struct ResultOfFn<R (*)(A...)> {
  using Type = R;
};
template <ad::GroupRow G, int Id>
using ResultOf = typename ResultOfFn<typename ad::HostFn<G, Id>::Type>::Type;

bool RegisterImplementation(ad::GroupRow g, int id, ADWord fn);

}  // namespace vfhost

#define VF_HOSTFN(g, id)                                                                        \
  static ::vfhost::FnOf<::ad::G_##g, id> vf_impl_##g##_##id;                                   \
  [[maybe_unused]] static const bool vf_reg_##g##_##id =                                       \
      ::vfhost::RegisterImplementation(::ad::G_##g, id, reinterpret_cast<ADWord>(&vf_impl_##g##_##id)); \
  static ::vfhost::ResultOf<::ad::G_##g, id> vf_impl_##g##_##id
