// Spreads, the current document, masters, display, utility, projects,
// information, text activation and undo.
#include <cstdint>
#include <cstring>

#include "carbonlite/MacMemory.h"
#include "carbonlite/TextUtils.h"
#include "vfhost/HostFn.h"
#include "vfhost/Model.h"

using vfhost::model;

VF_HOSTFN(adspread, 1694)(int32_t docRef) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  vfhost::Box* b = model().box(model().currentBox);
  if (!l || !b) return int32_t(paramErr);
  l->rulerOrigin = {b->spread, 0};
  return 0;
}

VF_HOSTFN(adspread, 1700)(int32_t docRef, int32_t, int16_t* count) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *count = l->spreads;
  return 0;
}

VF_HOSTFN(adspread, 1696)(int32_t docRef, int16_t* count) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l || !count) return int32_t(paramErr);
  *count = l->spreads;
  return 0;
}

// Documents are numbered from 1 in the order they were opened; the
// clipboard (25) is no scripted request's document.
VF_HOSTFN(adgetsetdoc, 4063)(int16_t index) {
  return index != 25 && model().layoutByNumber(index) ? index : int16_t(-1);
}

// The clipboard's slot is no document a plug-in may make current.
VF_HOSTFN(adgetsetdoc, 824)(int16_t index) {
  vfhost::Layout* l = index < 0 ? nullptr : model().layoutAt(size_t(index));
  return l && l->number != 25 ? l->number : int16_t(-1);
}

VF_HOSTFN(adgetsetdoc, 814)(int32_t docRef) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  l->rulerOrigin = {0, 0};
  return 0;
}

// Bit 0x4000 of the number is a display switch the model does not keep.
VF_HOSTFN(adgetsetdoc, 815)(int16_t docNumber) {
  if (docNumber == -1) {
    model().makeCurrent(nullptr);
    return 0;
  }
  vfhost::Layout* l = model().layoutByNumber(int16_t(docNumber & ~0x4000));
  if (!l) return int32_t(paramErr);
  model().currentDocument = l->number;
  return 0;
}

VF_HOSTFN(admaster, 1012)(int32_t docRef, int16_t master) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  l->master = master;
  return 0;
}

VF_HOSTFN(addocdisplay, 583)(int32_t docRef, uint8_t* shown) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *shown = l->mastersShown;
  return 0;
}

VF_HOSTFN(addocdisplay, 584)(int32_t docRef, uint8_t show) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  l->mastersShown = show != 0;
  return 0;
}

VF_HOSTFN(adutility, 4866)(int32_t result) { return result; }

VF_HOSTFN(adutility, 2031)() {
  model().scrap.clear();
  return 0;
}

VF_HOSTFN(adutility, 2032)(ResType type, Handle data, int32_t* size) {
  const auto it = model().scrap.find(type);
  if (it == model().scrap.end()) return int32_t(noTypeErr);
  const int32_t n = int32_t(it->second.size());
  if (data) {
    if (GetHandleSize(data) < n) return int32_t(paramErr);
    std::memcpy(*data, it->second.data(), size_t(n));
  }
  if (size) *size = n;
  return 0;
}

VF_HOSTFN(adutility, 2033)(ResType type, int32_t size, const void* data) {
  if (size < 0 || (size > 0 && !data)) return int32_t(paramErr);
  model().scrap[type].assign(static_cast<const char*>(data), size_t(size));
  return 0;
}

// File callers keep the answer in 16 bits: a word that is no OSErr (such
// as an ADERR_ code) would wrap into a positive one, so it reads as ioErr.
VF_HOSTFN(adutility, 4868)(int32_t result) {
  return result >= INT16_MIN && result <= INT16_MAX ? result : int32_t(ioErr);
}

VF_HOSTFN(adproject, 4798)(int32_t docRef, unsigned char* name) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) {
    name[0] = 0;
    return int32_t(paramErr);
  }
  cl::PSet(name, l->name);
  return 0;
}

VF_HOSTFN(adproject, 4832)(WindowRef window, int32_t, int32_t* layoutId) {
  vfhost::Layout* l = model().layoutOfWindow(window);
  if (l) *layoutId = l->ref;
  return 0;
}

