/*
 * Ties the plug-in's colour matching into the host's solid, pixmap, context, TIFF and PostScript
 * callbacks, with the state they share kept in cxg. Context events record the host depth at which
 * a setting took effect, and closing that depth undoes it. In between, the translation hooks read
 * that state to decide whether a transform applies and which box settings feed it. While a picture
 * is imported, the TIFF hook notes or loads its embedded profile, and closing the import context
 * writes the outcome to the box. cxhooksinit registers the callbacks before it installs the
 * ColorSync implementation, and cxhooksdeinit withdraws the implementation and frees the held
 * block.
 */
#include "colormatch/Hooks.h"

#include <cstring>

#include "carbonlite/MacMemory.h"
#include "colormatch/Engine.h"
#include "colormatch/Globals.h"
#include "colormatch/LogFile.h"
#include "colormatch/Prefs.h"
#include "colormatch/Profiles.h"
#include "colormatch/Shell.h"
#include "colormatch/TiffReader.h"
#include "glue/ADHelpers.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Color.h"
#include "glue/Records/ColorConversion.h"
#include "glue/Records/Picture.h"

// A second reference to cxg.boxBlock, set for context kind 1, sub-kind 106. It owns nothing:
// ReleaseBoxBlock frees the block and clears both.
Handle getpictureboxdbh = nullptr;
uint8_t tiffhadembedded = 0;

namespace {

constexpr OSType kBoxObject = FourCC("VBOX"), kFileObject = FourCC("VFIL"), kTiff = FourCC("TIFF");
constexpr OSType kCMYK = FourCC("VCMK"), kGrey = FourCC("VGRY");
constexpr uint32_t kIccTag = 34675;
// The profile size bound of the profile database.
constexpr uint32_t kMaxEmbedded = 100000000;

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The depth is copied in native byte order from offset 24 of the host's 28-byte answer, unlike the
// picture data, which goes through BE32.
int32_t HostDepth() {
  uint8_t info[28] = {0};
  ad::adcx_438(3, info);
  int32_t depth = 0;
  std::memcpy(&depth, info + 24, sizeof depth);
  return depth;
}

// The picture's file type and colour model from the box's information record.
bool PictureOf(int32_t box, OSType* type, OSType* model) {
  auto* info = static_cast<adpictboxrec*>(ad::adadbox_4640(0, box, 0));
  if (!info) return false;
  // The model is read at 0x20 and takes four bytes, so 0x24 is the least size that covers both
  // reads. When this fails, the outputs keep the caller's values.
  const bool has = info->pictureFile && *info->pictureFile && GetHandleSize(info->pictureFile) >= 0x24;
  if (has) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(*info->pictureFile);
    if (type) *type = BE32(p);
    if (model) *model = BE32(p + 0x20);
  }
  ad::adadbox_4641(info, 0);
  return has;
}

// Answers the kinds of proflistauxrec, of which 3 (Default) and 5 (Embedded) matter here. 0 means
// no block or an unreadable header, so callers may pass null.
int32_t DescriptorKind(Handle block) {
  cmsboxprefsrec h{};
  if (!block || boxprf_getheader(block, &h)) return 0;
  int32_t kind = 0, rtpc = 0;
  profdesc_get(block, h.descriptor, &kind, &rtpc);
  return kind;
}

// Clears the depth and the second reference along with the block, so that neither outlives it.
// Calling it with nothing held is harmless.
void ReleaseBoxBlock() {
  if (cxg.boxBlock) boxprf_freeprefs(cxg.boxBlock);
  cxg.boxBlock = nullptr;
  cxg.boxBlockDepth = 0;
  getpictureboxdbh = nullptr;
}

// Keeps the outermost depth. If depth 2 set the field and depth 3 asks for it again, closing 3
// leaves it in force and closing 2 ends it.
void NoteIfUnset(int32_t& field, int32_t depth) {
  if (!field) field = depth;
}

// The host's context object: word 0 valid, then kind, sub-kind, object type
// and object.
struct Context {
  int32_t kind, subkind;
  OSType objectType;
  int32_t object;
};

