#pragma once
// Independently runnable strips over a decoder that can only run forward:
// for every strip the first decoding keeps a copy of the decoder as it stood
// at the strip's first row, so the strip can be decoded again at any time
// from a copy of that copy; a strip whose predecessor was never decoded makes
// the predecessor's tile its supplier and runs after it.
//
// Locking: one plain lock guards the main decoder, the copies and the strip
// the main decoder stands at. Copies are made only under it; a read from a
// copy of a copy runs outside it, in parallel with others. The test for the
// predecessor's copy is made without the lock: a tile that sees none attaches
// a supplier that may already be done, which costs only a second run.
//
// Decoder: copy-constructible (an independent decoder at the same place).
// Read: IrsRas(Decoder&, IgcSmartPointer<IgcAllocator>), the next strip.

#include "Igc/IgcException.h"
#include "Igc/IgcMutex.h"
#include "ImfCore/ImfTile.h"
#include "ImfCore/ImfTileAddr.h"
#include "IgcWork/IgcWorkNode.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The strips of an image of `height` rows at a constrained strip height:
// even, at least 16, the whole image when `whole` (an interlaced image).
struct ImfFileStripPlan {
    int height = 0;  // rows of a strip, before the cut to the image
    int count = 0;   // 0 for an image without rows

    static ImfFileStripPlan Make(int imageHeight, int constrainedHeight, bool whole)
    {
        ImfFileStripPlan p;
        p.height = whole ? imageHeight : std::max(constrainedHeight + (constrainedHeight & 1), 16);
        p.count = imageHeight <= 0 || p.height <= 0 ? 0 : (imageHeight - 1) / p.height + 1;
        return p;
    }
};

template <class Decoder>
class ImfFileSequentialStrips {
public:
    ImfFileSequentialStrips() { lock_.initNonStatic(); }
    ~ImfFileSequentialStrips()
    {
        L_clear();
        lock_.uninitNonStatic();
    }
    ImfFileSequentialStrips(ImfFileSequentialStrips const&) = delete;
    ImfFileSequentialStrips& operator=(ImfFileSequentialStrips const&) = delete;

    IgcMutex_Static__& lock() const noexcept { return lock_; }

    // ---- under lock() (or before the object is shared)
    Decoder* L_main() const noexcept { return main_.get(); }
    // Deletes the main decoder and every copy.
    void L_clear() noexcept
    {
        std::atomic<Decoder*>* const copies = copies_.load(std::memory_order_relaxed);
        for (int k = 0; k < count_.load(std::memory_order_relaxed); ++k)
            delete copies[k].exchange(nullptr, std::memory_order_relaxed);
        count_.store(0, std::memory_order_relaxed);
        main_.reset();
        mainStrip_ = 0;
    }
    // Installs a main decoder at the first row and `count` strips without
    // copies. An earlier array of copies stays allocated (empty) until the
    // object goes: an unlocked test may still be looking at it.
    void L_install(std::unique_ptr<Decoder> main, int count)
    {
        L_clear();
        count = std::max(count, 0);
        arrays_.emplace_back(new std::atomic<Decoder*>[size_t(count) + 1]());
        copies_.store(arrays_.back().get(), std::memory_order_release);
        count_.store(count, std::memory_order_release);
        main_ = std::move(main);
    }

    // The tile of strip k = its row index. Answers 0; the tile has the
    // strip's rows, or none when it waits for its predecessor.
    template <class Read>
    int run(ImfTile& tile, char const* fileName, Read read)
    {
        int const k = tile.xy().y;
        std::atomic<Decoder*> const* const copies = copies_.load(std::memory_order_acquire);
        if (k > 0 && k < count_.load(std::memory_order_acquire) &&
            copies[k - 1].load(std::memory_order_acquire) == nullptr) {
            ImfTileAddr before(tile.addr());
            before.spatial().xy(IgcUnitSquare(tile.xy().x, k - 1));
            // None when the state is going: then the read below decodes its
            // way there under the lock.
            if (IgcSmartPointer<ImfTile> const supplier = before.findCreate()) {
                IgcWorkSupplierList list;
                list.add(supplier.get(), -1);
                tile.attachBatchList(list);
                return 0;
            }
        }
        IrsRas const ras = read_(k, fileName, tile.rasAllocator(), read);
        if (ras.hasBuf())
            tile.ras(ras);
        return 0;
    }

    // Reads from the main decoder so far (tests).
    int test_mainReads() const noexcept { return mainReads_.load(std::memory_order_relaxed); }

private:
    template <class Read>
    IrsRas read_(int k, char const* fileName, IgcSmartPointer<IgcAllocator> const& allocator, Read& read)
    {
        std::unique_ptr<Decoder> from;
        {
            IgcLocker<IgcMutex_Static__> hold(lock_);
            if (!main_)
                IgcThrow(new IgcEx_LogicError((std::string("no decoder for file ") + fileName).c_str(), IGC_WHERE));
            int const count = count_.load(std::memory_order_relaxed);
            std::atomic<Decoder*>* const copies = copies_.load(std::memory_order_relaxed);
            if (k < 0 || k >= count)
                IgcThrow(new IgcEx_LogicError((std::string("no such strip in file ") + fileName).c_str(), IGC_WHERE));
            if (count == 1) {
                // The whole image is one strip: the decoder starts over once
                // it has delivered the last row, but not after a read that
                // failed half-way, which copy 0 undoes.
                return L_readMain_(0, allocator, read);
            }
            if (Decoder const* const copy = copies[k].load(std::memory_order_relaxed)) {
                // Decoded before (or meanwhile by another thread): from a copy
                // of the strip's copy, which leaves the main decoder alone.
                from.reset(new Decoder(*copy));
            } else {
                // Only after a failed read can the main decoder stand before
                // strip k: it decodes its way there again.
                while (mainStrip_ < k)
                    (void)L_readMain_(mainStrip_, {}, read);
                return L_readMain_(k, allocator, read);
            }
        }
        return read(*from, allocator);
    }

    // The main decoder stands at strip k: keeps its copy (unless one is
    // kept) and reads the strip. After a failure the main decoder is put
    // back at strip k, so later strips still decode their own rows.
    template <class Read>
    IrsRas L_readMain_(int k, IgcSmartPointer<IgcAllocator> const& allocator, Read& read)
    {
        std::atomic<Decoder*>* const copies = copies_.load(std::memory_order_relaxed);
        if (copies[k].load(std::memory_order_relaxed) == nullptr)
            copies[k].store(new Decoder(*main_), std::memory_order_release);
        mainReads_.fetch_add(1, std::memory_order_relaxed);
        try {
            IrsRas r = read(*main_, allocator);
            mainStrip_ = k + 1;
            return r;
        } catch (...) {
            main_.reset(new Decoder(*copies[k].load(std::memory_order_relaxed)));
            mainStrip_ = k;
            throw;
        }
    }

    mutable IgcMutex_Static__ lock_;
    std::unique_ptr<Decoder> main_;
    // Element k, once made, stands at the first row of strip k; never
    // changed again until the next install.
    std::atomic<std::atomic<Decoder*>*> copies_{nullptr};
    std::vector<std::unique_ptr<std::atomic<Decoder*>[]>> arrays_;
    std::atomic<int> count_{0};
    int mainStrip_ = 0;  // the strip the main decoder stands at
    std::atomic<int> mainReads_{0};
};
