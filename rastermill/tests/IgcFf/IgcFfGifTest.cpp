/*
 * Tests the GIF reader and writer on files held in memory and against other programs. The reading
 * half builds files byte by byte with its own LZW encoder and a colour table computed from the
 * index, so expected pixels follow from the index list without the code under test. The writing
 * half passes strips and options through WriteGif, then checks the bytes or decodes them again.
 * Tests on the IgcFfGifTools fixture exchange real files with ImageMagick, Pillow, netpbm and
 * gifsicle. Strip reads and writes are stateful: a call goes on where the previous one stopped.
 */
#include "IgcFf/IgcFfGif.h"

#include "IgcFf/detail/IgcFfRowAccess_.h"
#include "Igc/IgcBag.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfException.h"
#include "IgcFfMemFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace IgcFfTestKit;

namespace {

using Bytes = std::vector<unsigned char>;

// ---- An LZW encoder of the test's own, written from the published format
// with a plain map: codes widen once the code just assigned needs the next
// width; `clearWhenFull` false keeps 12-bit codes on a full table.
Bytes Lzw(int minSize, std::vector<int> const& idx, bool clearWhenFull = true)
{
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    // The two codes after the colour indexes are reserved. For minSize 2 the indexes are 0 to 3,
    // clear is 4, end is 5, the first free code is 6 and codes start 3 bits wide.
    int const clear = 1 << minSize, end = clear + 1;
    int size = minSize + 1, next = clear + 2;
    std::map<std::pair<int, int>, int> table;
    auto put = [&](int code) {
        // Codes are packed from the lowest bit up. At most 7 bits are left over from the previous
        // code and a code has at most 12, so acc never holds more than 19 bits.
        acc |= uint32_t(code) << bits;
        bits += size;
        while (bits >= 8) {
            out.push_back((unsigned char)acc);
            acc >>= 8;
            bits -= 8;
        }
    };
    put(clear);
    if (!idx.empty()) {
        int prefix = idx[0];
        for (size_t i = 1; i < idx.size(); ++i) {
            auto it = table.find({prefix, idx[i]});
            if (it != table.end()) {
                prefix = it->second;
                continue;
            }
            // The run prefix + idx[i] is not in the table, so the known part is written and the
            // longer run gets the next code. The pixel idx[i] is not written yet; it becomes the
            // new prefix below.
            put(prefix);
            if (next < 4096) {
                table[{prefix, idx[i]}] = next;
                // The decoder adds its entries one code later than the encoder, so the width grows
                // when code 1 << size itself is assigned, not one entry earlier. With size 3 that
                // is the assignment of code 8.
                if (next == (1 << size) && size < 12)
                    ++size;
                ++next;
            } else if (clearWhenFull) {
                // The clear code must go out at the old 12-bit width, before size is reset,
                // because the decoder narrows only after reading it.
                put(clear);
                table.clear();
                size = minSize + 1;
                next = clear + 2;
            }
            prefix = idx[i];
        }
        // The last run is still pending when the loop ends. An empty index list skips this and
        // gives just clear and end.
        put(prefix);
    }
    put(end);
    if (bits > 0)
        out.push_back((unsigned char)acc);
    return out;
}

// Data bytes cut into sub-blocks of at most `block` bytes, then the empty one.
std::string SubBlocks(Bytes const& data, size_t block = 255)
{
    // A length is a single byte, so block must lie between 1 and 255. Empty data gives the
    // terminating zero byte alone.
    std::string s;
    for (size_t i = 0; i < data.size(); i += block) {
        size_t const n = std::min(block, data.size() - i);
        s += char(n);
        s.append(reinterpret_cast<char const*>(data.data() + i), n);
    }
    s += '\0';
    return s;
}

// Two bytes, low one first: 300 becomes 0x2C 0x01.
std::string Le(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }

// A file: header with a global table of 2 << e entries (colour k is
// (k, 255 - k, k * 7)), extensions, one image.
std::string GifData(int w, int h, int exponent, int minSize, std::string const& data, std::string const& extensions = "",
                    int descFlags = 0, std::string version = "89a", bool globalTable = true)
{
    // The header is 13 bytes: 6 of signature and version, 4 of size, then flags, background and
    // aspect. The tests below compute offsets from this, for example 13 + 12 for the first byte
    // after a table of 4 entries.
    std::string s = "GIF" + version + Le(w) + Le(h);
    // The top bit announces the global table and the low three bits hold the exponent, so exponent
    // 1 means 2 << 1 = 4 entries.
    s += char((globalTable ? 0x80 : 0) | 0x70 | exponent);
    s += '\0';
    s += '\0';
    if (globalTable)
        for (int k = 0; k < (2 << exponent); ++k)
            s += std::string{char(k), char(255 - k), char(k * 7)};
    s += extensions;
    // The image descriptor takes 10 bytes: the comma, four 16-bit values and the flags. The
    // minimum code size follows it directly, or follows the local table if the flags announce one.
    s += ',' + Le(0) + Le(0) + Le(w) + Le(h) + char(descFlags);
    s += char(minSize);
    s += data;
    s += ';';
    return s;
}
std::string Gif(int w, int h, int exponent, int minSize, std::vector<int> const& idx, std::string const& extensions = "",
                int descFlags = 0, std::string version = "89a", bool globalTable = true)
{
    return GifData(w, h, exponent, minSize, SubBlocks(Lzw(minSize, idx)), extensions, descFlags, version, globalTable);
}
// Must stay the same formula as the table in GifData, since expected pixels come from here. Index
// 5 gives (5, 250, 35); the third value wraps at 256.
Bytes Colour(int k) { return {(unsigned char)k, (unsigned char)(255 - k), (unsigned char)(k * 7)}; }

std::unique_ptr<IgcFfGifDecompressor> Open(std::string bytes, IgcSmartPointer<IgcBag> bag = {},
                                           std::string name = "t.gif")
{
    // The local pointer f ends with this function; the decompressor gets a smart pointer of its
    // own to the file.
    IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make(std::move(bytes), std::move(name));
    return std::make_unique<IgcFfGifDecompressor>(IgcSmartPointer<IgcFileRaw>(f.get()), bag);
}

Bytes Pixels(IrsRasConst const& r, int n = 3)
{
    Bytes out(size_t(r.rect().width() * r.rect().height()) * size_t(n));
    // Rows are addressed by their position in the image, so a strip that starts at row 4 has its
    // first row written to the start of out only because mn().y is subtracted.
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        IgcFfRows_::ReadRow(r, y, out.data() + size_t(y - r.rect().mn().y) * size_t(r.rect().width()) * n, n);
    return out;
}
bool HasAlpha(IrsRasConst const& r) { return r.hasBuf() && r.bufRawConst()->hasAlpha(); }
Bytes Alpha(IrsRasConst const& r) { return HasAlpha(r) ? Pixels(r.alphaBuf(), 1) : Bytes(); }

// The whole image: RGB, and alpha when the strips carry it.
Bytes ReadAllRgb(IgcFfGifDecompressor& g, Bytes* alpha = nullptr)
{
    // With stripRows equal to the image height, a single read returns the whole image.
    g.stripRows = g.dim().y;
    IrsRas const r = g.readStripRas();
    if (alpha)
        *alpha = Alpha(r);
    return Pixels(r);
}

std::string Thrown(std::function<void()> const& f)
{
    try {
        f();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        return e->what();
    }
    // A word no message uses, so a missing exception shows plainly in a failed comparison.
    return "nothing";
}

std::vector<int> Ramp(int n, int mod)
{
    std::vector<int> v(size_t(n), 0);
    // The term i / 5 shifts the sequence every five pixels, so it is not a plain repeat of the
    // steps of 7. Ramp(6, 4) is 0, 3, 2, 1, 0, 0.
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = (i * 7 + i / 5) % mod;
    return v;
}

Bytes Through(std::vector<int> const& idx)
{
    Bytes out;
    for (int k : idx) {
        Bytes const c = Colour(k);
        out.insert(out.end(), c.begin(), c.end());
    }
    return out;
}

class IgcFfGifTools : public IgcFfScratch {
protected:
    // Pillow's convert('RGBA') of the file: its samples.
    Bytes PillowRgba(std::string const& file)
    {
        std::string const out = path("pillow.rgba");
        Tool("/usr/bin/python3", "-c \"import sys; from PIL import Image; "
                                 "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).convert('RGBA').tobytes())\" " +
                                     file + " " + out);
        std::string const s = ReadAll(out);
        return Bytes(s.begin(), s.end());
    }
    Pnm GifToPnm(std::string const& file) { return ParsePnm(Netpbm("giftopnm", file + " 2>/dev/null")); }
    void Shell(std::string const& command)
    {
        // A failed outside command is reported here with its output instead of showing up later as
        // an unreadable file.
        ToolResult const r = IgcFfTestKit::Run("{ " + command + "; }");
        EXPECT_EQ(0, r.status) << command << ":\n" << r.out;
    }
    // Ours equals Pillow (RGBA) and giftopnm (RGB) for the file.
    void ExpectEqualToReferences(std::string const& file)
    {
        auto g = Open(ReadAll(file), {}, file);
        Bytes alpha;
        Bytes const rgb = ReadAllRgb(*g, &alpha);
        Pnm ref = GifToPnm(file);
        // A reference with one channel is widened to three equal ones, because our side is always
        // read as RGB.
        if (ref.c == 1) {
            Bytes rgb3;
            for (unsigned char v : ref.px)
                rgb3.insert(rgb3.end(), {v, v, v});
            ref.px = rgb3;
        }
        // The sizes have to agree before the loops below index both images by the same pixel
        // number.
        ASSERT_EQ(IgcXY(ref.w, ref.h), g->dim()) << file;
        EXPECT_EQ(ref.px, rgb) << file;
        Bytes const rgba = PillowRgba(file);
        Bytes ours;
        for (size_t i = 0; i < rgb.size() / 3; ++i) {
            ours.insert(ours.end(), rgb.begin() + long(3 * i), rgb.begin() + long(3 * i + 3));
            // Strips without alpha count as fully opaque, which matches the 255 that an RGBA
            // conversion gives to such pixels.
            ours.push_back(alpha.empty() ? 255 : alpha[i]);
        }
        // Pillow gives transparent pixels their colour too; compare alpha and
        // the colour of opaque pixels.
        ASSERT_EQ(rgba.size(), ours.size()) << file;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            EXPECT_EQ(rgba[i + 3], ours[i + 3]) << file << " pixel " << i / 4;
            if (rgba[i + 3] == 255) {
                EXPECT_EQ(Bytes(rgba.begin() + long(i), rgba.begin() + long(i + 3)),
                          Bytes(ours.begin() + long(i), ours.begin() + long(i + 3)))
                    << file << " pixel " << i / 4;
            }
        }
    }
    std::string Picture(int w, int h, int colours)
    {
        std::string const p = path("pic.ppm");
        Bytes rgb;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The product x * y keeps the rows from being shifted copies of one another. At
                // most `colours` different colours arise, so up to 256 of them fit a GIF table
                // without loss. Pixel (0, 0) is black.
                int const k = (x * 7 + y * 13 + x * y) % colours;
                rgb.insert(rgb.end(), {(unsigned char)(k * 53), (unsigned char)(k * 97), (unsigned char)(k * 31)});
            }
        WritePpm(p, w, h, rgb);
        return p;
    }
};

}  // namespace

