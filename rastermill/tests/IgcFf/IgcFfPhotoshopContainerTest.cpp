// The containers: windows over a file range, the memory buffer's one window,
// EPS hex text in its variants, the framing the EPS writer puts out (read
// back by exiftool too), and the writers' positions.

#include "IgcFfMemFile.h"
#include "IgcFfPhotoshopKit.h"

#include "IgcFf/IgcFfEpsFileReader.h"
#include "IgcIo/IgcIoException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <string>
#include <vector>

using namespace IgcFfPsKit;
using IgcFfFormatKit::ExpectThrow;
using IgcFfFormatKit::NoThrow;
using Read = IgcFfFakeFile::Read;

namespace {

// A stream of 28 bytes, 12 of block head and 16 of data; sizes and offsets in the tests below
// count on that.
std::string const Dpi72 = Block(1005, "", Resolution(72, 72));

std::string UpperHex(std::string const& s)
{
    static char const d[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable has to be unsigned: a negative char would shift to a negative index into
    // d.
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

// The writer's framing of a stream, written here from its description.
std::string Framed(std::string const& stream)
{
    std::string const digits = UpperHex(stream);
    std::string t = "%BeginPhotoshop: " + std::to_string(stream.size()) + "\n%";
    // A line carries 64 digits, which is 32 bytes. The first "%" is already in t, so only later
    // lines bring their own: 40 bytes give 80 digits, on lines of 64 and 16.
    for (size_t i = 0; i < digits.size(); i += 64)
        t += (i ? "\n%" : "") + digits.substr(i, 64);
    return t + "\n%EndPhotoshop\n\n";
}

// start is where the PostScript text begins in the file; the text offset handed to the resource
// reader counts from there, not from the start of the file.
IgcSmartPointer<IgcFfEpsFileReader__> LineReader(IgcSmartPointer<IgcFileRaw> const& f, int start = 0)
{
    return IgcSmartPointer<IgcFfEpsFileReader__>(new IgcFfEpsFileReader__(f, start, 1024));
}

// Reads just the write positions of a memory writer.
class MemoryWriterProbe : public IgcFfMemoryPhotoshopResourceWriter {
public:
    using IgcFfMemoryPhotoshopResourceWriter::IgcFfMemoryPhotoshopResourceWriter;
    // Makes the inherited writeBuffer_ callable from a test and passes on its result, which is the
    // number of bytes written.
    int put(std::string const& s) { return writeBuffer_(int(s.size()), s.data()); }
};

TEST(IgcFfPhotoshopContainer, FileReaderReadsWindowsOfAtMost1024)
{
    std::string const data = IgcFfFakeFile::Pattern(2988);
    std::string const stream = Block(1028, "", data);
    ASSERT_EQ(3000u, stream.size());
    auto const file = IgcFfFakeFile::Make(std::string(100, 'x') + stream + "trailing");
    IgcFfBinaryFilePhotoshopResourceReader r(file, 3000, 100);
    EXPECT_EQ(data, Str(r.iptcRecord()));
    // 1024 + 1024 + 952 = 3000: the last window is cut at the end of the range, so the bytes after
    // the stream are never fetched.
    EXPECT_EQ((std::vector<Read>{{100, 1024}, {1124, 1024}, {2148, 952}}), file->reads);
}

TEST(IgcFfPhotoshopContainer, FileReaderSkipsWithoutReading)
{
    // Inside the window: one read.
    auto const near = IgcFfFakeFile::Make(Block(4000, "", std::string(100, 's')) + Dpi72);
    IgcFfBinaryFilePhotoshopResourceReader a(near, int(near->bytes.size()), 0);
    EXPECT_EQ(IgcFXY(72, 72), a.dpi());
    // The skipped block takes 12 + 100 bytes and the resolution block 28, so all 140 fit in the
    // first window.
    EXPECT_EQ((std::vector<Read>{{0, 140}}), near->reads);
    // Beyond it: the next window starts at the block after the skip.
    auto const far = IgcFfFakeFile::Make(Block(4000, "", std::string(2000, 's')) + Dpi72);
    IgcFfBinaryFilePhotoshopResourceReader b(far, int(far->bytes.size()), 0);
    EXPECT_EQ(IgcFXY(72, 72), b.dpi());
    // The skip ends at 12 + 2000 = 2012, past the first window. The reader moves there directly,
    // and bytes 1024 to 2011 are not read.
    EXPECT_EQ((std::vector<Read>{{0, 1024}, {2012, 28}}), far->reads);
}

TEST(IgcFfPhotoshopContainer, EmptyContainers)
{
    auto const file = IgcFfFakeFile::Make(Dpi72, "empty.psd");
    // The range given to the reader decides, not the file: the file holds a whole block, but a
    // length of 0 hides it. Construction succeeds, and the error comes with the first query.
    IgcFfBinaryFilePhotoshopResourceReader f(file, 0, 0);
    ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { f.dpi(); });
    // The failed walk leaves the reader unparsed: the next query tries again.
    ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { f.clipPath(); });

    IgcFfMemoryPhotoshopResourceReader m(Buf(""));
    ExpectThrow<IgcFfEx_PhotoshopUnexpectedEndOfBuffer>(
        [&] { m.dpi(); }, "Unexpected end of buffer in parsing Photoshop resources");
    // A null buffer fails just as an empty one does.
    IgcFfMemoryPhotoshopResourceReader none{IgcSmartPointer<IgcBufBase>()};
    ExpectThrow<IgcFfEx_PhotoshopUnexpectedEndOfBuffer>([&] { none.dpi(); });

    // The EPS reader treats a length of 0 differently: it answers with zero resolution and -1 for
    // the thumbnail instead of throwing.
    IgcFfEpsPhotoshopResourceReader e(file, LineReader(file), 0, 0);
    NoThrow([&] {
        EXPECT_EQ(IgcFXY(0, 0), e.dpi());
        EXPECT_EQ(-1, e.offsetToThumbnail());
    });
}

TEST(IgcFfPhotoshopContainer, FileRangePastTheFileEndFails)
{
    // The range promises 28 bytes and the file has 20, so the first window can't be filled.
    auto const file = IgcFfFakeFile::Make(Dpi72.substr(0, 20));
    IgcFfBinaryFilePhotoshopResourceReader r(file, int(Dpi72.size()), 0);
    ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { r.dpi(); });
}

