#include "glue/TextHelpers.h"

#include <cstring>

#include "glue/HostFunctions.h"

namespace {

int16_t CurrentNumber() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return number;
}

// The document of the current number, whatever the number is.
int32_t CurrentDoc() { return ad::addoc_4677(CurrentNumber()); }

// The current document, or a null one when none is open.
int32_t CurrentDocOrNone() {
  int16_t number = CurrentNumber();
  return number < 0 ? 0 : ad::addoc_4677(number);
}

// False when the current box is no text box; else its story as 849 gives
// it.
bool CurrentTextStory(Handle& story) {
  int32_t box = 0;
  ad::adbox_217(&box);
  if (!(ad::adinfo_957(box) & 0xFF)) return false;
  story = nullptr;
  // A story the host does not give is none.
  return ad::adgetsettext_849(box, &story, nullptr, nullptr, nullptr) == 0 && story;
}

}  // namespace

int16_t countstyles(Boolean para) {
  int32_t doc = CurrentDocOrNone();
  int16_t count = 0;
  if (para) ad::adstyle_5023(doc, &count);
  else ad::adstyle_5024(doc, &count);
  return count;
}

// The host fills a record of our own, copied out whole only when found, so
// that a miss leaves the caller's record as it was.
Boolean getstylebyindex2(int16_t index, void* record, Boolean para) {
  int32_t doc = CurrentDocOrNone();
  uint8_t found = 0;
  if (para) {
    parastylerec r{};
    ad::adstyle_5025(doc, index, record ? &r : nullptr, &found);
    if (found && record) std::memcpy(record, &r, sizeof r);
  } else {
    txtstylerec r{};
    ad::adstyle_5026(doc, index, record ? &r : nullptr, &found);
    if (found && record) std::memcpy(record, &r, sizeof r);
  }
  return found ? 1 : 0;
}

Boolean getstylebyname2(const uint8_t* name, void* record, int16_t* index, Boolean para) {
  return ad::adstyle_1863(name, record, index, para) ? 1 : 0;
}

int32_t getparafmt(Handle story, txtattrib* text, paraattrib* para) {
  if (!story) return 0;
  int32_t start = 0, end = 0;
  ad::adgetsettext_4771(story, &start, &end, 0);
  int16_t styleId = 0;
  ad::adgetsettext_861(story, start, end, text, para, &styleId);
  return styleId;
}

int16_t gettabspec(int16_t number, tabspec* spec) {
  Handle formats = nullptr;
  ad::adgetsettext_4758(CurrentDoc(), &formats);
  return int16_t(ad::adutility_4868(ad::adgetsettext_874(formats, number, spec)));
}

int32_t fegetallattribs() {
  Handle story = nullptr;
  return CurrentTextStory(story) ? ad::adgetsettext_4735(story) : 0;
}

int32_t feputchars(int32_t offset, int32_t count, const void* characters) {
  Handle story = nullptr;
  return CurrentTextStory(story) ? ad::adtext_4743(story, offset, count, characters, 0) : 12;
}

int16_t savetextpict(Handle format, int16_t scope) {
  int32_t box = 0;
  ad::adbox_217(&box);
  return int16_t(ad::adutility_4868(ad::adfilter_738(format, scope, box)));
}

int32_t adget_docscale(Fixed* scale) { return ad::adutility_4866(ad::addocdisplay_572(CurrentDoc(), scale)); }

int32_t adget_tabspechndl(Handle* specs) {
  Handle formats = nullptr;
  ad::adgetsettext_4758(CurrentDoc(), &formats);
  return ad::adutility_4866(ad::addoc_512(formats, specs));
}

int32_t sprdfrect2page(Fixed* rect) { return ad::adspread_1703(CurrentDoc(), rect); }

int32_t recalcdoc(int16_t mode) { return ad::addoc_501(CurrentDoc(), mode); }
