// The EPS writer's record and image data: the binary header, the counts of
// the "%%BeginBinary:" line, the trailer, hex text against xxd, strips in
// every layout rendered by Ghostscript, and the ASCII85 JPEG destination
// against Python's decoder.

#include "IgcFfEpsWriterKit.h"

#include <algorithm>
#include <cstring>

using namespace IgcFfEpsWriterKit;
using IgcFfFormatKit::ExpectThrow;
using IgcFfTestKit::ReadAll;
using IgcFfTestKit::Tool;
using IgcFfTestKit::WriteAll;

namespace {

// ---- An independent PostScript program around image data: a unit of one
// point per pixel, and the image read row by row as the %ImageData line
// describes it (interleaved, or planar with a trailing grey plane).
std::string Program(int comps, int cols, int rows, bool planes, bool hex, std::string const& data)
{
    std::string const c = std::to_string(cols), r = std::to_string(rows);
    // The operators leave a boolean above the string; popping it leaves only the string, which is
    // what an image data procedure must return.
    std::string const op = hex ? " readhexstring pop" : " readstring pop";
    std::string t = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + c + " " + r + "\n";
    t += c + " " + r + " scale\n";
    // px holds one interleaved row. The strings p0 to p(comps) hold one plane row each, one more
    // than there are colours, so the grey row has a place to go.
    t += "/px " + std::to_string(cols * comps) + " string def\n";
    for (int i = 0; i <= comps; ++i)
        t += "/p" + std::to_string(i) + " " + c + " string def\n";
    // The negative height with the offset r maps the first data row to the top of the page,
    // matching the top-down order in which strips are written.
    t += c + " " + r + " 8 [" + c + " 0 0 " + r + " neg 0 " + r + "]\n";
    if (planes) {
        // One procedure per colour, called in turn for each row. With three colours, p0 and p1
        // come from this loop and p2 from the line after it.
        for (int i = 0; i < comps - 1; ++i)
            t += "{currentfile p" + std::to_string(i) + op + "}\n";
        // The last colour's procedure also reads the grey row and pops it. Without that the grey
        // bytes would stay in the stream and be taken for the next row's first plane.
        t += "{currentfile p" + std::to_string(comps - 1) + op + " currentfile p" + std::to_string(comps) + op +
             " pop}\n";
        t += "true " + std::to_string(comps) + " colorimage\n";
    } else if (comps == 1) {
        t += "{currentfile px" + op + "} image\n";
    } else {
        t += "{currentfile px" + op + "} false " + std::to_string(comps) + " colorimage\n";
    }
    // The data must follow the operator's single line feed directly: with raw bytes, any further
    // character would be read as the first sample and shift the whole image.
    return t + data + "\nshowpage\n%%EOF\n";
}

// What the destination gets from libjpeg: the bytes, a buffer at a time.
std::string ThroughDestination(Bytes const& stream, int at = 0)
{
    // The memory file is kept here as well as handed to the destination, so the text can be read
    // after the stream has ended.
    auto mem = IgcFfMemFile::Make();
    auto d = IgcFfEpsJpegDestFile::Create(IgcSmartPointer<IgcFileRaw>(mem), at);
    d->initDestination(nullptr);
    for (uint8_t b : stream) {
        // The buffer is emptied only when another byte is waiting. A stream that exactly fills it,
        // such as 1024 bytes, therefore reaches termDestination with a full buffer, an edge case
        // the callers test.
        if (d->free_in_buffer == 0)
            d->emptyOutputBuffer(nullptr);
        *d->next_output_byte++ = b;
        --d->free_in_buffer;
    }
    d->termDestination(nullptr);
    // The destination's offset is the absolute end position in the file, not the length of the
    // text, so it still includes the starting position.
    EXPECT_EQ(size_t(d->offset()), mem->bytes.size());
    return mem->bytes.substr(size_t(at));
}

// Splits at line feeds and drops them. Text that ends in a line feed gives a final empty entry, so
// the number of entries also shows whether anything follows the last line end.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1)
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

// A smooth image: JPEG keeps it within a few levels.
Bytes Smooth(int cols, int rows, int comps)
{
    // The largest sample for the 40 x 30 RGB image below is 20 + 78 + 58 + 40 = 196, so nothing
    // wraps at 255 and no sharp edge appears for JPEG to blur.
    Bytes b;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            for (int k = 0; k < comps; ++k)
                b.push_back(uint8_t(20 + 2 * x + 2 * y + 20 * k));
    return b;
}

}  // namespace

