/*
 * Tests a reader that serves random-access reads from a movable window over a file. Most tests put
 * it over a fake file that logs its reads as offset and size, so they can tell bytes served from
 * the window from bytes fetched again; bufferPos() and valid() show where the window lies and how
 * much of it is filled. The fake's bytes follow from their position, which lets a test check that
 * data came from the right place. The last test repeats the check on a real BMP file.
 */
#include "IgcFf/IgcFfFileBuffered.h"

#include "IgcFfTestKit.h"

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcIoException.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using Read = IgcFfFakeFile::Read;

// The logged read sizes expected below depend on this window length of 1024. The base is the file
// offset that the reader treats as its position 0.
IgcSmartPointer<IgcFfFileBuffered__> Reader(IgcSmartPointer<IgcFfFakeFile> const& f, int base = 0)
{
    return IgcSmartPointer<IgcFfFileBuffered__>(new IgcFfFileBuffered__(f, base, 1024));
}

// The text of the engine exception f throws, "" when none.
template <class F>
std::string Thrown(F&& f)
{
    // The return value is built before hold is destroyed, so the text is copied while the
    // exception still exists.
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        return e->what();
    }
    return "";
}

TEST(IgcFfFileBuffered, ReadsEndingPastTheEndFailWithTheWindowUnchanged)
{
    auto f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(100), "hundred.bin");
    auto r = Reader(f);
    EXPECT_EQ(100, r->available());
    unsigned char buf[16];
    std::string const eof = "Unexpected end of file reading file hundred.bin";
    // The arguments are length, then position: 95 + 10 = 105 is past the 100 bytes of the file.
    // The buffer has room for 16, so only the file's end can be the reason for the refusal.
    EXPECT_EQ(eof, Thrown([&] { r->read(buf, 10, 95); }));
    // Position -1024 with no valid bytes is a window that holds nothing yet. The refused read must
    // come before any seek or fill.
    EXPECT_EQ(-1024, r->bufferPos());
    EXPECT_EQ(0, r->valid());
    EXPECT_TRUE(f->reads.empty());

    r->read(buf, 5, 95);
    EXPECT_EQ(95, r->bufferPos());
    EXPECT_EQ(5, r->valid());
    // The window starts at the requested position instead of a multiple of 1024, and it is cut to
    // the 5 bytes that remain.
    EXPECT_EQ((std::vector<Read>{{95, 5}}), f->reads);
    EXPECT_EQ((std::vector<unsigned char>{95, 96, 97, 98, 99}), std::vector<unsigned char>(buf, buf + 5));

    EXPECT_EQ(eof, Thrown([&] { r->read(buf, 10, 95); }));
    EXPECT_EQ(95, r->bufferPos());
    EXPECT_EQ(5, r->valid());
}

TEST(IgcFfFileBuffered, BadPositionsAndLengthsAreEndOfFile)
{
    auto f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(100));
    auto r = Reader(f);
    unsigned char buf[4];
    // {4, -3} would end at 1, inside the file, so the start needs its own check. {2, INT32_MAX}
    // and {INT32_MAX, 50} have sums that do not fit an int, so a plain position + length
    // comparison would not do.
    for (auto [length, position] : std::vector<std::pair<int, int>>{
             {1, -1}, {4, -3}, {-1, 10}, {2, INT32_MAX}, {INT32_MAX, 50}, {1, 100}}) {
        SCOPED_TRACE(testing::PrintToString(std::make_pair(length, position)));
        // The init-captures are needed because C++17 does not let a lambda capture structured
        // bindings by name.
        EXPECT_NE("", Thrown([&, length = length, position = position] { r->read(buf, length, position); }));
    }
    EXPECT_TRUE(f->reads.empty());
    // Zero bytes at the very end are fine.
    r->read(buf, 0, 100);
    EXPECT_EQ("", Thrown([&] { r->read(buf, 0, 0); }));
}

TEST(IgcFfFileBuffered, LongReadsAreServedWindowByWindow)
{
    auto f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(5000));
    auto r = Reader(f);
    std::vector<unsigned char> dst(3000);
    r->read(dst.data(), 3000, 0);
    // The third fill takes a full 1024 bytes although only 3000 - 2048 = 952 are still wanted; the
    // surplus serves the read at 2100 further down.
    EXPECT_EQ((std::vector<Read>{{0, 1024}, {1024, 1024}, {2048, 1024}}), f->reads);
    EXPECT_EQ(2048, r->bufferPos());
    // The pattern repeats after 251 bytes, which does not divide 1024, so bytes taken from a
    // neighbouring window would not match.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ((unsigned char)(i % 251), dst[size_t(i)]) << i;

    // Inside the window: no file access.
    unsigned char b[8];
    r->read(b, 8, 2100);
    EXPECT_EQ(3u, f->reads.size());
    EXPECT_EQ((unsigned char)(2100 % 251), b[0]);

    // Near the end the window is only as long as the file.
    r->read(b, 8, 4990);
    EXPECT_EQ((Read{4990, 10}), f->reads.back());
    EXPECT_EQ(10, r->valid());
}

TEST(IgcFfFileBuffered, TheWindowMovesBack)
{
    auto f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(5000));
    auto r = Reader(f);
    unsigned char b[4];
    r->read(b, 4, 2000);
    r->read(b, 4, 10);
    // Position 10 lies before the window, so it is filled again from 10 on; the old bytes from
    // 2000 are not kept.
    EXPECT_EQ((std::vector<Read>{{2000, 1024}, {10, 1024}}), f->reads);
    EXPECT_EQ(10, r->bufferPos());
    EXPECT_EQ(10, b[0]);
}

