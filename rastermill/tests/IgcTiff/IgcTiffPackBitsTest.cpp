// PackBits both ways (worked byte strings, row-by-row decoding, libtiff in
// both directions), and the NeXT and ThunderScan decoders (hand-made strips,
// checked against libtiff where it agrees).

#include "IgcTiffCodecKit.h"

#include "IgcTiff/IgcTiffException.h"

#include <memory>
#include <random>

namespace {

using namespace IgcTiffCodecKit;

// Makes failures readable, as the strings compared hold zeros and other unprintable bytes. The
// loop variable is unsigned, since a negative char would index before the digits. The bytes 10 and
// 255 give "0A FF".
std::string Hex(std::string const& s)
{
    static char const* const digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class IgcTiffRle : public StreamScratch {
protected:
    // The PackBits encoding of one row of `data`, through the codec.
    std::string packRow(std::string const& data)
    {
        // The stored "x" is a filler. The file is opened just to get a directory with the width
        // and compression that the codec needs.
        IgcTiffDir* d = open(OneStrip(false, uint32_t(data.size()), 1, 8, 32773, "x"));
        std::unique_ptr<IgcTiffCompressor> codec(d->createCompressor());
        // The output buffer must exist before tif_preencode, and that call must come before the
        // first row.
        codec->writeBufferSetup();
        EXPECT_TRUE(codec->tif_preencode());
        // The encoder takes a pointer to non-const bytes, so it gets a copy.
        std::string in = data;
        EXPECT_TRUE(codec->tif_encoderow(reinterpret_cast<unsigned char*>(in.data()), int(in.size()), 0));
        // The encoded bytes wait in the codec's raw buffer, rawCc_ of them. They are copied out
        // before the codec is destroyed.
        return std::string(reinterpret_cast<char*>(codec->rawData_), size_t(codec->rawCc_));
    }
    std::string decode(uint32_t width, uint32_t rows, uint32_t bits, unsigned compression, std::string const& stored)
    {
        IgcTiffDir* d = open(OneStrip(false, width, rows, bits, compression, stored));
        // The buffer has exactly the decoded size of the strip, with scanlineSize accounting for
        // samples of less than a byte.
        std::vector<unsigned char> back(size_t(d->scanlineSize() * rows));
        d->readEncodedStrip(0, back.data(), int(back.size()));
        return std::string(back.begin(), back.end());
    }
};

TEST_F(IgcTiffRle, PackBitsWorkedEncodings)
{
    // Neighbouring bytes differ by 7 modulo 256, so there is no run and the encoder has to store
    // literals.
    std::string literal300;
    for (int i = 0; i < 300; ++i)
        literal300 += char(i * 7);
    // A control byte n up to 127 means n + 1 literal bytes, and one from 129 up means 257 - n
    // copies of the next byte. 300 equal bytes are thus 128 + 128 + 44, with 0x81 for 128 and 0xD5
    // for 44. Strings with a zero byte are given with their length, as a plain literal would end
    // there.
    struct Case {
        char const* name;
        std::string in;
        std::string want;
    } const cases[] = {
        {"300 equal bytes", std::string(300, 'b'), "\x81" "b" "\x81" "b" "\xD5" "b"},
        {"run of two merged", "\x01\x02\x02\x03", "\x03\x01\x02\x02\x03"},
        {"single byte", "z", std::string("\x00z", 2)},
        {"run then byte", "aaab", std::string("\xFE" "a" "\x00" "b", 4)},
        {"literals of at most 128", literal300,
         "\x7F" + literal300.substr(0, 128) + "\x7F" + literal300.substr(128, 128) + "\x2B" + literal300.substr(256)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Hex(c.want), Hex(packRow(c.in)));
    }
}

TEST_F(IgcTiffRle, PackBitsDecodingSkips0x80AndFailsShort)
{
    // 0x80 does nothing, 0x01 copies the two bytes ab, and 0xFF repeats c twice, which makes the
    // four pixels.
    EXPECT_EQ("abcc", decode(4, 1, 8, 32773, std::string("\x80\x01" "ab" "\xFF" "c", 6)));
    EXPECT_EQ(head() + "PackBitsDecode: Not enough data for scanline 0",
              ThrownText([&] { decode(5, 1, 8, 32773, std::string("\x01" "ab", 3)); }));
    // A run past the request writes nothing beyond it.
    EXPECT_EQ("qqq", decode(3, 1, 8, 32773, std::string("\x81q", 2)));
}

TEST_F(IgcTiffRle, PackBitsStripDecodesTheSameWholeOrByRows)
{
    Image const im = Pattern(40, 9, 1, 8, 1);
    Image runs = im;
    // Every second group of seven bytes becomes a run. Seven does not divide the row length of 40,
    // so some runs cross a row end, such as bytes 35 to 41.
    for (size_t i = 0; i < runs.bytes.size(); ++i)
        if ((i / 7) % 2)
            runs.bytes[i] = 0x55;
    std::string const ours = path("ours.tif");
    WriteOurs(ours, runs, Layout{false, 9}, 32773, 1, false);
    IgcSmartPointer<IgcTiff> const t = Open(ours);
    IgcTiffDir* d = t->dir(0);
    std::vector<unsigned char> whole(runs.bytes.size()), rows(runs.bytes.size());
    d->readEncodedStrip(0, whole.data(), int(whole.size()));
    std::unique_ptr<IgcTiffCompressor> codec(d->createDecompressor());
    codec->fillStrip(0);
    // Nine calls on one codec after a single fillStrip: the codec must keep its place in the
    // stored bytes from row to row.
    for (int y = 0; y < 9; ++y)
        ASSERT_TRUE(codec->tif_decoderow(rows.data() + 40 * y, 40, 0));
    EXPECT_EQ(runs.bytes, whole);
    EXPECT_EQ(runs.bytes, rows);
}

TEST_F(IgcTiffRle, PackBitsAgainstLibtiff)
{
    for (bool tiled : {false, true})
        for (int bits : {8, 16}) {
            SCOPED_TRACE(testing::Message() << "tiled " << tiled << " bits " << bits);
            Image im = Pattern(45, 37, 3, bits, 4);
            // One group of 11 bytes in three is made constant, so the files hold both runs and
            // literals.
            for (size_t i = 0; i < im.bytes.size(); ++i)
                if ((i / 11) % 3 == 0)
                    im.bytes[i] = 9;
            Layout const l{tiled, 16};
            // Names of their own: the engine keeps files it has opened.
            std::string const tag = std::to_string(tiled) + "_" + std::to_string(bits);
            // tiffcp writes this file big-endian, so with 16 bits the decoder has to swap as well
            // as unpack.
            std::string const theirs = tiffOf(im, "pb" + tag + ".tif", " -c packbits -B" + LayoutOptions(l));
            std::string const none = path("none" + tag + ".tif");
            Shell("tiffcp -c none -L" + LayoutOptions(l) + " " + theirs + " " + none);
            std::vector<unsigned char> const want = DecodeFile(none);
            EXPECT_EQ(Pieces(im, l), InImage(want, im, l));
            EXPECT_EQ(InImage(want, im, l), InImage(DecodeFile(theirs), im, l));

            std::string const ours = path("ours" + tag + ".tif"), back = path("back" + tag + ".tif");
            // Strips are written big-endian and tiles little-endian, so libtiff reads both byte
            // orders from our writer.
            WriteOurs(ours, im, l, 32773, 1, !tiled);
            Shell("tiffcp -c none -L" + LayoutOptions(l) + " " + ours + " " + back);
            EXPECT_EQ(Pieces(im, l), InImage(DecodeFile(back), im, l));
        }
}

TEST_F(IgcTiffRle, PackBitsHostileStreams)
{
    std::mt19937 rng(3);
    for (int k = 0; k < 300; ++k) {
        std::string noise(size_t(1 + rng() % 64), '\0');
        for (char& c : noise)
            c = char(rng());
        std::string const err = ThrownText([&] { decode(50, 1, 8, 32773, noise); });
        // Noise may fill the 50 pixels by chance or run out early. The full text is compared, so
        // any other error fails the test.
        EXPECT_TRUE(err.empty() || err == head() + "PackBitsDecode: Not enough data for scanline 0") << err;
    }
}

// ---------------------------------------------------------------- NeXT

// 64 pixels of 2 bits: 16 bytes a row. A literal row, a span and a run row.
std::string NeXTStrip()
{
    // Row 0 is a 0x00 marker followed by all 16 bytes of the row. Their values, 0x00, 0x11 up to
    // 0xFF, go through the four pixel values.
    std::string s;
    s += '\x00';
    for (int i = 0; i < 16; ++i)
        s += char(i * 17);
    // Row 1 is a 0x40 marker, a two-byte offset of 10, a two-byte length of 3, high bytes first,
    // and then the three bytes. The length of 5 is given because the literal contains zeros.
    s += std::string("\x40\x00\x0A\x00\x03", 5) + "\x12\x34\x56";
    // In a run byte the top two bits are the pixel value and the low six the count: 0x9F is 2 and
    // 31. The counts of a row have to add up to the width, here 31 + 33 = 64.
    s += "\x9F";  // 31 pixels of 2
    s += "\xE1";  // 33 pixels of 3
    s += "\x05\x43\x82";  // 5 of 0, 3 of 1, 2 of 2, then the rest of the width: 54 of 3
    s += "\xF6";
    return s;
}

TEST_F(IgcTiffRle, NeXTSpanChangesOnlyItsBytes)
{
    // Row 1 starts at byte 16 of the decoded strip. The bytes that the span does not name are
    // expected as 0xFF.
    std::string const row = decode(64, 4, 2, 32766, NeXTStrip()).substr(16, 16);
    std::string want(16, '\xFF');
    want.replace(10, 3, "\x12\x34\x56");
    EXPECT_EQ(Hex(want), Hex(row));
}

TEST_F(IgcTiffRle, NeXTAgainstLibtiff)
{
    std::string const file = path("next.tif"), none = path("none.tif");
    IgcTiffTestKit::WriteAll(file, OneStrip(false, 64, 4, 2, 32766, NeXTStrip()));
    Shell("tiffcp -c none " + file + " " + none);
    // Four rows of 16 bytes make the 64 bytes compared.
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char const*>(DecodeFile(none).data()), 64)),
              Hex(decode(64, 4, 2, 32766, NeXTStrip())));
    // Rows that lack their data.
    for (std::string const& bad : {std::string("\x00\x01", 2), std::string("\x40\x00\x00\x00\x05\x01", 6),
                                  std::string("\x81", 1)}) {
        SCOPED_TRACE(Hex(bad));
        EXPECT_EQ(head() + "NeXTDecode: Not enough data for scanline 0",
                  ThrownText([&] { decode(64, 1, 2, 32766, bad); }));
    }
    // A span past its row stays inside it.
    EXPECT_EQ(Hex(std::string(15, '\xFF') + "\x01"),
              Hex(decode(64, 1, 2, 32766, std::string("\x40\x00\x0F\x00\x03\x01\x02\x03", 8))));
}

