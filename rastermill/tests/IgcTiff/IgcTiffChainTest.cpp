// The directory chain: indexing, SubIFDs, appending, flushing, loops.

#include "IgcTiffTestKit.h"

namespace {

using namespace IgcTiffTestKit;

// n chained grey images of widths 10, 11, ...; `subs` sub-IFDs under the first.
std::string Chain(bool big, int n, int subs = 0)
{
    TiffMaker t(big);
    // here() is read before pad(), so strip is the offset of the 64 bytes about to be added. Every
    // directory in the chain points at this one run, since these tests look at directories and not
    // at pixels.
    uint32_t const strip = t.here();
    t.pad(64);
    std::vector<uint32_t> subAt;
    // The sub-IFDs go in first because their offsets must be known when tag 330 is built. Their
    // widths count down from 5, so two of them are 5 and 4 wide, unlike any main image.
    for (int s = 0; s < subs; ++s)
        subAt.push_back(t.ifd(t.greyImage(5 - uint32_t(s), 1, strip)));
    std::vector<uint32_t> nextWords;
    for (int i = 0; i < n; ++i) {
        auto e = t.greyImage(10 + uint32_t(i), 2, strip);
        // Entries in a TIFF directory are sorted by tag. greyImage ends with StripByteCounts
        // (279), so pushing 330 at the back keeps the order.
        if (i == 0 && subs)
            e.push_back(t.longs(330, subAt));
        uint32_t const at = t.ifd(e);
        // The header names the first directory. Each later one is linked by patching the next word
        // of the directory before it, and the last next word stays as ifd() wrote it.
        if (i == 0)
            t.first(at);
        else
            t.patch32(nextWords.back(), at);
        nextWords.push_back(t.lastNextWord());
    }
    return t.bytes();
}

// Reads a 32-bit word in the file's byte order: 00 00 01 02 in a big-endian file and 02 01 00 00
// in a little-endian one both give 258. The uint8_t cast keeps bytes from 0x80 up from being
// sign-extended over the higher bits.
uint32_t Word(std::string const& s, size_t at, bool big)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(s[at + size_t(i)])) << (big ? 8 * (3 - i) : 8 * i);
    return v;
}

TEST(IgcTiffChain, IndexingPastTheEnds)
{
    for (bool big : {false, true}) {
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(Chain(big, 2), false), 0, false);
        EXPECT_EQ(2u, t->numDirs());
        EXPECT_EQ(11u, t->dir(1)->imageWidth_.get());
        // Index 2 is the first one past a chain of two. A second argument of 0 means the main
        // directory itself, so dir(0, 1) below asks for a sub-IFD that directory 0 does not have.
        EXPECT_EQ(nullptr, t->dir(2, 0));
        EXPECT_EQ(nullptr, t->dir(7));
        EXPECT_EQ(nullptr, t->dir(0, 1));
    }
}

TEST(IgcTiffChain, SubIFDsHangUnderTheirDirectoryAndAreNotCounted)
{
    for (bool big : {false, true}) {
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(Chain(big, 2, 2), false), 0, false);
        EXPECT_EQ(2u, t->numDirs());
        ASSERT_NE(nullptr, t->dir(0, 1));
        ASSERT_NE(nullptr, t->dir(0, 2));
        EXPECT_EQ(5u, t->dir(0, 1)->imageWidth_.get());
        EXPECT_EQ(4u, t->dir(0, 2)->imageWidth_.get());
        EXPECT_EQ(nullptr, t->dir(0, 3));
        EXPECT_EQ(nullptr, t->dir(1, 1));
        // Sub-IFDs are numbered from 1 in dir() but from 0 in the tag's array, so dir(0, 1)
        // belongs to subIFDs_[0].
        EXPECT_EQ(t->dir(0)->subIFDs_[0], t->dir(0, 1)->offset());
    }
}

