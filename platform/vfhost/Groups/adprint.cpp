// The print group's settings records and print ranges, the host's scratch
// string and error values, the extended error and I/O groups, tab requests,
// hidden text, text specifications, content slugs and the record swap by
// template.
#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

// Stores a copy of the handle's bytes as a further entry, so the caller's handle is neither kept
// nor changed and earlier ranges remain.
VF_HOSTFN(adprint, 2938)(Handle range) {
  if (!range || !*range) return int32_t(paramErr);
  model().printRanges.emplace_back(*range, size_t(GetHandleSize(range)));
  return 0;
}

// No length is passed: the copy is as long as the layout's printVars, and the caller's block must
// have room for all of it.
VF_HOSTFN(adprint, 3086)(int32_t docRef, void* vars) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l || !vars) return int32_t(paramErr);
  std::memcpy(vars, l->printVars.data(), l->printVars.size());
  return 0;
}

// The model's own settings, apart from those a layout carries in 3086. The same size rule holds
// for the caller's block.
VF_HOSTFN(adprint, 3088)(void* vars) {
  if (!vars) return int32_t(paramErr);
  std::memcpy(vars, model().printVars.data(), model().printVars.size());
  return 0;
}

// Replaces the whole block that 3088 hands out, so a caller who wants to change one value fetches
// first, edits and then stores.
VF_HOSTFN(adprint, 3089)(const void* vars) {
  if (!vars) return int32_t(paramErr);
  std::memcpy(model().printVars.data(), vars, model().printVars.size());
  return 0;
}

VF_HOSTFN(adprint, 3765)(uint8_t* separators) {
  separators[0] = model().pageSeparators[0];
  separators[1] = model().pageSeparators[1];
  return 0;
}

// Every call hands out the same 256 static bytes. Text left there lasts only until the next user
// writes, and the caller must not free it.
VF_HOSTFN(adapplication, 144)(uint8_t** scratch) {
  static uint8_t text[256];
  *scratch = text;
  return 0;
}

// The host's error values are negative (1121 writes -1 for a page name it
// does not know).
VF_HOSTFN(aderror, 635)(int32_t value) { return value < 0 ? 1 : 0; }

// Holds one code, so the latest call wins. 2442 reads it without clearing it.
VF_HOSTFN(adxerr, 4393)(int32_t code, int32_t) {
  model().extendedError = code;
  return 0;
}

VF_HOSTFN(adxerr, 2442)() { return model().extendedError; }

// Reports are collected in order in a list of their own; the code that 2442 returns is not
// touched.
VF_HOSTFN(adxerr, 2443)(int32_t code) {
  model().extendedErrorReports.push_back(code);
  return 0;
}

namespace {
// The file's reference number is the first two bytes of the handle, in the host's order. The
// result 0 means no usable file, which the three adxio calls below turn into paramErr.
int16_t RefOf(Handle file) {
  // A null handle stands for the picture the host is reading.
  if (!file) return vfhost::model().pictureBeingRead;
  if (!*file || GetHandleSize(file) < Size(sizeof(int16_t))) return 0;
  int16_t ref = 0;
  std::memcpy(&ref, *file, sizeof ref);
  return ref;
}
}  // namespace

// As with FSRead itself, count goes in as the bytes wanted and comes back as the bytes read.
VF_HOSTFN(adxio, 4094)(Handle file, int32_t* count, void* buffer) {
  int16_t ref = RefOf(file);
  if (!ref || !count) return int32_t(paramErr);
  return FSRead(ref, count, buffer);
}

VF_HOSTFN(adxio, 4095)(Handle file, int16_t mode, int32_t position) {
  int16_t ref = RefOf(file);
  if (!ref) return int32_t(paramErr);
  return SetFPos(ref, mode, position);
}

VF_HOSTFN(adxio, 4096)(Handle file, int32_t* position) {
  int16_t ref = RefOf(file);
  if (!ref || !position) return int32_t(paramErr);
  return GetFPos(ref, position);
}

// The code is noted in the model as well as passed on, so the list shows the requests in call
// order.
VF_HOSTFN(adwap, 2054)(ADWord dialog, int32_t code, ADWord refcon, int32_t, int32_t, int32_t) {
  model().addTabRequests.push_back(code);
  vfhost::dialogs().addToPaneSet(dialog, code, refcon);
  return 0;
}

// Visible characters are those of character sets with runkind 0.
VF_HOSTFN(adhidden, 930)(Handle text, int32_t offset, void*, void*) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l) return -1;
  int32_t n = GetHandleSize(s->text);
  // Searches backwards from the character before offset, for the nearest visible one. An offset
  // past the end is pulled back: with 5 characters, offset 9 starts at 4. Offset 0 starts at -1,
  // so the loop does not run and the result is -1.
  for (int32_t at = std::min(offset, n) - 1; at >= 0; --at) {
    // A character whose set is negative or outside the layout's list counts as not visible and is
    // passed over.
    int32_t set = vfhost::Model::charSetAt(*s, at);
    if (set >= 0 && size_t(set) < l->charSets.size() && l->charSets[size_t(set)].runkind == 0) return at;
  }
  return -1;
}

