// The EPS text layer: the line reader, the layout codecs, the format
// properties, the file test, the content checksum and the planar
// combination.

#include "IgcFf/IgcFfEps.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "Igc/IgcBag.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFfTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

using namespace IgcFfTestKit;

namespace {

using Reader = IgcFfEpsFileReader__;
// The file byte at start becomes position 0 of the reader, and window is the most bytes it takes
// in one file read.
IgcSmartPointer<Reader> Open(IgcSmartPointer<IgcFfFakeFile> const& f, int start = 0, int window = 1024)
{
    return IgcSmartPointer<Reader>(new Reader(f, start, window));
}

// Every line readLine gives until the end of the file.
std::vector<std::string> Lines(Reader& r, int max = IgcFfEpsLayout::LineMax)
{
    std::vector<std::string> out;
    // One byte more than max leaves room for the nul that readLine puts after a full piece.
    std::vector<char> line(size_t(max) + 1);
    unsigned pos = 0;
    // The loop stops at the limit because a readLine there throws instead of returning an empty
    // line. It ends only because readLine moves pos forward on each call, past the line end as
    // well as the text.
    while (int64_t(pos) < r.limit()) {
        int const n = r.readLine(&pos, line.data(), max);
        EXPECT_EQ(line[size_t(n)], '\0');
        out.emplace_back(line.data(), size_t(n));
    }
    return out;
}

// CRC-16/ARC bit by bit, straight from its definition: reflected input and
// output, polynomial 0x8005 (0xA001 reflected), start 0, no final XOR.
unsigned Arc(std::string const& s)
{
    // A separate bitwise calculation gives the expected checksums, so they do not come from the
    // code under test.
    unsigned crc = 0;
    for (unsigned char c : s) {
        crc ^= c;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

// An end of -1 stands for the end of the file, so by default the whole text is summed.
unsigned Crc(std::string const& text, IgcFfEps::TestImageFormat format = IgcFfEps::NotBinary, unsigned start = 0,
             int end = -1)
{
    auto const f = IgcFfFakeFile::Make(text);
    return IgcFfEps::Crc16(f, format, start, end);
}

// Reduces the outcome of a call to a word that can be compared. Exceptions arrive as pointers, so
// each handler passes the object to IgcAdopt before returning. Handlers are tried in order, which
// is why the end-of-file type stands before the general one.
template <class F>
std::string ThrownName(F&& f)
{
    try {
        f();
    } catch (IgcIoEx_Unexpected_EndOfFile* e) {
        IgcAdopt(e);
        return "eof";
    } catch (IgcException* e) {
        IgcAdopt(e);
        return "other";
    }
    return "none";
}

}  // namespace

// ---- Line reader.

TEST(IgcFfEpsFileReader, EachLineEndEndsOneLine)
{
    // The final d has no line end and still counts as a line.
    auto const r = Open(IgcFfFakeFile::Make("a\rb\r\nc\nd"));
    EXPECT_EQ(Lines(*r), (std::vector<std::string>{"a", "b", "c", "d"}));
    // Empty lines stay lines: CR CR is two ends, CR LF one.
    auto const e = Open(IgcFfFakeFile::Make("\r\r\n\n\rx\n"));
    // The first CR, the CR LF pair, the LF and the next CR each close an empty line, which makes
    // four before x.
    EXPECT_EQ(Lines(*e), (std::vector<std::string>{"", "", "", "", "x"}));
}

TEST(IgcFfEpsFileReader, LongLineComesInPiecesOfMax)
{
    std::string const text = std::string(300, 'x') + "\r\nz";
    auto const r = Open(IgcFfFakeFile::Make(text));
    // The 300 characters come as 256 and 44. The second piece is shorter than the maximum, so it
    // takes the CR LF with it and no empty line follows.
    std::vector<std::string> const lines = Lines(*r);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 256u);
    EXPECT_EQ(lines[1], std::string(44, 'x'));
    EXPECT_EQ(lines[2], "z");
    // A piece of exactly max takes no line end: the end comes as an empty line.
    auto const exact = Open(IgcFfFakeFile::Make(std::string(8, 'y') + "\n"));
    EXPECT_EQ(Lines(*exact, 8), (std::vector<std::string>{std::string(8, 'y'), ""}));
}

TEST(IgcFfEpsFileReader, CrAsLastByteEndsTheLineWithoutLookingFurther)
{
    auto const f = IgcFfFakeFile::Make("ab\r");
    auto const r = Open(f);
    char line[257];
    unsigned pos = 0;
    // The returned length leaves out the CR, but the position passes it: two characters and one
    // line end give 3.
    EXPECT_EQ(r->readLine(&pos, line, 256), 2);
    EXPECT_STREQ(line, "ab");
    EXPECT_EQ(pos, 3u);
    // One window read of the whole file, and nothing past it.
    EXPECT_EQ(f->reads, (std::vector<IgcFfFakeFile::Read>{{0, 3}}));
}

TEST(IgcFfEpsFileReader, ReadingAtLimitIsTheEndOfTheFile)
{
    auto const r = Open(IgcFfFakeFile::Make("xyz"));
    EXPECT_EQ(r->byteAt(2), 'z');
    EXPECT_EQ(ThrownName([&] { r->byteAt(3); }), "eof");
    char line[257];
    unsigned pos = 3;
    // Position 3 equals the limit of a three-byte file. Callers therefore have to compare with
    // limit() before asking for another line, and in an empty file even position 0 is too far.
    EXPECT_EQ(ThrownName([&] { r->readLine(&pos, line, 256); }), "eof");
    auto const empty = Open(IgcFfFakeFile::Make(""));
    pos = 0;
    EXPECT_EQ(ThrownName([&] { empty->readLine(&pos, line, 256); }), "eof");
}

TEST(IgcFfEpsFileReader, PositionsCountFromTheStartOffset)
{
    std::string const bytes = IgcFfFakeFile::Pattern(3000);
    auto const f = IgcFfFakeFile::Make(bytes);
    auto const r = Open(f, 1000, 64);
    // The limit counts from the start offset, 3000 - 1000 = 2000, so the last valid position is
    // 1999, which is file byte 2999.
    EXPECT_EQ(r->limit(), 2000);
    EXPECT_EQ(r->start(), 1000);
    EXPECT_EQ(r->byteAt(0), (unsigned char)bytes[1000]);
    EXPECT_EQ(r->byteAt(1999), (unsigned char)bytes[2999]);
    EXPECT_EQ(ThrownName([&] { r->byteAt(2000); }), "eof");
    // A window at position 0 is read at file byte 1000; the last is cut at
    // the end of the file.
    EXPECT_EQ(f->reads[0], (IgcFfFakeFile::Read{1000, 64}));
    EXPECT_EQ(f->reads[1], (IgcFfFakeFile::Read{2999, 1}));
}

// A file longer than positions reach: what an int position reaches reads,
// instead of a wrapped, negative limit that would make every byte the end.
// Offsets outside the file (a DCS plate offset is the file's word) read as
// the end of the file from the first byte.
TEST(IgcFfEpsFileReader, LimitStaysInsideTheFileAndThePositions)
{
    // Claims a length of three thousand million bytes without storing them. Reads make up their
    // content from the offset, which lets the test reach very large positions cheaply.
    class Huge : public IgcFfBytesFile {
    public:
        Huge() : IgcFfBytesFile({}, "huge.eps", "") {}
        unsigned length_() const override { return 3000000000u; }
        bool isWriteable_() const override { return false; }
        using IgcFfBytesFile::read_;
        void read_(void* buffer, int size, unsigned offset) override
        {
            // Each byte is its file offset modulo 251, computed in 64 bits. With a start of 0 the
            // expected value of byteAt(p) is therefore simply p % 251.
            for (int i = 0; i < size; ++i)
                static_cast<unsigned char*>(buffer)[i] = static_cast<unsigned char>((int64_t(offset) + i) % 251);
        }
        using IgcFfBytesFile::write_;
        void write_(void const*, int, unsigned) override {}
        void extend_(unsigned) override {}
        using IgcFfBytesFile::append_;
        unsigned append_(void const*, int, int, int) override { return 0; }
    };
    IgcSmartPointer<IgcFileRaw> const huge(new Huge);
    Reader r(huge, 0, 64);
    // The length of 3000000000 does not fit an int, so the limit is cut to 2147483647 and the last
    // readable position is one less.
    EXPECT_EQ(r.limit(), INT_MAX);
    EXPECT_EQ(r.byteAt(0), 0);
    EXPECT_EQ(r.byteAt(INT_MAX - 1), (INT_MAX - 1) % 251);
    EXPECT_EQ(ThrownName([&] { r.byteAt(INT_MAX); }), "eof");
    Reader late(huge, 1000000000, 64);
    // Here 3000000000 - 1000000000 fits an int, so the limit is the true remainder and is not cut.
    EXPECT_EQ(late.limit(), 2000000000);

    auto const f = IgcFfFakeFile::Make("%!PS-Adobe-3.0\n");
    // The text has 15 bytes, so 16 already lies beyond its end. The other values are far past the
    // end or negative, down to the lowest int, where careless subtraction would overflow.
    for (int start : {16, 1 << 30, -1, -1000, INT_MIN}) {
        SCOPED_TRACE(start);
        auto const r2 = Open(f, start);
        EXPECT_LE(r2->limit(), 0);
        EXPECT_EQ(ThrownName([&] { r2->byteAt(0); }), "eof");
        EXPECT_EQ(ThrownName([&] { r2->byteAt(1000); }), "eof");
    }
    // The starts are turned down by the limit check alone, before the file is asked for anything.
    EXPECT_TRUE(f->reads.empty());
}

TEST(IgcFfEpsFileReader, OneFileReadPerWindow)
{
    std::string const bytes = IgcFfFakeFile::Pattern(100);
    auto const f = IgcFfFakeFile::Make(bytes);
    auto const r = Open(f, 0, 40);
    for (int p = 0; p < 100; ++p)
        ASSERT_EQ(r->byteAt(p), (unsigned char)bytes[size_t(p)]) << p;
    // Reading 100 bytes in order through a 40-byte window costs three reads, the last cut to the
    // 20 bytes that remain. Bytes inside the current window cost none.
    EXPECT_EQ(f->reads, (std::vector<IgcFfFakeFile::Read>{{0, 40}, {40, 40}, {80, 20}}));
    // Going back refills from the byte asked for.
    EXPECT_EQ(r->byteAt(5), (unsigned char)bytes[5]);
    EXPECT_EQ(f->reads.back(), (IgcFfFakeFile::Read{5, 40}));
    // The refilled window begins at the requested byte and not at a multiple of 40, so it now
    // covers positions 5 to 44.
    EXPECT_EQ(r->windowStart(), 5);
    EXPECT_EQ(r->windowLength(), 40);
}

TEST(IgcFfEpsFileReader, CopyIsIndependentAndKeepsTheWindow)
{
    auto const f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(100));
    auto const r = Open(f, 10, 16);
    // This first access loads the window at position 3. File byte 13 holds the value 13, so with a
    // start of 10 the expected value is the position plus 10.
    EXPECT_EQ(r->byteAt(3), 13);
    IgcSmartPointer<Reader> const c(new Reader(*r));
    EXPECT_EQ(c->limit(), 90);
    EXPECT_EQ(c->windowStart(), 3);
    EXPECT_EQ(c->windowLength(), 16);
    size_t const reads = f->reads.size();
    // The window covers positions 3 to 18, so 18 is its last byte. The unchanged read count shows
    // that the copy brought the window's content along and did not fetch it again.
    EXPECT_EQ(c->byteAt(18), 28);  // from the copied window
    EXPECT_EQ(f->reads.size(), reads);
    // Position 50 lies outside the window and makes the original refill. The copy must not share
    // that buffer, or its window would change beneath it.
    EXPECT_EQ(r->byteAt(50), 60);  // the original moves, the copy stays
    EXPECT_EQ(c->windowStart(), 3);
}

