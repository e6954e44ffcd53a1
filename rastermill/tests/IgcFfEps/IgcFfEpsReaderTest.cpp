// Reading EPS files and DCS sets: the ASCII85 JPEG source, the parser's
// recognition and checks, the data start, the profile block, strips of
// binary, hex and JPEG data, copies, and DCS plate discovery on disk.

#include "IgcFfEps/IgcFfEpsReader.h"

#include "../IgcFf/IgcFfFormatKit.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFfEps/IgcFfEpsJpegSourceFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

using namespace IgcFfTestKit;
using namespace IgcFfFormatKit;

namespace {

using Bytes = std::vector<uint8_t>;

// ---- An independent ASCII85 encoder (the PostScript filter's rules).
std::string A85(Bytes const& b, int lineLength = 72)
{
    std::string out;
    size_t i = 0;
    int col = 0;
    // Counts the characters of the current line and breaks after lineLength of them, wherever that
    // falls in a group. The closing ~> is appended without put, so no line end can split it.
    auto put = [&](char c) {
        out += c;
        if (++col == lineLength) {
            out += '\n';
            col = 0;
        }
    };
    // Takes full groups of four bytes and leaves i at the first byte of the tail, so that the code
    // after the loop sees zero to three remaining bytes.
    for (; i + 4 <= b.size(); i += 4) {
        uint32_t v = uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3];
        // Four zero bytes shrink to a single z. That holds for full groups only: a tail of zeros
        // is spelled out below, one zero byte becoming "!!".
        if (v == 0) {
            put('z');
            continue;
        }
        char g[5];
        // The digits come out last first, hence the backward loop. FF FF FF FF is 4294967295,
        // whose base 85 digits are 82, 23, 54, 12 and 0, giving "s8W-!".
        for (int k = 4; k >= 0; --k, v /= 85)
            g[k] = char('!' + v % 85);
        for (char c : g)
            put(c);
    }
    // A tail of r bytes is filled up with zeros to a whole group, but only the first r + 1 digits
    // are written, which is how a decoder learns the count. The byte 01 becomes 01 00 00 00,
    // digits 0 and 27 lead, and "!<" is written.
    if (size_t const r = b.size() - i; r) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < r ? b[i + k] : 0);
        char g[5];
        for (int k = 4; k >= 0; --k, v /= 85)
            g[k] = char('!' + v % 85);
        for (size_t k = 0; k <= r; ++k)
            put(g[k]);
    }
    return out + "~>";
}

// ---- The EPS layout, written here independently of the writer.
struct Spec {
    // The defaults describe 4 by 3 pixels of interleaved RGB in binary, 36 bytes of data, which is
    // why so many tests pass Ramp(36). Mode 1 is grey, 3 RGB and 4 CMYK; encoding 1 is binary, 2
    // hex and 3 JPEG in ASCII85. A block equal to the width, with more than one channel, means
    // planar rows.
    int w = 4, h = 3, mode = 3, pad = 0, block = 1, enc = 1;
    std::string eol = "\n";
    std::string before;     // comment lines after the first, each with its line end
    std::string after;      // lines between %ImageData and the start string line
    // Only the line in front of the data changes with this. The %ImageData line that Eps makes
    // keeps quoting "beginimage", so a longer text here gives a start line that differs from the
    // quoted string.
    std::string startLine = "beginimage";
    std::string imageData;  // a %ImageData line of its own instead
    std::string proc = "/beginimage { } def";  // what the start string runs
};

// Puts the parts in file order: first line, bounding box, before, %ImageData, after, the
// procedure, the start line, the data. The data begin right behind the start line's end. The last
// line end and %%EOF come after the data and belong to no sample.
std::string Eps(Spec const& s, std::string const& data)
{
    std::string const e = s.eol;
    std::string t = "%!PS-Adobe-3.0 EPSF-3.0" + e + "%%BoundingBox: 0 0 " + std::to_string(s.w) + " " +
                    std::to_string(s.h) + e + s.before;
    // The numbers are width, height, depth, mode, pad, block and encoding, in that order, followed
    // by the quoted start string. A text in imageData replaces the whole line and must come
    // without its line end, which is added below.
    t += s.imageData.empty() ? "%ImageData: " + std::to_string(s.w) + " " + std::to_string(s.h) + " 8 " +
                                   std::to_string(s.mode) + " " + std::to_string(s.pad) + " " +
                                   std::to_string(s.block) + " " + std::to_string(s.enc) + " \"beginimage\""
                             : s.imageData;
    t += e + s.after + s.proc + e + s.startLine + e;
    return t + data + e + "%%EOF" + e;
}

// perLine counts bytes, not digits, so a line holds twice as many characters. It must not be zero,
// as it is a divisor.
std::string Hex(Bytes const& b, size_t perLine, std::string const& eol, bool upper = true)
{
    char const* const d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string t;
    for (size_t i = 0; i < b.size(); ++i) {
        t += d[b[i] >> 4];
        t += d[b[i] & 15];
        // The last byte gets no line end even when it fills its line, because Eps adds one after
        // the data itself.
        if ((i + 1) % perLine == 0 && i + 1 < b.size())
            t += eol;
    }
    return t;
}

// Byte i is i * mul + 3 modulo 256. Each multiplier used here is odd, so 256 bytes pass before the
// pattern repeats and a shifted or swapped sample shows up. With the default of 7 the bytes start
// 3, 10, 17: the first is no line end, but the second is an LF inside the data.
Bytes Ramp(size_t n, unsigned mul = 7)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(i * mul + 3);
    return b;
}

std::string Str(Bytes const& b) { return std::string(b.begin(), b.end()); }

// The name given here is the "File t.eps" that the expected messages spell out.
IgcSmartPointer<IgcFfFakeFile> Fake(std::string const& text) { return IgcFfFakeFile::Make(text, "t.eps"); }

// The constructor does the parsing, so a bad header throws from here and no reader comes into
// being. A small window makes the parser and the strips cross window borders that a short file
// would not reach with 4096.
std::unique_ptr<IgcFfEpsReader_> Parse(IgcSmartPointer<IgcFileRaw> const& f, int start = 0, int window = 4096)
{
    return std::make_unique<IgcFfEpsReader_>(f, start, window);
}

// Every strip's samples, joined; the strips' heights.
Bytes ReadAllStrips(IgcFfEpsReader_& r, std::vector<int>* heights = nullptr)
{
    // A raster without a buffer marks the end of the image. The loop leaves the reader there, so a
    // second call on the same reader gives no bytes; tests that need the image twice copy the
    // reader first.
    Bytes all;
    for (;;) {
        IrsRas const s = r.readStripRas(IgcSmartPointer<IgcAllocator>());
        if (!s.hasBuf())
            break;
        if (heights)
            heights->push_back(s.rect().height());
        Bytes const b = Samples(s);
        all.insert(all.end(), b.begin(), b.end());
    }
    return all;
}

// The exception a parse raises: its class test and message.
template <class E>
std::string ParseError(std::string const& text)
{
    std::string msg = "<none>";
    try {
        Parse(Fake(text));
    } catch (E* e) {
        // Exceptions are thrown as pointers. The smart pointer holds the object until the handler
        // ends, and the message is copied into msg before that.
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        msg = e->what();
    } catch (IgcException* e) {
        // An exception outside E is marked, so that the right words from the wrong class still
        // fail the comparison. The handler for E has to stay first, since this one would catch it
        // too.
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        msg = std::string("<other> ") + e->what();
    }
    return msg;
}

// ---- ASCII85 through the source alone.
struct A85Run {
    // The declaration order matters: members are initialised in this order, and lr is built from
    // f, src from both.
    IgcSmartPointer<IgcFfFakeFile> f;
    IgcSmartPointer<IgcFfEpsFileReader__> lr;
    IgcSmartPointer<IgcFfEpsJpegSourceFile> src;
    explicit A85Run(std::string const& text, int window = 16)
        : f(Fake(text)), lr(new IgcFfEpsFileReader__(f, 0, window)), src(IgcFfEpsJpegSourceFile::Create(f, 0, lr)) {}
};

// Plays the part of the JPEG library: it takes bytes through next_input_byte and bytes_in_buffer
// and refills when none are left. The source reports its end by throwing, so the exception is the
// normal way out. A stream broken halfway ends the same way, and only the comparison of the bytes
// tells the two apart.
Bytes Drain(IgcFfEpsJpegSourceFile& s)
{
    Bytes out;
    for (;;) {
        while (s.bytes_in_buffer) {
            out.push_back(*s.next_input_byte++);
            --s.bytes_in_buffer;
        }
        try {
            s.fillInputBuffer(nullptr);
        } catch (IgcFfEpsEx_FileCorrupt* e) {
            IgcAdopt(e);
            return out;
        }
    }
}