void Open(const Context& c) {
  // The host has not yet counted the context being opened, hence the + 1. With a host depth of 2
  // the settings are marked 3, and Close finds them when HostDepth answers 3.
  const int32_t depth = HostDepth() + 1;
  cxg.depth = depth;
  switch (c.kind) {
    case 1:
      if (c.subkind == 101) {
        cxg.noMatchingDepth = depth;
      } else if (c.subkind == 102) {
        NoteIfUnset(cxg.importDepth, depth);
        NoteIfUnset(cxg.sameModelDepth, depth);
        cxg.tiffTagsWanted = cxg.importPending = 1;
        // The block can only come from a context opened earlier. If it names the embedded profile,
        // the next TIFF tag read must load the profile and not merely note that it exists.
        if (cxg.boxBlock && DescriptorKind(cxg.boxBlock) == 5) cxg.readEmbedded = 1;
      } else if (c.subkind >= 104 && c.subkind <= 106 && c.objectType == kBoxObject && !cxg.boxBlock) {
        cxg.box = c.object;
        cxg.boxDepth = depth;
        cxg.importDepth = depth;
        // Sub-kind 106 falls back to default settings, so it can have a block even when the box
        // has none of its own. The others go on without one.
        Handle block = boxprf_getprefs(c.object, 2);
        if (!block && c.subkind == 106) block = boxprf_makedefaultprefs();
        if (block) {
          ReleaseBoxBlock();
          cxg.boxBlock = block;
          cxg.boxBlockDepth = depth;
          if (c.subkind == 106) {
            getpictureboxdbh = block;
            cxg.tiffTagsWanted = 1;
          }
        }
        if (c.subkind == 104) {
          NoteIfUnset(cxg.sameModelDepth, depth);
          // importPending is what makes Close store the box settings. Sub-kinds 105 and 106 leave
          // it alone, so they do not by themselves cause a write.
          cxg.tiffTagsWanted = cxg.importPending = 1;
        }
      }
      break;
    case 2:
      cxg.boxDrawingDepth = depth;
      if (c.objectType == kBoxObject) {
        if (!cxg.box) {
          cxg.box = c.object;
          cxg.boxDepth = depth;
        }
        OSType type = 0;
        if (PictureOf(c.object, &type, nullptr)) {
          cxg.fileTypeDepth = depth;
          cxg.fileType = type;
        }
        // Tests the type in force, which may come from an outer context when the box's picture
        // gave none. The block is needed just for its descriptor kind and is freed at once.
        if (cxg.fileType == kTiff) {
          Handle block = boxprf_getprefs(c.object, 1);
          if (DescriptorKind(block) == 5) cxg.readEmbedded = 1;
          if (block) boxprf_freeprefs(block);
        }
      }
      break;
    case 5:
      if (c.objectType != kFileObject) break;
      // A new file starts with no profile noted; tifftagsread_hook sets the mark again if the tag
      // is found. For this object type, the object value is itself the file type.
      cxg.hadEmbedded = 0;
      cxg.fileTypeDepth = depth;
      cxg.fileType = OSType(c.object);
      if (cxg.boxBlock) {
        cmsboxprefsrec h{};
        if (!boxprf_getheader(cxg.boxBlock, &h)) {
          h.fileType = cxg.fileType;
          boxprf_setheader(cxg.boxBlock, &h);
        }
      }
      break;
    case 6:
    case 7:
      if (c.objectType != kBoxObject) break;
      cxg.pictureDepth = depth;
      {
        // Replaces whatever block was held, even when the box has no settings, so settings of
        // another box cannot reach this picture's transform.
        Handle block = boxprf_getprefs(c.object, 1);
        ReleaseBoxBlock();
        cxg.boxBlock = block;
        cxg.boxBlockDepth = block ? depth : 0;
      }
      NoteIfUnset(cxg.sameModelDepth, depth);
      break;
    case 8: NoteIfUnset(cxg.noCachingDepth, depth); break;
    default: break;
  }
}