TEST(IgcFfEpsFileReader, ReadFailurePassesAndLeavesNoStaleWindow)
{
    auto const f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(50));
    auto const r = Open(f, 0, 8);
    // Only one read is made to fail, so the later calls can show that the reader recovers.
    f->failNextRead = true;
    EXPECT_EQ(ThrownName([&] { r->byteAt(0); }), "other");
    // A failed read has to leave the window empty. If it kept its old or intended length, the next
    // byteAt would take bytes from the buffer that were never read from the file.
    EXPECT_EQ(r->windowLength(), 0);
    EXPECT_EQ(r->byteAt(0), 0);
    EXPECT_EQ(r->byteAt(7), 7);
}

TEST(IgcFfEpsFileReader, WindowOfNoBytesIsRefused)
{
    auto const f = IgcFfFakeFile::Make("abc");
    // The constructor itself throws, and not with the end-of-file type, so a wrong window size
    // cannot be mistaken for a file that has run out.
    EXPECT_EQ(ThrownName([&] { Reader r(f, 0, 0); }), "other");
}

TEST(IgcFfEpsFileReader, ReadsAnImageMagickEpsLineByLine)
{
    std::string const dir = ::testing::TempDir();
    std::string const path = dir + "/im.eps";
    ImageMagick("-size 5x3 xc:'rgb(10,20,30)' -depth 8 -compress none eps3:" + path);
    std::string const text = ReadAll(path);
    ASSERT_FALSE(text.empty());
    // The reference split: LF ends the lines ImageMagick writes.
    std::vector<std::string> expected;
    size_t at = 0;
    while (at < text.size()) {
        size_t const nl = text.find('\n', at);
        std::string const l = text.substr(at, (nl == std::string::npos ? text.size() : nl) - at);
        // The p == 0 test lets an empty line give one empty piece. A line of 300 characters would
        // give pieces starting at 0 and 256, as the reader does.
        for (size_t p = 0; p < l.size() || p == 0; p += 256)
            expected.push_back(l.substr(p, 256));
        // Without a further LF the position moves to the end of the text, which finishes the outer
        // loop after the unterminated last line.
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    auto const r = Open(IgcFfFakeFile::Make(text), 0, 4096);
    EXPECT_EQ(Lines(*r), expected);
    EXPECT_EQ(expected[0], "%!PS-Adobe-3.0 EPSF-3.0");
}

// ---- Layout.

TEST(IgcFfEpsLayout, HeaderIsThirtyLittleEndianBytesFieldByField)
{
    IgcFfEpsHeader h;
    h.psOffset = 30;
    h.psLength = 0x01020304;
    // This is psOffset plus psLength, 30 + 0x01020304 = 0x01020322, so the TIFF part is placed
    // directly behind the PostScript part.
    h.tiffOffset = 0x01020322;
    h.tiffLength = 0xA0B0C0D0;
    // One byte beyond the header carries a mark, which shows whether encode writes more than its
    // 30 bytes.
    unsigned char out[IgcFfEpsHeader::Size + 1];
    out[30] = 0x5A;
    h.encode(out);
    // The layout is 4 magic bytes, six 4-byte fields and a 2-byte checksum, 4 + 24 + 2 = 30. The
    // lowest byte of each field comes first, so 0x01020304 is stored as 4, 3, 2, 1. The pair for
    // the WMF part stays zero.
    unsigned char const expected[30] = {0xC5, 0xD0, 0xD3, 0xC6, 30,   0,    0,    0,    4,    3,
                                        2,    1,    0,    0,    0,    0,    0,    0,    0,    0,
                                        0x22, 3,    2,    1,    0xD0, 0xC0, 0xB0, 0xA0, 0xFF, 0xFF};
    EXPECT_EQ(std::vector<unsigned char>(out, out + 30), std::vector<unsigned char>(expected, expected + 30));
    EXPECT_EQ(out[30], 0x5A);  // exactly 30 bytes written
    IgcFfEpsHeader const back = IgcFfEpsHeader::Decode(expected);
    EXPECT_TRUE(back.hasMagic());
    EXPECT_EQ(back.psOffset, 30u);
    EXPECT_EQ(back.psLength, 0x01020304u);
    EXPECT_EQ(back.wmfOffset, 0u);
    EXPECT_EQ(back.tiffOffset, 0x01020322u);
    EXPECT_EQ(back.tiffLength, 0xA0B0C0D0u);
    EXPECT_EQ(back.checksum, 0xFFFF);
    EXPECT_TRUE(back.hasTiffPreview());
    IgcFfEpsHeader none = back;
    // The offset is still set in this copy, so it is the zero length that says there is no
    // preview.
    none.tiffLength = 0;
    EXPECT_FALSE(none.hasTiffPreview());
}

TEST(IgcFfEpsLayout, ByteSwapLeavesTheMagicAndIsTheIdentityHere)
{
    IgcFfEpsHeader h;
    h.magic[3] = 0x11;  // never looked at by the swap
    h.psOffset = 0x11223344;
    h.checksum = 0x1234;
    unsigned char before[30], after[30];
    // The header is packed before and after the swap so that the comparison covers all 30 bytes,
    // the altered magic byte included.
    h.pack(before);
    IgcFfEps::ByteSwap(h);
    h.pack(after);
    EXPECT_EQ(std::vector<unsigned char>(before, before + 30), std::vector<unsigned char>(after, after + 30));
    // On disk the fields are little-endian whatever the host.
    EXPECT_EQ(after[3], 0x11);
    // The field psOffset takes bytes 4 to 7, lowest first, so 0x44 is at 4 and 0x11 at 7. The
    // checksum 0x1234 ends the header as 0x34, 0x12.
    EXPECT_EQ(after[4], 0x44);
    EXPECT_EQ(after[7], 0x11);
    EXPECT_EQ(after[28], 0x34);
    EXPECT_EQ(after[29], 0x12);
}

TEST(IgcFfEpsLayout, ImageDataLineOfAnIndependentWriter)
{
    // Pillow's EPS writer, run at test time.
    std::string const path = ::testing::TempDir() + "/pil.eps";
    Tool("/usr/bin/python3", "-c \"from PIL import Image; Image.new('RGB', (7, 3)).save('" + path + "', 'EPS')\"");
    std::string const text = ReadAll(path);
    size_t const at = text.find("%ImageData");
    ASSERT_NE(at, std::string::npos);
    // The line is cut out without its LF, in the form the parser also gets from the line reader.
    std::string const line = text.substr(at, text.find('\n', at) - at);
    IgcFfEpsImageData d;
    ASSERT_TRUE(IgcFfEpsImageData::Parse(line.c_str(), d)) << line;
    EXPECT_EQ(d.width, 7);
    EXPECT_EQ(d.height, 3);
    EXPECT_EQ(d.depth, 8);
    EXPECT_EQ(d.mode, IgcFfEpsImageData::Rgb);
    EXPECT_EQ(d.pad, 0);
    EXPECT_EQ(d.block, 1);
    EXPECT_EQ(d.startString, "false 3 colorimage");
}

TEST(IgcFfEpsLayout, ImageDataFormatsAndParsesBack)
{
    IgcFfEpsImageData d;
    d.width = 100;
    d.height = 50;
    d.mode = IgcFfEpsImageData::Rgb;
    d.pad = 1;
    d.block = 100;
    d.encoding = IgcFfEpsImageData::Binary;
    // The numbers are width, height, depth, mode, pad, block and encoding, in that order. Depth
    // and start string were not assigned above, so 8 and beginimage are the defaults of the
    // structure.
    EXPECT_EQ(d.format(), "%ImageData: 100 50 8 3 1 100 1 \"beginimage\"");
    EXPECT_TRUE(d.planar());
    // A row takes the width times the colour and pad channels together: 100 * (3 + 1) = 400.
    // Leaving out the pad channel would give 300 and put the reader out of step from the second
    // row on.
    EXPECT_EQ(d.rowBytes(), 400);
    IgcFfEpsImageData g;
    g.width = 100;
    g.mode = IgcFfEpsImageData::Grey;
    g.block = 100;
    EXPECT_FALSE(g.planar());  // grey is interleaved whatever its block
    EXPECT_EQ(g.rowBytes(), 100);

    // A valid line needs seven numbers followed by a closed quoted string, which may be empty. A
    // tab may stand after the keyword, and a number too large for an int is refused instead of
    // being wrapped.
    struct Case {
        char const* line;
        bool ok;
    } const cases[] = {
        {"%ImageData:\t1 2 8 4 0 1 6 \"x y\"", true},
        {"%ImageData: 1 2 8 4 0 1 6 \"\"", true},
        {"%ImageData: 1 2 8 4 0 1 \"beginimage\"", false},  // six numbers
        {"%ImageData: 1 2 8 4 0 1 6", false},               // no start string
        {"%ImageData: 1 2 8 4 0 1 6 \"open", false},        // not closed
        {"%ImageData: 1 2 8 4 0 1 99999999999 \"b\"", false},
        {"%ImageData:", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh structure for each case keeps the values of one line from reaching the next.
        IgcFfEpsImageData out;
        EXPECT_EQ(IgcFfEpsImageData::Parse(c.line, out), c.ok);
    }
}

TEST(IgcFfEpsLayout, PlateComments)
{
    // A plate is given either by a number after #, with or without a blank between, or by the word
    // Local and a file name. The two exclude each other here: an offset goes with an empty name, a
    // local name with offset 0. Unknown plates, a type other than EPS and a number with letters in
    // it are refused.
    struct Case {
        char const* line;
        bool ok;
        int plate;
        bool local;
        char const* name;
        long long offset;
    } const cases[] = {
        {"%%PlateFile: (Cyan) EPS #1200 5000", true, IgcFfEpsDcs::Cyan, false, "", 1200},
        {"%%PlateFile: (Black) EPS # 77 10", true, IgcFfEpsDcs::Black, false, "", 77},
        {"%%PlateFile: (Yellow) EPS Local photo.y", true, IgcFfEpsDcs::Yellow, true, "photo.y", 0},
        {"%%PlateFile: (Magenta) TIFF Local photo.m", false, -1, false, "", 0},
        {"%%PlateFile: (Magenta) EPS Remote photo.m", false, -1, false, "", 0},
        {"%%PlateFile: (Spot) EPS Local photo.s", false, -1, false, "", 0},
        {"%%PlateFile: (Cyan) EPS #12x0 5", false, -1, false, "", 0},
        {"%%CyanPlate: photo.c", false, -1, false, "", 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.line);
        IgcFfEpsDcs::PlateFile f;
        ASSERT_EQ(IgcFfEpsDcs::ParsePlateFile(c.line, f), c.ok);
        // For a refused line only the return value is checked, so the remaining columns of such
        // rows are mere fillers.
        if (!c.ok)
            continue;
        EXPECT_EQ(f.plate, c.plate);
        EXPECT_EQ(f.local, c.local);
        EXPECT_EQ(f.name, c.name);
        EXPECT_EQ(f.offset, c.offset);
    }
    // The two kinds of plate comment have separate parsers. PlateOfComment knows lines such as
    // MagentaPlate and answers -1 for a PlateFile line, while ParsePlateFile refused the CyanPlate
    // line above.
    EXPECT_EQ(IgcFfEpsDcs::PlateOfComment("%%MagentaPlate: a.m"), IgcFfEpsDcs::Magenta);
    EXPECT_EQ(IgcFfEpsDcs::PlateOfComment("%%PlateFile: (Cyan) EPS #1 1"), -1);
}

TEST(IgcFfEpsLayout, LineClassesAndKeywords)
{
    using namespace IgcFfEpsLayout;
    // Leading blanks and tabs are skipped before looking for the percent sign, whereas Begins
    // compares from the first column without skipping.
    EXPECT_TRUE(IsCommentOrBlank(" \t%%EndComments"));
    EXPECT_TRUE(IsCommentOrBlank(" \t "));
    EXPECT_TRUE(IsCommentOrBlank(""));
    EXPECT_FALSE(IsCommentOrBlank("  gsave"));
    EXPECT_TRUE(IsBlank("\t"));
    EXPECT_FALSE(IsBlank(" %"));
    EXPECT_TRUE(Begins("%%BeginICCProfile: (Photoshop Profile) -1 Hex", BeginIccProfile));
    // The keyword runs up to and including the blank before -1: 18 characters with the colon, a
    // blank, 19 in the brackets part and a blank make 39.
    EXPECT_EQ(Length(BeginIccProfile), 39);
    EXPECT_FALSE(Begins(" %ImageData: 1", ImageData));  // first column only
    EXPECT_STREQ(ValueAfter("%%Creator:   Someone else", Length(Creator)), "Someone else");
    long long n = 0;
    EXPECT_TRUE(ParseBeginBinary("%%BeginBinary: 123", n));
    EXPECT_EQ(n, 123);
    // The keyword without a number is no valid count, so a caller must test the result before
    // using n.
    EXPECT_FALSE(ParseBeginBinary("%%BeginBinary:", n));
}

TEST(IgcFfEpsLayout, HexTablesAgainstPrintf)
{
    // All 256 bytes are compared with printf output. charTable1 holds the upper digit and
    // charTable2 the lower, both in capitals, while decoding must also take small letters.
    for (int b = 0; b < 256; ++b) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        ASSERT_EQ(IgcFfEpsHexConverter::charTable1[size_t(b)], two[0]) << b;
        ASSERT_EQ(IgcFfEpsHexConverter::charTable2[size_t(b)], two[1]) << b;
        std::snprintf(two, sizeof two, "%02x", b);
        ASSERT_EQ(IgcFfEpsHexConverter::Byte(two[0], two[1]), b);
        ASSERT_EQ(IgcFfEpsHexConverter::Byte(IgcFfEpsHexConverter::charTable1[size_t(b)],
                                             IgcFfEpsHexConverter::charTable2[size_t(b)]),
                  b);
    }
    // Filled before any EPS code ran: the table is read directly here.
    EXPECT_EQ(IgcHex::intTable1_['f'], 0xF0);
    EXPECT_EQ(IgcHex::intTable2_['C'], 12);
    EXPECT_EQ(IgcFfEpsHexConverter::Byte('%', 'g'), 0);  // non-digits count 0
    // Being usable in a static_assert, the two character tables are compile-time constants and
    // cannot depend on start-up order.
    static_assert(IgcFfEpsHexConverter::charTable1[0xA7] == 'A' && IgcFfEpsHexConverter::charTable2[0xA7] == '7');
}

// ---- Properties.

TEST(IgcFfEpsProperties, DefaultsOfNullAndEmptyBags)
{
    IgcSmartPointer<IgcBag> const empty = IgcBag::Create(nullptr);
    // A null pointer and a bag without items must give the same answers, so callers need no test
    // of their own before reading a property.
    for (IgcBag const* bag : {static_cast<IgcBag const*>(nullptr), static_cast<IgcBag const*>(empty.get())}) {
        SCOPED_TRACE(bag ? "empty bag" : "null bag");
        EXPECT_EQ(IgcFfEps_Encoding(bag), 2);
        EXPECT_EQ(IgcFfEps_LowerLeft(bag), IgcFXY(0.0, 0.0));
        EXPECT_TRUE(IgcFfEps_Title(bag).c_str() == nullptr);
        EXPECT_TRUE(IgcFfEps_Creator(bag).c_str() == nullptr);
        EXPECT_FALSE(IgcFfEps_IsDcs(bag));
        // The scale is kept as an exponent of two, so n() of 1 and value() of 2.0 describe the
        // same default.
        EXPECT_EQ(IgcFfEps_DownSampleScale(bag).n(), 1);
        EXPECT_EQ(IgcFfEps_DownSampleScale(bag).value(), 2.0);
        EXPECT_FALSE(IgcFfEps_HasTiffPreview(bag));
        EXPECT_EQ(IgcFfEps_TiffScale(bag), 2.0);
        EXPECT_FALSE(IgcFfEps_WriteLikePhotoshop(bag));
        EXPECT_FALSE(IgcFfEps_UseSepNames(bag));
        EXPECT_TRUE(IgcFfEps_CyanSeparation(bag).c_str() == nullptr);
        EXPECT_TRUE(IgcFfEps_MagentaSeparation(bag).c_str() == nullptr);
        EXPECT_TRUE(IgcFfEps_YellowSeparation(bag).c_str() == nullptr);
        EXPECT_TRUE(IgcFfEps_BlackSeparation(bag).c_str() == nullptr);
    }
}

TEST(IgcFfEpsProperties, ValuesAreSeenThroughParents)
{
    // Some items are put on the parent and others on the child. All are then asked for through the
    // child, which has to fall back to its parent for what it does not hold.
    IgcSmartPointer<IgcBag> const parent = IgcBag::Create(nullptr);
    parent->set(new IgcBagItem_int(IGC_KEY_ID(IgcKey_EpsEncoding), 5));
    parent->set(new IgcBagItem_IgcString(IGC_KEY_ID(IgcKey_EpsBlackSeparation), IgcString("plate.k")));
    parent->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_EpsIsDcs), true));
    IgcSmartPointer<IgcBag> const child = IgcBag::Create(parent.get());
    child->set(new IgcBagItem_double(IGC_KEY_ID(IgcKey_EpsTiffScale), 0.5));
    child->set(new IgcBagItem_IgcPow2(IGC_KEY_ID(IgcKey_EpsDownSampleScale), IgcPow2().n(3)));
    EXPECT_EQ(IgcFfEps_Encoding(child.get()), 5);
    EXPECT_STREQ(IgcFfEps_BlackSeparation(child.get()).c_str(), "plate.k");
    EXPECT_TRUE(IgcFfEps_IsDcs(child.get()));
    EXPECT_EQ(IgcFfEps_TiffScale(child.get()), 0.5);
    EXPECT_EQ(IgcFfEps_DownSampleScale(child.get()).n(), 3);
    // Lookup goes from child to parent only. The 0.5 set on the child is not seen here, and the
    // parent reports the default.
    EXPECT_EQ(IgcFfEps_TiffScale(parent.get()), 2.0);
    EXPECT_STREQ(IgcKey::LookupDesc(IGC_KEY_ID(IgcKey_EpsMagentaSeparation)), "EPS name of Magenta separation");
}