// ---- The record

TEST(IgcFfEpsWriterRecord, HeaderIsThirtyLittleEndianBytesAtTheStart)
{
    Writer k(Irs::RGB, 1, 1, 1);
    // The file is longer than the header, so the ten remaining characters show that the header
    // overwrites in place and neither truncates nor shifts what follows.
    k.mem->bytes = std::string(40, 'x');
    IgcFfEpsHeader h;
    h.psOffset = 30;
    h.psLength = 0x01020304;
    h.wmfOffset = 5;
    h.wmfLength = 6;
    h.tiffOffset = 0x0A0B0C0D;
    h.tiffLength = 0x11223344;
    EXPECT_EQ(30, k.w->writeHeader(h));
    // The four signature bytes come first, then six 32-bit fields, low byte first: 0x01020304 is
    // stored as 4, 3, 2, 1. The closing FF FF is the value for a checksum that is not used.
    unsigned char const want[30] = {0xC5, 0xD0, 0xD3, 0xC6, 30,   0,    0,    0,    4,    3,
                                    2,    1,    5,    0,    0,    0,    6,    0,    0,    0,
                                    0x0D, 0x0C, 0x0B, 0x0A, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xFF};
    EXPECT_EQ(std::string(reinterpret_cast<char const*>(want), 30) + std::string(10, 'x'), k.bytes());
    EXPECT_EQ(0x01020304u, h.psLength);  // given back in host order
}

// The result is the digits plus one line end per started line: 65 digits need two lines, so 67
// bytes, while 64 need one, so 65. No digits give no line at all.
TEST(IgcFfEpsWriterRecord, HexBytesCountsLinesOf64Characters)
{
    struct Case { int chars, bytes; } const cases[] = {
        {0, 0}, {1, 2}, {63, 64}, {64, 65}, {65, 67}, {128, 130}, {720, 732}, {1280, 1300},
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.bytes, IgcFfEpsWriter_::hexBytes(c.chars)) << c.chars;
}

TEST(IgcFfEpsWriterRecord, BinaryByteCountOfEveryLayout)
{
    // Raw layouts are columns x rows x channels plus 12 for the framing. Hex layouts are counted
    // strip by strip, because each strip ends its own last line, so the same image gives 2044 or
    // 2046 bytes depending on stripRows.
    struct Case {
        Irs::PixelTypeId type;
        int cols, rows, encoding;
        bool photoshop;
        int stripRows, count;
    } const cases[] = {
        {Irs::RGB, 8, 4, 1, false, 64, 108},     // 96 data bytes, beginimage + CR, trailer LF
        {Irs::RGB, 10, 3, 1, false, 64, 102},
        {Irs::RGB, 10, 3, 1, true, 64, 132},     // the grey plane
        {Irs::BW, 10, 3, 1, true, 64, 42},       // grey has no extra plane
        {Irs::CMYK, 5, 2, 1, true, 64, 62},
        {Irs::BW, 10, 100, 2, false, 64, 2044},  // 1300 + 11 + 732 + 1
        {Irs::BW, 10, 128, 2, false, 64, 2612},  // no rest: 2 x 1300 + 12
        {Irs::BW, 10, 100, 2, false, 30, 2046},  // 3 x 610 + 11 + 204 + 1
        {Irs::CMYK, 5, 3, 2, true, 64, 165},     // rows of 50 digits: 150 + 3 + 12
    };
    for (auto const& c : cases) {
        Writer k(c.type, c.cols, c.rows, c.encoding, c.photoshop);
        // The strip height must be set before the count is taken, and the strips written later
        // must have that height, or the hex line ends will not add up.
        k.w->stripRows = c.stripRows;
        EXPECT_EQ(c.count, k.w->binaryByteCount()) << c.cols << "x" << c.rows << " enc " << c.encoding;
    }
}

