// The JPEG reader over hostile EXIF blocks and Photoshop thumbnails: the
// open never fails for them, thumbnail requests end in engine exceptions,
// and nothing is read from outside the block (the sanitizers watch).

#include "JpegWriteKit.h"

#include "../IgcFf/IgcFfFormatKit.h"
#include "../IgcFf/IgcFfPhotoshopKit.h"
#include "JpegFile/IgcFfJpegDecompressor.h"

#include <cstdlib>
#include <memory>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using IgcFfTestKit::WriteAll;

namespace {

using IrsJpegTestKit::HostileOutcomes;

// A TIFF structure in either byte order: IFD0 at 8 with an inline Make, an
// EXIF IFD pointer and a link to IFD1 (Compression 6 and the thumbnail's
// offset and length), the EXIF IFD with an inline DateTimeOriginal.
struct Exif {
    bool big = true;
    uint32_t exifIfd = 0;  // 0: right after IFD1
    uint32_t ifd1 = 0;     // 0: right after IFD0
    uint32_t thumbOffset = 0, thumbLength = 0;
    std::string tail;  // bytes after the EXIF IFD

    std::string u16(unsigned v) const
    {
        return big ? std::string{char(v >> 8), char(v)} : std::string{char(v), char(v >> 8)};
    }
    std::string u32(uint32_t v) const
    {
        return big ? u16(v >> 16) + u16(v & 0xFFFF) : u16(v & 0xFFFF) + u16(v >> 16);
    }
    std::string entry(unsigned tag, unsigned type, uint32_t count, std::string const& v) const
    {
        return u16(tag) + u16(type) + u32(count) + v + std::string(4 - v.size(), '\0');
    }
    // The TIFF bytes; `exifAt` is where the EXIF IFD lies.
    std::string bytes(uint32_t* exifAt = nullptr) const
    {
        uint32_t const at1 = 8 + 2 + 2 * 12 + 4, atExif = at1 + 2 + 3 * 12 + 4;
        std::string const ifd0 = u16(2) + entry(271, 2, 3, std::string("Ab\0", 3)) +
                                 entry(34665, 4, 1, u32(exifIfd ? exifIfd : atExif)) + u32(ifd1 ? ifd1 : at1);
        std::string const d1 = u16(3) + entry(259, 3, 1, u16(6)) + entry(513, 4, 1, u32(thumbOffset)) +
                               entry(514, 4, 1, u32(thumbLength)) + u32(0);
        std::string const exif = u16(1) + entry(36867, 2, 3, std::string("d1\0", 3)) + u32(0);
        if (exifAt)
            *exifAt = atExif;
        return (big ? "MM" : "II") + u16(42) + u32(8) + ifd0 + d1 + exif + tail;
    }
};

std::string App1(std::string const& tiff)
{
    std::string const body = std::string("Exif\0\0", 6) + tiff;
    return "\xFF\xE1" + IgcFfPsKit::Be16(unsigned(body.size() + 2)) + body;
}

// An engine exception or nothing: both are defined outcomes here.
template <class F>
void Defined(F&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcAdopt(e);
    }
}

class JpegExifHostile : public IrsJpegScratch {
protected:
    // The stream with the APP1 segment right after its SOI, as cameras write.
    std::unique_ptr<IgcFfJpegDecompressor> Open(std::string const& app1, std::string const& after = "")
    {
        std::string const jpeg = Cjpeg("-quality 80", 48, 32);
        WriteAll(path("e.jpg"), jpeg.substr(0, 2) + app1 + after + jpeg.substr(2));
        return std::make_unique<IgcFfJpegDecompressor>(IgcFfFormatKit::OpenRead(path("e.jpg")),
                                                       IgcSmartPointer<IgcBag>(), 0, IgcXY(0, 0));
    }
    static std::string Text(IgcFfJpegDecompressor const& r, int key)
    {
        return r.bag()->get(key) ? r.bag()->getText(key) : std::string("(unset)");
    }
};

int const kMake = IGC_KEY_ID(IgcKey_JpegExifMake);
int const kOriginal = IGC_KEY_ID(IgcKey_JpegExifOriginalDateTime);

}  // namespace

TEST_F(JpegExifHostile, SoundBlockReadsInBothByteOrders)
{
    for (bool big : {true, false}) {
        Exif e;
        e.big = big;
        std::unique_ptr<IgcFfJpegDecompressor> r = Open(App1(e.bytes()));
        EXPECT_EQ("Ab", Text(*r, kMake)) << big;
        EXPECT_EQ("d1", Text(*r, kOriginal)) << big;
    }
}