// The box's settings after its picture was imported: the signature, the
// picture's colour model and whether the file carries a profile.
void StoreImportedBox() {
  Handle doc = docprf_getcurdocprefs(1);
  cmsboxprefsrec h{};
  boxprf_getheader(cxg.boxBlock, &h);
  h.signature = boxprf_calcsignature(doc, cxg.boxBlock);
  OSType model = 0;
  if (cxg.box && PictureOf(cxg.box, nullptr, &model) && model != h.colorClass) {
    // A profile chosen for the former colour model does not carry over to the new one, so the
    // descriptor goes back to kind 3, the default.
    if (h.colorClass) profdesc_set(cxg.boxBlock, h.descriptor, 3, 0);
    if (model) {
      cmscldefrec e{};
      const bool managed = docprf_getclassdefaults(doc, model, &e) && (e.flags & 2);
      h.flags = managed ? (h.flags | 1) : (h.flags & ~1);
    }
    h.colorClass = model;
  }
  h.flags = cxg.hadEmbedded ? (h.flags | 4) : (h.flags & ~4);
  boxprf_setheader(cxg.boxBlock, &h);
  // A descriptor that asks for the embedded profile cannot be met by a file without one, so it too
  // falls back to the default.
  if (!cxg.hadEmbedded && DescriptorKind(cxg.boxBlock) == 5) profdesc_set(cxg.boxBlock, h.descriptor, 3, 0);
  boxprf_setprefs(cxg.box, cxg.boxBlock);
  docprf_freeprefs(doc);
}

void ClearAt(int32_t& field, int32_t d) {
  if (field == d) field = 0;
}

void Close() {
  const int32_t d = HostDepth();
  // 0 means unset in the depth fields, so a depth of 0 would match those that were never set.
  if (d > 0) {
    if (cxg.importDepth == d) {
      // Must run before the releases at the end of Close, since it needs both cxg.boxBlock and
      // cxg.box, which may belong to this same depth.
      if (cxg.boxBlock && cxg.importPending) StoreImportedBox();
      cxg.importDepth = 0;
      cxg.tiffTagsWanted = cxg.importPending = 0;
      icc_setembeddedprofile(nullptr);
    }
    if (cxg.pixmapDepth == d) {
      cxg.pixmapValid = 0;
      cxg.pixmapTransform = 0;
      cxg.pixmapDepth = cxg.pixmapStep = 0;
    }
    ClearAt(cxg.sameModelDepth, d);
    ClearAt(cxg.noMatchingDepth, d);
    if (cxg.fileTypeDepth == d) {
      cxg.fileTypeDepth = 0;
      cxg.fileType = 0;
    }
    if (cxg.boxDrawingDepth == d) {
      cxg.boxDrawingDepth = 0;
      icc_setembeddedprofile(nullptr);
    }
    ClearAt(cxg.pictureDepth, d);
    ClearAt(cxg.noCachingDepth, d);
    if (cxg.boxBlock && cxg.boxBlockDepth == d) ReleaseBoxBlock();
    if (cxg.boxDepth == d) cxg.box = cxg.boxDepth = 0;
  }
  cxg.depth = d - 1;
}

// Matches one solid colour and sets done only after the destination value is written; an earlier
// return leaves done clear. A full shade, or a destination model that passes adcc_267, is
// converted first and shaded afterwards in the destination. Otherwise the shade is applied in the
// source model and the shaded colour is converted.
void SolidMatch(adcxsolidrec* r) {
  uint16_t work[6] = {0};
  const bool full = r->shade >= 0xFFFF;
  if (full || ad::adcc_267(r->dstModel)) {
    if (!ad::adcc_302(r->srcModel, r->srcValue, r->dstModel, work)) return;
    if (!full) ad::adcc_307(r->dstModel, work, r->shade);
  } else {
    const uint16_t* src = ad::adcc_275(r->srcModel, r->srcValue);
    if (!src) return;
    uint16_t shaded[6] = {0};
    // The shade is applied to a copy, because src points to components this function does not own.
    std::memcpy(shaded, src, sizeof shaded);
    ad::adcc_307(r->srcModel, shaded, r->shade);
    colorblock value{};
    if (!ad::adcc_274(r->srcModel, shaded, &value) || !ad::adcc_302(r->srcModel, &value, r->dstModel, work)) return;
  }
  uint16_t out[6] = {0};
  if (ad::adcx_440(r->dstModel, work, 4, 1, 0, r->dstModel, r->dstKind, out)) return;
  if (!r->dstValue || !ad::adcc_274(r->dstModel, out, r->dstValue)) return;
  r->done = 1;
}

}  // namespace

