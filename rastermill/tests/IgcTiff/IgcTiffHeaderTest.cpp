// The header: the byte-order mark and its consequences, empty and short
// files, the first-directory position, the base offset and the quick test.

#include "IgcTiffTestKit.h"

namespace {

using namespace IgcTiffTestKit;

// Writes each byte as two hexadecimal digits and a space. The last byte gets its space too, so an
// expected string such as "49 49 " has to end in one.
std::string Hex(std::string const& s)
{
    std::string out;
    // Two digits, the space and the terminator fill the four bytes exactly.
    char b[4];
    // Taking the bytes as unsigned keeps 0x80 and above from being sign-extended, which would
    // print FFFFFF80 and be cut off by the small buffer.
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02X ", c);
        out += b;
    }
    return out;
}

// A one-directory stream in the given order.
std::string OneImage(bool big, std::string prefix = {})
{
    // The prefix stands in front of the TIFF header. Positions taken from here() do not count it,
    // which is why the base offset test finds the strip at 8 whatever the prefix.
    TiffMaker t(big, std::move(prefix));
    uint32_t const strip = t.here();
    // Room for the pixels: 4 x 2 samples of one byte, placed straight after the 8-byte header.
    t.pad(4 * 2);
    t.first(t.ifd(t.greyImage(4, 2, strip)));
    return t.bytes();
}

TEST(IgcTiffHeader, NewFileStartsWithTheHostOrderOrTheTestSwitch)
{
    struct Case {
        bool big;
        char const* bytes;
    } const cases[] = {{false, "49 49 2A 00 00 00 00 00 "}, {true, "4D 4D 00 2A 00 00 00 00 "}};
    for (auto const& c : cases) {
        // Has to come before Create, since Create is what writes the header compared below. The
        // last four bytes are the first-directory position, 0 while there is no directory.
        ByteOrder order(c.big);
        auto f = IgcTiffMemFile::Make();
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
        EXPECT_EQ(c.bytes, Hex(f->bytes));
        // The two questions differ: isByteSwapped() tells whether the file's order is foreign to
        // the host, while isBigEndian() stays false on this little-endian host even for an MM
        // file.
        EXPECT_EQ(c.big, t->isByteSwapped());
        EXPECT_FALSE(t->isBigEndian());
        EXPECT_EQ(1, t->nativeFillOrder());
        EXPECT_EQ(0u, t->numDirs());
    }
}

TEST(IgcTiffHeader, OnlyMMFilesAreSwappedOnThisHost)
{
    for (bool big : {false, true}) {
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(OneImage(big), false), 0, false);
        EXPECT_EQ(big, t->isByteSwapped());
        // An assertion rather than an expectation, because the next lines use dir(0).
        ASSERT_EQ(1u, t->numDirs());
        EXPECT_EQ(4u, t->dir(0)->imageWidth_.get());
        EXPECT_EQ(2u, t->dir(0)->imageLength_.get());
    }
}

TEST(IgcTiffHeader, AFileOfBasePlusEightBytesIsEmpty)
{
    // A whole valid header, but not longer than 8 bytes: treated as empty.
    std::string const header = std::string("II") + '\x2A' + '\0' + std::string("\x08\0\0\0", 4);
    // With a base offset of 16 the file is 24 bytes long, exactly base plus 8, so it still counts
    // as empty.
    std::string const prefix(16, 'x');
    {
        auto f = IgcTiffMemFile::Make(prefix + header, true);
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 16, false);
        // Opened for writing, the empty stream gets a new header: the first position changes from
        // 8 to 0 and the 16 bytes before the base stay as they were. The explicit length 8 is
        // needed because the literal contains null bytes.
        EXPECT_EQ(prefix + std::string("II\x2A\0\0\0\0\0", 8), f->bytes);
    }
    // A read-only file cannot be given a new header, so the same 24 bytes are refused, as is a
    // file of no bytes at all.
    auto ro = IgcTiffMemFile::Make(prefix + header, false, "/ro.tif");
    EXPECT_EQ("File is not TIFF format: /ro.tif", Thrown([&] { IgcTiff::Create(ro, 16, false); }));
    EXPECT_EQ("File is not TIFF format: /ro.tif",
              Thrown([&] { IgcTiff::Create(IgcTiffMemFile::Make({}, false, "/ro.tif"), 0, false); }));
}

