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
#include <mutex>
#include <utility>
#include <string>
#include <vector>

namespace ImfFileStripKit {

using Bytes = std::vector<uint8_t>;
using IgcFfFormatKit::NoThrow;
using IgcFfFormatKit::OpenRead;
using IgcFfFormatKit::OpenWrite;

// 8-bit samples, n a pixel, row by row: every pixel of a small picture
// differs from its neighbours in every sample.
inline Bytes Picture(int w, int h, int n = 3)
{
    Bytes b;
    b.reserve(size_t(w) * size_t(h) * size_t(n));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < n; ++c)
                b.push_back(uint8_t(c == 0 ? x * 9 + y * 3 : c == 1 ? y * 11 + 7 : c == 2 ? x * y + 5 * x : x + y * 17));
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
        int const r = file->tileRun_(t, b, e);
        if (t.hasRas()) {
            std::lock_guard<std::mutex> hold(m_);
            read_.push_back(t.xy().y);
        }
        return r;
    }
    IgcXY tileDim_(double scale) const override { return file->tileDim(scale); }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

    // The row index of every tile that got its rows, in the order they did.
    std::vector<int> readRows() const
    {
        std::lock_guard<std::mutex> hold(m_);
        return read_;
    }

    IgcSmartPointer<ImfFile> file;

private:
    mutable std::mutex m_;
    std::vector<int> read_;
};

// A state of the picture (8-bit samples of the type) whose tiles have the
// dimension the image file asks for at their scale. Tiles below scale 1
// hold the picture's pixel (x / scale, y / scale).
class PictureLeaf : public ImfLeafNode {
public:
    PictureLeaf(int w, int h, Bytes px, IrsPixelType type, IgcSmartPointer<ImfFile> file)
        : w_(w), h_(h), px_(std::move(px)), type_(type), file_(std::move(file))
    {
        IgcBag* const bag = props().bag();
        bag->set(new IgcBagItem_IgcXY(IGC_KEY_ID(IgcKey_ImageDim), IgcXY(w, h)));
        bag->set(new IgcBagItem_IrsPixelType(IGC_KEY_ID(IgcKey_ImagePixelType), type));
    }
    int tileRun(ImfTile& t, IgcWorkSupplierList__::Iter, IgcWorkSupplierList__::Iter) override
    {
        IgcRect const r = t.rasRect();
        int const n = type_.numComps();
        int64_t const k = int64_t(1.0 / t.scale());
        Bytes part;
        for (int y = r.mn().y; y < r.mx().y; ++y)
            for (int x = r.mn().x; x < r.mx().x; ++x)
                for (int c = 0; c < n; ++c)
                    part.push_back(px_[size_t(((std::min<int64_t>(y * k, h_ - 1)) * w_ + std::min<int64_t>(x * k, w_ - 1)) * n + c)]);
        IrsRas& ras = t.ras(IrsSpec(type_, r, t.scale()));
        IgcRect const s(r.mn() + ras.offset(), r.mx() + ras.offset());
        IrsTAccessR<IgcDtBit8Id> a;
        a.access(ras.bufRawConst(), s, s.mn());
        size_t i = 0;
        for (int y = 0; y < s.height(); ++y)
            for (int x = 0; x < s.width(); ++x)
                for (int c = 0; c < n; ++c)
                    a.ptr()[y * a.incs().y + x * a.incs().x + c] = part[i++];
        a.unaccess();
        ras.buf()->setHasContents();
        return 0;
    }
    IgcXY tileDim_(double scale) const override { return file_->tileDim(scale); }
    IgcSmartPointer<ImfNode> clone_() const override { return nullptr; }

private:
    int w_, h_;
    Bytes px_;
    IrsPixelType type_;
    IgcSmartPointer<ImfFile> file_;
};

inline IgcPri Foreground() { return IgcWork::Make(3, 1000); }

// The rows of a state at scale 1 as 8-bit samples of the type, through its
// tiles on the workers.
inline Bytes ReadRows(ImfImageState const& state, IgcRect const& rows, IrsPixelType type = IrsPixelType(Irs::RGB))
{
    IgcSmartPointer<ImfRasSupplier> const s = state.rasSupplier(IrsSpec(type, rows, 1.0));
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
    return IgcFfFormatKit::Samples(s->ras());
}

// The messages of the failure (and its causes, after " / ") of reading the
// whole image through a new state over the file; empty when it succeeds.
inline std::string ReadFailure(IgcSmartPointer<ImfFile> const& file)
{
    IgcSmartPointer<FileLeaf> const leaf(new FileLeaf(file));
    leaf->freeze();
    IgcSmartPointer<ImfRasSupplier> const s =
        leaf->rasSupplier(IrsSpec(IrsPixelType(Irs::RGB), file->rect(1.0), 1.0));
    IgcWaiter w(s.get());
    if (w.wait(Foreground()))
        return "";
    std::string text;
    for (IgcSmartPointerConst<IgcException> e = w->exception(); e; e = e->cause())
        text += (text.empty() ? "" : " / ") + std::string(const_cast<IgcException*>(e.get())->what());
    return text.empty() ? "failed without an exception" : text;
}

// The whole image as 8-bit samples of the type, through the tiles of a new
// state over the file.
inline Bytes ReadThroughTiles(IgcSmartPointer<ImfFile> const& file, IrsPixelType type = IrsPixelType(Irs::RGB))
{
    IgcSmartPointer<FileLeaf> const leaf(new FileLeaf(file));
    leaf->freeze();
    return ReadRows(*leaf, file->rect(1.0), type);
}

// Saves the picture into the file as the save root would: the addresses of
// every tile at each scale given, in the file's order, handed out by
// saveNext_ with the count of tiles still under way, each computed on the
// workers and written in the order handed out. Answers (scale, row index)
// of each tile written.
inline std::vector<std::pair<double, int>> SaveThroughTiles(IgcSmartPointer<ImfFile> const& file, int w, int h,
                                                            Bytes const& px,
                                                            IrsPixelType type = IrsPixelType(Irs::RGB),
                                                            std::vector<double> const& scales = {1.0})
{
    IgcSmartPointer<PictureLeaf> const source(new PictureLeaf(w, h, px, type, file));
    source->freeze();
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
            written.emplace_back(t->scale(), t->xy().y);
            file->tileWrite_(*t);
            continue;
        }
        for (ImfTAS_HL_Node* n = batch.first(); n; n = n->next())
            underWay.push_back(ImfTileAddr(n->spatial(), source.get(), type, ImfTileAddr::EncodingNone).findCreate());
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
