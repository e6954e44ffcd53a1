#pragma once
// What the image-file tests share: the module up for a test, a small image
// state of our own that runs an image file's tiles on the scheduler (the
// file anchor does this in the engine), a save-like writer that hands a
// source image's strips to a created file in the order the file's saveNext_
// releases them, a test picture and reference decodes by outside tools.

#include "../IgcFf/IgcFfFormatKit.h"
#include "../ImfCore/ImfEndToEndKit.h"
#include "../ImfCore/ImfStateTestKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcIoException.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcWork/IgcWaiter.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileModule.h"
#include "Irs/IrsBufSolid.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The image-file module up for one test, with `workers` worker threads (0:
// the default count); the tile settings and the worker count put back
// afterwards, so that a test run after one that set a single worker does not
// inherit it.
struct ImfFileTestModule {
    explicit ImfFileTestModule(int workers = 0)
        : workersBefore(IgcWork__::SchedulerSafe().numWorkers())
    {
        if (workers > 0)
            IgcWork__::SchedulerSafe().numWorkers(workers);
        ImfFile_Grab();
    }
    ~ImfFileTestModule()
    {
        ImfTestPurgeAll();
        ImfCore::Test_TileDimMaxArea(307200);
        ImfCore::Test_TileDimPreferredArea(307200);
        ImfCore::Test_DefaultTileDim(IgcXY(128, 128));
        if (workersBefore > 0 && IgcWork__::SchedulerSafe().numWorkers() != workersBefore)
            IgcWork__::SchedulerSafe().numWorkers(workersBefore);
        ImfFile_Drop();
    }
    int const workersBefore;
};

// An anchor state over an image file: its image is the file's, its tiles are
// the file's tiles and run through the file's tileRun_, on worker threads.
// Every run is logged with its strip and whether it left the tile a raster.
class ImfTestFileState : public ImfLeafNode {
public:
    using Ptr = IgcSmartPointer<ImfTestFileState>;

    struct Run {
        int strip;
        bool decoded;
        bool operator==(Run const&) const = default;
    };

    static Ptr Create(ImfFile* file)
    {
        Ptr p(new ImfTestFileState(file));
        IgcRect const r = file->rect(1.0);
        ImfTestSetImage(*p, r.mx() - r.mn(), file->pixelType());
        p->freeze();
        return p;
    }

    int tileRun(ImfTile& tile, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        int const r = file_->tileRun_(tile, b, e);
        std::lock_guard<std::mutex> hold(m_);
        runs_.push_back({tile.xy().y, tile.hasRas()});
        return r;
    }
    IgcSmartPointer<ImfTile> tileCreate_(ImfTileAddr const& a) override { return file_->tileCreate_(a); }
    IgcXY tileDim_(double scale) const override { return file_->tileDim(scale); }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    std::vector<Run> runs() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return runs_;
    }
    // The strips whose runs decoded rows, in order.
    std::vector<int> decoded() const
    {
        std::vector<int> out;
        for (Run const& r : runs())
            if (r.decoded)
                out.push_back(r.strip);
        return out;
    }

    // The address of strip k in the file's pixel type.
    ImfTileAddr strip(int k) const
    {
        return ImfTileAddr(ImfTileAddrSpatial(1.0, IgcUnitSquare(0, k), file_->tileDim(1.0)), this,
                           file_->pixelType(), ImfTileAddr::EncodingNone);
    }

private:
    explicit ImfTestFileState(ImfFile* file) : file_(file) {}

    ImfFile::Ptr file_;
    mutable std::mutex m_;
    std::vector<Run> runs_;
};


// Opens for reading a file the test has just written. Tiles of a state the
// test has dropped can hold the writer's file until their releases are
// processed on the workers, later on a loaded machine; purging lets them go.
inline IgcSmartPointer<IgcFileRaw> ImfTestOpenRead(std::string const& path)
{
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        try {
            return IgcFfFormatKit::OpenRead(path);
        } catch (IgcIoEx_WriteAccess_UseConflict_ThisApplication* e) {
            IgcSmartPointerConst<IgcException> const hold = IgcAdopt(e);
        }
        ImfTestPurgeAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return IgcFfFormatKit::OpenRead(path);
}

