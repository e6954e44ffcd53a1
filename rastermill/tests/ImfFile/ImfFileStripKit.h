#pragma once
// Beyond the image-file kit, for the strip formats and EPS: pictures of any
// sample count, a save over several scales and pixel types, reads of any
// rows of a state over a file, the failure of reading one, and a scratch
// folder with the module up.

#include "ImfFileTestKit.h"

#include "../IgcFf/IgcFfTestKit.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace ImfFileStripKit {

using ImfFileTestKit::Bytes;

// 8-bit samples, n a pixel, row by row: every pixel differs from its
// neighbours in every sample.
inline Bytes Picture(int w, int h, int n)
{
    Bytes b;
    b.reserve(size_t(w) * size_t(h) * size_t(n));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                b.push_back(uint8_t(c == 0 ? x * 9 + y * 3 : c == 1 ? y * 11 + 7 : c == 2 ? x * y + 5 * x : x + y * 17));
    return b;
}

// Rows [a, b) of a picture w wide with n samples a pixel.
inline Bytes Rows(Bytes const& px, int w, int n, int a, int b)
{
    return Bytes(px.begin() + std::ptrdiff_t(a) * w * n, px.begin() + std::ptrdiff_t(b) * w * n);
}

// A property bag for creating a file of the picture at a resolution.
inline IgcSmartPointer<IgcBag> ImageBag(IgcXY dim, IrsPixelType type, IgcFXY dpi)
{
    IgcSmartPointer<IgcBag> const b = ImfFileTestKit::CreateBag(dim, type);
    b->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), dpi));
    return b;
}

// A source image of 8-bit samples of the type whose tiles have the target's
// tile dimension at each scale; a tile below scale 1 holds the picture's
// pixel (x / scale, y / scale).
inline ImfTestLeafPtr SourceLeaf(int w, int h, Bytes px, IrsPixelType type, ImfFile::Ptr target)
{
    ImfTestLeafPtr const leaf(new ImfTestLeaf(IgcXY(w, h), type.id()));
    leaf->tileDimAt = [target](double scale) { return target->tileDim(scale); };
    leaf->onRun = [w, h, px = std::move(px), type](ImfTile& t, IgcWorkSupplierList__::Iter,
                                                    IgcWorkSupplierList__::Iter) {
        IgcRect const r = t.rasRect();
        int const n = type.numComps();
        int64_t const k = int64_t(1.0 / t.scale());
        IrsRas& ras = t.ras(IrsSpec(type, r, t.scale()));
        IgcRect const s(r.mn() + ras.offset(), r.mx() + ras.offset());
        IrsTAccessR<IgcDtBit8Id> a;
        a.access(ras.bufRawConst(), s, s.mn());
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x) {
                int64_t const sy = std::min<int64_t>((r.mn().y + y) * k, h - 1);
                int64_t const sx = std::min<int64_t>((r.mn().x + x) * k, w - 1);
                for (int c = 0; c < n; ++c)
                    a.ptr()[y * a.incs().y + x * a.incs().x + c] = px[size_t((sy * w + sx) * n + c)];
            }
        a.unaccess();
        ras.buf()->setHasContents();
        return 0;
    };
    leaf->freeze();
    return leaf;
}