TEST(IgcFfEpsProperties, SeparationFilenames)
{
    // An ending of .eps in any mix of case is replaced by the suffix, and anything else gets the
    // suffix added. The ending must be at the very end of the text, so dir.eps/a keeps its
    // directory, and a bare eps without a dot is kept as a name.
    struct Case {
        char const* name;
        char const* suffix;
        char const* expected;
    } const cases[] = {
        {"photo.EPS", ".c", "photo.c"}, {"photo.tif", ".c", "photo.tif.c"}, {".eps", ".c", ".c"},
        {"scan.Eps", ".k", "scan.k"},   {"scan", ".k", "scan.k"},           {"a.ps", ".c", "a.ps.c"},
        {"x.ePs", ".m", "x.m"},         {"eps", ".y", "eps.y"},             {"", ".k", ".k"},
        {"dir.eps/a", ".c", "dir.eps/a.c"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The function edits the text in place and may lengthen it, so the buffer must have room
        // for the name, the suffix and the nul.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s", c.name);
        char* const at = IgcFfEps_SeparationFilename(buf, c.suffix);
        EXPECT_STREQ(buf, c.expected);
        // The returned pointer leads to the suffix inside the same buffer, which tells a caller
        // where the plate ending begins.
        EXPECT_STREQ(at, c.suffix);
    }
}

TEST(IgcFfEpsProperties, QuickFormatTest)
{
    std::string const text = "%!PS-Adobe-3.0 EPSF-3.0\n";
    EXPECT_TRUE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make(text)));
    // These eleven characters are all the test needs for plain text, and the four magic bytes
    // alone are enough for the binary form. No version number or further header is required.
    EXPECT_TRUE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make("%!PS-Adobe-")));
    EXPECT_TRUE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make(std::string("\xC5\xD0\xD3\xC6", 4))));
    // The explicit length is needed because the text contains nul bytes, at which a plain C string
    // would stop.
    EXPECT_TRUE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make(std::string("\xC5\xD0\xD3\xC6\x1E\0\0\0", 8))));
    // Any one of the first eleven bytes changed fails.
    for (size_t i = 0; i < 11; ++i) {
        std::string t = text;
        // Flipping this bit turns a capital into a small letter and the reverse, so the loop also
        // shows that the comparison is case-sensitive.
        t[i] = char(t[i] ^ 0x20);
        EXPECT_FALSE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make(t))) << i;
    }
    EXPECT_FALSE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make("%!PS-Adobe")));  // ten bytes
    EXPECT_FALSE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make(std::string("\xC5\xD0\xD3", 3))));
    EXPECT_FALSE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make("")));
    EXPECT_FALSE(IgcFfEps::QuickFormatTest(IgcSmartPointer<IgcFileRaw>()));
    auto const failing = IgcFfFakeFile::Make(text);
    // A read that throws is answered with false, so trying formats in turn is not broken off by a
    // failing file.
    failing->failNextRead = true;
    EXPECT_FALSE(IgcFfEps::QuickFormatTest(failing));

    std::string const path = ::testing::TempDir() + "/quick.eps";
    ImageMagick("-size 3x2 xc:gray -depth 8 -compress none eps2:" + path);
    EXPECT_TRUE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make(ReadAll(path))));
    std::string const png = ::testing::TempDir() + "/quick.png";
    ImageMagick("-size 3x2 xc:gray -depth 8 -compress zip png:" + png);
    EXPECT_FALSE(IgcFfEps::QuickFormatTest(IgcFfFakeFile::Make(ReadAll(png))));
}