TEST(IgcFfGif, FormatTestAndAdjust)
{
    // Fewer bytes than the 13-byte header are refused, good signature or not. Version 88a passes
    // this quick test, although opening such a file is refused in OpenRefusals.
    EXPECT_FALSE(IgcFfGif::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(IgcFfMemFile::Make("GIF89a\1\0\1\0\0\0").get())));
    EXPECT_TRUE(IgcFfGif::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(IgcFfMemFile::Make(std::string("GIF88a") + std::string(7, '\0')).get())));
    EXPECT_FALSE(IgcFfGif::QuickFormatTest(IgcSmartPointer<IgcFileRaw>(IgcFfMemFile::Make(std::string("GIX89a") + std::string(7, '\0')).get())));
    IrsPixelType t(Irs::BW);
    // The return value tells whether the type was changed: BW becomes RGB, and a second call has
    // nothing left to do.
    EXPECT_TRUE(IgcFfGif::AdjustPixelType(t));
    EXPECT_EQ(IrsPixelType(Irs::RGB), t);
    EXPECT_FALSE(IgcFfGif::AdjustPixelType(t));
}

TEST(IgcFfGif, OpenRefusals)
{
    std::string const good = Gif(3, 2, 1, 2, Ramp(6, 4));
    // Minimum code sizes 1 and 12 lie just outside the accepted range and are refused when the
    // file is opened, before a pixel is read. The loop after this one opens the two ends of the
    // range, 2 and 11.
    struct Case {
        std::string bytes;
        std::string message;
    } cases[] = {
        {"GIF88a" + good.substr(6), "GIF file is not supported: Unknown GIF version"},
        {"GIX" + good.substr(3), "File is not GIF format: x.gif"},
        {good.substr(0, 13 + 12) + "!\xFE\x03" "abc" "\0" "\x07" ";", "File is corrupt: x.gif"},
        {Gif(3, 2, 1, 1, {}), "File is corrupt: x.gif"},
        {Gif(3, 2, 1, 12, {}), "File is corrupt: x.gif"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(c.message, Thrown([&] { Open(c.bytes, {}, "x.gif"); }));
    for (int m : {2, 11})
        EXPECT_EQ(IgcXY(3, 2), Open(Gif(3, 2, 1, m, Ramp(6, 4)))->dim()) << m;
    // The cut removes only image data. Header and colour table stay whole, so opening works and
    // the error comes from reading the strip.
    std::string const cut = Gif(40, 40, 7, 8, Ramp(1600, 256));
    EXPECT_EQ("File is corrupt: x.gif", Thrown([&] {
                  auto g = Open(cut.substr(0, cut.size() - 200), {}, "x.gif");
                  ReadAllRgb(*g);
              }));
    // A header cut short is the reader's own end of file.
    EXPECT_EQ(std::string("Unexpected end of file"), Thrown([&] { Open(good.substr(0, 10)); }).substr(0, 22));
    IgcFfGif g;
    EXPECT_EQ("GIF file is not supported: Incremental save of GIF not supported", Thrown([&] { g.setWriteable(); }));
}

TEST(IgcFfGif, CutDataCarriesTheEndOfFileAsCause)
{
    std::string const cut = Gif(40, 40, 7, 8, Ramp(1600, 256));
    auto g = Open(cut.substr(0, cut.size() - 200));
    g->stripRows = 40;
    bool caught = false;
    try {
        g->readStripRas();
    } catch (IgcFfEx_GifCorrupt* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        caught = true;
        // The message alone does not say why the data are bad, so the input error has to stay
        // reachable as the cause. An exception of another type would leave this handler and fail
        // the test.
        EXPECT_NE(nullptr, dynamic_cast<IgcIoEx_Unexpected_EndOfFile const*>(e->cause().get()));
    }
    EXPECT_TRUE(caught);
}

TEST(IgcFfGif, MinimumCodeSizesTwoToEleven)
{
    for (int m = 2; m <= 11; ++m) {
        // A table holds at most 256 entries, so from size 8 on the indexes stay below 256 and only
        // the codes get wider. The exponent passed below is one less, as 2 << (m - 1) equals 1 <<
        // m.
        int const entries = 1 << std::min(m, 8);
        int const w = 37, h = 23;
        std::vector<int> const idx = Ramp(w * h, entries);
        auto g = Open(Gif(w, h, std::min(m, 8) - 1, m, idx));
        EXPECT_EQ(Through(idx), ReadAllRgb(*g)) << m;
    }
}

TEST(IgcFfGif, StripsAndRewind)
{
    std::vector<int> const idx = Ramp(6 * 10, 16);
    auto g = Open(Gif(6, 10, 3, 4, idx));
    // Ten rows in strips of 4 give 4, 4 and 2 rows. The fourth read finds the image finished and
    // starts again at row 0.
    g->stripRows = 4;
    IrsRas const a = g->readStripRas();
    IrsRas const b = g->readStripRas();
    IrsRas const c = g->readStripRas();
    IrsRas const d = g->readStripRas();
    EXPECT_EQ(IgcRect(IgcXY(0, 0), IgcXY(6, 4)), a.rect());
    EXPECT_EQ(IgcRect(IgcXY(0, 4), IgcXY(6, 8)), b.rect());
    EXPECT_EQ(IgcRect(IgcXY(0, 8), IgcXY(6, 10)), c.rect());
    EXPECT_EQ(a.rect(), d.rect());
    EXPECT_EQ(Pixels(a), Pixels(d));
    Bytes all = Pixels(a), rest = Pixels(b), last = Pixels(c);
    all.insert(all.end(), rest.begin(), rest.end());
    all.insert(all.end(), last.begin(), last.end());
    EXPECT_EQ(Through(idx), all);
    EXPECT_EQ(IgcFf_Types::FF_Gif, g->fileFormat());
    // The depth is that of the decoded samples; the table here has 16 entries and would need only
    // 4 bits.
    EXPECT_EQ(8, g->fileDepth());
    EXPECT_FALSE(g->hasAlpha());
    EXPECT_EQ(IrsPixelType(Irs::RGB), g->pixelType());
}

TEST(IgcFfGif, InterlacedPasses)
{
    // File row r holds index r in every pixel.
    std::vector<int> idx;
    for (int r = 0; r < 10; ++r)
        idx.insert(idx.end(), 3, r);
    auto g = Open(Gif(3, 10, 3, 4, idx, "", 0x40));
    EXPECT_TRUE(g->isInterlaced());
    EXPECT_TRUE(g->doInterlace());
    // The passes store rows 0 and 8, then 4, then 2 and 6, then the odd ones. For 10 rows the
    // second pass therefore starts at file row 2, the third at 3 and the fourth at 5.
    EXPECT_EQ(2, g->pass2Start());
    EXPECT_EQ(3, g->pass3Start());
    EXPECT_EQ(5, g->pass4Start());
    Bytes const px = ReadAllRgb(*g);
    // Indexed by image row: row 4 is the only one of the second pass and so is file row 2, while
    // row 1 opens the last pass at file row 5.
    int const fileRowOf[10] = {0, 5, 3, 6, 2, 7, 4, 8, 1, 9};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(Colour(fileRowOf[y]), Bytes(px.begin() + y * 9, px.begin() + y * 9 + 3)) << y;
}

TEST(IgcFfGif, Transparency)
{
    // A graphic control extension whose flag bit 1 marks the index byte, 5, as transparent. The
    // explicit length keeps the zero bytes in the string.
    std::string const gce = std::string("!\xF9\x04\x01\x00\x00\x05\x00", 8);
    std::vector<int> const idx = {5, 1, 5, 2};
    auto g = Open(Gif(2, 2, 2, 3, idx, gce));
    EXPECT_EQ(5, g->transIndex());
    EXPECT_TRUE(g->hasAlpha());
    // The table colour of index 5 packed as red, green, blue from the high byte down.
    EXPECT_EQ((5 << 16) | (250 << 8) | 35, g->transIndexColor());
    Bytes alpha;
    ReadAllRgb(*g, &alpha);
    EXPECT_EQ((Bytes{0, 255, 0, 255}), alpha);

    IgcSmartPointer<IgcBag> noAlpha = IgcBag::Create(nullptr);
    noAlpha->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_ImageDoAlpha), false));
    auto n = Open(Gif(2, 2, 2, 3, idx, gce), noAlpha);
    // hasAlpha() describes the file and stays true; the option only stops the strips from carrying
    // an alpha plane.
    EXPECT_TRUE(n->hasAlpha());
    n->stripRows = 2;
    EXPECT_FALSE(HasAlpha(n->readStripRas()));
    // A later control block without the bit leaves the index; an index
    // outside the table gets no colour and no transparent entry.
    auto later = Open(Gif(2, 2, 2, 3, idx, gce + std::string("!\xF9\x04\x00\x00\x00\x02\x00", 8)));
    EXPECT_EQ(5, later->transIndex());
    // Exponent 0 gives a table of 2 entries, so the transparent index 7 is outside it. The pixel
    // that uses index 7 stays opaque.
    auto outside = Open(Gif(2, 2, 0, 3, {0, 1, 7, 1}, std::string("!\xF9\x04\x01\x00\x00\x07\x00", 8)));
    EXPECT_EQ(-1, outside->transIndexColor());
    Bytes oa;
    ReadAllRgb(*outside, &oa);
    EXPECT_EQ(Bytes(4, 255), oa);
}