// A save over the scales given, as the save root makes one: every tile
// address at each scale in the file's order, requested in the batches its
// saveNext_ hands out given the tiles still under way, each written in
// request order. No writeFinalize. (scale, row index) of each tile written.
inline std::vector<std::pair<double, int>> SaveThroughTiles(ImfFile::Ptr const& file, int w, int h, Bytes const& px,
                                                            IrsPixelType type = IrsPixelType(Irs::RGB),
                                                            std::vector<double> const& scales = {1.0})
{
    ImfTestLeafPtr const source = SourceLeaf(w, h, px, type, file);
    ImfTileAddrSpatialHashList remaining;
    remaining.cmp(file->order());
    for (double s : scales) {
        IgcXY const dim = file->tileDim(s);
        IgcRect const r = file->rect(s);
        IgcXY const tiles(int((r.width() + dim.x - 1) / dim.x), int((r.height() + dim.y - 1) / dim.y));
        remaining.add(IgcRectArea(IgcRect(IgcXY(0, 0), tiles)), dim, s);
    }
    remaining.sort();
    std::deque<IgcSmartPointer<ImfTile>> underWay;
    std::vector<std::pair<double, int>> written;
    while (!remaining.isEmpty() || !underWay.empty()) {
        ImfTileAddrSpatialHashList batch;
        file->saveNext(batch, remaining, int(underWay.size()));
        if (!batch.isEmpty()) {
            for (ImfTAS_HL_Node* n = batch.first(); n; n = n->next()) {
                IgcSmartPointer<ImfTile> t;
                EXPECT_EQ("", ImfFileTestKit::Compute(
                                  ImfTileAddr(n->spatial(), source.get(), type, ImfTileAddr::EncodingNone), &t));
                underWay.push_back(t);
            }
            continue;
        }
        if (underWay.empty()) {
            ADD_FAILURE() << "saveNext_ hands out nothing with nothing under way";
            break;
        }
        IgcSmartPointer<ImfTile> const t = underWay.front();
        underWay.pop_front();
        written.emplace_back(t->scale(), t->xy().y);
        file->tileWrite_(*t);
    }
    return written;
}

// The row indices of the tiles written at scale 1.
inline std::vector<int> RowsAtScale1(std::vector<std::pair<double, int>> const& written)
{
    std::vector<int> rows;
    for (auto const& [s, y] : written)
        if (s == 1.0)
            rows.push_back(y);
    return rows;
}

// The rows of a state at scale 1 as 8-bit samples of the type, through its
// tiles on the workers.
inline Bytes ReadRows(ImfImageState const& state, IgcRect const& rows, IrsPixelType type = IrsPixelType(Irs::RGB))
{
    IgcSmartPointer<ImfRasSupplier> const s = state.rasSupplier(IrsSpec(type, rows, 1.0));
    if (!s)
        return {};
    IgcWaiter w(s.get());
    if (!w.wait(ImfTestPri())) {
        IgcSmartPointer<IgcException> const e = w->exception();
        ADD_FAILURE() << "reading failed: " << (e ? e->what() : "without an exception");
        return {};
    }
    return IgcFfFormatKit::Samples(s->ras());
}

// The whole image as 8-bit samples of the type, through the tiles of a new
// state over the file.
inline Bytes ReadThroughTiles(ImfFile::Ptr const& file, IrsPixelType type = IrsPixelType(Irs::RGB))
{
    ImfTestFileState::Ptr const state = ImfTestFileState::Create(file.get());
    return ReadRows(*state, file->rect(1.0), type);
}

// The messages of the failure (and its causes, after " / ") of reading the
// first strip through a new state over the file; empty when it succeeds.
inline std::string ReadFailure(ImfFile::Ptr const& file)
{
    ImfTestFileState::Ptr const state = ImfTestFileState::Create(file.get());
    IgcSmartPointer<ImfTile> const t = state->strip(0).findCreate();
    IgcWaiter w(t.get());
    if (w.wait(ImfTestPri()))
        return "";
    std::string text;
    for (IgcSmartPointerConst<IgcException> e = w->exception(); e; e = e->cause())
        text += (text.empty() ? "" : " / ") + std::string(const_cast<IgcException*>(e.get())->what());
    return text.empty() ? "failed without an exception" : text;
}

// Small strips for a small image: 300 pixels of area make bands of a few
// rows, which the formats raise to 16 (put back by the module's end).
inline void SmallStrips()
{
    ImfCore::Test_TileDimMaxArea(300);
    ImfCore::Test_TileDimPreferredArea(300);
}

// A scratch folder, with the image-file module up for the test.
class FileTest : public IgcFfScratch {
protected:
    void SetUp() override
    {
        IgcFfScratch::SetUp();
        module_.reset(new ImfFileTestModule);
    }
    void TearDown() override
    {
        module_.reset();
        IgcFfScratch::TearDown();
    }

private:
    std::unique_ptr<ImfFileTestModule> module_;
};

}  // namespace ImfFileStripKit
