// The CCITT codecs: modified Huffman, Group 3 and Group 4.
//
// Decoding keeps up to 64 stream bits in a word (bytes enter it through the
// bit-order table) and looks codes up in direct tables indexed by the next
// 10 to 13 bits; the tables come from IgcTiffFax3Gen.py. Rows are bitmaps;
// runs are found and set a word or a byte at a time.

#include "IgcTiff/IgcTiffCompressorCCITTFax3.h"

#include "Igc/IgcHeap.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <climits>
#include <cstring>

using namespace IgcTiffIo_;

#include "IgcTiffFax3Tables.inc"

// One block per codec object, made on first use by Fax3SetupState and kept for the strips that
// follow. Decoding fills data from the top and encoding from the bottom, so Fax3PreDecode or
// Fax3PreEncode has to reset it before either starts.
struct IgcTiffCompressorCCITTFax3::State {
    uint64_t data;      // decoding: unread bits, most significant first; encoding: bits of the byte being built
    int32_t bit;        // decoding: valid bits in data; encoding: bits waiting in data (0-7)
    int32_t rowBytes;
    int32_t rowPixels;
    int32_t tag;        // coding of the next row: 0 one-dimensional, 1 two-dimensional
    bool twoD;          // T4Options bit 0 on a Group 3 stream
    bool reversed;      // bitOrder reverses
    unsigned char const* bitOrder;
    unsigned char* refLine;  // rowBytes bytes after one zero byte, or null
    // Encoding two-dimensional Group 3: rows left to code against a reference before the next
    // one-dimensional row, and the length of such a group.
    int32_t k, maxK;
    int64_t written;    // bytes written for the strip or tile (RLE/W alignment)
};

namespace {

constexpr char const* Place = "tif_fax3";

// decode_run results other than a run length.
constexpr int RunInvalid = -1, RunEOL = -2, RunEOF = -3;
// Make-up codes never add up past this: far beyond any row, never overflowing.
constexpr int RunCap = 1 << 30;

// One-dimensional and two-dimensional actions (IgcTiffFax3Gen.py).
constexpr int ActEOL = 2;
constexpr int ActPass = 1, ActHoriz = 2, ActUncomp = 10, ActInvalid2D = 11, ActEOL2D = 12;
[[maybe_unused]] constexpr int ActUncompInvalid = 14;  // INVALID_UNCOMP of the generator

// Length first, then the code: 0001 for pass, 001 for horizontal.
constexpr IgcTiffG3TableEntry PassCode{4, 0x1, 0};
constexpr IgcTiffG3TableEntry HorizCode{3, 0x1, 0};
// VL3, VL2, VL1, V0, VR1, VR2, VR3.
constexpr IgcTiffG3TableEntry VCodes[7] = {{7, 0x02, 0}, {6, 0x02, 0}, {3, 0x02, 0}, {1, 0x1, 0},
                                           {3, 0x03, 0}, {6, 0x03, 0}, {7, 0x03, 0}};
constexpr int EOLCode = 0x001, EOLBits = 12;

// The first position at or after pos, below end, whose pixel is not of
// `colour`; end when there is none. Eight bytes at a time while they lie
// inside the row.
[[gnu::always_inline]] inline int Change(unsigned char const* row, int pos, int end, int colour) noexcept
{
    // Flipping turns the search for a white pixel into one for a black one, so both colours need
    // only a count of leading zeros.
    uint64_t const flip = colour ? ~uint64_t(0) : 0;
    // The last byte offset from which eight bytes can be loaded within the row. For end = 100 the
    // row has 13 bytes and this is 5; below 57 pixels it is negative and the byte path does all
    // the work.
    int const lastWord = ((end + 7) >> 3) - 8;
    while (pos < end) {
        int const at = pos >> 3;
        if (at <= lastWord) {
            uint64_t w;
            std::memcpy(&w, row + at, 8);
            // The byte swap puts the leftmost pixel in the top bit, and the shift drops the pixels
            // before pos. The result is cut to end, since padding bits behind the row may differ
            // too.
            w = (__builtin_bswap64(w) ^ flip) << (pos & 7);
            if (w)
                return std::min(end, pos + __builtin_clzll(w));
            pos = (at + 8) << 3;
            continue;
        }
        // Same search in one byte, with pixels before pos masked off. At pos 3 a byte 0x10 has 27
        // leading zeros as a 32-bit number; less 24 gives pixel 3.
        unsigned const b = (row[at] ^ unsigned(flip & 0xFF)) & (0xFFu >> (pos & 7));
        if (b)
            return std::min(end, (at << 3) + __builtin_clz(b) - 24);
        pos = (at + 1) << 3;
    }
    return end;
}

// Sets pixels [from, to) to black.
[[gnu::always_inline]] inline void FillSpan(unsigned char* row, int from, int to) noexcept
{
    if (from >= to)
        return;
    unsigned char* p = row + (from >> 3);
    int count = to - from;
    int const in = from & 7;
    if (in) {
        // Leading partial byte. Both ends may lie in it: from 3 to 6 gives 0x1F & ~0x03 = 0x1C,
        // pixels 3 to 5.
        int const k = std::min(8 - in, count);
        *p = static_cast<unsigned char>(*p | ((0xFFu >> in) & ~(0xFFu >> (in + k))));
        count -= k;
        ++p;
    }
    std::memset(p, 0xFF, size_t(count >> 3));
    p += count >> 3;
    if (count & 7)
        *p = static_cast<unsigned char>(*p | (0xFFu << (8 - (count & 7))));
}

// b1: the first changing pixel of the reference row right of a0 whose
// colour is opposite to the current one. Left of the row lies one white
// pixel (a0 = -1 only comes with white).
[[gnu::always_inline]] inline int FindB1(unsigned char const* ref, int a0, int black, int n) noexcept
{
    // Two steps: find a pixel of the current colour at or after a0, then the end of that run. A
    // change to the opposite colour exactly at a0 is thus skipped, while at the start of a row (a0
    // = -1, white) a black pixel 0 does count.
    int p = 0;
    if (a0 >= 0)
        p = Change(ref, a0, n, !black);
    else if (black)
        p = Change(ref, 0, n, 0);
    return Change(ref, p, n, black);
}

}  // namespace

