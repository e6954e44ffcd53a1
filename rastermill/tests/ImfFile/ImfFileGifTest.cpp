// The GIF image file: strips of a sequential decoder made independently
// runnable by kept decoder copies, on the scheduler's workers; the writer
// and the switch to reading the file it wrote. Oracles: netpbm's giftopnm
// and Pillow on files made by pamtogif or by our writer.

#include "ImfFileTestKit.h"

#include "ImfFile/ImfFileGif.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ImfFileTestKit;
using IgcFfTestKit::ReadAll;

TEST(ImfFileGifStrips, ThePlanOfWorkedValues)
{
    struct Case {
        // `constrained` is the strip height asked for, which the plan may raise. `whole` asks for
        // one strip over all rows, whatever that height is.
        int rows, constrained;
        bool whole;
        int height, count;
    };
    // Worked rows: 17 asked for becomes 18, so 37 rows take three strips (18 + 18 + 1). A height
    // of 4 is raised to 16, and 10 rows then fit in one strip. 17 rows at 16 need a second strip
    // for a single row. An image without rows has no strips, even when taken whole, though the cut
    // plan still reports a height of 16.
    Case const cases[] = {
        {40, 20, false, 20, 2}, {37, 17, false, 18, 3}, {10, 4, false, 16, 1},  {16, 16, false, 16, 1},
        {17, 16, false, 16, 2}, {37, 17, true, 37, 1},  {0, 16, false, 16, 0}, {0, 0, true, 0, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rows << " at " << c.constrained << (c.whole ? " whole" : ""));
        ImfFileStripPlan const p = ImfFileStripPlan::Make(c.rows, c.constrained, c.whole);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.count, c.count);
    }
}

// The fixture takes its input files and expected pixels from the netpbm tools, so a fault in the
// decoder under test cannot also slip into the values it is compared with.
class ImfFileGifTest : public IgcFfScratch {
protected:
    // The picture (or a noisy one, which compresses badly) as a GIF made by
    // pamtogif; its decode by giftopnm.
    std::string Made(IgcXY dim, std::string const& name, char const* options = "", bool noise = false)
    {
        Bytes rgb = Picture(dim);
        std::mt19937 rng(60);
        // Each channel takes one of six levels (0, 51, ... 255), so there are at most 216 colours.
        // That fits a GIF colour table of 256, and the noise survives the conversion without loss.
        // The fixed seed gives the same bytes on each run.
        if (noise)
            for (uint8_t& v : rgb)
                v = uint8_t(51 * (rng() % 6));
        WritePpm(path("pic.ppm"), dim, rgb);
        std::string const out = path(name);
        IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run("{ /usr/bin/pamtogif " + std::string(options) + " " +
                                                             path("pic.ppm") + " > " + out + "; }");
        // An ASSERT cannot stand in a function that returns a value, so a failing tool is only
        // recorded here and the caller goes on with the path.
        EXPECT_EQ(r.status, 0) << r.out;
        return out;
    }
    Bytes Decoded(std::string const& file) { return ToolPpm("giftopnm", file); }
    IgcSmartPointer<IgcFileRaw> Read(std::string const& name) { return ImfTestOpenRead(path(name)); }
    IgcSmartPointer<IgcFileRaw> Write(std::string const& name) { return IgcFfFormatKit::OpenWrite(path(name)); }
    // Strips of 26 rows for images 64 wide.
    static void Bands26()
    {
        // The limits are static settings, not arguments of a file, so the tests call this before
        // they open or create one. With 26 rows a strip, 78 rows make 3 strips, 100 make 4 (the
        // last of 22 rows) and 130 make 5.
        ImfCore::Test_TileDimMaxArea(2000);
        ImfCore::Test_TileDimPreferredArea(2000);
    }

    ImfFileTestModule m;
};

// ---- strips -------------------------------------------------------------------