TEST(IgcFfEpsProperties, AdjustPixelType)
{
    struct Case {
        Irs::PixelTypeId in, out;
        bool lost;
    } const cases[] = {
        {Irs::RGB16, Irs::RGB, true},    {Irs::BGR, Irs::RGB, false},     {Irs::BW1, Irs::BW, false},
        {Irs::CMYK16, Irs::CMYK, true},  {Irs::Index, Irs::RGB, true},    {Irs::RGB, Irs::RGB, false},
        {Irs::WB, Irs::BW, false},       {Irs::CMYK228, Irs::CMYK, false}, {Irs::RGBF, Irs::RGB, true},
        {Irs::Matte, Irs::RGB, true},    {Irs::GenericFour, Irs::RGB, true}, {Irs::xRGB, Irs::RGB, false},
        {Irs::NoPixelTypeId, Irs::RGB, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(int(c.in));
        IrsPixelType t(c.in);
        // The type is changed in place and the return value says whether the picture loses
        // something. Going from 16 bits or floating point to 8 bits counts as a loss, while
        // reordering BGR or widening BW1 to BW does not. Types without an EPS counterpart, such as
        // Matte, become RGB and are reported as a loss.
        EXPECT_EQ(IgcFfEps::AdjustPixelType(t), c.lost);
        EXPECT_EQ(t, c.out);
    }
}

TEST(IgcFfEpsProperties, Quality)
{
    // Only 4, 5 and 6 have a quality of their own. Other values, negative ones included, get 75.
    int const cases[][2] = {{4, 85}, {5, 95}, {6, 100}, {0, 75}, {3, 75}, {1, 75}, {7, 75}, {-1, 75}};
    for (auto const& c : cases)
        EXPECT_EQ(IgcFfEps::Quality(c[0]), c[1]) << c[0];
}

// ---- Checksum.

TEST(IgcFfEpsCrc16, FoldsEveryLineButTheThird)
{
    // L3 is left out and the line ends are not summed, so the checksum is that of the joined text
    // L1L2L4.
    EXPECT_EQ(Crc("L1\nL2\nL3\nL4\n"), Arc("L1L2L4"));
    EXPECT_EQ(Arc("123456789"), 0xBB3Du);  // the published check value
    // The end of the file ends a last line without its own line end.
    EXPECT_EQ(Crc("L1\nL2\nL3\nL4\nL5"), Arc("L1L2L4L5"));
}

TEST(IgcFfEpsCrc16, ThirdLineAndLineEndsDoNotCount)
{
    // The two texts differ only in their third line, here a date, so the same content written at
    // another time keeps its checksum.
    EXPECT_EQ(Crc("a\nb\nMon Jan  1 00:00:00 2001\nc\nd\n"), Crc("a\nb\nSat Dec 19 18:00:00 2026\nc\nd\n"));
    unsigned const lf = Crc("a\nb\nc\nd\ne\n");
    EXPECT_EQ(Crc("a\rb\rc\rd\re\r"), lf);
    EXPECT_EQ(Crc("a\r\nb\r\nc\r\nd\r\ne\r\n"), lf);
    EXPECT_EQ(Crc("a\r\nb\nc\rd\r\ne\n"), lf);
    // A change in a line other than the third has to alter the sum, otherwise the equalities above
    // would prove little.
    EXPECT_NE(Crc("a\nb\nc\nd\nf\n"), lf);
}

TEST(IgcFfEpsCrc16, BeginBinaryLineNeverEnters)
{
    // The third line c and the BeginBinary line both drop out. The format is NotBinary, so the
    // count of 4 is not used and beginimage is read as an ordinary line.
    EXPECT_EQ(Crc("a\nb\nc\n%%BeginBinary: 4\nbeginimage\n"), Arc("abbeginimage"));
    EXPECT_EQ(Crc("a\nb\nc\nx\n%%BeginBinary\n", IgcFfEps::NotBinary), Arc("abx"));
}

TEST(IgcFfEpsCrc16, BinaryDataIsFoldedByteByByte)
{
    // The data holds a CR LF pair and a nul on purpose. Read as lines it would lose the pair, and
    // read as a C string it would end early, so the length is given explicitly.
    std::string const data("A\r\nB\0C", 6);
    // The last number before the start string is the encoding, and 1 is what makes the six counted
    // bytes binary.
    std::string const head = "L1\nL2\nL3\n%ImageData: 1 6 8 1 0 1 1 \"beginimage\"\n%%BeginBinary: 6\n";
    std::string const text = head + data + "\n%%EndBinary\n";
    // N - 1 bytes raw, then the line that begins with the last one.
    std::string const expected =
        std::string("L1L2%ImageData: 1 6 8 1 0 1 1 \"beginimage\"") + data.substr(0, 5) + "C" + "%%EndBinary";
    EXPECT_EQ(Crc(text), Arc(expected));
    // Hex data (encoding 2) is read as lines, whatever the format argument.
    std::string const hex = "L1\nL2\nL3\n%ImageData: 1 6 8 1 0 1 2 \"beginimage\"\n%%BeginBinary: 6\n" + data + "\n";
    // Read as lines, the CR LF after A disappears, but the nul between B and C stays. Lines must
    // therefore be summed by their returned length and not up to the first nul.
    std::string const asLines = std::string("L1L2%ImageData: 1 6 8 1 0 1 2 \"beginimage\"") + "A" + std::string("B\0C", 3);
    EXPECT_EQ(Crc(hex, IgcFfEps::Binary), Arc(asLines));
    // The format argument makes data binary before any %ImageData line.
    std::string const bare = "L1\nL2\nL3\n%%BeginBinary: 3\n\n\n\n";
    // With a count of 3, two LF bytes are summed raw. The third is then read as a line, which is
    // empty and adds nothing. In the NotBinary case below, all three are line ends and leave no
    // trace.
    EXPECT_EQ(Crc(bare, IgcFfEps::Binary), Arc(std::string("L1L2") + "\n\n" + ""));
    EXPECT_EQ(Crc(bare, IgcFfEps::NotBinary), Arc("L1L2"));
}

TEST(IgcFfEpsCrc16, StartAndEndBoundTheText)
{
    std::string const text = "junk\nL1\nL2\nL3\nL4\nL5\n";
    // Lines are counted from the start position, not from the beginning of the file. L1 begins at
    // byte 5, so L3 at byte 11 is the third line and is the one left out.
    EXPECT_EQ(Crc(text, IgcFfEps::NotBinary, 5), Arc("L1L2L4L5"));
    // A line is read whole when it starts below end: L4 starts at 14.
    EXPECT_EQ(Crc(text, IgcFfEps::NotBinary, 5, 15), Arc("L1L2L4"));
    EXPECT_EQ(Crc(text, IgcFfEps::NotBinary, 5, 14), Arc("L1L2"));
}

TEST(IgcFfEpsCrc16, ShortOrTruncatedFilesRaiseTheEndOfFile)
{
    // The third line is read even though it is not summed, so a text of two lines ends in an
    // exception instead of a checksum.
    EXPECT_EQ(ThrownName([] { Crc("L1\nL2\n"); }), "eof");
    // Only two of the promised 999 bytes are there, and the sum must not be returned for the
    // shorter data.
    EXPECT_EQ(ThrownName([] { Crc("a\nb\nc\n%ImageData: 1 1 8 1 0 1 1 \"b\"\n%%BeginBinary: 999\nxy"); }), "eof");
}

TEST(IgcFfEpsCrc16, MatchesLinesOfAnImageMagickEps)
{
    std::string const path = ::testing::TempDir() + "/crc.eps";
    ImageMagick("-size 9x4 gradient: -depth 8 -compress none eps2:" + path);
    std::string const text = ReadAll(path);
    std::string folded;
    size_t at = 0;
    for (int line = 0; at < text.size(); ++line) {
        // If no LF is left, find returns the largest possible value and min turns it into the text
        // length. The position then becomes one more than the length, which ends the loop.
        size_t const nl = std::min(text.find('\n', at), text.size());
        std::string const l = text.substr(at, nl - at);
        ASSERT_LE(l.size(), 256u);  // the reference split ignores pieces
        // The counter starts at 0, so 2 is the third line.
        if (line != 2 && l.rfind("%%BeginBinary", 0) != 0)
            folded += l;
        at = nl + 1;
    }
    EXPECT_EQ(Crc(text), Arc(folded));
}

// ---- Planar combination.

namespace {

// Makes a raster of a single row. The vector px must hold w times the component count of bytes,
// with the components of a pixel side by side.
IrsRas Strip(Irs::PixelTypeId type, int w, std::vector<unsigned char> const& px)
{
    IrsRas r = IgcFfRows_::Packed(IrsPixelType(type), IgcRect(IgcXY(0, 0), IgcXY(w, 1)), {});
    IgcFfRows_::WriteRow(r, 0, px.data(), Irs::NumCompsOf(type));
    return r;
}

std::vector<unsigned char> Row(IrsRas const& r, int y, int bytesPerPixel)
{
    // The result is the raw row as stored, so for a planar destination the planes come one after
    // another although the size is worked out per pixel.
    std::vector<unsigned char> out(size_t(r.rect().width()) * size_t(bytesPerPixel));
    IgcFfRows_::ReadRow(r, y, out.data(), bytesPerPixel);
    return out;
}

}  // namespace

TEST(IgcFfEpsCombine, RgbAndGray)
{
    IrsRas const rgb = Strip(Irs::RGB, 2, {10, 20, 30, 40, 50, 60});
    IrsRas const grey = Strip(Irs::BW, 2, {1, 2});
    IrsRas const dst = IgcFfRows_::Packed(IrsPixelType(Irs::GenericFour), IgcRect(IgcXY(0, 0), IgcXY(2, 1)), {});
    CombineRgbAndGray(dst, rgb, grey);
    // The interleaved pixels 10, 20, 30 and 40, 50, 60 become one plane per colour: 10, 40, then
    // 20, 50, then 30, 60, and the grey row 1, 2 follows as the fourth plane.
    EXPECT_EQ(Row(dst, 0, 4), (std::vector<unsigned char>{10, 40, 20, 50, 30, 60, 1, 2}));
}

TEST(IgcFfEpsCombine, CmykAndGrayOverSeveralRows)
{
    int const w = 3, h = 2;
    IgcRect const rect(IgcXY(0, 0), IgcXY(w, h));
    IrsRas const cmyk = IgcFfRows_::Packed(IrsPixelType(Irs::CMYK), rect, {});
    IrsRas const grey = IgcFfRows_::Packed(IrsPixelType(Irs::BW), rect, {});
    IrsRas const dst = IgcFfRows_::Packed(IrsPixelType(Irs::GenericFive), rect, {});
    // The value spells out its place: 142 is row 1, component 4, column 2. That is also the
    // largest, so it fits a byte, and no two samples are alike.
    auto value = [](int y, int x, int c) { return (unsigned char)(100 * y + 10 * c + x); };
    for (int y = 0; y < h; ++y) {
        std::vector<unsigned char> px, g;
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c)
                px.push_back(value(y, x, c));
            // Grey uses component number 4, so the expected row below can be built with one loop
            // over five planes.
            g.push_back(value(y, x, 4));
        }
        IgcFfRows_::WriteRow(cmyk, y, px.data(), 4);
        IgcFfRows_::WriteRow(grey, y, g.data(), 1);
    }
    CombineCmykAndGray(dst, cmyk, grey);
    for (int y = 0; y < h; ++y) {
        std::vector<unsigned char> expected;  // five planes: C, M, Y, K, grey
        for (int c = 0; c < 5; ++c)
            for (int x = 0; x < w; ++x)
                expected.push_back(value(y, x, c));
        EXPECT_EQ(Row(dst, y, 5), expected) << y;
    }
}

TEST(IgcFfEpsCombine, MismatchedRastersAreRefused)
{
    IrsRas const rgb = Strip(Irs::RGB, 2, {10, 20, 30, 40, 50, 60});
    IrsRas const grey = Strip(Irs::BW, 1, {1});
    IrsRas const wide = IgcFfRows_::Packed(IrsPixelType(Irs::GenericFour), IgcRect(IgcXY(0, 0), IgcXY(2, 1)), {});
    IrsRas const five = IgcFfRows_::Packed(IrsPixelType(Irs::GenericFive), IgcRect(IgcXY(0, 0), IgcXY(2, 1)), {});
    // Each call breaks one condition and keeps the others: the grey width, the number of
    // destination components, then a grey raster that is empty. All must throw before rows of
    // unequal length are combined.
    EXPECT_EQ(ThrownName([&] { CombineRgbAndGray(wide, rgb, grey); }), "other");  // grey too narrow
    EXPECT_EQ(ThrownName([&] { CombineRgbAndGray(five, rgb, Strip(Irs::BW, 2, {1, 2})); }), "other");
    EXPECT_EQ(ThrownName([&] { CombineRgbAndGray(wide, rgb, IrsRas()); }), "other");
}
