// LZW codec and the horizontal differencing predictor.
//
// The decoder's code table survives from strip to strip, so it never follows
// an entry at or above nextFreeEntry: every strip must begin with Clear, a
// code may be at most the next free entry (equal to it is the KwKwK case),
// and a stream that would define more entries than the table holds without
// a Clear is refused. Entries below nextFreeEntry were all defined since the
// last Clear, each from a prefix of smaller index, so strings are walked
// backwards from their known length without a stack.

#include "IgcTiff/IgcTiffCompressorLZW.h"

#include "Igc/IgcHeap.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace IgcTiffIo_;

namespace {

// Codes 0 to 255 stand for single bytes, so the two control codes come right after them and the
// first string of a fresh table gets 258.
constexpr int Clear = 256;
constexpr int Eoi = 257;
constexpr int FirstFree = 258;
constexpr int MaxWidth = 12;
// 4,095 codes plus 1,024 spare for old-style streams, whose width grows late.
constexpr int TableSize = 5119;
// Must stay above 8191, the largest start slot that (c << 5) ^ prevCode can give, because
// LZWEncode uses that value as an index unreduced.
constexpr int HashSize = 9001;
// Input bytes between two tests of the compression ratio in LZWEncode.
constexpr int CheckGap = 10000;

// An entry's string is the string of its prefix plus value. Keeping first in each entry lets
// decode_ build a new one without walking the chain.
struct CodeEntry {
    int16_t prefix;   // -1 for single bytes
    uint16_t length;
    uint8_t value;    // last byte
    uint8_t first;    // first byte
};

struct HashEntry {
    // A used slot holds the key (c << 12) + prevCode, at most 1,048,575, so no key can be mistaken
    // for the empty mark.
    int32_t hash;     // -1: empty
    uint16_t code;
};

}  // namespace

// One block serves either direction. Allocate zeroes it, so the table pointer of the direction
// that was not prepared stays null.
struct IgcTiffCompressorLZW::State {
    // Common part.
    PredictFn predictFn;
    int32_t rowSize;
    int16_t stride;
    int16_t codeWidth;
    int16_t maxCode;
    int16_t freeCode;
    // Bits read but not yet used, or coded but not yet written. Just bitCount of them are valid;
    // where the first bit is the highest, stale bits may stand above them.
    uint32_t bitBuffer;
    uint32_t bitCount;
    // Decoding.
    int32_t widthMask;
    // Bytes of restartEntry's string already handed out; 0 means that no string is waiting.
    int32_t restartCount;
    // Bits not yet taken as codes, including those already moved into bitBuffer.
    int64_t bitsLeft;
    int32_t restartEntry;
    int32_t prevEntry;       // -1 before the strip's first Clear
    int32_t nextFreeEntry;
    // Once nextFreeEntry passes this, the next code is read one bit wider, up to MaxWidth.
    int32_t lastEntry;
    bool ended;              // EOI (or the data's end) seen in this strip
    CodeEntry* codeTable;
    // Encoding.
    int32_t prevCode;
    int64_t checkpoint;
    int64_t ratio;
    // Input bytes since the last Clear. Its partner outCount counts bits, not bytes.
    int64_t inCount;
    int64_t outCount;
    unsigned char* outLimit;
    HashEntry* hashTable;
};

// ---------------------------------------------------------------- predictor

void IgcTiffCompressorLZW::horAcc8(unsigned char* cp, int cc, int stride)
{
    if (cc <= stride || stride <= 0)
        return;
    // The common strides unrolled; any stride gives the same result.
    if (stride == 3) {
        // Whole pixels only: with cc of 8 this does bytes 3 to 5 and leaves 6 and 7 to the loop
        // below.
        for (int i = 3; i + 2 < cc; i += 3) {
            cp[i] = static_cast<unsigned char>(cp[i] + cp[i - 3]);
            cp[i + 1] = static_cast<unsigned char>(cp[i + 1] + cp[i - 2]);
            cp[i + 2] = static_cast<unsigned char>(cp[i + 2] + cp[i - 1]);
        }
        for (int i = cc - cc % 3; i < cc; ++i)
            cp[i] = static_cast<unsigned char>(cp[i] + cp[i - 3]);
        return;
    }
    if (stride == 4) {
        for (int i = 4; i + 3 < cc; i += 4) {
            cp[i] = static_cast<unsigned char>(cp[i] + cp[i - 4]);
            cp[i + 1] = static_cast<unsigned char>(cp[i + 1] + cp[i - 3]);
            cp[i + 2] = static_cast<unsigned char>(cp[i + 2] + cp[i - 2]);
            cp[i + 3] = static_cast<unsigned char>(cp[i + 3] + cp[i - 1]);
        }
        for (int i = cc - cc % 4; i < cc; ++i)
            cp[i] = static_cast<unsigned char>(cp[i] + cp[i - 4]);
        return;
    }
    // The order must ascend: each byte is a difference from the full value at i - stride, which
    // has to be restored first.
    for (int i = stride; i < cc; ++i)
        cp[i] = static_cast<unsigned char>(cp[i] + cp[i - stride]);
}