TEST(IgcFfGif, LocalTableAndHostileIndexes)
{
    // A local table of 2 entries over a global one of 4: index 3 reads
    // entry 0 of the local table.
    std::string s = Gif(2, 1, 1, 2, {0, 3}, "", 0x80);
    // Header, 4 table entries of 3 bytes and the descriptor make 35 bytes; a local table belongs
    // there, just before the minimum code size. Flags 0x80 with zero size bits announce 2 entries.
    size_t const at = 13 + 12 + 10;
    auto g = Open(s.substr(0, at) + std::string("\x11\x22\x33\x44\x55\x66", 6) + s.substr(at));
    EXPECT_EQ((Bytes{0x11, 0x22, 0x33, 0x11, 0x22, 0x33}), ReadAllRgb(*g));
    EXPECT_EQ(2, g->colorMapRas().rect().width());
    // No table at all: black.
    auto none = Open(Gif(2, 1, 1, 2, {1, 3}, "", 0, "87a", false));
    EXPECT_FALSE(none->colorMapRas().hasBuf());
    EXPECT_EQ(Bytes(6, 0), ReadAllRgb(*none));
    // Minimum code size 11 with a table of 2 entries: indexes up to 2047.
    auto wide = Open(Gif(3, 1, 0, 11, {2047, 1, 1000}));
    // Indexes 2047 and 1000 are outside the table and fall back to entry 0, which is (0, 255, 0);
    // index 1 keeps its own colour. The lookup has to stay bounded for every 11-bit value.
    EXPECT_EQ((Bytes{0, 255, 0, 1, 254, 7, 0, 255, 0}), ReadAllRgb(*wide));
}

