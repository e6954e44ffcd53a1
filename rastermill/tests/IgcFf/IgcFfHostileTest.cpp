// Cut, bit-flipped and header-fuzzed files: every reader ends in an engine
// exception or a result, never a crash, hang or out-of-bounds access.

#include "IgcFf/IgcFfGif.h"
#include "IgcFf/IgcFfPcx.h"
#include "IgcFf/IgcFfPict.h"
#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "IgcFfMemFile.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

// The mutations of a file: every cut, single bits flipped through it and
// random bytes in its first 64.
std::vector<std::string> Mutations(std::string const& good, unsigned seed)
{
    std::vector<std::string> out;
    // The step keeps the number of prefixes at 97 or below whatever the file size: 334 bytes give
    // a step of 4 and 84 prefixes, of 0 to 332 bytes, the empty file among them.
    for (size_t n = 0; n < good.size(); n += 1 + good.size() / 97)
        out.push_back(good.substr(0, n));
    // A fixed seed makes mt19937 repeat its sequence, so a failing mutation comes back on the next
    // run.
    std::mt19937 rng(seed);
    for (int i = 0; i < 300; ++i) {
        std::string s = good;
        // The modulo needs a non-empty file, so callers must pass at least one byte.
        s[rng() % s.size()] ^= char(1 << (rng() % 8));
        out.push_back(s);
    }
    for (int i = 0; i < 300; ++i) {
        std::string s = good;
        // Up to four bytes change, since the same position can be drawn twice.
        for (int k = 0; k < 4; ++k)
            s[rng() % std::min<size_t>(64, s.size())] = char(rng());
        out.push_back(s);
    }
    return out;
}

// Runs f; true when it returned or threw an engine exception.
bool Survives(std::function<void()> const& f)
{
    // Engine exceptions are thrown as pointers, so the handler puts them in a smart pointer. Any
    // other exception type passes through to the test framework.
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
    }
    return true;
}

std::string Pcx24()
{
    // The zeroed origin at bytes 4 to 7 makes the size last minus first plus one: 9 - 0 + 1 = 10
    // columns.
    std::string s(128, '\0');
    s[0] = 10;
    s[1] = 5;
    s[2] = 1;
    s[3] = 8;
    s[8] = 9;   // width 10
    s[10] = 5;  // height 6
    s[65] = 3;
    s[66] = 10;
    // A row is 3 planes of 10 bytes, hence 30. C4 21 is a run of four 0x21 bytes; the literals
    // stay below 150, under the 0xC0 from which a PCX byte is a run count.
    for (int i = 0; i < 6 * 30; ++i)
        s += (i % 7 == 0) ? std::string("\xC4\x21") : std::string(1, char(i % 150));
    return s;
}

}  // namespace

TEST(IgcFfHostile, PcxReader)
{
    std::string const plain = Pcx24();
    std::string palette = plain;
    // One plane of 30 bytes keeps the row length of the three-plane form, so the same encoded data
    // serves both. The marker byte and 256 RGB triples follow it at the end.
    palette[65] = 1;
    palette[66] = 30;
    palette += '\x0c' + std::string(768, '\x05');
    for (std::string const& good : {plain, palette})
        for (std::string const& s : Mutations(good, 1))
            EXPECT_TRUE(Survives([&] {
                IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make(s);
                if (!IgcFfPcx::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(f.get())))
                    return;
                IgcFfPcx pcx;
                pcx.open(f.get(), nullptr);
                // Huge headers: read a few rows only.
                pcx.readStrip(IgcExtent(2, 5));
                // Starts above the previous strip, so the reader has to go back after having moved
                // forward.
                pcx.readStrip(IgcExtent(0, 3));
            }));
}

TEST(IgcFfHostile, GifReader)
{
    std::vector<std::string> goods;
    for (bool interlace : {false, true}) {
        IgcFfBase request;
        request.setPixelType(IrsPixelType(Irs::RGB));
        request.setDim(IgcXY(23, 9));
        request.setDoInterlace(interlace);
        request.setTransIndex(4);
        IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make();
        IgcFfGifCompressor gif(IgcSmartPointer<IgcFileRaw>(f.get()), IgcSmartPointer<IgcBag>(request.bag()));
        IrsRas const s = IgcFfRows_::Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(23, 9)), {});
        std::vector<unsigned char> row(23 * 3);
        for (int y = 0; y < 9; ++y) {
            // i / 3 gives a pixel's three channels one value, so the image has five greys: pixel 2
            // of row 4 is 6 % 5 * 51 = 51.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = (unsigned char)((i / 3 + size_t(y)) % 5 * 51);
            IgcFfRows_::WriteRow(s, y, row.data(), 3);
        }
        gif.writeStrip(s);
        gif.writeFinalize();
        // Copied only after writeFinalize, so that whatever it writes is part of the sample.
        goods.push_back(f->bytes);
    }
    for (std::string const& good : goods)
        for (std::string const& s : Mutations(good, 2))
            EXPECT_TRUE(Survives([&] {
                IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make(s);
                if (!IgcFfGif::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(f.get())))
                    return;
                // Large claimed sizes are only opened, not decoded.
                IgcFfGifDecompressor g(IgcSmartPointer<IgcFileRaw>(f.get()), {});
                // Widened before multiplying, as 65535 x 65535 does not fit in 32 bits.
                if (int64_t(g.dim().x) * g.dim().y > 1 << 16)
                    return;
                g.stripRows = 4;
                g.readStripRas();
                // Copied between two strips, then read before the original goes on, so decoding
                // state shared by the two would be exercised here.
                IgcFfGifDecompressor copy(g);
                copy.readStripRas();
                g.readStripRas();
            }));
}

TEST(IgcFfHostile, PictReader)
{
    std::vector<std::string> goods;
    for (int w : {1, 9, 70}) {
        IgcFfBase request;
        request.setPixelType(IrsPixelType(Irs::RGB));
        request.setDim(IgcXY(w, 5));
        IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make();
        IgcFfPict pict;
        pict.create(f.get(), request.bag());
        IrsRas const s = IgcFfRows_::Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(w, 5)), {});
        std::vector<unsigned char> row(size_t(w) * 3);
        for (int y = 0; y < 5; ++y) {
            // Groups of four bytes straddle the three-byte pixels, so channels differ: pixel 1 of
            // row 0 is 0, 90, 90.
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = (unsigned char)((i / 4 + size_t(y)) % 3 * 90);
            IgcFfRows_::WriteRow(s, y, row.data(), 3);
        }
        pict.writeStrip(s);
        goods.push_back(f->bytes);
    }
    // The first 512 bytes stay intact, so the cuts and the random header bytes land in the picture
    // data behind them. Each sample must be longer than that.
    for (std::string const& good : goods)
        for (std::string const& s : Mutations(good.substr(512), 3))
            EXPECT_TRUE(Survives([&] {
                IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make(good.substr(0, 512) + s);
                if (!IgcFfPict::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(f.get())))
                    return;
                IgcFfPict pict;
                pict.open(f.get(), nullptr);
                pict.readStrip(IgcExtent(2, 4));
                pict.readStrip(IgcExtent(0, 3));
            }));
}