// The largest single allocation while a walk runs, seen by the sanitizer's
// allocator (every test build has one; without it only the error is checked).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(void const volatile*, size_t),
                                                         void (*)(void const volatile*)) __attribute__((weak));
// Kept at namespace scope because the hooks are passed as plain function pointers, and a lambda
// converts to one only if it captures nothing.
std::atomic<size_t> largestAllocation{0};
bool WatchAllocations()
{
    // The static makes the installation happen once, however often the function is called. The
    // weak declaration has a null address when no sanitizer is linked, and that is tested before
    // the call.
    static bool const installed =
        __sanitizer_install_malloc_and_free_hooks != nullptr &&
        __sanitizer_install_malloc_and_free_hooks(
            [](void const volatile*, size_t n) {
                // Keeps a running maximum without a lock. A failed exchange reloads seen, so the
                // loop ends as soon as this thread or another has stored a value at least as
                // large. The hook must not allocate, as it runs inside the allocator.
                size_t seen = largestAllocation.load(std::memory_order_relaxed);
                while (n > seen && !largestAllocation.compare_exchange_weak(seen, n, std::memory_order_relaxed)) {
                }
            },
            [](void const volatile*) {}) != 0;
    // Cleared on each call, so a peak from earlier work does not count against the next walk.
    largestAllocation.store(0);
    return installed;
}

