// The secondary pyramid file of a large image: which images get one, opening
// and building it through the anchor, refused files, the least-recently-used
// budget of temporary files, which tiles are written, and the stored layout
// as libtiff's tools read it.

#include "ImfFileStripKit.h"

#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFileSecondary.h"
#include "ImfFile/ImfFileTiff.h"

#include "Igc/IgcBagItem.h"
#include "IgcMath/IgcMathBagItems.h"
#include "ImfCore/ImfTile.h"
#include "Irs/IrsCreate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace ImfFileStripKit;
using IgcFfFormatKit::ExpectThrow;
using IgcFfFormatKit::OpenRead;

namespace {

// Counts the secondary-file answers it hears.
class Listener : public IgcReceiver {
public:
    void receive(IgcMessage const& msg) override
    {
        if (auto const* m = dynamic_cast<ImfMsg_CreateSecondaryDone const*>(&msg)) {
            ++done;
            node = m->node();
            failed = m->exception() != nullptr;
        } else {
            ++other;
        }
    }
    int done = 0;
    int other = 0;
    ImfNode* node = nullptr;
    bool failed = false;
};

class Ping : public IgcMessage {};

// The samples of a raster made the test's way: 8- or 16-bit, every sample
// its own value.
template <IgcDataTypeId D, class T>
void Fill(IrsRas const& r, int seed)
{
    IrsBuf const* b = r.bufRawConst();
    int const n = b->pixelType().numComps();
    IgcRect const s(r.rect().mn() + r.offset(), r.rect().mx() + r.offset());
    IrsTAccessR<D> a;
    a.access(b, s, s.mn());
    for (int y = 0; y < s.height(); ++y)
        for (int x = 0; x < s.width(); ++x)
            for (int k = 0; k < n; ++k)
                a.ptr()[y * a.incs().y + x * a.incs().x + k] = T((x * 7 + y * 3 + k * 50 + seed) & 0xff) * T(sizeof(T) == 2 ? 257 : 1);
    a.unaccess();
    r.buf()->setHasContents();
}

class ImfFileSecondaryTest : public FileTest {
protected:
    // A TIFF of the picture by ImageMagick, laid out by tiffcp in 128 x 128
    // tiles (one level).
    std::string picture(std::string const& name, int w, int h, std::string const& map = "rgb", int depth = 8)
    {
        int const n = map == "cmyk" ? 4 : 3;
        std::string const raw = path(name + ".raw"), base = path(name + ".base.tif"), out = path(name);
        Bytes px = Picture(w, h, n);
        if (depth == 16) {
            Bytes wide;
            for (uint8_t v : px) {
                wide.push_back(v);
                wide.push_back(v);
            }
            px = wide;
        }
        IgcFfTestKit::WriteAll(raw, std::string(px.begin(), px.end()));
        IgcFfTestKit::ImageMagick("-size " + std::to_string(w) + "x" + std::to_string(h) + " -depth " +
                                  std::to_string(depth) + " " + map + ":" + raw + " -compress none " + base);
        IgcFfTestKit::Tool("/usr/bin/tiffcp", "-c none -t -w 128 -l 128 " + base + " " + out);
        return out;
    }
    ImfAnchor_File::Ptr anchor(std::string const& file)
    {
        ImfFile::Ptr const f = ImfFileTiff::Open(OpenRead(file).get());
        return ImfAnchor_File::Create(f.get());
    }
    static IgcSmartPointer<IgcFileRaw> temp() { return IgcFileRaw::CreateTemp("iTmp_", 0); }

    // The tile of the anchor at (x, y) of scale s, of the anchor's type
    // unless another is named, with the secondary's tile size unless another
    // is named, filled with the seed's samples.
    static IgcSmartPointer<ImfTile> tile(ImfAnchor_File const* a, ImfFileSecondary const* sec, double s, int x, int y,
                                         int seed, IrsPixelType type = IrsPixelType(), IgcXY dim = IgcXY(0, 0))
    {
        IrsPixelType const t = type.id() == IrsPixelType().id() ? a->props().pixelType() : type;
        IgcXY const d = dim.x > 0 ? dim : sec->tileDim(s);
        ImfTileAddr const addr(ImfTileAddrSpatial(s, IgcUnitSquare(x, y), d), a, t, ImfTileAddr::EncodingNone);
        IgcSmartPointer<ImfTile> const tl = addr.findCreate();
        IrsRas const r = IrsCreateRaster(tl->rasSpec(), IgcSmartPointer<IgcAllocator>(), IgcXY(0, 0));
        if (t.depth() > 8)
            Fill<IgcDtBit16Id, uint16_t>(r, seed);
        else
            Fill<IgcDtBit8Id, uint8_t>(r, seed);
        tl->ras(r);
        return tl;
    }
    static int64_t length(ImfFileSecondary const* s) { return s->tiff()->fileRaw()->length(); }
};

// The directories tiffinfo lists, as (width, height).
std::vector<IgcXY> Directories(std::string const& file)
{
    std::string const info = IgcFfTestKit::TiffInfo(file);
    std::vector<IgcXY> out;
    std::string const w = "Image Width: ", l = " Image Length: ";
    for (size_t at = info.find(w); at != std::string::npos; at = info.find(w, at + 1)) {
        size_t const h = info.find(l, at);
        out.push_back(IgcXY(std::stoi(info.substr(at + w.size())), std::stoi(info.substr(h + l.size()))));
    }
    return out;
}

}  // namespace

