// The H&J group over the current document's sets, and the line style group.
#include <algorithm>
#include <cstring>

#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

namespace {

vfhost::Layout* Current() { return model().layoutByNumber(model().currentDocument); }

bool SameName(const uint8_t* a, const uint8_t* b) { return a[0] == b[0] && !std::memcmp(a + 1, b + 1, a[0]); }

// The set of a length-byte name (at most 63 characters count), or -1.
int Find(const vfhost::Layout& l, const uint8_t* name) {
  uint8_t key[64];
  key[0] = std::min<uint8_t>(name[0], 63);
  std::memcpy(key + 1, name + 1, key[0]);
  for (size_t i = 0; i < l.hjSets.size(); ++i)
    if (SameName(l.hjSets[i].name, key)) return int(i);
  return -1;
}

int32_t Get(int16_t set, hjrec* out) {
  vfhost::Layout* l = Current();
  if (!l || set < 0 || size_t(set) >= l->hjSets.size()) return int32_t(paramErr);
  *out = l->hjSets[size_t(set)];
  return 0;
}

}  // namespace

VF_HOSTFN(adhandj, 898)() {
  vfhost::Layout* l = Current();
  return l ? int32_t(l->hjSets.size()) : 0;
}

VF_HOSTFN(adhandj, 905)(int16_t set, hjrec* out, int32_t) { return Get(set, out); }
VF_HOSTFN(adhandj, 909)(int16_t set, hjrec* out, int32_t) { return Get(set, out); }

VF_HOSTFN(adhandj, 910)(const uint8_t* name, hjrec* out, int16_t* number) {
  vfhost::Layout* l = Current();
  int i = l && name ? Find(*l, name) : -1;
  if (i < 0) return 0;
  if (out) *out = l->hjSets[size_t(i)];
  if (number) *number = int16_t(i);
  return 1;
}

VF_HOSTFN(adhandj, 913)(int16_t* number, Handle record) {
  vfhost::Layout* l = Current();
  if (!l || !record || !*record || GetHandleSize(record) < Size(sizeof(hjrec))) return int32_t(paramErr);
  hjrec r;
  std::memcpy(&r, *record, sizeof r);
  r.name[0] = std::min<uint8_t>(r.name[0], 63);
  if (Find(*l, r.name) >= 0) return int32_t(paramErr);
  l->hjSets.push_back(r);
  *number = int16_t(l->hjSets.size() - 1);
  return 0;
}

VF_HOSTFN(adhandj, 2922)(const uint8_t* name, int32_t, int16_t* number, int32_t) {
  vfhost::Layout* l = Current();
  int i = l && name ? Find(*l, name) : -1;
  if (i < 0) return 0;
  *number = int16_t(i);
  return 1;
}

namespace {

void Fill(const vfhost::LineStyle& s, uint8_t* out) {
  std::memset(out, 0, 172);
  out[0] = uint8_t(std::min<size_t>(s.name.size(), 167));
  std::memcpy(out + 1, s.name.data(), out[0]);
  std::memcpy(out + 168, &s.number, 2);  // native, as every record in memory
  out[171] = s.byte171;
}

}  // namespace

VF_HOSTFN(adlandf, 448)(int16_t number, uint8_t* out, int32_t) {
  for (auto& s : model().lineStyles)
    if (s.number == number) {
      Fill(s, out);
      return 1;
    }
  return 0;
}

VF_HOSTFN(adlandf, 450)(const uint8_t* name, uint8_t* out, int32_t) {
  for (auto& s : model().lineStyles)
    if (name && s.name.size() == name[0] && !std::memcmp(s.name.data(), name + 1, name[0])) {
      Fill(s, out);
      return 1;
    }
  return 0;
}

VF_HOSTFN(adhandj, 922)(uint32_t method, int16_t value, int16_t value2, const uint8_t* name,
                        const uint32_t* languages01, const uint32_t* languages23, adhyphenationproc procedure) {
  vfhost::HyphenationMethod m;
  vfhost::Plugin* p = vfhost::host().caller();
  m.plugin = p ? p->name : std::string();
  m.id = method;
  m.value = value;
  m.value2 = value2;
  // The name lives in a 32-byte buffer: at most 31 characters count.
  if (name) m.name.assign(reinterpret_cast<const char*>(name) + 1, std::min<size_t>(name[0], 31));
  if (languages01) std::memcpy(m.languages, languages01, 8);
  if (languages23) std::memcpy(m.languages + 2, languages23, 8);
  m.procedure = procedure;
  model().hyphenationMethods.push_back(std::move(m));
  return 0;
}