TEST_F(IgcTiffRle, NeXTAndThunderScanDoNotEncode)
{
    // Creating the compressor succeeds for both schemes; the refusal comes with the encode calls,
    // and row, strip and tile have a message each.
    for (unsigned compression : {32766u, 32809u}) {
        IgcTiffDir* d = open(OneStrip(false, 8, 1, 4, compression, "x"));
        char const* const name = compression == 32766 ? "NeXT" : "ThunderScan";
        std::unique_ptr<IgcTiffCompressor> codec(d->createCompressor());
        unsigned char b[4] = {};
        EXPECT_EQ(head() + name + " scanline encoding is not implemented",
                  ThrownText([&] { codec->tif_encoderow(b, 4, 0); }));
        EXPECT_EQ(head() + name + " strip encoding is not implemented",
                  ThrownText([&] { codec->tif_encodestrip(b, 4, 0); }));
        EXPECT_EQ(head() + name + " tile encoding is not implemented",
                  ThrownText([&] { codec->tif_encodetile(b, 4, 0); }));
    }
}

// ---------------------------------------------------------- ThunderScan

TEST_F(IgcTiffRle, ThunderScanRows)
{
    // The top two bits of a stored byte choose its kind. 0xC7 sets a pixel of 7 and 0x04 repeats
    // it four times, giving five sevens and a zero half byte of padding. 0xC5 sets 5, and 0x4D
    // holds the 2-bit deltas 0, -1 and +1, giving 5, 5, 4, 5.
    struct Case {
        uint32_t width;
        std::string stored, want;
        bool libtiffAgrees;
    } const cases[] = {
        // A run that ends exactly at the row's end is kept.
        {5, "\xC7\x04", "\x77\x77\x70", false},
        {6, "\xC7\x04\xC3", "\x77\x77\x73", true},
        {4, "\xC5\x4D", "\x55\x45", true},
        // 3-bit deltas +3, -3, with field 4 skipped.
        {3, "\xC1\x9D\xA0", "\x14\x10", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(Hex(c.stored));
        EXPECT_EQ(Hex(c.want), Hex(decode(c.width, 1, 4, 32809, c.stored)));
        // Where libtiff gives another result, our own expected bytes are the whole check.
        if (!c.libtiffAgrees)
            continue;
        std::string const file = path("ts.tif"), none = path("none.tif");
        IgcTiffTestKit::WriteAll(file, OneStrip(false, c.width, 1, 4, 32809, c.stored));
        Shell("tiffcp -c none " + file + " " + none);
        std::vector<unsigned char> const theirs = DecodeFile(none);
        EXPECT_EQ(Hex(c.want), Hex(std::string(theirs.begin(), theirs.end())));
    }
}

TEST_F(IgcTiffRle, ThunderScanCountsAndTiles)
{
    // 0xC1 is one pixel and 0x02 a run of two, so 3 of 6. In the next case 0x0B adds 11 to the one
    // pixel, and the message reports the full 12 although the row holds 4.
    EXPECT_EQ(head() + "ThunderDecode: Not enough data at scanline 0 (3 != 6)",
              ThrownText([&] { decode(6, 1, 4, 32809, "\xC1\x02"); }));
    // The run passes the width: nothing is written past the row.
    EXPECT_EQ(head() + "ThunderDecode: Too much data at scanline 0 (12 != 4)",
              ThrownText([&] { decode(4, 1, 4, 32809, "\xC1\x0B"); }));

    // OneStrip makes strip files, so a file with one 16 by 16 tile is built by hand here. Tags 322
    // to 325 describe the tile, its offset and its byte count.
    TiffMaker m(false);
    uint32_t const at = m.here();
    m.pad(4, '\xC1');
    m.first(m.ifd({m.longs(256, {16}), m.longs(257, {16}), m.shorts(258, {4}), m.shorts(259, {32809}),
                   m.shorts(262, {1}), m.shorts(277, {1}), m.longs(322, {16}), m.longs(323, {16}),
                   m.longs(324, {at}), m.longs(325, {4})}));
    IgcTiffDir* d = open(m.bytes());
    std::vector<unsigned char> tile(size_t(d->tileSize()));
    EXPECT_EQ(head() + "ThunderScan tile decoding is not implemented",
              ThrownText([&] { d->readEncodedTile(0, tile.data(), -1); }));
}

}  // namespace