TEST(IgcFfGif, ClearThenEndAndEarlyEnd)
{
    // Codes of size 3 (minimum 2): clear, end, then 1, 2, end.
    auto bits = [](std::vector<int> const& codes, int size) {
        // Packs codes at one fixed width, for streams that the encoder above would not write. This
        // agrees with the decoder only for short streams, before the table has grown enough to
        // widen the codes.
        Bytes out;
        uint32_t acc = 0;
        int n = 0;
        for (int c : codes) {
            acc |= uint32_t(c) << n;
            n += size;
            while (n >= 8) {
                out.push_back((unsigned char)acc);
                acc >>= 8;
                n -= 8;
            }
        }
        if (n)
            out.push_back((unsigned char)acc);
        return out;
    };
    // An end code straight after a clear does not finish the image here: it yields one pixel of
    // entry 0, and decoding goes on with 1 and 2.
    EXPECT_EQ(Through({0, 1, 2}), ReadAllRgb(*Open(GifData(3, 1, 1, 2, SubBlocks(bits({4, 5, 1, 2, 5}, 3))))));
    // Data that stop after half the pixels: the rest is entry 0.
    EXPECT_EQ(Through({3, 1, 2, 0, 0, 0}), ReadAllRgb(*Open(GifData(6, 1, 1, 2, SubBlocks(bits({4, 3, 1, 2}, 3))))));
    // Codes spread over sub-blocks of one byte.
    std::vector<int> const many = Ramp(200, 4);
    // Codes are at least 3 bits wide, so with one byte per sub-block many of them cross a block
    // border.
    EXPECT_EQ(Through(many), ReadAllRgb(*Open(GifData(200, 1, 1, 2, SubBlocks(Lzw(2, many), 1)))));
}