int32_t cx_translate_hook(adcxsolidrec* r) {
  if (r->done || !cxg.implementation.init || cxg.skipSolids) {
    // Tells cx_translatespaces_hook to leave the following translation without a transform.
    cxg.solidNotMatched = 1;
    return 0;
  }
  Handle doc = docprf_getcurdocprefs(1);
  if (doc && cm_on()) {
    // 261 is the test that a model takes part in colour management, as the
    // profile assignment reads it.
    const bool qualifies = r->srcModel == r->dstModel ||
                           (ad::adcc_254(r->srcModel, 4) && ad::adcc_261(r->srcModel) && ad::adcc_266(r->srcModel) &&
                            ad::adcc_301(r->srcModel, r->dstModel));
    if (!qualifies) {
      // Clearing the mark leaves the decision to cx_translatespaces_hook, which may still build a
      // transform for this pair of models.
      cxg.solidNotMatched = 0;
    } else {
      cmscldefrec e{};
      const bool managed = docprf_getclassdefaults(doc, r->srcModel, &e) && (e.flags & 2);
      cxg.solidNotMatched = !managed;
      if (managed && r->srcModel != r->dstModel &&
          (r->shade >= 0xFFFF || ad::adcc_267(r->dstModel) || ad::adcc_267(r->srcModel)))
        SolidMatch(r);
    }
  }
  if (doc) docprf_freeprefs(doc);
  return 0;
}

int32_t cx_translatespaces_hook(adcxspacerec* r) {
  if (!r->done && cxg.implementation.init && !cxg.solidNotMatched) {
    if (const int32_t mx = buildmxid(r->srcModel, r->srcKind, r->dstModel, r->dstKind, nullptr, 0))
      if (cxg.implementation.cxspace(r, mx)) r->done = 1;
  }
  // These marks last for one translation. They are cleared even when no transform ran, or they
  // would affect the next, unrelated colour.
  cxg.solidNotMatched = cxg.noTransform = cxg.skipSolids = 0;
  return 0;
}

int32_t cx_translatepixmap_hook(s_cxpixmap* r) {
  const int32_t n = int32_t(sizeof r->steps / sizeof r->steps[0]);
  if (r->step < 0 || r->step >= n || r->steps[r->step].operation != 1) return 0;
  const cxsteprec& step = r->steps[r->step];
  int32_t mx = 0;
  if (cxg.pixmapValid && !cxg.noCachingDepth && cxg.pixmapStep == r->step) {
    // A kept 0 is a valid answer too: it records that this step gets no transform, and spares the
    // tests and buildmxid for later calls.
    mx = cxg.pixmapTransform;
  } else {
    // Equal models are matched only inside a context that set sameModelDepth. While a box is being
    // drawn, a picture context (kind 6 or 7) must be open as well.
    if (cxg.implementation.init && cm_on() && (cxg.sameModelDepth || r->model != step.model) &&
        !cxg.noMatchingDepth && allowfiletypeconversion(cxg.fileType, r->model) &&
        (!cxg.boxDrawingDepth || cxg.pictureDepth)) {
      int32_t box = 0;
      if (!cxg.boxBlock) ad::adbox_217(&box);
      mx = buildmxid(r->model, r->kind, step.model, step.kind, cxg.boxBlock, box);
    }
    if (cxg.depth > 0 && !cxg.noCachingDepth) {
      cxg.pixmapTransform = mx;
      cxg.pixmapValid = 1;
      // Ties the kept transform to the current context, so Close drops it at that depth. Outside
      // any context nothing is kept, as no close would clear it.
      cxg.pixmapDepth = cxg.depth;
      cxg.pixmapStep = r->step;
    }
  }
  if (mx && cxg.implementation.cxpixmap && cxg.implementation.cxpixmap(r, mx)) {
    // Records the step as done, so that the pixmap is described in its new model and the index
    // points to the next step. If the transform fails, the record stays as it was.
    r->model = step.model;
    r->kind = step.kind;
    ++r->step;
  }
  return 0;
}

// An opening without a valid object is ignored, yet its close still reaches Close. That does no
// harm, because Close goes by the host's depth and not by a count of openings.
int32_t cx_context_hook(adcxcontextrec* r) {
  if (r->event == 1 && r->object && r->object->host0)
    Open({r->object->one, r->object->kind, r->object->type, r->object->box});
  else if (r->event == 2)
    Close();
  return 0;
}