TEST_F(ImfFileGifTest, FortyRowsAtAConstrainedTwentyAreTwoStrips)
{
    ImfCore::Test_TileDimMaxArea(2000);
    ImfCore::Test_TileDimPreferredArea(2100);  // bands of 20 rows of 100
    IgcXY const dim(100, 40);
    std::string const file = Made(dim, "forty.gif");
    ImfFileGif::Ptr const f = ImfFileGif::Open(Read("forty.gif").get());
    EXPECT_EQ(f->stripCount(), 2);
    EXPECT_EQ(f->tileDim(1.0), IgcXY(100, 20));
    // Asking at half scale does not halve the tile: the answer is the full-size strip again.
    EXPECT_EQ(f->tileDim(0.5), IgcXY(100, 20));
    ImfTestFileState::Ptr const s = ImfTestFileState::Create(f.get());
    EXPECT_EQ(ImfFileTestKit::ReadAll(*s, dim), Decoded(file));
    // Reading the whole image takes the main decoder through each of the two strips once.
    EXPECT_EQ(f->test_mainReads(), 2);
}

// Interlaced rows are stored in four passes over the whole height, so the top rows are complete
// only when the last pass has been read. No band of rows can be decoded without the rest, hence
// the single strip, although the limits set here would cut 100 plain rows into four.
TEST_F(ImfFileGifTest, AnInterlacedGifIsOneStripDecodedFromTheMainDecoderEachTime)
{
    Bands26();
    IgcXY const dim(64, 100);
    std::string const file = Made(dim, "inter.gif", "-interlace");
    Bytes const want = Decoded(file);
    // Checks the oracle first: the picture must come through pamtogif and giftopnm unchanged, or
    // the comparisons below would prove little.
    ASSERT_EQ(want, Picture(dim));
    ImfFileGif::Ptr const f = ImfFileGif::Open(Read("inter.gif").get());
    EXPECT_EQ(f->stripCount(), 1);
    EXPECT_EQ(f->tileDim(1.0), dim);
    ImfTestFileState::Ptr const s = ImfTestFileState::Create(f.get());
    IgcSmartPointer<ImfTile> t;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The second time after a purge: the decoder starts over.
        if (round == 2) {
            // `t` still refers to the tile from round 1. Unless its pixels are gone, the second
            // Compute could answer from them and no decoding would be tested.
            ASSERT_TRUE(UnwantedWithin(*t));
            ASSERT_TRUE(PurgedWithin(*t));
        }
        ASSERT_EQ(Compute(s->strip(0), &t), "");
        EXPECT_EQ(Rgb(t->ras()), want);
        // The count grows with each round: a lone strip is not rerun from a kept copy but costs a
        // full pass of the main decoder each time.
        EXPECT_EQ(f->test_mainReads(), round);
    }
    EXPECT_EQ(s->decoded(), (std::vector<int>{0, 0}));
    // Written interlaced: one strip too.
    IgcSmartPointer<IgcBag> const bag = CreateBag(dim, IrsPixelType(Irs::RGB));
    // The interlace flag in the bag must make the writer plan a single strip as well, since the
    // file it produces has the same pass order.
    bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoInterlace), true));
    ImfFileGif::Ptr const w = ImfFileGif::Create(Write("winter.gif").get(), bag.get());
    EXPECT_EQ(w->stripCount(), 1);
    EXPECT_EQ(w->tileDim(1.0), dim);
}