// ---- association ---------------------------------------------------------------

TEST_F(ImfFileSecondaryTest, AnImageOfTheLargestTileAreaIsTooSmall)
{
    struct Case {
        int w, h;
        bool tooSmall;
    };
    // 307200 pixels fit in one tile of the largest area.
    Case const cases[] = {{640, 480, true}, {640, 481, false}, {481, 640, false}, {100, 100, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ImfAnchor_File::Ptr const a = anchor(picture("p" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".tif", c.w, c.h));
        EXPECT_EQ(c.tooSmall, a->tooSmallForSecondary());
        IgcSmartPointer<IgcFileRaw> raw = temp();
        a->associateSecondary(raw);
        EXPECT_EQ(c.tooSmall, !a->secondary());
        // Nothing is written for a small image.
        EXPECT_EQ(c.tooSmall, raw->length() == 0u);
        a->disassociateSecondary();
    }
}

TEST_F(ImfFileSecondaryTest, ASmallImageAnswersARequestAtOnceAndKeepsTheReceiver)
{
    ImfAnchor_File::Ptr const a = anchor(picture("small.tif", 200, 100));
    Listener l;
    std::string const named = path("small.sec.tif");
    a->createSecondaryFile(IgcFilePath(named.c_str()), nullptr, ImfTestPri(), &l);
    EXPECT_EQ(1, l.done);
    EXPECT_EQ(static_cast<ImfNode*>(a.get()), l.node);
    EXPECT_FALSE(l.failed);
    EXPECT_FALSE(a->secondary());
    // Still attached: the anchor's next message reaches it.
    a->send(Ping());
    EXPECT_EQ(1, l.other);
    a->detachReceiver(&l);

    // Without a receiver nothing at all happens.
    a->createSecondaryFile(IgcFilePath(named.c_str()), nullptr, ImfTestPri(), nullptr);
    EXPECT_FALSE(a->secondary());
    EXPECT_FALSE(std::filesystem::exists(named));
}

TEST_F(ImfFileSecondaryTest, ANamedFileIsEmptiedAndGetsThePyramidDownToOneTile)
{
    struct Case {
        int w, h;
    };
    Case const cases[] = {{1000, 700}, {1001, 513}, {257, 2000}};
    for (Case const& c : cases) {
        std::string const tag = std::to_string(c.w) + "x" + std::to_string(c.h);
        SCOPED_TRACE(tag);
        ImfAnchor_File::Ptr const a = anchor(picture(tag + ".tif", c.w, c.h));
        std::string const named = path(tag + ".sec.tif");
        IgcFfTestKit::WriteAll(named, std::string(5000, 'x'));
        a->createSecondaryFile(IgcFilePath(named.c_str()), nullptr, ImfTestPri(), nullptr);
        IgcSmartPointer<ImfFileSecondary> sec = a->secondary();
        ASSERT_TRUE(sec);
        EXPECT_TRUE(sec->cacheOnMake());
        EXPECT_EQ(0, ImfFileSecondary::Test_Files());
        EXPECT_FALSE(sec->hasScale(1.0));
        EXPECT_TRUE(sec->hasScale(0.5));
        EXPECT_EQ(IgcXY(128, 128), sec->tileDim(0.5));
        // Let go, so the TIFF's directories are written.
        a->cancelSecondaryFile();
        EXPECT_FALSE(a->secondary());
        sec = nullptr;
        std::vector<IgcXY> want;
        for (int k = 1;; ++k) {
            IgcXY const d((c.w + (1 << k) - 1) >> k, (c.h + (1 << k) - 1) >> k);
            want.push_back(d);
            if (d.x <= 128 && d.y <= 128)
                break;
        }
        EXPECT_EQ(want, Directories(named));
    }
}