// ------------------------------------------------------------ construction

IgcTiffCompressorCCITTFax3::IgcTiffCompressorCCITTFax3(IgcTiffDir* dir, char const* name) noexcept
    : IgcTiffCompressor(dir, name)
{
    ownsBitOrder_ = 1;
    modeCCITTFax3(1);
}

void IgcTiffCompressorCCITTFax3::modeCCITTFax3(int noRTC) noexcept
{
    // Fax3Close writes its closing EOL codes only with NoRTC clear; the constructor sets it.
    mode_ = noRTC ? (mode_ | NoRTC) : (mode_ & ~NoRTC);
}

IgcTiffCompressorCCITTRLE::IgcTiffCompressorCCITTRLE(IgcTiffDir* dir, char const* name) noexcept
    : IgcTiffCompressorCCITTFax3(dir, name)
{
    // Rows carry no EOL codes and each starts on a byte boundary of the stored data.
    mode_ |= NoEOL | ByteAlign;
}

IgcTiffCompressorCCITTRLEW::IgcTiffCompressorCCITTRLEW(IgcTiffDir* dir, char const* name) noexcept
    : IgcTiffCompressorCCITTFax3(dir, name)
{
    mode_ |= NoEOL | WordAlign;
}

IgcTiffCompressorCCITTFax4::IgcTiffCompressorCCITTFax4(IgcTiffDir* dir, char const* name) noexcept
    : IgcTiffCompressorCCITTFax3(dir, name)
{
    mode_ |= NoEOL;
}