TEST(IgcTiffChain, CreateAppendsUpToTheIndex)
{
    auto f = IgcTiffMemFile::Make(Chain(false, 1));
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
    // The file holds directory 0 only, so reaching index 3 appends three directories. The second
    // create(3) finds the index taken and hands back the same directory without growing the chain.
    IgcTiffDir* d = t->create(3);
    EXPECT_EQ(4u, t->numDirs());
    EXPECT_EQ(t->dir(3), d);
    EXPECT_EQ(d, t->create(3));
    EXPECT_EQ(4u, t->numDirs());
    // The stream flushes when it is destroyed, and a directory without its size fails that flush,
    // so the three new ones get a width and a length.
    for (unsigned i = 1; i < 4; ++i) {
        t->dir(i)->imageWidth_.set(i);
        t->dir(i)->imageLength_.set(1);
    }
}

TEST(IgcTiffChain, ReadOnlyFilesAppendNothing)
{
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(Chain(false, 1), false), 0, false);
    // On a file made read only (the false given to Make), both calls answer with null instead of
    // throwing, and the directory count stays as it was.
    EXPECT_EQ(nullptr, t->append());
    EXPECT_EQ(nullptr, t->create(2));
    EXPECT_EQ(1u, t->numDirs());
}

TEST(IgcTiffChain, AnUnchangedFlushWritesNothing)
{
    for (bool big : {false, true}) {
        auto f = IgcTiffMemFile::Make(Chain(big, 3, 1));
        std::string const before = f->bytes;
        {
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
            // Counting restarts after the open, so the first check sees the explicit flush alone.
            // The second, outside the block, also takes in the destructor's flush.
            f->resetCounts();
            t->flush();
            EXPECT_EQ(0, f->writes + f->appends);
        }
        EXPECT_EQ(0, f->writes + f->appends);
        EXPECT_EQ(before, f->bytes);
    }
}

// Opening a writeable file and closing it untouched leaves its bytes as
// they were, also where reading filled in a value (estimated byte counts)
// or let an incomplete directory through (lenient).
TEST(IgcTiffChain, AnUntouchedWriteableFileIsNotModified)
{
    struct Case {
        char const* name;
        std::vector<TiffMaker::Entry> (*entries)(TiffMaker const&, uint32_t strip);
        bool lenient;
    } const cases[] = {
        {"no StripByteCounts",
         [](TiffMaker const& t, uint32_t strip) {
             // The last entry of greyImage is StripByteCounts, so dropping the back one forces the
             // reader to estimate the counts.
             auto e = t.greyImage(10, 2, strip);
             e.pop_back();
             return e;
         },
         false},
        {"no ImageWidth, lenient",
         [](TiffMaker const& t, uint32_t strip) {
             // ImageWidth has the lowest tag of the entries and so stands first.
             auto e = t.greyImage(10, 2, strip);
             e.erase(e.begin());
             return e;
         },
         true},
    };
    for (bool big : {false, true}) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (big ? " MM" : " II"));
            TiffMaker m(big);
            uint32_t const strip = m.here();
            m.pad(64);
            m.first(m.ifd(c.entries(m, strip)));
            auto f = IgcTiffMemFile::Make(m.bytes());
            // Clears exceptions posted earlier, so that the Poll after the block can only find one
            // from this stream, its destructor included.
            IgcException::Flush();
            {
                IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, c.lenient);
                EXPECT_EQ("", Thrown([&] { t->flush(); }));
            }
            EXPECT_FALSE(IgcException::Poll());
            EXPECT_EQ(0, f->writes + f->appends);
            EXPECT_EQ(m.bytes(), f->bytes);
        }
    }
}

