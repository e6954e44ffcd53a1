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

// The four calls of a host that edits, reads the current raster, zooms and
// reads its buffer, in every order, after edits that change the image's
// size. Each buffer must be the one a run without workers gives; the view
// takes the image's new size at the zoom, which at the file's own
// resolution keeps the scale: after a zoom that follows the edit the last
// buffer holds the current raster's pixels.
class BrmClientRepairWaitOrders : public BrmClientRepairWait {
protected:
    enum Call { Edit, Raster, Zoom, Data };

    struct Edit_ {
        char const* label;
        std::function<void(long)> call;
    };

    static std::vector<Edit_> Edits()
    {
        Brastomil::BoxBGColorModel white{};
        white.colorModel = 0;
        white.BGColor.rgbColor = {255, 255, 255};
        return {
            {"crop", [](long v) { Crop(v, 2, 3, 6, 10); }},
            {"crop, corners swapped", [](long v) { Crop(v, 6, 10, 2, 3); }},
            {"rotate 90", [white](long v) { Rotate(v, 90.0f, white); }},
            {"rotate 270", [white](long v) { Rotate(v, 270.0f, white); }},
            {"rotate -90", [white](long v) { Rotate(v, -90.0f, white); }},
        };
    }

    // 13 x 7 at 72 pixels per inch, every pixel its own.
    std::string file13x7()
    {
        return py("o.png",
                  "im = Image.new('RGB', (13, 7))\n"
                  "im.putdata([(x * 19, y * 36, (x * 7 + y * 13) % 256) for y in range(7) for x in range(13)])\n"
                  "im.save(P, dpi=(72, 72))\n");
    }

    // One fresh view through the calls in `order`, then a last GetImageData;
    // returns every buffer given, after checking the last one against the
    // current raster.
    std::vector<Shown> run(std::string const& file, Edit_ const& edit, std::vector<Call> const& order,
                           std::string const& where)
    {
        long& v = open(file);
        std::vector<Shown> got;
        auto data = [&] {
            Shown s;
            long depth = 0;
            auto const* d = static_cast<uint8_t const*>(GetImageData(s.width, s.height, depth, s.len, v));
            EXPECT_EQ(s.len, s.width * s.height * 3) << where;
            if (d != nullptr)
                s.bytes.assign(d, d + s.len);
            got.push_back(s);
        };
        for (Call c : order) {
            switch (c) {
            case Edit: edit.call(v); break;
            case Raster: CurrentRaster(v, 13 * 7 * 3); break;
            case Zoom: EXPECT_EQ(ApplyZoom(v, 72.0), 0) << where; break;
            case Data: data(); break;
            }
        }
        data();
        auto const at = [&](Call c) { return std::find(order.begin(), order.end(), c) - order.begin(); };
        if (at(Zoom) < at(Edit)) {
            DeleteView(v);
            return got;
        }
        Shown const& last = got.back();
        std::vector<uint8_t> const now = CurrentRaster(v, size_t(last.width * last.height * 3));
        std::vector<uint8_t> bgr(now.size());
        for (size_t i = 0; i + 2 < now.size(); i += 3)
            bgr[i] = now[i + 2], bgr[i + 1] = now[i + 1], bgr[i + 2] = now[i];
        EXPECT_EQ(last.bytes, bgr) << where << ": the last buffer is not the current raster";
        DeleteView(v);
        return got;
    }

    static std::string Text(std::vector<Call> const& order)
    {
        static char const* const names[] = {"edit", "GetCurrentRasterData", "ApplyZoom", "GetImageData"};
        std::string out;
        for (Call c : order)
            out += (out.empty() ? "" : ", ") + std::string(names[c]);
        return out;
    }
};

TEST_P(BrmClientRepairWaitOrders, EveryOrderOfEditRasterZoomAndImageDataGivesTheRepairedBuffer)
{
    std::string const file = file13x7();
    std::vector<Call> order{Edit, Raster, Zoom, Data};
    std::vector<std::vector<Call>> orders;
    do
        orders.push_back(order);
    while (std::next_permutation(order.begin(), order.end()));
    ASSERT_EQ(orders.size(), 24u);

    for (Edit_ const& e : Edits()) {
        for (std::vector<Call> const& o : orders) {
            std::string const where = std::string(e.label) + ": " + Text(o);
            IgcWork__::SchedulerSafe().numWorkers(0);
            std::vector<Shown> const alone = run(file, e, o, where + ", no workers");
            IgcWork__::SchedulerSafe().numWorkers(GetParam());
            std::vector<Shown> const got = run(file, e, o, where);
            EXPECT_EQ(got, alone) << where;
            if (HasFailure())
                return;
        }
    }
}

// The order that gave a buffer still of the old size, many rounds.
TEST_P(BrmClientRepairWaitOrders, EditRasterZoomImageDataManyRounds)
{
    std::string const file = file13x7();
    std::vector<Edit_> const edits = Edits();
    std::vector<Call> const order{Edit, Raster, Zoom, Data};
    IgcWork__::SchedulerSafe().numWorkers(0);
    std::vector<std::vector<Shown>> expected;
    for (Edit_ const& e : edits)
        expected.push_back(run(file, e, order, std::string(e.label) + ", no workers"));
    IgcWork__::SchedulerSafe().numWorkers(GetParam());
    int wrong = 0;
    for (int r = 0; r < 200 && wrong < 5; ++r) {
        size_t const i = size_t(r) % edits.size();
        std::string const where = "round " + std::to_string(r) + ", " + edits[i].label;
        if (run(file, edits[i], order, where) != expected[i]) {
            ++wrong;
            ADD_FAILURE() << where << ": not the buffer a run without workers gives";
        }
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Workers, BrmClientRepairWaitOrders, ::testing::Values(0, 8),
                         [](::testing::TestParamInfo<int> const& i) { return "Workers" + std::to_string(i.param); });

}  // namespace