TEST(IgcFfGif, FullTableKeepsTwelveBitCodes)
{
    // Random indexes rarely repeat a run, so nearly every code adds an entry, and the 3838 free
    // codes are used up long before the 20000 pixels end. The fixed seed gives the same data on
    // each run.
    std::mt19937 rng(7);
    std::vector<int> idx(20000);
    for (int& v : idx)
        v = int(rng() % 256);
    EXPECT_EQ(Through(idx), ReadAllRgb(*Open(GifData(200, 100, 7, 8, SubBlocks(Lzw(8, idx, false))))));
}

TEST(IgcFfGif, Snapshots)
{
    std::vector<int> const idx = Ramp(64 * 30, 256);
    std::string const bytes = Gif(64, 30, 7, 8, idx);
    auto src = Open(bytes);
    src->stripRows = 10;
    src->readStripRas();
    // Both copies are taken after rows 0 to 9 were read, so they hold the decoder in the middle of
    // the stream. Reading from copy and src must then not disturb copy2.
    IgcFfGifDecompressor copy(*src);
    IgcFfGifDecompressor copy2(*src);
    Bytes const fromCopy = Pixels(copy.readStripRas());
    Bytes const fromSource = Pixels(src->readStripRas());
    EXPECT_EQ(fromSource, fromCopy);
    Bytes const all = Through(idx);
    EXPECT_EQ(Bytes(all.begin() + 64 * 10 * 3, all.begin() + 64 * 20 * 3), fromCopy);
    EXPECT_EQ(copy.rect(), src->rect());
    // Two copies decoding on two threads agree.
    IgcFfGifDecompressor a(copy2), b(copy2);
    Bytes ra, rb;
    std::thread ta([&] { ra = Pixels(a.readStripRas()); ra = Pixels(a.readStripRas()); });
    std::thread tb([&] { rb = Pixels(b.readStripRas()); rb = Pixels(b.readStripRas()); });
    ta.join();
    tb.join();
    EXPECT_EQ(ra, rb);
    EXPECT_EQ(Bytes(all.begin() + 64 * 20 * 3, all.end()), ra);
}

TEST(IgcFfGif, SnapshotReadsNoDecodedByte)
{
    std::vector<int> idx(64 * 60);
    std::mt19937 rng(3);
    for (int& v : idx)
        v = int(rng() % 256);
    IgcSmartPointer<IgcFfFakeFile> f = IgcFfFakeFile::Make(Gif(64, 60, 7, 8, idx));
    IgcFfGifDecompressor src(IgcSmartPointer<IgcFileRaw>(f.get()), {});
    src.stripRows = 30;
    src.readStripRas();
    // Becomes the end of the furthest file read so far. A copy that decoded again from the start
    // would show up as a read at a lower offset.
    unsigned high = 0;
    for (auto const& r : f->reads)
        high = std::max(high, r.offset + unsigned(r.size));
    IgcFfGifDecompressor copy(src);
    size_t const before = f->reads.size();
    copy.readStripRas();
    for (size_t i = before; i < f->reads.size(); ++i)
        EXPECT_GE(f->reads[i].offset, high);
}

TEST_F(IgcFfGifTools, ReadsWhatOthersWrite)
{
    std::string const pic = Picture(23, 17, 40);
    ImageMagick(pic + " -depth 8 GIF:" + path("im.gif"));
    ExpectEqualToReferences(path("im.gif"));
    ImageMagick(pic + " -depth 8 GIF87:" + path("im87.gif"));
    ExpectEqualToReferences(path("im87.gif"));
    ImageMagick(pic + " -depth 8 -interlace GIF GIF:" + path("imi.gif"));
    ExpectEqualToReferences(path("imi.gif"));
    Shell("/usr/bin/ppmtogif -interlace " + pic + " > " + path("pam.gif") + " 2>/dev/null");
    ExpectEqualToReferences(path("pam.gif"));
    Shell("/usr/bin/gifsicle -i " + path("im.gif") + " -o " + path("gs.gif"));
    ExpectEqualToReferences(path("gs.gif"));
    // Makes black the transparent colour; Picture always has a black pixel at the origin, so the
    // alpha comparison has something to find.
    Shell("/usr/bin/gifsicle -t '#000000' " + path("im.gif") + " -o " + path("gst.gif"));
    ExpectEqualToReferences(path("gst.gif"));
    ExpectEqualToReferences(Fixture(dir_, "grey_9x4.gif"));
}

TEST_F(IgcFfGifTools, HandMadeStreamsAgreeWithPillow)
{
    for (int m = 2; m <= 8; ++m) {
        int const w = 31, h = 9;
        // Indexes up to (1 << m) - 1 use the full table of 2 << (m - 1) entries, so no pixel
        // depends on how a decoder treats indexes outside it.
        std::vector<int> const idx = Ramp(w * h, 1 << m);
        std::string const file = path("m" + std::to_string(m) + ".gif");
        IgcFfMemFile::Make(Gif(w, h, m - 1, m, idx))->save(file);
        ExpectEqualToReferences(file);
    }
}

// ---- Writing.

