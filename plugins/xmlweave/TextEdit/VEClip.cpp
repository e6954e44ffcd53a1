// The clipboard: copy and cut put the selection's characters as 'TEXT';
// paste takes the text box of the host's clipboard document first, cleaned
// of layout characters, and otherwise the clipboard's 'TEXT'.
#include <vector>

#include "VEInternal.h"
#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/VEdit.h"

using namespace ve;

namespace {

// Moves text between the current field and the clipboard. Copying writes the selection as plain
// characters, and cutting deletes it once the copy has succeeded. Pasting collects bytes from one
// of two sources, checks them as a whole and only then replaces the selection.
constexpr ResType kText = FourCC("TEXT");
constexpr int16_t kClipboardDocument = 25;

// The whole text of the clipboard document's text box, cleaned; false when
// there is no box with text.
bool ClipboardBoxText(std::vector<uint8_t>* out, short font, OSErr* err) {
  int16_t previous = -1;
  // The host's current document is switched for the lookup and must be put back before returning,
  // which the last lines do.
  ad::addoc_507(&previous);
  ad::addoc_508(kClipboardDocument);
  bool found = false;
  if (const int32_t box = firstbox(2, 1)) {
    Handle story = nullptr;
    int32_t length = 0;
    if (ad::adgetsettext_849(box, &story, nullptr, nullptr, &length) == 0 && story && length > 0) {
      // Set before the copy is made: if memory runs out, vepaste reports the error instead of
      // turning to the clipboard's 'TEXT'.
      found = true;
      Handle copy = NewHandle(length);
      if (!copy) {
        *err = MemError();
      } else {
        const int32_t n = ad::adgetsettext_859(story, 0, length, *copy, 0);
        const long kept = n > 0 ? ConvertVFLContentCore(copy, n, font, 0) : 0;
        out->assign(reinterpret_cast<uint8_t*>(*copy), reinterpret_cast<uint8_t*>(*copy) + kept);
        DisposeHandle(copy);
      }
    }
  }
  if (previous >= 0) ad::addoc_508(previous);
  return found;
}

}  // namespace

OSErr vecopy() {
  VEHandle f = G().current;
  if (!f || (**f).selStart == (**f).selEnd || ((**f).flags & VEFLAG_PASSWORD)) return noErr;
  long n = 0;
  // The first call has no buffer and just yields the length; the second fills a handle of that
  // size.
  vegetchars(f, (**f).selStart, (**f).selEnd, 1, nullptr, &n);
  Handle h = NewHandle(Size(n));
  if (!h) return MemError();
  vegetchars(f, (**f).selStart, (**f).selEnd, 1, reinterpret_cast<unsigned char*>(*h), &n);
  int32_t err = ad::adutility_2031();
  if (err == 0) err = ad::adutility_2033(kText, int32_t(n), *h);
  DisposeHandle(h);
  return OSErr(err);
}

OSErr vecut() {
  VEHandle f = G().current;
  const OSErr err = vecopy();
  // vecopy returns noErr for an empty selection or a password field as well, so both are tested
  // again before anything is deleted.
  if (err == noErr && f && (**f).selStart != (**f).selEnd && !((**f).flags & VEFLAG_PASSWORD)) {
    vedelete(f);
    SetTypingStyle(f);
  }
  return err;
}

OSErr vepaste() {
  VEHandle f = G().current;
  if (!f) return noErr;
  std::vector<uint8_t> data;
  OSErr err = noErr;
  if (!ClipboardBoxText(&data, (**f).curStyle.font, &err)) {
    int32_t size = 0;
    if (ad::adutility_2032(kText, nullptr, &size) != 0 || size <= 0) return noErr;
    Handle h = NewHandle(size);
    if (!h) return MemError();
    if (ad::adutility_2032(kText, h, &size) == 0)
      data.assign(reinterpret_cast<uint8_t*>(*h), reinterpret_cast<uint8_t*>(*h) + size);
    DisposeHandle(h);
  }
  if (err) return err;
  // All or nothing: text that fails the XML character test leaves the field as it was.
  if (data.empty() || !VEdit::IsXMLChar(f, data.data(), long(data.size()))) return noErr;
  err = vereplacechars(f, data.data(), long(data.size()), 1);
  veshowsel(f, 0);
  return err;
}