VF_HOSTFN(adtext, 1987)(Handle formats, Handle* specs) {
  vfhost::Layout* l = model().layoutOfFormats(formats);
  if (!l || !specs) return int32_t(paramErr);
  // Made empty on the first request and kept in the layout. Later calls hand out the same handle,
  // so it is not the caller's to dispose of.
  if (!l->textSpecs) l->textSpecs = NewHandle(0);
  *specs = l->textSpecs;
  return 0;
}

VF_HOSTFN(adbox, 4841)(int32_t box, void* content) {
  vfhost::Box* b = model().box(box);
  if (!b) return 0;
  // A picture box's content is named by the box itself; its slugs are the
  // box's first collection.
  if (b->kind == vfhost::BoxKind::Picture && content == reinterpret_cast<void*>(intptr_t(box))) return b->slugs;
  // A new pair of box and content starts at 0 and gets its collection here. The same pair gives
  // the same collection from then on.
  int32_t& c = model().contentSlugs[{box, content}];
  if (!c) c = model().newCollection();
  return c;
}

// The template is a list of 4-byte entries, a width and a count, both big-endian. The entry 00 02
// 00 03 reverses three two-byte values in place and moves on 6 bytes. Running it twice over the
// same block restores the bytes.
VF_HOSTFN(adbox, 233)(void* data, int16_t templateId, int32_t length, int32_t) {
  if (!data || length < 0) return int32_t(paramErr);
  Handle t = GetResource(FourCC("SWAP"), templateId);
  if (!t || !*t) return int32_t(resNotFound);
  auto* p = static_cast<uint8_t*>(data);
  const auto* d = reinterpret_cast<const uint8_t*>(*t);
  // Bytes that do not fill an entry are left out: a template of 10 bytes is read as 8.
  size_t n = size_t(GetHandleSize(t)) / 4 * 4, at = 0;
  for (size_t k = 0; k < n; k += 4) {
    int width = d[k] << 8 | d[k + 1], count = d[k + 2] << 8 | d[k + 3];
    // Checked as each entry is reached, so values under earlier entries are already swapped when a
    // bad width ends the call.
    if (width != 1 && width != 2 && width != 4) return int32_t(paramErr);
    for (int i = 0; i < count; ++i) {
      if (at + size_t(width) > size_t(length)) return 0;  // nothing past the block
      // Works inwards from both ends. Width 1 swaps nothing but still moves past its byte.
      for (int a = 0, b = width - 1; a < b; ++a, --b) std::swap(p[at + size_t(a)], p[at + size_t(b)]);
      at += size_t(width);
    }
  }
  return 0;
}

VF_HOSTFN(adwap, 2066)(ADWord* panes) {
  if (!panes) return int32_t(paramErr);
  *panes = vfhost::dialogs().newPaneSet();
  return 0;
}

// Pending updates of a window are drawn at once; the log records the call.
VF_HOSTFN(adwap, 2072)(WindowRef) { return 0; }

VF_HOSTFN(adhidden, 931)(Handle text, int32_t offset) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l) return -1;
  const int32_t n = GetHandleSize(s->text);
  // The forward partner of 930. The character at offset itself is not considered, and a negative
  // offset starts at 0 at the lowest.
  for (int32_t at = std::max(offset + 1, 0); at < n; ++at) {
    int32_t set = vfhost::Model::charSetAt(*s, at);
    if (set >= 0 && size_t(set) < l->charSets.size() && l->charSets[size_t(set)].runkind == 0) return at;
  }
  return -1;
}

VF_HOSTFN(adprint, 1462)(int16_t* value) {
  if (!value) return int32_t(paramErr);
  *value = model().printValue1462;
  return 0;
}

namespace {
// The cmyk flag both picks the kind of colour accepted and sets how much is copied: four
// components (8 bytes) or three (6 bytes). A known name of the other kind gives 0, like an unknown
// one. Either output may be null when the caller does not want it.
uint8_t CustomValues(const uint8_t* name, uint16_t* components, uint8_t* hostName, bool cmyk) {
  if (!name) return 0;
  auto it = model().customColors.find(std::string(cl::PView(name)));
  if (it == model().customColors.end() || it->second.cmyk != cmyk) return 0;
  if (components) std::memcpy(components, it->second.components, (cmyk ? 4 : 3) * sizeof(uint16_t));
  // A colour with no host name of its own is reported under the name it was asked for.
  if (hostName) cl::PSet(hostName, it->second.hostName.empty() ? std::string(cl::PView(name)) : it->second.hostName);
  return 1;
}
}  // namespace

VF_HOSTFN(adprint, 5012)(const uint8_t* name, uint16_t* components, uint8_t* hostName, int32_t) {
  return CustomValues(name, components, hostName, true);
}
VF_HOSTFN(adprint, 5013)(const uint8_t* name, uint16_t* components, uint8_t* hostName, int32_t) {
  return CustomValues(name, components, hostName, false);
}

VF_HOSTFN(adprint, 4015)(int32_t* word) {
  if (!word) return int32_t(paramErr);
  *word = model().printOptionWord;
  return 0;
}
// The word is replaced as a whole; a caller changing part of it starts from what 4015 returns.
VF_HOSTFN(adprint, 4016)(int32_t word) {
  model().printOptionWord = word;
  return 0;
}