int32_t tifftagsread_hook(void*) {
  cxg.embeddedRead = 0;
  tiffhadembedded = 0;
  if (!cxg.readEmbedded && !cxg.tiffTagsWanted) return 0;
  s_logfilerec* reader = nullptr;
  s_tiffrdrec* dir = nullptr;
  int32_t index = 0;  // from 1; 0 when the tag is absent
  const bool found = XioLogfile_open(nullptr, &reader) == 0 && tiffrd_open(reader, &dir) == 0 &&
                     tiffrd_findtag(dir, kIccTag, &index) == 0 && index > 0;
  if (cxg.readEmbedded) {
    if (cxg.sameModelDepth) icc_setembeddedprofile(nullptr);
    // The end of the data is summed in 64 bits: an offset of 0xFFFFFFF0 with a count of 0x20 would
    // wrap to 0x10 in 32 bits and pass. Types 1 and 7 have one-byte elements, so count is also the
    // size in bytes.
    const tiffentryrec* e = found ? &dir->entries[index - 1] : nullptr;
    // The tag's bytes must lie within the file: the reader does not report
    // a short read.
    if (e && (e->type == 7 || e->type == 1) && e->count > 0 && e->count <= kMaxEmbedded &&
        uint64_t(e->value) + e->count <= uint64_t(reader->length)) {
      Handle profile = NewHandle(Size(e->count));
      int32_t type = 0, size = 0;
      if (profile && tiffrd_readtag(dir, index, int32_t(e->count), e->type, &type, &size, *profile) == 0 &&
          uint32_t(size) == e->count) {
        // The handle is handed over here and not disposed afterwards; it is disposed below only
        // when the read failed or came up short.
        icc_setembeddedprofile(profile);
        cxg.embeddedRead = 1;
      } else if (profile) {
        DisposeHandle(profile);
      }
    }
  }
  // Notes that the tag is present, even if its data was rejected or not asked for. embeddedRead
  // tells whether a profile was actually loaded.
  cxg.hadEmbedded = tiffhadembedded = found;
  // The directory goes first, since it refers to the reader without owning it.
  if (dir) tiffrd_close(dir);
  if (reader) logfile_close(reader);
  cxg.readEmbedded = 0;
  return 0;
}

int32_t color_getcomponents_hook(colorprocdatarec* r) {
  r->answer = 0;
  if (!cm_on()) return 0;
  cxg.solidNotMatched = cxg.noTransform = cxg.skipSolids = 0;
  const int32_t kind = r->kind & 0xFFFF;
  if ((kind == 2 || kind == 3) && ad::adcolor_384(r->table, r->colour, 1)) cxg.noTransform = 1;
  // With no shade or no colour there is nothing to match; cx_translate_hook turns this mark into
  // solidNotMatched.
  if (!r->shade || !r->colour) cxg.skipSolids = 1;
  if (kind != 1) return 0;
  OSType model = 0;
  int16_t plate = 0, index = 0;
  // The position in this table is the component number: colour 5 is component 0 of the CMYK model
  // and colour 1 is component 3.
  static constexpr int16_t kProcess[4] = {5, 6, 7, 1};
  int16_t process = -1;
  for (int16_t i = 0; i < 4; ++i)
    if (r->colour == kProcess[i]) process = i;
  if (process >= 0) {
    plate = ad::adcolor_416(kCMYK, process);
    model = kCMYK;
    index = process;
  } else {
    if (ad::adcolor_403(r->table, r->colour) != 2 || ad::adcolor_405(r->table, r->colour) <= 0) return 0;
    uint8_t base[8] = {0};
    if (!ad::adcolor_408(r->table, r->colour, base)) return 0;
    int16_t number = 0;
    int32_t shade = 0;
    std::memcpy(&number, base + 2, sizeof number);
    std::memcpy(&shade, base + 4, sizeof shade);
    uint8_t entry[28] = {0};
    // The base colour must be used at full shade, 0xFFFF or more. Returning with answered
    // untouched declines the request.
    if (shade <= 0xFFFE || !ad::adcolor_384(r->table, number, 107) || ad::adcolor_406(r->table, number, 0, entry))
      return 0;
    colormodelrec m{};
    if (ad::adcolor_376(r->table, number, &m)) return 0;
    plate = number;
    model = m.model;
    index = int16_t(m.component);
  }
  if (model != ad::adcolor_374(r->kind)) return 0;
  // Clamped before narrowing: 0x10000 would otherwise become 0 in 16 bits, turning a full shade
  // into none.
  const uint16_t shade = r->shade >= 0x10000 ? 0xFFFF : uint16_t(r->shade);
  // With this bit the answer covers the whole model: colour 6 at shade 0x8000 gives 0, 0x8000, 0,
  // 0. Without it the answer is a single grey component, which is the shade on the colour's own
  // plate and 0 on any other.
  if (r->plate & 0x8000) {
    if (r->model) *r->model = model;
    if (r->components) {
      const int16_t n = ad::adcc_280(model);
      for (int16_t i = 0; i < n; ++i) r->components[i] = 0;
      if (index >= 0 && index < n) r->components[index] = shade;
    }
  } else {
    if (r->model) *r->model = kGrey;
    if (r->components) r->components[0] = r->plate == plate ? shade : 0;
  }
  r->answer = 1;
  r->answered = 1;
  return 0;
}