namespace ImfFileTestKit {

using Bytes = std::vector<uint8_t>;

// The tile of the address, computed on the workers; its failure as a message
// ("" when it succeeded).
inline std::string Compute(ImfTileAddr const& a, IgcSmartPointer<ImfTile>* out = nullptr)
{
    IgcSmartPointer<ImfTile> const t = a.findCreate();
    IgcWaiter w(t.get());
    bool const ok = w.wait(ImfTestPri());
    if (out)
        *out = t;
    if (ok)
        return "";
    IgcSmartPointer<IgcException> const e = w->exception();
    return e ? e->what() : "failed without an exception";
}

// Waits until no consumer wants the tile: a released waiter's detach, and
// the priority step after it, run on a worker a little later. Purged while
// that want still counts, the tile is queued again and runs once more.
// False after 20 seconds.
inline bool UnwantedWithin(ImfTile const& t)
{
    for (int i = 0; i < 2000 && t.wantPri() != IgcPri(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return t.wantPri() == IgcPri();
}

// Purges until the tile has let go of its raster (a released waiter
// unsticks it on a worker, a little later); false after 20 seconds.
inline bool PurgedWithin(ImfTile const& t)
{
    auto holds = [&] {
        IgcRWLockerTemplate<IgcRWLock_Static__> hold(&t.stateImp()->tileLockOf(t));
        hold.read();
        return t.hasPurgeableMem();
    };
    for (int i = 0; i < 2000 && holds(); ++i) {
        ImfTestPurgeAll();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !holds();
}

// The 8-bit RGB samples of a raster over its rect.
inline Bytes Rgb(IrsRasConst const& r)
{
    return IgcFfFormatKit::Samples(r.matchPixelType(IrsPixelType(Irs::RGB), {}, {}));
}

// The rows [y0, y1) of a packed RGB image of width w.
inline Bytes Rows(Bytes const& rgb, int w, int y0, int y1)
{
    return Bytes(rgb.begin() + std::ptrdiff_t(y0) * w * 3, rgb.begin() + std::ptrdiff_t(y1) * w * 3);
}

// The whole image of a state as RGB, through one raster supplier.
inline Bytes ReadAll(ImfImageState const& state, IgcXY dim)
{
    IgcSmartPointer<ImfRasSupplier> const s =
        state.rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), dim), 1.0));
    IgcWaiter w(s.get());
    EXPECT_TRUE(w.wait(ImfTestPri()));
    return Rgb(s->ras());
}

// The test picture's pixel (x, y): every sample a multiple of 51, so a GIF
// stores it exactly in its default colour table, and neighbouring rows and
// strips differ.
inline void Pixel(int x, int y, uint8_t rgb[3])
{
    rgb[0] = uint8_t(51 * ((x + y) % 6));
    rgb[1] = uint8_t(51 * ((3 * x + 2 * y / 3) % 6));
    rgb[2] = uint8_t(51 * ((x / 4 + 5 * y) % 6));
}
inline Bytes Picture(IgcXY dim)
{
    Bytes out;
    uint8_t rgb[3];
    for (int y = 0; y < dim.y; ++y)
        for (int x = 0; x < dim.x; ++x) {
            Pixel(x, y, rgb);
            out.insert(out.end(), rgb, rgb + 3);
        }
    return out;
}

// A binary PPM of the picture, for the tools to turn into their formats.
inline void WritePpm(std::string const& path, IgcXY dim, Bytes const& rgb)
{
    std::string s = "P6\n" + std::to_string(dim.x) + " " + std::to_string(dim.y) + "\n255\n";
    s.append(rgb.begin(), rgb.end());
    IgcFfTestKit::WriteAll(path, s);
}

// The RGB body of a tool's binary PPM output.
inline Bytes ToolPpm(std::string const& program, std::string const& file)
{
    std::string const out = file + ".ppm";
    IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run("{ /usr/bin/" + program + " " + file + " > " + out + "; }");
    EXPECT_EQ(r.status, 0) << program << " " << file << ": " << r.out;
    return IgcFfFormatKit::PpmBody(IgcFfTestKit::ReadAll(out));
}