// Thumbnail offsets whose file position does not fit an int, or that lie
// outside the block: no thumbnail, the metadata stays.
TEST_F(JpegExifHostile, ThumbnailOutsideTheBlockIsNotOffered)
{
    for (bool big : {true, false})
        for (uint32_t off : {0x7FFFFFF8u, 0x80000000u, 0xFFFFFFF0u, 5000u}) {
            SCOPED_TRACE(std::to_string(big) + " " + std::to_string(off));
            Exif e;
            e.big = big;
            e.thumbOffset = off;
            e.thumbLength = 100;
            std::unique_ptr<IgcFfJpegDecompressor> r = Open(App1(e.bytes()));
            EXPECT_EQ("Ab", Text(*r, kMake));
            EXPECT_FALSE(r->hasExifThumbnail());
            EXPECT_EQ(-1, r->offsetToExifThumbnail());
        }
}

// An EXIF IFD that lies behind the block (here in a comment segment that
// follows it) is not read: its dates would be taken from image data.
TEST_F(JpegExifHostile, ExifDirectoryOutsideTheBlockIsNotRead)
{
    for (bool big : {true, false}) {
        Exif e;
        e.big = big;
        uint32_t at = 0;
        std::string const tiff = e.bytes(&at);
        // The same directory again in a COM segment right after the APP1.
        std::string const dir = tiff.substr(at);
        std::string const com = "\xFF\xFE" + IgcFfPsKit::Be16(unsigned(dir.size() + 2)) + dir;
        e.exifIfd = uint32_t(tiff.size() + 4);
        std::unique_ptr<IgcFfJpegDecompressor> r = Open(App1(e.bytes()), com);
        EXPECT_EQ("Ab", Text(*r, kMake)) << big;
        EXPECT_EQ("(unset)", Text(*r, kOriginal)) << big;
    }
}

// Directories that point back: IFD1 at IFD0, the EXIF IFD at IFD0, both.
// The open ends; only the EXIF IFD at IFD0 keeps the first directory's make.
TEST_F(JpegExifHostile, DirectoriesThatPointBack)
{
    for (bool big : {true, false})
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::to_string(big) + " " + std::to_string(k));
            Exif e;
            e.big = big;
            if (k == 0)
                e.ifd1 = 8;
            if (k == 1)
                e.exifIfd = 8;
            if (k == 2)
                e.ifd1 = 8, e.exifIfd = 8;
            std::unique_ptr<IgcFfJpegDecompressor> r = Open(App1(e.bytes()));
            // A looped chain is a corrupt TIFF structure: all of it is lost.
            EXPECT_EQ(k == 1 ? "Ab" : "(unset)", Text(*r, kMake));
            EXPECT_EQ("(unset)", Text(*r, kOriginal));
            Defined([&] { r->thumbnailSize(IgcXY(8, 8)); });
            Defined([&] { r->thumbnailRas(IgcXY(8, 8), {}); });
        }
}

// A thumbnail inside the block whose JPEG data is broken: the request
// fails with an engine exception, not the open reader.
TEST_F(JpegExifHostile, BrokenThumbnailFailsTheRequestOnly)
{
    Exif e;
    uint32_t const at = uint32_t(e.bytes().size());
    e.tail = std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\xFF\xFF\xFF\xFF\x01\x01\x11\x00", 15) + std::string(40, 'z');
    e.thumbOffset = at;
    e.thumbLength = uint32_t(e.tail.size());
    std::unique_ptr<IgcFfJpegDecompressor> r = Open(App1(e.bytes()));
    ASSERT_TRUE(r->hasExifThumbnail());
    bool raised = false;
    try {
        r->exifThumbnailSize();
    } catch (IgcException* x) {
        raised = true;
        IgcAdopt(x);
    }
    EXPECT_TRUE(raised);
    r->stripSize(32);
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(48, 32)), r->readStripRas().rect());
}