// Refills without looking at the bytes until the source throws. There is no other way out, which
// is why nothing is returned after the loop.
std::string FillError(std::string const& text)
{
    A85Run r(text);
    try {
        while (true)
            r.src->fillInputBuffer(nullptr);
    } catch (IgcFfEpsEx_FileCorrupt* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        return e->what();
    }
}

}  // namespace

TEST(IgcFfEpsJpegSource, DecodesGroupsAsTheFilterDefines)
{
    // The cases cover a group of five, the short form z, a cut group of two characters that stands
    // for one byte, and blanks and line ends inside a group. "zz!!!!!" is three groups, so twelve
    // zero bytes; Bytes(12, 0) needs its round brackets, as braces would make the two bytes 12 and
    // 0.
    struct Case {
        char const* text;
        Bytes bytes;
    } const cases[] = {
        {"!!!!!~>", {0, 0, 0, 0}},
        {"z~>", {0, 0, 0, 0}},
        {"s8W-!~>", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"!<~>", {0x01}},
        {"s8\r\n W\t-\n!~>", {0xFF, 0xFF, 0xFF, 0xFF}},
        {"zz!!!!!~>", Bytes(12, 0)},
    };
    for (Case const& c : cases) {
        A85Run r(c.text);
        EXPECT_EQ(c.bytes, Drain(*r.src)) << c.text;
    }
}

TEST(IgcFfEpsJpegSource, RoundTripsAnIndependentEncoderAtEveryLength)
{
    // The lengths run 1, 38, 75, 112 and on to 297, so each remainder modulo 4 occurs, and with it
    // each form of the last group.
    for (size_t n = 1; n < 300; n += 37) {
        Bytes const b = Ramp(n, 91);
        // Neither a line of 61 characters nor a window of 7 is a multiple of 5, so groups are
        // split by line ends and by window borders at changing places.
        A85Run r(A85(b, 61), 7);
        EXPECT_EQ(b, Drain(*r.src)) << n;
    }
}

TEST(IgcFfEpsJpegSource, EndOnAGroupBoundaryYieldsNoMore)
{
    A85Run r("!!!!!~>");
    r.src->fillInputBuffer(nullptr);
    EXPECT_EQ(4u, r.src->bytes_in_buffer);
    // Marks the four bytes as used. The next fill then meets ~> with no group begun and has to
    // throw rather than come back with an empty buffer, on which a decoder would wait forever.
    r.src->bytes_in_buffer = 0;
    ExpectThrow<IgcFfEpsEx_FileCorrupt>([&] { r.src->fillInputBuffer(nullptr); },
                                        "File t.eps is corrupt\nReason: Not enough data");
}

TEST(IgcFfEpsJpegSource, CutGroupsAndForeignCharactersAreCorrupt)
{
    // Three characters and then the end of the file, with no ~>; the empty text below fails in the
    // same way before the first character.
    EXPECT_EQ("File t.eps is corrupt\nReason: Not enough data", FillError("!!!"));
    EXPECT_EQ("File t.eps is corrupt\nReason: Not enough data", FillError(""));
    // The digits run from ! to u, so v is the first letter past the range.
    EXPECT_EQ("File t.eps is corrupt\nReason: Invalid ASCII85 data", FillError("!!v!!~>"));
    // Each character is a valid digit, but the group is worth 85 to the fifth less one,
    // 4437053124, which is more than the 4294967295 that four bytes can hold.
    EXPECT_EQ("File t.eps is corrupt\nReason: Invalid ASCII85 data", FillError("uuuuu~>"));
}

TEST(IgcFfEpsJpegSource, ACloneAndItsSourceDecodeTheRestAlike)
{
    Bytes const b = Ramp(1000, 13);
    A85Run r(A85(b), 32);
    r.src->fillInputBuffer(nullptr);
    // Uses five bytes by hand, so the clone is taken in the middle of a buffer. The first fill
    // must have given at least five, since bytes_in_buffer is unsigned and would wrap around.
    r.src->next_input_byte += 5;
    r.src->bytes_in_buffer -= 5;
    std::unique_ptr<IgcFfEpsJpegSourceFile> clone(static_cast<IgcFfEpsJpegSourceFile*>(r.src->cloneSource(nullptr)));
    // The clone runs to its end before the source goes on. If the two shared a buffer or a
    // position in the text, the source would now have nothing left to give.
    Bytes const fromClone = Drain(*clone);
    Bytes const fromSource = Drain(*r.src);
    EXPECT_EQ(Bytes(b.begin() + 5, b.end()), fromClone);
    EXPECT_EQ(fromClone, fromSource);
}

TEST(IgcFfEpsJpegSource, SkipCrossesRefills)
{
    Bytes const b = Ramp(600, 5);
    A85Run r(A85(b));
    r.src->fillInputBuffer(nullptr);
    // Nothing has been used before the skip, so the next byte must be number 300, which is 300 * 5
    // + 3 = 1503, or 223 modulo 256.
    r.src->skipInputData(nullptr, 300);
    EXPECT_EQ(b[300], *r.src->next_input_byte);
}

// ---- Recognition and the %ImageData checks.

TEST(IgcFfEpsParser, RecognitionAndTheOrderOfChecks)
{
    // Builds a file around one %ImageData line. The image data stay empty because each case has to
    // fail before they are needed.
    auto line = [](std::string const& fields, char const* start = " \"beginimage\"") {
        Spec s;
        s.imageData = "%ImageData: " + fields + start;
        return Eps(s, "");
    };
    std::string const corrupt = "File t.eps is corrupt\nReason: ";
    std::string const unsupported = "File t.eps has unsupported feature\nUnsupported feature: ";
    // The second case is wrong in both width and depth and must name the width, which fixes the
    // order of the checks. Unknown values are corrupt, while depth 1 and mode 2 are known but
    // unsupported. Six numbers instead of seven, a line of PostScript ahead of %ImageData, a
    // foreign signature or no %ImageData line at all mean that the file is not of this format.
    struct Case {
        std::string text, message;
    } const cases[] = {
        {line("4 3 8 3 0 1 9"), corrupt + "Invalid encoding of 9"},
        {line("0 3 7 3 0 1 1"), corrupt + "Invalid image width of 0"},
        {line("4 0 8 3 0 1 1"), corrupt + "Invalid image height of 0"},
        {line("4 3 7 3 0 1 1"), corrupt + "Invalid image depth of 7"},
        {line("4 3 8 5 0 1 1"), corrupt + "Invalid image mode of 5"},
        {line("4 3 8 3 -1 1 1"), corrupt + "Invalid padding of -1"},
        {line("4 3 8 3 0 0 1"), corrupt + "Invalid block size of 0"},
        {line("4 3 1 1 0 1 1"), unsupported + "Pixel depth of 1"},
        {line("4 3 8 2 0 1 1"), unsupported + "Color model is LAB"},
        {line("4 3 8 3 0 1 1", " \"beginimage"), corrupt + "Bad data start string in %ImageData line"},
        {line("4 3 8 3 0 1 1", ""), corrupt + "Bad data start string in %ImageData line"},
        {line("4 3 8 3 0 1"), "File t.eps is not Photoshop EPS format"},
        {"%!PS-Adobe-3.0\n/x 1 def\n%ImageData: 4 3 8 3 0 1 1 \"beginimage\"\n", "File t.eps is not Photoshop EPS format"},
        {"GIF89a and more text", "File t.eps is not Photoshop EPS format"},
        {"%!PS-Adobe-3.0\n%%Title: x\n", "File t.eps is not Photoshop EPS format"},
    };
    // The shared base class is asked for, so the message alone tells the corrupt, unsupported and
    // foreign files apart.
    for (Case const& c : cases)
        EXPECT_EQ(c.message, ParseError<IgcFfEpsException>(c.text)) << c.text;
}

TEST(IgcFfEpsParser, AShortFileIsNotEpsWithTheEndOfFileAsCause)
{
    try {
        Parse(Fake("%!PS-Adob"));
        ADD_FAILURE() << "no exception";
    } catch (IgcFfEpsEx_NotEps* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        // The text ends after nine characters, within the signature. The failed read is reported
        // as a wrong format, and the end of file error stays reachable as its cause.
        ASSERT_FALSE(e->cause().isNull());
        EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(e->cause().get()));
    }
}

TEST(IgcFfEpsParser, BlankAndTabLinesBeforeImageDataAreAllowed)
{
    Spec s;
    // An empty line, one of blanks and one of tabs must not end the search for %ImageData. The
    // creator's value loses the blanks in front of it but keeps the tab inside.
    s.before = "\n   \n\t\t\n%%Creator:   maker\t1\n";
    std::unique_ptr<IgcFfEpsReader_> r;
    NoThrow([&] { r = Parse(Fake(Eps(s, Str(Ramp(36))))); });
    ASSERT_TRUE(r);
    EXPECT_STREQ("maker\t1", r->creator.c_str());
}