TEST(IgcFfEpsWriterRecord, ACountPastTheFieldsRangeIsRefused)
{
    // 30000 x 30000 RGB is 2.7e9 bytes: more than a count (or a file
    // offset) holds.
    for (int encoding : {1, 2}) {
        // Hex doubles the data to about 5.4e9 characters, so both encodings pass the 2147483647
        // limit of a 32-bit int. The count has to be refused, not wrapped to a plausible smaller
        // number.
        Writer k(Irs::RGB, 30000, 30000, encoding);
        ExpectThrow<IgcEx_Overflow>([&] { k.w->binaryByteCount(); });
    }
    Writer k(Irs::RGB, 20000, 20000, 1);  // 1.2e9 bytes fit
    // 20000 x 20000 x 3 is 1200000000, plus the 12 framing bytes.
    EXPECT_EQ(1200000012, k.w->binaryByteCount());
}

TEST(IgcFfEpsWriterRecord, CountFieldIsTenBlankPaddedDigits)
{
    Writer k(Irs::RGB, 1, 1, 3);
    k.mem->bytes = "abcde";
    // The return value is the number of bytes written, ten digits and a line feed, not the new
    // offset. The second call therefore starts at 5 + 11 = 16. The fixed width is what lets a
    // placeholder be overwritten later without moving the data.
    EXPECT_EQ(11, k.w->writeBinaryCount(0, 5));
    EXPECT_EQ(11, k.w->writeBinaryCount(1234567, 16));
    EXPECT_EQ("abcde         0\n   1234567\n", k.bytes());
}

TEST(IgcFfEpsWriterRecord, TrailerIsWrittenOnce)
{
    std::string const image = "\n%%EndBinary\nend\nrestore\nshowpage";
    std::string const end = "\n%%Trailer\n%%EOF\n";
    struct Case {
        bool master, composite;
        std::string text;
    } const cases[] = {
        {false, false, image + end},
        {true, true, image + end},
        {true, false, end},  // a master without composite has no image to close
    };
    for (auto const& c : cases) {
        Writer k(Irs::CMYK, 4, 4, 1);
        k.w->dcsMaster = c.master;
        k.w->hasComposite = c.composite;
        k.mem->bytes = "head";
        // The writer places its output by this offset, not by the file's length, so a test that
        // puts bytes into the file directly must move the offset too.
        k.w->offset = 4;
        k.w->writeTrailer();
        // The second call must change neither the file nor the offset; trailerWritten carries that
        // state.
        k.w->writeTrailer();
        EXPECT_EQ("head" + c.text, k.bytes());
        EXPECT_EQ(int(k.bytes().size()), k.w->offset);
        EXPECT_TRUE(k.w->trailerWritten);
        // The kit's memory file outlives the writer, so the bytes can still be compared after
        // destruction.
        k.w.reset();  // destruction adds nothing either
        EXPECT_EQ("head" + c.text, k.bytes());
    }
}

TEST(IgcFfEpsWriterRecord, JpegTrailerPatchesTheCountWithoutTheTrailersLineFeed)
{
    Writer k(Irs::RGB, 4, 4, 4);
    k.w->countOffset = 3;
    k.mem->bytes = "%%B";
    // The size of JPEG data is unknown until compression ends, so zero stands in the count field
    // until the trailer fills it in. The offset moves past the field: 3 + 11 = 14.
    k.w->offset = 3 + k.w->writeBinaryCount(0, 3);
    EXPECT_EQ("%%B         0\n", k.bytes());
    // Unlike writeBinaryCount, writeString gives back the new offset, so its result is assigned
    // and not added.
    k.w->offset = k.w->writeString("beginimage\nDATA~>", k.w->offset);
    k.w->writeTrailer();
    // "beginimage", its LF and the text through "~>": 11 + 6.
    EXPECT_EQ("%%B        17\nbeginimage\nDATA~>\n%%EndBinary\nend\nrestore\nshowpage\n%%Trailer\n%%EOF\n",
              k.bytes());
}

TEST(IgcFfEpsWriterRecord, DestructionWritesAMissingTrailer)
{
    Writer k(Irs::BW, 1, 1, 1);
    k.w->offset = k.w->writeString("x", 0);
    // No trailer was requested, so destroying the writer has to supply it, at the offset left by
    // the last write.
    k.w.reset();
    EXPECT_EQ("x\n%%EndBinary\nend\nrestore\nshowpage\n%%Trailer\n%%EOF\n", k.bytes());
}

// ---- Hex

