/*
 * Checks the description language and its registry by converting small hand-written records and
 * comparing the result code, the whole record and the end offset. Immediate() converts by a text
 * given on the spot, ByName() by a text registered earlier with VSLAddSwap(). The count stack, the
 * registry and the diagnostic record outlive a single call, so several tests depend on the order
 * of their calls, and the table test restarts between its cases. Failures are checked as closely
 * as successes: items converted before the failing one stay converted, and the end is where the
 * failing item starts.
 */
#include <cstring>
#include <string>

#include "SwapTesting.h"

namespace vsltest {
namespace {

// The directions are bits, not an enumeration: the table also passes 0, both together, and either
// with a flag that withholds a character map. Plain numbers swap alike both ways, but counts read
// from the data, strings, characters and bit fields depend on the direction.
constexpr vsl_ConvertID kToMac = vslConvert_WinToMac;
constexpr vsl_ConvertID kToWin = vslConvert_MacToWin;

// One conversion and all that can be seen of it. out is the complete record, including the bytes
// after end, so a stray write behind the last item fails the case too.
struct Case {
  const char* description;
  Bytes in;
  vsl_ConvertID direction;
  int16_t result;
  Bytes out;
  ptrdiff_t end;
};

Bytes Filled(size_t n, uint8_t v) { return Bytes(n, v); }

// How to read the descriptions: a number repeats the next item, # takes the repeat count from the
// data, + converts a count and stacks it, - repeats by the count on top of the stack, % exchanges
// the top two, ^ steps over an item without converting it, and : pads to a multiple. So "+B ^-W"
// on 02 01 02 03 04 stacks 2, steps over two words and ends at 1 + 4 = 5 with the bytes as they
// were.
TEST_F(SwapListTest, DescriptionEdgeCases) {
  // The text "ab" takes three bytes in either form, as 61 62 00 or as 02 61 62, so a string is
  // converted in place without moving what follows.
  const Bytes ab0 = Hex("61 62 00");
  // Bit fields are counted from the low end of the little-endian word and from the high end of the
  // big-endian one. For "[W4 4 8]", CD AB is the word ABCD with the fields D, C and AB; laid out
  // from the top they give DCAB, stored as DC AB. In "$256" the string uses 3 bytes of its field
  // and the other 253 keep their filler, yet the end moves by the full 256. The last case has 300
  // letters, more than a length byte can count.
  const Case cases[] = {
      {"", Hex("01 02"), kToMac, vslErr_None, Hex("01 02"), 0},
      // A space ends an item: the count has no element.
      {"2 W", Hex("01 02 03 04"), kToMac, vslErr_RepeatFailed, Hex("01 02 03 04"), 0},
      {"2W", Hex("01 02 03 04"), kToMac, vslErr_None, Hex("02 01 04 03"), 4},
      {"#3W", Hex("01 02 03 04 05 06"), kToMac, vslErr_None, Hex("02 01 04 03 06 05"), 6},
      {"(2L)", Hex("01 02 03 04 05 06 07 08"), kToMac, vslErr_Syntax, Hex("01 02 03 04 05 06 07 08"), 0},
      {"1(2L)", Hex("01 02 03 04 05 06 07 08"), kToMac, vslErr_None, Hex("04 03 02 01 08 07 06 05"), 8},
      // A negative count byte repeats nothing; the element is still read.
      {"#BW", Hex("90 11 22"), kToMac, vslErr_None, Hex("90 11 22"), 1},
      {"#BW L", Hex("90 11 22 33 44"), kToMac, vslErr_None, Hex("90 44 33 22 11"), 5},
      {"#BW", Hex("02 11 22 33 44"), kToMac, vslErr_None, Hex("02 22 11 44 33"), 5},
      {"#L(2L)", Hex("FF FF FF FF 01 02"), kToMac, vslErr_None, Hex("FF FF FF FF 01 02"), 4},
      {"0'Unknown'", Hex("01"), kToMac, vslErr_UnknownName, Hex("01"), 0},
      {"0(anything", Hex("01"), kToMac, vslErr_Syntax, Hex("01"), 0},
      {"0(skipped unread Q)", Hex("01"), kToMac, vslErr_None, Hex("01"), 0},
      // Counts in the source byte order: little-endian towards the Mac.
      {"+W L -B", Hex("03 00 11 22 33 44 AA BB CC"), kToMac, vslErr_None,
       Hex("00 03 44 33 22 11 AA BB CC"), 9},
      {"+W L -B", Hex("00 03 11 22 33 44 AA BB CC"), kToWin, vslErr_None,
       Hex("03 00 44 33 22 11 AA BB CC"), 9},
      {"-B", Hex("01"), kToMac, vslErr_CountStackEmpty, Hex("01"), 0},
      {"^-B", Hex("01"), kToMac, vslErr_CountStackEmpty, Hex("01"), 0},
      // The exchange puts the first count on top: 1 byte, then 2 words.
      {"+B +B % -B -W", Hex("01 02 AA 11 22 33 44"), kToMac, vslErr_None, Hex("01 02 AA 22 11 44 33"), 7},
      {"%", Hex("01"), kToMac, vslErr_None, Hex("01"), 0},
      {"+B %", Hex("01"), kToMac, vslErr_None, Hex("01"), 1},
      {"^3W L", Hex("00 01 02 03 04 05 11 22 33 44"), kToMac, vslErr_None,
       Hex("00 01 02 03 04 05 44 33 22 11"), 10},
      {"^C", Hex("01 02 03 04 05 06"), kToMac, vslErr_None, Hex("01 02 03 04 05 06"), 6},
      {"+B ^-W", Hex("02 01 02 03 04"), kToMac, vslErr_None, Hex("02 01 02 03 04"), 5},
      {"^H", Hex("01 02"), kToMac, vslErr_BadPrimitive, Hex("01 02"), 0},
      {"B :4 L", Hex("AA 01 02 03 11 22 33 44"), kToMac, vslErr_None, Hex("AA 01 02 03 44 33 22 11"), 8},
      {"2(B :4 L)", Hex("AA 00 00 00 11 22 33 44 BB 00 00 00 55 66 77 88"), kToMac, vslErr_None,
       Hex("AA 00 00 00 44 33 22 11 BB 00 00 00 88 77 66 55"), 16},
      // Each repetition aligns from its own start (1 and 9), not the record's.
      {"B 2(B :4 L)", Hex("00 AA 00 00 00 11 22 33 44 BB 00 00 00 55 66 77 88"), kToMac, vslErr_None,
       Hex("00 AA 00 00 00 44 33 22 11 BB 00 00 00 88 77 66 55"), 17},
      {"B :1 W", Hex("00 01 02"), kToMac, vslErr_None, Hex("00 02 01"), 3},
      {":0", Hex("00"), kToMac, vslErr_BadIntTag, Hex("00"), 0},
      {"B :3", Hex("00 00 00"), kToMac, vslErr_BadIntTag, Hex("00 00 00"), 1},
      {":", Hex("00"), kToMac, vslErr_BadIntTag, Hex("00"), 0},
      {"$", ab0, kToMac, vslErr_None, Hex("02 61 62"), 3},
      {"$", Hex("02 61 62"), kToWin, vslErr_None, ab0, 3},
      {"$256", ab0 + Filled(253, 0x55), kToMac, vslErr_None, Hex("02 61 62") + Filled(253, 0x55), 256},
      {"$ B", Hex("00 07"), kToMac, vslErr_None, Hex("00 07"), 2},
      // Text is mapped with the form: Windows é (E9) is Mac Roman 8E.
      {"$", Hex("E9 00"), kToMac, vslErr_None, Hex("01 8E"), 2},
      {"$", Hex("01 8E"), kToWin, vslErr_None, Hex("E9 00"), 2},
      {"$", ab0, 0, vslErr_NoStringDirection, ab0, 0},
      {"$", ab0, kToMac | vslConvert_NoTargetCharset, vslErr_NoCharsetMap, Hex("02 61 62"), 0},
      {"$", ab0, kToMac | kToWin, vslErr_None, Hex("02 61 62"), 3},
      {"H", Hex("C4"), kToMac, vslErr_None, Hex("80"), 1},
      {"H", Hex("80"), kToWin, vslErr_None, Hex("C4"), 1},
      {"3H", Hex("C4 8A 41"), kToMac, vslErr_None, Hex("80 FF 41"), 3},
      {"H", Hex("C4"), 0, vslErr_NoCharsetDirection, Hex("C4"), 1},
      {"2H", Hex("C4 C4"), kToMac | vslConvert_NoSourceCharset, vslErr_NoCharsetMap, Hex("C4 C4"), 2},
      {"[W4 4 8]", Hex("CD AB"), kToMac, vslErr_None, Hex("DC AB"), 2},
      {"[W4 4 8]", Hex("DC AB"), kToWin, vslErr_None, Hex("CD AB"), 2},
      {"[B1 2 5]", Hex("B5"), kToMac, vslErr_None, Hex("D6"), 1},  // 1|10|10110 ← 10110|10|1
      {"[L16 16 ]", Hex("01 02 03 04"), kToMac, vslErr_Syntax, Hex("01 02 03 04"), 0},
      {"[L16 16]", Hex("01 02 03 04"), kToMac, vslErr_None, Hex("02 01 04 03"), 4},
      {"[L16 16", Hex("01 02 03 04"), kToMac, vslErr_None, Hex("02 01 04 03"), 4},
      // Two byte-wide fields: the first is the low byte of the little-endian
      // word and the high byte of the big-endian one, so the bytes stay.
      {"[W8 8 ] B", Hex("01 02 03"), kToMac, vslErr_None, Hex("01 02 03"), 3},
      {"[W8 4]", Hex("01 02"), kToMac, vslErr_BadBitfield, Hex("01 02"), 0},
      {"[X8]", Hex("01"), kToMac, vslErr_BadBitfield, Hex("01"), 0},
      {"[W8 8]", Hex("01 02"), 0, vslErr_BadBitfield, Hex("01 02"), 0},
      {"[W8 8]", Hex("01 02"), kToMac | kToWin, vslErr_BadBitfield, Hex("01 02"), 0},
      {"#X", Hex("01"), kToMac, vslErr_BadIntTag, Hex("01"), 0},
      {"+X", Hex("01"), kToMac, vslErr_BadIntTag, Hex("01"), 0},
      {"Q", Hex("01"), kToMac, vslErr_Syntax, Hex("01"), 0},
      {")", Hex("01"), kToMac, vslErr_Syntax, Hex("01"), 0},
      {"b", Hex("01"), kToMac, vslErr_Syntax, Hex("01"), 0},
      {"'abc", Hex("01"), kToMac, vslErr_Syntax, Hex("01"), 0},
      {"W 2Q", Hex("01 02 03"), kToMac, vslErr_RepeatFailed, Hex("02 01 03"), 2},
      {"\tB\t W ", Hex("01 02 03"), kToMac, vslErr_None, Hex("01 03 02"), 3},
      {"F O P C R", Hex("01 02 03 04 61 62 63 64 01 02 03 04 01 02 03 04 05 06 01 02 03 04 05 06 07 08"),
       kToMac, vslErr_None,
       Hex("04 03 02 01 61 62 63 64 02 01 04 03 02 01 04 03 06 05 02 01 04 03 06 05 08 07"), 26},
      // The worked examples.
      {"L 2W 2B 6B L", Hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13"), kToMac,
       vslErr_None, Hex("03 02 01 00 05 04 07 06 08 09 0A 0B 0C 0D 0E 0F 13 12 11 10"), 20},
      {"W W B B W #LW", Hex("01 02 03 04 05 06 07 08 03 00 00 00 0A 0B 0C 0D 0E 0F"), kToMac, vslErr_None,
       Hex("02 01 04 03 05 06 08 07 00 00 00 03 0B 0A 0D 0C 0F 0E"), 18},
      {"#L(2L)", Hex("02 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10"), kToMac, vslErr_None,
       Hex("00 00 00 02 04 03 02 01 08 07 06 05 0C 0B 0A 09 10 0F 0E 0D"), 20},
      // Overruns: the failing item's start is the end, what came before stays.
      {"L", Hex("01 02 03"), kToMac, vslErr_Overrun, Hex("01 02 03"), 0},
      {"W L", Hex("01 02 03 04 05"), kToMac, vslErr_Overrun, Hex("02 01 03 04 05"), 2},
      {"3W", Hex("01 02 03 04 05"), kToMac, vslErr_Overrun, Hex("01 02 03 04 05"), 0},
      {"B :4 L", Hex("01 02 03 04 05 06"), kToMac, vslErr_Overrun, Hex("01 02 03 04 05 06"), 4},
      {"B :8", Hex("01 02 03"), kToMac, vslErr_Overrun, Hex("01 02 03"), 1},
      {"^4L", Hex("01 02 03 04 05 06 07 08"), kToMac, vslErr_Overrun, Hex("01 02 03 04 05 06 07 08"), 0},
      {"#LW", Hex("03 00 00 00 01 02 03 04"), kToMac, vslErr_Overrun, Hex("00 00 00 03 01 02 03 04"), 4},
      {"#L(2L)", Hex("FF FF FF 7F 01 02 03 04 05 06 07 08"), kToMac, vslErr_Overrun,
       Hex("7F FF FF FF 01 02 03 04 05 06 07 08"), 4},
      {"#W'Unknown'", Hex("01 00"), kToMac, vslErr_UnknownName, Hex("00 01"), 2},
      {"[W8 8]", Hex("01"), kToMac, vslErr_Overrun, Hex("01"), 0},
      {"H", Bytes{}, kToMac, vslErr_Overrun, Bytes{}, 0},
      {"$", Hex("61 62"), kToMac, vslErr_Overrun, Hex("61 62"), 0},      // no terminator in the record
      {"$2", ab0, kToMac, vslErr_Overrun, ab0, 0},                     // nor in its field
      {"$4", ab0, kToMac, vslErr_Overrun, ab0, 0},                     // a field beyond the record
      {"$", Hex("05 61 62"), kToWin, vslErr_Overrun, Hex("05 61 62"), 0},  // longer than the record
      {"$2", Hex("02 61 62"), kToWin, vslErr_Overrun, Hex("02 61 62"), 0},  // longer than its field
      {"$", Filled(300, 0x61) + Hex("00"), kToMac, vslErr_Overrun, Filled(300, 0x61) + Hex("00"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("«") + c.description + "» direction " + std::to_string(c.direction));
    // Counts left on the stack would reach later cases: "+B %" leaves one behind, and a following
    // "-B" would then repeat by it instead of finding the stack empty.
    Restart();
    const Outcome o = Immediate(c.description, c.in, c.direction);
    EXPECT_EQ(o.result, c.result);
    // Compared after failures as well, since conversion is in place and not rolled back: "W L" on
    // five bytes keeps its swapped word although the L overruns.
    EXPECT_EQ(o.bytes, c.out);
    EXPECT_EQ(o.end, c.end);
  }
}

TEST_F(SwapListTest, ExchangedCountsStayStackedAfterTheConversion) {
  // Stacks 1 and then 2, and the exchange brings the 1 back to the top. There must be no Restart()
  // before the next call, which uses these counts.
  ASSERT_EQ(Immediate("+B +B %", Hex("01 02"), kToMac).result, vslErr_None);
  // The top is now the first count (1), then the second (2).
  const Outcome o = Immediate("-W -B", Hex("11 22 33 44 55"), kToMac);
  EXPECT_EQ(o.result, vslErr_None);
  // One word is swapped, 11 22 to 22 11, then two single bytes pass unchanged. That makes 2 + 2 =
  // 4 bytes, so the fifth is not reached.
  EXPECT_EQ(o.bytes, Hex("22 11 33 44 55"));
  EXPECT_EQ(o.end, 4);
  // Both counts were used up by the call before, so nothing is left to repeat by.
  EXPECT_EQ(Immediate("-B", Hex("01"), kToMac).result, vslErr_CountStackEmpty);
}

// An empty slug may have no block at all: every item that needs a byte is an
// overrun, and nothing is passed a null pointer (UBSan).
TEST_F(SwapListTest, ARecordWithoutABlockIsAnOverrun) {
  for (const char* text : {"$", "$4", "B", "H", "[B8]", "#BW", "+B", ":4", "^B"}) {
    for (vsl_ConvertID direction : {vsl_ConvertID(vslConvert_WinToMac), vsl_ConvertID(vslConvert_MacToWin)}) {
      SCOPED_TRACE(std::string(text) + " direction " + std::to_string(direction));
      // Starts as its own address, which is not null, so the check below proves that the call
      // stored the null end itself.
      void* end = &end;
      const int16_t r = VSLSwapImmediate(nullptr, 0, &end, text, direction);
      // Offset 0 is already a multiple of 4, so ":4" needs no padding byte and is the one item
      // here that succeeds.
      EXPECT_EQ(r, std::string(text) == ":4" ? vslErr_None : vslErr_Overrun);
      EXPECT_EQ(end, nullptr);
    }
  }
  void* end = &end;
  // An empty description asks for no byte, so the missing block does not matter.
  EXPECT_EQ(VSLSwapImmediate(nullptr, 0, &end, "", vslConvert_WinToMac), vslErr_None);
  EXPECT_EQ(end, nullptr);
}

TEST_F(SwapListTest, CountStackHolds128Counts) {
  // Stacks 128 counts from 128 of the 200 bytes; the spare bytes rule out an overrun as the reason
  // for any failure. Nothing takes the counts off again, so the next call meets a full stack.
  const Outcome full = Immediate("128(+B)", Filled(200, 1), kToMac);
  EXPECT_EQ(full.result, vslErr_None);
  const Outcome over = Immediate("+B", Filled(1, 1), kToMac);
  EXPECT_EQ(over.result, vslErr_CountStackFull);
  // The count that found no room is not consumed, so the end stays in front of it.
  EXPECT_EQ(over.end, 0);
}

TEST_F(SwapListTest, RegisteringIsIdempotentAndTheFirstTextWins) {
  EXPECT_EQ(VSLAddSwap("A", "L"), vslErr_None);
  EXPECT_EQ(VSLAddSwap("A", "L"), vslErr_None);
  EXPECT_EQ(VSLAddSwap("A", "W"), vslErr_NameConflict);
  EXPECT_EQ(VSLAddSwap("A", "L "), vslErr_NameConflict);  // texts compare byte for byte
  EXPECT_EQ(VSLAddSwap("a", "W"), vslErr_None);           // names are case-sensitive
  // Shows that the refused "W" did not replace the first text: "L" reverses all four bytes, while
  // "W" would give 02 01 03 04.
  const Outcome o = ByName("A", Hex("01 02 03 04"), kToMac);
  EXPECT_EQ(o.result, vslErr_None);
  EXPECT_EQ(o.bytes, Hex("04 03 02 01"));
  EXPECT_EQ(o.end, 4);
  EXPECT_EQ(ByName("a", Hex("01 02 03 04"), kToMac).bytes, Hex("02 01 03 04"));
}

TEST_F(SwapListTest, TheRegistryGrowsPast32Entries) {
  for (int k = 0; k < 100; ++k) {
    const std::string name = "N" + std::to_string(k);
    // Four different texts in turn, so that a lookup that hits a wrong entry is likely to show.
    // For k = 98 the count is 98 % 4 + 1 = 3. Both strings end with each pass, so the lookup after
    // the loop finds an entry whose caller's buffers are gone.
    const std::string text = std::to_string(k % 4 + 1) + "B W";
    ASSERT_EQ(VSLAddSwap(name.c_str(), text.c_str()), vslErr_None);
  }
  const Outcome o = ByName("N98", Hex("01 02 03 04 05"), kToMac);  // "3B W"
  EXPECT_EQ(o.result, vslErr_None);
  EXPECT_EQ(o.bytes, Hex("01 02 03 05 04"));
}

TEST_F(SwapListTest, TextsOver255CharactersAreRefused) {
  // One character over the limit, used as a text and as a name, since both are bound by it.
  const std::string longText(256, 'B');
  EXPECT_EQ(VSLAddSwap("Long", longText.c_str()), vslErr_Syntax);
  EXPECT_EQ(VSLAddSwap(longText.c_str(), "B"), vslErr_Syntax);
  // Dropping one character leaves 255, the longest text accepted. The conversion below then runs
  // through all 255 items, which shows that the text was not cut short.
  EXPECT_EQ(VSLAddSwap("Max", longText.substr(1).c_str()), vslErr_None);
  EXPECT_EQ(ByName("Max", Filled(255, 7), kToMac).end, 255);
  // The limit holds for immediate texts too. The record has a byte for each of the 256 items, so
  // an overrun cannot be what fails.
  EXPECT_EQ(Immediate(longText.c_str(), Filled(256, 7), kToMac).result, vslErr_Syntax);
}

TEST_F(SwapListTest, ASelfReferenceFailsAfter128LevelsKeepingWhatItConverted) {
  // Names are looked up during conversion, not on registration, so a text may refer to itself or
  // to a name that is still unknown.
  ASSERT_EQ(VSLAddSwap("X", "L 'X'"), vslErr_None);
  Bytes in;
  // 600 bytes, enough for 150 levels, so the nesting limit is met before the record runs out. The
  // values wrap after 255.
  for (int k = 0; k < 150 * 4; ++k) in.push_back(uint8_t(k));
  const Outcome o = ByName("X", in, kToMac);
  EXPECT_EQ(o.result, vslErr_AlignStackFull);
  // Each level converts one L before it enters the next, so 128 levels leave the end at 512.
  EXPECT_EQ(o.end, 128 * 4);
  Bytes want = in;
  // Builds the expected record by hand: the first 128 groups of four bytes are reversed, and the
  // 88 bytes behind them stay as they were.
  for (int k = 0; k < 128; ++k) std::reverse(want.begin() + 4 * k, want.begin() + 4 * k + 4);
  EXPECT_EQ(o.bytes, want);
  errorinforec info{};
  EXPECT_TRUE(VSLGetErrorInfo(&info));
  EXPECT_EQ(info.result, vslErr_AlignStackFull);
  EXPECT_EQ(info.dataOffset, 512);
  EXPECT_STREQ(info.name, "X");
  // The stacks are usable again.
  EXPECT_EQ(Immediate("L", Hex("01 02 03 04"), kToMac).result, vslErr_None);
}

TEST_F(SwapListTest, UnknownNamesFail) {
  EXPECT_EQ(ByName("Nobody", Hex("01"), kToMac).result, vslErr_UnknownName);
  errorinforec info{};
  EXPECT_TRUE(VSLGetErrorInfo(&info));
  EXPECT_EQ(info.result, vslErr_UnknownName);
  // For a name that was never registered, the diagnostic record holds the name that was asked for.
  EXPECT_STREQ(info.name, "Nobody");
  // Accepted although 'Missing' does not exist; the failure comes only when the conversion reaches
  // it.
  ASSERT_EQ(VSLAddSwap("Outer", "B 'Missing'"), vslErr_None);
  const Outcome o = ByName("Outer", Hex("01 02"), kToMac);
  EXPECT_EQ(o.result, vslErr_UnknownName);
  // The B has been consumed, and the end stays where the unknown name would have started.
  EXPECT_EQ(o.end, 1);
}

TEST_F(SwapListTest, TheDiagnosticRecordKeepsTheInnermostFailure) {
  // The space after the 2 ends the item, so the count has nothing to repeat and fails, two levels
  // below the call.
  ASSERT_EQ(VSLAddSwap("Inner", "W 2 W"), vslErr_None);
  ASSERT_EQ(VSLAddSwap("Outer", "L 'Inner' L"), vslErr_None);
  const Outcome o = ByName("Outer", Hex("01 02 03 04 05 06 07 08 09 0A"), kToMac);
  EXPECT_EQ(o.result, vslErr_RepeatFailed);
  // The L of 'Outer' and the first W of 'Inner' are converted. The failure ends both descriptions,
  // so the closing L never runs and the last four bytes keep their order.
  EXPECT_EQ(o.bytes, Hex("04 03 02 01 06 05 07 08 09 0A"));
  EXPECT_EQ(o.end, 6);
  errorinforec info{};
  ASSERT_TRUE(VSLGetErrorInfo(&info));
  EXPECT_EQ(info.result, vslErr_RepeatFailed);
  // Counted from the start of the whole record: 4 bytes for the L and 2 for the W.
  EXPECT_EQ(info.dataOffset, 6);
  EXPECT_EQ(info.alignOffset, 2);  // from the start of 'Inner'
  EXPECT_EQ(info.textOffset, 4);   // past the space that ended the count
  EXPECT_STREQ(info.name, "Inner");
  // The underscore takes the place of the last character read, here the space at index 3, one
  // before textOffset.
  EXPECT_STREQ(info.text, "W 2_W");

  // A later immediate failure leaves the record alone.
  EXPECT_EQ(Immediate("Q", Hex("01"), kToMac).result, vslErr_Syntax);
  ASSERT_TRUE(VSLGetErrorInfo(&info));
  EXPECT_EQ(info.result, vslErr_RepeatFailed);
  // A conversion by name clears it; the failure inside a group is its own text.
  ASSERT_EQ(VSLAddSwap("Group", "B 1(W Q)"), vslErr_None);
  EXPECT_EQ(ByName("Group", Hex("01 02 03 04"), kToMac).result, vslErr_Syntax);
  ASSERT_TRUE(VSLGetErrorInfo(&info));
  EXPECT_EQ(info.result, vslErr_Syntax);
  // One byte for the B and two for the W come before the Q.
  EXPECT_EQ(info.dataOffset, 3);
  // A group counts from its own start just as a named description does: it begins at offset 1, and
  // 3 - 1 = 2.
  EXPECT_EQ(info.alignOffset, 2);
  // Only the text between the parentheses is reported, with the underscore in place of the Q. The
  // name is still that of the description around the group.
  EXPECT_STREQ(info.text, "W _");
  EXPECT_STREQ(info.name, "Group");
  // A success clears the flag.
  ASSERT_EQ(VSLAddSwap("Fine", "B"), vslErr_None);
  EXPECT_EQ(ByName("Fine", Hex("01"), kToMac).result, vslErr_None);
  EXPECT_FALSE(VSLGetErrorInfo(&info));
}

TEST_F(SwapListTest, AlignmentInsideANamedDescriptionCountsFromItsStart) {
  // 'Pad' starts at offset 2 of the record, so its B lies at 2 and :4 pads to 2 + 4 = 6, where the
  // W is swapped. Counted from the start of the record, the padding would stop at 4 and the W
  // would hit two of the zero bytes.
  ASSERT_EQ(VSLAddSwap("Pad", "B :4 W"), vslErr_None);
  const Outcome o = Immediate("W 'Pad' B", Hex("01 02 AA 00 00 00 03 04 05"), kToMac);
  EXPECT_EQ(o.result, vslErr_None);
  EXPECT_EQ(o.bytes, Hex("02 01 AA 00 00 00 04 03 05"));
  EXPECT_EQ(o.end, 9);
}

TEST_F(SwapListTest, InitAndDeinitAreSafeToRepeat) {
  EXPECT_EQ(VSLInit(), vslErr_None);  // already initialised: nothing happens
  ASSERT_EQ(VSLAddSwap("A", "L"), vslErr_None);
  EXPECT_EQ(VSLDeinit(), vslErr_None);
  EXPECT_EQ(VSLDeinit(), vslErr_None);
  EXPECT_EQ(VSLInit(), vslErr_None);
  // The one-byte record tells the two outcomes apart: if "A" were still registered, its L would
  // give an overrun instead.
  EXPECT_EQ(ByName("A", Hex("01"), kToMac).result, vslErr_UnknownName);  // the registry is new
}

// The Mac Roman to Windows Latin-1 map against Python's own codecs: every
// character that both sets hold goes to its Windows-1252 position. The one
// exception is 0xDB, the currency sign ¤ (Windows A4) in the Mac Roman the
// map was made for, which Python's mac_roman knows as the later euro sign.
TEST_F(SwapListTest, TheCharacterMapsAgreeWithPythonsCodecs) {
  // Prints one line for each byte value in order: the Windows-1252 position of that Mac Roman
  // character, or -1 where one of the codecs has no such character.
  const std::string out = RunCommand(
      "/usr/bin/python3 -c \"\n"
      "for b in range(256):\n"
      "    try: print(bytes([b]).decode('mac_roman').encode('cp1252')[0])\n"
      "    except UnicodeError: print(-1)\n\"");
  std::istringstream lines(out);
  Bytes all;
  // b is an int because a uint8_t would wrap to 0 and never reach 256. Each value stands at its
  // own index, so toWin.bytes[b] below is what b was mapped to.
  for (int b = 0; b < 256; ++b) all.push_back(uint8_t(b));
  const Outcome toWin = Immediate("256H", all, kToWin);
  ASSERT_EQ(toWin.result, vslErr_None);
  int shared = 0;
  for (int b = 0; b < 256; ++b) {
    // Fails the test if Python printed fewer than 256 numbers, for instance because it did not
    // start, instead of comparing with a stale value.
    int want = -2;
    ASSERT_TRUE(lines >> want);
    if (b == 0xDB) want = 0xA4;
    // A character that only one of the sets holds has no position to compare with; the round trip
    // at the end still covers its byte.
    if (want < 0) continue;
    ++shared;
    EXPECT_EQ(toWin.bytes[b], want) << "Mac Roman byte " << b;
  }
  // The 128 ASCII characters are the same in both sets, so more than 128 comparisons mean that the
  // upper half was really checked too.
  EXPECT_GT(shared, 128);
  // The other map is its exact inverse, so the map is a permutation.
  const Outcome back = Immediate("256H", toWin.bytes, kToMac);
  EXPECT_EQ(back.bytes, all);
}

}  // namespace
}  // namespace vsltest
