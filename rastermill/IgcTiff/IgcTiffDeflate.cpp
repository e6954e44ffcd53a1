// Deflate over zlib: one stream per strip or tile.

#include "IgcTiff/IgcTiffCompressorDeflate.h"

#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffCompressorLZW.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"

#include <zlib.h>

#include <algorithm>

using namespace IgcTiffIo_;

int IgcTiffCompressorDeflate::DeflateDecode(unsigned char* op, int occ)
{
    // Only Predictor 2 matters here; other values are ignored.
    IgcTiffCompressorLZW::Predictor const pred = dir_->predictor_.get() == 2
                                                     ? IgcTiffCompressorLZW::CheckPredictor(*dir_)
                                                     : IgcTiffCompressorLZW::Predictor{};
    z_stream z{};
    z.next_in = rawCp_;
    z.avail_in = uInt(std::max(rawCc_, 0));
    z.next_out = op;
    z.avail_out = uInt(std::max(occ, 0));
    if (inflateInit(&z) != Z_OK)
        return 0;
    int const rc = inflate(&z, Z_NO_FLUSH);
    uLong const produced = z.total_out;
    if (inflateEnd(&z) != Z_OK || (rc != Z_OK && rc != Z_STREAM_END))
        return 0;
    // Data that end before the request is filled would leave stale bytes.
    if (produced < uLong(std::max(occ, 0)))
        return 0;
    if (pred.on) {
        IgcTiffCompressorLZW::PredictFn fn = IgcTiffCompressorLZW::horAcc8;
        if (pred.wide) {
            fn = IgcTiffCompressorLZW::horAcc16;
            if (tiff_->isByteSwapped()) {
                // The predictor swaps, so the frame must not swap again.
                fn = IgcTiffCompressorLZW::swabHorAcc16;
                dir_->setFlag(IgcTiffDir::SwapAfterDecodeFlag, false);
            }
        }
        int const n = int(produced);
        int const row = pred.rowSize > 0 ? pred.rowSize : n;
        for (int at = 0; at < n; at += row)
            fn(op + at, std::min(row, n - at), pred.stride);
    }
    return 1;
}

int IgcTiffCompressorDeflate::DeflateEncode(unsigned char const* bp, int cc)
{
    // zlib's bound for one-shot compression: 0.1% more, plus 12 bytes.
    int64_t const room = int64_t(cc) + int64_t(cc) / 1000 + 12;
    if (rawDataSize_ < room) {
        rawBuf_ = NewBytes(room);
        rawData_ = rawBuf_->buf();
        rawDataSize_ = rawBuf_->bytes();
        rawCp_ = rawData_;
        rawCc_ = 0;
    }
    uLongf len = uLongf(room);
    if (compress(rawData_, &len, bp, uLong(std::max(cc, 0))) != Z_OK)
        return 0;
    rawCc_ = int(len);
    rawCp_ = rawData_ + len;
    return 1;
}
