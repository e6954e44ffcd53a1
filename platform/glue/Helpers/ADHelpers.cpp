#include "glue/ADHelpers.h"

#include <string>

#include "carbonlite/Dyld.h"
#include "glue/HostFunctions.h"

namespace {

int32_t CurrentDoc() {
  int16_t number = -1;
  ad::addoc_507(&number);
  return ad::addoc_4677(number);
}

int32_t CurrentBox() {
  int32_t box = 0;
  ad::adbox_217(&box);
  return box;
}

bool HoldsText(int32_t box) { return (ad::adinfo_957(box) & 0xFF) != 0; }

Handle TextOf(int32_t box) {
  Handle text = nullptr;
  ad::adgetsettext_849(box, &text, nullptr, nullptr, nullptr);
  return text;
}

}  // namespace

int16_t cbid() { return 25; }
int32_t CBDocRef() { return ad::addoc_4677(cbid()); }

uint8_t isalib(int16_t docNumber) {
  uint8_t info[256] = {};
  ad::addoc_4140(ad::addoc_4677(docNumber), info);
  return info[0];
}

int16_t GetDocIDFromBox(int32_t box) { return int16_t(ad::addoc_4965(ad::adadbox_4501(box))); }

int32_t adfinduniqueid(int32_t uniqueId) {
  int32_t box = 0;
  ad::adbox_228(CurrentDoc(), uniqueId, &box);
  return box;
}

int32_t firstbox(int16_t a, int16_t b) {
  int32_t box = 0;
  ad::adbox_201(CurrentDoc(), a, b, &box);
  return box;
}

int16_t adnumsprds() {
  int16_t count = -1;
  ad::adspread_1700(CurrentDoc(), 0, &count);
  return count;
}

int32_t curboxsprdorigin() { return ad::adspread_1694(CurrentDoc()); }
int32_t setzeroorigin() { return ad::adgetsetdoc_814(CurrentDoc()); }
Boolean gotomaster(int16_t master) { return ad::admaster_1012(CurrentDoc(), master) == 0; }

int32_t adget_showmaster(uint8_t* shown) {
  return ad::adutility_4866(ad::addocdisplay_583(CurrentDoc(), shown));
}

int32_t adset_showmaster(Boolean show) {
  return ad::adutility_4866(ad::addocdisplay_584(CurrentDoc(), uint8_t(show & 0xFF)));
}

int32_t adget_newflag(uint8_t* neverSaved) {
  return ad::adutility_4866(ad::addoc_524(CurrentDoc(), neverSaved));
}

int32_t adget_discarding(uint8_t* discarding) {
  return ad::addoc_531(CurrentDoc(), discarding) ? ADERR_NOTDONE : 0;
}

unsigned char* curdocname() {
  static unsigned char name[256];
  ad::adproject_4798(CurrentDoc(), name);
  return name;
}

Handle setdoc(WindowRef window, int16_t flag) {
  int32_t layout = -1;
  ad::adproject_4832(window, 0, &layout);
  int32_t number = layout == -1 ? -1 : ad::addoc_4965(layout);
  if (number == -1) {
    ad::adgetsetdoc_815(-1);
    setzeroorigin();
    SetPort(GetWindowPort(window));
    return nullptr;
  }
  if (!flag) number &= ~0x4000;
  ad::adgetsetdoc_815(int16_t(number));
  int32_t box = CurrentBox();
  if (!box) return nullptr;
  curboxsprdorigin();
  return HoldsText(box) ? TextOf(box) : nullptr;
}

int32_t gettattribs(int32_t run, txtattrib* attributes, int16_t* styleId) {
  Handle formats = nullptr;
  ad::adgetsettext_4758(CurrentDoc(), &formats);
  return ad::adgetsettext_872(formats, run, attributes, styleId);
}

int32_t getpattribs(int32_t run, paraattrib* attributes, int16_t* styleId) {
  Handle formats = nullptr;
  ad::adgetsettext_4758(CurrentDoc(), &formats);
  return ad::adgetsettext_873(formats, run, attributes, styleId);
}

int32_t fesetsel(int32_t start, int32_t end, int16_t flag) {
  int32_t box = CurrentBox();
  if (!HoldsText(box)) return 0;
  return ad::adgetsettext_4734(TextOf(box), start, end, flag);
}

int32_t feactivate() { return ad::adtext_1995(CurrentBox()); }

int32_t fedelchars(int32_t box, int32_t start, int32_t end) {
  if (!HoldsText(box)) return 4;
  return ad::adhidden_4750(TextOf(box), start, end);
}

