// Implementing a host function declared in glue/HostFunctions/<group>.def:
//
//   VF_HOSTFN(addoc, 507)(int16_t* docNumber) { ... }
//
// in platform/vfhost/Groups/<group>.cpp, and one of single.def:
//
//   VF_SINGLEFN(5127)(int16_t script) { ... }
//
// in platform/vfhost/Groups/single.cpp. The parameters must be the
// declared ones. A declared function without an implementation traps.
#pragma once

#include <type_traits>

#include "glue/HostFunctions.h"
#include "vfhost/Host.h"

namespace vfhost {

// Turns a host function definition into a typed static function that registers itself. Each macro
// declares the function with the glue's type for its number, hands its address to
// RegisterImplementation while statics are initialized, and ends on an open signature that the
// parameter list and body complete.
template <ad::GroupRow G, int Id>
using FnOf = std::remove_pointer_t<typename ad::HostFn<G, Id>::Type>;
template <int Id>
using SingleFnOf = std::remove_pointer_t<typename ad::SingleFn<Id>::Type>;

// Left undefined so that a declared type other than a plain function pointer fails to compile.
template <class F>
struct ResultOfFn;
template <class R, class... A>
struct ResultOfFn<R (*)(A...)> {
  using Type = R;
};
template <ad::GroupRow G, int Id>
using ResultOf = typename ResultOfFn<typename ad::HostFn<G, Id>::Type>::Type;
template <int Id>
using SingleResultOf = typename ResultOfFn<typename ad::SingleFn<Id>::Type>::Type;

// Returns a value so that a namespace-scope static can be initialized by the call.
bool RegisterImplementation(ad::GroupRow g, int id, ADWord fn);

}  // namespace vfhost

// The declaration must come first: it fixes which function's address is registered. Differing
// parameters would define a separate overload and leave the registered one without a body.
#define VF_HOSTFN(g, id)                                                                        \
  static ::vfhost::FnOf<::ad::G_##g, id> vf_impl_##g##_##id;                                   \
  [[maybe_unused]] static const bool vf_reg_##g##_##id =                                       \
      ::vfhost::RegisterImplementation(::ad::G_##g, id, reinterpret_cast<ADWord>(&vf_impl_##g##_##id)); \
  static ::vfhost::ResultOf<::ad::G_##g, id> vf_impl_##g##_##id

// The number is pasted into both names, so 5127 gives vf_impl_single_5127 and vf_reg_single_5127.
#define VF_SINGLEFN(id)                                                                         \
  static ::vfhost::SingleFnOf<id> vf_impl_single_##id;                                          \
  [[maybe_unused]] static const bool vf_reg_single_##id =                                       \
      ::vfhost::RegisterImplementation(::vfhost::kSingle, id, reinterpret_cast<ADWord>(&vf_impl_single_##id)); \
  static ::vfhost::SingleResultOf<id> vf_impl_single_##id
