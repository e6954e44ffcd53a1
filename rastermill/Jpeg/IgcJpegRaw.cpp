// Raw-data expansion: turbo builds no upsampler and no colour deconverter
// in raw mode, so the engine expands jpeg_read_raw_data's component rows
// itself (box upsampling; the merged PhotoYCC sums where libjpeg would
// merge) and converts them, the engine's own colour spaces included.

#include "Jpeg/IgcJpeg.h"
#include "IgcJpegScan_.h"

#include "IgcFf/IgcFf_Types.h"

#include <algorithm>
#include <array>

namespace {

// libjpeg's YCbCr -> RGB tables, 16 fraction bits, as constants.
constexpr int ScaleBits = 16;
// Rounds by adding a half and truncating, which is right for positive x only. Negative
// coefficients are therefore written as -Fix(...), as in the green tables below.
constexpr long Fix(double x) { return long(x * (1L << ScaleBits) + 0.5); }
constexpr long OneHalf = 1L << (ScaleBits - 1);

struct YccTables {
    std::array<int, 256> cr_r{}, cb_b{};
    std::array<long, 256> cr_g{}, cb_g{};
};
constexpr YccTables MakeYcc()
{
    YccTables t;
    for (int i = 0; i < 256; ++i) {
        long const x = i - 128;
        // The red and blue tables hold finished integers, rounded by OneHalf before the shift. For
        // cr = 255, x is 127 and (91881 * 127 + 32768) >> 16 gives 178; cr = 128 gives 0, so
        // neutral chroma leaves luma alone.
        t.cr_r[size_t(i)] = int((Fix(1.40200) * x + OneHalf) >> ScaleBits);
        t.cb_b[size_t(i)] = int((Fix(1.77200) * x + OneHalf) >> ScaleBits);
        // The green parts keep their 16 fraction bits, since two of them are summed. OneHalf is in
        // cb_g alone, so GreenOf rounds the sum once; adding it to cr_g too would bias green
        // upwards.
        t.cr_g[size_t(i)] = -Fix(0.71414) * x;
        t.cb_g[size_t(i)] = -Fix(0.34414) * x + OneHalf;
    }
    return t;
}
constexpr YccTables Ycc = MakeYcc();

inline int GreenOf(int cb, int cr) { return int((Ycc.cb_g[size_t(cb)] + Ycc.cr_g[size_t(cr)]) >> ScaleBits); }

// The pair's converter and output components; -1 components: refused.
enum class Conv { Gray, GrayAlpha, YccRgb, YccAlphaRgb, PhotoRgb, PhotoAlphaRgb, YcckCmyk, Null };

// A negative igc_jpeg_color_space means that the engine set none, and turbo's own field counts.
// The cast requires cinfo to be the base of an IgcJpegDecompress, not a bare turbo object.
int StreamSpace(j_decompress_ptr cinfo)
{
    int const s = static_cast<IgcJpegDecompress*>(cinfo)->igc_jpeg_color_space;
    return s >= 0 ? s : int(cinfo->jpeg_color_space);
}
int OutSpace(j_decompress_ptr cinfo)
{
    int const s = static_cast<IgcJpegDecompress*>(cinfo)->igc_out_color_space;
    return s >= 0 ? s : int(cinfo->out_color_space);
}

// Checks the component count against the stream space first, then looks up the pair. outComps, not
// the returned Conv, tells whether a pair was found, because Null is also a valid conversion.
// Greyscale to RGB, for instance, leaves outComps at -1 and ends in the error manager.
Conv Select(j_decompress_ptr cinfo, int& outComps)
{
    int const in = StreamSpace(cinfo);
    int const out = OutSpace(cinfo);
    int const n = cinfo->num_components;
    bool okCount;
    switch (in) {
    case IGCJ_GRAYSCALE: okCount = n == 1; break;
    case IGCJ_RGB:
    case IGCJ_YCbCr: okCount = n == 3; break;
    case JCS_GRAYSCALE_ALPHA: okCount = n == 2; break;
    case IGCJ_CMYK:
    case IGCJ_YCCK:
    case JCS_PHOTOYCC_ALPHA:
    case JCS_YCbCr_ALPHA: okCount = n == 4; break;
    // Plain PhotoYCC lands here and passes with one component or more, which is why its RGB branch
    // below tests for three itself.
    default: okCount = n >= 1; break;
    }
    if (!okCount)
        ERREXIT(cinfo, JERR_BAD_J_COLORSPACE);
    Conv c = Conv::Null;
    outComps = -1;
    switch (out) {
    case IGCJ_GRAYSCALE:
        if (in == IGCJ_GRAYSCALE || in == IGCJ_YCbCr)
            c = Conv::Gray, outComps = 1;
        else if (in == JCS_GRAYSCALE_ALPHA)
            c = Conv::GrayAlpha, outComps = 1;
        break;
    case IGCJ_RGB:
        if (in == IGCJ_YCbCr)
            c = Conv::YccRgb, outComps = 3;
        else if (in == JCS_YCbCr_ALPHA)
            c = Conv::YccAlphaRgb, outComps = 3;
        else if (in == JCS_PHOTOYCC && n == 3)  // other counts have no chroma to convert
            c = Conv::PhotoRgb, outComps = 3;
        else if (in == JCS_PHOTOYCC_ALPHA)
            c = Conv::PhotoAlphaRgb, outComps = 3;
        else if (in == IGCJ_RGB)
            c = Conv::Null, outComps = 3;
        break;
    case IGCJ_CMYK:
        if (in == IGCJ_YCCK)
            c = Conv::YcckCmyk, outComps = 4;
        else if (in == IGCJ_CMYK)
            c = Conv::Null, outComps = 4;
        break;
    // Any other output space is served only as a plain copy of the same stream space, such as
    // YCbCr to YCbCr with its three components.
    default:
        if (in == out)
            c = Conv::Null, outComps = n;
        break;
    }
    if (outComps < 0)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    return c;
}

// Whether libjpeg would merge upsampling and conversion: then PhotoYCC
// takes the merged integer sums.
bool Merged(j_decompress_ptr cinfo)
{
    if (cinfo->do_fancy_upsampling || cinfo->CCIR601_sampling || cinfo->num_components != 3)
        return false;
    jpeg_component_info const* const c = cinfo->comp_info;
    // Leaves h2v1 and h2v2: luma 2x1 or 2x2 over 1x1 chroma. The merged row function takes chroma
    // at x / 2, and MergedUpsample knows one or two luma rows per group, so a wider test here
    // needs changes in both.
    if (c[0].h_samp_factor != 2 || c[1].h_samp_factor != 1 || c[2].h_samp_factor != 1 ||
        c[0].v_samp_factor > 2 || c[1].v_samp_factor != 1 || c[2].v_samp_factor != 1)
        return false;
    // With scaled decoding a component may get a larger inverse DCT than the others; its rows
    // would then no longer be at the half width that the sampling factors suggest.
    for (int i = 0; i < 3; ++i)
        if (c[i].DCT_scaled_size != cinfo->min_DCT_scaled_size)
            return false;
    return true;
}

}  // namespace