// An IPTC or ICC block whose size the container's range allows but the file
// does not hold (its first window is full, so the walk reaches the block): the walk fails at the file's end without first allocating
// what the size claims.
TEST(IgcFfPhotoshopContainer, ALyingBlockSizeCostsNoMoreThanTheFileHolds)
{
    // Large enough to stand out from ordinary allocations, while claim + 12 still fits in an int,
    // the type of the readers' length.
    int64_t const claim = 1900000000;
    for (int id : {1028, 1039}) {
        SCOPED_TRACE(id);
        // The block's size field says claim, but only 3000 bytes of data follow it.
        std::string const stream = Block(id, "", std::string(3000, 'd'), claim);
        auto const file = IgcFfFakeFile::Make(stream);
        bool const watched = WatchAllocations();
        // The range agrees with the claim, so the end of the file is the only thing that can stop
        // the walk. A query for the IPTC record has to fail on the block 1039 too, because the
        // walk goes through the blocks whatever was asked for.
        IgcFfBinaryFilePhotoshopResourceReader f(file, int(claim + 12), 0);
        ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { f.iptcRecord(); });

        std::string const text = Framed(stream);
        auto const eps = IgcFfFakeFile::Make(text);
        // The reader goes by the length passed here, not by the 3012 that stands in the text's
        // first line.
        IgcFfEpsPhotoshopResourceReader e(eps, LineReader(eps), int(claim + 12), int(text.find('\n')));
        ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { e.iccProfile(); });
        if (watched) {
            // The limit is 1 MiB, against a claim of 1.9 billion bytes; the peak covers both
            // readers of this round.
            EXPECT_LT(largestAllocation.load(), size_t(1) << 20);
        }
    }
    // An honest block that long arrives whole, through many windows.
    std::string const data = IgcFfFakeFile::Pattern(200001);
    auto const file = IgcFfFakeFile::Make(Block(1028, "", data));
    IgcFfBinaryFilePhotoshopResourceReader f(file, int(file->bytes.size()), 0);
    // The data has an odd length, so the block ends in a pad byte, and the record is handed out
    // with that pad.
    EXPECT_EQ(data + '\0', Str(f.iptcRecord()));
}

TEST(IgcFfPhotoshopContainer, EpsHexTextInEveryFormReadsTheSame)
{
    // The blocks take 28 + 24 + 52 = 104 bytes. The IPTC text is 12 characters, an even length, so
    // it comes back without a pad.
    std::string const stream = Dpi72 + Block(1028, "", "hello, IPTC!") + Block(4000, "", std::string(40, 'z'));
    std::string const upper = Framed(stream);
    std::string lower = upper;
    // Lowering starts at the first line's end, so "%BeginPhotoshop:" keeps its case while the
    // digits and the closing line lose theirs.
    for (size_t i = upper.find('\n'); i < lower.size(); ++i)
        lower[i] = char(std::tolower((unsigned char)lower[i]));
    // Blanks between the pairs.
    std::string blanks = "%BeginPhotoshop: " + std::to_string(stream.size()) + "\n%";
    std::string const digits = UpperHex(stream);
    // Every fourth pair is followed by a tab and the others by a space, and all the digits stand
    // on one line.
    for (size_t i = 0; i < digits.size(); i += 2)
        blanks += digits.substr(i, 2) + (i % 8 == 6 ? "\t" : " ");
    blanks += "\n%EndPhotoshop\n";
    // Pairs split across CR LF and "%", with lines of odd lengths.
    std::string split = "%BeginPhotoshop: " + std::to_string(stream.size()) + "\r\n%";
    // Seven digits to a line is odd, so the first line ends with half a byte whose other half
    // follows CR LF and "%". The last "%" added here begins the closing line.
    for (size_t i = 0; i < digits.size(); i += 7)
        split += digits.substr(i, 7) + "\r\n%";
    split += "EndPhotoshop\r\n";

    for (std::string const* text : std::vector<std::string const*>{&upper, &lower, &blanks, &split}) {
        SCOPED_TRACE(text->substr(0, 90));
        std::string const head = "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n";
        auto const file = IgcFfFakeFile::Make("prefix" + head + *text + "%%EOF\n");
        // The first line's end: the text proper starts after it.
        int const textOffset = int(head.size() + text->find('%', 1));
        IgcFfEpsPhotoshopResourceReader r(file, LineReader(file, 6), int(stream.size()), textOffset);
        NoThrow([&] {
            EXPECT_EQ(IgcFXY(72, 72), r.dpi());
            EXPECT_EQ("hello, IPTC!", Str(r.iptcRecord()));
        });
    }
}