// A flush that fails at any one of its writes leaves a file that opens
// with its whole chain: the old one, or the new one once complete. The
// header is repointed last.
TEST(IgcTiffChain, AFlushFailingMidwayLeavesTheChainReadable)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        bool completed = false;
        // Each pass allows one more write than the last, until a flush gets through. The limit of
        // 100 only stops the loop if none ever does, and the check after the loop then fails.
        for (int left = 0; left < 100 && !completed; ++left) {
            SCOPED_TRACE(testing::Message() << left << " writes succeed");
            // Every pass needs a new file, because the flush of the pass before has already
            // changed its bytes.
            auto f = IgcTiffMemFile::Make(Chain(big, 3));
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
            t->dir(1)->software_.set("changed");
            f->writesLeft = left;
            completed = Thrown([&] { t->flush(); }).empty();
            // A count of -1 lifts the limit, so the later flush can finish the work.
            f->writesLeft = -1;
            IgcSmartPointer<IgcTiff> again;
            // The reopened stream gets a read-only copy of the bytes, so looking at the
            // half-written state cannot alter f.
            ASSERT_EQ("", Thrown([&] { again = IgcTiff::Create(IgcTiffMemFile::Make(f->bytes, false), 0, false); }));
            ASSERT_EQ(3u, again->numDirs());
            // The old and the new chain have the same widths 10, 11 and 12, so this holds
            // whichever one the header names. The changed tag is asked for only after a completed
            // flush.
            for (unsigned i = 0; i < 3; ++i)
                EXPECT_EQ(10 + i, again->dir(i)->imageWidth_.get());
            if (completed) {
                EXPECT_STREQ("changed", again->dir(1)->software_.get());
            }
            // Another flush (the destructor's) completes the change.
            ASSERT_EQ("", Thrown([&] { t->flush(); }));
            IgcSmartPointer<IgcTiff> last = IgcTiff::Create(IgcTiffMemFile::Make(f->bytes, false), 0, false);
            ASSERT_EQ(3u, last->numDirs());
            EXPECT_STREQ("changed", last->dir(1)->software_.get());
        }
        EXPECT_TRUE(completed);
    }
}

TEST(IgcTiffChain, OneChangeRewritesTheWholeChainAtTheEnd)
{
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        auto f = IgcTiffMemFile::Make(Chain(big, 3));
        size_t const oldEnd = f->bytes.size();
        {
            IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
            t->dir(1)->software_.set("changed");
            t->flush();
            // Only directory 1 was changed, yet all three offsets must lie at or past the old end:
            // the chain is written anew behind the old data. Bytes 4 to 7 of the header then have
            // to name the new first directory.
            for (unsigned i = 0; i < 3; ++i)
                EXPECT_GE(t->dir(i)->offset(), oldEnd);
            EXPECT_EQ(t->dir(0)->offset(), Word(f->bytes, 4, big));
        }
        IgcSmartPointer<IgcTiff> again = IgcTiff::Create(f, 0, false);
        ASSERT_EQ(3u, again->numDirs());
        EXPECT_STREQ("changed", again->dir(1)->software_.get());
        EXPECT_FALSE(again->dir(0)->software_.isSet());
        EXPECT_EQ(12u, again->dir(2)->imageWidth_.get());
    }
}

TEST(IgcTiffChain, AFailedFlushInTheDestructorIsPosted)
{
    IgcException::Flush();
    {
        IgcSmartPointer<IgcTiff> t = IgcTiff::Create(IgcTiffMemFile::Make(), 0, false);
        // Neither width nor length is set; the message expected below names the length. The flush
        // runs as the block ends, and its failure can be seen only through Poll, as nothing is
        // thrown to the caller.
        t->append()->software_.set("no size");
    }
    IgcSmartPointerConst<IgcException> e = IgcException::Poll();
    ASSERT_TRUE(e);
    EXPECT_STREQ("Missing required TIFF tag: Image Length", e->what());
}

TEST(IgcTiffChain, AFlushThatMustFailWritesNothing)
{
    auto f = IgcTiffMemFile::Make(Chain(false, 3));
    std::string const before = f->bytes;
    IgcSmartPointer<IgcTiff> t = IgcTiff::Create(f, 0, false);
    // Directory 0 has a valid change waiting while the appended one cannot be written. Since the
    // bytes must stay equal, the missing tag has to be found before the first write.
    t->dir(0)->software_.set("changed");
    t->append()->software_.set("no size");
    EXPECT_EQ("Missing required TIFF tag: Image Length", Thrown([&] { t->flush(); }));
    EXPECT_EQ(before, f->bytes);
    // Completes the appended directory, so that the destructor's flush does not fail too and post
    // an exception that a later test would find.
    t->dir(3)->imageWidth_.set(1);
    t->dir(3)->imageLength_.set(1);
}