JSAMPLE IgcJpeg_PhotoTone(int index) noexcept
{
    // The converters pass unclamped sums and rely on these two limits; the table is read at 0 to
    // 360 inclusive.
    if (index < 0)
        return 0;
    if (index > 360)
        return 255;
    return photo_to_rgb_lut[index];
}

void grayscale_plus_alpha_convert(JSAMPLE const* range, JSAMPLE const* g, JSAMPLE const* a, JSAMPLE* out,
                                  JDIMENSION n)
{
    // Adds the missing opacity as white: g = 100 with a = 200 gives 155, a = 255 leaves g as it
    // is, and a = 0 saturates to 255. The index runs from 0 to 510.
    for (JDIMENSION i = 0; i < n; ++i)
        out[i] = range[int(g[i]) + 255 - int(a[i])];
}

void ycc_plus_alpha_rgb_convert(JSAMPLE const* range, JSAMPLE const* const in[4], JSAMPLE* out, JDIMENSION n)
{
    for (JDIMENSION i = 0; i < n; ++i) {
        int const y = in[0][i], cb = in[1][i], cr = in[2][i];
        // Cut to int, not rounded, so floating-point error may leave it one below 255 - alpha; a
        // plain integer subtraction may not give identical output.
        int const a = int((1.0 - in[3][i] / 255.0) * 255.0);
        // The colour is inverted before the missing opacity is added, so opaque neutral y = 200
        // gives 55. The inner sum is not clamped on its own: with y + cr_r = 300 and a = 60 the
        // result is 15, whereas clamping first would give 60.
        out[3 * i + 0] = range[255 - (y + Ycc.cr_r[size_t(cr)]) + a];
        out[3 * i + 1] = range[255 - (y + GreenOf(cb, cr)) + a];
        out[3 * i + 2] = range[255 - (y + Ycc.cb_b[size_t(cb)]) + a];
    }
}

