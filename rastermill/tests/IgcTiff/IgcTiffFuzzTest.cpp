// Files that tiffcp makes, with random bytes changed: opening, reading every
// strip and tile (into buffers sized as a caller sizes them) and closing a
// writeable copy either work or end in an engine exception, under the
// sanitizers, in bounded time. A fixed seed keeps the run repeatable.

#include "IgcTiffIoKit.h"
#include "IgcTiffTestKit.h"

#include <random>

namespace {

using namespace IgcTiffIoKit;

// A caller refuses to make a buffer for a strip or tile larger than this.
constexpr int64_t BufferCap = int64_t(1) << 20;

void Touch(IgcTiffDir* d)
{
    std::vector<unsigned char> buf;
    auto sized = [&](int64_t n) {
        if (n <= 0 || n > BufferCap)
            return false;
        buf.assign(size_t(n), 0);
        return true;
    };
    auto attempt = [](auto&& step) { (void)IgcTiffTestKit::Thrown(step); };
    if (d->isTiled()) {
        int64_t const n = std::min<int64_t>(d->numberOfTiles(), 40);
        int64_t const size = d->tileSize();
        for (int tile = 0; tile < n; ++tile) {
            if (sized(size)) {
                attempt([&] { d->readEncodedTile(tile, buf.data(), int(size)); });
                attempt([&] { d->readRawTile(tile, buf.data(), int(size), 0); });
                attempt([&] { d->readTile(tile, buf.data(), int(size), 0); });
            } else if (sized(1)) {
                // A tile of no bytes gets a buffer of none.
                attempt([&] { d->readEncodedTile(tile, buf.data(), 0); });
            }
        }
        if (sized(size))
            attempt([&] { d->readTile(buf.data(), 1, 1, 0, 0); });
        return;
    }
    int64_t const n = std::min<int64_t>(d->numberOfStrips(), 40);
    int64_t const size = d->stripSize();
    for (int strip = 0; strip < n; ++strip) {
        if (!sized(size))
            continue;
        attempt([&] { d->readEncodedStrip(strip, buf.data(), int(size)); });
        attempt([&] { d->readRawStrip(strip, buf.data(), int(size)); });
    }
    if (sized(size)) {
        attempt([&] { d->readSubStrip(1, 2, buf.data(), int(size), 0); });
        attempt([&] { d->readRawSubStrip(1, 2, buf.data(), int(size), 0); });
    }
}

class IgcTiffFuzz : public Scratch {};

TEST_F(IgcTiffFuzz, MutatedTiffcpFilesFailCleanly)
{
    Image const grey = Pattern(23, 11, 1, 8);
    Image const rgb = Pattern(19, 9, 3, 8);
    Image const grey16 = Pattern(13, 7, 1, 16);
    std::string const a = tiffOf(rgb, "strips.tif", "-r 3 -B");
    std::string const b = tiffOf(rgb, "tiles.tif", "-t -w 16 -l 16 -L");
    std::string const c = tiffOf(rgb, "separate.tif", "-p separate -r 4 -B");
    std::string const e = tiffOf(grey16, "grey16.tif", "-r 2 -B");
    std::string const f = tiffOf(grey16, "tiles16.tif", "-t -w 16 -l 16 -B");
    std::string const g = tiffOf(grey, "lsb.tif", "-f lsb2msb -r 5 -L");
    std::string const chain = path("chain.tif");
    Shell("tiffcp -c none " + a + " " + e + " " + g + " " + chain);
    std::mt19937 rng(20261219);
    for (std::string const& source : {a, b, c, e, f, g, chain}) {
        SCOPED_TRACE(source);
        std::string const good = Slurp(source);
        for (int round = 0; round < 250; ++round) {
            std::string s = good;
            int const flips = 1 + int(rng() % 6);
            for (int i = 0; i < flips; ++i) {
                // Mostly the header and the directories, which lie at the
                // ends of tiffcp's files; sometimes anywhere.
                size_t at = rng() % s.size();
                if (rng() % 4 != 0)
                    at = rng() % 2 ? rng() % 16 : s.size() - 1 - rng() % std::min<size_t>(s.size(), 400);
                s[at] = char(rng() % 3 == 0 ? 0xFF * (rng() % 2) : rng());
            }
            if (rng() % 16 == 0)
                s.resize(rng() % s.size());
            bool const lenient = rng() % 2 == 0;
            bool const writeable = rng() % 2 == 0;
            auto file = IgcTiffMemFile::Make(s, writeable);
            (void)IgcTiffTestKit::Thrown([&] {
                IgcSmartPointer<IgcTiff> t = IgcTiff::Create(file, 0, lenient);
                for (unsigned i = 0; i < t->numDirs() && i < 8; ++i) {
                    Touch(t->dir(i));
                    for (unsigned k = 1; k <= 4 && t->dir(i, k); ++k)
                        Touch(t->dir(i, k));
                }
                if (writeable)
                    t->flush();
            });
            // Whatever happened, the file never grows beyond a few copies
            // of itself (a flush rewrites the chain at the end).
            EXPECT_LE(file->bytes.size(), 4 * s.size() + 4096);
        }
    }
}

}  // namespace
