// The JPEG reader on hostile streams: mutated cjpeg output (a fixed seed, a
// bounded count) and hand-made frames. Every stream ends in an engine
// exception or in strips; never a crash, a read past a buffer or a hang.

#include "../Jpeg/JpegTestKit.h"

#include "IgcFf/IgcFfException.h"
#include "JpegFile/IgcFfJpegDecompressor.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"

#include <cstdlib>
#include <functional>
#include <memory>

using namespace JpegTestKit;

namespace {

// Reads a bounded number of strips, copying the reader after the first one
// where it can be copied. Engine exceptions are the defined outcome.
void Exercise(std::function<IgcFfJpegDecompressor*()> const& open, int maxStrips)
{
    std::unique_ptr<IgcFfJpegDecompressor> d;
    try {
        d.reset(open());
    } catch (IgcException* e) {
        IgcAdopt(e);
        return;
    }
    std::unique_ptr<IgcFfJpegDecompressor> copy;
    for (int i = 0; i < maxStrips; ++i) {
        try {
            if (!d->readStripRas().hasBuf())
                break;
        } catch (IgcException* e) {
            IgcAdopt(e);
            // The reader is fit only for destruction now; a further call
            // still ends in an exception.
            try {
                d->readStripRas();
            } catch (IgcException* again) {
                IgcAdopt(again);
            }
            break;
        }
        if (i == 0) {
            try {
                copy.reset(new IgcFfJpegDecompressor(*d));
            } catch (IgcException* e) {
                IgcAdopt(e);
            }
        }
    }
    for (int i = 0; copy && i < maxStrips; ++i) {
        try {
            if (!copy->readStripRas().hasBuf())
                break;
        } catch (IgcException* e) {
            IgcAdopt(e);
            break;
        }
    }
}

struct Lcg {
    uint32_t v;
    uint32_t next() { return v = v * 1664525u + 1013904223u; }
    uint32_t below(uint32_t n) { return (next() >> 8) % n; }
};

}  // namespace

class JpegHostile : public IgcFfScratch {
protected:
    std::string Cjpeg(std::string const& options, int w, int h, int comps = 3)
    {
        WriteAll(path("in.pnm"), Pnm(w, h, comps, unsigned(w * 7 + h)));
        IgcFfTestKit::Tool("/usr/bin/cjpeg", options + " -outfile " + path("in.jpg") + " " + path("in.pnm"));
        return IgcFfTestKit::ReadAll(path("in.jpg"));
    }
    void Both(std::string const& stream, int maxStrips = 8)
    {
        Exercise([&] { return new IgcFfJpegDecompressor(Buf(stream), {}, 0, JCS_UNKNOWN, JCS_UNKNOWN); },
                 maxStrips);
        Exercise(
            [&] {
                return new IgcFfJpegDecompressor(IgcSmartPointer<IgcFileRaw>(JpegFakeFile::Make(stream).get()), {},
                                                 0, IgcXY(0, 0));
            },
            maxStrips);
        Exercise(
            [&] {
                return new IgcFfJpegDecompressor(IgcSmartPointer<IgcFileRaw>(JpegFakeFile::Make(stream).get()), {},
                                                 0, IgcXY(9, 9));
            },
            maxStrips);
    }
};

TEST_F(JpegHostile, MutatedCjpegStreamsEndInExceptionsOrStrips)
{
    char const* const options[] = {"-sample 2x2", "-sample 1x1 -restart 1", "-grayscale", "-progressive",
                                   "-arithmetic", "-sample 2x1 -restart 2"};
    // IGC_JPEG_FUZZ sets the mutants per stream for a longer run by hand.
    int const perStream = std::getenv("IGC_JPEG_FUZZ") ? std::atoi(std::getenv("IGC_JPEG_FUZZ")) : 40;
    Lcg rng{12345};
    for (char const* o : options) {
        std::string const base = Cjpeg(o, 41, 37);
        size_t const sos = base.find("\xFF\xDA");
        ASSERT_NE(std::string::npos, sos);
        for (int n = 0; n < perStream; ++n) {
            std::string s = base;
            switch (rng.below(5)) {
            case 0:  // bytes anywhere
                for (uint32_t k = 1 + rng.below(4); k; --k)
                    s[rng.below(uint32_t(s.size()))] = char(rng.next() >> 24);
                break;
            case 1:  // entropy-coded bytes, markers included
                for (uint32_t k = 1 + rng.below(6); k; --k) {
                    size_t const at = sos + 4 + rng.below(uint32_t(s.size() - sos - 4));
                    s[at] = rng.below(3) ? char(0xFF) : char(0xD0 + rng.below(8));
                }
                break;
            case 2:  // cut anywhere
                s.resize(2 + rng.below(uint32_t(s.size() - 2)));
                break;
            case 3:  // header bytes
                for (uint32_t k = 1 + rng.below(3); k; --k)
                    s[2 + rng.below(uint32_t(sos + 12))] = char(rng.next() >> 24);
                break;
            default:  // a flipped bit in the data
                s[sos + rng.below(uint32_t(s.size() - sos))] ^= char(1 << rng.below(8));
                break;
            }
            SCOPED_TRACE(std::string(o) + " mutant " + std::to_string(n));
            Both(s);
        }
    }
}