int32_t feputchar(int32_t offset, uint16_t ch) {
  int32_t box = 0;
  ad::adbox_217(&box);
  if (!box || !HoldsText(box)) return 12;
  if constexpr (ad::kLists<ad::kRevision>.list[ad::G_adtext].SlotOf(4742))
    return ad::adtext_4742(TextOf(box), offset, uint8_t(ch));
  else
    return ADERR_FAIL;
}

int32_t fesetattrib(int16_t attribute, int32_t value) {
  int32_t box = 0;
  ad::adbox_217(&box);
  if (!box) return 0;
  if (int32_t text = ad::adinfo_957(box); !(text & 0xFF)) return text;
  if constexpr (ad::kLists<ad::kRevision>.list[ad::G_adgetsettext].SlotOf(4736))
    return ad::adgetsettext_4736(TextOf(box), attribute, value);
  else
    return ADERR_FAIL;
}

// The older attribute forms: the main revision alone has them.
int32_t getfepstuff(int32_t box, int32_t* count, Handle* runs) {
  if constexpr (ad::kLists<ad::kRevision>.list[ad::G_adgetsettext].SlotOf(4740)) {
    if (!HoldsText(box)) return 0;
    return ad::adgetsettext_4740(TextOf(box), count, runs);
  } else {
    return ADERR_FAIL;
  }
}

int32_t getfetstuff(int32_t box, int32_t* count, Handle* runs) {
  if constexpr (ad::kLists<ad::kRevision>.list[ad::G_adgetsettext].SlotOf(4739)) {
    if (!HoldsText(box)) return 0;
    return ad::adgetsettext_4739(TextOf(box), count, runs);
  } else {
    return ADERR_FAIL;
  }
}

int32_t adgetfepstuff(int32_t box, int32_t* count, Handle* runs) {
  if (!HoldsText(box)) return paramErr;
  return ad::adgetsettext_4738(TextOf(box), count, runs);
}

int32_t adgetfetstuff(int32_t box, int32_t* count, Handle* runs) {
  if (!HoldsText(box)) return paramErr;
  return ad::adgetsettext_4737(TextOf(box), count, runs);
}

Boolean EMPTYPICTBOX(const adpictboxrec* box) { return !box || (box->pictureData == 0 && box->picture == 0); }

int32_t beginCompoundUndo(int16_t a, int16_t b) { return ad::adundo_4481(a, b); }

int32_t GetSlugCollection(int32_t object, int16_t kind, uint32_t) {
  switch (kind) {
    case 0:
    case 3: return ad::adbox_4960(object ? object : CurrentBox());
    case 1: return ad::adbox_4961(object ? object : CurrentBox());
    case 2: return ad::adbox_4962(CurrentDoc(), int16_t(object));
    case 4: return ad::adbox_4958(CurrentDoc());
    case 6: return ad::adbox_4957(object);
    default: return 0;
  }
}

int32_t ADGetProjectSlug(int32_t project, uint32_t slugId, Handle* data) {
  return ad::adbox_4837(ad::adbox_4957(project), slugId, data);
}

int32_t ADSetProjectSlug(int32_t project, Handle data, uint32_t slugId) {
  return ad::adbox_4836(ad::adbox_4957(project), slugId, data);
}

int32_t ADGetDocumentSlug(int32_t docRef, uint32_t slugId, Handle* data) {
  return ad::adbox_4837(ad::adbox_4958(docRef), slugId, data);
}

void* GetFunctionPointer(const mach_header* image, const char* name, void** module) {
  if (!name || !image) return nullptr;
  const std::string symbol = std::string("_") + name;
  // 2: bind now, with return on error.
  NSSymbol s = NSLookupSymbolInImage(image, symbol.c_str(), 2u | NSLOOKUPSYMBOLINIMAGE_OPTION_RETURN_ON_ERROR);
  if (!s) return nullptr;
  if (module && !*module) *module = NSModuleForSymbol(s);
  return NSAddressOfSymbol(s);
}

int32_t verydirty() { return ad::addoc_493(CurrentDoc(), 3); }

int32_t adgetboxname(int32_t box, unsigned char* name) {
  if (!box) ad::adbox_217(&box);
  return ad::adutility_4868(ad::adbox_224(box, name));
}

int32_t adget_validdoc(uint8_t* valid) { return ad::adutility_4866(ad::addoc_513(CurrentDoc(), valid)); }

Ptr HNDLOFFSET2PTR(Handle h, Size offset) { return *h + offset; }
Size PTR2HNDLOFFSET(Handle h, const void* address) { return Size(static_cast<const char*>(address) - *h); }
