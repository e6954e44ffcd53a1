/*
 * Checks formatEpsProfileData, which finds the Hex marker in EPS comment text and decodes the
 * digits on the following comment lines into a new buffer. Small helpers wrap a string as an input
 * buffer, produce digits for a known run of bytes and copy out the start of a result. A null
 * result means that no marker was found early enough, whereas a marker without digits still gives
 * a buffer.
 */
#include "IgcFf/IgcFfBase.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The buffer is made exactly as long as the text, plus one byte if a nul is wanted. With nul
// false, only the buffer's size tells the decoder where the text stops.
IgcSmartPointer<IgcBufBase> Text(std::string const& s, bool nul = true)
{
    IgcBufSpec spec(int(s.size() + (nul ? 1 : 0)), 8);
    IgcSmartPointer<IgcBufBase> b(new (spec) IgcBufBase(spec));
    std::memcpy(b->buf(), s.data(), s.size());
    if (nul)
        b->buf()[s.size()] = 0;
    return b;
}

// n hex digits of the bytes 0, 1, 2, ... (two per byte).
std::string Digits(int n, int first)
{
    // An even index gives the high half of a byte and an odd one the low half, so Digits(8, 32) is
    // 20212223 and an odd n stops halfway through a byte.
    static char const hex[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < n; ++i) {
        int const b = (first + i / 2) & 0xFF;
        s += hex[i % 2 == 0 ? b >> 4 : b & 15];
    }
    return s;
}

// The caller must know that b holds at least n bytes, as nothing is checked here.
std::vector<unsigned char> Bytes(IgcSmartPointer<IgcBufBase> const& b, size_t n)
{
    return std::vector<unsigned char>(b->bufConst(), b->bufConst() + n);
}

TEST(IgcFfEpsProfile, TheMarkerMustStartWithinTheFirst32Characters)
{
    // With 32 blanks in front, the marker starts at index 32 and is too late. With 31 it starts at
    // index 31, the last place accepted.
    EXPECT_TRUE(formatEpsProfileData(Text(std::string(32, ' ') + "Hex\n% 00\n")).isNull());
    EXPECT_FALSE(formatEpsProfileData(Text(std::string(31, ' ') + "Hex\n% 00\n")).isNull());
    EXPECT_TRUE(formatEpsProfileData(Text("%%BeginICCProfile: Hx\n% 00\n")).isNull());
    EXPECT_TRUE(formatEpsProfileData(Text("no marker at all")).isNull());
    EXPECT_TRUE(formatEpsProfileData(Text("He")).isNull());
    EXPECT_TRUE(formatEpsProfileData(IgcSmartPointer<IgcBufBase>()).isNull());
}

TEST(IgcFfEpsProfile, TwoLinesGive36BytesAndANulWhateverTheLineEnds)
{
    // 32 bytes on the first line, 4 on the second.
    std::vector<unsigned char> want;
    for (int i = 0; i < 36; ++i)
        want.push_back((unsigned char)i);
    for (std::string const eol : {"\r\n", "\n", "\r", ""}) {
        SCOPED_TRACE(testing::PrintToString(eol));
        // 64 digits give bytes 0 to 31 and 8 more give 32 to 35. Only the end of the last line
        // varies.
        std::string const text = "ICCProfile Hex 36\r\n% " + Digits(64, 0) + "\r\n% " + Digits(8, 32) + eol;
        IgcSmartPointer<IgcBufBase> const out = formatEpsProfileData(Text(text));
        ASSERT_FALSE(out.isNull());
        // The 36 decoded bytes need one more for the closing zero, and the size must be known
        // before the reads below.
        ASSERT_GE(out->bytes(), 37);
        EXPECT_EQ(want, Bytes(out, 36));
        EXPECT_EQ(0, out->bufConst()[36]);
    }
}

TEST(IgcFfEpsProfile, DigitsDecodeCaseInsensitivelyAndOthersAsZero)
{
    IgcSmartPointer<IgcBufBase> const out = formatEpsProfileData(Text("Hex\n% aBfFzz7G\n"));
    ASSERT_FALSE(out.isNull());
    // A character that is no digit still takes up its half of the byte, so zz gives 0x00 and 7G
    // gives 0x70 without shifting the digits after it.
    EXPECT_EQ((std::vector<unsigned char>{0xAB, 0xFF, 0x00, 0x70, 0}), Bytes(out, 5));
}

TEST(IgcFfEpsProfile, HostileTextsStayInBounds)
{
    // Under the sanitizers any read or write past either buffer fails here.
    std::string const cases[] = {
        "Hex" + std::string(1000, '%'),
        "Hex\n% " + Digits(7, 0),
        "Hex\n% " + Digits(7, 0) + "\r\n% " + Digits(63, 0) + "\r\n",
        "Hex\n% " + Digits(200, 0) + "\n% 1",
        "Hex%",
        "Hex\n%",
        "Hex\n% ",
    };
    for (std::string const& t : cases) {
        SCOPED_TRACE(t.size());
        // Without the nul, the last character of the text is also the last byte of the buffer, so
        // looking one character ahead would leave it.
        for (bool nul : {true, false}) {
            IgcSmartPointer<IgcBufBase> const out = formatEpsProfileData(Text(t, nul));
            ASSERT_FALSE(out.isNull());
        }
    }
    // An odd digit count pairs the last digit with zero.
    IgcSmartPointer<IgcBufBase> const odd = formatEpsProfileData(Text("Hex\n% 123\n"));
    EXPECT_EQ((std::vector<unsigned char>{0x12, 0x30, 0}), Bytes(odd, 3));
}

}  // namespace