TEST(IgcFfPhotoshopContainer, EpsTextThatEndsEarlyFailsWithTheEndOfFile)
{
    // The first 40 characters hold 21 of framing and 19 digits, nine and a half bytes of the 28
    // that were promised.
    for (std::string const& text : {Framed(Dpi72).substr(0, 40), std::string("%BeginPhotoshop: 28\n% too few\n")}) {
        auto const file = IgcFfFakeFile::Make(text);
        IgcFfEpsPhotoshopResourceReader r(file, LineReader(file), int(Dpi72.size()), int(text.find('\n')));
        ExpectThrow<IgcIoEx_Unexpected_EndOfFile>([&] { r.dpi(); });
    }
    // Without a line reader of its own it reads the file from its start.
    std::string const text = Framed(Dpi72);
    auto const file = IgcFfFakeFile::Make(text);
    IgcFfEpsPhotoshopResourceReader r(file, IgcSmartPointer<IgcFfEpsFileReader__>(), int(Dpi72.size()),
                                      int(text.find('\n')));
    NoThrow([&] { EXPECT_EQ(IgcFXY(72, 72), r.dpi()); });
}

TEST(IgcFfPhotoshopContainer, EpsWriterFramesFortyBytes)
{
    std::string const profile = "0123456789abcdefghijklmnopqr";
    std::string const stream = Block(1039, "", profile);
    ASSERT_EQ(40u, stream.size());
    // The file already holds 5 bytes and the writer starts at offset 5, so they must survive.
    auto const file = IgcFfMemFile::Make("12345");
    IgcFfEpsPhotoshopResourceWriter w(file, 5);
    w.colorProfile = Buf(profile);
    std::string const digits = UpperHex(stream);
    std::string const want =
        "%BeginPhotoshop: 40\n%" + digits.substr(0, 64) + "\n%" + digits.substr(64) + "\n%EndPhotoshop\n\n";
    ASSERT_EQ(16u, digits.substr(64).size());
    // The result counts the framed text with its first and last lines, but not the 5 bytes before
    // the offset.
    EXPECT_EQ(int(want.size()), w.writeResources());
    EXPECT_EQ("12345" + want, file->bytes);
}

TEST(IgcFfPhotoshopContainer, EpsWriterLinesRunOnAcrossPieces)
{
    IgcPath clip = Polygon({{0.1, 0.1}, {0.9, 0.1}, {0.5, 0.8}}, "Clip");
    auto const file = IgcFfMemFile::Make();
    IgcFfEpsPhotoshopResourceWriter w(file, clip, 0);
    w.dpi = IgcFXY(300, 300);
    std::strcpy(w.alphaParams.name, "Alpha 1");
    w.colorProfile = Buf(std::string(3001, 'c'));
    // A second writer with the same settings collects the raw stream. Framing that in one go shows
    // whether the EPS writer broke its lines by digit count alone, whatever the sizes of the
    // pieces it was fed.
    StringWriter ref(clip);
    ref.dpi = w.dpi;
    ref.alphaParams = w.alphaParams;
    ref.colorProfile = w.colorProfile;
    ref.writeResources();
    EXPECT_EQ(int(file->bytes.size()), w.writeResources());
    EXPECT_EQ(Framed(ref.bytes), file->bytes);

    // And the EPS reader reads it back, across many windows.
    std::string const& text = file->bytes;
    IgcFfEpsPhotoshopResourceReader r(file, LineReader(file), int(ref.bytes.size()), int(text.find('\n')));
    NoThrow([&] {
        EXPECT_EQ(IgcFXY(300, 300), r.dpi());
        EXPECT_STREQ("Alpha 1", r.alphaParameters().name);
        // 3001 is odd, so the profile returns with its pad byte.
        EXPECT_EQ(std::string(3001, 'c') + '\0', Str(r.iccProfile()));
        EXPECT_EQ(1, r.clipPath().len());
        EXPECT_STREQ("Clip", r.clipPath().name());
    });
}