TEST(IgcFfEpsWriterHex, UpperCaseDigitsInLinesOf64)
{
    std::string line;
    for (int j = 0; j < 32; ++j)
        line += "0A";
    // Every non-empty call ends with exactly one line feed, even when the last line is full: 32
    // bytes give 64 digits and one line end, not an extra blank line. Empty data writes nothing.
    struct Case {
        Bytes data;
        std::string text;
    } const cases[] = {
        {Bytes(32, 0x0A), line + "\n"},               // 65 bytes
        {Bytes(33, 0x0A), line + "\n0A\n"},           // 68 bytes
        {Bytes{0x0A}, "0A\n"},
        {Bytes{0xFF}, "FF\n"},
        {Bytes{0x00, 0x9C}, "009C\n"},
        {Bytes{}, ""},
    };
    for (auto const& c : cases) {
        Writer k(Irs::BW, 1, 1, 2);
        k.mem->bytes = "ab";
        // The last argument is the position in the file and the result is the length written, so
        // the two characters already there must survive.
        EXPECT_EQ(int(c.text.size()), k.w->writeHex(c.data.data(), int(c.data.size()), 2));
        EXPECT_EQ("ab" + c.text, k.bytes());
    }
}

// Fixture for the tests that run external programs; it provides the scratch directory and the
// paths in it. Tests that need only memory use plain TEST.
class IgcFfEpsWriterTools : public IgcFfScratch {};

TEST_F(IgcFfEpsWriterTools, HexTextIsXxdsInUpperCase)
{
    Bytes const data = Noise(1000);
    WriteAll(path("d.bin"), Str(data));
    // With 32 bytes per line xxd breaks at 64 digits, as the writer does. 1000 bytes give 2000
    // digits on 32 lines, so 2032 characters.
    std::string want = Tool("xxd", "-p -c 32 " + path("d.bin"));
    std::transform(want.begin(), want.end(), want.begin(), [](char c) { return char(std::toupper(c)); });

    Writer k(Irs::BW, 1, 1, 2);
    k.mem->bytes = "prefix";
    EXPECT_EQ(int(want.size()), k.w->writeHex(data.data(), int(data.size()), 6));
    std::string const text = k.bytes().substr(6);
    EXPECT_EQ(want, text);
    WriteAll(path("h.txt"), text);
    // Reversing the dump checks the values independently of the line layout.
    Tool("xxd", "-r -p " + path("h.txt") + " " + path("back.bin"));
    EXPECT_EQ(Str(data), ReadAll(path("back.bin")));
}

// ---- Strips

