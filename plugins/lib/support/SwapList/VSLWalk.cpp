// The walker: reads a description item by item and applies each to the
// record at the current position.
#include <algorithm>
#include <cstring>
#include <vector>

#include "VSLCharMaps.h"
#include "VSLState.h"

namespace vsl {
namespace {

// Interprets descriptions over the record held in g. WalkText opens a level for one text, and
// Level::Run takes items until the text ends or one fails. Counted items go through Repeat, which
// converts primitives, maps text, or re-enters WalkText for a group and SwapName for a quoted
// name. Items check the bytes left before they touch data, then move g.pos past what they handled.
// The count stack is shared by all levels, so one may pop what another pushed, while alignment
// bases belong to single levels. A failure ends every open level, and data converted before it
// stays converted.
constexpr int32_t kMaxCount = 0x7FFFFFFF;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Relies on g.pos never passing g.length, or the unsigned difference would wrap to a huge size;
// hence each move is checked first.
size_t Remaining() { return g.length - g.pos; }

bool Fits(uint64_t bytes) { return bytes <= Remaining(); }

// Counts and bitfield bases are read in the source byte order.
bool SourceIsLittle() { return (g.direction & vslConvert_WinToMac) != 0; }

// The bytes 12 34 give 0x3412 when little and 0x1234 when big.
uint32_t ReadUnsigned(const uint8_t* p, int bytes, bool little) {
  uint32_t v = 0;
  for (int k = 0; k < bytes; ++k) v |= uint32_t(p[little ? k : bytes - 1 - k]) << (8 * k);
  return v;
}

void WriteUnsigned(uint8_t* p, int bytes, bool little, uint32_t v) {
  for (int k = 0; k < bytes; ++k) p[little ? k : bytes - 1 - k] = uint8_t(v >> (8 * k));
}

void Reverse(uint8_t* p, int bytes) { std::reverse(p, p + bytes); }

// Size of a letter that may be skipped over, 0 for other letters.
int SkipSize(char c) {
  switch (c) {
    case 'B': return 1;
    case 'W': return 2;
    case 'F': case 'L': case 'O': case 'P': return 4;
    case 'C': return 6;
    case 'R': return 8;
    default: return 0;
  }
}

bool IsPrimitive(char c) { return SkipSize(c) != 0; }

// Converts one primitive at p.
void ConvertPrimitive(char c, uint8_t* p) {
  switch (c) {
    case 'W': Reverse(p, 2); break;
    case 'L': case 'F': Reverse(p, 4); break;
    case 'P': case 'C': case 'R':
      // These consist of 16-bit parts, so each pair turns in place and the pairs keep their order:
      // 01 02 03 04 under P becomes 02 01 04 03.
      for (int k = 0; k < SkipSize(c); k += 2) Reverse(p + k, 2);
      break;
    default: break;  // B and O stay as they are
  }
}

// `count` primitives in a row, all or nothing.
int16_t ApplyPrimitives(char c, int64_t count) {
  if (count <= 0) return vslErr_None;
  const int size = SkipSize(c);
  // Counts stay within 31 bits and sizes within 8, so the 64-bit product cannot overflow.
  if (!Fits(uint64_t(count) * size)) return vslErr_Overrun;
  for (int64_t k = 0; k < count; ++k, g.pos += size) ConvertPrimitive(c, g.data + g.pos);
  return vslErr_None;
}

// `count` bytes of text through the map of the direction; the position
// moves over them even when no map applies.
int16_t MapText(int64_t count) {
  if (count <= 0) return vslErr_None;
  if (!Fits(uint64_t(count))) return vslErr_Overrun;
  uint8_t* p = g.data + g.pos;
  g.pos += size_t(count);
  if (!(g.direction & (vslConvert_MacToWin | vslConvert_WinToMac))) return vslErr_NoCharsetDirection;
  if (g.direction & (vslConvert_NoTargetCharset | vslConvert_NoSourceCharset))
    return vslErr_NoCharsetMap;
  const auto& map = (g.direction & vslConvert_WinToMac) ? kWinToMac : kMacToWin;
  for (int64_t k = 0; k < count; ++k) p[k] = map[p[k]];
  return vslErr_None;
}

// A count item of letter B, W, L or F, converted; its value in the source
// byte order, signed for its width.
int16_t ReadCount(char c, int32_t* value) {
  const int bytes = c == 'B' ? 1 : c == 'W' ? 2 : 4;
  if (!Fits(bytes)) return vslErr_Overrun;
  uint8_t* p = g.data + g.pos;
  // Read before the reversal below, after which the source order no longer applies. The sign
  // counts: a B of FF is -1, which a repeat treats as nothing to do.
  const uint32_t v = ReadUnsigned(p, bytes, SourceIsLittle());
  *value = bytes == 1 ? int8_t(v) : bytes == 2 ? int16_t(v) : int32_t(v);
  if (bytes > 1) Reverse(p, bytes);
  g.pos += bytes;
  return vslErr_None;
}

bool PushCount(int32_t v) {
  if (!g.counts || g.countTop >= kStackDepth) return false;
  std::memcpy(*g.counts + g.countTop * sizeof v, &v, sizeof v);
  ++g.countTop;
  return true;
}

bool PopCount(int32_t* v) {
  if (!g.counts || g.countTop <= 0) return false;
  --g.countTop;
  std::memcpy(v, *g.counts + g.countTop * sizeof *v, sizeof *v);
  return true;
}

// The pointer reaches into a handle block, so it must not be kept, and k has to be below
// g.countTop.
int32_t* CountAt(int k) { return reinterpret_cast<int32_t*>(*g.counts + k * sizeof(int32_t)); }

bool PushAlign(size_t p) {
  if (!g.aligns || g.alignTop >= kStackDepth) return false;
  std::memcpy(*g.aligns + g.alignTop * sizeof p, &p, sizeof p);
  ++g.alignTop;
  return true;
}

void PopAlign() {
  if (g.alignTop > 0) --g.alignTop;
}

bool AlignBase(size_t* p) {
  if (g.alignTop <= 0) return false;
  std::memcpy(p, *g.aligns + (g.alignTop - 1) * sizeof *p, sizeof *p);
  return true;
}

// One description level being read.
class Level {
 public:
  explicit Level(std::string_view text) : t_(text) {}