namespace {

uint16_t Get16(unsigned char const* p) noexcept
{
    // Copied bytewise because a sample may start at an odd address. The value is in host byte
    // order.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void Put16(unsigned char* p, uint16_t v) noexcept
{
    std::memcpy(p, &v, 2);
}

void Swab16(unsigned char* cp, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        std::swap(cp[2 * i], cp[2 * i + 1]);
}

}  // namespace

void IgcTiffCompressorLZW::horAcc16(unsigned char* cp, int cc, int stride)
{
    // An odd last byte belongs to no sample and stays as it is.
    int const n = cc / 2;
    if (n <= stride || stride <= 0)
        return;
    for (int i = stride; i < n; ++i)
        Put16(cp + 2 * i, uint16_t(Get16(cp + 2 * i) + Get16(cp + 2 * (i - stride))));
}

void IgcTiffCompressorLZW::swabHorAcc16(unsigned char* cp, int cc, int stride)
{
    // Adding carries from the low byte into the high one, so the samples must be in host order
    // before horAcc16 runs.
    Swab16(cp, cc / 2);
    horAcc16(cp, cc, stride);
}

void IgcTiffCompressorLZW::horDiff8(unsigned char* cp, int cc, int stride)
{
    if (cc <= stride || stride <= 0)
        return;
    // The order must descend, so that cp[i - stride] is still an original value. With stride 1, 10
    // 12 15 becomes 10 2 3; going upwards, the last byte would be 15 - 2 instead.
    for (int i = cc - 1; i >= stride; --i)
        cp[i] = static_cast<unsigned char>(cp[i] - cp[i - stride]);
}

void IgcTiffCompressorLZW::horDiff16(unsigned char* cp, int cc, int stride)
{
    int const n = cc / 2;
    if (n <= stride || stride <= 0)
        return;
    for (int i = n - 1; i >= stride; --i)
        Put16(cp + 2 * i, uint16_t(Get16(cp + 2 * i) - Get16(cp + 2 * (i - stride))));
}

namespace {

// Samples that reach the encoder in the file's (other) byte order.
void SwabHorDiff16(unsigned char* cp, int cc, int stride)
{
    // The subtraction needs host order, while the compressed bytes must be in the file's order
    // again, hence the second swap.
    Swab16(cp, cc / 2);
    IgcTiffCompressorLZW::horDiff16(cp, cc, stride);
    Swab16(cp, cc / 2);
}

}  // namespace

// Turns the directory's predictor setting into a stride and row size for both directions, and
// throws on a predictor or sample depth that the routines above do not handle.
IgcTiffCompressorLZW::Predictor IgcTiffCompressorLZW::CheckPredictor(IgcTiffDir const& dir)
{
    Predictor p;
    uint32_t const predictor = dir.predictor_.get();
    if (predictor == 1)
        return p;
    if (predictor != 2)
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_predict"), dir.tiff()->path(), "Predictor value %d not supported",
                         int(predictor));
    uint32_t const bits = BitsPerSample(dir);
    if (bits != 8 && bits != 16)
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_predict"), dir.tiff()->path(),
                         "Horizontal differencing Predictor not supported with %d-bit samples", int(bits));
    p.on = true;
    p.wide = bits == 16;
    // Differences are taken between equal components. Interleaved samples with three per pixel
    // have theirs 3 back, whereas a separate plane holds one component and uses 1.
    p.stride = Separate(dir) ? 1 : int(dir.samplesPerPixel());
    p.rowSize = Len(dir.isTiled() ? dir.tileRowSize() : dir.scanlineSize());
    return p;
}