TEST(IgcFfFileBuffered, ACopyKeepsTheWindowAndReadsOnItsOwn)
{
    auto f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(5000));
    auto r = Reader(f);
    unsigned char b[4];
    r->read(b, 4, 2000);
    IgcSmartPointer<IgcFfFileBuffered__> c(new IgcFfFileBuffered__(*r));
    EXPECT_EQ(2000, c->bufferPos());
    EXPECT_EQ(1024, c->valid());
    c->read(b, 4, 2000);
    c->read(b, 4, 3000);
    // The copied window covers 2000 to 3023, so both reads of the copy are served without the file
    // and the log still holds the one read made through r.
    EXPECT_EQ(1u, f->reads.size());
    EXPECT_EQ((unsigned char)(3000 % 251), b[0]);
    c->read(b, 4, 0);
    EXPECT_EQ(2u, f->reads.size());
    // Moving the copy's window to 0 must leave the source's window where it was.
    EXPECT_EQ(2000, r->bufferPos());
}

TEST(IgcFfFileBuffered, ABaseOffsetShiftsEveryPosition)
{
    auto f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(1536));
    auto r = Reader(f, 512);
    EXPECT_EQ(1024, r->available());
    unsigned char b[2];
    r->read(b, 2, 0);
    // The log shows file offsets, base included, while read() and available() count from the base:
    // 1536 - 512 = 1024, so position 1024 is already the end.
    EXPECT_EQ((std::vector<Read>{{512, 1024}}), f->reads);
    EXPECT_EQ((unsigned char)(512 % 251), b[0]);
    EXPECT_NE("", Thrown([&] { r->read(b, 1, 1024); }));
}

TEST(IgcFfFileBuffered, SmallWindowsAndAnEmptyOne)
{
    auto f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(10));
    IgcSmartPointer<IgcFfFileBuffered__> r(new IgcFfFileBuffered__(f, 0, 3));
    unsigned char b[10];
    r->read(b, 10, 0);
    // A window smaller than the request is refilled until the request is met: 3 + 3 + 3 + 1 = 10
    // bytes.
    EXPECT_EQ((std::vector<Read>{{0, 3}, {3, 3}, {6, 3}, {9, 1}}), f->reads);
    EXPECT_EQ(9, b[9]);
    EXPECT_NE("", Thrown([&] { IgcSmartPointer<IgcFfFileBuffered__> z(new IgcFfFileBuffered__(f, 0, 0)); }));
}

TEST(IgcFfFileBuffered, AFailedFileReadLeavesNoStaleWindow)
{
    auto f = IgcFfFakeFile::Make(IgcFfFakeFile::Pattern(5000), "flaky.bin");
    auto r = Reader(f);
    unsigned char b[4];
    r->read(b, 4, 0);
    f->failNextRead = true;
    EXPECT_EQ("Failure in reading from file flaky.bin", Thrown([&] { r->read(b, 4, 2000); }));
    EXPECT_EQ(0, r->valid());
    // Nothing the failed read scribbled is served: the next read refills.
    r->read(b, 4, 2);
    // Position 2 was inside the first window, yet it needs a third file read: the failed fill
    // dropped the old window as well. The log counts the failed attempt too.
    EXPECT_EQ((std::vector<Read>{{0, 1024}, {2000, 1024}, {2, 1024}}), f->reads);
    EXPECT_EQ(2, b[0]);
}

// Over a real file made by an independent encoder: the BMP header's fields
// read through the window match the file's bytes and the image's size.
class IgcFfFileBufferedFile : public IgcFfScratch {};

TEST_F(IgcFfFileBufferedFile, ReadsABmpHeaderWrittenByPillow)
{
    std::string const path = IgcFfTestKit::Fixture(dir_, "ramp_40x12.bmp");
    std::string const bytes = IgcFfTestKit::ReadAll(path);
    // The file has to be longer than one window, or the read of the whole file below would not
    // cross a window border.
    ASSERT_GT(bytes.size(), 1024u);
    IgcSmartPointer<IgcFileRaw> file = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
    IgcSmartPointer<IgcFfFileBuffered__> r(new IgcFfFileBuffered__(file, 0, 1024));
    EXPECT_EQ(int(bytes.size()), r->available());
    // Puts four bytes together from the lowest up. The casts to uint32_t come before the shifts,
    // so a high byte moved by 24 cannot reach the sign bit of an int.
    auto le32 = [&](int at) {
        unsigned char b[4];
        r->read(b, 4, at);
        return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    };
    char magic[2];
    r->read(magic, 2, 0);
    EXPECT_EQ('B', magic[0]);
    EXPECT_EQ('M', magic[1]);
    // In a BMP header the file size is at offset 2, the width at 18 and the height at 22.
    EXPECT_EQ(bytes.size(), le32(2));
    EXPECT_EQ(40u, le32(18));
    EXPECT_EQ(12u, le32(22));
    // The whole file, window by window, equals what was written.
    std::string all(bytes.size(), '\0');
    r->read(all.data(), int(all.size()), 0);
    EXPECT_EQ(bytes, all);
    // ImageMagick agrees on the size.
    EXPECT_EQ("40x12", IgcFfTestKit::Tool("/usr/bin/identify-im6.q16", "-format %wx%h " + path));
}

}  // namespace