IgcTiffCompressorCCITTFax3::State& IgcTiffCompressorCCITTFax3::Fax3SetupState()
{
    char const* const path = tiff_->path();
    if (BitsPerSample(*dir_) != 1)
        IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), path, "Bits/sample must be 1 for Group 3/4 encoding/decoding");
    bool const tiled = dir_->isTiled();
    int64_t const rowBytes = tiled ? dir_->tileRowSize() : dir_->scanlineSize();
    int64_t const rowPixels = tiled ? dir_->tileWidth_.get() : dir_->imageWidth_.get();
    bool const group4 = dir_->compression_.get() == 4;
    // T4Options means something to Group 3 only; modified Huffman rows are
    // always one-dimensional.
    bool const twoD = !group4 && !(mode_ & NoEOL) && (dir_->t4Options_.get() & 1);
    // Pixel positions are ints with room to spare.
    if (rowBytes <= 0 || rowBytes > (INT_MAX >> 4))
        IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), "Fax3SetupState", "%s: No space for Fax3 state block", path);
    // Only two-dimensional coding needs a reference row. It shares the allocation with State, and
    // the extra byte in front of it stays zero.
    size_t const ref = group4 || twoD ? size_t(rowBytes) + 1 : 0;
    void* const block = IgcHeap::Alloc(sizeof(State) + ref, false);
    if (!block)
        IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), "Fax3SetupState", "%s: No space for Fax3 state block", path);
    std::memset(block, 0, sizeof(State) + ref);
    state_ = block;
    State& s = st();
    s.rowBytes = int32_t(rowBytes);
    // A row never holds more pixels than its bytes do.
    s.rowPixels = int32_t(std::min<int64_t>(rowPixels, rowBytes * 8));
    s.twoD = twoD;
    s.reversed = ReversedBits(*dir_);
    s.bitOrder = IgcTiffGetBitRevTable(s.reversed);
    s.refLine = ref ? static_cast<unsigned char*>(block) + sizeof(State) + 1 : nullptr;
    return s;
}

// ---------------------------------------------------------------- reading

void IgcTiffCompressorCCITTFax3::refill() noexcept
{
    State& s = st();
    // Above 56 valid bits no whole byte fits. On return at least 57 bits are valid unless the
    // input ran out, enough for a table lookup of up to 13 bits.
    if (s.bit > 56)
        return;
    if (rawCc_ >= 8) {
        // Whole bytes that fit, from one load.
        uint64_t w;
        std::memcpy(&w, rawCp_, 8);
        w = __builtin_bswap64(w);
        if (s.reversed) {
            // Reverses the bits within each byte: neighbours, then pairs, then nibbles are
            // exchanged.
            w = ((w >> 1) & 0x5555555555555555ull) | ((w & 0x5555555555555555ull) << 1);
            w = ((w >> 2) & 0x3333333333333333ull) | ((w & 0x3333333333333333ull) << 2);
            w = ((w >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((w & 0x0F0F0F0F0F0F0F0Full) << 4);
        }
        // Only whole bytes are taken, and the bits behind them are cleared so that later loads can
        // be OR-ed in. With 13 valid bits, take is 6 and rest 3, leaving 61 valid.
        int const take = (64 - s.bit) >> 3;
        int const rest = 64 - s.bit - 8 * take;
        s.data |= ((w >> s.bit) >> rest) << rest;
        s.bit += 8 * take;
        rawCp_ += take;
        rawCc_ -= take;
        return;
    }
    while (s.bit <= 56 && rawCc_ > 0) {
        s.data |= uint64_t(s.bitOrder[*rawCp_++]) << (56 - s.bit);
        s.bit += 8;
        --rawCc_;
    }
}

namespace {

inline void Consume(uint64_t& data, int32_t& bit, int n) noexcept
{
    data = n >= 64 ? 0 : data << n;
    bit -= n;
}

}  // namespace

void IgcTiffCompressorCCITTFax3::alignToByte() noexcept
{
    State& s = st();
    Consume(s.data, s.bit, s.bit & 7);
}

int IgcTiffCompressorCCITTFax3::nextbit()
{
    State& s = st();
    if (s.bit == 0)
        refill();
    if (s.bit == 0)
        return -1;
    int const b = int(s.data >> 63);
    Consume(s.data, s.bit, 1);
    return b;
}

void IgcTiffCompressorCCITTFax3::skiptoeol(int zeros)
{
    State& s = st();
    for (;;) {
        refill();
        if (s.bit == 0)
            return;
        int const z = s.data ? __builtin_clzll(s.data) : 64;
        // Nothing but zeros left in the word: they are remembered, because an EOL may span a
        // refill. The cap at 11 keeps the count from growing over long fill.
        if (z >= s.bit) {
            zeros = std::min(zeros + s.bit, 11);
            s.data = 0;
            s.bit = 0;
            continue;
        }
        zeros += z;
        // Takes the one bit as well. Eleven or more zeros before it make an EOL, so fill bits are
        // accepted; fewer belong to some other code and the count restarts.
        Consume(s.data, s.bit, z + 1);
        if (zeros >= 11)
            return;
        zeros = 0;
    }
}

int IgcTiffCompressorCCITTFax3::decode_run(bool black)
{
    State& s = st();
    uint16_t const* const table = black ? IgcTiffFaxBlackDecode : IgcTiffFaxWhiteDecode;
    int const width = black ? IgcTiffFaxBlackBits : IgcTiffFaxWhiteBits;
    int sum = 0;
    for (;;) {
        refill();
        if (s.bit == 0)
            return RunEOF;
        // The entry holds the code length in its high byte and the action in the low one. Bits
        // past the end of the data read as zeros, hence the length check that follows.
        unsigned const e = table[s.data >> (64 - width)];
        int const len = int(e >> 8), act = int(e & 0xFF);
        if (len > s.bit)
            return RunEOF;
        // Actions 3 to 66 are the terminating runs 0 to 63, and 68 to 107 the make-up runs 64 to
        // 2560. A run of 200 arrives as action 70 (192) and then 11 (8).
        if (act >= 3 && act <= 66) {
            Consume(s.data, s.bit, len);
            return std::min(sum + act - 3, RunCap);
        }
        if (act >= 68 && act <= 107) {
            Consume(s.data, s.bit, len);
            sum = std::min(sum + 64 * (act - 67), RunCap);
            continue;
        }
        // EOL and invalid codes are left in the stream for the caller.
        return act == ActEOL ? RunEOL : RunInvalid;
    }
}

int IgcTiffCompressorCCITTFax3::decode_uncomp_code()
{
    State& s = st();
    refill();
    if (s.bit == 0)
        return -1;
    unsigned const e = IgcTiffFaxUncompDecode[s.data >> (64 - IgcTiffFaxUncompBits)];
    int const len = int(e >> 8);
    if (len > s.bit)
        return -1;
    Consume(s.data, s.bit, len);
    return int(e & 0xFF);
}

void IgcTiffCompressorCCITTFax3::Fax3Decode1DRow(unsigned char* row)
{
    State& s = st();
    char const* const path = tiff_->path();
    int const n = s.rowPixels;
    int x = 0;
    bool black = false;
    while (x < n) {
        // Rows start with white, so one that begins black carries a white run of 0 first.
        int const r = decode_run(black);
        if (r == RunInvalid)
            IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), "Fax3Decode1D", "%s: Bad code word at scanline %d (x %d)", path,
                             row_, x);
        if (r == RunEOF)
            IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), "Fax3Decode", "Premature end of file in decoding FAX 3 data");
        // The row was cleared beforehand, so the part not reached stays white.
        if (r == RunEOL) {
            IGC_TIFF_WARN(Place, "Fax3Decode1D", "%s: Premature EOL at scanline %d (x %d)", path, row_, x);
            skiptoeol(0);
            return;
        }
        int const run = std::min(r, n - x);
        if (black)
            FillSpan(row, x, x + run);
        x += run;
        black = !black;
    }
    if (!(mode_ & NoEOL))
        skiptoeol(0);
    if (mode_ & (ByteAlign | WordAlign))
        alignToByte();
    // rawCp_ is ahead by the whole bytes still in the word, so those are taken off before the
    // parity is tested.
    if (mode_ & WordAlign) {
        // The next row starts at an even offset of the stored bytes.
        if (((rawCp_ - rawData_) - s.bit / 8) & 1) {
            refill();
            if (s.bit >= 8)
                Consume(s.data, s.bit, 8);
        }
    }
}