// Called where the state is created, so the chosen function, stride and row size last as long as
// the state and are not looked up again for each strip.
void IgcTiffCompressorLZW::LZWCheckPredictor(bool decoding)
{
    State* const s = state();
    s->predictFn = nullptr;
    s->rowSize = 0;
    s->stride = 1;
    Predictor const p = CheckPredictor(*dir_);
    if (!p.on)
        return;
    s->stride = int16_t(p.stride);
    s->rowSize = p.rowSize;
    if (decoding) {
        s->predictFn = p.wide ? horAcc16 : horAcc8;
        // Bit 0 makes the decode methods call predictFn; bit 1, set in tif_predecode, selects the
        // old-style decoder.
        decodeFlags |= 1;
        if (p.wide && tiff_->isByteSwapped()) {
            // The predictor swaps, so the frame must not swap again.
            s->predictFn = swabHorAcc16;
            dir_->setFlag(IgcTiffDir::SwapAfterDecodeFlag, false);
        }
    } else {
        s->predictFn = p.wide ? horDiff16 : horDiff8;
        // The writer hands over 16-bit samples already in the file's order.
        if (p.wide && SwapDepth(*dir_) == 16)
            s->predictFn = SwabHorDiff16;
        encodeFlags |= 1;
    }
}

// ------------------------------------------------------------------ common

IgcTiffCompressorLZW::~IgcTiffCompressorLZW()
{
    LZWCleanup();
}

void IgcTiffCompressorLZW::tif_cleanup()
{
    LZWCleanup();
}

void IgcTiffCompressorLZW::LZWCleanup() noexcept
{
    // Both pointers are nulled because the destructor comes through here again after tif_cleanup
    // and must not free a table twice.
    if (State* const s = state()) {
        IgcHeap::Free(s->codeTable);
        s->codeTable = nullptr;
        IgcHeap::Free(s->hashTable);
        s->hashTable = nullptr;
    }
}

namespace {

void* Allocate(size_t n, char const* module, char const* what)
{
    void* const p = IgcHeap::Alloc(n, false);
    if (!p)
        IgcTiff_ThrowOld(IGC_TIFF_WHERE(module), module, "%s", what);
    // State relies on the zeroes: its table pointers have to be null until their own allocation
    // succeeds.
    std::memset(p, 0, n);
    return p;
}

}  // namespace

// ---------------------------------------------------------------- decoding

int IgcTiffCompressorLZW::tif_predecode()
{
    if (!state_) {
        state_ = Allocate(sizeof(State), "LZWPreDecode", "No space for LZW state block");
        State* const s = state();
        s->codeTable = static_cast<CodeEntry*>(
            Allocate(sizeof(CodeEntry) * TableSize, "LZWPreDecode", "No space for LZW code table"));
        // Has to come before LZWCheckPredictor, which sets a bit in it.
        decodeFlags = 0;
        LZWCheckPredictor(true);
        for (int i = 0; i < 256; ++i)
            s->codeTable[i] = {-1, 1, uint8_t(i), uint8_t(i)};
    }
    State* const s = state();
    // Clear is 256 in nine bits. Old-style streams store the lowest bit first, which gives a zero
    // byte and then a set low bit; with the highest bit first the strip starts with 0x80.
    if (rawCc_ >= 2 && rawData_[0] == 0 && (rawData_[1] & 1)) {
        decodeFlags |= 2;
        if (!warnedOldStyle_) {
            warnedOldStyle_ = true;
            IGC_TIFF_WARN("LZWPreDecode", tiff_->path(), "Old-style LZW codes, convert file");
        }
    }
    s->codeWidth = 9;
    s->bitBuffer = 0;
    s->bitCount = 0;
    s->restartCount = 0;
    s->widthMask = 511;
    // Widened before multiplying, since the bit count of a large strip does not fit in 32 bits.
    s->bitsLeft = int64_t(rawCc_) * 8;
    s->nextFreeEntry = FirstFree;
    s->prevEntry = -1;
    // Old-style streams widen one entry later: after entry 511 is defined instead of after entry
    // 510.
    s->lastEntry = (decodeFlags & 2) ? 511 : 510;
    s->ended = false;
    return 1;
}

int IgcTiffCompressorLZW::decodeAny_(unsigned char* op, int occ)
{
    return (decodeFlags & 2) ? LZWDecodeCompat(op, occ) : LZWDecode(op, occ);
}

