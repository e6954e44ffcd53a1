// The generic printer description the plug-in gives the host (948): the
// PDF printer's six entries, filled in the order 0, 1, 2, 3, 5, 4.
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Print.h"
#include "pdfexport/Dialogs.h"
#include "pdfexport/Globals.h"
#include "pdfexport/Shell.h"

namespace {

constexpr Fixed kOne = 0x10000, kLargest = 0x38400000;  // 14400.0
// Takes five operands: two sizes, two offsets and an orientation. The roll moves the orientation
// below the offsets; an even orientation then exchanges the sizes before they become PageSize.
constexpr char kPageSizeProcedure[] =
    "4 dict begin 3 1 roll 2 array \t\t\tastore /PageOffset exch def 2 mod 0 eq {exch} if 2 array astore"
    "\t\t\t\t\t/PageSize exch def   /ImagingBBox null def currentdict end\t\t\t\t\t\t\tsetpagedevice";

// Returns a new zero-terminated block that the entry receiving it keeps, or null when memory runs
// out.
char* Copy(const char* text) {
  Ptr p = NewPtr(Size(std::strlen(text) + 1));
  if (p) ad::adnumstr_1105(p, text);
  return p;
}

// A cleared block of at least `size` bytes (the native records of the
// pointer-holding kinds may be larger) with its head.
template <class T = ppdentryhead>
T* Entry(int16_t kind, int32_t size) {
  const Size n = Size(std::max<size_t>(size_t(size), sizeof(T)));
  auto* e = reinterpret_cast<T*>(NewPtrClear(n));
  if (!e) return nullptr;
  auto* head = reinterpret_cast<ppdentryhead*>(e);
  head->kind = kind;
  head->one = 1;
  // The head records the size asked for, even when the block is larger; the callback's total adds
  // up these recorded sizes.
  head->size = size;
  return e;
}

void ResolutionOption(ppdresolutionentry& entry) {
  // Without all three host routines the entry simply gets no option.
  if (!PPDEntryInit || !PPDVLAOptionAppend || !PPDEntryDeinit) return;
  ppdoptionrec work{};
  reinterpret_cast<int32_t (*)(void*)>(PPDEntryInit)(&work);
  work.flags |= 0x20 | 0x01 | 0x40;
  work.value4 = 14;
  const char* texts[3] = {"Resolution", "3600", "dpi: \"{ }\""};
  for (int k = 0; k < 3; ++k)
    if (work.texts[k]) {
      ad::adnumstr_1105(work.texts[k], texts[k]);
      work.lengths[k] = int16_t(std::strlen(texts[k]) + 1);
    }
  reinterpret_cast<int32_t (*)(void*, const void*)>(PPDVLAOptionAppend)(&entry.options, &work);
  // Released only after the append, which reads the work record.
  reinterpret_cast<int32_t (*)(void*)>(PPDEntryDeinit)(&work);
}

}  // namespace

// Hands the host a table of separately allocated blocks through `r`; nothing is freed here.
int32_t AddGenericPPDCB(adAddGenericPPDRec* r) {
  if (!r) return 0;
  r->supplied = 1;
  r->total = 0;
  {
    UsePluginResources res;
    // The same string, item 43, that GetLocalizedPPDName looks for when it translates a printer
    // name.
    GetIndString(r->name, int16_t(20100 + mylang), 43);
    GetIndString(r->name2, 20000, 11);
  }
  static const int32_t kWords[6] = {0, 1, 1, 0, 1, 0};
  std::memcpy(r->words, kWords, sizeof kWords);
  // Cleared, so the slot of an entry that could not be allocated stays null.
  r->entries = NewHandleClear(6 * sizeof(Ptr));
  if (!r->entries) return 0;
  Ptr* table = reinterpret_cast<Ptr*>(*r->entries);
  auto put = [&](int index, void* e) {
    if (!e) return;
    table[index] = static_cast<Ptr>(e);
    // With all six entries present the total is 44 + 24 + 92 + 56 + 12 + 144 = 372.
    r->total += reinterpret_cast<ppdentryhead*>(e)->size;
  };
  put(0, Entry(1, 44));
  if (auto* e = Entry(2, 24)) {
    // This kind is filled by byte offset within its 24 bytes; the two-byte value is copied in
    // native byte order.
    auto* b = reinterpret_cast<uint8_t*>(e);
    b[16] = 1;
    b[8] |= 0x40;
    const int16_t three = 3;
    std::memcpy(b + 18, &three, 2);
    put(1, e);
  }
  if (auto* e = Entry<ppdresolutionentry>(3, 92)) {
    e->resolution = 300 * kOne;
    e->name = Copy("3600dpi");
    e->word28 = 0;
    ResolutionOption(*e);
    e->byte30 = 1;
    put(2, e);
  }
  put(3, Entry(4, 56));
  // The index alone decides the slot, and each kind is its index plus one, so filling 5 before 4
  // leaves the table in order.
  put(5, Entry(6, 12));
  if (auto* e = Entry<ppdpagesizeentry>(5, 144)) {
    e->procedure = Copy(kPageSizeProcedure);
    e->maxWidth = e->maxHeight = kLargest;
    // Five ranges, as many as the operands the procedure takes. The first two start at 1.0, so
    // neither can be zero, while the others start at 0.
    static const ppdrange kRanges[5] = {{kOne, kLargest, 1, 3, 1}, {kOne, kLargest, 1, 3, 2}, {0, kLargest, 1, 3, 3},
                                        {0, kLargest, 1, 3, 4},    {0, kLargest, 1, 1, 5}};
    std::memcpy(e->ranges, kRanges, sizeof kRanges);
    put(4, e);
  }
  return 0;
}