// Mutated EXIF blocks and Photoshop thumbnail resources (a fixed seed, a
// bounded count): the open and the thumbnail requests end in results or
// engine exceptions.
TEST_F(JpegExifHostile, MutatedBlocksAndThumbnails)
{
    struct Lcg {
        uint32_t v;
        uint32_t next() { return v = v * 1664525u + 1013904223u; }
        uint32_t below(uint32_t n) { return (next() >> 8) % n; }
    } rng{55};
    Exif e;
    uint32_t const at = uint32_t(e.bytes().size());
    std::string const small = Cjpeg("-quality 50", 16, 12);
    e.tail = small;
    e.thumbOffset = at;
    e.thumbLength = uint32_t(small.size());
    std::string const exif = App1(e.bytes());
    int const row = (3 * 16 + 3) / 4 * 4;
    std::string const thumb = IgcFfPsKit::Be32(1) + IgcFfPsKit::Be32(16) + IgcFfPsKit::Be32(12) +
                              IgcFfPsKit::Be32(uint32_t(row)) + IgcFfPsKit::Be32(uint32_t(row * 12)) +
                              IgcFfPsKit::Be32(uint32_t(small.size())) + IgcFfPsKit::Be16(24) +
                              IgcFfPsKit::Be16(1) + small;
    std::string const body =
        std::string("Photoshop 3.0\0", 14) + IgcFfPsKit::Block(1036, "", thumb) + IgcFfPsKit::Block(1033, "", thumb);
    std::string const app13 = "\xFF\xED" + IgcFfPsKit::Be16(unsigned(body.size() + 2)) + body;
    // IGC_JPEG_FUZZ sets the count for a longer run by hand.
    int const count = std::getenv("IGC_JPEG_FUZZ") ? std::atoi(std::getenv("IGC_JPEG_FUZZ")) : 120;
    HostileOutcomes outcome;
    for (int n = 0; n < count; ++n) {
        std::string a = exif, b = app13;
        std::string& s = n % 2 ? b : a;
        // Header bytes and values first, where the offsets and counts lie.
        for (uint32_t k = 1 + rng.below(4); k; --k) {
            size_t const pos = 4 + rng.below(uint32_t(std::min<size_t>(s.size() - 4, 200)));
            s[pos] = rng.below(3) ? char(rng.next() >> 24) : char(0xFF);
        }
        SCOPED_TRACE(n);
        std::unique_ptr<IgcFfJpegDecompressor> r;
        // Without the APP1 the reader looks for the Photoshop thumbnails.
        outcome([&] { r = n % 2 ? Open("", b) : Open(a, b); });
        if (!r)
            continue;
        outcome([&] { r->thumbnailSize(IgcXY(4, 4)); });
        outcome([&] { r->thumbnailRas(IgcXY(4, 4), {}); });
        outcome([&] { r->exifThumbnailSize(); });
        outcome([&] { r->photoshopThumbnailSize(); });
    }
    // The mutations reach both ends.
    EXPECT_GT(outcome.done, 0);
    EXPECT_GT(outcome.refused, 0);
}

namespace {

// The peak resident memory, in kB, of a fresh process (this test program
// again, told by the environment to open the file and end) that opens the
// file with the JPEG reader.
char const* const OpenOnly = "IGC_EXIF_OPEN_ONLY";

long OpenPeakKb(std::string const& file)
{
    pid_t const pid = fork();
    if (pid == 0) {
        setenv(OpenOnly, file.c_str(), 1);
        execl("/proc/self/exe", "JpegFileTests",
              "--gtest_filter=JpegExifHostile.ADirectoryChainAfterTheImageCostsNoMemory", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage use{};
    if (pid < 0 || wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return use.ru_maxrss;
}

}  // namespace

// IFD0 links to a chain of 166 666 empty directories after the image's
// EOI, a megabyte of them: only the APP1 segment is read, so opening costs
// no more than for the same file whose megabyte after EOI is zeros.
TEST_F(JpegExifHostile, ADirectoryChainAfterTheImageCostsNoMemory)
{
    if (char const* const only = std::getenv(OpenOnly)) {
        IgcFfJpegDecompressor const r(IgcFfFormatKit::OpenRead(only), IgcSmartPointer<IgcBag>(), 0, IgcXY(0, 0));
        return;
    }
    std::string const jpeg = Cjpeg("-quality 80", 48, 32);
    int const dirs = 166666;
    auto file = [&](bool chain) {
        Exif e;
        uint32_t const size = uint32_t(App1(e.bytes()).size());
        // Positions count from the TIFF header, 12 bytes into the file.
        uint32_t const first = uint32_t(2 + size + jpeg.size() - 2) - 12;
        if (chain)
            e.ifd1 = first;
        std::string tail;
        tail.reserve(size_t(dirs) * 6);
        for (int i = 0; i < dirs; ++i)
            tail += chain ? e.u16(0) + e.u32(i + 1 < dirs ? first + 6 * uint32_t(i + 1) : 0) : std::string(6, '\0');
        std::string const bytes = jpeg.substr(0, 2) + App1(e.bytes()) + jpeg.substr(2) + tail;
        EXPECT_EQ(uint32_t(bytes.size() - tail.size()) - 12, first);
        std::string const name = path(chain ? "chain.jpg" : "plain.jpg");
        WriteAll(name, bytes);
        return name;
    };
    std::string const chain = file(true), plain = file(false);
    // Measured first: a child starts as a copy of this process, so this
    // process must not have opened anything large yet.
    long const without = OpenPeakKb(plain);
    long const withChain = OpenPeakKb(chain);
    ASSERT_GT(withChain, 0);
    ASSERT_GT(without, 0);
    RecordProperty("PeakKbWithChain", int(withChain));
    RecordProperty("PeakKbWithout", int(without));
    {
        // The chain's block still gives IFD0's make.
        std::unique_ptr<IgcFfJpegDecompressor> r = std::make_unique<IgcFfJpegDecompressor>(
            IgcFfFormatKit::OpenRead(chain), IgcSmartPointer<IgcBag>(), 0, IgcXY(0, 0));
        EXPECT_EQ("Ab", Text(*r, kMake));
        EXPECT_FALSE(r->hasExifThumbnail());
    }
    EXPECT_LT(withChain, 2 * without) << withChain << " kB against " << without << " kB";
}