TEST(IgcTiffHeader, BadMarksVersionsAndFirstPositions)
{
    // A little-endian stream, so s[2] is the low byte of the version and bytes 4 to 7 are the
    // first-directory position. Each case spoils its own copy.
    std::string good = OneImage(false);
    struct Case {
        char const* name;
        std::function<void(std::string&)> spoil;
        char const* text;
    } const cases[] = {
        {"mark", [](std::string& s) { s[0] = 'X'; }, "File is not TIFF format: /c.tif"},
        {"mixed mark", [](std::string& s) { s[1] = 'M'; }, "File is not TIFF format: /c.tif"},
        {"version 43", [](std::string& s) { s[2] = 43; }, "File is not TIFF format: /c.tif"},
        {"big TIFF", [](std::string& s) { s[2] = 43, s[4] = 8; }, "File is not TIFF format: /c.tif"},
        {"first 0", [](std::string& s) { s.replace(4, 4, std::string(4, '\0')); }, "File is corrupt: /c.tif"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string s = good;
        c.spoil(s);
        // Write access must not change the answer: a bad file longer than eight bytes is refused,
        // not taken for a new one and overwritten with a fresh header.
        for (bool writeable : {false, true})
            EXPECT_EQ(c.text, Thrown([&] { IgcTiff::Create(IgcTiffMemFile::Make(s, writeable, "/c.tif"), 0, false); }));
    }
}

TEST(IgcTiffHeader, AFailedHeaderReadOfALongerFilePassesOnAndWritesNothing)
{
    auto f = IgcTiffMemFile::Make(OneImage(false), true);
    std::string const before = f->bytes;
    f->failReads = true;
    bool isRead = false;
    // A failed read must not be mistaken for an empty file. On this writeable file that would put
    // a new header over the old one, so the bytes and the write counts are checked as well.
    auto e = ThrownAs<IgcIoEx_ReadFailure>([&] { IgcTiff::Create(f, 0, false); }, &isRead);
    EXPECT_TRUE(isRead) << (e ? e->what() : "nothing thrown");
    EXPECT_EQ(before, f->bytes);
    EXPECT_EQ(0, f->writes + f->appends);
}

TEST(IgcTiffHeader, StreamsAtABaseOffset)
{
    for (bool big : {false, true}) {
        std::string const prefix = "EMBEDDING DATA";
        auto f = IgcTiffMemFile::Make(OneImage(big, prefix), true);
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, long(prefix.size()), false);
        ASSERT_EQ(1u, t->numDirs());
        EXPECT_EQ(4u, t->dir(0)->imageWidth_.get());
        // Positions are relative: the strip sits 8 bytes into the stream.
        EXPECT_EQ(8u, t->dir(0)->stripOffsets_[0]);
        // An append lands at an even position of the stream, not the file.
        f->bytes += 'p';
        // The position returned is relative to the base, so the prefix length is added to find the
        // bytes in the file.
        uint32_t const at = t->appendFile("ab", 2, 2);
        EXPECT_EQ(0u, at % 2);
        EXPECT_EQ("ab", f->bytes.substr(prefix.size() + at, 2));
    }
}

TEST(IgcTiffHeader, QuickFormatTestReadsAbsolutePositionZero)
{
    EXPECT_TRUE(IgcTiff::QuickFormatTest(IgcTiffMemFile::Make(OneImage(false))));
    EXPECT_TRUE(IgcTiff::QuickFormatTest(IgcTiffMemFile::Make(OneImage(true))));
    // The prefix moves the TIFF header to position 4, and the quick test takes no base offset with
    // which to find it there.
    EXPECT_FALSE(IgcTiff::QuickFormatTest(IgcTiffMemFile::Make(OneImage(false, "%!PS"))));
    // A byte-order mark alone, with no version after it, is not enough.
    EXPECT_FALSE(IgcTiff::QuickFormatTest(IgcTiffMemFile::Make("MM")));
}

}  // namespace