namespace {
inline void PhotoPixel(double y, double c1, double c2, JSAMPLE* out)
{
    // The sums stay in double and are truncated once, as the tone index. With y = 100, c1 = 156
    // and c2 = 137 the three indices are all 135, a neutral grey.
    double const l = 1.3585558 * y;
    out[0] = IgcJpeg_PhotoTone(int(l + 1.8218683 * c2 - 249.571));
    out[1] = IgcJpeg_PhotoTone(int(l - 0.4303340398 * c1 - 0.9273309647 * c2 + 194.143999));
    out[2] = IgcJpeg_PhotoTone(int(l + 2.2182167 * c1 - 345.94));
}
}  // namespace

void photo_ycc_rgb_convert(JSAMPLE const* const in[3], JSAMPLE* out, JDIMENSION n)
{
    for (JDIMENSION i = 0; i < n; ++i)
        PhotoPixel(in[0][i], in[1][i], in[2][i], out + 3 * i);
}

void photo_ycc_plus_alpha_rgb_convert(JSAMPLE const* const in[4], JSAMPLE* out, JDIMENSION n)
{
    for (JDIMENSION i = 0; i < n; ++i) {
        double const a = in[3][i] / 255.0;
        // Divides the alpha out of the samples before the tone curve, then blends the result with
        // white. Alpha 0 takes s = 1 to avoid the division by zero; the blend then gives 255
        // whatever v holds. At alpha 128 a sample of 100 becomes 199, and a tone value of 200
        // comes out as 227.
        double const s = a == 0.0 ? 1.0 : 1.0 / a;
        JSAMPLE v[3];
        PhotoPixel(double(int(in[0][i] * s)), double(int(in[1][i] * s)), double(int(in[2][i] * s)), v);
        for (int k = 0; k < 3; ++k)
            out[3 * i + k] = JSAMPLE(int(a * v[k] + (1.0 - a) * 255.0));
    }
}

void merged_upsample_photo_ycc_row(JSAMPLE const* y, JSAMPLE const* c1, JSAMPLE const* c2, JSAMPLE* out,
                                   JDIMENSION width)
{
    for (JDIMENSION x = 0; x < width; ++x) {
        // Two pixels share one chroma sample. An odd width still needs the last half pair: width 5
        // reads chroma 0 to 2, so the chroma rows must hold (width + 1) / 2 samples.
        JDIMENSION const c = x / 2;
        // Chroma and luma terms are truncated separately, unlike in PhotoPixel, so the index can
        // differ by one. For y = 100 and c2 = 150 red gets 135 + 23 = 158 here, but 159 there.
        // Folding the two functions together would change pixels.
        int const cred = int(c2[c] * 1.8218683 - 249.571);
        int const cgreen = int(c1[c] * -0.4303340398 - c2[c] * 0.9273309647 + 194.143999);
        int const cblue = int(c1[c] * 2.2182167 - 345.94);
        int const l = int(y[x] * 1.3585558);
        out[3 * x + 0] = IgcJpeg_PhotoTone(l + cred);
        out[3 * x + 1] = IgcJpeg_PhotoTone(l + cgreen);
        out[3 * x + 2] = IgcJpeg_PhotoTone(l + cblue);
    }
}