void IgcTiffCompressorCCITTFax3::Fax3Decode2DRow(unsigned char* row)
{
    State& s = st();
    char const* const path = tiff_->path();
    unsigned char const* const ref = s.refLine;
    int const n = s.rowPixels;
    auto eof = [&] {
        IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), "Fax3Decode2D", "%s: Premature EOF at scanline %d", path, row_);
    };
    auto bad = [&] {
        IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), "Fax3Decode2D", "%s: Bad 2D code word at scanline %d", path, row_);
    };
    // An EOL inside a row: Group 3 keeps the row as far as it goes.
    auto prematureEOL = [&](int a0, int zeros) {
        if (mode_ & NoEOL)
            bad();
        IGC_TIFF_WARN(Place, "Fax3Decode2D", "%s: Premature EOL at scanline %d (x %d)", path, row_, a0);
        skiptoeol(zeros);
    };
    int a0 = -1;
    int black = 0;
    while (a0 < n) {
        refill();
        if (s.bit == 0)
            eof();
        unsigned const e = IgcTiffFax2DDecode[s.data >> (64 - IgcTiffFaxModeBits)];
        int const len = int(e >> 8), act = int(e & 0xFF);
        if (len > s.bit)
            eof();
        Consume(s.data, s.bit, len);
        // a0 is -1 before the first pixel, which matters to FindB1 but not to filling.
        int const from = std::max(a0, 0);
        // Actions 3 to 9 mean offsets -3 to 3 from b1; action 6 puts the change right under it.
        if (act >= 3 && act <= 9) {
            // Vertical: clipped to the row.
            int const a1 = std::clamp(FindB1(ref, a0, black, n) + act - 6, 0, n);
            if (black)
                FillSpan(row, from, a1);
            a0 = a1;
            black = !black;
            continue;
        }
        switch (act) {
        case ActPass: {
            // The run goes on at least to b2, the end of the reference run that starts at b1, so
            // the colour stays.
            int const b2 = Change(ref, FindB1(ref, a0, black, n), n, !black);
            if (black)
                FillSpan(row, from, b2);
            a0 = b2;
            break;
        }
        case ActHoriz: {
            // A horizontal code brings two runs, the current colour first; a failure of the first
            // is carried in r2 so that one set of tests serves both.
            int const r1 = decode_run(black);
            int const r2 = r1 >= 0 ? decode_run(!black) : r1;
            if (r2 == RunEOF)
                eof();
            if (r2 == RunInvalid)
                bad();
            if (r2 == RunEOL) {
                prematureEOL(a0, 0);
                return;
            }
            // Neither sum overflows: from and x1 are below 2^30 and a run is at most RunCap, 2^30.
            // The colour after both runs is the one before them.
            int const x1 = std::min(from + r1, n), x2 = std::min(x1 + r2, n);
            if (black)
                FillSpan(row, from, x1);
            else
                FillSpan(row, x1, x2);
            a0 = x2;
            break;
        }
        case ActUncomp: {
            a0 = from;
            for (;;) {
                int const c = decode_uncomp_code();
                if (c < 0)
                    eof();
                // c - 2 white pixels and then a black one: c = 4 skips two and sets the third.
                // Only the black pixel needs a write.
                if (c >= 2 && c <= 6) {
                    int const at = a0 + c - 2;
                    if (at < n)
                        row[at >> 3] = static_cast<unsigned char>(row[at >> 3] | (0x80u >> (at & 7)));
                    a0 = std::min(a0 + c - 1, n);
                } else if (c == 7) {
                    a0 = std::min(a0 + 5, n);
                } else if (c >= 8 && c <= 12) {
                    // Leaving uncompressed mode: c - 8 white pixels, followed by one bit that
                    // gives the colour of the next run.
                    a0 = std::min(a0 + c - 8, n);
                    int const b = nextbit();
                    if (b < 0)
                        eof();
                    black = b;
                    break;
                } else {
                    IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), "Fax3Decode2D",
                                     "%s: Bad uncompressed code word at scanline %d", path, row_);
                }
            }
            break;
        }
        case ActInvalid2D:
            bad();
            break;
        case ActEOL2D:
            // Its seven zeros are read.
            prematureEOL(a0, 7);
            return;
        default:
            IgcTiff_ThrowOld(IGC_TIFF_WHERE(Place), "Fax3Decode2D", "%s: Panic, bad decoding state at scanline %d",
                             path, row_);
        }
    }
    if (!(mode_ & NoEOL))
        skiptoeol(0);
}

