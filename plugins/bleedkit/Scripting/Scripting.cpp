// The bleed object of the scripting plug-in: class 'cCBl' in documents and
// layouts, its five properties, and 'BLED' of print styles. Every handler
// answers a result; none throws.
#include <cstring>

#include "bleedkit/Bleedkit.h"
#include "carbonlite/AppleEvents.h"
#include "glue/Records/Scripting.h"

namespace {

constexpr OSType kBleedClass = FourCC("cCBl"), kPrintStyleClass = FourCC("PTST"), kPageClass = FourCC("page");
constexpr OSType pBleed = FourCC("BLED"), pClip = FourCC("pCLp"), pPrintType = FourCC("pTPe"),
                 pEpsBleed = FourCC("pEBl"), pEpsType = FourCC("pETy"), pProperties = FourCC("qpro");
constexpr OSType kPerSide = FourCC("kASy"), kSymmetric = FourCC("kSYm"), kNoBleed = FourCC("kPIt");
constexpr OSErr errAEEventNotHandled = -1708, errAENoSuchObject = -1728, errAEUnknownProperty = -1731,
                kNotAllowed = -10003;

// Splits the properties between the two halves. Whatever is not an EPS property, unknown codes
// included, counts as print.
bool EpsProperty(OSType p) { return p == pEpsBleed || p == pEpsType; }

// 'FRMS' holds top, left, bottom, right; the record top, bottom, left, right.
void ToFrame(const Fixed* sides, Fixed* frame) {
  // Record sides 1, 2, 3, 4 become frame 1, 3, 2, 4. Bottom and left change places, so copying the
  // array straight across would mix them up.
  frame[0] = sides[kTop];
  frame[1] = sides[kLeft];
  frame[2] = sides[kBottom];
  frame[3] = sides[kRight];
}
void FromFrame(const Fixed* frame, Fixed* sides) {
  sides[kTop] = frame[0];
  sides[kLeft] = frame[1];
  sides[kBottom] = frame[2];
  sides[kRight] = frame[3];
}

OSErr Code(AEDesc* reply, DescType type, OSType code) { return AECreateDesc(type, &code, 4, reply); }
OSErr NullType(AEDesc* reply) { return Code(reply, typeType, typeNull); }

OSErr Sides(AEDesc* reply, const Fixed* sides) {
  Fixed frame[4];
  ToFrame(sides, frame);
  return AECreateDesc(typeFixedRectangle, frame, sizeof frame, reply);
}

// The request's value coerced to a type: its data copied out (at most n
// bytes), or the coercion's error.
OSErr Value(const AEDesc& value, DescType type, void* out, Size n) {
  AEDesc coerced;
  const OSErr e = AECoerceDesc(&value, type, &coerced);
  if (e != 0) return e;
  // The result is kept until the coerced copy has been disposed of, so a failed read does not leak
  // it.
  const OSErr got = AEGetDescData(&coerced, out, n);
  AEDisposeDesc(&coerced);
  return got;
}

// The form of the value chooses the type: a rectangle means per side, a number uniform, and the
// null type no print bleed. The forms are tried in that order, and if none fits the last
// coercion's error is returned with the record unchanged.
OSErr SetBleed(bool print, const AEDesc& value) {
  Fixed frame[4];
  OSErr e = Value(value, typeFixedRectangle, frame, sizeof frame);
  if (e == 0) {
    FromFrame(frame, print ? gAsymBleedRec.print : gAsymBleedRec.eps);
    (print ? gAsymBleedRec.printtype : gAsymBleedRec.epstype) = print ? 1 : 0;
    return 0;
  }
  Fixed v = 0;
  if ((e = Value(value, typeFixedValue, &v, sizeof v)) == 0) {
    (print ? gAsymBleedRec.printuniform : gAsymBleedRec.epsuniform) = v;
    (print ? gAsymBleedRec.printtype : gAsymBleedRec.epstype) = print ? 2 : 1;
    return 0;
  }
  OSType t = 0;
  if ((e = Value(value, typeType, &t, sizeof t)) == 0) {
    if (print && t == typeNull) gAsymBleedRec.printtype = 0;
    return 0;
  }
  return e;
}

OSErr SetEnumerated(const AEDesc& value, uint8_t& type, std::initializer_list<std::pair<OSType, uint8_t>> codes) {
  OSType code = 0;
  const OSErr e = Value(value, typeEnumerated, &code, sizeof code);
  if (e != 0) return e;
  // The type changes only on a match; an unlisted code is an error, and SetProperty then stores
  // nothing.
  for (const auto& [c, t] : codes)
    if (c == code) {
      type = t;
      return 0;
    }
  return errAEUnknownProperty;
}

// A container has exactly one bleed object, so only index 1 counts.
int32_t CountObjects(aerequestrec* r) { return r->targetclass == kBleedClass && r->targetindex == 1 ? 1 : 0; }
int32_t ExistsObject(aerequestrec* r) {
  // Zero means that the object exists, the reverse of a yes-or-no answer.
  return r->targetclass == kBleedClass && r->targetindex == 1 ? 0 : errAENoSuchObject;
}
int32_t HandleAEvent(aerequestrec*) { return errAEEventNotHandled; }
int32_t HandleCreate(aerequestrec*) { return kNotAllowed; }
int32_t HandleDelete(aerequestrec*) { return kNotAllowed; }

int32_t GetProperty(aerequestrec* r) {
  if (r->targetclass != kBleedClass) return errAEUnknownProperty;
  // Loads the record afresh so that the reply reflects the layout and not edits left in the
  // working copy. This overwrites gAsymBleedRec.
  GetBleedSlug(EpsProperty(r->property) ? 1 : 0);
  const AsymBleedStruct& b = gAsymBleedRec;
  AEDesc* reply = &r->reply;
  switch (r->property) {
    case pBleed:
      // The reply's form follows the type, mirroring what SetBleed accepts: a number for uniform,
      // a rectangle for per side, null for none.
      if (b.printtype == 2) return AECreateDesc(typeFixedValue, &b.printuniform, 4, reply);
      if (b.printtype == 1) return Sides(reply, b.print);
      return NullType(reply);
    case pClip: {
      // Clipping has no meaning without a print bleed, so the answer is null and not false.
      if (b.printtype == 0) return NullType(reply);
      const uint8_t clip = b.clip() ? 1 : 0;
      return AECreateDesc(typeBoolean, &clip, 1, reply);
    }
    case pEpsBleed:
      if (b.epstype == 1) return AECreateDesc(typeFixedValue, &b.epsuniform, 4, reply);
      return Sides(reply, b.eps);
    case pEpsType: return Code(reply, typeEnumerated, b.epstype == 1 ? kSymmetric : kPerSide);
    case pPrintType:
      return Code(reply, typeEnumerated, b.printtype == 1 ? kPerSide : b.printtype == 2 ? kSymmetric : kNoBleed);
    case pProperties: return 0;
    default: return errAEUnknownProperty;
  }
}

int32_t SetProperty(aerequestrec* r) {
  if (r->targetclass != kPrintStyleClass && r->targetclass != kBleedClass && r->targetclass != kPageClass)
    return kNotAllowed;
  const bool eps = EpsProperty(r->property);
  // Set before the load, because GetBleedSlug fills its defaults into the half this flag selects.
  gUsingPrintValues = eps ? 0 : 1;
  // SetBleedSlug writes a whole half, so the stored half is loaded first; otherwise setting one
  // property would replace its neighbours with stale values.
  GetBleedSlug(eps ? 1 : 0);
  AEDesc value;
  // Taken in whatever type the script sent; Value does the coercion each property needs.
  OSErr e = AEGetParamDesc(&r->event, FourCC("data"), typeWildCard, &value);
  if (e != 0) return e;
  switch (r->property) {
    case pBleed: e = SetBleed(true, value); break;
    case pEpsBleed: e = SetBleed(false, value); break;
    case pClip: {
      // Mirrors GetProperty, which has no clip value to report while the print type is 0.
      if (gAsymBleedRec.printtype == 0) {
        e = kNotAllowed;
        break;
      }
      uint8_t clip = 0;
      if ((e = Value(value, typeBoolean, &clip, 1)) == 0) gAsymBleedRec.setFlag(kClipBit, clip & 1);
      break;
    }
    case pPrintType:
      e = SetEnumerated(value, gAsymBleedRec.printtype, {{kPerSide, 1}, {kSymmetric, 2}, {kNoBleed, 0}});
      break;
    case pEpsType: e = SetEnumerated(value, gAsymBleedRec.epstype, {{kPerSide, 0}, {kSymmetric, 1}}); break;
    default: e = kNotAllowed; break;
  }
  // Every property case ends here, failed ones too, so the value is disposed of once; only then
  // does an error return, before the layout is written.
  AEDisposeDesc(&value);
  if (e != 0) return e;
  return SetBleedSlug(eps ? 1 : 0);
}

// The entries are matched by position, so their order must follow the record's fields. The table
// has static storage, and its address stays valid after RegisterScripting returns.
aeclasshandlersrec gBleedHandlers = {PLUGINID_ASYMBLEED, CountObjects, ExistsObject, HandleAEvent, HandleCreate, 0,
                                     HandleDelete,       GetProperty,  SetProperty,  0,            0};

template <class F>
F Slot(int k) {
  // Nothing checks the cast: F must match the function held in slot k, and gAEADFuncHdl must
  // already be filled in.
  return reinterpret_cast<F>((*gAEADFuncHdl)[k]);
}

}  // namespace