namespace {

// One row of the pair's conversion from component rows of full width (the
// chroma rows at half width when merged).
void ConvertRow(j_decompress_ptr cinfo, Conv conv, bool merged, JSAMPLE const* const in[], JSAMPLE* out,
                JDIMENSION width, int outComps)
{
    // Turbo builds this table in jpeg_start_decompress, so rows can be converted only after the
    // start.
    JSAMPLE const* const range = cinfo->sample_range_limit;
    switch (conv) {
    // Serves YCbCr streams as well: luma is the grey value and the chroma rows are ignored.
    case Conv::Gray: std::copy(in[0], in[0] + width, out); break;
    case Conv::GrayAlpha: grayscale_plus_alpha_convert(range, in[0], in[1], out, width); break;
    case Conv::YccRgb:
        for (JDIMENSION x = 0; x < width; ++x) {
            int const y = in[0][x], cb = in[1][x], cr = in[2][x];
            out[3 * x + 0] = range[y + Ycc.cr_r[size_t(cr)]];
            out[3 * x + 1] = range[y + GreenOf(cb, cr)];
            out[3 * x + 2] = range[y + Ycc.cb_b[size_t(cb)]];
        }
        break;
    case Conv::YccAlphaRgb: ycc_plus_alpha_rgb_convert(range, in, out, width); break;
    case Conv::PhotoRgb:
        if (merged)
            merged_upsample_photo_ycc_row(in[0], in[1], in[2], out, width);
        else
            photo_ycc_rgb_convert(in, out, width);
        break;
    case Conv::PhotoAlphaRgb: photo_ycc_plus_alpha_rgb_convert(in, out, width); break;
    case Conv::YcckCmyk:
        for (JDIMENSION x = 0; x < width; ++x) {
            int const y = in[0][x], cb = in[1][x], cr = in[2][x];
            // YCCK carries inverted RGB, so the sum is subtracted from MAXJSAMPLE before the
            // clamp; K passes through unchanged.
            out[4 * x + 0] = range[MAXJSAMPLE - (y + Ycc.cr_r[size_t(cr)])];
            out[4 * x + 1] = range[MAXJSAMPLE - (y + GreenOf(cb, cr))];
            out[4 * x + 2] = range[MAXJSAMPLE - (y + Ycc.cb_b[size_t(cb)])];
            out[4 * x + 3] = in[3][x];
        }
        break;
    case Conv::Null:
        for (JDIMENSION x = 0; x < width; ++x)
            for (int c = 0; c < outComps; ++c)
                out[size_t(x) * size_t(outComps) + size_t(c)] = in[c][x];
        break;
    }
}

}  // namespace

int IgcJpeg_RawOutComponents(j_decompress_ptr cinfo)
{
    int n;
    // An unsupported pair leaves through the error manager, so the caller never sees -1.
    Select(cinfo, n);
    return n;
}

JDIMENSION jpeg_upsample_raw_data(j_decompress_ptr cinfo, JSAMPARRAY output, JDIMENSION max_rows, JSAMPIMAGE raw)
{
    auto* const self = static_cast<IgcJpegDecompress*>(cinfo);
    int outComps;
    Conv const conv = Select(cinfo, outComps);
    // output_scanline has already moved past the whole row group.
    long long const start = (long long)cinfo->output_scanline - max_rows;
    // Signed 64-bit arithmetic lets a start beyond the image come out negative and clamp to no
    // rows. For height 100 and groups of 16, the seventh call has output_scanline 112, start 96
    // and 4 rows left. max_rows must be the row count by which the last raw read advanced
    // output_scanline.
    long long const left = (long long)cinfo->output_height - start;
    JDIMENSION const rows = JDIMENSION(std::clamp<long long>(left, 0, max_rows));
    JDIMENSION const width = cinfo->output_width;
    int const nc = cinfo->num_components;
    int const hOut = cinfo->max_h_samp_factor;
    int const vOut = cinfo->max_v_samp_factor;

    // The expansion of each component, derived from its own scaled size.
    int hExp[MAX_COMPONENTS], vExp[MAX_COMPONENTS];
    for (int c = 0; c < nc; ++c) {
        jpeg_component_info const& ci = cinfo->comp_info[c];
        int const hIn = ci.h_samp_factor * ci.DCT_scaled_size / cinfo->min_DCT_scaled_size;
        int const vIn = ci.v_samp_factor * ci.DCT_scaled_size / cinfo->min_DCT_scaled_size;
        // Only whole-number expansion is done: a factor of 2 under a maximum of 3 is refused. The
        // zero tests come first because hIn and vIn are divisors.
        if (hIn <= 0 || vIn <= 0 || hOut % hIn != 0 || vOut % vIn != 0)
            ERREXIT(cinfo, JERR_FRACT_SAMPLE_NOTIMPL);
        hExp[c] = hOut / hIn;
        vExp[c] = vOut / vIn;
    }
    bool const merged = conv == Conv::PhotoRgb && Merged(cinfo);

    // One slice of output width per component, overwritten for each output row. The pointers into
    // it are taken after the resize, which may move the storage.
    self->upsample_work.resize(size_t(nc) * width);
    for (JDIMENSION r = 0; r < rows; ++r) {
        JSAMPLE const* in[MAX_COMPONENTS];
        for (int c = 0; c < nc; ++c) {
            JSAMPLE const* const src = raw[c][r / JDIMENSION(vExp[c])];
            // Full-width rows are used in place, without a copy. Merged chroma also stays as it
            // is, because the merged function halves the column itself; expanding it here would
            // halve it twice.
            if (hExp[c] == 1 || (merged && c > 0)) {
                in[c] = src;
                continue;
            }
            JSAMPLE* const dst = self->upsample_work.data() + size_t(c) * width;
            JDIMENSION const e = JDIMENSION(hExp[c]);
            if (e == 2) {
                for (JDIMENSION x = 0; x < width; ++x)
                    dst[x] = src[x >> 1];
            } else {
                for (JDIMENSION x = 0; x < width; ++x)
                    dst[x] = src[x / e];
            }
            in[c] = dst;
        }
        ConvertRow(cinfo, conv, merged, in, output[r], width, outComps);
    }
    // May be fewer than max_rows at the bottom of the image; the output rows beyond the count are
    // left untouched.
    return rows;
}

