// The single host functions (glue/HostFunctions/single.def), each written
// as VF_SINGLEFN(<id>)(<parameters>) { ... }. None is implemented yet: a
// declared one without an implementation traps when called.
#include "vfhost/HostFn.h"