int IgcTiffCompressorCCITTFax3::Fax3PreDecode()
{
    // The block is reused across strips; the fields that depend on the position in the stream and
    // the reference row start afresh. A cleared reference row is the white line assumed above the
    // first row.
    State& s = state_ ? st() : Fax3SetupState();
    s.data = 0;
    s.bit = 0;
    s.tag = 0;
    if (s.refLine)
        std::memset(s.refLine, 0, size_t(s.rowBytes));
    if (!(mode_ & NoEOL)) {
        skiptoeol(0);
        // The tag bit: 0 announces a two-dimensional row.
        if (s.twoD)
            s.tag = nextbit() == 0 ? 1 : 0;
    }
    return 1;
}

int IgcTiffCompressorCCITTFax3::Fax3Decode(unsigned char* buf, int cc)
{
    State& s = st();
    if (cc <= 0)
        return 1;
    // Decoding only sets black pixels, so the buffer has to start out white.
    std::memset(buf, 0, size_t(cc));
    int const rows = cc / s.rowBytes;
    for (int r = 0; r < rows; ++r) {
        unsigned char* const row = buf + size_t(r) * size_t(s.rowBytes);
        if (s.tag)
            Fax3Decode2DRow(row);
        else
            Fax3Decode1DRow(row);
        if (s.twoD) {
            // The tag bit follows the EOL that the row decoder has just skipped, so it has to be
            // read before the next row.
            s.tag = nextbit() == 0 ? 1 : 0;
            std::memcpy(s.refLine, row, size_t(s.rowBytes));
        }
        ++row_;
    }
    return 1;
}