// ---- Scanline output in the engine's spaces

namespace {

// Depends on the engine's spaces being numbered without a gap between these two; a new one must
// fall within the range to be taken over.
bool EngineSpace(int s) { return s >= JCS_PHOTOYCC && s <= JCS_YCbCr_ALPHA; }

// The deconverter: turbo's upsampler hands it full-width component rows.
struct ScanDeconverter : jpeg_color_deconverter {
    Conv conv;
    int outComps;
};

void ScanStartPass(j_decompress_ptr) {}

void ScanColorConvert(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION input_row, JSAMPARRAY output_buf,
                      int num_rows)
{
    auto const* const self = static_cast<ScanDeconverter const*>(cinfo->cconvert);
    int const nc = cinfo->num_components;
    for (int r = 0; r < num_rows; ++r, ++input_row) {
        JSAMPLE const* in[MAX_COMPONENTS];
        for (int c = 0; c < nc; ++c)
            in[c] = input_buf[c][input_row];
        // Never merged: the chroma rows have already been expanded to full width when they arrive
        // here.
        ConvertRow(cinfo, self->conv, false, in, output_buf[r], cinfo->output_width, self->outComps);
    }
}

// The merged PhotoYCC upsampler: one row group is one chroma row and one
// (h2v1) or two (h2v2) luma rows. The second row of a pair goes to the spare
// row when the caller has room for one row only.
struct MergedPhotoUpsampler : jpeg_upsampler {
    JSAMPROW spare;
    // While set, the current row group is not yet counted as consumed, so the next call comes back
    // with the same group and finds its second row here.
    bool spareFull;
    JDIMENSION rowsToGo;
};

void MergedStartPass(j_decompress_ptr cinfo)
{
    auto* const self = static_cast<MergedPhotoUpsampler*>(cinfo->upsample);
    self->spareFull = false;
    self->rowsToGo = cinfo->output_height;
}

void MergedUpsample(j_decompress_ptr cinfo, JSAMPIMAGE input_buf, JDIMENSION* in_row_group_ctr, JDIMENSION,
                    JSAMPARRAY output_buf, JDIMENSION* out_row_ctr, JDIMENSION out_rows_avail)
{
    auto* const self = static_cast<MergedPhotoUpsampler*>(cinfo->upsample);
    JDIMENSION const width = cinfo->output_width;
    size_t const rowBytes = size_t(width) * 3;
    JDIMENSION const g = *in_row_group_ctr;
    // Each row group has one chroma row, at index g, while its luma rows sit at 2 * g and 2 * g +
    // 1 in the h2v2 case.
    JSAMPLE const* const c1 = input_buf[1][g];
    JSAMPLE const* const c2 = input_buf[2][g];
    if (cinfo->max_v_samp_factor == 1) {
        merged_upsample_photo_ycc_row(input_buf[0][g], c1, c2, output_buf[*out_row_ctr], width);
        ++*out_row_ctr;
        ++*in_row_group_ctr;
        --self->rowsToGo;
        return;
    }
    JDIMENSION rows;
    if (self->spareFull) {
        std::copy(self->spare, self->spare + rowBytes, output_buf[*out_row_ctr]);
        self->spareFull = false;
        rows = 1;
    } else {
        // The caller must offer at least one free row, as the first is written without a check.
        // rowsToGo cuts off the second row of the last group when the height is odd: height 5
        // gives 2, 2 and 1.
        rows = std::min<JDIMENSION>({2, self->rowsToGo, out_rows_avail - *out_row_ctr});
        merged_upsample_photo_ycc_row(input_buf[0][2 * g], c1, c2, output_buf[*out_row_ctr], width);
        if (rows == 2) {
            merged_upsample_photo_ycc_row(input_buf[0][2 * g + 1], c1, c2, output_buf[*out_row_ctr + 1], width);
        } else if (self->rowsToGo > 1) {
            // Reached when the image has a second row but the caller has no room for it. It is
            // converted now, while its luma and chroma are at hand.
            merged_upsample_photo_ycc_row(input_buf[0][2 * g + 1], c1, c2, self->spare, width);
            self->spareFull = true;
        }
    }
    *out_row_ctr += rows;
    self->rowsToGo -= rows;
    // The group is released once both its rows are delivered; advancing earlier would make the
    // next call skip on while the spare row is still waiting.
    if (!self->spareFull)
        ++*in_row_group_ctr;
}

}  // namespace