int32_t color_getdevicespace_callback(colorprocdatarec* r) {
  const int32_t kind = r->kind & 0xFFFF;
  if (!cm_on() || !(r->kind & kKindPostScript) || !(kind == 1 || (kind == 2 && (r->kind & kKindDeviceProfile))))
    return 0;
  OSType model = 0;
  getpsdeviceinfo(r->kind, nullptr, nullptr, &model);
  // Without a device model the request stays unanswered.
  if (!model) return 0;
  r->answer = int32_t(model);
  r->answered = 1;
  // The model's plates, when the host has them, are set up from the last
  // component down.
  if (ad::adcolor_343() && ad::adcolor_416(model, 0) >= 0)
    for (int16_t i = int16_t(ad::adcc_280(model) - 1); i >= 0; --i) ad::adcolor_416(model, i);
  return 0;
}

int32_t ps_settiffbuffersize_callback(adpssettiffbuffersizerec* r) {
  if (cm_on()) r->size = 0x40000;
  return 0;
}

int32_t cxhooksinit() {
  struct Hook {
    int32_t code;
    ADCallback handler;
  };
  const Hook hooks[] = {
      {ADCB_CXTRANSLATE, ad::Callback<cx_translate_hook>()},
      {ADCB_CXTRANSLATESPACES, ad::Callback<cx_translatespaces_hook>()},
      {ADCB_CXTRANSLATEPIXMAP, ad::Callback<cx_translatepixmap_hook>()},
      {ADCB_CXCONTEXT, ad::Callback<cx_context_hook>()},
      {ADCB_COLORGETCOMPONENTS, ad::Callback<color_getcomponents_hook>()},
      {ADCB_PSSETTIFFBUFFERSIZE, ad::Callback<ps_settiffbuffersize_callback>()},
      {ADCB_COLORGETDEVICESPACE, ad::Callback<color_getdevicespace_callback>()},
      {ADCB_PRINTJOBEND, ad::Callback<ps_printjob_cx_end_callback>()},
      {ADCB_TIFFTAGSREAD, ad::Callback<tifftagsread_hook>()},
  };
  for (const Hook& h : hooks) adsetupptr->registerCallback(h.code, h.handler, AD_MODE_ACTIVE, 300, nullptr);
  implementationrec rec{};
  GetImplementation(&rec, kColorSyncEngine);
  // The preferences in force carry the mark that colours were managed here.
  if (Handle prefs = docprf_getcurdocprefs(0)) {
    cmsdocprefsrec h{};
    docprf_getheader(prefs, &h);
    // The header is written back only when the mark changes, which leaves preferences that already
    // carry it untouched.
    if (h.cmMark != 1) {
      h.cmMark = 1;
      docprf_setheader(prefs, &h);
    }
    docprf_freeprefs(prefs);
  }
  SetGlobalImplementation(&rec);
  return 1;
}

int32_t cxhooksdeinit() {
  SetGlobalImplementation(nullptr);
  // A context may still be open at this point, in which case no Close will come to free its block.
  ReleaseBoxBlock();
  return 1;
}