int IgcTiffCompressorCCITTFax3::Fax4Decode(unsigned char* buf, int cc)
{
    State& s = st();
    if (cc <= 0)
        return 1;
    std::memset(buf, 0, size_t(cc));
    int const rows = cc / s.rowBytes;
    for (int r = 0; r < rows; ++r) {
        unsigned char* const row = buf + size_t(r) * size_t(s.rowBytes);
        Fax3Decode2DRow(row);
        std::memcpy(s.refLine, row, size_t(s.rowBytes));
        ++row_;
    }
    return 1;
}

// ---------------------------------------------------------------- writing

void IgcTiffCompressorCCITTFax3::putByte(unsigned char b)
{
    State& s = st();
    if (rawCc_ >= rawDataSize_)
        flushData1();
    *rawCp_++ = s.bitOrder[b];
    ++rawCc_;
    ++s.written;
}

void IgcTiffCompressorCCITTFax3::Fax3PutBits(uint32_t bits, int length)
{
    State& s = st();
    // New bits enter at the bottom and full bytes leave from the top. With 3 bits waiting, a
    // 13-bit code completes two bytes and leaves none.
    s.data = (s.data << length) | bits;
    s.bit += length;
    while (s.bit >= 8) {
        s.bit -= 8;
        putByte(static_cast<unsigned char>(s.data >> s.bit));
    }
    s.data &= (1u << s.bit) - 1;
}

void IgcTiffCompressorCCITTFax3::flushBits()
{
    State& s = st();
    // Pads with zeros: 3 waiting bits take 5 more. On a byte boundary nothing is written.
    if (s.bit)
        Fax3PutBits(0, 8 - s.bit);
}

void IgcTiffCompressorCCITTFax3::putspan(int run, IgcTiffG3TableEntry const* table)
{
    // 2560 is the longest make-up code, so longer runs repeat it. The limit is 2560 + 64, since
    // 2623 still fits one make-up code and a terminating 63.
    while (run >= 2624) {
        putcode(table[103]);
        run -= 2560;
    }
    if (run >= 64) {
        // Entries 0 to 63 are terminating codes and 64 to 103 the make-up codes: a run of 200 is
        // entry 66 (192) and then entry 8.
        putcode(table[63 + run / 64]);
        run %= 64;
    }
    putcode(table[run]);
}

void IgcTiffCompressorCCITTFax3::Fax3PutEOL()
{
    State& s = st();
    if (dir_->t4Options_.get() & 4) {
        // Fill bits: the EOL ends on a byte boundary.
        int const zeros = (12 - s.bit) & 7;
        if (zeros)
            Fax3PutBits(0, zeros);
    }
    Fax3PutBits(EOLCode, EOLBits);
    if (s.twoD)
        Fax3PutBits(s.tag ? 0 : 1, 1);
}

void IgcTiffCompressorCCITTFax3::Fax3Encode1DRow(unsigned char const* row)
{
    State& s = st();
    int const n = s.rowPixels;
    int x = 0;
    int black = 0;
    while (x < n) {
        // For a row that begins black this is 0 at first, and the white run of length 0 that the
        // decoder expects is written.
        int const end = Change(row, x, n, black);
        putspan(end - x, black ? IgcTiffFaxBlackCodes : IgcTiffFaxWhiteCodes);
        x = end;
        black = !black;
    }
    if (mode_ & (ByteAlign | WordAlign)) {
        flushBits();
        if ((mode_ & WordAlign) && (s.written & 1))
            Fax3PutBits(0, 8);
    }
}

