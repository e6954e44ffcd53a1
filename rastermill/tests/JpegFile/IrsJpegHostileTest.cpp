// Hostile streams into the raster decoder: corrupted, cut and mismatched
// streams of every shape the decoder meets either decode or are refused with
// an engine exception, never a write outside the raster (run under ASan).

#include "IrsJpegTestKit.h"

#include "Irs/IrsDerive.h"
#include "JpegFile/IrsBuf_Jpeg.h"
#include "JpegFile/IrsJpegCodec.h"

#include <cstdlib>
#include <random>

using namespace IrsJpegTestKit;

namespace {

IgcSmartPointer<IgcBufBase> B(std::string const& s)
{
    IgcSmartPointer<IgcBufBase> b = Buf(s);
    b->freeze();
    return b;
}

IrsBuf_Jpeg const& Store(IrsRasConst const& r) { return *static_cast<IrsBuf_Jpeg const*>(r.bufRawConst()); }

// Decodes through the store made from the stream's header, and through a
// store whose shape is given instead; engine exceptions are the refusals.
void Attempt(HostileOutcomes& outcome, std::string const& data, std::string const* tables, IrsSpec const& given)
{
    IgcSmartPointer<IgcBufBase> const d = B(data);
    IgcSmartPointer<IgcBufBase> const t = tables ? B(*tables) : nullptr;
    for (int form = 0; form < 2; ++form)
        outcome([&] {
            IrsRasConst const enc = form == 0 ? IrsCreateEncodedJpeg(d.get(), t.get(), false)
                                              : IrsCreateEncodedJpeg(given, d.get(), t.get(), true);
            IrsRasConst const dec = IrsEnsureDecoded(enc, nullptr);
            // A decoded raster has the store's shape.
            EXPECT_EQ(dec.rect(), enc.rect());
        });
}

}  // namespace

class IrsJpegHostile : public IrsJpegScratch {};

TEST_F(IrsJpegHostile, CorruptAndCutStreamsDecodeOrAreRefused)
{
    struct Seed {
        std::string data, tables;
    };
    std::vector<Seed> seeds;
    for (char const* o : {"-sample 2x2", "-sample 1x1 -progressive", "-arithmetic -sample 2x1", "-restart 1 -sample 2x2",
                          "-grayscale -progressive", "-sample 2x2 -arithmetic -progressive"})
        seeds.push_back({Cjpeg(o, 37, 29), {}});
    IrsRasConst const enc = IrsCreateEncodedJpeg(Ras(Irs::RGB, 37, 29, PnmPixels(Pnm(37 * 3, 29, 1))), {}, nullptr);
    seeds.push_back({Str(*Store(enc).data()), Str(*Store(enc).tables())});

    std::mt19937 rng(52);
    HostileOutcomes outcome;
    IrsSpec const given(Irs::RGB, IgcRect(IgcXY(0, 0), IgcXY(37, 29)), 1.0);
    int const rounds = std::getenv("RM_FUZZ_ROUNDS") ? std::atoi(std::getenv("RM_FUZZ_ROUNDS")) : 150;
    for (Seed const& s : seeds) {
        std::string const* tables = s.tables.empty() ? nullptr : &s.tables;
        for (int i = 0; i < rounds; ++i) {
            std::string data = s.data, tab = s.tables;
            std::string& victim = tables && rng() % 4 == 0 ? tab : data;
            switch (rng() % 3) {
            case 0:  // a few bytes anywhere
                for (unsigned k = 0, n = 1 + rng() % 6; k < n; ++k)
                    victim[rng() % victim.size()] = char(rng());
                break;
            case 1:  // bytes inside the headers, before the scan
                for (unsigned k = 0, n = 1 + rng() % 3; k < n; ++k)
                    victim[rng() % std::min<size_t>(victim.size(), 700)] = char(rng());
                break;
            default:  // cut
                victim.resize(rng() % victim.size());
            }
            Attempt(outcome, data, tables ? &tab : nullptr, given);
        }
    }
    EXPECT_GT(outcome.done, 0);
    EXPECT_GT(outcome.refused, 0);
}