TEST(IgcFfEpsParser, BinaryHeaderStartsTheScanAtItsOffset)
{
    Spec s;
    std::string const ps = Eps(s, Str(Ramp(36)));
    IgcFfEpsHeader h;
    // The encoded header and the ten x that follow it must add up to this offset, so it depends on
    // a header of 30 bytes. The x are there to catch a scan that starts right after the header
    // instead of at the offset.
    h.psOffset = 40;
    h.psLength = uint32_t(ps.size());
    h.tiffOffset = uint32_t(40 + ps.size());
    h.tiffLength = 4;
    unsigned char b[IgcFfEpsHeader::Size];
    h.encode(b);
    std::string const text = std::string(reinterpret_cast<char*>(b), sizeof b) + std::string(10, 'x') + ps + "TIFF";
    auto r = Parse(Fake(text));
    EXPECT_TRUE(r->hasTiffPreview);
    EXPECT_EQ(Ramp(36), ReadAllStrips(*r));
}

TEST(IgcFfEpsParser, BoundingBoxesAndResolution)
{
    Spec s;
    s.w = 100;
    s.h = 50;
    // The hi-res box wins over the plain box that follows it as well as over the one Eps writes
    // first. It is 36 by 25 points, so 100 pixels give 100 * 72 / 36 = 200 dpi across and 50 give
    // 50 * 72 / 25 = 144 down.
    s.before = "%%HiResBoundingBox: 10 20 46 45\n%%BoundingBox: 0 0 1 1\n";
    auto r = Parse(Fake(Eps(s, Str(Ramp(15000)))));
    EXPECT_EQ(10.0, r->boundingBox[0]);
    EXPECT_EQ(46.0, r->boundingBox[2]);
    EXPECT_DOUBLE_EQ(200.0, r->dpi[0]);
    EXPECT_DOUBLE_EQ(144.0, r->dpi[1]);

    // The first line's box (0 0 w h) is replaced by a later hi-res one with
    // fractions; a box with urx equal to llx is no box.
    s.before = "%%HiResBoundingBox: 0 0 72.5 36.25\n";
    r = Parse(Fake(Eps(s, Str(Ramp(15000)))));
    EXPECT_DOUBLE_EQ(72.5, r->boundingBox[2]);
    std::string text = Eps(s, Str(Ramp(15000)));
    text.replace(text.find("%%BoundingBox: 0 0 100 50"), 25, "%%BoundingBox: 5 0 5 50   ");
    // Turns the hi-res line into an unknown comment, so that only the empty plain box is left. Its
    // height would be usable, yet both resolutions must come out as 0.
    text.replace(text.find("%%HiResBoundingBox"), 2, "%x");
    r = Parse(Fake(text));
    EXPECT_EQ(0.0, r->dpi[0]);
    EXPECT_EQ(0.0, r->dpi[1]);
}

TEST(IgcFfEpsParser, PlateComments)
{
    Spec s;
    // The names are stored in the order cyan, magenta, yellow, black. The black plate lies inside
    // the main file, so its name is the main file's own path and its offset 4096. The magenta line
    // has DCS where the others have EPS and leaves its entry null.
    s.before = "%%PlateFile: (Black) EPS #4096 20000\n%%CyanPlate:  pic.c\n%%PlateFile: (Yellow) EPS Local y.eps\n"
               "%%PlateFile: (Magenta) DCS Local m.eps\n%%EndSetup\n";
    std::string text = Eps(s, "");
    // Makes the file long enough to contain offset 4096. The length of 20000 given in the comment
    // still runs past the end, and the plate is kept all the same.
    text.resize(5000, '%');
    auto f = Fake(text);
    auto r = Parse(f);
    EXPECT_STREQ("pic.c", r->plateNames[0]);
    EXPECT_EQ(nullptr, r->plateNames[1]);
    EXPECT_STREQ("y.eps", r->plateNames[2]);
    EXPECT_STREQ(f->pathname().path(), r->plateNames[3]);
    EXPECT_EQ(4096, r->plateOffsets[3]);
    // A DCS main file reads no image description.
    EXPECT_EQ(0, r->width);
    EXPECT_EQ(1, r->encoding);
    EXPECT_FALSE(r->readStripRas(IgcSmartPointer<IgcAllocator>()).hasBuf());
}

TEST(IgcFfEpsParser, DataStart)
{
    Spec s;
    std::string const data = Str(Ramp(36));
    // Directly after the start string's line end, whatever the line end.
    for (char const* eol : {"\n", "\r", "\r\n"}) {
        s.eol = eol;
        auto r = Parse(Fake(Eps(s, data)));
        EXPECT_EQ(Ramp(36), ReadAllStrips(*r)) << int(eol[0]);
    }
    // A longer line moves the start back by its surplus: from the position
    // after its line end, three characters back.
    s.eol = "\n";
    // Three characters longer than the quoted start string, which is the surplus the start moves
    // back by.
    s.startLine = "beginimageXYZ";
    std::string const text = Eps(s, data);
    // Thirteen characters and the line end make 14, so this is the position right after the line.
    int const after = int(text.find("beginimageXYZ\n") + 14);
    auto r = Parse(Fake(text));
    EXPECT_EQ(after - 3, r->dataStart);
}

TEST(IgcFfEpsParser, ACrLineEndBeforeAnLfDataByteIsOneLineEnd)
{
    Spec s;
    s.eol = "\r";
    Bytes b = Ramp(36);
    // With CR as the line end, a first sample of LF looks exactly like a CR LF line end. The
    // parser takes it as one, so the data start lies behind that sample: ten characters and two
    // line end bytes, 12 in all.
    b[0] = '\n';
    std::string const text = Eps(s, Str(b));
    auto r = Parse(Fake(text));
    EXPECT_EQ(int(text.find("beginimage\r\n") + 12), r->dataStart);
}

TEST(IgcFfEpsParser, IccProfileBlockText)
{
    for (std::string const eol : {"\r\n", "\n"}) {
        Spec s;
        s.eol = eol;
        // A count of -1 and no hex lines: the block holds no profile bytes, only the rest of its
        // own first line.
        s.after = "%%BeginICCProfile: (Photoshop Profile) -1 Hex" + eol + "%%EndICCProfile" + eol;
        std::string text = Eps(s, Str(Ramp(36)));
        text += std::string(300, ' ');
        auto r = Parse(Fake(text));
        ASSERT_FALSE(r->iccProfile.isNull());
        std::string const got(reinterpret_cast<char const*>(r->iccProfile->bufConst()), size_t(r->iccProfile->count()));
        // The stored range depends on the line end. With CR LF it starts after the blank and
        // includes the line end; with LF it starts at the blank and stops before the line end.
        EXPECT_EQ(eol == "\r\n" ? std::string("-1 Hex\r\n") : std::string(" -1 Hex"), got);
        EXPECT_TRUE(r->props->get(IGC_KEY_ID(IgcKey_ImageIccProfile)) != nullptr);
    }
    // Without a block there is neither a profile nor the property made from it.
    Spec s;
    std::string text = Eps(s, Str(Ramp(36))) + std::string(300, ' ');
    auto r = Parse(Fake(text));
    EXPECT_TRUE(r->iccProfile.isNull());
    EXPECT_TRUE(r->props->get(IGC_KEY_ID(IgcKey_ImageIccProfile)) == nullptr);
}

TEST(IgcFfEpsParser, TheProfileSearchEndsAtTheDataStart)
{
    // A profile line inside the image data is data, not a block; the
    // search does not read on through the data.
    Spec s;
    // The whole data, profile line included, form one grey row, so the width is the length of the
    // text and each character is a sample.
    std::string const data = "%%BeginICCProfile: (Photoshop Profile) 4 Hex\n" + std::string(400, 'x');
    s.w = int(data.size());
    s.h = 1;
    s.mode = 1;
    auto f = Fake(Eps(s, data) + std::string(300, ' '));
    auto r = Parse(f, 0, 64);
    EXPECT_TRUE(r->iccProfile.isNull());
    // The search may run over the data start by less than one window of 64 bytes, and no read may
    // begin beyond that. This has to be checked before the strips are read, because those reads
    // are recorded in the same list.
    for (IgcFfFakeFile::Read const& rd : f->reads)
        EXPECT_LT(int64_t(rd.offset), int64_t(r->dataStart) + 64);
    EXPECT_EQ(data, Str(ReadAllStrips(*r)));
}

