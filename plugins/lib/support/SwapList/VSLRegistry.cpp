// Start and end of the library, the registry of named descriptions and the
// entry points.
#include <algorithm>
#include <cstring>

#include "VSLState.h"
#include "support/VAssoc.h"
#include "support/VMem.h"
#include "support/VStr.h"

namespace vsl {

// Keeps a list of name and description pairs and runs conversions through one global state.
// VSLInit comes first, because it allocates the two stacks and the list; VSLAddSwap then fills the
// list. VSLSwap and VSLSwapImmediate point the state at the caller's buffer, hand a description to
// the walker and report through `end` where the position stopped, on failure too. Details of a
// failure stay in the state for VSLGetErrorInfo. Since all of this shares g, two conversions must
// not overlap.
State g;

namespace {

// The view points into the string's block, past its length byte, so it holds only until that block
// moves or is freed.
std::string_view View(VStr s) {
  return {*s + 1, size_t(static_cast<unsigned char>(**s))};
}

VAssoc* Entry(VCltItem item) { return reinterpret_cast<VAssoc*>(*reinterpret_cast<Handle>(item)); }

VStr Description(const VAssoc* e) { return reinterpret_cast<VStr>(e->data); }

void ReleaseEntry(Handle entry) {
  VStr d = Description(reinterpret_cast<VAssoc*>(*entry));
  if (d) VStrDispose(&d);
  VAssocDealloc(&entry);
}

int16_t AddEntry(const char* name, const char* description) {
  Handle entry = nullptr;
  if (int16_t r = VAssocAlloc(&entry)) return r;
  VStr d = nullptr;
  int16_t r = VStrSetFromCStr(&reinterpret_cast<VAssoc*>(*entry)->key, name);
  if (!r) r = VStrInit(&d);
  if (!r) {
    // Stored before the text is copied, so that a failed copy leaves ReleaseEntry a description to
    // dispose of.
    reinterpret_cast<VAssoc*>(*entry)->data = reinterpret_cast<uintptr_t>(d);
    r = VStrSetFromCStr(&d, description);
  }
  if (!r) r = VCltInsertItem(&g.registry, 0xFFFFFFFF, reinterpret_cast<VCltItem>(entry));
  if (r) ReleaseEntry(entry);
  return r;
}

// Starts an outermost conversion of `length` bytes at `data`.
void Begin(void* data, size_t length, vsl_ConvertID direction) {
  g.data = static_cast<uint8_t*>(data);
  // A null buffer counts as empty, so the bounds checks find no bytes left.
  g.length = data ? length : 0;
  g.pos = 0;
  g.direction = direction;
}

void End(void** end) {
  if (end) *end = g.data + g.pos;
}

}  // namespace

bool FindSwap(std::string_view name, std::string_view* description) {
  if (g.registry.signature != VCltSignature) return false;
  for (uint32_t k = 0; k < g.registry.count; ++k) {
    VCltItem item = 0;
    VCltGetItemAt(&g.registry, k, &item);
    const VAssoc* e = Entry(item);
    if (View(e->key) == name) {
      *description = View(Description(e));
      return true;
    }
  }
  return false;
}

void NoteFailure(int16_t code, size_t textOffset, std::string_view text) {
  // Levels unwind from the inside out, so the first note comes from the innermost one and later
  // notes are dropped.
  if (g.errorset) return;
  g.errorset = true;
  errorinforec& e = g.error;
  e.result = code;
  e.dataOffset = static_cast<int32_t>(g.pos);
  size_t base = 0;
  // The offset counts from the start of the innermost open level: position 12 in a level begun at
  // 8 gives 4. With no level open it equals dataOffset.
  if (g.alignTop > 0) std::memcpy(&base, *g.aligns + (g.alignTop - 1) * sizeof base, sizeof base);
  e.alignOffset = static_cast<int32_t>(g.pos - base);
  e.textOffset = static_cast<int32_t>(textOffset);
  const size_t n = std::min(text.size(), sizeof e.text - 1);
  if (n) std::memcpy(e.text, text.data(), n);
  e.text[n] = 0;
  // The offset counts characters already read, so the one before it is the culprit: `WWX` failing
  // at offset 3 is kept as `WW_`.
  if (textOffset > 0 && textOffset <= n) e.text[textOffset - 1] = '_';
}

}  // namespace vsl

using vsl::g;

int16_t VSLInit() {
  if (g.initialised) return vslErr_None;
  g.initialised = true;
  g.countTop = 0;
  g.alignTop = 0;
  if (int16_t r = VMemAlloc(&g.counts, vsl::kStackDepth * sizeof(int32_t), 0)) return r;
  if (int16_t r = VMemAlloc(&g.aligns, vsl::kStackDepth * sizeof(size_t), 0)) return r;
  g.registry = VClt{};
  return VCltInit(&g.registry, 32);
}

int16_t VSLDeinit() {
  if (!g.initialised) return vslErr_None;
  int16_t r = vslErr_None;
  if (g.registry.signature == VCltSignature) {
    for (uint32_t k = 0; k < g.registry.count; ++k) {
      VCltItem item = 0;
      VCltGetItemAt(&g.registry, k, &item);
      Handle entry = reinterpret_cast<Handle>(item);
      VStr d = vsl::Description(vsl::Entry(item));
      r = VStrDispose(&d);
      r = VAssocDealloc(&entry);
    }
    r = VCltDispose(&g.registry);
  }
  if (g.counts) r = VMemFree(&g.counts);
  if (g.aligns) r = VMemFree(&g.aligns);
  g.countTop = 0;
  g.alignTop = 0;
  g.initialised = false;
  return r;
}

int16_t VSLAddSwap(const char* name, const char* description) {
  if (!name || !description || std::strlen(name) > vsl::kTextMax ||
      std::strlen(description) > vsl::kTextMax)
    return vslErr_Syntax;
  std::string_view known;
  // Adding the same text again succeeds without a second entry; a different text is refused and
  // the first one stays.
  if (vsl::FindSwap(name, &known)) return known == description ? vslErr_None : vslErr_NameConflict;
  return vsl::AddEntry(name, description);
}

int16_t VSLSwap(void* data, size_t length, void** end, const char* name, vsl_ConvertID direction) {
  vsl::Begin(data, length, direction);
  const int16_t r = name ? vsl::SwapName(name, 1, false) : int16_t(vslErr_UnknownName);
  if (r) vsl::NoteFailure(r, 0, {});  // an unknown outermost name: no level ran
  vsl::End(end);
  return r;
}

int16_t VSLSwapImmediate(void* data, size_t length, void** end, const char* description,
                         vsl_ConvertID direction) {
  vsl::Begin(data, length, direction);
  int16_t r = vslErr_Syntax;
  // An overlong text is refused here, because WalkText would cut it to 255 characters and run the
  // rest.
  if (description && std::strlen(description) <= vsl::kTextMax)
    r = vsl::WalkText(description);
  else
    vsl::NoteFailure(r, 0, {});
  vsl::End(end);
  return r;
}

Boolean VSLGetErrorInfo(errorinforec* info) {
  *info = g.error;
  return g.errorset;
}