TEST_F(IrsJpegHostile, StreamOfAnotherShapeThanItsStoreIsRefused)
{
    // A store whose shape comes from elsewhere (a TIFF tile's rectangle):
    // a smaller stream would leave pixels never written, a larger one or
    // one of another type would write past them.
    std::string const s = Cjpeg("-sample 2x2", 16, 16);
    struct K {
        Irs::PixelTypeId pt;
        int w, h;
    };
    for (K const k : {K{Irs::RGB, 37, 29}, K{Irs::RGB, 16, 17}, K{Irs::RGB, 15, 16}, K{Irs::BW, 16, 16}}) {
        SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
        IrsSpec const given(k.pt, IgcRect(IgcXY(0, 0), IgcXY(k.w, k.h)), 1.0);
        IrsRasConst const enc = IrsCreateEncodedJpeg(given, B(s).get(), nullptr, false);
        EXPECT_EQ("Internal Logic Error: Jpeg stream does not fit the raster",
                  Raised<IgcEx_LogicError>([&] { IrsEnsureDecoded(enc, nullptr); }));
    }
    IrsRasConst const fits =
        IrsCreateEncodedJpeg(IrsSpec(Irs::RGB, IgcRect(IgcXY(3, 4), IgcXY(19, 20)), 1.0), B(s).get(), nullptr, false);
    EXPECT_TRUE(Bytes(IrsEnsureDecoded(fits, nullptr)) == Djpeg(s));
}

TEST_F(IrsJpegHostile, MoreThanFourComponentsAreRefused)
{
    // turbo reads at most four components in a scan, so these are written
    // one scan per component; above five the engine has no type.
    for (int n : {5, 6, 10}) {
        SCOPED_TRACE(n);
        jpeg_compress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_compress(&c);
        unsigned char* out = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&c, &out, &size);
        c.image_width = 13;
        c.image_height = 9;
        c.input_components = n;
        c.in_color_space = JCS_UNKNOWN;
        jpeg_set_defaults(&c);
        jpeg_set_colorspace(&c, JCS_UNKNOWN);
        std::vector<jpeg_scan_info> scans(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            scans[size_t(i)] = jpeg_scan_info{1, {i, 0, 0, 0}, 0, 63, 0, 0};
        c.scan_info = scans.data();
        c.num_scans = n;
        jpeg_start_compress(&c, TRUE);
        std::string px(size_t(13 * n), 'a');
        while (c.next_scanline < c.image_height) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(px.data());
            jpeg_write_scanlines(&c, &row, 1);
        }
        jpeg_finish_compress(&c);
        jpeg_destroy_compress(&c);
        std::string const s(reinterpret_cast<char const*>(out), size);
        std::free(out);
        std::string const why = Raised<IgcException>([&] {
            IrsRasConst const enc = IrsCreateEncodedJpeg(B(s).get(), nullptr, false);
            IrsEnsureDecoded(enc, nullptr);
        });
        if (n == 5)
            EXPECT_EQ(0u, why.find("Internal Logic Error: ")) << why;
        else
            EXPECT_EQ("Unsupported: Unexpected number of components", why);
    }
}

// The encoder on an odd rect of a store placed away from the origin, with
// and without padded pixels and rows: the stream of its packed pixels, the
// store left as it was.
TEST_F(IrsJpegHostile, OddRectsOfOffsetPaddedStoresEncodeTheirOwnPixels)
{
    for (Irs::PixelTypeId pt : {Irs::BW, Irs::WB, Irs::RGB, Irs::CMYK}) {
        for (bool inv : {false, true}) {
            for (bool pad : {false, true}) {
                SCOPED_TRACE(std::to_string(int(pt)) + (inv ? " inverted" : "") + (pad ? " padded" : ""));
                int const comps = IrsPixelType(pt).numComps();
                IgcRect const at(IgcXY(-5, 7), IgcXY(36, 40));
                IgcXY const incs = pad ? IgcXY(comps + 1, (comps + 1) * 41 + 3) : IgcXY(0, 0);
                IrsRas const store = IrsCreateRaster(IrsSpec(pt, at, 1.0), nullptr, incs);
                std::string const busy = PnmPixels(Pnm(41 * comps, 33, 1, 9));
                for (int y = 0; y < 33; ++y)
                    IgcFfRows_::WriteRow(store, 7 + y,
                                         reinterpret_cast<unsigned char const*>(busy.data()) + y * 41 * comps, comps);
                std::string const before = Bytes(store);
                IrsRas sub = store;
                sub.rect(IgcRect(IgcXY(-2, 9), IgcXY(21, 34)));
                IrsEncoderSpecJpeg spec;
                spec.invertCmyk = inv;
                spec.writeAllTables = true;
                IrsRasConst const e1 = IrsCreateEncodedJpeg(sub, spec, nullptr);
                IrsRasConst const e2 = IrsCreateEncodedJpeg(Ras(pt, 23, 25, Bytes(sub)), spec, nullptr);
                EXPECT_TRUE(Str(*Store(e1).data()) == Str(*Store(e2).data()));
                EXPECT_TRUE(before == Bytes(store));
                EXPECT_EQ(sub.rect(), e1.rect());
                EXPECT_TRUE(Bytes(IrsEnsureDecoded(e1, nullptr)) == Bytes(IrsEnsureDecoded(e2, nullptr)));
            }
        }
    }
}
