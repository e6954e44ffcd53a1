// GetImageData waits until the view is repaired, also with worker threads
// racing the host's thread: after edits that change the image's size and
// after a zoom, many rounds give the bytes a run without workers gives.

#include "BrmClientViewKit.h"

#include "IgcWork/IgcWork__.h"
#include "ImfCore/ImfImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

class BrmClientRepairWait : public BrmClientViewTest {
protected:
    struct Shown {
        long width = 0, height = 0, len = 0;
        std::vector<uint8_t> bytes;
        bool operator==(Shown const&) const = default;
    };

    // A fresh view, the call, optionally the current raster first, then
    // the host's buffer.
    Shown round(std::string const& file, std::function<void(long)> const& call, bool rasterFirst)
    {
        long& v = open(file);
        call(v);
        if (rasterFirst) {
            IgcXY const d = Doc(v)->image()->node()->props().dim();
            std::vector<uint8_t> block(size_t(d.x) * size_t(d.y) * 16 + 16);
            GetCurrentRasterData(v, block.data());
        }
        Shown s;
        long depth = 0;
        auto const* d = static_cast<uint8_t const*>(GetImageData(s.width, s.height, depth, s.len, v));
        if (d != nullptr)
            s.bytes.assign(d, d + s.len);
        DeleteView(v);
        return s;
    }
};

TEST_P(BrmClientRepairWait, GetImageDataAfterSizeChangingEditsAndZoomsWaitsForTheRepair)
{
    Brastomil::BoxBGColorModel white{};
    white.colorModel = 0;
    white.BGColor.rgbColor = {255, 255, 255};
    struct Case {
        char const* label;
        std::function<void(long)> call;
    } const cases[] = {
        {"crop", [](long v) { Crop(v, 5, 7, 41, 53); }},
        {"rotate", [white](long v) { Rotate(v, 30.0f, white); }},
        {"resolution", [](long v) { ApplyResolution(v, 150.0); }},
        {"zoom", [](long v) { ApplyZoom(v, 150.0); }},
        {"crop then zoom",
         [](long v) {
             Crop(v, 3, 2, 60, 77);
             ApplyZoom(v, 100.0);
         }},
    };
    std::string const file = py("p.tif",
                                "im = Image.new('RGB', (96, 64))\n"
                                "im.putdata([((x * 29) % 256, (y * 37 + x * 5) % 256, (x * y * 11 + 40) % 256)"
                                " for y in range(64) for x in range(96)])\n"
                                "im.save(P, dpi=(300, 300))\n");

    // Without workers the host's thread computes everything it waits for.
    IgcWork__::SchedulerSafe().numWorkers(0);
    std::vector<Shown> expected;
    for (Case const& c : cases) {
        expected.push_back(round(file, c.call, false));
        ASSERT_FALSE(expected.back().bytes.empty()) << c.label;
        ASSERT_EQ(round(file, c.call, true), expected.back()) << c.label;
    }

    IgcWork__::SchedulerSafe().numWorkers(GetParam());
    int wrong = 0;
    for (int r = 0; r < 200; ++r) {
        size_t const i = size_t(r) % std::size(cases);
        bool const rasterFirst = (r / std::size(cases)) % 2 == 1;
        Shown const got = round(file, cases[i].call, rasterFirst);
        if (!(got == expected[i])) {
            ++wrong;
            ADD_FAILURE() << "round " << r << ", " << cases[i].label << (rasterFirst ? ", raster first" : "")
                          << ": " << got.width << " x " << got.height << ", " << got.len << " bytes";
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Workers, BrmClientRepairWait, ::testing::Values(8),
                         [](::testing::TestParamInfo<int> const& i) { return "Workers" + std::to_string(i.param); });

}  // namespace
