#pragma once
// What the tests of the strip-read image files share: a picture of known
// bytes, a scratch folder with the modules up, the whole image read through
// the file's tiles on the workers, and a save that takes its tiles from a
// state of the picture in the order the file's saveNext_ hands them out.

#include "../IgcFf/IgcFfFormatKit.h"
#include "../IgcFf/IgcFfTestKit.h"

#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfModule.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcWork/IgcPurger.h"
#include "IgcWork/IgcWaiter.h"
#include "IgcWork/IgcWork.h"
#include "ImfCore/ImfCore.h"
#include "ImfCore/ImfLeafNode.h"
#include "ImfCore/ImfRasSupplier.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddrSpatialList.h"
#include "ImfFile/ImfFile.h"
#include "ImfFile/ImfFileModule.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace ImfFileStripKit {

using Bytes = std::vector<uint8_t>;
using IgcFfFormatKit::NoThrow;
using IgcFfFormatKit::OpenRead;
using IgcFfFormatKit::OpenWrite;

// 8-bit RGB, row by row: every pixel of a small picture differs from its
// neighbours in every sample.
inline Bytes Picture(int w, int h)
{
    Bytes b;
    b.reserve(size_t(w) * size_t(h) * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            b.push_back(uint8_t(x * 9 + y * 3));
            b.push_back(uint8_t(y * 11 + 7));
            b.push_back(uint8_t(x * y + 5 * x));
        }
    return b;
}

inline void WritePpm(std::string const& path, int w, int h, Bytes const& rgb)
{
    IgcFfTestKit::WriteAll(path, "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n" +
                                     std::string(rgb.begin(), rgb.end()));
}

// A shell command that must succeed.
inline void Shell(std::string const& command)
{
    IgcFfTestKit::ToolResult const r = IgcFfTestKit::Run(command);
    EXPECT_EQ(0, r.status) << command << ":\n" << r.out;
}

// The message of the engine exception of kind E that f raises; "no
// exception", or "another exception: ..." otherwise.
template <class E, class F>
std::string Raises(F f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const own = IgcAdopt(e);
        if (dynamic_cast<E const*>(e) == nullptr)
            return std::string("another exception: ") + e->what();
        return e->what();
    }
    return "no exception";
}

// A property bag asking for an image.
inline IgcSmartPointer<IgcBag> ImageBag(IgcXY dim, IrsPixelType type, IgcFXY dpi)
{
    IgcSmartPointer<IgcBag> const b = IgcBag::Create(nullptr);
    b->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), dim));
    b->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
    b->set(new IgcBagItem_IgcFXY(IGC_KEY_ID(IgcKey_ImageDpi), dpi));
    return b;
}

// The samples of an 8-bit RGB raster over rect, row by row.
inline Bytes RgbOf(IrsRasConst const& r)
{
    return IgcFfFormatKit::Samples(r);
}

// An image state over an image file: the file's dimension and pixel type,
// its tile dimension, and tiles run through the file as the file anchor
// runs them.
class FileLeaf : public ImfLeafNode {
public:
    explicit FileLeaf(IgcSmartPointer<ImfFile> f) : file(std::move(f))
    {
        IgcRect const r = file->rect(1.0);
        IgcBag* const bag = props().bag();
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(int(r.width()), int(r.height()))));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), file->pixelType()));
    }
    int tileRun(ImfTile& t, IgcWorkSupplierList__::Iter b, IgcWorkSupplierList__::Iter e) override
    {
        return file->tileRun_(t, b, e);
    }
    IgcXY tileDim_(double scale) const override { return file->tileDim(scale); }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    IgcSmartPointer<ImfFile> file;
};