void IgcTiffCompressorCCITTFax3::Fax3Encode2DRow(unsigned char const* row, unsigned char const* ref)
{
    int const n = st().rowPixels;
    int a0 = -1, black = 0;
    int a1 = Change(row, 0, n, 0);
    int b1 = FindB1(ref, -1, 0, n);
    for (;;) {
        int const b2 = Change(ref, b1, n, !black);
        // Pass is tried first: a reference run lying wholly before a1 has to be passed before the
        // change can be coded relative to b1.
        if (b2 < a1) {
            putcode(PassCode);
            a0 = b2;
        } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
            // Index 3 is V0; a1 two pixels left of b1 gives index 1, VL2.
            putcode(VCodes[a1 - b1 + 3]);
            a0 = a1;
            black = !black;
        } else {
            // Two runs are coded, so a0 moves past both and the colour stays. When a1 is already
            // the row's end, a2 equals it and the second run is 0.
            int const a2 = Change(row, a1, n, !black);
            putcode(HorizCode);
            int const from = std::max(a0, 0);
            putspan(a1 - from, black ? IgcTiffFaxBlackCodes : IgcTiffFaxWhiteCodes);
            putspan(a2 - a1, black ? IgcTiffFaxWhiteCodes : IgcTiffFaxBlackCodes);
            a0 = a2;
        }
        if (a0 >= n)
            break;
        a1 = Change(row, a0, n, black);
        b1 = FindB1(ref, a0, black, n);
    }
}

int IgcTiffCompressorCCITTFax3::Fax3PreEncode()
{
    State& s = state_ ? st() : Fax3SetupState();
    s.data = 0;
    s.bit = 0;
    s.tag = 0;
    s.written = 0;
    if (s.refLine)
        std::memset(s.refLine, 0, size_t(s.rowBytes));
    s.k = s.maxK = 0;
    if (s.twoD) {
        // Resolution is brought to lines per inch: 77 per cm is about 196, so one row in four is
        // one-dimensional; at 150 or less it is every second one.
        double res = dir_->yResolution_.get();
        if (dir_->resolutionUnit_.get() == 3)
            res *= 2.54;
        s.maxK = res > 150 ? 4 : 2;
        s.k = s.maxK - 1;
    }
    return 1;
}

int IgcTiffCompressorCCITTFax3::Fax3Encode(unsigned char const* buf, int cc)
{
    State& s = st();
    int const rows = cc > 0 ? cc / s.rowBytes : 0;
    for (int r = 0; r < rows; ++r) {
        unsigned char const* const row = buf + size_t(r) * size_t(s.rowBytes);
        if (!(mode_ & NoEOL))
            Fax3PutEOL();
        if (s.twoD) {
            if (!s.tag) {
                Fax3Encode1DRow(row);
                s.tag = 1;
            } else {
                Fax3Encode2DRow(row, s.refLine);
                --s.k;
            }
            // With maxK = 4, one one-dimensional row is followed by three two-dimensional ones.
            // The reference copy is skipped when the group ends, because the next row is coded
            // without it.
            if (s.k == 0) {
                s.tag = 0;
                s.k = s.maxK - 1;
            } else {
                std::memcpy(s.refLine, row, size_t(s.rowBytes));
            }
        } else {
            Fax3Encode1DRow(row);
        }
        ++row_;
    }
    return 1;
}

int IgcTiffCompressorCCITTFax3::Fax4Encode(unsigned char const* buf, int cc)
{
    State& s = st();
    int const rows = cc > 0 ? cc / s.rowBytes : 0;
    for (int r = 0; r < rows; ++r) {
        unsigned char const* const row = buf + size_t(r) * size_t(s.rowBytes);
        Fax3Encode2DRow(row, s.refLine);
        std::memcpy(s.refLine, row, size_t(s.rowBytes));
        ++row_;
    }
    return 1;
}

int IgcTiffCompressorCCITTFax3::Fax3PostEncode()
{
    flushBits();
    return 1;
}

int IgcTiffCompressorCCITTFax3::Fax4PostEncode()
{
    // EOFB.
    Fax3PutBits(EOLCode, EOLBits);
    Fax3PutBits(EOLCode, EOLBits);
    flushBits();
    return 1;
}

void IgcTiffCompressorCCITTFax3::Fax3Close()
{
    // Without a state nothing was encoded, and there are no pending bits to append to.
    if ((mode_ & NoRTC) || !state_)
        return;
    // RTC: six EOLs, each with a tag bit for two-dimensional streams.
    for (int i = 0; i < 6; ++i) {
        Fax3PutBits(EOLCode, EOLBits);
        // The tag value 1 is that of a one-dimensional row.
        if (st().twoD)
            Fax3PutBits(1, 1);
    }
    Fax3PostEncode();
}