// A source image of the picture whose tiles have the target's tile
// dimension, for the save-like writer.
inline ImfTestLeafPtr PictureLeaf(IgcXY dim, ImfFile const& target)
{
    ImfTestLeafPtr const leaf(new ImfTestLeaf(dim, Irs::RGB));
    IgcXY const tile = target.tileDim(1.0);
    leaf->tileDimAt = [tile](double) { return tile; };
    leaf->onRun = [](ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) {
        IrsRas& r = t.ras(t.rasSpec());
        IrsBuf* const b = r.buf().get();
        IgcXY const o = r.offset();
        IrsBufSolid v;
        uint8_t rgb[3];
        for (int32_t y = r.rect().mn().y; y < r.rect().mx().y; ++y)
            for (int32_t x = r.rect().mn().x; x < r.rect().mx().x; ++x) {
                Pixel(x, y, rgb);
                v.setInt(IgcDtBit8Id, rgb[0], rgb[1], rgb[2], 0, 0);
                b->set(IgcUnitSquare(x + o.x, y + o.y), v);
            }
        return 0;
    };
    leaf->freeze();
    return leaf;
}

// Writes every tile of `source` into `target` as a save does: the addresses
// in the target's tile order, requested in the batches its saveNext_ hands
// out given the tiles requested and not yet written, each written in request
// order through tileWrite_; then writeFinalize. The strips in write order.
inline std::vector<int> Save(ImfImageState const& source, ImfFile& target)
{
    IgcRect const r = target.rect(1.0);
    IgcXY const d = target.tileDim(1.0);
    IgcXY const n((r.width() + d.x - 1) / d.x, (r.height() + d.y - 1) / d.y);
    ImfTileAddrSpatialHashList remaining;
    remaining.cmp(target.order());
    remaining.add(IgcRectArea(IgcRect(IgcXY(0, 0), n)), d, 1.0);
    remaining.sort();
    std::deque<IgcSmartPointer<ImfTile>> pending;
    std::vector<int> written;
    while (!remaining.isEmpty() || !pending.empty()) {
        ImfTileAddrSpatialHashList batch;
        target.saveNext(batch, remaining, int(pending.size()));
        if (!batch.isEmpty()) {
            for (ImfTAS_HL_Node* a = batch.first(); a; a = a->next()) {
                IgcSmartPointer<ImfTile> t;
                EXPECT_EQ("", Compute(ImfTileAddr(a->spatial(), &source, target.pixelType(), ImfTileAddr::EncodingNone), &t));
                pending.push_back(t);
            }
            continue;
        }
        if (pending.empty()) {
            ADD_FAILURE() << "saveNext hands out nothing with nothing under way";
            break;
        }
        target.tileWrite_(*pending.front());
        written.push_back(pending.front()->xy().y);
        pending.pop_front();
    }
    target.writeFinalize();
    return written;
}

// A property bag for creating a file of the picture.
inline IgcSmartPointer<IgcBag> CreateBag(IgcXY dim, IrsPixelType type)
{
    IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);
    bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
    return bag;
}

// A Scitex CT of 8-bit RGB from the format's published layout (no tool here
// writes one): a 2048-byte header, then per row the red, green and blue
// lines, each padded to an even width.
inline void WriteSct(std::string const& path, int w, int h, Bytes const& rgb)
{
    std::string head(2048, '\0');
    head.replace(0, 80, std::string(80, ' '));
    head[80] = 'C';
    head[81] = 'T';
    head[1024] = 1;
    head[1025] = 3;
    head[1027] = 7;
    auto field = [&](int at, std::string const& text) { head.replace(size_t(at), text.size(), text); };
    field(1028, "+.10000000E+01");
    field(1042, "+.10000000E+01");
    char px[16];
    std::snprintf(px, sizeof px, "+%011d", h);
    field(1056, px);
    std::snprintf(px, sizeof px, "+%011d", w);
    field(1068, px);
    std::string body;
    for (int y = 0; y < h; ++y)
        for (int c = 0; c < 3; ++c)
            for (int x = 0; x < w + (w & 1); ++x)
                body += char(x < w ? rgb[size_t((y * w + x) * 3 + c)] : 0);
    IgcFfTestKit::WriteAll(path, head + body);
}

}  // namespace ImfFileTestKit