// A state of the picture whose tiles have the given dimension.
class PictureLeaf : public ImfLeafNode {
public:
    PictureLeaf(int w, int h, Bytes rgb, IgcXY tile) : w_(w), rgb_(std::move(rgb)), tile_(tile)
    {
        IgcBag* const bag = props().bag();
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(w, h)));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), IrsPixelType(Irs::RGB)));
    }
    int tileRun(ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override
    {
        IgcRect const r = t.rasRect();
        Bytes part;
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                for (int c = 0; c < 3; ++c)
                    part.push_back(rgb_[size_t((y * w_ + x) * 3 + c)]);
        t.ras(IgcFfFormatKit::Raster(IrsPixelType(Irs::RGB), r, part));
        return 0;
    }
    IgcXY tileDim_(double) const override { return tile_; }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

private:
    int w_;
    Bytes rgb_;
    IgcXY tile_;
};

inline IgcPri Foreground() { return IgcWork::Make(3, 1000); }

// The whole image at scale 1 as 8-bit RGB, through the tiles of a state over
// the file, on the workers.
inline Bytes ReadThroughTiles(IgcSmartPointer<ImfFile> const& file)
{
    IgcSmartPointer<FileLeaf> const leaf(new FileLeaf(file));
    leaf->freeze();
    IgcSmartPointer<ImfRasSupplier> const s =
        leaf->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), file->rect(1.0), 1.0));
    if (!s)
        return {};
    IgcWaiter w(s.get());
    if (!w.wait(Foreground())) {
        if (IgcSmartPointer<IgcException> const e = w->exception())
            ADD_FAILURE() << "reading failed: " << e->what();
        else
            ADD_FAILURE() << "reading failed";
        return {};
    }
    return RgbOf(s->ras());
}

// Saves the picture into the file as the save root would: the addresses of
// every tile in the file's order, handed out by saveNext_ with the count of
// tiles still under way, each computed on the workers and written in the
// order handed out. Answers the row index of each tile written.
inline std::vector<int> SaveThroughTiles(IgcSmartPointer<ImfFile> const& file, int w, int h, Bytes const& rgb)
{
    IgcXY const dim = file->tileDim(1.0);
    IgcSmartPointer<PictureLeaf> const source(new PictureLeaf(w, h, rgb, dim));
    source->freeze();
    ImfTileAddrSpatialHashList remaining;
    remaining.cmp(file->order());
    IgcXY const tiles((w + dim.x - 1) / dim.x, (h + dim.y - 1) / dim.y);
    remaining.add(IgcRectArea(IgcRect(IgcXY(0, 0), tiles)), dim, 1.0);
    remaining.sort();
    std::deque<IgcSmartPointer<ImfTile>> underWay;
    std::vector<int> rows;
    for (int guard = 0; guard < 10000 && (!remaining.isEmpty() || !underWay.empty()); ++guard) {
        ImfTileAddrSpatialHashList batch;
        file->saveNext(batch, remaining, int(underWay.size()));
        if (batch.isEmpty()) {
            if (underWay.empty()) {
                ADD_FAILURE() << "saveNext_ hands out nothing with nothing under way";
                break;
            }
            IgcSmartPointer<ImfTile> const t = underWay.front();
            underWay.pop_front();
            IgcWaiter wait(t.get());
            if (!wait.wait(Foreground())) {
                ADD_FAILURE() << "a source tile failed";
                break;
            }
            rows.push_back(t->xy().y);
            file->tileWrite_(*t);
            continue;
        }
        for (ImfTAS_HL_Node* n = batch.first(); n; n = n->next())
            underWay.push_back(ImfTileAddr(n->spatial(), source.get(), IrsPixelType(Irs::RGB),
                                           ImfTileAddr::EncodingNone)
                                   .findCreate());
    }
    return rows;
}

// Purges whatever the purger holds, then puts its limit back.
inline void PurgeAll()
{
    IgcPurger_Static& p = ThePurger();
    double const old = p.kMemMax();
    p.kMemMax(-1.0);
    p.maybePurge();
    p.kMemMax(old);
}

// A scratch folder, with the image-file module up for the test.
class FileTest : public IgcFfScratch {
protected:
    void SetUp() override
    {
        IgcFfScratch::SetUp();
        ImfFile_Grab();
    }
    void TearDown() override
    {
        PurgeAll();
        ImfFile_Drop();
        IgcFfScratch::TearDown();
    }
};

}  // namespace ImfFileStripKit