TEST_F(ImfFileGifTest, TheLastStripFirstRunsEveryEarlierStripOnceAndInOrder)
{
    Bands26();
    IgcXY const dim(64, 100);
    std::string const file = Made(dim, "four.gif");
    Bytes const want = Decoded(file);
    ImfFileGif::Ptr const f = ImfFileGif::Open(Read("four.gif").get());
    ASSERT_EQ(f->stripCount(), 4);
    ImfTestFileState::Ptr const s = ImfTestFileState::Create(f.get());
    IgcSmartPointer<ImfTile> t;
    ASSERT_EQ(Compute(s->strip(3), &t), "");
    // Strip 3 starts at row 3 * 26 = 78 and is cut at the image's 100 rows, so it has 22 rows
    // instead of 26.
    EXPECT_EQ(Rgb(t->ras()), Rows(want, 64, 78, 100));
    EXPECT_EQ(s->decoded(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(f->test_mainReads(), 4);
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(Compute(s->strip(k), &t), "");
        EXPECT_EQ(Rgb(t->ras()), Rows(want, 64, 26 * k, 26 * k + 26)) << k;
    }
    // The log has not grown: strips 0 to 2 were finished on the way to strip 3, and asking for
    // them afterwards decodes nothing again.
    EXPECT_EQ(s->decoded(), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(ImfFileGifTest, ReRunningAStripLeavesTheMainDecoderWhereItIs)
{
    Bands26();
    IgcXY const dim(64, 130);  // five strips
    std::string const file = Made(dim, "five.gif");
    Bytes const want = Decoded(file);
    ImfFileGif::Ptr const f = ImfFileGif::Open(Read("five.gif").get());
    ASSERT_EQ(f->stripCount(), 5);
    ImfTestFileState::Ptr const a = ImfTestFileState::Create(f.get());
    ASSERT_EQ(Compute(a->strip(2)), "");
    // Strips 0, 1 and 2 each moved the main decoder once, which leaves it at the start of strip 3.
    EXPECT_EQ(f->test_mainReads(), 3);

    // Strip 1 again after a purge, and in a state of its own.
    IgcSmartPointer<ImfTile> t;
    ASSERT_EQ(Compute(a->strip(1), &t), "");
    ASSERT_TRUE(UnwantedWithin(*t));
    ASSERT_TRUE(PurgedWithin(*t));
    ASSERT_EQ(Compute(a->strip(1), &t), "");
    EXPECT_EQ(Rgb(t->ras()), Rows(want, 64, 26, 52));
    // The rerun adds only strip 1 to the log. Strip 0 is not needed again, because the decoder
    // copy kept for strip 1 already stands at row 26.
    EXPECT_EQ(a->decoded(), (std::vector<int>{0, 1, 2, 1}));
    // A second state has tiles and a log of its own but shares the file, and with it the main
    // decoder and the kept copies.
    ImfTestFileState::Ptr const b = ImfTestFileState::Create(f.get());
    ASSERT_EQ(Compute(b->strip(1), &t), "");
    EXPECT_EQ(Rgb(t->ras()), Rows(want, 64, 26, 52));
    EXPECT_EQ(f->test_mainReads(), 3);  // both from copies
    // The main decoder still stands at strip 3.
    ASSERT_EQ(Compute(b->strip(4), &t), "");
    EXPECT_EQ(Rgb(t->ras()), Rows(want, 64, 104, 130));
    // Strips 0 and 2 never ran in this state: 1 came from its copy, then 3 and 4 from the main
    // decoder, which raises its count from 3 to 5.
    EXPECT_EQ(b->decoded(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(f->test_mainReads(), 5);
    ASSERT_EQ(Compute(b->strip(3), &t), "");
    EXPECT_EQ(Rgb(t->ras()), Rows(want, 64, 78, 104));
}

TEST_F(ImfFileGifTest, StripsAskedForAtOnceOnSeveralThreadsGiveTheirRows)
{
    Bands26();
    IgcXY const dim(64, 130);
    std::string const file = Made(dim, "race.gif", "", true);
    Bytes const want = Decoded(file);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        ImfFileGif::Ptr const f = ImfFileGif::Open(Read("race.gif").get());
        // Two states over one file, each walking every strip, and a third
        // asking for neighbouring strips: the same strips are asked for at
        // once by different tiles.
        ImfTestFileState::Ptr const s[3] = {ImfTestFileState::Create(f.get()), ImfTestFileState::Create(f.get()),
                                            ImfTestFileState::Create(f.get())};
        std::string failures[4];
        // Errors are gathered as text and checked after the joins, because SCOPED_TRACE covers
        // only the thread that declares it: a failure reported inside a walk would not name its
        // round. Each walk appends only to the string of its own index, so no lock is needed.
        auto walk = [&](int i, std::vector<int> strips) {
            for (int k : strips) {
                IgcSmartPointer<ImfTile> t;
                std::string const e = Compute(s[i]->strip(k), &t);
                // The tile is looked at only when Compute reported no error; a failed strip may
                // have no pixels to compare.
                if (!e.empty())
                    failures[i] += e + "; ";
                else if (Rgb(t->ras()) != Rows(want, 64, 26 * k, std::min(130, 26 * k + 26)))
                    failures[i] += "wrong rows in strip " + std::to_string(k) + "; ";
            }
        };
        // `n` runs through 0 to 3, three times each in 12 rounds. The third thread asks for strip
        // n + 1 before strip n, as in 4 then 3, so it wants a later strip while the others may
        // still be on earlier ones.
        int const n = round % 4;
        std::thread t0(walk, 0, std::vector<int>{0, 1, 2, 3, 4});
        std::thread t1(walk, 1, std::vector<int>{0, 1, 2, 3, 4});
        std::thread t2(walk, 2, std::vector<int>{n + 1, n});
        t0.join();
        t1.join();
        t2.join();
        for (std::string const& e : failures)
            EXPECT_EQ(e, "");
        // Each strip came from the main decoder once.
        EXPECT_EQ(f->test_mainReads(), 5);
    }
}

TEST_F(ImfFileGifTest, AFailedReadLeavesLaterStripsTheirRows)
{
    Bands26();
    IgcXY const dim(64, 78);  // three strips of badly compressed rows
    std::string const file = Made(dim, "fail.gif", "", true);
    Bytes const want = Decoded(file);
    IgcSmartPointer<IgcFfFakeFile> const fake = IgcFfFakeFile::Make(ReadAll(file), "fail.gif");
    // Strip 1 must still have bytes of its own to fetch. In a small file the reads for strip 0
    // could already have taken them in, and the failure set below would not strike where it is
    // meant to.
    ASSERT_GT(fake->bytes.size(), 3000u);
    ImfFileGif::Ptr const f = ImfFileGif::Open(fake.get());
    ASSERT_EQ(f->stripCount(), 3);
    ImfTestFileState::Ptr const s = ImfTestFileState::Create(f.get());
    ASSERT_EQ(Compute(s->strip(0)), "");
    // Set only after Open and strip 0 have done their reads, so the next read to fail belongs to
    // strip 1.
    fake->failNextRead = true;
    EXPECT_NE(Compute(s->strip(1)), "");
    EXPECT_FALSE(fake->failNextRead);  // the read did fail inside strip 1
    // A failed state fills its tiles from then on: later strips through a
    // new one. Strip 2 is reached through the main decoder.
    ImfTestFileState::Ptr const again = ImfTestFileState::Create(f.get());
    IgcSmartPointer<ImfTile> t;
    ASSERT_EQ(Compute(again->strip(2), &t), "");
    EXPECT_EQ(Rgb(t->ras()), Rows(want, 64, 52, 78));
    // The log holds strip 2 alone: the new state did not have to run strip 1 first, even though
    // that strip had failed in the other state.
    EXPECT_EQ(again->decoded(), std::vector<int>{2});
    // The failure must not have spoilt what strip 1 starts from: asked for after strip 2, it still
    // gives rows 26 to 52.
    ASSERT_EQ(Compute(again->strip(1), &t), "");
    EXPECT_EQ(Rgb(t->ras()), Rows(want, 64, 26, 52));
}

TEST_F(ImfFileGifTest, AFailedReadOfTheOnlyStripLeavesTheNextReadItsRows)
{
    IgcXY const dim(64, 78);  // one strip of badly compressed rows
    std::string const file = Made(dim, "one.gif", "", true);
    Bytes const want = Decoded(file);
    IgcSmartPointer<IgcFfFakeFile> const fake = IgcFfFakeFile::Make(ReadAll(file), "one.gif");
    ASSERT_GT(fake->bytes.size(), 3000u);
    ImfFileGif::Ptr const f = ImfFileGif::Open(fake.get());
    // No band limits are set in this test, so the 78 rows stay in one strip. That is the case with
    // no later strip and no earlier one to continue from.
    ASSERT_EQ(f->stripCount(), 1);
    ImfTestFileState::Ptr const s = ImfTestFileState::Create(f.get());
    // The flag goes up after Open, which would otherwise meet the failure while reading the
    // header.
    fake->failNextRead = true;
    EXPECT_NE(Compute(s->strip(0)), "");
    EXPECT_FALSE(fake->failNextRead);  // the read did fail inside the strip
    // Read again from the first row, not from where the failure left off.
    ImfTestFileState::Ptr const again = ImfTestFileState::Create(f.get());
    IgcSmartPointer<ImfTile> t;
    ASSERT_EQ(Compute(again->strip(0), &t), "");
    EXPECT_EQ(Rgb(t->ras()), want);
    // The failed attempt counts as a read of the main decoder too: one for the failure, one for
    // the fresh start.
    EXPECT_EQ(f->test_mainReads(), 2);
}

// ---- saving -----------------------------------------------------------------------

TEST_F(ImfFileGifTest, SaveNextHandsOutOneAddressOnlyWithNothingUnderWay)
{
    ImfFileGif::Ptr const f = ImfFileGif::Create(Write("n.gif").get(), CreateBag(IgcXY(9, 40), IrsPixelType(Irs::RGB)).get());
    // `runs` is the number of saves already under way. GIF pixels form one compressed stream that
    // has to be written from the top down, so a second strip may not be handed out while any save
    // is unfinished.
    for (int runs : {0, 1, 2}) {
        SCOPED_TRACE(runs);
        ImfTileAddrSpatialHashList batch, remaining;
        for (IgcUnitSquare const p : {IgcUnitSquare(0, 0), IgcUnitSquare(1, 0), IgcUnitSquare(0, 1)})
            remaining.push_(ImfTAS_HL_Key(ImfTileAddrSpatial(1.0, p, IgcXY(9, 16))));
        f->saveNext(batch, remaining, runs);
        // An empty batch is the answer for 1 and for 2. The addresses still waiting are no reason
        // to hand one out early.
        EXPECT_EQ(batch.count(), runs == 0 ? 1 : 0);
        if (runs == 0) {
            EXPECT_EQ(batch.first()->xy(), IgcUnitSquare(0, 0));
        }
    }
}

TEST_F(ImfFileGifTest, AGifIsNeverSavedOnto)
{
    Made(IgcXY(9, 20), "o.gif");
    // Both kinds of file are tried, one opened for reading and one being written, and both must
    // refuse with the same message.
    ImfFile::Ptr const files[] = {
        ImfFileGif::Open(Read("o.gif").get()),
        ImfFileGif::Create(Write("c.gif").get(), CreateBag(IgcXY(9, 20), IrsPixelType(Irs::RGB)).get())};
    for (ImfFile::Ptr const& f : files)
        EXPECT_EQ(ImfTestRaises<IgcEx_Unsupported>([&] { f->setWriteable(); }), "Unsupported: Save onto existing GIF file");
}

TEST_F(ImfFileGifTest, AfterFinishingTheFileReadsWhatItWrote)
{
    Bands26();
    IgcXY const dim(64, 100);
    Bytes const picture = Picture(dim);
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace);
        IgcSmartPointer<IgcBag> const bag = CreateBag(dim, IrsPixelType(Irs::RGB));
        bag->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoInterlace), interlace));
        // A file of its own: tiles of the first round may still hold theirs.
        std::string const name = interlace ? "wi.gif" : "w.gif";
        IgcSmartPointer<IgcFileRaw> const raw = Write(name);
        ImfFileGif::Ptr const f = ImfFileGif::Create(raw.get(), bag.get());
        // A bare pointer, used below only to compare addresses and never followed, since the
        // writer's bag may be gone once the file has switched to reading.
        IgcBag const* const writerBag = f->props().get();
        IrsRasConst const writerMap = f->colorMapRas();
        ImfTestLeafPtr const source = PictureLeaf(dim, *f);
        // Save returns the strips in the order they were written. Nothing else in this test
        // finishes the file: by the time Save returns, it must already have become a reader.
        EXPECT_EQ(Save(*source, *f), interlace ? std::vector<int>{0} : (std::vector<int>{0, 1, 2, 3}));

        // Answers from the new decoder: its own bag, an equal colour map, the
        // same open file.
        IgcSmartPointerConst<IgcBag> const props = f->props();
        EXPECT_NE(props.get(), writerBag);
        EXPECT_NE(props->get(IGC_KEY_ID(IgcKey_GifIsInterlaced)), nullptr);
        EXPECT_EQ(f->format(), ImfFile::FF_Gif);
        EXPECT_EQ(IgcFfFormatKit::Samples(f->colorMapRas()), IgcFfFormatKit::Samples(writerMap));
        // Equal samples in a different buffer show that the map was read back from the finished
        // file, not carried over from the writer.
        EXPECT_NE(f->colorMapRas().bufConst().get(), writerMap.bufConst().get());
        EXPECT_EQ(f->fileRaw().get(), raw.get());
        EXPECT_EQ(f->stripCount(), interlace ? 1 : 4);

        std::string const file = path(name);
        // Two unrelated decoders must agree with the source picture before the file's own reader
        // is tried, so a writer and reader that share a mistake cannot pass together.
        EXPECT_EQ(Decoded(file), picture);
        EXPECT_EQ(IgcFfFormatKit::PillowRgb(file), picture);
        ImfTestFileState::Ptr const s = ImfTestFileState::Create(f.get());
        EXPECT_EQ(ImfFileTestKit::ReadAll(*s, dim), picture);
    }
}