int IgcTiffCompressorLZW::tif_decoderow(unsigned char* buf, int cc, int)
{
    // The whole request is treated as one row, so the predictor starts afresh at buf.
    int const ok = decodeAny_(buf, cc);
    if (ok && (decodeFlags & 1))
        state()->predictFn(buf, cc, state()->stride);
    return ok;
}

int IgcTiffCompressorLZW::tif_decodestrip(unsigned char* buf, int cc, int sample)
{
    return tif_decodetile(buf, cc, sample);
}

int IgcTiffCompressorLZW::tif_decodetile(unsigned char* buf, int cc, int)
{
    int const ok = decodeAny_(buf, cc);
    if (ok && (decodeFlags & 1)) {
        State const* const s = state();
        // Differences start anew in each row, so each is summed on its own. For cc of 1000 and
        // rows of 300 the last call gets 100 bytes.
        int const row = s->rowSize > 0 ? s->rowSize : cc;
        for (int at = 0; at < cc; at += row)
            s->predictFn(buf + at, std::min(row, cc - at), s->stride);
    }
    return ok;
}

int IgcTiffCompressorLZW::LZWDecode(unsigned char* op, int occ)
{
    return decode_<false>(op, occ);
}

int IgcTiffCompressorLZW::LZWDecodeCompat(unsigned char* op, int occ)
{
    return decode_<true>(op, occ);
}

namespace {

// Bytes [from, to) of the string of entry e, written at out. False when the
// prefix chain ends before the string's length says it should.
bool Emit(CodeEntry const* table, int e, int from, int to, unsigned char* out) noexcept
{
    // An entry holds the last byte of its string, so the entries for bytes at or after to are
    // passed over first. For a string of 5 and to of 3 that skips two.
    while (e >= 0 && table[e].length > to)
        e = table[e].prefix;
    for (int i = to - 1; i >= from; --i) {
        if (e < 0)
            return false;
        out[i - from] = table[e].value;
        e = table[e].prefix;
    }
    return true;
}

}  // namespace