// Damaged copies of the text and of the binary stream, through the EPS and
// file containers: an answer or an engine exception, never a fault.
TEST(IgcFfPhotoshopContainer, HostileInputThroughEveryReader)
{
    // The stream has a resolution, a path of three 26-byte records, a clipping path name block and
    // a long IPTC block, so damage can land in each kind of parsing that the queries below reach.
    std::string const stream = Dpi72 + Block(2000, "P", std::string(26 * 3, '\0')) +
                               Block(2999, "", std::string("\x01P\0\x01\x80\0\0\x01", 8)) +
                               Block(1028, "", std::string(1500, 'i'));
    std::string const text = Framed(stream);
    for (std::string const& t : IgcFfFormatKit::HostileCopies(text, 24)) {
        auto const file = IgcFfFakeFile::Make(t);
        // The length stays that of the undamaged stream, whatever the copy holds.
        IgcFfEpsPhotoshopResourceReader r(file, LineReader(file), int(stream.size()), 20);
        IgcFfFormatKit::ExpectDefined([&] {
            // A throw from one query skips those after it, which still counts as a defined
            // outcome.
            r.dpi();
            r.clipPath();
            r.iptcRecord();
        });
    }
    for (std::string const& b : IgcFfFormatKit::HostileCopies(stream, 48)) {
        auto const file = IgcFfFakeFile::Make(b);
        IgcFfBinaryFilePhotoshopResourceReader r(file, int(stream.size()), 0);
        IgcFfFormatKit::ExpectDefined([&] {
            r.dpi();
            r.clipPath();
            r.iptcRecord();
        });
    }
}

class IgcFfPhotoshopExif : public IgcFfScratch {};