namespace {

// The rows y0 up to but not including y1 keep their place in the image, but rgb and alpha start
// with the strip's own first row. A caller cutting a larger picture has to pass data that begin at
// row y0.
IrsRas Strip(int w, int y0, int y1, Bytes const& rgb, Bytes const* alpha = nullptr)
{
    IgcRect const r(IgcXY(0, y0), IgcXY(w, y1));
    IrsRas s = alpha ? IrsCreateNormal(IrsSpec(IrsPixelType(Irs::RGB), r, 1.0), true, false, {})
                     : IgcFfRows_::Packed(IrsPixelType(Irs::RGB), r, {});
    for (int y = y0; y < y1; ++y) {
        IgcFfRows_::WriteRow(s, y, rgb.data() + size_t(y - y0) * size_t(w) * 3, 3);
        if (alpha)
            IgcFfRows_::WriteRow(s.alphaBuf(), y, alpha->data() + size_t(y - y0) * size_t(w), 1);
    }
    return s;
}
IrsRas MapOf(Bytes const& rgb)
{
    // A colour map is a raster one row high with an entry per pixel.
    IrsRas m = IgcFfRows_::Packed(IrsPixelType(Irs::RGB), IgcRect(IgcXY(0, 0), IgcXY(int(rgb.size() / 3), 1)), {});
    IgcFfRows_::WriteRow(m, 0, rgb.data(), 3);
    return m;
}

// With these defaults WriteGif passes neither a map nor a transparent index, and the writer uses
// its built-in colour table.
struct Options {
    IrsRas map;
    int trans = -1;
    bool interlace = false;
    bool paletteCreated = false;
};

std::string WriteGif(IgcXY size, std::vector<IrsRas> const& strips, Options const& o = {})
{
    IgcFfBase request;
    request.setPixelType(IrsPixelType(Irs::RGB));
    request.setDim(size);
    if (o.map.hasBuf())
        request.setColorMapRas(o.map);
    if (o.trans >= 0)
        request.setTransIndex(o.trans);
    request.setDoInterlace(o.interlace);
    if (o.paletteCreated)
        request.bag()->set(new IgcBagItem_bool(IGC_KEY_ID(IgcKey_PaletteIsCreated), true));
    IgcSmartPointer<IgcFfMemFile> f = IgcFfMemFile::Make();
    // The settings made on request reach the compressor only through this bag, so they have to be
    // complete before it is constructed.
    IgcSmartPointer<IgcBag> bag(request.bag());
    IgcFfGifCompressor gif(IgcSmartPointer<IgcFileRaw>(f.get()), bag);
    for (IrsRas const& s : strips)
        gif.writeStrip(s);
    // Needed even when there are no strips; the bytes are taken only after it has run.
    gif.writeFinalize();
    return f->bytes;
}

// The image data's sub-blocks from the minimum code size byte on: their
// lengths; the rest of the file after the empty one.
std::vector<int> BlockLengths(std::string const& f, size_t at, std::string* rest)
{
    std::vector<int> lengths;
    while (at < f.size()) {
        // Here `at` stands on a length byte, and the step of n + 1 leads to the next one. If the
        // data run out before an empty block, rest keeps the value it had.
        int const n = (unsigned char)f[at];
        if (n == 0) {
            *rest = f.substr(at);
            break;
        }
        lengths.push_back(n);
        at += size_t(n) + 1;
    }
    return lengths;
}

Bytes Random(int n, unsigned seed, int mod = 256)
{
    // Taking the remainder of the raw generator output, not a standard distribution, gives the
    // same values with any standard library.
    std::mt19937 rng(seed);
    Bytes v(static_cast<size_t>(n));
    for (auto& b : v)
        b = (unsigned char)(rng() % unsigned(mod));
    return v;
}

}  // namespace