template <bool Compat>
int IgcTiffCompressorLZW::decode_(unsigned char* op, int occ)
{
    State* const s = state();
    char const* const fn = Compat ? "LZWDecodeCompat" : "LZWDecode";
    char const* const path = tiff_->path();
    CodeEntry* const table = s->codeTable;
    if (occ <= 0)
        return 1;

    // A string cut by the end of the previous request.
    if (s->restartCount > 0) {
        int const length = table[s->restartEntry].length;
        int const rest = length - s->restartCount;
        // The request ends inside the string again: with length 10, 4 bytes delivered and occ of
        // 3, bytes 4 to 6 go out and restartCount becomes 7.
        if (rest > occ) {
            Emit(table, s->restartEntry, s->restartCount, s->restartCount + occ, op);
            s->restartCount += occ;
            return 1;
        }
        Emit(table, s->restartEntry, s->restartCount, length, op);
        op += rest;
        occ -= rest;
        s->restartCount = 0;
    }

    // The running values in locals; stored back at the end.
    unsigned char* bp = rawCp_;
    uint32_t bitBuffer = s->bitBuffer;
    uint32_t bitCount = s->bitCount;
    int width = s->codeWidth;
    int mask = s->widthMask;
    int64_t bitsLeft = s->bitsLeft;
    int prev = s->prevEntry;
    int next = s->nextFreeEntry;
    int last = s->lastEntry;
    bool ended = s->ended;

    auto store = [&] {
        // Must precede the change of rawCp_, from which the number of bytes used is computed.
        rawCc_ -= int(bp - rawCp_);
        rawCp_ = bp;
        s->bitBuffer = bitBuffer;
        s->bitCount = bitCount;
        s->codeWidth = int16_t(width);
        s->widthMask = mask;
        s->bitsLeft = bitsLeft;
        s->prevEntry = prev;
        s->nextFreeEntry = next;
        s->lastEntry = last;
        s->ended = ended;
    };
    auto fail = [&](char const* fmt, int a, int b) {
        // The position is written back before the throw, so the members match what was read.
        store();
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_lzw"), path, fmt, fn, a, b);
    };
    auto getCode = [&]() -> int {
        // Once the end has been seen nothing more is read, even when further requests come for the
        // same strip.
        if (ended)
            return Eoi;
        // This test also bounds bp: bitsLeft covers the buffered bits, so if it reaches width, the
        // bytes read below are there.
        if (bitsLeft < width) {
            IGC_TIFF_WARN("tif_lzw", fn, "LZWDecode: Strip %d not terminated with EOI code", curStrip_);
            ended = true;
            return Eoi;
        }
        bitsLeft -= width;
        int code;
        if (Compat) {
            // Here later bytes go above the bits already held, and codes are taken from the low
            // end. At most 7 bits are left over between codes, so two bytes are enough for 12
            // bits.
            bitBuffer |= uint32_t(*bp++) << bitCount;
            bitCount += 8;
            if (int(bitCount) < width) {
                bitBuffer |= uint32_t(*bp++) << bitCount;
                bitCount += 8;
            }
            code = int(bitBuffer & uint32_t(mask));
            bitBuffer >>= width;
        } else {
            bitBuffer = (bitBuffer << 8) | *bp++;
            bitCount += 8;
            if (int(bitCount) < width) {
                bitBuffer = (bitBuffer << 8) | *bp++;
                bitCount += 8;
            }
            // The code is the top width bits of the bitCount valid ones. At the start, 0x80 0x00
            // gives 0x8000 >> 7 = 256, which is Clear, and 7 bits remain.
            code = int((bitBuffer >> (bitCount - uint32_t(width))) & uint32_t(mask));
        }
        bitCount -= uint32_t(width);
        if (code == Eoi)
            ended = true;
        return code;
    };
    // Old entries are not erased. Lowering next is enough, since codes above it are refused and an
    // equal one is defined before it is used.
    auto reset = [&] {
        next = FirstFree;
        width = 9;
        mask = 511;
        last = Compat ? 511 : 510;
    };

    while (occ > 0) {
        int code = getCode();
        if (code == Eoi)
            break;
        if (code == Clear) {
            // Repeated Clears count as one.
            do {
                reset();
                code = getCode();
            } while (code == Clear);
            if (code == Eoi)
                break;
            // There is no previous string after a Clear, so this code must be a single byte and
            // defines no entry.
            if (code > 255)
                fail("%s: Code %d above the next free entry at scanline %d", code, row_);
            *op++ = static_cast<unsigned char>(code);
            --occ;
            prev = code;
            continue;
        }
        if (prev < 0)
            fail("%s: Strip %d does not begin with a Clear code (scanline %d)", curStrip_, row_);
        if (code > next)
            fail("%s: Code %d above the next free entry at scanline %d", code, row_);
        // Width stops at 12 bits, so entries from 4096 up can be defined but no code reaches them;
        // the limit keeps writes inside the table.
        if (next >= TableSize)
            fail("%s: More than %d codes without a Clear code at scanline %d", TableSize, row_);
        // Define the entry for the previous string plus the first byte of
        // this one (for the KwKwK case, of the previous string itself).
        CodeEntry& e = table[next];
        e.prefix = int16_t(prev);
        e.first = table[prev].first;
        e.length = uint16_t(table[prev].length + 1);
        // Example: Clear, 97, 258 decodes to three bytes of 97. Code 258 equals next, so its entry
        // is made here from prefix 97 and value 97, then written out as two bytes.
        e.value = code < next ? table[code].first : e.first;
        // The decoder defines each entry one code later than the encoder. When next reaches 511
        // here, the encoder's freeCode is 512, and both go to 10 bits for the same code.
        if (++next > last) {
            if (width < MaxWidth)
                ++width;
            mask = (1 << width) - 1;
            last = Compat ? mask : mask - 1;
        }
        prev = code;
        if (code < 256) {
            *op++ = static_cast<unsigned char>(code);
            --occ;
            continue;
        }
        int const length = table[code].length;
        int const n = std::min(length, occ);
        if (!Emit(table, code, 0, n, op))
            fail("%s: Bogus encoding, loop in the code table; scanline %d", row_, 0);
        // Emit has written the first occ bytes. The next call delivers the rest before it reads a
        // code, so the entry cannot have been redefined by then.
        if (length > occ) {
            s->restartEntry = code;
            s->restartCount = occ;
            op += occ;
            occ = 0;
            break;
        }
        op += length;
        occ -= length;
    }
    store();
    // Reached with occ left when EOI or the end of the data came before the request was filled.
    if (occ > 0)
        IgcTiff_ThrowOld(IGC_TIFF_WHERE("tif_lzw"), path, "%s: Not enough data at scanline %d (short %d bytes)", fn,
                         row_, occ);
    return 1;
}

