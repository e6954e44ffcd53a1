// The filter group.
#include <algorithm>
#include <cstring>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "glue/Records/Scripting.h"
#include "vfhost/HostFn.h"
#include "vfhost/Filters.h"
#include "vfhost/Menus.h"
#include "vfhost/Model.h"

namespace {

// The accepted export offers are the host's filter list (742, and the
// positions 738 and 741 name).
const vfhost::FileTypeOffer* FilterAt(int32_t index) {
  // Counts only accepted offers, from 0: if the first of three is refused, index 1 is the third.
  // The && keeps k from moving on a refused offer. The pointer leads into the list, so a later
  // offer that makes the list grow can invalidate it.
  int32_t k = 0;
  for (auto& o : vfhost::filters().exports)
    if (o.accepted && k++ == index) return &o;
  return nullptr;
}

// The filter and the file a handle's adfilterfilerec names.
bool FileOf(Handle file, const vfhost::FileTypeOffer** offer, std::string* path) {
  // The handle must hold the whole record, which is copied to a local before its fields are used.
  // Positions in it count from 1, while FilterAt counts from 0.
  if (!file || !*file || GetHandleSize(file) < Size(sizeof(adfilterfilerec))) return false;
  adfilterfilerec r;
  std::memcpy(&r, *file, sizeof r);
  *offer = FilterAt(r.position - 1);
  if (!*offer || r.name[0] > 63) return false;
  FSSpec spec;
  OSErr e = FSMakeFSSpec(r.vRefNum, r.dirID, r.name, &spec);
  // A file that does not exist yet is accepted, since an export may be about to create it;
  // FSMakeFSSpec fills in the spec in that case too.
  if (e && e != fnfErr) return false;
  *path = cl::PosixPath(spec);
  return !path->empty();
}

}  // namespace

// Recorded; a handle that holds a whole adfilterfilerec also runs the
// export of the selection or the story through that filter.
VF_HOSTFN(adfilter, 738)(Handle format, int16_t scope, int32_t box) {
  // Two bytes are enough for the filter number alone. Scope 1 is the selection, scope 2 the whole
  // story.
  if (!format || !*format || GetHandleSize(format) < 2 || (scope != 1 && scope != 2)) return int32_t(paramErr);
  int16_t number = 0;
  std::memcpy(&number, *format, 2);
  // Recorded before the file and the box are looked at, so a call that fails below is in the
  // record too. A handle too short for the whole adfilterfilerec ends with 0 after this.
  vfhost::model().filterExports.push_back({number, scope, box});
  if (GetHandleSize(format) < Size(sizeof(adfilterfilerec))) return 0;
  const vfhost::FileTypeOffer* offer = nullptr;
  std::string path;
  vfhost::Box* b = vfhost::model().box(box);
  if (!FileOf(format, &offer, &path) || !b || !b->story) return int32_t(paramErr);
  const vfhost::Story& s = *b->story;
  // Scope 2 runs from 0 to the byte length of the story's text handle.
  int32_t start = scope == 1 ? s.selStart : 0;
  int32_t end = scope == 1 ? s.selEnd : int32_t(GetHandleSize(s.text));
  return vfhost::ExportStory(box, start, end, offer->type, offer->creator, path).result;
}

VF_HOSTFN(adfilter, 741)(Handle file, int32_t flags) {
  if (!file || !*file || GetHandleSize(file) < 2) return int32_t(paramErr);
  int16_t position = 0;
  std::memcpy(&position, *file, 2);
  // As in 738 the call is recorded first, but here a handle without the whole record then answers
  // paramErr, because FileOf refuses it.
  vfhost::model().filterImports.push_back({position, flags});
  const vfhost::FileTypeOffer* offer = nullptr;
  std::string path;
  if (!FileOf(file, &offer, &path)) return int32_t(paramErr);
  vfhost::ImportOptions o;
  o.readflags = flags;
  o.plugin = offer->plugin;
  return vfhost::ImportFile(path, o).result;
}

// The index counts from 0, so index 0 here is position 1 in an adfilterfilerec. An answer of 0
// past the last filter ends a caller's walk, and lists other than 2 answer 0 at once. Null outputs
// are skipped.
VF_HOSTFN(adfilter, 742)(int16_t list, int16_t index, OSType* fileType, OSType* creator, uint8_t* name, int32_t* flags) {
  const vfhost::FileTypeOffer* o = list == 2 && index >= 0 ? FilterAt(index) : nullptr;
  if (!o) return 0;
  if (fileType) *fileType = o->type;
  if (creator) *creator = o->creator;
  if (flags) *flags = o->flags;
  if (name) {
    // The name is cut to 63 characters, so the caller's buffer needs 64 bytes with the length
    // byte.
    size_t n = std::min<size_t>(o->name.size(), 63);
    name[0] = uint8_t(n);
    std::memcpy(name + 1, o->name.data(), n);
  }
  return 1;
}

namespace {

// A refused offer is stored as well, marked as not accepted, and the plug-in gets 0. A type is
// refused by the general set or by the one passed for this list. The name arrives as a Pascal
// string and may be null, which leaves it empty.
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
  // Picture types have no refusal set of their own, so only the general one applies.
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
  // A signature counts only together with an offset of 0 or more. In other cases the offset is -1
  // and the signature stays empty, leaving the suffix alone.
  s.offset = signature ? offset : -1;
  if (signature && offset >= 0) s.signature.assign(reinterpret_cast<const char*>(signature) + 1, signature[0]);
  else s.offset = -1;
  vfhost::filters().signatures.push_back(s);
  // One suffix is kept per type here, so a later call for the same type replaces it, while the
  // signature list above keeps both.
  vfhost::menus().suffixes[type] = s.suffix;
  return 0;
}

// The buffer stands for the file: a short read answers eofErr as FSRead
// does.
VF_HOSTFN(adfilter, 744)(int16_t, int32_t* count, void* buffer) {
  if (!count || *count < 0 || (*count && !buffer)) return int32_t(paramErr);
  auto& f = vfhost::filters();
  // The min keeps the subtraction from wrapping when the position lies past the end of the input.
  size_t left = f.ioInput.size() - std::min(f.ioInputAt, f.ioInput.size());
  size_t n = std::min(left, size_t(*count));
  if (n) std::memcpy(buffer, f.ioInput.data() + f.ioInputAt, n);
  f.ioInputAt += n;
  // Worked out before the count is overwritten with the bytes delivered. With 10 bytes left,
  // asking for 16 gives a count of 10 and eofErr, while asking for 10 gives 0.
  bool shortRead = n < size_t(*count);
  *count = int32_t(n);
  return shortRead ? int32_t(eofErr) : 0;
}

// The bytes are added to the end of the output and the count is left as it came, meaning that all
// were taken.
VF_HOSTFN(adfilter, 745)(int16_t, const void* bytes, int32_t* count) {
  if (!count || *count < 0 || (*count && !bytes)) return int32_t(paramErr);
  vfhost::filters().ioOutput.append(static_cast<const char*>(bytes), size_t(*count));
  return 0;
}