TEST(IgcFfGifWrite, OnePixelByteExact)
{
    std::string const f = WriteGif(IgcXY(1, 1), {Strip(1, 0, 1, {0, 0, 0})}, {MapOf({0, 0, 0, 255, 255, 255})});
    // 13 bytes of header, 2 entries of 3 bytes, and 18 bytes from the descriptor to the trailer.
    ASSERT_EQ(size_t(37), f.size());
    EXPECT_EQ(std::string("GIF87a\x01\x00\x01\x00\xF0\x00\x00", 13), f.substr(0, 13));
    // The minimum code size is 8 even for a table of 2. The codes 256, 0 and 257 take 9 bits each,
    // 27 in all, and packed from the lowest bit they are the four bytes 00 01 04 04.
    EXPECT_EQ(std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x08\x04\x00\x01\x04\x04\x00\x3B", 18), f.substr(19));
}

TEST(IgcFfGifWrite, TableSizeAndDefaultMap)
{
    struct Case {
        int entries;
        unsigned char flags;
        // The table grows to the next power of two, at least 2 and at most 256: 5 entries take 8
        // places and flags 0xF2, as 2 << 2 is 8. A map of 300 is cut to 256.
        size_t table;
    } const cases[] = {{5, 0xF2, 8}, {1, 0xF0, 2}, {256, 0xF7, 256}, {300, 0xF7, 256}, {2, 0xF0, 2}, {3, 0xF1, 4}};
    for (Case const& c : cases) {
        Bytes rgb;
        for (int k = 0; k < c.entries; ++k)
            rgb.insert(rgb.end(), {(unsigned char)k, 1, 2});
        std::string const f = WriteGif(IgcXY(1, 1), {Strip(1, 0, 1, {0, 1, 2})}, {MapOf(rgb)});
        EXPECT_EQ(c.flags, (unsigned char)f[10]) << c.entries;
        EXPECT_EQ(0x2C, f[13 + c.table * 3]) << c.entries;
        size_t const n = std::min<size_t>(size_t(c.entries), 256);
        EXPECT_EQ(std::string(reinterpret_cast<char const*>(rgb.data()), n * 3), f.substr(13, n * 3));
        // The places between the map's entries and the power of two are filled with black.
        EXPECT_EQ(std::string((c.table - n) * 3, '\0'), f.substr(13 + n * 3, (c.table - n) * 3));
    }
    std::string const d = WriteGif(IgcXY(1, 1), {Strip(1, 0, 1, {0, 0, 0})});
    EXPECT_EQ(char(0xF7), d[10]);
    // The built-in table is a 6 x 6 x 6 cube in steps of 0x33 with red changing fastest: entry r +
    // 6g + 36b. White is 5 + 30 + 180 = 215, and the remaining 40 places are black.
    auto entry = [&](int k) { return d.substr(13 + size_t(k) * 3, 3); };
    EXPECT_EQ(std::string("\x33\x00\x00", 3), entry(1));
    EXPECT_EQ(std::string("\x00\x33\x00", 3), entry(6));
    EXPECT_EQ(std::string("\x00\x00\x33", 3), entry(36));
    EXPECT_EQ(std::string("\xFF\xFF\xFF", 3), entry(215));
    for (int k = 216; k < 256; ++k)
        EXPECT_EQ(std::string(3, '\0'), entry(k)) << k;
}

TEST(IgcFfGifWrite, Transparency)
{
    Bytes const map{0, 0, 0, 10, 10, 10, 20, 20, 20, 30, 30, 30};
    Bytes const rgb{10, 10, 10, 20, 20, 20, 10, 10, 10, 20, 20, 20};
    // Values on both sides of the threshold: 127 becomes transparent, 128 stays opaque.
    Bytes const alpha{255, 127, 128, 0};
    std::string const f = WriteGif(IgcXY(4, 1), {Strip(4, 0, 1, rgb, &alpha)}, {MapOf(map), 3});
    EXPECT_EQ(std::string("GIF87a"), f.substr(0, 6));
    EXPECT_EQ(std::string("\x21\xF9\x04\x01\x00\x00\x03\x00\x2C", 9), f.substr(13 + 12, 9));
    auto g = Open(f);
    EXPECT_EQ(3, g->transIndex());
    Bytes a;
    // Pixels 1 and 3 are written as the transparent index, so they come back with that entry's
    // colour, 30, and not with their own 20.
    EXPECT_EQ((Bytes{10, 10, 10, 30, 30, 30, 10, 10, 10, 30, 30, 30}), ReadAllRgb(*g, &a));
    EXPECT_EQ((Bytes{255, 0, 255, 0}), a);
    // The caller made the palette: alpha is not looked at.
    std::string const p = WriteGif(IgcXY(4, 1), {Strip(4, 0, 1, rgb, &alpha)}, {MapOf(map), 3, false, true});
    // The pixels keep their own colours here, although two of them have low alpha and a
    // transparent index is set.
    EXPECT_EQ(Bytes(rgb), ReadAllRgb(*Open(p)));
    // An index beyond a byte writes no control block.
    std::string const big = WriteGif(IgcXY(4, 1), {Strip(4, 0, 1, rgb)}, {MapOf(map), 300});
    EXPECT_EQ(0x2C, big[13 + 12]);
}

TEST(IgcFfGifWrite, InterlacedOrderAndStripsAlikeAndBlocks)
{
    // Row r is colour r of the default cube's reds.
    int const w = 3, h = 10;
    // Ten different colours, so a misplaced row shows: rows 0 to 5 have red 51 * r, rows 6 to 9
    // have green 51 to 204. They are exact entries of the default table, so matching loses
    // nothing.
    Bytes rgb;
    for (int r = 0; r < h; ++r)
        for (int x = 0; x < w; ++x)
            rgb.insert(rgb.end(), {(unsigned char)(r < 6 ? 51 * r : 0), (unsigned char)(r < 6 ? 0 : 51 * (r - 5)), 0});
    IrsRas const whole = Strip(w, 0, h, rgb);
    std::string const f = WriteGif(IgcXY(w, h), {whole}, {IrsRas(), -1, true});
    // The descriptor starts at 13 + 768, and its flags are the last of its 10 bytes.
    EXPECT_EQ(0x40, f[13 + 768 + 9]);
    auto g = Open(f);
    EXPECT_EQ(rgb, ReadAllRgb(*g));
    // The file order of the rows: decode the stream without interlacing.
    std::string plain = f;
    plain[13 + 768 + 9] = 0;
    Bytes const fileOrder = ReadAllRgb(*Open(plain));
    // Indexed by file row, the inverse of the list in InterlacedPasses: file row 1 holds image row
    // 8.
    int const order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
    for (int i = 0; i < h; ++i)
        EXPECT_EQ(Bytes(rgb.begin() + order[i] * w * 3, rgb.begin() + order[i] * w * 3 + 3),
                  Bytes(fileOrder.begin() + i * w * 3, fileOrder.begin() + i * w * 3 + 3))
            << i;
    // The writer must not convert the caller's raster in place.
    EXPECT_EQ(IrsPixelType(Irs::RGB), whole.bufRawConst()->pixelType());
    // The second row in the file is image row 8, so a strip that ends earlier does not hold the
    // rows the first pass needs.
    EXPECT_EQ("GIF file is not supported: Interlaced image in more than one strip",
              Thrown([&] { WriteGif(IgcXY(w, h), {Strip(w, 0, 5, rgb), Strip(w, 5, 10, rgb)}, {IrsRas(), -1, true}); }));

    // Several strips give the bytes of one; sub-blocks stay within 255.
    int const W = 200, H = 200;
    Bytes const big = Random(W * H * 3, 11);
    Bytes palette = Random(256 * 3, 12);
    std::string const one = WriteGif(IgcXY(W, H), {Strip(W, 0, H, big)}, {MapOf(palette)});
    std::vector<IrsRas> parts;
    // Gives five strips of 37 rows and one of 15. Equal bytes mean that the compressor carries its
    // state over the strip borders.
    for (int y = 0; y < H; y += 37)
        parts.push_back(Strip(W, y, std::min(H, y + 37),
                              Bytes(big.begin() + y * W * 3, big.begin() + std::min(H, y + 37) * W * 3)));
    EXPECT_EQ(one, WriteGif(IgcXY(W, H), parts, {MapOf(palette)}));
    std::string rest;
    // Descriptor and minimum code size take 11 bytes, so the walk starts on the first length byte.
    std::vector<int> const lengths = BlockLengths(one, 13 + 768 + 11, &rest);
    for (int n : lengths)
        EXPECT_LE(n, 255);
    EXPECT_EQ(std::string("\x00\x3B", 2), rest);
}

TEST(IgcFfGifWrite, NoStripsAndOtherTypes)
{
    std::string const f = WriteGif(IgcXY(2, 1), {});
    EXPECT_EQ(std::string("\x00\x3B", 2), f.substr(f.size() - 2));
    // A file written without strips still opens, and its pixels read as entry 0, black in the
    // default table.
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0}), ReadAllRgb(*Open(f)));
    Bytes const rgb = Random(5 * 4 * 3, 5);
    IrsRas const base = Strip(5, 0, 4, rgb);
    for (Irs::PixelTypeId t : {Irs::BW, Irs::BGR, Irs::RGB16}) {
        IrsRas const s = base.matchPixelType(IrsPixelType(t), {}, {});
        // Converting first and letting the writer convert must give the same file, so the
        // comparison covers the conversion and not just the decoded colours.
        EXPECT_EQ(WriteGif(IgcXY(5, 4), {s.matchPixelType(IrsPixelType(Irs::RGB), {}, {})}), WriteGif(IgcXY(5, 4), {s}))
            << t;
    }
}

