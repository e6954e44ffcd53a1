#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"

namespace {

int32_t CurrentDocOrNone() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return number < 0 ? 0 : ad::addoc_4677(number);
}

template <ad::GroupRow G, int Id>
constexpr bool Has() {
  return ad::kLists<ad::kRevision>.list[G].present && ad::kLists<ad::kRevision>.list[G].SlotOf(Id) != 0;
}

}  // namespace

int32_t GetNextVisCharOffset(Handle text, int32_t offset) {
  if constexpr (Has<ad::G_adhidden, 931>())
    return ad::adhidden_931(text, offset);
  else
    return ADERR_FAIL;
}

int32_t fedrawall() {
  if constexpr (Has<ad::G_adtext, 1937>())
    return ad::adtext_1937(0);
  else
    return ADERR_FAIL;
}

Boolean hasslug(int32_t object, int16_t kind, uint32_t slugId) {
  uint8_t has = 0;
  ad::adbox_4839(GetSlugCollection(object, kind, slugId), slugId, &has);
  return has;
}

int32_t getsprdbox(int16_t spread) {
  const int32_t doc = CurrentDocOrNone();
  if (!doc) return 0;
  int32_t box = 0;
  ad::adpage_1125(doc, spread, &box);
  return box;
}

int32_t fesetcalc(int32_t box, int32_t start, int32_t length, int32_t end, int16_t mode) {
  if (int32_t isText = ad::adinfo_957(box); !(isText & 0xFF)) return isText;
  if constexpr (Has<ad::G_adgetsettext, 4809>()) {
    Handle text = nullptr;
    ad::adgetsettext_849(box, &text, nullptr, nullptr, nullptr);
    return ad::adgetsettext_4809(text, start, length, end, mode);
  } else {
    return ADERR_FAIL;
  }
}