  int16_t Run();
  size_t Offset() const { return i_; }

 private:
  char Peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
  char Next() { return i_ < t_.size() ? t_[i_++] : '\0'; }
  bool AtEnd() const { return i_ >= t_.size(); }
  // A run of decimal digits, saturated at kMaxCount; false without a digit.
  bool Number(int64_t* n) {
    // Without a digit *n is left alone, which lets Skip preset its default of 1.
    if (!IsDigit(Peek())) return false;
    int64_t v = 0;
    while (IsDigit(Peek())) v = std::min<int64_t>(v * 10 + (Next() - '0'), kMaxCount);
    *n = v;
    return true;
  }

  int16_t Item();
  int16_t Repeat(int64_t count, bool fromData);
  int16_t Skip();
  int16_t Align();
  int16_t String();
  int16_t Bitfield();

  std::string_view t_;
  size_t i_ = 0;
};

int16_t Level::Run() {
  for (;;) {
    while (Peek() == ' ' || Peek() == '\t') ++i_;
    if (AtEnd()) return vslErr_None;
    if (int16_t r = Item()) return r;
  }
}

int16_t Level::Item() {
  const char c = Peek();
  if (IsPrimitive(c)) {
    ++i_;
    return ApplyPrimitives(c, 1);
  }
  if (IsDigit(c)) {
    int64_t n = 0;
    Number(&n);
    return Repeat(n, false);
  }
  switch (c) {
    case 'H':
      ++i_;
      return MapText(1);
    case '\'':
      // The quote is not consumed here, because Repeat expects to find it at i_.
      return Repeat(1, false);
    case '#': {
      ++i_;
      const char x = Peek();
      // The count comes from the record: `#W(BL)` reads a 16-bit value, converts it in place and
      // applies the group that many times. With digits instead, `#5B` acts like `5B`.
      if (x == 'B' || x == 'W' || x == 'L') {
        ++i_;
        int32_t count = 0;
        if (int16_t r = ReadCount(x, &count)) return r;
        return Repeat(count, true);
      }
      int64_t n = 0;
      if (Number(&n)) return Repeat(n, false);
      Next();
      return vslErr_BadIntTag;
    }
    case '+': {
      ++i_;
      const char x = Next();
      if (x != 'B' && x != 'W' && x != 'L' && x != 'F') return vslErr_BadIntTag;
      // Tested before the read, so a full stack leaves the count in the record unconverted, and
      // the push below cannot fail.
      if (!g.counts || g.countTop >= kStackDepth) return vslErr_CountStackFull;
      int32_t count = 0;
      if (int16_t r = ReadCount(x, &count)) return r;
      PushCount(count);
      return vslErr_None;
    }
    case '-': {
      ++i_;
      int32_t count = 0;
      if (!PopCount(&count)) return vslErr_CountStackEmpty;
      return Repeat(count, true);
    }
    case '%':
      ++i_;
      // With fewer than two counts this does nothing and is no error.
      if (g.countTop >= 2) std::swap(*CountAt(g.countTop - 1), *CountAt(g.countTop - 2));
      return vslErr_None;
    case '^':
      return Skip();
    case ':':
      return Align();
    case '$':
      return String();
    case '[':
      return Bitfield();
    default:
      ++i_;
      return vslErr_Syntax;
  }
}

// The element after a count.
int16_t Level::Repeat(int64_t count, bool fromData) {
  // The element must follow its count directly; blanks are not skipped here, so `3 W` fails.
  const char e = Peek();
  if (e == '\'') {
    const size_t close = t_.find('\'', i_ + 1);
    if (close == std::string_view::npos) {
      i_ = t_.size();
      return vslErr_Syntax;
    }
    const std::string_view name = t_.substr(i_ + 1, close - i_ - 1);
    i_ = close + 1;
    return SwapName(name, count, fromData);
  }
  if (e == '(') {
    // The group runs to the first closing parenthesis, so one group cannot stand directly inside
    // another; a quoted name inside a group can.
    const size_t close = t_.find(')', i_ + 1);
    if (close == std::string_view::npos) {
      i_ = t_.size();
      return vslErr_Syntax;
    }
    const std::string_view group = t_.substr(i_ + 1, close - i_ - 1);
    i_ = close + 1;
    if (count <= 0) return vslErr_None;
    // A group such as `(%)` uses no data, so the overrun checks alone would not stop a huge count
    // from the record. A count of 1000 with 10 bytes left fails at once.
    if (fromData && uint64_t(count) > Remaining()) return vslErr_Overrun;
    // Each round is a new level, so alignment inside the group counts from the start of that
    // round.
    for (int64_t k = 0; k < count; ++k)
      if (int16_t r = WalkText(group)) return r;
    return vslErr_None;
  }
  if (e == 'H') {
    ++i_;
    return MapText(count);
  }
  Next();
  if (!IsPrimitive(e)) return vslErr_RepeatFailed;
  return ApplyPrimitives(e, count);
}

int16_t Level::Skip() {
  ++i_;
  // `^W` skips 2 bytes, `^3L` skips 12, and `^-L` takes its count from the stack. Nothing skipped
  // is converted.
  int64_t n = 1;
  if (Peek() == '-') {
    ++i_;
    int32_t popped = 0;
    if (!PopCount(&popped)) return vslErr_CountStackEmpty;
    n = popped;
  } else {
    Number(&n);
  }
  const int size = SkipSize(Next());
  // Checked before the count, so a bad letter fails even when the count is zero.
  if (size == 0) return vslErr_BadPrimitive;
  if (n <= 0) return vslErr_None;
  if (!Fits(uint64_t(n) * size)) return vslErr_Overrun;
  g.pos += size_t(n) * size;
  return vslErr_None;
}

int16_t Level::Align() {
  ++i_;
  int64_t n = 0;
  // Only a power of two works with the mask below.
  if (!Number(&n) || n == 0 || (n & (n - 1)) != 0) return vslErr_BadIntTag;
  size_t base = 0;
  if (!AlignBase(&base)) return vslErr_AlignStackEmpty;
  // Measured from the start of the level, not of the record. In a level begun at 6, `:4` at
  // position 13 gives 7 & 3 = 3, so the position moves one byte to 14.
  const uint64_t off = (g.pos - base) & uint64_t(n - 1);
  if (off == 0) return vslErr_None;
  if (!Fits(uint64_t(n) - off)) return vslErr_Overrun;
  g.pos += size_t(uint64_t(n) - off);
  return vslErr_None;
}

// A string converted in place between the zero-terminated (Windows) and the
// length-byte (Mac) form, its characters mapped. It must end within its
// field (the bytes left without a size) and hold at most 255 characters.
int16_t Level::String() {
  ++i_;
  int64_t field = 0;
  const bool sized = Number(&field);
  if (!(g.direction & (vslConvert_MacToWin | vslConvert_WinToMac))) return vslErr_NoStringDirection;
  if (sized && !Fits(uint64_t(field))) return vslErr_Overrun;
  const size_t room = sized ? size_t(field) : Remaining();
  // Either form takes a byte at least; an empty record may have no block.
  if (room < 1) return vslErr_Overrun;
  uint8_t* p = g.data + g.pos;
  const bool toMac = (g.direction & vslConvert_WinToMac) != 0;
  size_t len = 0;
  if (toMac) {
    // Looking at no more than 256 bytes keeps the length at 255 or less, which is what the length
    // byte can hold.
    const size_t limit = std::min<size_t>(room, kTextMax + 1);
    const void* zero = std::memchr(p, 0, limit);
    if (!zero) return vslErr_Overrun;
    len = size_t(static_cast<const uint8_t*>(zero) - p);
    // The text moves up over its terminator, so both forms take len + 1 bytes: 41 42 00 becomes 02
    // 41 42.
    std::memmove(p + 1, p, len);
    p[0] = uint8_t(len);
  } else {
    if (size_t(p[0]) + 1 > room) return vslErr_Overrun;
    // The length has to be saved before the move overwrites it.
    len = p[0];
    std::memmove(p, p + 1, len);
    p[len] = 0;
  }
  if (g.direction & (vslConvert_NoTargetCharset | vslConvert_NoSourceCharset))
    return vslErr_NoCharsetMap;
  uint8_t* chars = toMac ? p + 1 : p;
  const auto& map = toMac ? kWinToMac : kMacToWin;
  for (size_t k = 0; k < len; ++k) chars[k] = map[chars[k]];
  // A sized field is passed whole, however short its string; the bytes behind the string keep
  // their values.
  g.pos += sized ? size_t(field) : len + 1;
  return vslErr_None;
}

// A bitfield: the fields are re-packed from one allocation order to the
// other (the first field lowest in the little-endian form, highest in the
// big-endian one).
int16_t Level::Bitfield() {
  ++i_;
  const char base = Next();
  const int bits = base == 'B' ? 8 : base == 'W' ? 16 : base == 'L' ? 32 : 0;
  if (bits == 0) return vslErr_BadBitfield;
  // Widths are at least 1 and add up to at most 32, so 32 slots are enough.
  int widths[32];
  int nw = 0;
  int total = 0;
  bool closed = false;
  for (;;) {
    while (!AtEnd() && Peek() != ']' && !IsDigit(Peek())) ++i_;
    if (Peek() == ']') {
      ++i_;
      closed = true;
      break;
    }
    int64_t w = 0;
    if (!Number(&w)) break;  // the end of the text
    if (w == 0 || w > 32 - total) break;
    widths[nw++] = int(w);
    total += int(w);
    if (total >= 32) break;
  }
  if (total != bits) return vslErr_BadBitfield;
  if (!closed) {
    // A list that fills 32 bits leaves the loop before its bracket is read, so the bracket is
    // taken here. The end of the text closes a list as well.
    if (Peek() == ']')
      ++i_;
    else if (!AtEnd())
      return vslErr_Syntax;
  }
  const vsl_ConvertID way = g.direction & (vslConvert_MacToWin | vslConvert_WinToMac);
  // Exactly one direction is needed, whereas text and strings let WinToMac win when both bits are
  // set.
  if (way != vslConvert_MacToWin && way != vslConvert_WinToMac) return vslErr_BadBitfield;
  const int bytes = bits / 8;
  if (!Fits(bytes)) return vslErr_Overrun;
  const bool srcLittle = way == vslConvert_WinToMac;
  // The loop below takes fields from the highest bit down, but in the little-endian form the first
  // field is lowest, so the widths are turned round to match.
  if (srcLittle) std::reverse(widths, widths + nw);
  uint8_t* p = g.data + g.pos;
  const uint64_t v = ReadUnsigned(p, bytes, srcLittle);
  uint64_t out = 0;
  int consumed = 0;
  for (int k = 0; k < nw; ++k) {
    const int w = widths[k];
    // For `[B3 5]` from Mac to Windows, 0xA7 is 101 00111: the first field, 5, goes to bit 0 and
    // the second, 7, to bit 3, giving 0x3D. The 64-bit types keep a shift by 32 defined.
    const uint64_t field = (v >> (bits - consumed - w)) & ((uint64_t(1) << w) - 1);
    out |= field << consumed;
    consumed += w;
  }
  WriteUnsigned(p, bytes, !srcLittle, uint32_t(out));
  g.pos += bytes;
  return vslErr_None;
}

}  // namespace

int16_t WalkText(std::string_view text) {
  // Each level reads its own 256-byte copy: a registered text lives in a
  // handle block, which may move while the level runs.
  char buf[kTextMax + 1];
  const size_t n = std::min(text.size(), kTextMax);
  std::memcpy(buf, text.data(), n);
  const std::string_view own(buf, n);
  // The limit on open levels also ends a description that names itself.
  if (!PushAlign(g.pos)) {
    NoteFailure(vslErr_AlignStackFull, 0, own);
    g.alignTop = 0;
    return vslErr_AlignStackFull;
  }
  Level level(own);
  const int16_t r = level.Run();
  // Must come before the pop, because NoteFailure takes this level's start from the top of the
  // stack.
  if (r) NoteFailure(r, level.Offset(), own);
  PopAlign();
  if (r) g.alignTop = 0;
  return r;
}

int16_t SwapName(std::string_view name, int64_t times, bool fromData) {
  // With no level open this is an outermost call, so the failure of an earlier conversion is
  // forgotten.
  if (g.alignTop == 0) g.errorset = false;
  // Once a failure is recorded the name is frozen, so it remains the last one asked for before
  // that failure.
  if (!g.errorset) {
    const size_t n = std::min(name.size(), sizeof g.error.name - 1);
    std::memcpy(g.error.name, name.data(), n);
    g.error.name[n] = 0;
  }
  std::string_view description;
  // Looked up before the count is tested, so an unknown name fails even when repeated zero times.
  if (!FindSwap(name, &description)) return vslErr_UnknownName;
  if (times <= 0) return vslErr_None;
  if (fromData && uint64_t(times) > Remaining()) return vslErr_Overrun;
  char buf[kTextMax + 1];
  const size_t n = std::min(description.size(), kTextMax);
  std::memcpy(buf, description.data(), n);
  for (int64_t k = 0; k < times; ++k)
    if (int16_t r = WalkText({buf, n})) return r;
  return vslErr_None;
}

}  // namespace vsl