TEST_F(IgcFfGifTools, OthersDecodeWhatWeWrite)
{
    int const W = 200, H = 200;
    Bytes palette = Random(256 * 3, 21);
    Bytes idx = Random(W * H, 22);
    Bytes rgb;
    for (unsigned char k : idx)
        rgb.insert(rgb.end(), palette.begin() + k * 3, palette.begin() + k * 3 + 3);
    // Distinct entries, so that nearest matching gives back every index.
    for (int k = 0; k < 256; ++k)
        palette[size_t(k) * 3] = (unsigned char)k;
    // The red values of the palette were just replaced by the entry number, so the pixels have to
    // be taken from it anew to match an entry exactly.
    rgb.clear();
    for (unsigned char k : idx)
        rgb.insert(rgb.end(), palette.begin() + k * 3, palette.begin() + k * 3 + 3);
    for (bool interlace : {false, true}) {
        std::string const file = path(interlace ? "ours_i.gif" : "ours.gif");
        IgcFfMemFile::Make(WriteGif(IgcXY(W, H), {Strip(W, 0, H, rgb)}, {MapOf(palette), -1, interlace}))->save(file);
        EXPECT_EQ(rgb, GifToPnm(file).px) << file;
        Bytes const rgba = PillowRgba(file);
        Bytes pil;
        for (size_t i = 0; i < rgba.size(); i += 4)
            pil.insert(pil.end(), rgba.begin() + long(i), rgba.begin() + long(i + 3));
        EXPECT_EQ(rgb, pil) << file;
        auto g = Open(ReadAll(file));
        EXPECT_EQ(rgb, ReadAllRgb(*g));
    }
}

// A header changed to claim 6671 x 7839 over the data of a small image
// (ImageMagick's, re-packed by gifsicle): the decoded pixels come first, in
// raster order, and every pixel after the data's end is entry 0, filled
// rather than decoded one by one.
TEST_F(IgcFfGifTools, AHugeClaimOverSmallDataIsEntryZeroAfterTheData)
{
    int const w = 40, h = 30;
    ImageMagick(Picture(w, h, 40) + " -depth 8 GIF:" + path("im.gif"));
    Shell("/usr/bin/gifsicle --no-extensions " + path("im.gif") + " -o " + path("small.gif"));
    Pnm const small = GifToPnm(path("small.gif"));
    ASSERT_EQ(size_t(w * h * 3), small.px.size());
    std::string bytes = ReadAll(path("small.gif"));
    ASSERT_NE(0, bytes[10] & 0x80);  // a global table, entry 0 at 13
    Bytes const entry0(bytes.begin() + 13, bytes.begin() + 16);
    // The low three bits of the flags give the table length: a value of 5 means 64 entries, so the
    // blocks would start at 13 + 192.
    size_t at = 13 + 3 * (size_t(2) << (bytes[10] & 7));
    while (bytes[at] == '!') {  // extensions: label, then sub-blocks
        at += 2;
        while (bytes[at] != 0)
            at += size_t((unsigned char)bytes[at]) + 1;
        ++at;
    }
    ASSERT_EQ(',', bytes[at]);
    int const cw = 6671, ch = 7839;
    // The size stands twice, at offset 6 for the whole screen and 5 bytes into the descriptor for
    // the image, and both are changed alike. 6671 is written as 0F 1A, low byte first.
    for (size_t field : {size_t(6), at + 5}) {
        bytes[field] = char(cw & 0xFF), bytes[field + 1] = char(cw >> 8);
        bytes[field + 2] = char(ch & 0xFF), bytes[field + 3] = char(ch >> 8);
    }
    auto g = Open(bytes);
    ASSERT_EQ(IgcXY(cw, ch), g->dim());
    // Reading in strips limits a raster to 1024 rows of 20013 bytes as RGB, about 20 MB; the full
    // image would need more than 150 MB.
    g->stripRows = 1024;
    // The first row holds the decoded pixels, then entry 0; every other
    // row is entry 0.
    Bytes first(small.px.begin(), small.px.end()), zero;
    for (int x = 0; x < cw; ++x)
        zero.insert(zero.end(), entry0.begin(), entry0.end());
    // The small image has 1200 pixels, 3600 bytes, which fit into the first row of 20013 bytes;
    // the rest of that row is entry 0.
    first.insert(first.end(), zero.begin() + long(small.px.size()), zero.end());
    size_t const row = size_t(cw) * 3;
    int rows = 0, wrong = 0;
    std::chrono::steady_clock::duration decoding{};
    for (int y = 0; y < ch;) {
        auto const start = std::chrono::steady_clock::now();
        IrsRas const strip = g->readStripRas();
        // Only the strip read is timed; copying the pixels out and comparing them is slow by
        // itself and does not count.
        decoding += std::chrono::steady_clock::now() - start;
        ASSERT_EQ(y, strip.rect().mn().y);
        Bytes const px = Pixels(strip);
        for (size_t at = 0; at < px.size(); at += row, ++rows)
            wrong += std::memcmp(&px[at], (rows == 0 ? first : zero).data(), row) != 0;
        // The next position comes from the strip itself, because the last one is shorter: 7839
        // rows are 7 strips of 1024 and one of 671.
        y = strip.rect().mx().y;
    }
    double const seconds = std::chrono::duration<double>(decoding).count();
    EXPECT_EQ(0, wrong);
    EXPECT_EQ(ch, rows);
    // Filling about 52 million pixels in bulk fits this limit; it is there to catch a return to
    // handling them one at a time.
    EXPECT_LT(seconds, 3.0);
}