// Registers the class first, then what refers to it: its containers, its properties and the save
// hook. Apart from the bleed object's own properties, a refused step ends the work with
// ADERR_FAIL, and the earlier steps are not undone.
int32_t RegisterScripting() {
  using AddHandlers = int32_t (*)(const aeclasshandlersrec*);
  if (Slot<AddHandlers>(0)(&gBleedHandlers) != 0) return ADERR_FAIL;
  aecontainmentrec within[4];
  const OSType containers[4] = {FourCC("docu"), FourCC("MDOC"), FourCC("LTSP"), FourCC("MLSP")};
  // One entry for each container class, all naming the same bleed class.
  for (int i = 0; i < 4; ++i) within[i] = {PLUGINID_ASYMBLEED, kBleedClass, containers[i], 0};
  if (Slot<AEAddEntriesFn>(1)(within, 4) != 0) return ADERR_FAIL;
  const OSType properties[5] = {pBleed, pClip, pPrintType, pEpsBleed, pEpsType};
  Slot<AEAddPropertiesFn>(3)(PLUGINID_ASYMBLEED, kBleedClass, properties, 5);  // its answer does not matter
  // Print styles get only the print bleed property, and here a refusal does count.
  if (Slot<AEAddPropertiesFn>(3)(PLUGINID_ASYMBLEED, kPrintStyleClass, &pBleed, 1) != 0) return ADERR_FAIL;
  const aeeventhookrec save = {PLUGINID_ASYMBLEED, FourCC("save"), pBleed, 0};
  if (Slot<AEAddEntriesFn>(11)(&save, 1) != 0) return ADERR_FAIL;
  return 0;
}
