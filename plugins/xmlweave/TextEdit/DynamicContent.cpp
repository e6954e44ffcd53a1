// The character conversion of layout text.
#include "xmlweave/DynamicContent.h"

#include "carbonlite/Script.h"

// Cleans layout text in place for use as tag content. ConvertVFLChar maps one character and
// returns 1 if changed, 0 if kept and -1 if it is to be dropped; ConvertVFLContentCore applies it
// across a range and returns the new length.
short DynamicContent::ConvertVFLChar(unsigned short& c) {
  switch (c) {
    case 7:
    case 11:
    case 12:
    case 13: c = 10; return 1;
    case 9:
    case 15:
    case 16: c = 32; return 1;
    case 39: return 0;
    case 212:
    case 213: c = 39; return 1;
    case 210:
    case 211: c = 34; return 1;
    default: return c < 32 ? short(-1) : short(0);
  }
}

long DynamicContent::ConvertVFLContent(Handle text, long count, short font, long offset) {
  return ConvertVFLContentCore(text, count, font, offset);
}

namespace {

// A lead byte of a two-byte character in the script, or false.
bool LeadByte(ScriptCode script, uint8_t b) {
  switch (script) {
    case smJapanese: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case smTradChinese:
    case smKorean:
    case smSimpChinese: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

}  // namespace

long ConvertVFLContentCore(Handle text, long count, short font, long offset) {
  if (!text || count <= 0 || offset < 0) return 0;
  const long size = GetHandleSize(text);
  if (offset > size) return 0;
  // Cut to the text: size 10, offset 6 and count 9 leave 4.
  if (count > size - offset) count = size - offset;
  const ScriptCode script = FontToScript(font);
  auto* p = reinterpret_cast<uint8_t*>(*text);
  // The write position never passes the read position, so no second buffer is needed.
  long w = offset;
  for (long i = offset; i < offset + count; ++i) {
    if (LeadByte(script, p[i]) && i + 1 < offset + count) {
      p[w++] = p[i];
      p[w++] = p[++i];
      continue;
    }
    unsigned short c = p[i];
    // In a one-byte script the bytes 65, 7, 3, 212 become 65, 10, 39, and 3 is returned.
    if (DynamicContent::ConvertVFLChar(c) >= 0) p[w++] = uint8_t(c);
  }
  return w - offset;
}