TEST(IgcFfEpsParser, ResourceLineWithoutCountLeavesNoProperties)
{
    Spec s;
    // The word "none" stands where a byte count belongs. The block then yields no properties, but
    // parsing goes on and the image is read as usual.
    s.after = "%BeginPhotoshop: none\n%00\n%EndPhotoshop\n";
    auto r = Parse(Fake(Eps(s, Str(Ramp(36)))));
    EXPECT_TRUE(r->props->get(IGC_KEY_ID(IgcKey_ImagePathCount)) == nullptr);
    EXPECT_TRUE(r->props->get(IGC_KEY_ID(IgcKey_PhotoshopIptcRecord)) == nullptr);
    EXPECT_EQ(Ramp(36), ReadAllStrips(*r));
}

TEST(IgcFfEpsParser, HugeResourceAndProfileCountsStayDefined)
{
    Spec s;
    // 2147483647 is the largest 32-bit int, so adding any offset to it would overflow. The profile
    // that results must not be longer than the file.
    s.after = "%BeginPhotoshop: 2147483647\n%3842494D\n%EndPhotoshop\n"
              "%%BeginICCProfile: (Photoshop Profile) 2147483647 Hex\n";
    std::string text = Eps(s, Str(Ramp(36))) + std::string(300, ' ');
    std::unique_ptr<IgcFfEpsReader_> r;
    NoThrow([&] { r = Parse(Fake(text)); });
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->iccProfile.isNull());
    EXPECT_LE(int64_t(r->iccProfile->count()), int64_t(text.size()));
}

// ---- Strips of binary and hex data.

TEST(IgcFfEpsStrips, HeightsFollowTheStripRows)
{
    Spec s;
    s.w = 2;
    s.h = 100;
    s.mode = 1;
    auto r = Parse(Fake(Eps(s, Str(Ramp(200)))));
    std::vector<int> heights;
    EXPECT_EQ(Ramp(200), ReadAllStrips(*r, &heights));
    // The reader's own strip height is 64 rows, and the last strip takes the 36 that remain of
    // 100.
    EXPECT_EQ((std::vector<int>{64, 36}), heights);
    // Reading past the end stays harmless: it gives an empty raster again and does not throw.
    EXPECT_FALSE(r->readStripRas(IgcSmartPointer<IgcAllocator>()).hasBuf());
}

TEST(IgcFfEpsStrips, BinaryLayouts)
{
    // Interleaved RGB with one pad channel: every fourth byte goes.
    {
        Spec s;
        s.pad = 1;
        // Four pixels by three rows with three channels and one pad, 48 bytes, of which 36 remain.
        Bytes const stored = Ramp(4 * 3 * 4);
        Bytes want;
        for (size_t i = 0; i < stored.size(); ++i)
            if (i % 4 != 3)
                want.push_back(stored[i]);
        auto r = Parse(Fake(Eps(s, Str(stored))));
        EXPECT_EQ(want, ReadAllStrips(*r));
    }
    // Planar CMYK of width 3 with one pad plane.
    {
        Spec s;
        s.w = 3;
        s.h = 1;
        s.mode = 4;
        s.pad = 1;
        s.block = 3;
        // Five planes of three samples. The G plane is the padding and must vanish, and the other
        // four are woven into CMYK pixels.
        std::string const row = "CCCMMMYYYKKKGGG";
        auto r = Parse(Fake(Eps(s, row)));
        EXPECT_EQ(Str(ReadAllStrips(*r)), "CMYKCMYKCMYK");
    }
    // Planar RGB rows of 400 bytes (width 100, pad 1, block 100).
    {
        Spec s;
        s.w = 100;
        s.h = 50;
        s.pad = 1;
        s.block = 100;
        Bytes const stored = Ramp(400 * 50, 3);
        auto r = Parse(Fake(Eps(s, Str(stored))));
        EXPECT_EQ(400, r->rowBytes);
        Bytes const got = ReadAllStrips(*r);
        ASSERT_EQ(size_t(300 * 50), got.size());
        // Checks the corners of the first and last rows. For y 49, x 99 and q 2 the stored index
        // is 19600 + 200 + 99 = 19899 and the result's is 4999 * 3 + 2 = 14999, the very last
        // byte.
        for (int y : {0, 49})
            for (int x : {0, 99})
                for (int q = 0; q < 3; ++q)
                    EXPECT_EQ(stored[size_t(y * 400 + q * 100 + x)], got[size_t((y * 100 + x) * 3 + q)]);
    }
    // Grey with block 50 and no pad is interleaved.
    {
        Spec s;
        s.mode = 1;
        s.block = 50;
        auto r = Parse(Fake(Eps(s, Str(Ramp(12)))));
        EXPECT_EQ(Ramp(12), ReadAllStrips(*r));
    }
}

TEST(IgcFfEpsStrips, HexAtAnyLineLengthLineEndAndCase)
{
    Bytes const stored = Ramp(4 * 3 * 3);
    for (char const* eol : {"\n", "\r", "\r\n"})
        for (size_t perLine : {1, 5, 7, 36, 200})
            for (bool upper : {true, false}) {
                Spec s;
                s.enc = 2;
                s.eol = eol;
                auto r = Parse(Fake(Eps(s, Hex(stored, perLine, eol, upper))));
                // Splits the three rows into strips of two and one, so the second strip has to
                // resume inside the hex text, often in the middle of a line.
                r->stripRows = 2;
                EXPECT_EQ(stored, ReadAllStrips(*r)) << perLine;
            }
    // Planar hex, and grey hex whatever the block value.
    Spec s;
    s.enc = 2;
    s.w = 3;
    s.h = 1;
    s.mode = 4;
    s.pad = 1;
    s.block = 3;
    // Four bytes to a line break inside the planes of three. The plane of nines is the padding and
    // must not appear.
    auto r = Parse(Fake(Eps(s, Hex(Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 9, 9, 9}, 4, "\n"))));
    EXPECT_EQ((Bytes{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}), ReadAllStrips(*r));
    Spec g;
    g.enc = 2;
    g.mode = 1;
    // The block is far wider than the four pixels of a row, yet grey without padding has only one
    // possible layout.
    g.block = 100;
    r = Parse(Fake(Eps(g, Hex(Ramp(12), 5, "\n"))));
    EXPECT_EQ(Ramp(12), ReadAllStrips(*r));
}

TEST(IgcFfEpsStrips, CutDataFails)
{
    Spec s;
    std::string text = Eps(s, Str(Ramp(36)));
    // Searching with the line end finds the start line itself, not the quoted string in %ImageData
    // or the procedure's name. Eleven bytes skip that line and 20 of the 36 data bytes remain.
    text.resize(text.find("beginimage\n") + 11 + 20);
    auto r = Parse(Fake(text));
    ExpectThrow<IgcFfEpsEx_FileCorrupt>([&] { r->readStripRas(IgcSmartPointer<IgcAllocator>()); },
                                        "File t.eps is corrupt\nReason: Not enough data");
    // Nothing moved: the same failure again.
    EXPECT_EQ(0, r->rowsRead);

    s.enc = 2;
    text = Eps(s, Hex(Ramp(36), 10, "\n"));
    // Forty characters are 20 digits, a line end and 19 digits, so the text stops between the two
    // digits of a byte. Hex data end in the plain end of file error here, unlike the binary data
    // above.
    text.resize(text.find("beginimage\n") + 11 + 40);
    r = Parse(Fake(text));
    ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { r->readStripRas(IgcSmartPointer<IgcAllocator>()); });
}

TEST(IgcFfEpsStrips, HugeDimensionsInAShortFileFailCleanly)
{
    for (int enc : {1, 2}) {
        Spec s;
        // A row of five channels would take 10000000000 bytes, more than 32 bits can count. The
        // block of 7 is neither 1 nor the width.
        s.imageData = "%ImageData: 2000000000 2000000000 8 4 1 7 " + std::to_string(enc) + " \"beginimage\"";
        std::string const text = Eps(s, "0123456789");
        // A refusal while parsing is as good as one at the first strip, so the test accepts both,
        // but there has to be one.
        std::string const got = ParseError<IgcFfEpsException>(text);
        if (got != "<none>")
            continue;  // refused already while parsing
        auto r = Parse(Fake(text));
        // Asks for the smallest strip, so that the failure comes from the size of a single row and
        // not from the number of rows.
        r->stripRows = 1;
        try {
            r->readStripRas(IgcSmartPointer<IgcAllocator>());
            ADD_FAILURE() << "no exception";
        } catch (IgcException* e) {
            IgcAdopt(e);
        }
    }
}

