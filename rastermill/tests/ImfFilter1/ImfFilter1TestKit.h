#pragma once
// Helpers the per-pixel effect tests share on top of the operations' kit:
// the whole-image area, the colour map a node answers, an effect attached
// over a fixture, one index tile run directly, and PNM files for the outside
// tools.

#include "ImfOpTestKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "ImfCore/ImfTileAddr.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace ImfFilter1Test {

using namespace ImfOpTest;

inline IgcRectArea Whole(IgcXY dim) { return IgcRectArea(IgcRect(IgcXY(0, 0), dim)); }

// The colour map the node's properties answer (its own or inherited).
inline IrsRasConst ColorMapOf(ImfNode const& n)
{
    auto const* const map = n.props().bag()->getAs<IrsRas>(IGC_KEY_ID(IgcKey_ImageColorMap));
    return map != nullptr ? IrsRasConst(map->value) : IrsRasConst();
}

// An anchor over a copy of r, frozen.
inline ImfAnchor_SmallRas::Ptr FrozenAnchor(IrsRasConst const& r)
{
    ImfAnchor_SmallRas::Ptr const a = Anchor(r);
    a->freeze();
    return a;
}

// Runs op's tile (1, 0) of scale 1 directly over a's index samples and checks
// that they come back identical.
inline void ExpectIndexTileUnchanged(ImfNode& op, ImfAnchor_SmallRas& a)
{
    auto* const state = op.stateRef();
    IgcSmartPointer<ImfTile> const t(new ImfTile(ImfTileAddr(
        ImfTileAddrSpatial(1.0, IgcUnitSquare(1, 0), IgcXY(128, 128)), state, IrsPixelType(Irs::Index),
        ImfTileAddr::EncodingNone)));
    IrsRas bg = Copy(a.ras());
    bg.rect(t->rasRect());
    t->ras(bg);
    IgcWorkSupplierList none;
    state->tileRun(*t, none.begin(), none.end());
    EXPECT_TRUE(SameSamples(t->rasRaw(), a.ras(), t->rasRect()));
}

// An Index image (with the fixture's colour map) of dim: the node op
// attached to it gives its own RGB map, whose entry i is want(k, entry i of
// the predecessor's map) for each of red, green and blue, keeps the
// predecessor's map as it was, and leaves the index samples alone.
template <class Want>
void ExpectIndexedThroughMap(IgcSmartPointer<ImfNode> const& op, Want want)
{
    IgcXY const dim(140, 130);
    ImfAnchor_SmallRas::Ptr const a = FrozenAnchor(MakeFixture("Index", IgcRect(IgcXY(0, 0), dim)));
    IrsRas const before = Copy(ColorMapOf(*a));
    op->attach(a.get());
    IrsRasConst const own = ColorMapOf(*op);
    ASSERT_TRUE(own.hasBuf());
    EXPECT_NE(own.bufRawConst(), ColorMapOf(*a).bufRawConst());
    EXPECT_EQ(own.bufRawConst()->pixelType(), IrsPixelType(Irs::RGB));
    for (int i = 0; i < 256; ++i) {
        int const in[3] = {int(Sample(before, i, 0, 0)), int(Sample(before, i, 0, 1)), int(Sample(before, i, 0, 2))};
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ(Sample(own, i, 0, k), want(in, k)) << "entry " << i << " component " << k;
    }
    EXPECT_TRUE(SameSamples(ColorMapOf(*a), before));
    ExpectIndexTileUnchanged(*op, *a);
}

// ---- outside tools -------------------------------------------------------------------

inline int Shell(std::string const& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// A fresh folder under /tmp, removed with the object.
class TempDir {
public:
    TempDir()
    {
        char d[] = "/tmp/ImfFilter1XXXXXX";
        if (mkdtemp(d) == nullptr)
            ADD_FAILURE() << "no temporary folder";
        path_ = d;
    }
    ~TempDir() { Shell("rm -rf " + path_); }
    std::string file(char const* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A binary PGM (one component) or PPM (the first three) of the raster.
inline void WritePnm(IrsRasConst const& r, std::string const& path, int comps, int maxval)
{
    std::ofstream os(path, std::ios::binary);
    int const w = r.rect().width(), h = r.rect().height();
    os << (comps == 1 ? "P5\n" : "P6\n") << w << " " << h << "\n" << maxval << "\n";
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
            for (int k = 0; k < comps; ++k) {
                int const v = int(Sample(r, x, y, k));
                if (maxval > 255)
                    os.put(char(v >> 8));
                os.put(char(v & 255));
            }
}

// The samples of a binary or plain PNM, row by row.
inline std::vector<int> ReadPnm(std::string const& path, int& w, int& h)
{
    std::ifstream is(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    auto skip = [&] {
        while (is.peek() == '#' || std::isspace(is.peek())) {
            if (is.peek() == '#')
                is.ignore(1 << 20, '\n');
            else
                is.get();
        }
    };
    is >> magic;
    skip();
    is >> w;
    skip();
    is >> h;
    skip();
    is >> maxval;
    is.get();
    int const comps = magic == "P5" || magic == "P2" ? 1 : 3;
    std::vector<int> v(std::size_t(w) * h * comps);
    for (int& s : v) {
        if (magic == "P2" || magic == "P3") {
            is >> s;
        } else if (maxval > 255) {
            int const hi = is.get();
            s = hi * 256 + is.get();
        } else {
            s = is.get();
        }
    }
    if (!is)
        ADD_FAILURE() << path << " is short";
    return v;
}

// Whether every sample of ours (comps components) relates to the file's as
// ok(ours, theirs) says.
template <class Ok>
::testing::AssertionResult MatchesPnm(IrsRasConst const& ours, std::string const& path, int comps, Ok ok)
{
    int w = 0, h = 0;
    std::vector<int> const theirs = ReadPnm(path, w, h);
    if (w != ours.rect().width() || h != ours.rect().height())
        return ::testing::AssertionFailure() << path << " is " << w << "x" << h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < comps; ++k) {
                int const a = int(Sample(ours, x + ours.rect().mn().x, y + ours.rect().mn().y, k));
                int const b = theirs[(std::size_t(y) * w + x) * comps + k];
                if (!ok(a, b))
                    return ::testing::AssertionFailure()
                           << "pixel " << x << "," << y << " component " << k << ": ours " << a << ", theirs " << b;
            }
    return ::testing::AssertionSuccess();
}

}  // namespace ImfFilter1Test