TEST_F(ImfFileGifTest, AFinishThatFailsHalfWayLeavesAFileThatSaysSo)
{
    IgcXY const dim(9, 20);
    // Writes to the fake file are dropped: the finished file cannot be read.
    IgcSmartPointer<IgcFfFakeFile> const fake = IgcFfFakeFile::Make("", "lost.gif");
    ImfFileGif::Ptr const f = ImfFileGif::Create(fake.get(), CreateBag(dim, IrsPixelType(Irs::RGB)).get());
    // ImfTestRaises returns the message of the exception, or "no exception" when none came, so
    // this asks only that finishing fails, not how.
    EXPECT_NE(ImfTestRaises<IgcException>([&] { f->writeFinalize(); }), "no exception");
    // With neither a writer nor a reader left, properties, a second finish and further writing
    // must each raise a logic error that names the file.
    for (auto const& call : std::vector<std::function<void()>>{
             [&] { f->props(); },
             [&] { f->writeFinalize(); },
             [&] { f->tileWrite__(IgcFfFormatKit::Raster(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(1, 1)), {0, 0, 0})); },
         })
        EXPECT_NE(ImfTestRaises<IgcEx_LogicError>(call).find("lost.gif"), std::string::npos);
    ImfTestFileState::Ptr const s = ImfTestFileState::Create(f.get());
    // Here the error does not escape as an exception: it comes back as the message of the strip's
    // tile.
    EXPECT_NE(Compute(s->strip(0)).find("lost.gif"), std::string::npos);
    // These queries do not raise in the failed state but give empty answers: no colour map, no
    // file, no alpha.
    EXPECT_FALSE(f->colorMapRas().hasBuf());
    EXPECT_TRUE(f->fileRaw().isNull());
    EXPECT_FALSE(f->hasAlpha());
}

}  // namespace