VF_HOSTFN(adinfo, 957)(int32_t box) {
  vfhost::Box* b = model().box(box);
  return b && b->kind == vfhost::BoxKind::Text ? 1 : 0;
}

// A story is named by the first box of its layout that shows it.
VF_HOSTFN(adtext, 4796)(Handle text) {
  vfhost::Story* s = model().storyOfText(text);
  vfhost::Layout* l = s ? model().layoutOfStory(*s) : nullptr;
  if (!l) return 0;
  for (int32_t ref : l->boxes)
    if (vfhost::Box* b = model().box(ref); b && b->story.get() == s) return ref;
  return 0;
}

VF_HOSTFN(adtext, 1995)(int32_t box) {
  vfhost::Box* b = model().box(box);
  if (!b || b->kind != vfhost::BoxKind::Text) return int32_t(paramErr);
  model().editingBox = box;
  return 0;
}

// 1 when this call began a compound step; inside an open one the change
// joins it and the answer is 0, so that only the caller that began the step
// closes it.
VF_HOSTFN(adundo, 4481)(int16_t a, int16_t b) {
  if (model().openCompoundSteps++) return int32_t(0);
  model().undo.push_back("begin " + std::to_string(a) + " " + std::to_string(b));
  return int32_t(1);
}

VF_HOSTFN(adundo, 4482)(int32_t result) {
  if (model().openCompoundSteps > 0 && --model().openCompoundSteps) return int32_t(0);
  model().undo.push_back("end " + std::to_string(result));
  return int32_t(0);
}

VF_HOSTFN(adinfo, 960)(int32_t box) {
  vfhost::Box* b = model().box(box);
  if (!b) return 0;
  return b->kind == vfhost::BoxKind::Text ? 3 : 4;
}

VF_HOSTFN(addocdisplay, 572)(int32_t docRef, Fixed* scale) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  *scale = l->viewScale;
  return 0;
}

// The page is the one under the rectangle's left edge; a spread's pages lie
// side by side from 0.
VF_HOSTFN(adspread, 1703)(int32_t docRef, Fixed* rect) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!l) return int32_t(paramErr);
  int32_t page = rect[1] < 0 ? 0 : rect[1] / vfhost::kPageWidth;
  if (page >= l->pagesPerSpread) page = l->pagesPerSpread - 1;
  rect[1] -= page * vfhost::kPageWidth;
  rect[3] -= page * vfhost::kPageWidth;
  return 0;
}

VF_HOSTFN(adtext, 1977)(int32_t document, int16_t* setting) {
  vfhost::Layout* l = vfhost::model().layoutByRef(document);
  if (!l || !setting) return int32_t(paramErr);
  if (l->hyphExceptionResult == 0) *setting = l->hyphExceptionSetting;
  return l->hyphExceptionResult;
}

// One record per character set of the project's layouts.
VF_HOSTFN(adtext, 1986)(int32_t reference, Handle* records) {
  vfhost::Model& m = vfhost::model();
  vfhost::Project* p = m.project(reference);
  if (!p || !records) return int32_t(paramErr);
  std::vector<int16_t> languages;
  for (int32_t ref : p->layouts)
    if (vfhost::Layout* l = m.layoutByRef(ref))
      for (size_t i = 0; i < l->charSets.size(); ++i)
        languages.push_back(i < l->charSetLanguages.size() ? l->charSetLanguages[i] : 0);
  if (m.textAttributeRecords) DisposeHandle(m.textAttributeRecords);
  m.textAttributeRecords = NewHandleClear(Size(languages.size()) * 100);
  for (size_t i = 0; i < languages.size(); ++i) (*m.textAttributeRecords)[i * 100 + 19] = char(languages[i]);
  *records = m.textAttributeRecords;
  return 0;
}

VF_HOSTFN(adtext, 1936)(int32_t) {
  ++model().displayUpdates;
  return 0;
}