TEST(IgcTiffChain, LoopsAndPositionsPastTheEnd)
{
    for (bool big : {false, true}) {
        TiffMaker t(big);
        uint32_t const strip = t.here();
        t.pad(8);
        uint32_t const a = t.ifd(t.greyImage(4, 2, strip));
        // lastNextWord() speaks of the newest directory, so a's position must be kept before b is
        // made.
        uint32_t const aNext = t.lastNextWord();
        uint32_t const b = t.ifd(t.greyImage(4, 2, strip));
        t.first(a);
        t.patch32(aNext, b);
        {
            // Each block patches its own copy of the chain a to b, where the last next word is
            // b's: back to a, to b itself, or far past the end of the file.
            TiffMaker loop = t;
            loop.patch32(loop.lastNextWord(), a);
            EXPECT_EQ("File is corrupt: /mem.tif",
                      Thrown([&] { IgcTiff::Create(IgcTiffMemFile::Make(loop.bytes(), false), 0, false); }));
        }
        {
            TiffMaker self = t;
            self.patch32(self.lastNextWord(), b);
            EXPECT_EQ("File is corrupt: /mem.tif",
                      Thrown([&] { IgcTiff::Create(IgcTiffMemFile::Make(self.bytes(), false), 0, false); }));
        }
        {
            TiffMaker past = t;
            past.patch32(past.lastNextWord(), 1000000);
            // Starts false, so that a Create that throws nothing fails the check. Running off the
            // file is told apart from a loop by the exception's type.
            bool eof = false;
            ThrownAs<IgcIoEx_Unexpected_EndOfFile>(
                [&] { IgcTiff::Create(IgcTiffMemFile::Make(past.bytes(), false), 0, false); }, &eof);
            EXPECT_TRUE(eof);
        }
    }
}


// Directories do not overlap in a file, so together they fit in it. A
// SubIFDs list naming each byte of one run of zeros (every one of them
// reads as an empty directory) asks for far more directories than the file
// could hold: the file is corrupt, and the walk ends before it has built
// them.
TEST(IgcTiffChain, DirectoriesThatCannotFitInTheFileAreRefused)
{
    for (bool big : {false, true}) {
        TiffMaker t(big);
        uint32_t const strip = t.here();
        t.pad(8);
        uint32_t const zeros = t.here();
        uint32_t const n = 4000;
        // An empty directory takes 6 bytes, a 2-byte count and a 4-byte next word. The last one
        // starts at byte 3999 of the run and ends at 4004, inside the 4006 bytes padded.
        t.pad(n + 6);
        std::vector<uint32_t> at;
        for (uint32_t i = 0; i < n; ++i)
            at.push_back(zeros + i);
        auto e = t.greyImage(4, 2, strip);
        e.push_back(t.longs(330, at));
        t.first(t.ifd(e));
        // The test only means something if the file is too small: 4000 directories need 24000
        // bytes, while this file has a little over 20000, 16000 of them the offset list.
        ASSERT_LT(t.bytes().size(), size_t(n) * 6);
        EXPECT_EQ("File is corrupt: /mem.tif",
                  Thrown([&] { IgcTiff::Create(IgcTiffMemFile::Make(t.bytes(), false), 0, true); }));
        // The same directories, each in bytes of its own, are read.
        TiffMaker own(big);
        uint32_t const s2 = own.here();
        own.pad(8);
        uint32_t const room = own.here();
        // With a stride of 6 the directories touch but do not overlap, so the same number fits.
        // Both opens are lenient, because an empty directory lacks the required tags.
        own.pad(size_t(n) * 6);
        std::vector<uint32_t> apart;
        for (uint32_t i = 0; i < n; ++i)
            apart.push_back(room + 6 * i);
        auto e2 = own.greyImage(4, 2, s2);
        e2.push_back(own.longs(330, apart));
        own.first(own.ifd(e2));
        IgcSmartPointer<IgcTiff> const ok = IgcTiff::Create(IgcTiffMemFile::Make(own.bytes(), false), 0, true);
        // Sub-IFDs count from 1, so index n is the last of the list.
        EXPECT_NE(nullptr, ok->dir(0, n));
    }
}

}  // namespace