TEST(IgcFfEpsStrips, CopiesReadOnIndependently)
{
    Bytes const stored = Ramp(6 * 40 * 3, 11);
    for (int enc : {1, 2}) {
        Spec s;
        s.w = 6;
        s.h = 40;
        s.enc = enc;
        auto f = Fake(Eps(s, enc == 1 ? Str(stored) : Hex(stored, 50, "\n")));
        auto r = Parse(f, 0, 64);
        r->stripRows = 8;
        // Taken before the first strip and read last, after the other readers have used up the
        // same file, so it shows that a copy keeps its own place.
        IgcFfEpsReader_ before(*r);
        r->readStripRas(IgcSmartPointer<IgcAllocator>());
        r->readStripRas(IgcSmartPointer<IgcAllocator>());
        // Taken after two strips of 8 rows, so 16 * 6 * 3 = 288 bytes are behind it.
        IgcFfEpsReader_ atTwo(*r);
        // From this index on, the recorded reads belong to the copy alone, as r does not move
        // until the copy is done.
        size_t const reads = f->reads.size();
        Bytes const rest = ReadAllStrips(atTwo);
        EXPECT_EQ(Bytes(stored.begin() + 6 * 16 * 3, stored.end()), rest);
        // The copy may go back by up to one window of 64 bytes but must not read the data again
        // from the start.
        for (size_t i = reads; i < f->reads.size(); ++i)
            EXPECT_GE(int64_t(f->reads[i].offset) + 64, int64_t(r->dataPos)) << "read before the copy's position";
        EXPECT_EQ(Bytes(stored.begin() + 6 * 16 * 3, stored.end()), ReadAllStrips(*r));
        EXPECT_EQ(stored, ReadAllStrips(before));
    }
}

// ---- JPEG data, made by cjpeg and checked against djpeg.