namespace {

// The stream with its frame's height, width and component sampling bytes
// replaced (a sampling of 0: kept).
std::string WithFrame(std::string s, int w, int h, std::vector<int> const& sampling = {})
{
    for (size_t i = 2; i + 9 < s.size();) {
        int const m = static_cast<unsigned char>(s[i + 1]);
        if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
            s[i + 5] = char(h >> 8), s[i + 6] = char(h);
            s[i + 7] = char(w >> 8), s[i + 8] = char(w);
            for (size_t c = 0; c < sampling.size(); ++c)
                if (sampling[c])
                    s[i + 11 + 3 * c] = char(sampling[c]);
            return s;
        }
        i += 2 + size_t((static_cast<unsigned char>(s[i + 2]) << 8) | static_cast<unsigned char>(s[i + 3]));
    }
    ADD_FAILURE() << "no frame header";
    return s;
}

// A sequential frame of n components (sampling 1x1, one table each), one
// scan per component over zero entropy bytes.
std::string Components(int n, int w, int h)
{
    auto seg = [](int marker, std::string const& body) {
        size_t const len = body.size() + 2;
        return std::string{char(0xFF), char(marker), char(len >> 8), char(len & 0xFF)} + body;
    };
    std::string sof{8, char(h >> 8), char(h), char(w >> 8), char(w), char(n)};
    std::string scans;
    for (int c = 0; c < n; ++c) {
        sof += std::string{char(c + 1), 0x11, 0};
        scans += seg(0xDA, std::string{1, char(c + 1), 0, 0, 63, 0}) + std::string(size_t(w) * size_t(h) / 16, '\0');
    }
    std::string dht(17, '\0');
    dht[1] = 1;
    return std::string("\xFF\xD8", 2) + seg(0xDB, std::string(1, '\0') + std::string(64, '\1')) + seg(0xC0, sof) +
           seg(0xC4, dht + '\0') + seg(0xC4, '\x10' + dht.substr(1) + '\0') + scans + "\xFF\xD9";
}

// The stream without its DHT segments, as motion-JPEG frames come: turbo
// decodes them with the standard tables.
std::string WithoutHuffmanTables(std::string const& s)
{
    std::string out = s.substr(0, 2);
    for (size_t i = 2; i + 4 <= s.size();) {
        int const m = static_cast<unsigned char>(s[i + 1]);
        size_t const len = (size_t(static_cast<unsigned char>(s[i + 2])) << 8) | static_cast<unsigned char>(s[i + 3]);
        if (m == 0xDA)
            return out + s.substr(i);
        if (m != 0xC4)
            out += s.substr(i, 2 + len);
        i += 2 + len;
    }
    ADD_FAILURE() << "no scan";
    return s;
}

// The text of the engine exception f raises, when it is an Ex.
template <class Ex>
std::string Raised(auto&& f)
{
    try {
        f();
    } catch (IgcException* e) {
        std::string const t = dynamic_cast<Ex*>(e) ? e->what() : std::string("another exception: ") + e->what();
        IgcAdopt(e);
        return t;
    }
    return "(nothing raised)";
}

}  // namespace

