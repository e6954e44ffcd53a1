// The copy of linked layout content an item holds: a text range of a box
// with its style runs, or a picture box's file path.
#include <algorithm>
#include <cstring>
#include <memory>

#include "glue/ADHelpers.h"
#include "glue/HostFunctions.h"
#include "glue/Records/Text.h"
#include "xmlweave/Utilities.h"
#include "xmlweave/DynamicContent.h"
#include "xmlweave/KorlanErr.h"
#include "xmlweave/PHInterface.h"
#include "xmlweave/VETextEdit.h"

namespace {

constexpr long kCurrentBox = -65536;
constexpr uint8_t kTextContent = 3;

void Empty(Handle text) {
  if (text) SetHandleSize(text, 0);
}

void Resize(Handle h, Size n) {
  SetHandleSize(h, n);
  if (OSErr e = MemError()) throw KorlanErr(e);
}

bool IsBoundary(const PHInterface::PosVector* phs, long at) {
  if (!phs) return false;
  for (const auto& p : *phs)
    if (at == p.start || at == p.end - 1) return true;
  return false;
}

// The layout font at an offset: two-byte text keeps its trail bytes.
int16_t FontAt(Handle story, long offset) {
  int32_t end = 0;
  const int32_t set = ad::adgetsettext_864(story, int32_t(offset), 1, &end);
  txtattrib a{};
  int16_t styleId = 0;
  if (set < 0 || gettattribs(set, &a, &styleId) != 0) return 0;
  return a.font;
}

// Step through paragraph runs and, inside each, character runs; each
// segment that is neither hidden nor a lone boundary character is appended
// with a run of its font. Answers the bytes written.
long CopyRuns(Handle story, long start, long end, Handle text, Handle runs, const PHInterface::PosVector* phs) {
  Resize(runs, 0);
  long written = 0, pos = start, paraEnd = start;
  do {
    int32_t pe = 0;
    ad::adgetsettext_863(story, int32_t(pos), 1, &pe);
    paraEnd = pe;
    do {
      int32_t runEnd = 0;
      const int32_t set = ad::adgetsettext_864(story, int32_t(pos), 1, &runEnd);
      const long segEnd = std::min<long>(runEnd, end);
      if (set < 0 || segEnd <= pos) return written;
      txtattrib a{};
      int16_t styleId = 0;
      gettattribs(set, &a, &styleId);
      const long length = segEnd - pos;
      const bool hidden = a.runkind != 0;
      if (!hidden && !(length == 1 && IsBoundary(phs, pos))) {
        if (written + length > GetHandleSize(text)) Resize(text, written + length);
        if (ad::adhidden_924(story, int32_t(pos), int32_t(length), *text + written) == 0) {
          const long n = DynamicContent::ConvertVFLContent(text, length, a.font, written);
          if (n > 0) {
            VESTYLEREC style{};
            style.font = a.font;
            style.size = 9;
            style.linkId = -1;
            long index = 0;
            if (OSErr e = veaddstyle(&style, &index)) throw KorlanErr(e);
            VERUNREC run{};
            run.length = CountChars(*text + written, int32_t(n), a.font);
            run.style = int16_t(index);
            const Size at = GetHandleSize(runs);
            Resize(runs, at + Size(sizeof run));
            std::memcpy(*runs + at, &run, sizeof run);
            written += n;
          }
        }
      }
      pos = segEnd;
    } while (pos < end && pos < paraEnd);
  } while (paraEnd < end && pos < end);
  return written;
}

}  // namespace

long DynamicContent::GetBoxContent(long box, long start, long end, Handle text, uint8_t addTerminator, Handle runs) {
  if (box == kCurrentBox) {
    int32_t current = 0;
    ad::adbox_217(&current);
    box = current;
  }
  uint8_t kind = 0, sub = 0;
  if (end <= start || ad::adadbox_2494(int32_t(box), &kind, &sub) != 0 || kind != kTextContent) {
    Empty(text);
    if (runs) SetHandleSize(runs, 0);
    return 0;
  }
  Handle story = nullptr;
  if (ad::adgetsettext_849(int32_t(box), &story, nullptr, nullptr, nullptr) != 0 || !story) {
    Empty(text);
    return 0;
  }
  PHInterface::PosVector* raw = nullptr;
  const int32_t e = PHInterface::FindPHInRunAndGetPHPosInfo(story, start, end, &raw);
  std::unique_ptr<PHInterface::PosVector> phs(raw);
  if (e != 0) throw KorlanErr(int16_t(e));
  // Room for every character: a boundary inside a longer run is kept, so the
  // range less its boundaries can be too short.
  Resize(text, Size(end - start + 1));
  long written = 0;
  if (!runs) {
    written = ad::adgetsettext_859(story, int32_t(start), int32_t(end - start), *text, 0);
    if (written > 0) written = ConvertVFLContent(text, written, FontAt(story, start), 0);
    if (written <= 0) {
      Empty(text);
      return 0;
    }
  } else {
    written = CopyRuns(story, start, end, text, runs, phs.get());
  }
  if (addTerminator) {
    if (written + 1 > GetHandleSize(text)) Resize(text, written + 1);
    (*text)[written++] = 0;
  }
  Resize(text, written);
  return 0;
}

bool DynamicContent::GetPictPath(long box, unsigned char* path, short flags) {
  if (flags == 0 || !path) return false;
  path[0] = 0;
  if (!ad::adinfo_961(int32_t(box), 0)) return false;
  if (!(flags & (1 | 2 | 4))) return true;
  auto* record = static_cast<adpictboxrec*>(ad::adadbox_4640(0, int32_t(box), 0));
  if (!record) return true;
  if (Handle file = record->pictureFile; file && *file && GetHandleSize(file) > Size(offsetof(adpictfilerec, path))) {
    const auto* data = reinterpret_cast<const uint8_t*>(*file) + offsetof(adpictfilerec, path);
    const size_t n = std::min<size_t>(data[0], size_t(GetHandleSize(file)) - offsetof(adpictfilerec, path) - 1);
    path[0] = uint8_t(n);
    std::memcpy(path + 1, data + 1, n);
  }
  ad::adadbox_4641(record, 1);
  // Bit 2's conversion is the host's; bit 4 keeps the folder part.
  if (!(flags & 1) && !(flags & 2) && (flags & 4)) ad::adfile_646(path);
  return true;
}
