// The callback functions of the add-ins group.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "carbonlite/TextUtils.h"

#include "vfhost/HostFn.h"

namespace {
vfhost::Plugin* ByRef(int32_t ref) {
  auto& ps = vfhost::host().plugins();
  return ref >= 1 && size_t(ref) <= ps.size() ? ps[size_t(ref) - 1].get() : nullptr;
}
}  // namespace

VF_HOSTFN(adaddendix, 2501)(int32_t, int32_t code, void* record, int32_t, int32_t) {
  return vfhost::host().fire(code, record);
}

// Nonzero when the plug-in is absent (-50) or does not handle the code (1):
// a caller that tests the answer must not take silence for one.
VF_HOSTFN(adaddendix, 2502)(uint32_t pluginId, int32_t code, void* record, int32_t, int32_t) {
  for (auto& p : vfhost::host().plugins()) {
    if (p->id != pluginId) continue;
    bool handles = std::any_of(p->registrations.begin(), p->registrations.end(), [&](const vfhost::Registration& r) {
      return r.code == code && r.mode == AD_MODE_ACTIVE;
    });
    return handles ? vfhost::host().fire(code, record, vfhost::Fire::All, p.get()) : 1;
  }
  return int32_t(paramErr);
}

VF_HOSTFN(adaddendix, 2504)(int32_t code, int32_t pluginRef, int32_t mode, int32_t) {
  vfhost::Plugin* p = ByRef(pluginRef);
  if (!p) return int32_t(paramErr);
  for (auto& r : p->registrations)
    if (r.code == code) r.mode = mode;
  return 0;
}

VF_HOSTFN(adaddendix, 2506)(int32_t code, int32_t flag) {
  vfhost::host().caller()->codeSwitches[code] = flag;
  return 0;
}

VF_HOSTFN(adaddendix, 2512)(int32_t code, int32_t, int32_t mode, int32_t, int16_t registrationId) {
  for (auto& r : vfhost::host().caller()->registrations)
    if (r.code == code && r.id == registrationId) {
      r.mode = mode;
      return 0;
    }
  return int32_t(paramErr);
}

VF_HOSTFN(adaddendix, 2516)(uint32_t pluginId) {
  auto& ps = vfhost::host().plugins();
  for (size_t i = 0; i < ps.size(); ++i)
    if (ps[i]->id == pluginId) return int32_t(i + 1);
  return 0;
}

VF_HOSTFN(adaddendix, 2530)(int16_t* resFile) {
  *resFile = vfhost::host().caller()->resFile;
  return 0;
}

// Rebuilt at every call: the host's entry, then the plug-ins in load order
// (so at their 2516 references), then an entry with a null name.
VF_HOSTFN(adaddendix, 2537)(adpluginentry** list) {
  static std::vector<std::array<uint8_t, 256>> names;
  static std::vector<adpluginentry> entries;
  auto& ps = vfhost::host().plugins();
  names.assign(ps.size() + 1, {});
  entries.assign(ps.size() + 2, adpluginentry{});
  cl::PSet(names[0].data(), "VarloFolian");
  for (size_t i = 0; i < ps.size(); ++i) {
    const vfhost::Plugin& p = *ps[i];
    cl::PSet(names[i + 1].data(), p.name);
    bool runs = (p.fake && !p.listedInactive) || (!p.accepts.empty() && (p.accepts.back().answer & 0xFF) != 0);
    entries[i + 1].flags = runs ? 0x01 : 0;
  }
  for (size_t i = 0; i < names.size(); ++i) entries[i].name = names[i].data();
  *list = entries.data();
  return 0;
}
