/*
 * Turns tables of PostScript lines into constant text while compiling, and picks the image
 * procedure for a channel count and layout. Join_ walks a table and hands characters to a
 * callback; Joined_ runs it once to count and once to fill an array of exactly that size, which
 * Text_ keeps alive for the views. A Procedure value indexes Binary or Hex, so the enumerators and
 * both arrays must keep one order. The procedures use names such as cols, rows and graystring that
 * no table here defines; these must exist before beginimage runs.
 */
#pragma once
// The fixed PostScript of a written EPS file: the preamble (the grey
// conversion procedures, opened by "save" and a 15-entry dictionary that
// the trailer's "end restore" closes) and the image procedures that
// "beginimage" names. Every text is one table of lines; the texts are
// joined at compile time, each line ended by LF, and a hex twin is its
// binary text with "readstring" read as "readhexstring" (and the one line
// that carries an extra trailing blank in its hex form). Readers of our
// files and other programs compare these texts byte for byte, so their
// sizes are asserted below.

#include <array>
#include <cstddef>
#include <string_view>

namespace IgcFfEpsWriterTexts {

struct Line {
    // Holds no line end, since Join_ adds it. Trailing blanks count: trimming one changes the
    // joined size and fails an assertion.
    char const* text;
    // Appended in the hex twin only.
    char const* hexTail = "";
};

// ---- The tables.
inline constexpr Line Preamble_[] = {
    {"save"},
    {"15 dict begin"},
    {"% Takes a string of RGB values and a string for the gray"},
    {"% values and writes the gray values into the provided"},
    {"% string and leaves it on the stack"},
    {"/rgb2gray"},
    {"{"},
    {"  1 index length 3 div cvi 0 1 3 -1 roll 1 sub "},
    {"  {"},
    {"    2 copy 4 index 3 index 3 mul get 0.3 mul 5 index 4 index"},
    {"    3 mul 1 add get 0.59 mul add 5 index 5 -1 roll 3 mul 2"},
    {"    add get 0.11 mul add cvi put"},
    {"  } "},
    {"  for"},
    {"  exch pop"},
    {"} bind def"},
    {"% Takes a string of CMYK values and a string for the gray"},
    {"% values and writes the gray values into the provided"},
    {"% string and leaves it on the stack"},
    {"/cmyk2gray"},
    {"{"},
    {"  dup length 0 1 3 -1 roll 1 sub"},
    {"  {"},
    {"    dup 4 mul 3 index 1 index get 0.3 mul 4 index 2 index 1 add"},
    {"    get 0.59 mul add 4 index 2 index 2 add get 0.11 mul add 4"},
    {"    index 3 -1 roll 3 add get add cvi dup 255 gt"},
    {"    { pop 1 index exch 0 }"},
    {"    { 2 index 3 1 roll neg 255 add }"},
    {"    ifelse"},
    {"    put"},
    {"  } for"},
    {"  exch pop"},
    {"} bind def"},
    {""},
};

// One row arrives as red, green, blue and grey planes. Both branches read all four, even those
// they drop, because an unread plane would be taken for the start of the next row. With colorimage
// the grey row is popped and blue stays as the third source; without it only grey is left for
// image. The first pop removes the dictionary that "where" leaves.
inline constexpr Line RgbPlanes_[] = {
    {"/beginimage"},
    {"{"},
    {"  cols rows 8 [cols 0 0 rows neg 0 rows]"},
    {"  /colorimage where"},
    {"  {"},
    {"    pop", " "},
    {"    {currentfile redstring readstring pop} bind"},
    {"    {currentfile greenstring readstring pop} bind"},
    {"    {currentfile bluestring readstring pop"},
    {"     currentfile graystring readstring pop pop"},
    {"    } bind"},
    {"    true 3 colorimage"},
    {"  }"},
    {"  {"},
    {"    { currentfile redstring readstring pop pop"},
    {"      currentfile greenstring readstring pop pop"},
    {"      currentfile bluestring readstring pop pop"},
    {"      currentfile graystring readstring pop"},
    {"    } bind"},
    {"    image"},
    {"  }"},
    {"  ifelse"},
    {"} def"},
};

// Without colorimage, rgb2gray from the preamble weighs each pixel 0.3, 0.59 and 0.11: pure red
// 255 gives 76.5, cut to 76. It takes its pixel count from the length of rgbstring, so graystring
// needs at least a third of that length.
inline constexpr Line RgbInterleaved_[] = {
    {"/beginimage"},
    {"{"},
    {"  cols rows 8 [cols 0 0 rows neg 0 rows]"},
    {"  /colorimage where"},
    {"  {"},
    {"    pop"},
    {"    {currentfile rgbstring readstring pop} bind"},
    {"    false 3 colorimage"},
    {"  }"},
    {"  {"},
    {"    {currentfile rgbstring readstring pop graystring rgb2gray"},
    {"    } bind"},
    {"    image"},
    {"  }"},
    {"  ifelse"},
    {"} def"},
};

// Same scheme as RgbPlanes_ with five planes per row, grey last.
inline constexpr Line CmykPlanes_[] = {
    {"/beginimage"},
    {"{"},
    {"  cols rows 8 [cols 0 0 rows neg 0 rows]"},
    {"  /colorimage where"},
    {"  {"},
    {"    pop"},
    {"    {currentfile cyanstring   readstring pop} bind"},
    {"    {currentfile magentastring readstring pop} bind"},
    {"    {currentfile yellowstring  readstring pop} bind"},
    {"    {currentfile blackstring  readstring pop"},
    {"     currentfile graystring  readstring pop pop"},
    {"    } bind"},
    {"    true 4 colorimage"},
    {"  }"},
    {"  {"},
    {"    { currentfile cyanstring   readstring pop pop"},
    {"      currentfile magentastring readstring pop pop"},
    {"      currentfile yellowstring  readstring pop pop"},
    {"      currentfile blackstring  readstring pop pop"},
    {"      currentfile graystring  readstring pop"},
    {"    } bind"},
    {"    image"},
    {"  }"},
    {"  ifelse"},
    {"} def"},
};

// The fallback cmyk2gray adds the weighted inks to black and subtracts from 255, with sums above
// 255 giving 0. Black 200 alone gives 55; cyan 255 with black 255 sums to 331 and gives 0. Here
// the loop runs over the length of graystring, so cmykstring must hold four times as many bytes.
inline constexpr Line CmykInterleaved_[] = {
    {"/beginimage"},
    {"{"},
    {"  cols rows 8 [cols 0 0 rows neg 0 rows]"},
    {"  /colorimage where"},
    {"  {"},
    {"    pop"},
    {"    {currentfile cmykstring readstring pop} bind"},
    {"    false 4 colorimage"},
    {"  }"},
    {"  {"},
    {"    {currentfile cmykstring readstring pop graystring cmyk2gray"},
    {"    } bind"},
    {"    image"},
    {"  }"},
    {"  ifelse"},
    {"} def"},
};

inline constexpr Line Grey_[] = {
    {"/beginimage"},
    {"{"},
    {"  cols rows 8 [cols 0 0 rows neg 0 rows]"},
    {"  {currentfile graystring readstring pop} bind"},
    {"  image"},
    {"} def"},
};

// "currentdict end" leaves the finished dictionary on the operand stack, where image takes it as
// its one operand. The ASCII85 filter must come first, as DCTDecode reads its output.
inline constexpr Line Jpeg_[] = {
    {"/beginimage"},
    {"{"},
    {"  12 dict begin"},
    {"  /ImageType 1 def"},
    {"  /Width cols def"},
    {"  /Height rows def"},
    {"  /ImageMatrix [cols 0 0 rows neg 0 rows] def"},
    {"  /BitsPerComponent 8 def"},
    {"  /Decode decodeArray def"},
    {"  /DataSource currentfile /ASCII85Decode filter"},
    {"  /DCTDecode filter def"},
    {"  currentdict end"},
    {"  image"},
    {"} def"},
};

// ---- Joining.
inline constexpr char ReadWord_[] = "readstring";
inline constexpr char HexWord_[] = "readhexstring";

constexpr size_t Length_(char const* s) noexcept
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}
constexpr bool At_(char const* s, size_t i, char const* word) noexcept
{
    // A NUL in s differs from any character of word, so the comparison stops there and never runs
    // past the end of s.
    for (size_t k = 0; word[k]; ++k)
        if (s[i + k] != word[k])
            return false;
    return true;
}
// Calls put(c) for every character of the joined text.
template <size_t N, class Put>
constexpr void Join_(Line const (&lines)[N], bool hex, Put put) noexcept
{
    for (Line const& l : lines) {
        for (size_t i = 0; l.text[i];) {
            // Matches anywhere in a line, not just whole words, so a longer name containing
            // "readstring" would be changed too.
            if (hex && At_(l.text, i, ReadWord_)) {
                for (size_t k = 0; HexWord_[k]; ++k)
                    put(HexWord_[k]);
                // Skips the 10 characters matched, not the 13 put out.
                i += Length_(ReadWord_);
            } else {
                put(l.text[i++]);
            }
        }
        if (hex)
            for (size_t k = 0; l.hexTail[k]; ++k)
                put(l.hexTail[k]);
        put('\n');
    }
}
template <size_t N>
constexpr size_t JoinedSize_(Line const (&lines)[N], bool hex) noexcept
{
    size_t n = 0;
    // The callback is passed by value; capturing n by reference is what lets the count survive.
    Join_(lines, hex, [&n](char) { ++n; });
    return n;
}
template <auto const& Lines, bool Hex>
constexpr auto Joined_() noexcept
{
    // No room for a NUL: the text must be written by its size, not as a C string.
    std::array<char, JoinedSize_(Lines, Hex)> out{};
    size_t i = 0;
    Join_(Lines, Hex, [&](char c) { out[i++] = c; });
    return out;
}
template <auto const& Lines, bool Hex>
inline constexpr auto Text_ = Joined_<Lines, Hex>();

