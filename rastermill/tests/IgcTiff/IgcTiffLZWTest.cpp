// LZW and the horizontal predictor: against libtiff in both directions, a
// reference coder written here (both bit orders, the width rules), the
// messages, and hostile code streams.

#include "IgcTiffCodecKit.h"

#include "Igc/IgcLogEvent.h"
#include "IgcTiff/IgcTiffCompressorLZW.h"
#include "IgcTiff/IgcTiffException.h"

#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

namespace {

using namespace IgcTiffCodecKit;

// One run of the libtiff comparison. predictor is 1 for plain LZW and 2 for horizontal
// differencing, the number that also goes into tiffcp's "lzw:2" option and into WriteOurs. big
// selects big-endian storage, which matters most for the 16-bit cases, where samples need swapping
// on a little-endian host.
struct ToolCase {
    char const* name;
    int bits, channels;
    bool tiled;
    int predictor;
    bool big;
};

// Both sample sizes appear with and without the predictor and in strips and tiles. The names
// become test names further down, so they must be unique and consist of letters, digits and
// underscores.
ToolCase const ToolCases[] = {
    {"grey8_strips_le", 8, 1, false, 1, false},      {"grey8_strips_pred_be", 8, 1, false, 2, true},
    {"rgb8_strips_pred_le", 8, 3, false, 2, false},  {"rgb8_tiles_pred_be", 8, 3, true, 2, true},
    {"grey16_strips_pred_be", 16, 1, false, 2, true}, {"grey16_strips_pred_le", 16, 1, false, 2, false},
    {"rgb16_tiles_pred_be", 16, 3, true, 2, true},   {"rgb16_tiles_le", 16, 3, true, 1, false},
    {"grey8_tiles_le", 8, 1, true, 1, false},
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failure would show the raw bytes of the struct instead of the case name.
void PrintTo(ToolCase const& c, std::ostream* os)
{
    *os << c.name;
}

// Whether the frame swaps the samples of a byte-swapped file is decided when
// the directory is read, not by the first strip decoded (which would change
// it under strips decoding on other threads); then every strip of a
// big-endian 16-bit predictor file decodes alike on eight threads at once.
class IgcTiffSwapDecision : public Scratch {};

TEST_F(IgcTiffSwapDecision, IsMadeWhenTheDirectoryIsReadAndHoldsOnEveryThread)
{
    // frameSwaps is the expected state of SwapAfterDecodeFlag. With predictor 2 the samples must
    // be in host order before they are summed, so the codec swaps them itself and the frame must
    // not swap them again. Without the predictor the swap is left to the frame.
    struct Case {
        char const* name;
        char const* options;
        bool frameSwaps;
    } const cases[] = {
        {"lzw16_pred", "-c lzw:2", false}, {"zip16_pred", "-c zip:2", false},
        {"lzw16", "-c lzw", true},         {"none16", "-c none", true},
    };
    Image const im = Pattern(40, 96, 1, 16, 3);
    // The expected bytes come from an uncompressed little-endian file with all 96 rows in one
    // strip. They lie in row order without gaps, so strip s of the two-row files starts at s *
    // size in want.
    std::string const plain = tiffOf(im, "plain", "-c none -L -r 96");
    std::vector<unsigned char> const want = DecodeFile(plain);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Two rows a strip gives 48 strips, enough for the eight threads to overlap on the same
        // directory.
        std::string const p = tiffOf(im, c.name, std::string(c.options) + " -B -r 2");
        IgcSmartPointer<IgcTiff> const t =
            IgcTiff::Create(IgcFileRaw::FindCreate(IgcFilePath(p.c_str()), IgcIo::ReadOnly), 0, false);
        // The file must really be in the other byte order. Otherwise a cleared flag would say
        // nothing about who does the swapping.
        ASSERT_TRUE(t->isByteSwapped());
        IgcTiffDir* const d = t->dir(0);
        // Checked before a strip has been decoded, so the value can come just from opening the
        // file and reading the directory.
        EXPECT_EQ((d->flags() & IgcTiffDir::SwapAfterDecodeFlag) != 0, c.frameSwaps);
        int64_t const strips = d->numberOfStrips();
        int64_t const size = d->stripSize();
        // One counter per thread: a thread writes to its own element alone, so no lock is needed.
        // The counters are read after the joins.
        std::vector<int> bad(8, 0);
        std::vector<std::thread> threads;
        for (int k = 0; k < 8; ++k)
            threads.emplace_back([&, k] {
                // The buffer belongs to the thread. What the threads share is the directory d, and
                // want, which they just read.
                std::vector<unsigned char> buf(static_cast<size_t>(size));
                // Start strip and round shift together: thread 0 reads strips 0, 3, 6 and so on,
                // then 1, 4, 7, while thread 1 begins with 1, 4, 7. Neighbouring threads thus meet
                // on the same strips in different rounds.
                for (int round = 0; round < 4; ++round)
                    for (int64_t s = (k + round) % strips; s < strips; s += 3) {
                        d->readEncodedStrip(int(s), buf.data(), int(size));
                        if (!std::equal(buf.begin(), buf.end(), want.begin() + s * size))
                            ++bad[size_t(k)];
                    }
            });
        for (std::thread& th : threads)
            th.join();
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(bad[size_t(k)], 0) << "thread " << k;
        // Decoding must leave the flag as the directory reading set it. A change here would mean
        // that a strip still decides the swap for the others.
        EXPECT_EQ((d->flags() & IgcTiffDir::SwapAfterDecodeFlag) != 0, c.frameSwaps);
    }
}

class IgcTiffLZWTool : public Scratch, public ::testing::WithParamInterface<ToolCase> {};

// tiffcp's LZW decodes here to the bytes its uncompressed copy holds.
TEST_P(IgcTiffLZWTool, LibtiffFilesDecode)
{
    ToolCase const& c = GetParam();
    // 45 by 37 is no multiple of the tile size 16, so the last tile column and row lie partly
    // outside the image.
    Image const im = Pattern(45, 37, c.channels, c.bits, 3);
    Layout const l{c.tiled, 16};
    std::string const opts = std::string(" -c lzw") + (c.predictor == 2 ? ":2" : "") + (c.big ? " -B" : " -L") +
                             LayoutOptions(l);
    std::string const lzw = tiffOf(im, "lzw.tif", opts);
    std::string const none = path("none.tif");
    // The uncompressed copy is made by libtiff from the LZW file itself. Both files therefore hold
    // the same samples, and what differs is who undid the LZW and the predictor.
    Shell("tiffcp -c none -L" + LayoutOptions(l) + " " + lzw + " " + none);
    std::vector<unsigned char> const want = DecodeFile(none);
    // This first comparison ties the uncompressed copy to the source picture. If it fails, the
    // fault lies before our LZW decoder; if just the next one fails, it lies in decoding the LZW
    // file.
    EXPECT_EQ(Pieces(im, l), InImage(want, im, l));
    EXPECT_EQ(want, DecodeFile(lzw));
}

// libtiff decodes our LZW files to the source.
TEST_P(IgcTiffLZWTool, OursDecodeInLibtiff)
{
    ToolCase const& c = GetParam();
    Image const im = Pattern(45, 37, c.channels, c.bits, 9);
    // Strips of 7 rows leave a short last strip: 37 rows are five strips of 7 and one of 2.
    Layout const l{c.tiled, c.tiled ? 16 : 7};
    std::string const ours = path("ours.tif"), none = path("none.tif");
    WriteOurs(ours, im, l, 5, unsigned(c.predictor), c.big);
    Shell("tiffcp -c none -L" + LayoutOptions(l) + " " + ours + " " + none);
    // The first check reads our file through libtiff, the second through our own decoder. An
    // encoder and decoder that share the same mistake would pass the second but not the first.
    EXPECT_EQ(Pieces(im, l), InImage(DecodeFile(none), im, l));
    EXPECT_EQ(Pieces(im, l), DecodeFile(ours));
}

// The generator names a test after its case, so a failure reads as rgb8_tiles_pred_be rather than
// as an index.
INSTANTIATE_TEST_SUITE_P(Cases, IgcTiffLZWTool, ::testing::ValuesIn(ToolCases),
                         [](auto const& info) { return std::string(info.param.name); });

// ------------------------------------------------ a reference coder

// Codes as the decoder reads them: the width follows the entries the
// decoder has defined (after 510, 1022, 2046; one later for old style).
struct CodeWriter {
    // Old style packs codes from the low bit of a byte upwards, new style from the high bit
    // downwards. In both, acc holds the bits not yet written and bits says how many of them count.
    bool oldStyle;
    std::string out;
    uint64_t acc = 0;
    int bits = 0;
    void put(int code, int width)
    {
        if (oldStyle) {
            // The new code goes above the waiting bits, and whole bytes leave at the bottom. Code
            // 256 at width 9 gives a first byte of 0x00 and leaves a single 1 bit waiting.
            acc |= uint64_t(code) << bits;
            bits += width;
            while (bits >= 8) {
                out += char(acc & 0xFF);
                acc >>= 8;
                bits -= 8;
            }
        } else {
            // The new code goes below the waiting bits. Bits already written stay in acc above the
            // valid ones; they are masked off on output and in time shifted out. Code 256 at width
            // 9 gives a first byte of 0x80 and leaves one 0 bit.
            acc = (acc << width) | uint64_t(code);
            bits += width;
            while (bits >= 8) {
                out += char((acc >> (bits - 8)) & 0xFF);
                bits -= 8;
            }
        }
    }
    std::string finish()
    {
        // A last partial byte is filled up with zero bits, above the code bits in old style and
        // below them in new style.
        if (bits > 0)
            out += oldStyle ? char(acc & 0xFF) : char((acc << (8 - bits)) & 0xFF);
        bits = 0;
        return out;
    }
};

int WidthFor(int nextFree, bool oldStyle)
{
    // nextFree is the next entry the decoder will define. In new style it reaches 511 once entry
    // 510 exists, and the next code is then 10 bits wide; in old style that happens at 512.
    int const shift = oldStyle ? 1 : 0;
    if (nextFree > 2046 + shift)
        return 12;
    if (nextFree > 1022 + shift)
        return 11;
    if (nextFree > 510 + shift)
        return 10;
    return 9;
}

// Plain LZW with a string dictionary, at most 3,000 entries (no Clear).
std::string RefEncode(std::string const& data, bool oldStyle, bool eoi = true)
{
    CodeWriter w{oldStyle, {}};
    std::map<std::string, int> dict;
    for (int i = 0; i < 256; ++i)
        dict[std::string(1, char(i))] = i;
    // Two counters run side by side. nextEnc numbers the encoder's entries, while nextFree follows
    // the decoder, which is one entry behind because it needs the following code to complete an
    // entry.
    int nextEnc = 258, nextFree = 258, emitted = 0;
    // The Clear is written directly and not through emit, because it defines no entry and must not
    // count as the first data code.
    w.put(256, 9);
    auto emit = [&](int code) {
        w.put(code, WidthFor(nextFree, oldStyle));
        // The first data code after a Clear defines nothing, and later ones define one entry
        // apiece. So new-style codes 1 to 254 take 9 bits, and the 255th, written with nextFree at
        // 511, takes 10.
        if (++emitted >= 2)
            ++nextFree;
    };
    std::string cur;
    for (char ch : data) {
        // Greedy matching: cur grows as long as the dictionary knows it. For "abab" the codes are
        // 97, 98 and 258: "ab" became entry 258 when the first b arrived, and the last two letters
        // match it.
        std::string const next = cur + ch;
        if (dict.count(next)) {
            cur = next;
            continue;
        }
        emit(dict[cur]);
        dict[next] = nextEnc++;
        cur = std::string(1, ch);
    }
    // The match still open at the end of the data has to be written too. Empty data has none, and
    // gives just the Clear and the optional EOI.
    if (!cur.empty())
        emit(dict[cur]);
    // EOI goes through emit so that it gets the width the decoder expects at that point, which may
    // have grown with the last data code.
    if (eoi)
        emit(257);
    return w.finish();
}

// Four letters in random order repeat short strings often, so the decoder meets table entries and
// not just single bytes. The seed fixes the text from run to run.
std::string Words(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s;
    for (int i = 0; i < n; ++i)
        s += char('a' + rng() % 4);
    return s;
}

class IgcTiffLZW : public StreamScratch {
protected:
    // Returns the event log as text. Tests that look for a warning set the level to 1 first, since
    // at level 0 a warning makes no event.
    static std::string Log()
    {
        std::ostringstream log;
        IgcLogEvent::Dump(log);
        return log.str();
    }
    // The search resumes one character after the last hit, so overlapping hits count as well.
    static int Count(std::string const& text, std::string const& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(IgcTiffLZW, ReferenceStreamsOfBothStylesDecode)
{
    // Over 600 codes: the width changes at least once.
    std::string const data = Words(6000, 1);
    // New style comes first: its count of 0 must be taken before the old-style pass puts the
    // warning into the log.
    for (bool oldStyle : {false, true}) {
        SCOPED_TRACE(oldStyle);
        IgcLogEvent::Level(1);
        std::string const stream = RefEncode(data, oldStyle);
        IgcTiffDir* d = open(OneStrip(false, uint32_t(data.size()), 1, 8, 5, stream));
        std::vector<unsigned char> back(data.size());
        d->readEncodedStrip(0, back.data(), int(back.size()));
        EXPECT_EQ(data, std::string(back.begin(), back.end()));
        EXPECT_EQ(oldStyle ? 1 : 0, Count(Log(), "Old-style LZW codes, convert file"));
    }
}

TEST_F(IgcTiffLZW, OldStyleWarningOncePerCodec)
{
    IgcLogEvent::Level(1);
    std::string const data = Words(700, 2);
    std::string const stream = RefEncode(data, true);
    // Two strips of the same stream, decoded by one codec.
    TiffMaker g(false);
    uint32_t const at = g.here();
    g.pad(0);
    for (char c : stream)
        g.pad(1, c);
    uint32_t const n = uint32_t(stream.size());
    // Both strip offsets point at the same stored bytes, and both byte counts are n. The image is
    // two rows of data.size() pixels with one row per strip, so each strip decodes to the whole
    // text.
    g.first(g.ifd({g.longs(256, {uint32_t(data.size())}), g.longs(257, {2}), g.shorts(258, {8}), g.shorts(259, {5}),
                   g.shorts(262, {1}), g.longs(273, {at, at}), g.shorts(277, {1}), g.longs(278, {1}),
                   g.longs(279, {n, n})}));
    IgcTiffDir* d = open(g.bytes());
    // The test keeps one codec for both strips and drives it by hand, because the count of
    // warnings is meant per codec. The caller owns the codec that createDecompressor returns.
    std::unique_ptr<IgcTiffCompressor> codec(d->createDecompressor());
    for (int s = 0; s < 2; ++s) {
        // fillStrip loads the stored bytes and has to come before the decode call for that strip.
        codec->fillStrip(s);
        std::vector<unsigned char> back(data.size());
        ASSERT_TRUE(codec->tif_decodestrip(back.data(), int(back.size()), 0));
        EXPECT_EQ(data, std::string(back.begin(), back.end()));
    }
    EXPECT_EQ(1, Count(Log(), "Old-style LZW codes, convert file"));
}

TEST_F(IgcTiffLZW, OneByteRequestsGiveTheSameBytes)
{
    std::string const data = Words(5000, 3);
    IgcTiffDir* d = open(OneStrip(false, uint32_t(data.size()), 1, 8, 5, RefEncode(data, false)));
    std::unique_ptr<IgcTiffCompressor> codec(d->createDecompressor());
    codec->fillStrip(0);
    std::string back;
    for (size_t i = 0; i < data.size(); ++i) {
        unsigned char b;
        // A code often stands for several bytes, so a request for one byte can end in the middle
        // of a string. The codec must keep the rest for the next call, and fillStrip is not
        // repeated in between.
        ASSERT_TRUE(codec->tif_decoderow(&b, 1, 0));
        back += char(b);
    }
    EXPECT_EQ(data, back);
}

TEST_F(IgcTiffLZW, MissingEoiWarnsAndFailsOnlyWhenShort)
{
    IgcLogEvent::Level(1);
    std::string const data = "abcabcabcabc";
    // The stream is Clear, a, b, c, 258, 260, 259, 261: eight codes of 9 bits, which fill exactly
    // 9 bytes. No padding bits remain that could be taken for another code.
    std::string const stream = RefEncode(data, false, false);
    // With extra 0 the 12 bytes asked for are complete before the missing EOI matters. With extra
    // 1 the image claims 13 pixels, so the decoder has to look for a ninth code.
    for (int extra : {0, 1}) {
        SCOPED_TRACE(extra);
        IgcTiffDir* d = open(OneStrip(false, uint32_t(data.size()) + uint32_t(extra), 1, 8, 5, stream));
        std::vector<unsigned char> back(data.size() + size_t(extra));
        std::string const err = ThrownText([&] { d->readEncodedStrip(0, back.data(), int(back.size())); });
        if (extra == 0) {
            EXPECT_EQ("", err);
            EXPECT_EQ(data, std::string(back.begin(), back.end()));
        } else {
            // The bits ran out: taken as EOI, with the warning.
            EXPECT_EQ(head() + "LZWDecode: Not enough data at scanline 0 (short 1 bytes)", err);
            EXPECT_NE(std::string::npos, Log().find("LZWDecode: Strip 0 not terminated with EOI code"));
        }
    }
}

TEST_F(IgcTiffLZW, PredictorRefusalsComeBeforeTheData)
{
    struct Case {
        uint32_t bits, predictor;
        char const* message;
    } const cases[] = {
        {8, 3, "Predictor value 3 not supported"},
        {4, 2, "Horizontal differencing Predictor not supported with 4-bit samples"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        // The stored bytes are no LZW at all.
        TiffMaker m(false);
        // Tag 317 carries the predictor. Since the data could not be decoded either, getting the
        // predictor's message shows that it is checked before the first code is read.
        IgcTiffDir* d = open(OneStrip(false, 8, 1, c.bits, 5, "\x01\x02\x03\x04", {m.shorts(317, {c.predictor})}));
        unsigned char back[8];
        EXPECT_EQ(head() + c.message, ThrownText([&] { d->readEncodedStrip(0, back, -1); }));
    }
}

// The writer's codes read with the decoder's width rule: Clear at width 12
// once code 4,093 is out (the decoder has then defined up to 4,092), then
// width 9 again.
TEST_F(IgcTiffLZW, EncoderClearsAtWidth12AfterCode4093)
{
    std::mt19937 rng(7);
    Image im;
    im.w = 9000;
    im.h = 1;
    // Random bytes seldom repeat a string, so nearly one code goes out per byte. 9,000 bytes are
    // then well over the 3,836 data codes that lead up to a Clear.
    for (int i = 0; i < im.w; ++i)
        im.bytes.push_back(static_cast<unsigned char>(rng()));
    std::string const ours = path("ours.tif");
    WriteOurs(ours, im, Layout{false, 1}, 5, 1, false);
    IgcSmartPointer<IgcTiff> const t = Open(ours);
    IgcTiffDir* d = t->dir(0);
    std::vector<unsigned char> raw(d->stripByteCounts_[0]);
    // Reads the stored bytes without decoding them, so the loop below sees the codes as the
    // encoder wrote them.
    d->readRawStrip(0, raw.data(), int(raw.size()));

    uint64_t acc = 0;
    int bits = 0;
    size_t at = 0;
    // nextFree and width mirror the state of a decoder that reads this stream. They are worked out
    // from the codes alone, independently of the codec under test.
    int nextFree = 258, width = 9;
    bool afterClear = false;
    std::vector<std::pair<int, int>> clears;  // (width, nextFree) of each Clear after the first
    int firstAfter = -1, firstAfterWidth = 0;
    bool first = true;
    for (;;) {
        // Fetches bytes until a whole code is there. Bits of older codes may remain above the
        // valid ones, and the mask below removes them.
        while (bits < width && at < raw.size()) {
            acc = (acc << 8) | raw[at++];
            bits += 8;
        }
        if (bits < width)
            break;
        int const code = int((acc >> (bits - width)) & ((1u << width) - 1));
        bits -= width;
        if (code == 257)
            break;
        if (code == 256) {
            // The Clear that opens the strip is left out, as it ends no table. For the others the
            // width they were read with and the table state before the reset are noted.
            if (!first)
                clears.emplace_back(width, nextFree);
            first = false;
            nextFree = 258;
            afterClear = true;
        } else if (afterClear) {
            // Notes the first data code after the second Clear, the one that shows whether the
            // encoder went back to 9 bits.
            if (!clears.empty() && firstAfter < 0) {
                firstAfter = code;
                firstAfterWidth = width;
            }
            afterClear = false;
        } else {
            // A data code that does not directly follow a Clear completes one entry in the
            // decoder.
            ++nextFree;
        }
        // Worked out after every code, since the new width already applies to the next one. After
        // a Clear nextFree is 258 again, so this gives 9.
        width = WidthFor(nextFree, false);
    }
    ASSERT_FALSE(clears.empty());
    EXPECT_EQ(12, clears[0].first);
    // From 258 to 4,093 are 3,835 entries, so 3,836 data codes lie between the two Clears, the
    // first of them defining nothing.
    EXPECT_EQ(4093, clears[0].second);
    EXPECT_EQ(9, firstAfterWidth);
    // Right after a Clear the table holds single bytes alone, so the first data code has to be
    // below 256.
    EXPECT_LT(firstAfter, 256);
    std::vector<unsigned char> back(im.bytes.size());
    d->readEncodedStrip(0, back.data(), int(back.size()));
    EXPECT_EQ(im.bytes, back);
}

TEST_F(IgcTiffLZW, HostileStreamsEndInTheirError)
{
    auto codes = [](std::vector<std::pair<int, int>> const& list) {
        CodeWriter w{false, {}};
        for (auto [code, width] : list)
            w.put(code, width);
        return w.finish();
    };
    // A stream that never clears: the table would pass its 5,119 entries.
    CodeWriter full{false, {}};
    full.put(256, 9);
    full.put('a', 9);
    // Each of these 4,943 codes defines an entry, more than the table has room for. WidthFor stays
    // at 12 from 2,047 on, which is enough because the codes written are all the letter a.
    for (int next = 258; next <= 5200; ++next)
        full.put('a', WidthFor(next, false));
    // After the Clear and one letter the next free entry is 258. Code 258 itself would be legal
    // there, as the string just being formed, but 300 is not. Directly after a Clear there is no
    // previous string, so even 258 is refused.
    struct Case {
        char const* name;
        std::string stream;
        char const* message;
    } const cases[] = {
        {"first code not Clear", codes({{'a', 9}, {'b', 9}, {257, 9}}),
         "LZWDecode: Strip 0 does not begin with a Clear code (scanline 0)"},
        {"code above the next free entry", codes({{256, 9}, {'a', 9}, {300, 9}, {257, 9}}),
         "LZWDecode: Code 300 above the next free entry at scanline 0"},
        {"entry after Clear", codes({{256, 9}, {258, 9}, {257, 9}}),
         "LZWDecode: Code 258 above the next free entry at scanline 0"},
        {"table overrun", full.finish(), "LZWDecode: More than 5119 codes without a Clear code at scanline 0"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IgcTiffDir* d = open(OneStrip(false, 6000, 1, 8, 5, c.stream));
        // 6,000 bytes are more than the overrun stream can yield before the table is full. A
        // smaller request would be satisfied first and the error would not show.
        std::vector<unsigned char> back(6000);
        EXPECT_EQ(head() + c.message, ThrownText([&] { d->readEncodedStrip(0, back.data(), int(back.size())); }));
    }
    // Noise, in both styles: decoded or refused, never outside the table.
    std::mt19937 rng(11);
    for (int k = 0; k < 200; ++k) {
        std::string noise(size_t(1 + rng() % 300), '\0');
        for (char& ch : noise)
            ch = char(rng());
        noise[0] = 0;
        noise[1] = char(k % 2 ? 1 : 0x80);  // old style, or a Clear in the new
        IgcTiffDir* d = open(OneStrip(false, 500, 1, 8, 5, noise));
        std::vector<unsigned char> back(500);
        bool isTiff = false;
        auto const e = IgcTiffTestKit::ThrownAs<IgcTiffException>(
            [&] { d->readEncodedStrip(0, back.data(), int(back.size())); }, &isTiff);
        // Noise may also decode without an error, so having no exception is accepted. If there is
        // one, it must belong to the TIFF family.
        if (e) {
            EXPECT_TRUE(isTiff) << e->what();
        }
    }
}

// ------------------------------------------------ the predictor

TEST(IgcTiffPredictor, AccumulationUndoesDifferencingForEveryStride)
{
    std::mt19937 rng(5);
    for (int stride = 1; stride <= 5; ++stride)
        for (int wide = 0; wide < 2; ++wide) {
            SCOPED_TRACE(testing::Message() << "stride " << stride << " wide " << wide);
            // 37 is no multiple of the strides 2 to 5, so those rows end in the middle of a pixel.
            int const n = 37;  // values
            int const size = wide ? 2 : 1;
            std::vector<unsigned char> src(size_t(n * size));
            for (auto& b : src)
                b = static_cast<unsigned char>(rng());
            // Differencing and accumulation work in place, so the source is kept for comparison.
            // Their second argument is a length in bytes, also for the 16-bit versions, while
            // stride counts samples.
            std::vector<unsigned char> diff = src;
            (wide ? IgcTiffCompressorLZW::horDiff16 : IgcTiffCompressorLZW::horDiff8)(diff.data(), n * size, stride);
            // The differences, written out here.
            for (int i = 0; i < n; ++i) {
                auto value = [&](std::vector<unsigned char> const& v, int k) {
                    return wide ? uint32_t(v[size_t(2 * k)] | (v[size_t(2 * k + 1)] << 8)) : uint32_t(v[size_t(k)]);
                };
                uint32_t const mask = wide ? 0xFFFF : 0xFF;
                // The first stride values have no left neighbour and stay as they are. The others
                // wrap round: with 8 bits, 5 after 250 is stored as 11, and adding 250 to 11 gives
                // 5 again.
                uint32_t const want = i < stride ? value(src, i) : (value(src, i) - value(src, i - stride)) & mask;
                uint16_t host = 0;
                if (wide)
                    std::memcpy(&host, diff.data() + 2 * i, 2);
                // The tests run on a little-endian host.
                EXPECT_EQ(want, wide ? uint32_t(host) : uint32_t(diff[size_t(i)])) << i;
            }
            (wide ? IgcTiffCompressorLZW::horAcc16 : IgcTiffCompressorLZW::horAcc8)(diff.data(), n * size, stride);
            EXPECT_EQ(src, diff);
        }
}

TEST(IgcTiffPredictor, OnePixelRowsStayAndSwappedRowsSwapOnce)
{
    // With three samples and a stride of three there is no pixel to the left, so neither function
    // may change a byte.
    unsigned char rgb[3] = {10, 20, 30};
    IgcTiffCompressorLZW::horAcc8(rgb, 3, 3);
    IgcTiffCompressorLZW::horDiff8(rgb, 3, 3);
    EXPECT_EQ(10, rgb[0]);
    EXPECT_EQ(20, rgb[1]);
    EXPECT_EQ(30, rgb[2]);
    unsigned char one[2] = {0x12, 0x34};
    IgcTiffCompressorLZW::horAcc16(one, 2, 1);
    IgcTiffCompressorLZW::horDiff16(one, 2, 1);
    EXPECT_EQ(0x12, one[0]);
    EXPECT_EQ(0x34, one[1]);
    // Swapped even when there is nothing to accumulate.
    IgcTiffCompressorLZW::swabHorAcc16(one, 2, 1);
    EXPECT_EQ(0x34, one[0]);
    EXPECT_EQ(0x12, one[1]);
    // Big-endian 1, 2 becomes host 1, 3.
    unsigned char two[4] = {0, 1, 0, 2};
    IgcTiffCompressorLZW::swabHorAcc16(two, 4, 1);
    EXPECT_EQ(1, two[0] | (two[1] << 8));
    EXPECT_EQ(3, two[2] | (two[3] << 8));
}

}  // namespace