TEST_F(JpegHostile, HugeFramesEndInExceptionsBeforeHugeAllocations)
{
    auto open = [](std::string const& s, IgcXY size) {
        return std::make_unique<IgcFfJpegDecompressor>(IgcSmartPointer<IgcFileRaw>(JpegFakeFile::Make(s).get()),
                                                       IgcSmartPointer<IgcBag>(), 0, size);
    };
    // A multi-scan frame needs a whole-image coefficient buffer (here some
    // 25 GB, zeroed): refused before it is allocated, reduced or not.
    std::string const progressive = WithFrame(Cjpeg("-progressive -sample 1x1", 16, 16), 65500, 65500);
    for (IgcXY const size : {IgcXY(0, 0), IgcXY(100, 100)})
        EXPECT_EQ("Jpeg Internal Error: Backing store not supported",
                  Raised<IgcFfEx_JpegInternal>([&] { open(progressive, size); }));
    // An arithmetic-coded frame is one strip of the whole image: more than
    // a buffer may hold.
    std::string const arithmetic = WithFrame(Cjpeg("-arithmetic", 16, 16), 65500, 65500);
    std::unique_ptr<IgcFfJpegDecompressor> a = open(arithmetic, IgcXY(0, 0));
    EXPECT_EQ("Computation overflowed", Raised<IgcEx_Overflow>([&] { a->readStripRas(); }));
    // A single-scan frame decodes strip by strip.
    std::unique_ptr<IgcFfJpegDecompressor> b = open(WithFrame(Cjpeg("", 16, 16), 65500, 65500), IgcXY(0, 0));
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(65500, 64)), b->readStripRas().rect());
}

TEST_F(JpegHostile, OddFramesAreRefusedOrDecodeAsDjpeg)
{
    std::string const base = Cjpeg("-sample 1x1", 40, 24);
    struct K {
        char const* what;
        std::string stream;
        std::string error;  // empty: decodes as djpeg -nosmooth
    };
    K const cases[] = {
        {"zero height", WithFrame(base, 40, 0), "Jpeg Internal Error: Empty JPEG image (DNL not supported)"},
        {"zero width", WithFrame(base, 0, 24), "Jpeg Internal Error: Empty JPEG image (DNL not supported)"},
        {"five components", Components(5, 16, 16), "Unsupported (Jpeg): Jpeg pixel type: Unknown"},
        {"4x4 luma", WithFrame(base, 40, 24, {0x44}),
         "Jpeg Internal Error: Sampling factors too large for interleaved scan"},
        {"3x1 luma, 2x1 chroma", WithFrame(Cjpeg("-sample 3x1", 40, 24), 40, 24, {0, 0x21, 0x21}),
         "Jpeg Internal Error: Fractional sampling not implemented yet"},
        {"3x1 luma", Cjpeg("-sample 3x1", 41, 23), ""},
        {"4x2 luma", Cjpeg("-sample 4x2", 41, 23), ""},
        {"1x4 luma", Cjpeg("-sample 1x4", 41, 23), ""},
        {"1x1 luma, 2x2 chroma", Cjpeg("-sample 1x1,2x2,2x2", 41, 23), ""},
        {"2x2 luma, 1x2 and 2x1 chroma", Cjpeg("-sample 2x2,1x2,2x1", 41, 23), ""},
        {"no Huffman tables", WithoutHuffmanTables(Cjpeg("-sample 2x2", 41, 23)), ""},
    };
    for (K const& k : cases) {
        SCOPED_TRACE(k.what);
        std::string got;
        try {
            IgcFfJpegDecompressor d(Buf(k.stream), {}, 0, JCS_UNKNOWN, JCS_UNKNOWN);
            d.stripSize(16);
            // After the first strip a copy decodes the rest.
            std::unique_ptr<IgcFfJpegDecompressor> copy;
            for (;;) {
                IrsRas const s = (copy ? *copy : d).readStripRas();
                if (!copy)
                    copy = std::make_unique<IgcFfJpegDecompressor>(d);
                if (!s.hasBuf())
                    break;
                std::vector<unsigned char> row(size_t(s.rect().width()) * 3);
                for (int64_t y = s.rect().mn().y; y < s.rect().mx().y; ++y) {
                    IgcFfRows_::ReadRow(s, int(y), row.data(), 3);
                    got.append(reinterpret_cast<char const*>(row.data()), row.size());
                }
            }
        } catch (IgcException* e) {
            EXPECT_EQ(k.error, e->what());
            IgcAdopt(e);
            continue;
        }
        ASSERT_EQ("", k.error);
        WriteAll(path("odd.jpg"), k.stream);
        std::string const pnm = IgcFfTestKit::Tool("/usr/bin/djpeg", "-nosmooth -dct int " + path("odd.jpg"));
        EXPECT_TRUE(PnmPixels(pnm) == got);
    }
}