TEST(IgcFfEpsWriterStrip, StoredBytesOfEachLayout)
{
    IrsRas const rgb8x4 = Ras(Irs::RGB, 8, 4, Noise(96));
    // Noise must return the same bytes for the same size and seed: the expected values here and in
    // the table are made by calling it again.
    IrsRas const cmyk = Ras(Irs::CMYK, 3, 2, Noise(24, 7));
    Bytes const cmykBytes = Noise(24, 7);
    Bytes magenta;
    // Every fourth byte from index 1 is the second channel of each pixel, which is what the
    // aliased slice in the table has to yield, although its samples lie four bytes apart in
    // memory.
    for (size_t i = 1; i < cmykBytes.size(); i += 4)
        magenta.push_back(cmykBytes[i]);
    // The engine's own grey of two RGB pixels (the layout is tested here,
    // not the conversion).
    IrsRas const two = Ras(Irs::RGB, 2, 1, Bytes{10, 20, 30, 40, 50, 60});
    Bytes const grey = IgcFfFormatKit::Samples(IrsEnsurePixelType(two, IrsPixelType(Irs::BW), nullptr));
    IrsRas const twoCmyk = Ras(Irs::CMYK, 2, 1, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    Bytes const greyCmyk = IgcFfFormatKit::Samples(IrsEnsurePixelType(twoCmyk, IrsPixelType(Irs::BW), nullptr));
    // The table below indexes both grey samples, so a wrong size must stop the test here.
    ASSERT_EQ(2u, grey.size());

    struct Case {
        char const* name;
        Irs::PixelTypeId writerType;
        bool photoshop;
        IrsRas strip;
        Bytes want;
    } const cases[] = {
        {"RGB 8x4", Irs::RGB, false, rgb8x4, Noise(96)},
        {"BGR strip written R, G, B", Irs::RGB, false, Ras(Irs::BGR, 2, 1, Bytes{30, 20, 10, 60, 50, 40}),
         Bytes{10, 20, 30, 40, 50, 60}},
        {"BGR writer", Irs::BGR, false, Ras(Irs::BGR, 1, 1, Bytes{3, 2, 1}), Bytes{1, 2, 3}},
        {"Photoshop RGB", Irs::RGB, true, two, Bytes{10, 40, 20, 50, 30, 60, grey[0], grey[1]}},
        {"Photoshop CMYK", Irs::CMYK, true, twoCmyk, Bytes{1, 5, 2, 6, 3, 7, 4, 8, greyCmyk[0], greyCmyk[1]}},
        {"Photoshop BW", Irs::BW, true, Ras(Irs::BW, 2, 1, Bytes{9, 8}), Bytes{9, 8}},
        {"plate: a strided channel", Irs::BW, false, IrsAliasSlice(cmyk, IrsPixelType(Irs::BW), 1), magenta},
        {"rows 4 to 7", Irs::RGB, false, Ras(Irs::RGB, 2, 4, Noise(24, 3), 4), Noise(24, 3)},
        // A strip of another colour group is converted, never read as if it
        // had the writer's layout.
        {"RGB strip to a grey writer", Irs::BW, false, two, grey},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer takes its width from the strip, since another width is refused. Its height of
        // 8 leaves room for the strip that starts at row 4.
        Writer k(c.writerType, c.strip.rect().width(), 8, 1, c.photoshop);
        k.mem->bytes = "beginimage\r";
        // Data is appended at the writer's offset whatever row the strip starts at, so strips must
        // arrive from top to bottom.
        k.w->offset = 11;
        k.w->writePostScriptStrip(c.strip);
        EXPECT_EQ("beginimage\r" + Str(c.want), k.bytes());
        EXPECT_EQ(int(k.bytes().size()), k.w->offset);
    }
}

TEST(IgcFfEpsWriterStrip, HexStripsFillTheAnnouncedCount)
{
    // Strip heights that divide the 100 rows unevenly leave a shorter last strip: 64 leaves 36
    // rows, 30 leaves 10 and 7 leaves 2. A height of 100 makes a single strip.
    for (int stripRows : {64, 30, 100, 7}) {
        Writer k(Irs::BW, 10, 100, 2);
        k.w->stripRows = stripRows;
        Bytes const all = Noise(1000);
        for (int top = 0; top < 100; top += stripRows) {
            int const rows = std::min(stripRows, 100 - top);
            k.w->writePostScriptStrip(
                Ras(Irs::BW, 10, rows, Bytes(all.begin() + top * 10, all.begin() + (top + rows) * 10), top));
        }
        // The count adds "beginimage" with its line end and the trailer's LF.
        EXPECT_EQ(k.w->binaryByteCount() - 12, k.w->offset) << stripRows;
        EXPECT_EQ(size_t(k.w->offset), k.bytes().size());
    }
}

TEST(IgcFfEpsWriterStrip, AStripOfAnotherWidthIsRefused)
{
    Writer k(Irs::RGB, 8, 4, 1);
    ExpectThrow<IgcFfEpsEx_Unsupported>([&] { k.w->writePostScriptStrip(Ras(Irs::RGB, 7, 4, Noise(84))); });
    // The width is checked before any output, so a refused strip leaves no partial data behind.
    EXPECT_EQ("", k.bytes());
}

TEST_F(IgcFfEpsWriterTools, GhostscriptRendersEveryLayoutExactly)
{
    struct Case {
        Irs::PixelTypeId type;
        int encoding;
        bool photoshop;
    } const cases[] = {
        {Irs::BW, 1, false},  {Irs::RGB, 1, false}, {Irs::CMYK, 1, false}, {Irs::BW, 2, false},
        {Irs::RGB, 2, false}, {Irs::CMYK, 2, false}, {Irs::RGB, 1, true},  {Irs::CMYK, 1, true},
        {Irs::RGB, 2, true},  {Irs::CMYK, 2, true},
    };
    // Odd, unequal sizes make swapped dimensions or a slipped row visible, and seven rows in
    // strips of four leave a short strip of three.
    int const cols = 13, rows = 7;
    for (auto const& c : cases) {
        int const comps = c.type == Irs::CMYK ? 4 : c.type == Irs::BW ? 1 : 3;
        SCOPED_TRACE(std::to_string(comps) + " channels, encoding " + std::to_string(c.encoding) +
                     (c.photoshop ? ", planes" : ""));
        Bytes const image = Noise(size_t(cols * rows * comps), 99);
        Writer k(c.type, cols, rows, c.encoding, c.photoshop);
        k.w->stripRows = 4;
        for (int top = 0; top < rows; top += 4) {
            int const n = std::min(4, rows - top);
            auto const from = image.begin() + top * cols * comps;
            // Planes alternate within each row, not within each strip, so the program can read the
            // strips as one continuous stream. In hex, readhexstring skips the line ends between
            // them.
            k.w->writePostScriptStrip(Ras(c.type, cols, n, Bytes(from, from + n * cols * comps), top));
        }
        std::string const eps =
            Program(comps, cols, rows, k.w->padChannels == 1, c.encoding == 2, k.bytes());
        EXPECT_EQ(image, Render(dir_, eps, comps));
    }
}

// ---- ASCII85 and JPEG

TEST(IgcFfEpsWriterAscii85, GroupsOfOneToFourBytes)
{
    // A group of n bytes gives n + 1 characters, and four zero bytes shorten to one. For 1, 2, 3,
    // 4 the value is 16909060, whose base 85 digits 0, 27, 45, 30, 10, each plus 33, spell the
    // expected text.
    struct Case {
        Bytes in;
        std::string out;
    } const cases[] = {
        {{0, 0, 0, 0}, "z"},
        {{255, 255, 255, 255}, "s8W-!"},
        {{0}, "!!"},
        {{0, 0}, "!!!"},  // a partial group is never "z"
        {{0, 0, 0}, "!!!!"},
        {{1, 2, 3, 4}, "!<N?+"},
        {{255}, "rr"},
    };
    for (auto const& c : cases) {
        unsigned char out[8] = {};
        int const n = IgcFfEpsJpegDestFile::encodeAscii85(c.in.data(), out, int(c.in.size()));
        EXPECT_EQ(c.out, std::string(reinterpret_cast<char*>(out), size_t(n)));
    }
}

TEST_F(IgcFfEpsWriterTools, Ascii85BuffersKeepTheirLinesAndDecodeExactly)
{
    // 2050 bytes without a zero group: two buffers of 256 groups, each 19
    // lines of 65 characters and one of 45; the 2 left then give 3 characters
    // and the end marker on a line of their own.
    Bytes stream(2050);
    for (size_t i = 0; i < stream.size(); ++i)
        stream[i] = uint8_t(1 + i % 251);
    std::string const text = ThroughDestination(stream, 9);
    // A line closes once it holds at least 64 characters: 13 groups of five make 65. The end of
    // each buffer closes its line too, and 256 groups make 1280 characters, which is 19 x 65 + 45.
    std::vector<std::string> const lines = Lines(text);
    ASSERT_EQ(41u, lines.size());
    for (int b = 0; b < 2; ++b) {
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ(65u, lines[size_t(b * 20 + i)].size()) << b << " " << i;
        EXPECT_EQ(45u, lines[size_t(b * 20 + 19)].size());
    }
    EXPECT_EQ(5u, lines[40].size());
    EXPECT_EQ("~>", lines[40].substr(3));
    EXPECT_EQ(stream, A85Decode(dir_, text));

    // Zero groups shorten the lines; every length decodes back.
    for (size_t n : {0, 1, 2, 3, 4, 5, 1023, 1024, 1025, 1027, 5000}) {
        Bytes b = Noise(n, uint32_t(n));
        // Starts at multiples of 40 are group-aligned, so each run of eight zeros gives two "z"
        // groups. Adding 8 on the left avoids the unsigned wrap that size() - 8 would cause for
        // short data.
        for (size_t i = 0; i + 8 <= b.size(); i += 40)
            std::fill(b.begin() + long(i), b.begin() + long(i) + 8, 0);
        std::string const t = ThroughDestination(b);
        EXPECT_EQ(b, A85Decode(dir_, t)) << n;
        // The longest line comes from a group of five added to 63 characters, which makes 68.
        for (std::string const& l : Lines(t))
            EXPECT_LE(l.size(), 68u) << n;
    }
    // 256 zero groups give four full lines of 64. The last one is already closed when the stream
    // ends, so the marker follows without a blank line between.
    std::string const zeros = ThroughDestination(Bytes(1024, 0));
    EXPECT_EQ(std::string(64, 'z') + "\n" + std::string(64, 'z') + "\n" + std::string(64, 'z') + "\n" +
                  std::string(64, 'z') + "\n~>",
              zeros);
}

TEST_F(IgcFfEpsWriterTools, JpegDataDecodesToTheImage)
{
    // Strips of 8 rows split the image into 8, 8, 8 and 6, and strips of 7 end with one of 2 rows,
    // so the compressor has to keep its state across calls.
    struct Case {
        Irs::PixelTypeId type;
        int encoding;
        int stripRows;
    } const cases[] = {
        {Irs::RGB, 3, 30},  // one strip
        {Irs::RGB, 6, 8},   // several: only the last finishes
        {Irs::BGR, 4, 30},
        {Irs::BW, 5, 7},
    };
    int const cols = 40, rows = 30;
    for (auto const& c : cases) {
        int const comps = c.type == Irs::BW ? 1 : 3;
        SCOPED_TRACE(std::to_string(comps) + " channels, strips of " + std::to_string(c.stripRows));
        Bytes const image = Smooth(cols, rows, comps);
        Writer k(c.type, cols, rows, c.encoding);
        // The prolog's end: the count placeholder and the start string.
        k.w->countOffset = 0;
        k.w->offset = k.w->writeBinaryCount(0, 0);
        k.w->offset = k.w->writeString("beginimage\n", k.w->offset);
        // The count line and the start string take 11 bytes each, so the encoded data begins at
        // 22.
        int const dataStart = k.w->offset;
        // The compressor must start after the offset is set and before the first strip, because
        // its output begins at that position.
        k.w->startJpegCompressor();
        for (int top = 0; top < rows; top += c.stripRows) {
            int const n = std::min(c.stripRows, rows - top);
            Bytes strip(image.begin() + top * cols * comps, image.begin() + (top + n) * cols * comps);
            // A BGR writer expects its strips in B, G, R order, while the decoded file is R, G, B.
            // Only the strip is swapped; the reference image stays as it is.
            if (c.type == Irs::BGR)
                for (size_t i = 0; i < strip.size(); i += 3)
                    std::swap(strip[i], strip[i + 2]);
            bool const last = top + n >= rows;
            k.w->writePostScriptStrip(Ras(c.type, cols, n, strip, top));
            // The tilde is not an ASCII85 digit, so finding the marker proves that the stream was
            // closed, which may happen only once the strip reaching the last row is in.
            EXPECT_EQ(last, k.bytes().find("~>") != std::string::npos) << top;
            EXPECT_EQ(int(k.bytes().size()), k.w->offset);
        }
        k.w->writeTrailer();
        std::string const all = k.bytes();
        size_t const end = all.find("~>") + 2;
        // The count runs from the start string through the marker, so the 11 bytes of the count
        // line are subtracted. The blanks that pad the field are skipped before comparing.
        EXPECT_EQ(std::to_string(end - 11), all.substr(0, 10).substr(all.substr(0, 10).find_first_not_of(' ')));
        EXPECT_EQ("\n%%EndBinary\nend\nrestore\nshowpage\n%%Trailer\n%%EOF\n", all.substr(end));

        Bytes const jpeg = A85Decode(dir_, all.substr(size_t(dataStart), end - size_t(dataStart)));
        // Guards the indexing below. The stream must open with the JPEG start marker FF D8 and
        // finish with the last byte of the end marker.
        ASSERT_GT(jpeg.size(), 4u);
        EXPECT_EQ(0xFF, jpeg[0]);
        EXPECT_EQ(0xD8, jpeg[1]);
        EXPECT_EQ(0xD9, jpeg.back());
        WriteAll(path("d.jpg"), Str(jpeg));
        Tool("/usr/bin/djpeg", "-pnm -outfile " + path("d.pnm") + " " + path("d.jpg"));
        IgcFfTestKit::Pnm const p = IgcFfTestKit::ParsePnm(ReadAll(path("d.pnm")));
        EXPECT_EQ(cols, p.w);
        EXPECT_EQ(rows, p.h);
        // Equal sizes also confirm the channel count, and they keep the sample loop within both
        // buffers.
        ASSERT_EQ(image.size(), p.px.size());
        int worst = 0;
        for (size_t i = 0; i < image.size(); ++i)
            worst = std::max(worst, std::abs(int(image[i]) - int(p.px[i])));
        // JPEG is lossy, so the samples are compared within a tolerance. Swapped channels would
        // differ by up to 40 levels here and fail.
        EXPECT_LE(worst, 6);
    }
}