IgcJpegScanTakeover_ IgcJpeg_PrepareScanConversion_(j_decompress_ptr cinfo)
{
    IgcJpegScanTakeover_ t;
    if (cinfo->raw_data_out || !(EngineSpace(StreamSpace(cinfo)) || EngineSpace(OutSpace(cinfo))))
        return t;
    if (cinfo->quantize_colors)
        ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    int outComps;
    // Called for its check alone: an impossible pair fails here, before turbo starts and while the
    // colour fields are still unchanged.
    Select(cinfo, outComps);
    t.active = true;
    t.jpegSpace = cinfo->jpeg_color_space;
    t.outSpace = cinfo->out_color_space;
    // With both spaces unknown, turbo accepts the pair as a plain copy and chooses separate
    // upsampling, not its own merged one. This must follow Select, which may read these very
    // fields.
    cinfo->jpeg_color_space = JCS_UNKNOWN;
    cinfo->out_color_space = JCS_UNKNOWN;
    return t;
}

void IgcJpeg_InstallScanConversion_(j_decompress_ptr cinfo, IgcJpegScanTakeover_ const& t)
{
    if (!t.active)
        return;
    // Restored before Select, which would otherwise see JCS_UNKNOWN wherever the engine's own
    // field is negative.
    cinfo->jpeg_color_space = t.jpegSpace;
    cinfo->out_color_space = t.outSpace;
    int outComps;
    Conv const conv = Select(cinfo, outComps);
    auto* const pool = cinfo->mem;
    j_common_ptr const common = reinterpret_cast<j_common_ptr>(cinfo);
    if (conv == Conv::PhotoRgb && Merged(cinfo)) {
        // Turbo's separate upsampler is left unused in the image pool.
        auto* const up = static_cast<MergedPhotoUpsampler*>(
            (*pool->alloc_small)(common, JPOOL_IMAGE, sizeof(MergedPhotoUpsampler)));
        up->start_pass = &MergedStartPass;
        up->upsample = &MergedUpsample;
        up->need_context_rows = FALSE;
        up->spare = static_cast<JSAMPROW>(
            (*pool->alloc_large)(common, JPOOL_IMAGE, size_t(cinfo->output_width) * 3));
        // Must be set before MergedStartPass, which finds its object through this pointer. The
        // start is called by hand because turbo has already run its own start of the pass.
        cinfo->upsample = up;
        MergedStartPass(cinfo);
        // Without quantisation the post controller calls the upsampler's
        // method directly, read when its pass started.
        if (cinfo->post)
            cinfo->post->post_process_data = up->upsample;
    } else {
        auto* const cc = static_cast<ScanDeconverter*>(
            (*pool->alloc_small)(common, JPOOL_IMAGE, sizeof(ScanDeconverter)));
        cc->start_pass = &ScanStartPass;
        cc->color_convert = &ScanColorConvert;
        cc->conv = conv;
        cc->outComps = outComps;
        cinfo->cconvert = cc;
    }
    // Turbo counted the components for an unknown space, so four-component PhotoYCC with alpha
    // would still be reported as four instead of the three written. Callers must size their
    // scanlines after this point.
    cinfo->out_color_components = outComps;
    cinfo->output_components = outComps;
}