class IgcFfEpsJpeg : public IgcFfScratch {
protected:
    // A PPM (or PGM) of the size, cjpeg'd with the options; the JPEG's bytes
    // and djpeg's pixels.
    void make(int w, int h, bool grey, std::string const& options)
    {
        std::string head = std::string(grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        Bytes px(size_t(w) * size_t(h) * (grey ? 1 : 3));
        // Mixes a fast and a slow pattern, so that neighbouring blocks differ and a misplaced one
        // is noticed.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t((i * 37) ^ (i / 7));
        WriteAll(path("in.pnm"), head + Str(px));
        Tool("/usr/bin/cjpeg", options + " -outfile " + path("in.jpg") + " " + path("in.pnm"));
        std::string const j = ReadAll(path("in.jpg"));
        jpeg = Bytes(j.begin(), j.end());
        // The integer transform and plain replication of the colour samples are the choices that
        // match the reader's own; the default smoothing would give other pixels for 2x2 sampling.
        Tool("/usr/bin/djpeg", "-dct int -nosmooth -pnm -outfile " + path("out.pnm") + " " + path("in.jpg"));
        std::string const o = ReadAll(path("out.pnm"));
        // Skip the three header lines.
        size_t at = 0;
        for (int k = 0; k < 3; ++k)
            at = o.find('\n', at) + 1;
        decoded = Bytes(o.begin() + std::ptrdiff_t(at), o.end());
    }
    // Wraps the bytes that the last make left in jpeg, so make must have run. Size and mode are
    // not taken from the JPEG, which lets a test state a mode that contradicts it.
    std::string eps(int w, int h, int mode, int enc = 3)
    {
        Spec s;
        s.w = w;
        s.h = h;
        s.mode = mode;
        s.enc = enc;
        return Eps(s, A85(jpeg));
    }
    Bytes jpeg, decoded;
};

TEST_F(IgcFfEpsJpeg, StripsEqualDjpeg)
{
    struct Case {
        int w, h;
        bool grey;
        char const* options;
        int rowsPerImcu;
        std::vector<int> heights;
    } const cases[] = {
        {37, 70, false, "-baseline -sample 1x1", 8, {64, 6}},
        {37, 70, false, "-baseline -sample 2x2", 16, {64, 6}},
        {20, 33, true, "-baseline -grayscale", 8, {33}},
    };
    for (Case const& c : cases) {
        make(c.w, c.h, c.grey, c.options);
        auto r = Parse(Fake(eps(c.w, c.h, c.grey ? 1 : 3)));
        // The vertical sampling factor times the 8 rows of a block: 8 without subsampling and 16
        // for 2x2.
        EXPECT_EQ(c.rowsPerImcu, r->cinfo->max_v_samp_factor * r->cinfo->min_DCT_scaled_size);
        std::vector<int> heights;
        EXPECT_EQ(decoded, ReadAllStrips(*r, &heights)) << c.options;
        EXPECT_EQ(c.heights, heights);
        EXPECT_FALSE(r->readStripRas(IgcSmartPointer<IgcAllocator>()).hasBuf());
    }
}

TEST_F(IgcFfEpsJpeg, CopiesAtAnyStripDecodeAlike)
{
    make(40, 90, false, "-baseline -sample 2x2");
    auto r = Parse(Fake(eps(40, 90, 3)));
    // One strip is one row of 2x2 sampled blocks, 16 lines, so the copy below is made between two
    // block rows, 32 lines down.
    r->stripRows = 16;
    auto before = std::make_unique<IgcFfEpsReader_>(*r);
    r->readStripRas(IgcSmartPointer<IgcAllocator>());
    r->readStripRas(IgcSmartPointer<IgcAllocator>());
    auto atTwo = std::make_unique<IgcFfEpsReader_>(*r);
    Bytes const tail(decoded.begin() + 32 * 40 * 3, decoded.end());
    EXPECT_EQ(tail, ReadAllStrips(*atTwo));
    // Destroying one copy must leave the others able to decode. The copy goes first and then the
    // reader it came from, so both directions of shared state would show.
    atTwo.reset();
    EXPECT_EQ(tail, ReadAllStrips(*r));
    r.reset();
    EXPECT_EQ(decoded, ReadAllStrips(*before));
}

TEST_F(IgcFfEpsJpeg, RefusedStreams)
{
    make(16, 16, false, "-progressive");
    EXPECT_EQ("File t.eps has unsupported feature\nUnsupported feature: Progressive Jpeg",
              ParseError<IgcFfEpsException>(eps(16, 16, 3)));
    // The stream is fine by itself: it has three components, while mode 4 in the %ImageData line
    // promises four.
    make(16, 16, false, "-baseline");
    EXPECT_EQ("File t.eps is corrupt\nReason: Inconsistent PostScript and JPEG color models",
              ParseError<IgcFfEpsException>(eps(16, 16, 4)));
    // Cut inside the header.
    Spec s;
    s.enc = 3;
    // Forty bytes are ten full groups, so the ASCII85 text ends properly with ~> and it is the
    // JPEG header that breaks off.
    EXPECT_EQ("File t.eps is corrupt\nReason: Not enough data",
              ParseError<IgcFfEpsException>(Eps(s, A85(Bytes(jpeg.begin(), jpeg.begin() + 40)))));
}

// ---- The public reader over files on disk.

class IgcFfEpsSet : public IgcFfScratch {
protected:
    // A grey plate whose samples are value + row + column.
    std::string plate(int w, int h, int value)
    {
        // Eps gives the plate a box of one point for each pixel, hence 72 dpi.
        Spec s;
        s.w = w;
        s.h = h;
        s.mode = 1;
        Bytes b(size_t(w) * size_t(h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b[size_t(y * w + x)] = uint8_t(value + y + x);
        return Eps(s, Str(b));
    }
    std::string main(std::string const& plateLines)
    {
        // Ends in %%EndSetup and a line of code without any %ImageData, so all that describes the
        // image has to come from the plates.
        return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n" + plateLines + "%%EndSetup\n/x 1 def\n";
    }
    std::unique_ptr<IgcFfEpsReader> open(std::string const& name, bool sepNames = false)
    {
        // The option is set only when it is wanted, so the other tests run with the bag empty.
        IgcSmartPointer<IgcBag> opts = IgcBag::Create();
        if (sepNames)
            opts->set(new IgcBagItemT_<bool>(IGC_KEY_ID(IgcKey_EpsUseSeparationNames), true));
        return std::make_unique<IgcFfEpsReader>(OpenRead(path(name)), opts, 4096);
    }
    std::string openError(std::string const& name, bool sepNames = false)
    {
        try {
            // The reader is dropped at once when the open succeeds, leaving the files as they
            // were, so a test can probe a set and then open it again.
            open(name, sepNames);
        } catch (IgcException* e) {
            IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
            return e->what();
        }
        return "<none>";
    }
    static std::string const Four;
};
std::string const IgcFfEpsSet::Four =
    "%%CyanPlate: photo.C\n%%MagentaPlate: photo.M\n%%YellowPlate: photo.Y\n%%BlackPlate: photo.K\n";

TEST_F(IgcFfEpsSet, FourPlatesMakeInvertedCmyk)
{
    WriteAll(path("photo.eps"), main(Four));
    char const* names[] = {"photo.C", "photo.M", "photo.Y", "photo.K"};
    // The plates start at 10, 20, 30 and 40, so a swapped pair would be seen in the samples.
    for (int i = 0; i < 4; ++i)
        WriteAll(path(names[i]), plate(5, 70, 10 * (i + 1)));
    auto r = open("photo.eps");
    EXPECT_TRUE(r->isDcs());
    EXPECT_EQ(Irs::CMYK, r->pixelType().id());
    EXPECT_EQ(32, r->fileDepth());
    EXPECT_EQ(IgcXY(5, 70), r->dim());
    // The resolution comes from the plates. The main file's box of 10 points would give 36 dpi for
    // 5 pixels.
    EXPECT_DOUBLE_EQ(72.0, r->dpi().x);
    EXPECT_FALSE(r->hasScale(0.5));
    EXPECT_TRUE(r->hasScale(1.0));
    // The strip height has to reach each of the plates, because one CMYK strip is put together
    // from the same rows of all four.
    r->stripSize(16);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(16, r->plate(i)->stripRows);
    IrsRas const s = r->readStripRas(IgcSmartPointer<IgcAllocator>());
    EXPECT_EQ(16, s.rect().height());
    Bytes const b = Samples(s);
    // The sample at row 2, column 3 is the plate's base value plus 5, and the set stores it
    // inverted: cyan is 255 - 15 = 240.
    for (int q = 0; q < 4; ++q)
        EXPECT_EQ(255 - (10 * (q + 1) + 2 + 3), b[size_t((2 * 5 + 3) * 4 + q)]);
    int rows = 16;
    // After the first 16 rows come three more strips of 16 and one of 6, which makes 70.
    for (IrsRas t = r->readStripRas({}); t.hasBuf(); t = r->readStripRas({}))
        rows += t.rect().height();
    EXPECT_EQ(70, rows);
}

TEST_F(IgcFfEpsSet, BlackAloneAndMissingPlates)
{
    WriteAll(path("k.eps"), main("%%BlackPlate: k.k\n"));
    WriteAll(path("k.k"), plate(3, 2, 7));
    auto r = open("k.eps");
    EXPECT_EQ(Irs::BW, r->pixelType().id());
    EXPECT_EQ(8, r->fileDepth());
    // A lone black plate is passed on as grey, without the inversion that CMYK gets.
    EXPECT_EQ((Bytes{7, 8, 9, 8, 9, 10}), Samples(r->readStripRas({})));

    WriteAll(path("ck.eps"), main("%%CyanPlate: ck.c\n%%BlackPlate: ck.k\n"));
    WriteAll(path("ck.c"), plate(1, 1, 50));
    WriteAll(path("ck.k"), plate(1, 1, 60));
    r = open("ck.eps");
    // The plates are inverted to 255 - 50 = 205 and 255 - 60 = 195. Magenta and yellow have no
    // comment in the main file, so they are filled with 0 and not reported as missing.
    EXPECT_EQ((Bytes{205, 0, 0, 195}), Samples(r->readStripRas({})));
}

TEST_F(IgcFfEpsSet, MissingPlatesAreNamedAsTheCommentsGiveThem)
{
    WriteAll(path("photo.eps"), main(Four));
    WriteAll(path("photo.Y"), plate(2, 2, 1));
    WriteAll(path("photo.K"), plate(2, 2, 1));
    WriteAll(path("photo.C"), plate(2, 2, 1));
    EXPECT_EQ("Can't find separation file photo.M", openError("photo.eps"));
    // Now two plates are gone, and the first in the order cyan, magenta, yellow, black is the one
    // named.
    std::filesystem::remove(path("photo.C"));
    EXPECT_EQ("Can't find separation file photo.C", openError("photo.eps"));
}

TEST_F(IgcFfEpsSet, NamesOutsideTheFolderAreNotFound)
{
    std::filesystem::create_directory(path("sub"));
    // The plate does exist, so the failure below comes from the folder part of its name. Both a
    // way up and an absolute path are refused.
    WriteAll(path("x.k"), plate(2, 2, 1));
    WriteAll(path("sub/m.eps"), main("%%BlackPlate: ../x.k\n"));
    EXPECT_EQ("Can't find separation file ../x.k", openError("sub/m.eps"));
    WriteAll(path("sub/a.eps"), main("%%BlackPlate: " + path("x.k") + "\n"));
    EXPECT_EQ("Can't find separation file " + path("x.k"), openError("sub/a.eps"));
}

TEST_F(IgcFfEpsSet, RenamedSetsOpenThroughTheSecondCandidate)
{
    // The comments still speak of photo, while the files are called scan. A plate is then found
    // under the main file's name with the extension from the comment.
    WriteAll(path("scan.eps"), main(Four));
    char const* names[] = {"scan.C", "scan.M", "scan.Y", "scan.K"};
    for (int i = 0; i < 4; ++i)
        WriteAll(path(names[i]), plate(2, 2, 10 * (i + 1)));
    auto r = open("scan.eps");
    EXPECT_EQ(255 - 10, Samples(r->readStripRas({}))[0]);
    // With photo.C present as well, scan.C is read.
    WriteAll(path("photo.C"), plate(2, 2, 99));
    r = open("scan.eps");
    EXPECT_EQ(255 - 10, Samples(r->readStripRas({}))[0]);
}

TEST_F(IgcFfEpsSet, SeparationNamesAndRename)
{
    WriteAll(path("photo.eps"), main(Four));
    // Lower case extensions, unlike the comments' photo.C and so on, so on a file system that
    // minds case the set opens through the option and not through the comments.
    char const* names[] = {"photo.c", "photo.m", "photo.y", "photo.k"};
    for (int i = 0; i < 4; ++i)
        WriteAll(path(names[i]), plate(2, 2, 10 * (i + 1)));
    EXPECT_EQ("<none>", openError("photo.eps", true));
    auto r = open("photo.eps", true);
    std::filesystem::create_directory(path("new"));
    // Renaming moves the main file and its plates together. The folder has to exist already, and
    // the plates take the new base name but keep their own extensions.
    r->rename(IgcFilePath(path("new/new.EPS").c_str()));
    for (char const* n : {"new.EPS", "new.c", "new.m", "new.y", "new.k"})
        EXPECT_TRUE(std::filesystem::exists(path(std::string("new/") + n))) << n;
    for (char const* n : names)
        EXPECT_FALSE(std::filesystem::exists(path(n))) << n;
    r->close();
    // Deletes the plates as well as the main file, under the names they got from the rename, so
    // the folder ends up empty.
    r->deleteFile();
    EXPECT_TRUE(std::filesystem::is_empty(path("new")));
}

// Plates of another name than the main file's keep their names when the set
// is renamed (following it into another folder), so that a rename there and
// back gives the user's set as it was; plates named after the main file take
// the new file's names.
TEST_F(IgcFfEpsSet, PlatesOfAnotherNameKeepTheirNamesThroughRenames)
{
    // Only the yellow plate shares the main file's name, so it alone should change its name below.
    WriteAll(path("photo.eps"), main("%%CyanPlate: scan.C\n%%MagentaPlate: scan.M\n%%YellowPlate: photo.y\n"
                                     "%%BlackPlate: scan.K\n"));
    char const* names[] = {"scan.C", "scan.M", "photo.y", "scan.K"};
    for (int i = 0; i < 4; ++i)
        WriteAll(path(names[i]), plate(2, 2, 10 * (i + 1)));
    // Lists plain files only and sorts them, so the folder made later does not count and the order
    // of the directory does not matter.
    auto const folder = [&](std::string const& dir) {
        std::vector<std::string> out;
        for (auto const& e : std::filesystem::directory_iterator(dir))
            if (e.is_regular_file())
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<std::string> const user = folder(path(""));
    auto r = open("photo.eps");

    r->rename(IgcFilePath(path("photo.eps-42d").c_str()));
    std::vector<std::string> backup = user;
    std::replace(backup.begin(), backup.end(), std::string("photo.eps"), std::string("photo.eps-42d"));
    // The ending .eps-42d is no EPS extension, so it stays in the plate's name: photo.eps-42d.y.
    // For new.eps further down, the extension is dropped and the plate becomes new.y.
    std::replace(backup.begin(), backup.end(), std::string("photo.y"), std::string("photo.eps-42d.y"));
    std::sort(backup.begin(), backup.end());
    EXPECT_EQ(backup, folder(path("")));

    r->rename(IgcFilePath(path("photo.eps").c_str()));
    EXPECT_EQ(user, folder(path("")));
    // The same reader has been renamed twice by now and must still find its plates.
    EXPECT_EQ(255 - 10, Samples(r->readStripRas({}))[0]);

    std::filesystem::create_directory(path("new"));
    r->rename(IgcFilePath(path("new/new.eps").c_str()));
    EXPECT_EQ((std::vector<std::string>{"new.eps", "new.y", "scan.C", "scan.K", "scan.M"}), folder(path("new")));
    r->close();
    r->deleteFile();
    EXPECT_TRUE(std::filesystem::is_empty(path("new")));
}

TEST_F(IgcFfEpsSet, PlatesInsideTheMainFile)
{
    // The main file's text, then the two plates at their offsets.
    std::string const c = plate(2, 3, 40), k = plate(2, 3, 70);
    // Cyan lies at padTo and black 1000 bytes later. The header must be shorter than padTo and the
    // cyan plate shorter than 1000 bytes, since resize would cut them instead of padding.
    auto build = [&](int padTo) {
        std::string head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%PlateFile: (Cyan) EPS #" +
                           std::to_string(padTo) + " " + std::to_string(c.size()) + "\n%%PlateFile: (Black) EPS #" +
                           std::to_string(padTo + 1000) + " " + std::to_string(k.size()) + "\n%%EndSetup\n";
        head.resize(size_t(padTo), ' ');
        std::string p = c;
        p.resize(1000, ' ');
        return head + p + k;
    };
    WriteAll(path("in.eps"), build(500));
    auto r = open("in.eps");
    Bytes const b = Samples(r->readStripRas({}));
    EXPECT_EQ((Bytes{215, 0, 0, 185}), Bytes(b.begin(), b.begin() + 4));
    // With separation names the plates are looked for beside it.
    EXPECT_EQ("Can't find separation file " + path("in.eps"), openError("in.eps", true));
    // An offset outside the file holds no plate.
    std::string bad = build(500);
    // Old and new text have the same length, so nothing else in the file moves; 9999 lies beyond
    // its end.
    bad.replace(bad.find("#1500"), 5, "#9999");
    WriteAll(path("bad.eps"), bad);
    EXPECT_EQ("Can't find separation file " + path("bad.eps"), openError("bad.eps"));
}

TEST_F(IgcFfEpsSet, UnequalPlatesAreRefused)
{
    WriteAll(path("u.eps"), main("%%CyanPlate: u.c\n%%BlackPlate: u.k\n"));
    WriteAll(path("u.c"), plate(2, 3, 1));
    WriteAll(path("u.k"), plate(2, 4, 1));
    // The message names the main file, not the plate that differs.
    EXPECT_EQ("File " + path("u.eps") + " is corrupt\nReason: Plates differ in size or kind", openError("u.eps"));
}

TEST_F(IgcFfEpsSet, ASingleFile)
{
    Spec s;
    WriteAll(path("one.eps"), Eps(s, Str(Ramp(36))));
    auto r = open("one.eps");
    EXPECT_FALSE(r->isDcs());
    EXPECT_EQ(24, r->fileDepth());
    EXPECT_EQ(Ramp(36), Samples(r->readStripRas({})));
    IgcFfEpsReader copy(*r);
    // The first reader has already read its only strip, and the copy takes over that position, so
    // it is at the end too.
    EXPECT_FALSE(copy.readStripRas({}).hasBuf());
}

TEST_F(IgcFfEpsSet, ImageMagickEpsIsAnotherLayout)
{
    WriteAll(path("in.ppm"), "P6\n2 2\n255\n" + std::string(12, 'x'));
    for (char const* kind : {"eps2", "eps3"}) {
        ImageMagick(path("in.ppm") + " -compress none " + kind + ":" + path("im.eps"));
        EXPECT_EQ("File " + path("im.eps") + " is not Photoshop EPS format", openError("im.eps")) << kind;
    }
}

// ---- Hostile files: cut at every length and with bytes flipped, each ends
// in an engine exception or in strips, never in a crash (run under ASan).

namespace {

// Passes when the file is read or refused with an engine exception. Other exceptions leave the
// function and fail the test. Reader and copy are both read, so that damaged data also go through
// the copying.
void Survive(std::string const& text)
{
    try {
        auto r = Parse(Fake(text), 0, 64);
        r->stripRows = 16;
        IgcFfEpsReader_ copy(*r);
        ReadAllStrips(*r);
        ReadAllStrips(copy);
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
}

}  // namespace

TEST_F(IgcFfEpsJpeg, HostileCutsAndFlips)
{
    make(24, 40, false, "-baseline -sample 2x2");
    Spec s;
    // Adds a resource block and a profile block, so that cuts and flips also hit the code that
    // reads them.
    s.after = "%BeginPhotoshop: 40\n%3842494D03ED00000000001000480000000100010048000000010001\n%EndPhotoshop\n"
              "%%BeginICCProfile: (Photoshop Profile) -1 Hex\n% 00112233\n%%EndICCProfile\n";
    std::vector<std::string> texts;
    for (int enc : {1, 2, 3}) {
        s.w = 24;
        s.h = 40;
        s.enc = enc;
        Bytes const raw = Ramp(24 * 40 * 3);
        texts.push_back(Eps(s, enc == 1 ? Str(raw) : enc == 2 ? Hex(raw, 64, "\n") : A85(jpeg)));
    }
    for (std::string const& t : texts) {
        // The step grows with the position: each length is tried up to 40, but at 2000 only about
        // each 51st. The headers are covered densely and the long data sparsely, which keeps the
        // test short.
        for (size_t n = 0; n < t.size(); n += 1 + n / 40)
            Survive(t.substr(0, n));
        for (size_t i = 0; i < t.size(); i += 1 + i / 30) {
            std::string f = t;
            // The XOR changes four bits, so the byte is sure to differ, and undamaged text
            // surrounds it.
            f[i] = char(f[i] ^ 0x5A);
            Survive(f);
        }
    }
}

// ---- Ghostscript renders the fixtures (their start string runs a real
// image procedure) to the pixels the reader gives.

namespace {

bool Have(char const* tool) { return std::filesystem::exists(tool); }

// The samples of a binary PNM, whatever comments its header holds.
Bytes PnmSamples(std::string const& t)
{
    // Skips the two characters of the signature; width, height and maximum value follow.
    size_t at = 2;
    for (int fields = 0; fields < 3;) {
        while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at])))
            ++at;
        if (at < t.size() && t[at] == '#') {
            // Stops on the line end, which the next round skips as white space. A comment does not
            // count as a field.
            at = t.find('\n', at);
            continue;
        }
        while (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at])))
            ++at;
        ++fields;
    }
    // Exactly one white space character separates the last number from the samples. Skipping more
    // would swallow a first sample that happens to look like a blank.
    return Bytes(t.begin() + std::ptrdiff_t(at + 1), t.end());
}