// ---------------------------------------------------------------- encoding

int IgcTiffCompressorLZW::tif_preencode()
{
    if (!state_) {
        state_ = Allocate(sizeof(State), "LZWPreEncode", "No space for LZW state block");
        state()->hashTable = static_cast<HashEntry*>(
            Allocate(sizeof(HashEntry) * HashSize, "LZWPreEncode", "No space for LZW hash table"));
        LZWCheckPredictor(false);
    }
    State* const s = state();
    s->codeWidth = 9;
    s->maxCode = 511;
    s->freeCode = FirstFree;
    s->bitBuffer = 0;
    s->bitCount = 0;
    s->checkpoint = CheckGap;
    s->ratio = 0;
    s->inCount = 0;
    s->outCount = 0;
    // Room for what may follow one test of op: two codes of up to two bytes each and a final
    // partial byte.
    s->outLimit = rawData_ + rawDataSize_ - 5;
    for (int i = 0; i < HashSize; ++i)
        s->hashTable[i].hash = -1;
    // Marks that the strip's opening Clear has not been written yet.
    s->prevCode = -1;
    return 1;
}

namespace {

// Holds references, so put moves the caller's own pointer and counters.
struct BitWriter {
    unsigned char*& op;
    uint32_t& bitBuffer;
    uint32_t& bitCount;
    int64_t& outCount;
    // With at most 7 bits pending and codes of 9 to 12 bits, each call writes one or two bytes and
    // again leaves fewer than 8. The cast cuts off stale higher bits.
    void put(int code, int width) noexcept
    {
        bitBuffer = (bitBuffer << width) | uint32_t(code);
        bitCount += uint32_t(width);
        *op++ = static_cast<unsigned char>(bitBuffer >> (bitCount - 8));
        bitCount -= 8;
        if (bitCount >= 8) {
            *op++ = static_cast<unsigned char>(bitBuffer >> (bitCount - 8));
            bitCount -= 8;
        }
        outCount += width;
    }
};

}  // namespace

// The longest match so far stays in prevCode between calls, so strings run on across rows;
// tif_postencode writes the last one.
int IgcTiffCompressorLZW::LZWEncode(unsigned char* bp, int cc)
{
    State* const s = state();
    if (cc <= 0)
        return 1;
    HashEntry* const hash = s->hashTable;
    unsigned char* op = rawCp_;
    uint32_t bitBuffer = s->bitBuffer, bitCount = s->bitCount;
    int64_t outCount = s->outCount, inCount = s->inCount, checkpoint = s->checkpoint, ratio = s->ratio;
    int width = s->codeWidth, maxCode = s->maxCode, freeCode = s->freeCode;
    int prevCode = s->prevCode;
    BitWriter w{op, bitBuffer, bitCount, outCount};
    auto clearHash = [&] {
        for (int i = 0; i < HashSize; ++i)
            hash[i].hash = -1;
    };
    auto reset = [&] {
        clearHash();
        ratio = 0;
        inCount = 0;
        outCount = 0;
        // Clear goes out at the old width, which the decoder is still reading; only then does
        // width drop to 9. Its bits count towards the new table's ratio.
        w.put(Clear, width);
        freeCode = FirstFree;
        width = 9;
        maxCode = 511;
    };

    unsigned char const* const end = bp + cc;
    if (prevCode == -1) {
        w.put(Clear, width);
        prevCode = *bp++;
        ++inCount;
    }
    while (bp < end) {
        int const c = *bp++;
        ++inCount;
        // prevCode is below 4096, so the key is unique to the pair. For c of 98 after code 97 it
        // is 401,505, and the start slot is 3136 ^ 97 = 3105.
        int32_t const key = (int32_t(c) << 12) + prevCode;
        int h = (c << 5) ^ prevCode;
        // The longer string is known, so matching goes on and nothing is written.
        if (hash[h].hash == key) {
            prevCode = hash[h].code;
            continue;
        }
        if (hash[h].hash >= 0) {
            // Slot 0 needs its own step, as going back by HashSize would lead to the same slot. At
            // most 3,836 strings are held in 9,001 slots, so the search ends at an empty one.
            int const disp = h == 0 ? 1 : HashSize - h;
            bool hit = false;
            do {
                if ((h -= disp) < 0)
                    h += HashSize;
                if (hash[h].hash == key) {
                    hit = true;
                    break;
                }
            } while (hash[h].hash >= 0);
            if (hit) {
                prevCode = hash[h].code;
                continue;
            }
        }
        // Tested before writing. Pending bits stay in bitBuffer, so the code stream runs on across
        // the flush.
        if (op > s->outLimit) {
            rawCc_ = int(op - rawData_);
            if (!flushData1())
                return 0;
            op = rawData_;
        }
        w.put(prevCode, width);
        prevCode = c;
        hash[h].hash = key;
        hash[h].code = uint16_t(freeCode++);
        if (freeCode == 4094) {
            // The last code has gone out: start a new table.
            reset();
        } else if (freeCode > maxCode) {
            ++width;
            maxCode = (1 << width) - 1;
        } else if (inCount >= checkpoint) {
            // The test waits for a code that neither fills the table nor widens the codes.
            checkpoint = inCount + CheckGap;
            int64_t r;
            // Input bytes times 256 per output bit: 10,000 bytes in 40,000 bits give 64. If 20,000
            // bytes have then taken 100,000 bits, the result is 51, and the table is dropped.
            // Above 0x7FFFFF the output is scaled down instead.
            if (inCount <= 0x7FFFFF)
                r = (inCount << 8) / outCount;
            else
                r = (outCount >> 8) ? inCount / (outCount >> 8) : 0x7FFFFFFF;
            if (r <= ratio)
                reset();
            else {
                ratio = r;
            }
        }
    }
    s->bitBuffer = bitBuffer;
    s->bitCount = bitCount;
    s->outCount = outCount;
    s->inCount = inCount;
    s->checkpoint = checkpoint;
    s->ratio = ratio;
    s->codeWidth = int16_t(width);
    s->maxCode = int16_t(maxCode);
    s->freeCode = int16_t(freeCode);
    s->prevCode = prevCode;
    // Whole bytes only; up to 7 further bits wait in bitBuffer.
    rawCc_ = int(op - rawData_);
    rawCp_ = op;
    return 1;
}

