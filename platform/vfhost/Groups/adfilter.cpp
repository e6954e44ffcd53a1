// The filter group.
#include <algorithm>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "vfhost/HostFn.h"
#include "vfhost/Filters.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"

// Recorded only, for now: nothing runs the export it names.
VF_HOSTFN(adfilter, 738)(Handle format, int16_t scope, int32_t box) {
  if (!format || !*format || GetHandleSize(format) < 2 || (scope != 1 && scope != 2)) return int32_t(paramErr);
  int16_t number = 0;
  std::memcpy(&number, *format, 2);
  vfhost::model().filterExports.push_back({number, scope, box});
  return 0;
}

namespace {

int32_t Offer(std::vector<vfhost::FileTypeOffer>& list, OSType creator, OSType type, const unsigned char* name,
              int32_t flags, const std::set<OSType>& refused) {
  vfhost::Plugin* p = vfhost::host().caller();
  vfhost::FileTypeOffer o;
  o.plugin = p ? p->name : std::string();
  o.type = type;
  o.creator = creator;
  if (name) o.name.assign(reinterpret_cast<const char*>(name) + 1, name[0]);
  o.flags = flags;
  o.accepted = !vfhost::filters().refuse.count(type) && !refused.count(type);
  list.push_back(o);
  return o.accepted ? 1 : 0;
}

}  // namespace

VF_HOSTFN(adfilter, 732)(OSType type, const unsigned char* name, int32_t flags) {
  return Offer(vfhost::filters().imports, 0, type, name, flags, vfhost::filters().refuseImport);
}

VF_HOSTFN(adfilter, 736)(OSType type, const unsigned char* name, int32_t kind) {
  static const std::set<OSType> none;
  return Offer(vfhost::filters().pictureTypes, 0, type, name, kind, none);
}

VF_HOSTFN(adfilter, 733)(OSType creator, OSType type, const unsigned char* name, int32_t flags) {
  return Offer(vfhost::filters().exports, creator, type, name, flags, vfhost::filters().refuseExport);
}

VF_HOSTFN(adfilter, 734)(OSType type, const unsigned char* suffix, int32_t offset, const unsigned char* signature) {
  if (!suffix) return int32_t(paramErr);
  vfhost::Plugin* p = vfhost::host().caller();
  vfhost::TypeSignature s;
  s.plugin = p ? p->name : std::string();
  s.type = type;
  s.suffix.assign(reinterpret_cast<const char*>(suffix) + 1, suffix[0]);
  s.offset = signature ? offset : -1;
  if (signature && offset >= 0) s.signature.assign(reinterpret_cast<const char*>(signature) + 1, signature[0]);
  else s.offset = -1;
  vfhost::filters().signatures.push_back(s);
  vfhost::menus().suffixes[type] = s.suffix;
  return 0;
}

// The buffer stands for the file: a short read answers eofErr as FSRead
// does.
VF_HOSTFN(adfilter, 744)(int16_t, int32_t* count, void* buffer) {
  if (!count || *count < 0 || (*count && !buffer)) return int32_t(paramErr);
  auto& f = vfhost::filters();
  size_t left = f.ioInput.size() - std::min(f.ioInputAt, f.ioInput.size());
  size_t n = std::min(left, size_t(*count));
  if (n) std::memcpy(buffer, f.ioInput.data() + f.ioInputAt, n);
  f.ioInputAt += n;
  bool shortRead = n < size_t(*count);
  *count = int32_t(n);
  return shortRead ? int32_t(eofErr) : 0;
}

VF_HOSTFN(adfilter, 745)(int16_t, const void* bytes, int32_t* count) {
  if (!count || *count < 0 || (*count && !bytes)) return int32_t(paramErr);
  vfhost::filters().ioOutput.append(static_cast<const char*>(bytes), size_t(*count));
  return 0;
}