// PostScript that images the data after the start string line, rows of
// `channels` interleaved samples out of the file's layout. `read` is the
// operator taking a string from the file (readstring or readhexstring).
std::string ImageProc(int w, int h, int channels, int pad, bool planar, char const* read)
{
    std::string const W = std::to_string(w), H = std::to_string(h), N = std::to_string(channels);
    // The matrix has a negative height, which puts the first row of the data at the top of the
    // page.
    std::string const head = "/beginimage { " + W + " " + H + " scale " + W + " " + H + " 8 [" + W + " 0 0 -" + H +
                             " 0 " + H + "] ";
    std::string const op = " " + N + " colorimage } def";
    if (planar) {
        // One procedure per channel row; the last one also eats the pad rows.
        std::string procs;
        for (int c = 0; c < channels; ++c) {
            procs += "{ currentfile " + W + " string " + read + " pop";
            // colorimage calls the procedures in turn for each row, so the pad planes must be read
            // after the last channel. Each is read into a string of its own and popped, leaving
            // the channel's string on the stack as the result.
            for (int p = 0; c == channels - 1 && p < pad; ++p)
                procs += std::string(" currentfile ") + W + " string " + read + " pop pop";
            procs += " } ";
        }
        return head + procs + "true" + op;
    }
    if (pad == 0)
        return head + "{ currentfile " + std::to_string(w * channels) + " string " + read + " pop } false" + op;
    // Reads a whole stored row into raw and copies the first samples of each pixel to out. With
    // width 7, three channels and one pad, raw is 28 bytes, out is 21, and pixel i goes from 4 * i
    // to 3 * i.
    int const stride = channels + pad;
    return "/raw " + std::to_string(w * stride) + " string def /out " + std::to_string(w * channels) +
           " string def " + head + "{ currentfile raw " + read + " pop pop 0 1 " + std::to_string(w - 1) +
           " { /i exch def out i " + N + " mul raw i " + std::to_string(stride) + " mul " + N +
           " getinterval putinterval } for out } false" + op;
}

}  // namespace

