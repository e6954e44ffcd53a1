#include "glue/ADHelpers.h"

#include "carbonlite/MacMemory.h"
#include "glue/HostFunctions.h"

namespace {

template <ad::GroupRow G, int... Ids>
constexpr bool kHas = (... && (ad::kLists<ad::kRevision>.list[G].SlotOf(Ids) != 0));

int32_t CurrentDoc() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return ad::addoc_4677(number);
}

// The two page measurements share their mapping of the host's answers.
int32_t Measure(int32_t answer) { return answer == 0 ? 0 : answer == 5 ? ADERR_NOTDONE : ADERR_ERROR; }

}  // namespace

int16_t numpages() {
  if constexpr (kHas<ad::G_adpage, 1128>) {
    int16_t count = 0;
    ad::adpage_1128(CurrentDoc(), &count);
    return count;
  } else {
    return 0;
  }
}

int16_t getpageseq(int16_t max, const unsigned char* name) {
  if constexpr (kHas<ad::G_adpage, 1121>) {
    int16_t page = 0;
    ad::adpage_1121(CurrentDoc(), max, name, &page);
    return page;
  } else {
    return -1;
  }
}

int32_t adget_curpage(int16_t* page) {
  if constexpr (kHas<ad::G_addoc, 503>) {
    return ad::adutility_4866(ad::addoc_503(CurrentDoc(), page));
  } else {
    return ADERR_FAIL;
  }
}

int32_t adget_docpagewidth(Fixed* width) {
  if constexpr (kHas<ad::G_addocmeasure, 591>) {
    return Measure(ad::addocmeasure_591(CurrentDoc(), width));
  } else {
    return ADERR_FAIL;
  }
}

int32_t adget_docpagelength(Fixed* height) {
  if constexpr (kHas<ad::G_addocmeasure, 592>) {
    return Measure(ad::addocmeasure_592(CurrentDoc(), height));
  } else {
    return ADERR_FAIL;
  }
}

int32_t adget_docdoublesided(uint8_t* facing) {
  if constexpr (kHas<ad::G_addoc, 538>) {
    return ad::adutility_4866(ad::addoc_538(CurrentDoc(), facing));
  } else {
    return ADERR_FAIL;
  }
}

int32_t adget_docpvars(void* vars) {
  if constexpr (kHas<ad::G_adprint, 3086>) {
    int16_t number = -1;
    ad::addoc_507(&number);
    int32_t doc = number == -1 ? 0 : ad::addoc_4677(number);
    return ad::adutility_4866(ad::adprint_3086(doc, vars));
  } else {
    return ADERR_FAIL;
  }
}

int32_t adget_syspvars(void* vars) { return adget_syspvars_402(vars); }

int32_t adget_syspvars_402(void* vars) {
  if constexpr (kHas<ad::G_adprint, 3088>) {
    return ad::adutility_4866(ad::adprint_3088(vars));
  } else {
    return ADERR_FAIL;
  }
}

Handle getslug(int32_t owner, int16_t kind, uint32_t slugId) {
  Handle copy = nullptr;
  if (ad::adbox_4837(GetSlugCollection(owner, kind, slugId), slugId, &copy) != 0 && copy) {
    DisposeHandle(copy);  // a failing host leaves nothing the caller should see
    copy = nullptr;
  }
  return copy;
}

int32_t setslug(int32_t owner, int16_t kind, uint32_t slugId, Handle data) {
  return ad::adutility_4866(ad::adbox_4836(GetSlugCollection(owner, kind, slugId), slugId, data));
}

int32_t sffd_addtabwap(ADWord dialog, int32_t code, ADWord refcon, int32_t a, int32_t b) {
  if constexpr (kHas<ad::G_adwap, 2054>) {
    return ad::adwap_2054(dialog, code, refcon, a, b, 0);
  } else {
    return ADERR_FAIL;
  }
}

int32_t GetPrevVisCharOffset(Handle text, int32_t offset) {
  if constexpr (kHas<ad::G_adhidden, 930>) {
    return ad::adhidden_930(text, offset, nullptr, nullptr);
  } else {
    return -1;
  }
}

int32_t adseq2page(int16_t sequence, int32_t flags, int16_t* record) {
  if constexpr (kHas<ad::G_adpage, 1138>) {
    return ad::adutility_4866(ad::adpage_1138(CurrentDoc(), sequence, flags, record));
  } else {
    return ADERR_FAIL;
  }
}

int32_t getdisppagenum(int16_t page, unsigned char* label) {
  if constexpr (kHas<ad::G_adpage, 1124>) {
    return ad::adpage_1124(CurrentDoc(), page, label);
  } else {
    return ADERR_FAIL;
  }
}

int32_t adget_docspreadwidth(Fixed* width) {
  if constexpr (kHas<ad::G_addocmeasure, 589>) {
    return Measure(ad::addocmeasure_589(CurrentDoc(), width));
  } else {
    return ADERR_FAIL;
  }
}

int32_t adget_docspreadlength(Fixed* height) {
  if constexpr (kHas<ad::G_addocmeasure, 590>) {
    return Measure(ad::addocmeasure_590(CurrentDoc(), height));
  } else {
    return ADERR_FAIL;
  }
}

int32_t pagept2sprd(const int16_t* record, Fixed* x, Fixed* y) {
  if constexpr (kHas<ad::G_adspread, 1701>) {
    return ad::adspread_1701(CurrentDoc(), record, x, y);
  } else {
    return ADERR_FAIL;
  }
}

int16_t numsprds() {
  int16_t number = -1;
  ad::addoc_507(&number);
  if (number < 0) return -1;
  int16_t count = -1;
  if constexpr (kHas<ad::G_adspread, 1696>) ad::adspread_1696(ad::addoc_4677(number), &count);
  return count;
}

uint8_t setrequiredexts(uint32_t pluginId, int16_t version, uint8_t flag) {
  uint8_t result = 0;
  if constexpr (kHas<ad::G_addoc, 498>) ad::addoc_498(CurrentDoc(), pluginId, version, flag, &result);
  return result;
}

uint8_t delrequiredexts(uint32_t pluginId) {
  uint8_t result = 0;
  if constexpr (kHas<ad::G_addoc, 499>) ad::addoc_499(CurrentDoc(), pluginId, &result);
  return result;
}

Boolean IsPostScriptPrinter() {
  if constexpr (kHas<ad::G_adprint, 4733>) {
    uint8_t postscript = 0xFF;
    ad::adprint_4733(&postscript);
    return postscript == 1;
  } else {
    return false;
  }
}

int32_t adget_doclastsaveas(void* record) {
  if constexpr (kHas<ad::G_addoc, 2930>) {
    return ad::adutility_4866(ad::addoc_2930(CurrentDoc(), record));
  } else {
    return ADERR_FAIL;
  }
}