// exiftool finds the resources in an EPS that holds our framed text.
TEST_F(IgcFfPhotoshopExif, ExiftoolReadsTheResolutionBack)
{
    std::string const head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n";
    auto const file = IgcFfMemFile::Make(head);
    // The resources are written from the end of the header on, and the writer returns how much it
    // added; the check below adds the 6 characters of the last line to that.
    IgcFfEpsPhotoshopResourceWriter w(file, Polygon({{0, 0}, {1, 0}, {1, 1}}, "Outline"), int(head.size()));
    w.dpi = IgcFXY(150, 300.5);
    w.clipFlatness = 1.5;
    std::strcpy(w.alphaParams.name, "Alpha 1");
    int const n = w.writeResources();
    file->bytes += "%%EOF\n";
    ASSERT_EQ(head.size() + size_t(n) + 6, file->bytes.size());
    std::string const eps = path("res.eps");
    file->save(eps);

    std::string const out = IgcFfTestKit::Tool("/usr/bin/exiftool", "-a -G1 -s " + eps);
    auto const has = [&](std::string const& tag, std::string const& value) {
        // The same tag can appear in several groups, so only lines marked [Photoshop] are looked
        // at, one after the other until one matches.
        for (size_t at = out.find("[Photoshop]"); at != std::string::npos; at = out.find("[Photoshop]", at + 1)) {
            std::string const line = out.substr(at, out.find('\n', at) - at);
            // The value has to fill the end of the line after ": ", so 150 does not match 1150.
            // The size is tested first because the unsigned subtraction that follows would wrap on
            // a short line.
            if (line.find(" " + tag + " ") != std::string::npos && line.size() >= value.size() + 2 &&
                line.compare(line.size() - value.size() - 2, std::string::npos, ": " + value) == 0)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(has("XResolution", "150")) << out;
    EXPECT_TRUE(has("YResolution", "300.5")) << out;
    EXPECT_TRUE(has("ClippingPathName", "Outline")) << out;
    // A warning would mean that exiftool found the values but objected to the structure around
    // them.
    EXPECT_EQ(std::string::npos, out.find("Warning")) << out;
}

// An unnamed clipping path beside an unnamed embedded path: exiftool finds
// the clipping path under the name the writer gave it.
TEST_F(IgcFfPhotoshopExif, ExiftoolNamesAnUnnamedClippingPath)
{
    std::string const head = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 10 10\n%%EndComments\n";
    auto const file = IgcFfMemFile::Make(head);
    IgcPath const triangle = Polygon({{0, 0}, {1, 0}, {1, 1}}, "");
    IgcPath const square = Polygon({{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}}, "");
    IgcFfEpsPhotoshopResourceWriter w(file, triangle, int(head.size()));
    // A second path without a name stands beside the clipping path, so the name in the output has
    // to lead to the right one.
    w.embeddedPaths[0] = square;
    int const n = w.writeResources();
    file->bytes += "%%EOF\n";
    std::string const eps = path("paths.eps");
    file->save(eps);
    std::string const out = IgcFfTestKit::Tool("/usr/bin/exiftool", "-a -G1 -s -ClippingPathName " + eps);
    EXPECT_NE(std::string::npos, out.find(": Clipping Path\n")) << out;
    ASSERT_EQ(head.size() + size_t(n) + 6, file->bytes.size());
}

// Resources written by other tools: ImageMagick's PSD writer puts the
// resolution in, exiftool adds an IPTC record of odd size.
TEST_F(IgcFfPhotoshopExif, ReadsWhatImageMagickAndExiftoolWrote)
{
    std::string const psd = path("im.psd");
    IgcFfTestKit::ImageMagick("-size 4x4 xc:red -density 150x300 -units PixelsPerInch -depth 8 -compress none " +
                              psd);
    IgcFfTestKit::Tool("/usr/bin/exiftool", "-q -overwrite_original -IPTC:ObjectName=Test -IPTC:Keywords=rastermill " + psd);
    std::string const bytes = IgcFfTestKit::ReadAll(psd);
    // Header (26), colour-mode section, then the image resources' length.
    auto const be32 = [&](size_t at) {
        // Each byte goes through unsigned char, since a plain char of 80 or more could be
        // sign-extended and spoil the higher bytes.
        return uint32_t((unsigned char)bytes[at]) << 24 | uint32_t((unsigned char)bytes[at + 1]) << 16 |
               uint32_t((unsigned char)bytes[at + 2]) << 8 | (unsigned char)bytes[at + 3];
    };
    ASSERT_GT(bytes.size(), 34u);
    // The colour-mode length stands at 26 and its data at 30, so the length of the resources is at
    // 30 plus that size, and the first block 4 bytes further on.
    size_t const at = 30 + be32(26);
    int const length = int(be32(at));
    IgcFfBinaryFilePhotoshopResourceReader r(IgcFfFormatKit::OpenRead(psd), length, int(at + 4));
    NoThrow([&] {
        // ImageMagick stores 150 as 0x00960001: one 65536th above.
        EXPECT_NEAR(150, r.dpi().x, 1.5 / 65536);
        EXPECT_NEAR(300, r.dpi().y, 1.5 / 65536);
        std::string const iptc = Str(r.iptcRecord());
        // ASSERT leaves only the lambda here. In the 31 bytes each value has a five-byte head, so
        // "Test" takes 9 and "rastermill" 15.
        ASSERT_EQ(32u, iptc.size()) << "31 bytes and the pad";
        EXPECT_NE(std::string::npos, iptc.find("rastermill"));
        EXPECT_EQ(std::string("\x1c\x02", 2), iptc.substr(0, 2));
    });
}

TEST(IgcFfPhotoshopContainer, MemoryWriterKeepsItsPositionAcrossBuffers)
{
    IgcSmartPointer<IgcBufBase> const a = Buf(std::string(8, '.'));
    IgcSmartPointer<IgcBufBase> const b = Buf(std::string(8, '-'));
    MemoryWriterProbe w(a);
    EXPECT_EQ(3, w.put("abc"));
    // Changing the buffer does not rewind the writer: "abc" ended at 3, so "defg" goes to bytes 3
    // to 6 of the new buffer and leaves its first three alone.
    w.buffer(b);
    EXPECT_EQ(4, w.put("defg"));
    EXPECT_EQ("abc.....", Str(a));
    EXPECT_EQ("---defg-", Str(b));
    // The position is 7 of 8, so two bytes are one too many. The refusal also leaves the position
    // as it was, which the single byte below relies on.
    ExpectThrow<IgcFfEx_PhotoshopBufferOverflow>([&] { w.put("hi"); });
    EXPECT_EQ("---defg-", Str(b)) << "nothing copied";
    EXPECT_EQ(1, w.put("h")) << "up to the end is allowed";

    // Sized first, given its buffer afterwards, as the TIFF writer does.
    IgcFfMemoryPhotoshopResourceWriter later{IgcSmartPointer<IgcBufBase>()};
    later.dpi = IgcFXY(72, 72);
    // sizeofResources works without a buffer, but the fields that decide the size have to be set
    // before it is called.
    IgcSmartPointer<IgcBufBase> const exact = Buf(std::string(size_t(later.sizeofResources()), '\0'));
    later.buffer(exact);
    EXPECT_EQ(28, later.writeResources());
    EXPECT_EQ(Dpi72, Str(exact));
}

TEST(IgcFfPhotoshopContainer, FileWriterWritesFromItsOffsetAndReadsBack)
{
    auto const file = IgcFfMemFile::Make("head");
    IgcFfBinaryFilePhotoshopResourceWriter w(file, 4);
    w.dpi = IgcFXY(96, 96);
    // The clipping path can be assigned as a field after construction as well as passed to the
    // constructor.
    w.clipPath = Polygon({{0, 0}, {0.5, 0}, {0.5, 0.5}}, "Clip");
    w.clipFlatness = 2.5;
    StringWriter ref(w.clipPath);
    ref.dpi = w.dpi;
    ref.clipFlatness = w.clipFlatness;
    ref.writeResources();
    EXPECT_EQ(int(ref.bytes.size()), w.writeResources());
    EXPECT_EQ("head" + ref.bytes, file->bytes);

    IgcFfBinaryFilePhotoshopResourceReader r(file, int(ref.bytes.size()), 4);
    NoThrow([&] {
        EXPECT_EQ(IgcFXY(96, 96), r.dpi());
        // clipFlatness is a plain field, so a query such as dpi() has to run the walk before it
        // holds the file's value.
        EXPECT_DOUBLE_EQ(2.5, r.clipFlatness);
        EXPECT_STREQ("Clip", r.clipPath().name());
    });
}

TEST(IgcFfPhotoshopContainer, NegativeOffsetsAreRefused)
{
    auto const file = IgcFfMemFile::Make();
    // The constructor itself refuses the offset, before anything is read or written.
    ExpectThrow<IgcEx_LogicError>([&] { IgcFfBinaryFilePhotoshopResourceReader r(file, 10, -1); });
    ExpectThrow<IgcEx_LogicError>([&] { IgcFfBinaryFilePhotoshopResourceWriter w(file, -1); });
    ExpectThrow<IgcEx_LogicError>([&] { IgcFfEpsPhotoshopResourceWriter w(file, -2); });
}

}  // namespace