class IgcFfEpsGhostscript : public IgcFfScratch {
protected:
    void SetUp() override
    {
        // The base class makes the scratch directory that render writes into, so it has to run
        // first.
        IgcFfScratch::SetUp();
        if (!Have("/usr/bin/gs"))
            FAIL() << "Ghostscript (/usr/bin/gs) is not installed: run scripts/setup";
    }
    // gs's pixels of the file: grey, RGB or CMYK, interleaved. Grey goes
    // through ppmraw: gs's pgmraw device lowers some levels by one (3 → 2,
    // 77 → 76) while ppmraw gives them exactly, three times over.
    Bytes render(std::string const& eps, int channels)
    {
        WriteAll(path("in.eps"), eps);
        char const* const device = channels == 4 ? "tiff32nc" : "ppmraw";
        std::string const out = path(channels == 4 ? "gs.tif" : "gs.pnm");
        // One pixel per point on a page cropped to the bounding box, so the output has exactly the
        // w by h pixels of the image.
        Tool("/usr/bin/gs", std::string("-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=") + device +
                                " -r72 -sOutputFile=" + out + " " + path("in.eps"));
        if (channels == 3)
            return PnmSamples(ReadAll(out));
        if (channels == 1) {
            Bytes const rgb = PnmSamples(ReadAll(out)), none;
            Bytes grey;
            for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
                // A colour in what should be grey gives an empty result, which fails the caller's
                // comparison.
                if (rgb[i] != rgb[i + 1] || rgb[i] != rgb[i + 2])
                    return none;
                grey.push_back(rgb[i]);
            }
            return grey;
        }
        ImageMagick(out + " -depth 8 CMYK:" + path("gs.cmyk"));
        std::string const b = ReadAll(path("gs.cmyk"));
        return Bytes(b.begin(), b.end());
    }
};

TEST_F(IgcFfEpsGhostscript, BinaryAndHexRenderToTheSamePixels)
{
    struct Case {
        int mode, pad, block, enc;
        char const* eol;
    } const cases[] = {
        {3, 0, 1, 1, "\n"}, {3, 1, 1, 1, "\n"}, {3, 1, 7, 1, "\n"},   {3, 0, 7, 2, "\r\n"}, {3, 2, 1, 2, "\r"},
        {1, 0, 1, 1, "\n"}, {1, 0, 50, 2, "\n"}, {1, 1, 1, 1, "\r\n"}, {4, 0, 1, 1, "\n"},  {4, 1, 7, 1, "\n"},
        {4, 1, 1, 2, "\n"},
    };
    int const w = 7, h = 5;
    for (Case const& c : cases) {
        int const channels = c.mode == 1 ? 1 : c.mode == 3 ? 3 : 4;
        // The width is 7 here, so block 7 marks planar rows. Grey keeps a single procedure
        // whatever its block, as in the case with 50.
        bool const planar = c.block != 1 && c.mode != 1;
        Bytes const raw = Ramp(size_t(w * h * (channels + c.pad)), 37);
        Spec s;
        s.w = w;
        s.h = h;
        s.mode = c.mode;
        s.pad = c.pad;
        s.block = c.block;
        s.enc = c.enc;
        s.eol = c.eol;
        s.proc = ImageProc(w, h, channels, c.pad, planar, c.enc == 1 ? "readstring" : "readhexstring");
        // Lines of 13 bytes do not line up with the rows. Upper case digits are used without
        // padding and lower case with it, so both are put to Ghostscript.
        std::string const text = Eps(s, c.enc == 1 ? Str(raw) : Hex(raw, 13, c.eol, c.pad == 0));
        auto r = Parse(Fake(text));
        EXPECT_EQ(render(text, channels), ReadAllStrips(*r))
            << "mode " << c.mode << " pad " << c.pad << " block " << c.block << " encoding " << c.enc;
    }
}

// gs decodes JPEG with libjpeg's defaults: the islow DCT as ours, but fancy
// upsampling where ours replicates; so it equals our pixels for unsampled
// streams and plain djpeg for 2x2 ones.
TEST_F(IgcFfEpsGhostscript, JpegRendersAsDjpeg)
{
    struct Case {
        bool grey;
        char const* options;
        bool fancy;
    } const cases[] = {
        {false, "-baseline -sample 1x1", false},
        {true, "-baseline -grayscale", false},
        {false, "-baseline -sample 2x2", true},
    };
    int const w = 37, h = 40;
    for (Case const& c : cases) {
        int const channels = c.grey ? 1 : 3;
        std::string head = std::string(c.grey ? "P5\n" : "P6\n") + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        Bytes px(size_t(w * h * channels));
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = uint8_t((i * 37) ^ (i / 7));
        WriteAll(path("in.pnm"), head + Str(px));
        Tool("/usr/bin/cjpeg", std::string(c.options) + " -outfile " + path("in.jpg") + " " + path("in.pnm"));
        std::string const jpeg = ReadAll(path("in.jpg"));
        Spec s;
        s.w = w;
        s.h = h;
        s.mode = c.grey ? 1 : 3;
        s.enc = 3;
        std::string const N = std::to_string(channels);
        // The size is written out in the PostScript and must be changed along with w and h above.
        s.proc = "/beginimage { 37 40 scale 37 40 8 [37 0 0 -40 0 40] currentfile /ASCII85Decode filter "
                 "/DCTDecode filter false " + N + " colorimage } def";
        std::string const text = Eps(s, A85(Bytes(jpeg.begin(), jpeg.end())));
        auto r = Parse(Fake(text));
        Bytes const ours = ReadAllStrips(*r), gs = render(text, channels);
        if (!c.fancy) {
            EXPECT_EQ(gs, ours) << c.options;
            continue;
        }
        Tool("/usr/bin/djpeg", "-dct int -pnm -outfile " + path("fancy.pnm") + " " + path("in.jpg"));
        Tool("/usr/bin/djpeg", "-dct int -nosmooth -pnm -outfile " + path("plain.pnm") + " " + path("in.jpg"));
        EXPECT_EQ(PnmSamples(ReadAll(path("fancy.pnm"))), gs) << c.options;
        EXPECT_EQ(PnmSamples(ReadAll(path("plain.pnm"))), ours) << c.options;
    }
}

// epstool puts a binary header and a TIFF preview before the PostScript and
// moves and rewrites %%HiResBoundingBox; the file reads as its source did.
TEST_F(IgcFfEpsGhostscript, EpstoolPreviewReadsAsItsSource)
{
    if (!Have("/usr/bin/epstool"))
        FAIL() << "epstool (/usr/bin/epstool) is not installed: run scripts/setup";
    Spec s;
    s.w = 6;
    s.h = 4;
    // The box makes one point of each pixel, and the resolution found after epstool has moved the
    // line is compared with the source's.
    s.before = "%%Creator: test\n%%HiResBoundingBox: 0 0 6 4\n";
    s.proc = ImageProc(6, 4, 3, 0, false, "readstring");
    Bytes const raw = Ramp(6 * 4 * 3);
    WriteAll(path("src.eps"), Eps(s, Str(raw)));
    Tool("/usr/bin/epstool", "--quiet --add-tiff-preview --device tiffg3 " + path("src.eps") + " " + path("out.eps"));
    std::string const out = ReadAll(path("out.eps"));
    // The signature of the binary header. Without it the file would be plain PostScript and the
    // test would prove nothing about the preview.
    ASSERT_EQ("\xC5\xD0\xD3\xC6", out.substr(0, 4));
    auto r = Parse(Fake(out));
    auto const src = Parse(Fake(ReadAll(path("src.eps"))));
    EXPECT_TRUE(r->hasTiffPreview);
    EXPECT_EQ(src->width, r->width);
    EXPECT_EQ(src->height, r->height);
    EXPECT_EQ(src->dpi[0], r->dpi[0]);
    EXPECT_EQ(src->dpi[1], r->dpi[1]);
    EXPECT_EQ(raw, ReadAllStrips(*r));
}

TEST_F(IgcFfEpsSet, GraphicsMagickEpsIsAnotherLayout)
{
    if (!Have("/usr/bin/gm"))
        FAIL() << "GraphicsMagick (/usr/bin/gm) is not installed: run scripts/setup";
    WriteAll(path("in.ppm"), "P6\n3 2\n255\n" + Str(Ramp(18)));
    // Both kinds must be refused as another layout, not reported as damaged files.
    for (char const* kind : {"EPS3", "EPT"}) {
        Tool("/usr/bin/gm", "convert " + path("in.ppm") + " " + kind + ":" + path("gm.eps"));
        EXPECT_EQ("File " + path("gm.eps") + " is not Photoshop EPS format", openError("gm.eps")) << kind;
    }
}