// The view only points into the array, so a must outlive it; Text_ has static storage, a temporary
// would not do.
template <size_t N>
constexpr std::string_view View_(std::array<char, N> const& a) noexcept
{
    return std::string_view(a.data(), N);
}

// ---- The texts.
enum Procedure { RgbPlanes, RgbInterleaved, CmykPlanes, CmykInterleaved, Grey, ProcedureCount };

inline constexpr std::string_view Preamble = View_(Text_<Preamble_, false>);
inline constexpr std::string_view Jpeg = View_(Text_<Jpeg_, false>);
inline constexpr std::string_view Binary[ProcedureCount] = {
    View_(Text_<RgbPlanes_, false>), View_(Text_<RgbInterleaved_, false>), View_(Text_<CmykPlanes_, false>),
    View_(Text_<CmykInterleaved_, false>), View_(Text_<Grey_, false>)};
inline constexpr std::string_view Hex[ProcedureCount] = {
    View_(Text_<RgbPlanes_, true>), View_(Text_<RgbInterleaved_, true>), View_(Text_<CmykPlanes_, true>),
    View_(Text_<CmykInterleaved_, true>), View_(Text_<Grey_, true>)};

static_assert(Preamble.size() == 903);
// Guards the order as well, since the five sizes all differ. An edit that keeps a text's length
// passes unnoticed.
static_assert(Binary[RgbPlanes].size() == 544 && Binary[RgbInterleaved].size() == 268 &&
              Binary[CmykPlanes].size() == 663 && Binary[CmykInterleaved].size() == 271 &&
              Binary[Grey].size() == 116);
// Each "readstring" adds 3: RgbPlanes has eight, plus one hexTail blank, so 544 + 24 + 1 = 569.
static_assert(Hex[RgbPlanes].size() == 569 && Hex[RgbInterleaved].size() == 274 && Hex[CmykPlanes].size() == 693 &&
              Hex[CmykInterleaved].size() == 277 && Hex[Grey].size() == 119);

// The procedure of an image: channels 1, 3 or 4, planes with a grey plane
// in Photoshop layout.
constexpr Procedure ProcedureOf(int channels, bool likePhotoshop) noexcept
{
    if (channels == 3)
        return likePhotoshop ? RgbPlanes : RgbInterleaved;
    if (channels == 4)
        return likePhotoshop ? CmykPlanes : CmykInterleaved;
    // Any count other than 3 or 4 ends here, and likePhotoshop is then ignored. JPEG data is not
    // covered: the caller must choose Jpeg itself.
    return Grey;
}

}  // namespace IgcFfEpsWriterTexts
