// The host's notices about the style-set slug: byte swapping, documents
// opened, layouts saved and saved down, and the colour notices.
#include <cstring>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "typeextras/Notices.h"
#include "typeextras/Typeextras.h"

namespace {

// Stays 0 if the host reports no project, which OpenDocumentCB takes as nothing to do.
int32_t CurrentProject() {
  int32_t project = 0;
  ad::adproject_4722(&project);
  return project;
}

// Reads the high byte first on either kind of processor, so bytes 01 02 give 258; Put16 writes the
// same order back.
int16_t Get16(const uint8_t* p) { return int16_t(p[0] << 8 | p[1]); }
void Put16(uint8_t* p, int16_t v) {
  p[0] = uint8_t(uint16_t(v) >> 8);
  p[1] = uint8_t(v);
}

}  // namespace

int32_t slugbyteswap_callback(void* record) {
  auto* r = static_cast<tesselswaprec*>(record);
  if (r->slugId == kSetsSlugId && r->data && r->size > 0) SwapTesselSlug(static_cast<uint8_t*>(r->data), r->size);
  return 0;
}

int32_t OpenDocumentCB(void*) {
  const int32_t project = CurrentProject();
  if (!project) return 0;
  // A project that already has sets keeps them and the document's copy is ignored. The handle
  // fetched for the test belongs to this function, so it is disposed of here.
  if (Handle existing = GetTesselSlug()) {
    DisposeHandle(existing);
    return 0;
  }
  Handle doc = getslug(0, 4, kSetsSlugId);
  if (!doc) return 0;
  const Size n = GetHandleSize(doc);
  // A remainder of 4 marks a slug without the four leading bytes 1, 0, 0, 0. It is swapped and
  // copied behind them before it goes to the project; any other size is passed on as it stands.
  if (n % kSetSize == 4) {
    SwapTesselSlug(reinterpret_cast<uint8_t*>(*doc), n);
    Handle current = NewHandle(n + 4);
    if (current) {
      auto* b = reinterpret_cast<uint8_t*>(*current);
      b[0] = 1;
      b[1] = 0;
      b[2] = b[3] = 0;
      std::memcpy(b + 4, *doc, size_t(n));
      ADSetProjectSlug(project, current, kSetsSlugId);
      DisposeHandle(current);
    }
  } else {
    ADSetProjectSlug(project, doc, kSetsSlugId);
  }
  DisposeHandle(doc);
  return 0;
}

int32_t LayoutSpaceSavePrepareCB(void* record) {
  if (static_cast<layoutsaveprepvrec*>(record)->version != 66) return 0;
  Handle sets = GetTesselSlug();
  setslug(0, 4, kSetsSlugId, sets);
  if (sets) DisposeHandle(sets);
  return 0;
}

int32_t LayoutSpaceSaveCompleteCB(void*) {
  setslug(0, 4, kSetsSlugId, nullptr);
  return 0;
}

int32_t DownSaveSlugsCallback(void* record) {
  auto* r = static_cast<downsaveslugsrec*>(record);
  // Takes off the four leading bytes that OpenDocumentCB puts on, so a slug of n + 4 bytes goes
  // out as n. The move comes before the shrink because shrinking cuts the tail.
  if (r->kind != 4 || !r->data || !*r->data) return 0;
  const Size n = GetHandleSize(r->data);
  if (n < 4) return 0;
  std::memmove(*r->data, *r->data + 4, size_t(n - 4));
  SetHandleSize(r->data, n - 4);
  return 0;
}

int32_t colorstuff_callback(void* record) {
  auto* r = static_cast<colorstuffrec*>(record);
  if (!hasslug(0, 4, kSetsSlugId)) return 0;
  Handle sets = nullptr;
  if (ulstyle_loadsets(&sets) != 0 || !sets) return 0;
  int32_t count = 0;
  ulstyle_getnumberofsets(sets, &count);
  int32_t result = 0;
  // Works from *sets afresh at each call, so no pointer is kept into a block that may move. The
  // colour is two bytes, 18 into each record.
  auto colourAt = [&](int32_t i) { return reinterpret_cast<uint8_t*>(*sets) + kSetsHeader + Size(i) * kSetSize + 18; };
  switch (r->operation) {
    // Here the operand is the colour number itself, not a pointer. A set using it is reported
    // twice over: operation becomes 1 and the result is ADERR_HANDLED.
    case 0: {
      const int16_t colour = int16_t(intptr_t(r->operand));
      for (int32_t i = count - 1; i >= 0; --i)
        if (Get16(colourAt(i)) == colour) {
          r->operation = 1;
          result = ADERR_HANDLED;
          break;
        }
      break;
    }
    // Adds one two-byte entry per set in the stored byte order, repeats included. If the list
    // cannot grow, the entries already added stay.
    case 1: {
      Handle list = static_cast<Handle>(r->operand);
      for (int32_t i = count - 1; i >= 0 && list; --i) {
        const Size n = GetHandleSize(list);
        SetHandleSize(list, n + 2);
        if (MemError()) break;
        std::memcpy(*list + n, colourAt(i), 2);
      }
      break;
    }
    // The table is indexed by the old colour number, and -1 in it means no change: with table[5] =
    // 9, a set of colour 5 becomes 9. Negative colours are skipped because they cannot index it.
    case 2: {
      const auto* table = static_cast<const int16_t*>(r->operand);
      for (int32_t i = count - 1; i >= 0 && table; --i) {
        const int16_t old = Get16(colourAt(i));
        if (old >= 0 && table[old] != -1) Put16(colourAt(i), table[old]);
      }
      ulstyle_savesets(sets);
      break;
    }
    default: break;
  }
  DisposeHandle(sets);
  return result;
}