// Class 16: the lower-case letters of Mac Roman (a-z, the accented run
// 0x87-0x9F, and the ligatures and sharp s).
VF_HOSTFN(adtext, 1989)(uint8_t byte, int16_t charClass) {
  if (charClass == 16)
    return (byte >= 'a' && byte <= 'z') || (byte >= 0x87 && byte <= 0x9F) || byte == 0xA7 || byte == 0xBE ||
                   byte == 0xBF || byte == 0xCF || byte == 0xD8
               ? 1
               : 0;
  // 4: letters (ASCII and the accented letters of Mac Roman).
  if (charClass == 4)
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= 0x80 && byte <= 0x9F) ||
                   byte == 0xA7 || byte == 0xAE || byte == 0xAF || byte == 0xBE || byte == 0xBF ||
                   (byte >= 0xCB && byte <= 0xCF) || byte == 0xD8 || byte == 0xD9
               ? 1
               : 0;
  return charClass == 2 && byte >= '0' && byte <= '9' ? 1 : 0;
}

VF_HOSTFN(adtext, 4742)(Handle text, int32_t offset, uint8_t character) {
  vfhost::Story* s = model().storyOfText(text);
  return s ? model().insertText(*s, offset, &character, 1) : int32_t(paramErr);
}

VF_HOSTFN(adtext, 4743)(Handle text, int32_t offset, int32_t count, const void* characters, int32_t) {
  vfhost::Story* s = model().storyOfText(text);
  return s ? model().insertText(*s, offset, characters, count) : int32_t(paramErr);
}

VF_HOSTFN(addoc, 4139)(int32_t docRef, uint8_t* answer) {
  vfhost::Layout* l = model().layoutByRef(docRef);
  if (!answer) return int32_t(paramErr);
  *answer = uint8_t(l && !l->library);
  return 0;
}

// A project's name (what 4722 answers), else a layout's.
VF_HOSTFN(adproject, 4723)(int32_t project, uint8_t* name) {
  if (!name) return int32_t(paramErr);
  name[0] = 0;
  if (vfhost::Project* p = model().project(project)) {
    cl::PSet(name, p->name);
    return 0;
  }
  if (vfhost::Layout* l = model().layoutByRef(project)) {
    cl::PSet(name, l->name);
    return 0;
  }
  return int32_t(paramErr);
}

VF_HOSTFN(adtext, 1937)(int32_t) {
  ++model().displayUpdates;
  return 0;
}

// Recomposition is only recorded (the call log holds its range).
VF_HOSTFN(adgetsettext, 4809)(Handle, int32_t, int32_t, int32_t, int16_t) { return 0; }

// The current layout's boxes in host order, spread by spread.
VF_HOSTFN(adtext, 1994)(int16_t firstSpread, int16_t, int16_t lastSpread, void (*fn)(int32_t box), int16_t kind) {
  vfhost::Layout* l = model().layoutByNumber(model().currentDocument);
  if (!l || !fn) return int32_t(paramErr);
  const std::vector<int32_t> order = l->boxes;  // fn may change the layout
  for (int16_t spread = firstSpread; spread <= lastSpread; ++spread)
    for (int32_t ref : order)
      // Kind 3 walks every box; the callers tell the boxes apart themselves.
      if (vfhost::Box* b = model().box(ref); b && b->spread == spread && (kind == 3 || b->contentKind == kind)) fn(ref);
  return 0;
}

VF_HOSTFN(adproject, 4725)(int32_t project, int32_t* count) {
  vfhost::Project* p = model().project(project);
  if (!p || !count) return int32_t(paramErr);
  *count = int32_t(p->layouts.size());
  return 0;
}

VF_HOSTFN(adproject, 4726)(int32_t project, int32_t index, int32_t* layout) {
  vfhost::Project* p = model().project(project);
  if (!p || !layout || index < 0 || size_t(index) >= p->layouts.size()) return int32_t(paramErr);
  *layout = p->layouts[size_t(index)];
  return 0;
}

VF_HOSTFN(admaster, 4682)(int32_t box, int32_t) {
  vfhost::Box* b = model().box(box);
  return uint8_t(b && b->onMaster);
}
