/*
 * Plays a font manager that plug-ins reach by two routes: Apple events sent to a pretend process,
 * or a function pointer obtained through a Gestalt selector. Both end in serve, which reads a
 * 152-byte request block and writes its answer over it. The static entry points of the Gestalt
 * route find the object through gCurrent, while the event handler gets it as its context pointer.
 * Fonts must be added before requests can find them, and activating one registers its face with
 * the test font system.
 */
#include "vfhost/FontManager.h"

#include <cstring>

#include "carbonlite/AppleEvents.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/Gestalt.h"
#include "carbonlite/TextUtils.h"

namespace vfhost::fakes {
namespace {

constexpr OSType kSelectorGestalt = FourCC("T9ex");
constexpr OSType kBlockType = FourCC("ADSR");
constexpr OSErr kSeveralFonts = -23705;
constexpr size_t kBlock = 152;
FontManager* gCurrent = nullptr;

// Words in the block are big-endian whatever the machine's own order: bytes 00 00 71 01 read as
// 0x7101.
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void Set32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// A name from a block, bounded by the block.
std::string NameAt(const uint8_t* block, size_t at, size_t room) {
  // The length byte takes one byte of the room, so a 68-byte field yields at most 67 characters
  // even if its length byte says 200.
  const size_t n = std::min<size_t>(block[at], room - 1);
  return std::string(reinterpret_cast<const char*>(block + at + 1), n);
}

// Compares as Pascal strings, ignoring case and diacritical marks; bytes past the 255th don't
// count.
bool SameName(const std::string& a, const std::string& b) {
  Str255 x, y;
  x[0] = uint8_t(std::min<size_t>(a.size(), 255));
  std::memcpy(x + 1, a.data(), x[0]);
  y[0] = uint8_t(std::min<size_t>(b.size(), 255));
  std::memcpy(y + 1, b.data(), y[0]);
  return EqualString(x, y, false, false);
}

}  // namespace

FontManager::FontManager(const Options& options) : options_(options) {
  gCurrent = this;
  if (options_.running) {
    psn_ = cl::test::AddProcess({"Trunkelo", FourCC("APPL"), FourCC("TRKL"), kProcessId});
    cl::SetAppleEventHandler(psn_, &FontManager::Handle, this);
  }
  if (options_.publishesSelector) cl::SetGestaltPointer(kSelectorGestalt, reinterpret_cast<void*>(&Selector));
  if (options_.textReply >= 0) cl::test::SetTextCoercion(kBlockType, true);
}

// Takes back the global state this object set up, so the next test starts without its fonts,
// process or selector. Clearing gCurrent makes later calls through a kept function pointer return
// paramErr.
FontManager::~FontManager() {
  for (const Font& f : fonts_)
    if (f.active) cl::test::RemoveFontFamily(f.candidate.family);
  if (options_.running) {
    cl::SetAppleEventHandler(psn_, nullptr, nullptr);
    cl::test::RemoveProcess(psn_);
  }
  cl::RemoveGestaltValue(kSelectorGestalt);
  cl::test::SetTextCoercion(kBlockType, false);
  gCurrent = nullptr;
}

uint32_t FontManager::addFont(const std::string& name, const Candidate& c) {
  // The first font gets 0x7101, the next 0x7102. A reference is never zero, which selector 2
  // relies on to tell a reference from a name.
  const uint32_t reference = 0x7100 + uint32_t(fonts_.size()) + 1;
  fonts_.push_back({name, reference, c});
  return reference;
}

bool FontManager::active(uint32_t reference) const {
  for (const Font& f : fonts_)
    if (f.reference == reference) return f.active;
  return false;
}

// The block b must have 152 readable and writable bytes. The request is recorded as it arrived,
// before the answer overwrites it, and is recorded even when failWith then refuses it.
OSErr FontManager::serve(int32_t selector, uint8_t* b, bool appleEvent) {
  Request r{selector, {}, appleEvent};
  std::memcpy(r.block.data(), b, kBlock);
  requests_.push_back(r);
  if (options_.requestMicros) cl::test::Advance(options_.requestMicros);
  if (options_.failWith) return options_.failWith;
  auto named = [&](const std::string& name) {
    std::vector<Font*> out;
    for (Font& f : fonts_)
      if (SameName(f.name, name)) out.push_back(&f);
    return out;
  };
  auto byReference = [&](uint32_t ref) -> Font* {
    for (Font& f : fonts_)
      if (f.reference == ref) return &f;
    return nullptr;
  };
  switch (selector) {
    case 1:
      Set32(b, options_.version);
      return 0;
    case 2: {
      Font* f = nullptr;
      // A nonzero first word picks the font by reference; zero means a Pascal name follows at byte
      // 4, and that name must match exactly one font.
      if (uint32_t ref = Get32(b)) {
        f = byReference(ref);
      } else {
        std::vector<Font*> all = named(NameAt(b, 4, kBlock - 4));
        if (all.size() > 1) return kSeveralFonts;
        if (all.size() == 1) f = all[0];
      }
      if (!f) return fnfErr;
      // Activating an active font adds no second face but still answers with its reference and
      // name.
      if (!f->active)
        cl::test::AddFontFace({f->candidate.family, f->name, 0, f->candidate.format, f->candidate.postScriptName,
                               f->candidate.file});
      f->active = true;
      Set32(b, f->reference);
      b[4] = uint8_t(std::min<size_t>(f->name.size(), 63));
      std::memcpy(b + 5, f->name.data(), b[4]);
      return 0;
    }
    case 3: {
      Font* f = byReference(Get32(b));
      if (!f) return fnfErr;
      if (f->active) cl::test::RemoveFontFamily(f->candidate.family);
      f->active = false;
      return 0;
    }
    case 6:
      Set32(b + 68, uint32_t(named(NameAt(b, 0, 68)).size()));
      return 0;
    case 7: {
      std::vector<Font*> all = named(NameAt(b, 0, 68));
      const uint32_t n = Get32(b + 68);
      // The index counts from 1: with two fonts of the name, 1 and 2 are accepted, 0 and 3
      // refused.
      if (n < 1 || n > all.size()) return paramErr;
      const Font& f = *all[n - 1];
      uint8_t* info = b + 72;
      // The answer starts at byte 72 and its 80 bytes end exactly at the block's 152.
      std::memset(info, 0, 80);
      Set32(info + 4, f.reference);
      info[8] = uint8_t(uint16_t(f.candidate.file.vRefNum) >> 8);
      info[9] = uint8_t(f.candidate.file.vRefNum);
      Set32(info + 10, uint32_t(f.candidate.file.parID));
      const size_t len = std::min<size_t>(f.candidate.file.name[0], 63);
      info[14] = uint8_t(len);
      std::memcpy(info + 15, f.candidate.file.name + 1, len);
      return 0;
    }
    case 20:
      return 0;
    default:
      return paramErr;
  }
}

OSErr FontManager::RequestFunction(int32_t selector, void* block) {
  return gCurrent && block ? gCurrent->serve(selector, static_cast<uint8_t*>(block), false) : OSErr(paramErr);
}

OSErr FontManager::Selector(int32_t selector, void* parameter) {
  if (!gCurrent || !parameter) return paramErr;
  if (selector == 5) {
    // Without storesRequestFunction the call still succeeds, but the caller's pointer keeps its
    // old value.
    if (gCurrent->options_.storesRequestFunction) *static_cast<FontManagerProc*>(parameter) = &RequestFunction;
    return 0;
  }
  if (selector == 12) {
    std::array<uint8_t, 9> s;
    std::memcpy(s.data(), parameter, 9);
    gCurrent->statuses_.push_back(s);
    return 0;
  }
  return paramErr;
}

OSErr FontManager::Handle(const AEDesc* event, AEDesc* reply, void* self) {
  auto* m = static_cast<FontManager*>(self);
  OSType cls = 0, id = 0;
  if (AEGetAttributePtr(event, keyEventClassAttr, typeType, nullptr, &cls, 4, nullptr) ||
      AEGetAttributePtr(event, keyEventIDAttr, typeType, nullptr, &id, 4, nullptr) || cls != FourCC("TkFe") ||
      id != FourCC("tkad"))
    return errAEEventNotHandled;
  AEDesc list;
  if (OSErr e = AEGetParamDesc(event, keyDirectObject, typeAEList, &list)) return e;
  uint32_t selector = 0;
  uint8_t block[kBlock] = {};
  Size n = 0;
  OSErr e = AEGetNthPtr(&list, 1, FourCC("magn"), nullptr, nullptr, &selector, 4, &n);
  // The size reported is that of the item itself, so one too short or too long for the variable is
  // refused here.
  if (!e && n != 4) e = paramErr;
  if (!e) e = AEGetNthPtr(&list, 2, kBlockType, nullptr, nullptr, block, kBlock, &n);
  if (!e && n != Size(kBlock)) e = paramErr;
  // The list is released before the error check, so the failing path frees it too.
  AEDisposeDesc(&list);
  if (e) return e;
  const OSErr result = m->serve(int32_t(selector), block, true);
  if (!reply || m->options_.replyless) return 0;
  if (m->options_.textReply >= 0)
    AEPutParamPtr(reply, keyDirectObject, typeChar, block, std::min<Size>(m->options_.textReply, Size(kBlock)));
  else
    AEPutParamPtr(reply, keyDirectObject, kBlockType, block, Size(kBlock));
  // A failed request still counts as a handled event: its error travels in the reply beside the
  // block, and the handler itself returns 0.
  if (result) AEPutParamPtr(reply, keyErrorNumber, typeSInt16, &result, 2);
  return 0;
}

}  // namespace vfhost::fakes