int IgcTiffCompressorLZW::tif_postencode()
{
    State* const s = state();
    unsigned char* op = rawCp_;
    if (op > s->outLimit) {
        rawCc_ = int(op - rawData_);
        if (!flushData1())
            return 0;
        op = rawData_;
    }
    BitWriter w{op, s->bitBuffer, s->bitCount, s->outCount};
    // Still -1 if the strip got no data, in which case EOI is written without a string before it.
    if (s->prevCode != -1) {
        w.put(s->prevCode, s->codeWidth);
        s->prevCode = -1;
    }
    w.put(Eoi, s->codeWidth);
    // The last bits move to the top of their byte with zeroes below: a pending 101 becomes
    // 10100000.
    if (s->bitCount > 0) {
        *op++ = static_cast<unsigned char>(s->bitBuffer << (8 - s->bitCount));
        s->bitCount = 0;
    }
    rawCc_ = int(op - rawData_);
    rawCp_ = op;
    return 1;
}

int IgcTiffCompressorLZW::encodePred_(unsigned char* bp, int cc, bool tile)
{
    State const* const s = state();
    // The caller's bytes stay as they are: the differences go to a copy.
    std::vector<unsigned char> copy(bp, bp + std::max(cc, 0));
    // A single row is differenced as a whole; strips and tiles restart at each row, matching
    // tif_decodetile.
    int const row = tile && s->rowSize > 0 ? s->rowSize : cc;
    for (int at = 0; at < cc; at += row)
        s->predictFn(copy.data() + at, std::min(row, cc - at), s->stride);
    return LZWEncode(copy.data(), cc);
}

int IgcTiffCompressorLZW::tif_encoderow(unsigned char* buf, int cc, int)
{
    return (encodeFlags & 1) ? encodePred_(buf, cc, false) : LZWEncode(buf, cc);
}

int IgcTiffCompressorLZW::tif_encodestrip(unsigned char* buf, int cc, int sample)
{
    return tif_encodetile(buf, cc, sample);
}

int IgcTiffCompressorLZW::tif_encodetile(unsigned char* buf, int cc, int)
{
    return (encodeFlags & 1) ? encodePred_(buf, cc, true) : LZWEncode(buf, cc);
}

// The template's body is in this source file, so both forms are instantiated here for other files
// to link against.
template int IgcTiffCompressorLZW::decode_<false>(unsigned char*, int);
template int IgcTiffCompressorLZW::decode_<true>(unsigned char*, int);
