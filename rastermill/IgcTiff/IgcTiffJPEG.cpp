// JPEG inside TIFF over the engine's libjpeg layer: its creation and destroy
// calls, its error manager (a libjpeg error becomes IgcEx_LogicError and
// leaves the libjpeg object destroyed) and its counted sources and
// destinations, here over the codec's stored-byte buffer and the tables.

#include "IgcTiff/IgcTiffCompressorJPEG.h"

#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcMutex.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffException.h"
#include "IgcTiff/detail/IgcTiffIo_.h"
#include "Jpeg/IgcJpeg.h"
#include "Jpeg/IgcJpegSrc.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace IgcTiffIo_;

#define JPEG_WHERE IGC_TIFF_WHERE("tif_jpeg")

namespace {

// The two fake bytes a stream that ends early is given: an EOI marker.
JOCTET const FakeEoi[2] = {0xFF, JPEG_EOI};

// A range of bytes that outlives the libjpeg object's use of it: the
// stored strip or tile (taken from the codec when libjpeg starts reading)
// or the JPEGTables value. Past its end libjpeg logs its premature-end
// warning and reads an EOI marker.
class RangeSrc final : public IgcJpegSrc {
public:
    RangeSrc(IgcTiffCompressor const* tif, IgcSmartPointer<IgcBufBase> tables) noexcept
        : tif_(tif), tables_(std::move(tables))
    {
    }

    jpeg_source_mgr* cloneSource(j_decompress_ptr) override { return new RangeSrc(*this); }
    void initSource(j_decompress_ptr) override
    {
        if (tif_) {
            next_input_byte = tif_->rawCp_;
            bytes_in_buffer = size_t(std::max(tif_->rawCc_, 0));
        } else {
            next_input_byte = tables_->bufConst();
            bytes_in_buffer = size_t(tables_->bytes());
        }
    }
    boolean fillInputBuffer(j_decompress_ptr cinfo) override
    {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        next_input_byte = FakeEoi;
        bytes_in_buffer = sizeof FakeEoi;
        return TRUE;
    }
    void skipInputData(j_decompress_ptr cinfo, long count) override
    {
        if (count <= 0)
            return;
        if (size_t(count) > bytes_in_buffer) {
            fillInputBuffer(cinfo);
            return;
        }
        next_input_byte += count;
        bytes_in_buffer -= size_t(count);
    }
    void termSource(j_decompress_ptr) override {}

private:
    IgcTiffCompressor const* tif_;
    IgcSmartPointer<IgcBufBase> tables_;
};

// Output into the codec's stored-byte buffer, handed to the strip or tile
// whenever it fills.
class DataDst final : public IgcJpegDst {
public:
    explicit DataDst(IgcTiffCompressor* tif) noexcept : tif_(tif) {}

    void initDestination(j_compress_ptr) override
    {
        next_output_byte = tif_->rawData_;
        free_in_buffer = size_t(tif_->rawDataSize_);
    }
    boolean emptyOutputBuffer(j_compress_ptr cinfo) override
    {
        tif_->rawCc_ = tif_->rawDataSize_;
        if (!tif_->flushData1())
            ERREXIT(cinfo, JERR_FILE_WRITE);
        next_output_byte = tif_->rawData_;
        free_in_buffer = size_t(tif_->rawDataSize_);
        return TRUE;
    }
    void termDestination(j_compress_ptr) override
    {
        tif_->rawCp_ = next_output_byte;
        tif_->rawCc_ = int(next_output_byte - tif_->rawData_);
    }

private:
    IgcTiffCompressor* tif_;
};

// The tables-only stream in a block of the engine heap: 1,000 bytes, grown
// by 1,000 whenever a stream needs more.
class TablesDst final : public IgcJpegDst {
public:
    static constexpr size_t Step = 1000;

    TablesDst() noexcept = default;
    ~TablesDst() override { IgcHeap::Free(block_); }
    // False when the first block cannot be had.
    bool reserve() noexcept
    {
        block_ = static_cast<JOCTET*>(IgcHeap::Alloc(Step, false));
        size_ = block_ ? Step : 0;
        return block_ != nullptr;
    }
    JOCTET const* data() const noexcept { return block_; }
    size_t length() const noexcept { return length_; }

    void initDestination(j_compress_ptr) override
    {
        next_output_byte = block_;
        free_in_buffer = size_;
    }
    boolean emptyOutputBuffer(j_compress_ptr cinfo) override
    {
        auto* const grown = static_cast<JOCTET*>(IgcHeap::Alloc(size_ + Step, false));
        if (!grown)
            ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
        std::memcpy(grown, block_, size_);
        IgcHeap::Free(block_);
        block_ = grown;
        next_output_byte = block_ + size_;
        free_in_buffer = Step;
        size_ += Step;
        return TRUE;
    }
    void termDestination(j_compress_ptr) override { length_ = size_ - free_in_buffer; }

private:
    JOCTET* block_ = nullptr;
    size_t size_ = 0;
    size_t length_ = 0;
};

// The YCbCr subsampling: the directory's, or (2, 2) when absent; a factor
// of 0 counts as the default, as in the strip geometry.
void Subsampling(IgcTiffDir const& d, int& h, int& v) noexcept
{
    uint32_t const* def = d.defaultYCbCrSubsampling();
    h = int(def[0]);
    v = int(def[1]);
    if (!d.ycbcrSubsamplingIsSet())
        return;
    uint32_t const n = d.ycbcrSubsampling_.count();
    h = n > 0 && d.ycbcrSubsampling_[0] ? int(std::min<uint32_t>(d.ycbcrSubsampling_[0], 0xFFFF)) : 2;
    v = n > 1 && d.ycbcrSubsampling_[1] ? int(std::min<uint32_t>(d.ycbcrSubsampling_[1], 0xFFFF)) : 2;
}

uint32_t RoundUpTo(uint32_t a, uint32_t m) noexcept
{
    uint64_t const r = (uint64_t(a) + m - 1) / m * m;
    return r > UINT32_MAX ? UINT32_MAX / m * m : uint32_t(r);
}

int64_t CeilDiv(int64_t a, int64_t b) noexcept
{
    return b ? (a + b - 1) / b : 0;
}

}  // namespace

// The codec's working state. The managers reach the codec's buffer through
// back links of their own.
struct JPEGState {
    IgcJpegDecompress d;         // decoding
    jpeg_compress_struct c;      // encoding
    jpeg_error_mgr err;
    bool created = false;
    bool decoding = false;
    uint32_t photometric = 0;
    int hSampling = 1, vSampling = 1;
    int64_t bytesPerLine = 0;
    // Decoding: the JPEGTables value read; encoding: the tables stream made.
    IgcSmartPointer<IgcBufBase> jpegTables;
    int quality = 75;
    int tablesMode = 0;
    // Encoding: a copy of the last row given, to fill a segment that the
    // caller gives fewer rows than it has (the last strip).
    std::vector<JSAMPLE> lastRow;
    bool haveLastRow = false;
};

namespace {

// libjpeg's objects with the engine's standard error manager.
void TIFFjpeg_create_compress(JPEGState& s)
{
    s.decoding = false;
    s.c.err = IgcJpeg_StdError(&s.err);
    IgcJpeg_CreateCompress(&s.c);
    s.created = true;
}

void TIFFjpeg_create_decompress(JPEGState& s)
{
    s.decoding = true;
    s.d.err = IgcJpeg_StdError(&s.err);
    IgcJpeg_CreateDecompress(&s.d);
    s.created = true;
}

// A manager replaces the one attached before, which lets go of itself.
void Install(j_decompress_ptr cinfo, IgcJpegSrc* src) noexcept
{
    if (IgcJpegSrc* const old = IgcJpegSrc::Of(cinfo->src); old && old->attached())
        old->detach(cinfo);
    src->attach(cinfo);
}

void Install(j_compress_ptr cinfo, IgcJpegDst* dst) noexcept
{
    if (IgcJpegDst* const old = IgcJpegDst::Of(cinfo->dest); old && old->attached())
        old->detach(cinfo);
    dst->attach(cinfo);
}

void TIFFjpeg_data_src(JPEGState& s, IgcTiffCompressor const* tif)
{
    Install(&s.d, IgcSmartPointer<RangeSrc>(new RangeSrc(tif, nullptr)).get());
}

void TIFFjpeg_tables_src(JPEGState& s)
{
    Install(&s.d, IgcSmartPointer<RangeSrc>(new RangeSrc(nullptr, s.jpegTables)).get());
}

void TIFFjpeg_data_dest(JPEGState& s, IgcTiffCompressor* tif)
{
    Install(&s.c, IgcSmartPointer<DataDst>(new DataDst(tif)).get());
}

TablesDst* TIFFjpeg_tables_dest(JPEGState& s)
{
    s.jpegTables = nullptr;
    IgcSmartPointer<TablesDst> const dst(new TablesDst());
    if (!dst->reserve())
        IgcTiff_ThrowOld(JPEG_WHERE, "TIFFjpeg_tables_dest", "No space for JPEGTables");
    Install(&s.c, dst.get());
    return dst.get();
}

// The "sent" flags of quantisation table n, or of the DC and AC Huffman
// tables n, where those tables exist.
void suppress_quant_table(JPEGState& s, int n, bool sent) noexcept
{
    if (JQUANT_TBL* const t = s.c.quant_tbl_ptrs[n])
        t->sent_table = sent ? TRUE : FALSE;
}

void suppress_huff_table(JPEGState& s, int n, bool sent) noexcept
{
    if (JHUFF_TBL* const t = s.c.dc_huff_tbl_ptrs[n])
        t->sent_table = sent ? TRUE : FALSE;
    if (JHUFF_TBL* const t = s.c.ac_huff_tbl_ptrs[n])
        t->sent_table = sent ? TRUE : FALSE;
}

// The encoder takes the tables of a JPEGTables value: the quantisation and
// Huffman tables it defines become the ones the encoder codes with, already
// sent; those it leaves out go into every stream.
void AdoptTables(JPEGState& s, IgcSmartPointer<IgcBufBase> value)
{
    IgcJpegDecompress t;
    jpeg_error_mgr err;
    t.err = IgcJpeg_StdError(&err);
    // A libjpeg error destroys the object; destroying it again does nothing.
    IgcJpeg_CreateDecompress(&t);
    struct Destroy {
        IgcJpegDecompress* t;
        ~Destroy() { IgcJpeg_DestroyDecompress(t); }
    } const destroy{&t};
    Install(&t, IgcSmartPointer<RangeSrc>(new RangeSrc(nullptr, std::move(value))).get());
    if (jpeg_read_header(&t, FALSE) != JPEG_HEADER_TABLES_ONLY)
        IgcTiff_ThrowOld(JPEG_WHERE, "JPEGSetupEncode", "Bogus JPEGTables field");
    j_common_ptr const c = reinterpret_cast<j_common_ptr>(&s.c);
    for (int n = 0; n < NUM_QUANT_TBLS; ++n) {
        JQUANT_TBL* const from = t.quant_tbl_ptrs[n];
        JQUANT_TBL*& to = s.c.quant_tbl_ptrs[n];
        if (from) {
            if (!to)
                to = jpeg_alloc_quant_table(c);
            std::memcpy(to->quantval, from->quantval, sizeof to->quantval);
        }
        if (to)
            to->sent_table = from ? TRUE : FALSE;
    }
    auto huff = [&](JHUFF_TBL* from, JHUFF_TBL*& to) {
        if (from) {
            if (!to)
                to = jpeg_alloc_huff_table(c);
            std::memcpy(to->bits, from->bits, sizeof to->bits);
            std::memcpy(to->huffval, from->huffval, sizeof to->huffval);
        }
        if (to)
            to->sent_table = from ? TRUE : FALSE;
    };
    for (int n = 0; n < NUM_HUFF_TBLS; ++n) {
        huff(t.dc_huff_tbl_ptrs[n], s.c.dc_huff_tbl_ptrs[n]);
        huff(t.ac_huff_tbl_ptrs[n], s.c.ac_huff_tbl_ptrs[n]);
    }
}

}  // namespace

// ------------------------------------------------------------ construction

IgcTiffCompressorJPEG::IgcTiffCompressorJPEG(IgcTiffDir* dir, char const* name)
    : IgcTiffCompressor(dir, name), sp_(new JPEGState())
{
    sp_->quality = tiff_->jpegCompressionQuality();
    sp_->tablesMode = tiff_->jpegTilesIncludeTables() ? 0 : 3;
}

IgcTiffCompressor* IgcTiffCompressorJPEG::Create(IgcTiffDir* dir, IgcTiffDir::DecodeOrEncode which)
{
    std::unique_ptr<IgcTiffCompressorJPEG> c(new IgcTiffCompressorJPEG(dir, "JPEG"));
    if (which == IgcTiffDir::encode)
        c->JPEGSetupEncode();
    else
        c->JPEGSetupDecode();
    return c.release();
}

IgcTiffCompressorJPEG::~IgcTiffCompressorJPEG()
{
    JPEGCleanup();
}

void IgcTiffCompressorJPEG::JPEGCleanup() noexcept
{
    if (!sp_ || !sp_->created)
        return;
    // After a libjpeg error the object is already destroyed: destroying
    // again does nothing.
    if (sp_->decoding)
        IgcJpeg_DestroyDecompress(&sp_->d);
    else
        IgcJpeg_DestroyCompress(&sp_->c);
    sp_->created = false;
}

IgcSmartPointer<IgcBufBase> IgcTiffCompressorJPEG::SharedTables(IgcTiffDir const& dir)
{
    if (dir.jpegTablesPublished())
        return dir.jpegTables_.get();
    IgcLocker<IgcMutex_Static__> const hold(dir.lock());
    IgcSmartPointer<IgcBufBase> v = dir.jpegTables_.get();
    // Encoders store a value only where there is none: one found is final.
    if (v)
        dir.publishJpegTables();
    return v;
}

uint32_t IgcTiffCompressorJPEG::JPEGDefaultStripSize(IgcTiffDir const& dir, uint32_t s)
{
    if (s == 0 || s >= dir.imageLength_.get())
        return s;
    int h, v;
    Subsampling(dir, h, v);
    return RoundUpTo(s, uint32_t(8 * v));
}

void IgcTiffCompressorJPEG::JPEGDefaultTileSize(IgcTiffDir const& dir, uint32_t* tw, uint32_t* th)
{
    int h, v;
    Subsampling(dir, h, v);
    if (*tw)
        *tw = RoundUpTo(*tw, uint32_t(8 * h));
    if (*th)
        *th = RoundUpTo(*th, uint32_t(8 * v));
}

// ---------------------------------------------------------------- decoding

void IgcTiffCompressorJPEG::JPEGSetupDecode()
{
    JPEGState& s = *sp_;
    TIFFjpeg_create_decompress(s);
    // An empty value holds no tables: as if there were none. The value is
    // never rewritten once there, so holding it is as good as a copy.
    IgcSmartPointer<IgcBufBase> const tables = SharedTables(*dir_);
    if (tables && tables->bytes() > 0) {
        s.jpegTables = tables;
        TIFFjpeg_tables_src(s);
        if (jpeg_read_header(&s.d, FALSE) != JPEG_HEADER_TABLES_ONLY)
            IgcTiff_ThrowOld(JPEG_WHERE, "JPEGSetupDecode", "Bogus JPEGTables field");
    }
    TIFFjpeg_data_src(s, this);

    s.photometric = dir_->photometric_.get();
    s.hSampling = s.vSampling = 1;
    if (s.photometric == 6)
        Subsampling(*dir_, s.hSampling, s.vSampling);
    s.bytesPerLine = dir_->isTiled() ? dir_->tileRowSize() : dir_->scanlineSize();
    // The samples come out of libjpeg in the host's order.
    dir_->setFlag(IgcTiffDir::SwapAfterDecodeFlag, false);
}

int IgcTiffCompressorJPEG::JPEGPreDecode()
{
    JPEGState& s = *sp_;
    IgcJpegDecompress& d = s.d;
    jpeg_abort(reinterpret_cast<j_common_ptr>(&d));
    if (jpeg_read_header(&d, TRUE) != JPEG_HEADER_OK)
        return 0;

    bool const separate = Separate(*dir_);
    int const spp = int(dir_->samplesPerPixel());
    if (d.num_components != (separate ? 1 : spp))
        IgcTiff_ThrowOld(JPEG_WHERE, "JPEGPreDecode", "Improper JPEG component count");
    if (uint32_t(d.data_precision) != BitsPerSample(*dir_))
        IgcTiff_ThrowOld(JPEG_WHERE, "JPEGPreDecode", "Improper JPEG data precision");
    if (!separate) {
        bool ok = d.comp_info[0].h_samp_factor == s.hSampling && d.comp_info[0].v_samp_factor == s.vSampling;
        for (int ci = 1; ci < d.num_components; ++ci)
            ok = ok && d.comp_info[ci].h_samp_factor == 1 && d.comp_info[ci].v_samp_factor == 1;
        if (!ok)
            IgcTiff_ThrowOld(JPEG_WHERE, "JPEGPreDecode", "Improper JPEG sampling factors");
    } else if (d.comp_info[0].h_samp_factor != 1 || d.comp_info[0].v_samp_factor != 1) {
        IgcTiff_ThrowOld(JPEG_WHERE, "JPEGPreDecode", "Improper JPEG sampling factors");
    }

    int64_t width, height;
    int64_t plane;
    if (dir_->isTiled()) {
        width = dir_->tileWidth_.get();
        height = dir_->tileLength_.get();
        dir_->numberOfTiles();
        plane = dir_->tilesPerImage() > 0 ? curTile_ / dir_->tilesPerImage() : 0;
    } else {
        width = dir_->imageWidth_.get();
        height = std::min<int64_t>(RowsPerStrip(*dir_), int64_t(dir_->imageLength_.get()) - row_);
        s.bytesPerLine = dir_->scanlineSize();
        dir_->numberOfStrips();
        plane = dir_->stripsPerImage() > 0 ? curStrip_ / dir_->stripsPerImage() : 0;
    }
    // Separate planes: the luminance plane is stored whole, the chroma
    // planes subsampled.
    if (separate && plane > 0) {
        width = CeilDiv(width, s.hSampling);
        height = CeilDiv(height, s.vSampling);
    }
    if (int64_t(d.image_width) != width || int64_t(d.image_height) < height)
        IgcTiff_ThrowOld(JPEG_WHERE, "JPEGPreDecode", "Improper JPEG strip/tile size");

    if (!separate && s.photometric == 6) {
        d.jpeg_color_space = JCS_YCbCr;
        d.out_color_space = JCS_RGB;
    } else {
        d.jpeg_color_space = JCS_UNKNOWN;
        d.out_color_space = JCS_UNKNOWN;
    }
    return jpeg_start_decompress(&d) ? 1 : 0;
}

int IgcTiffCompressorJPEG::JPEGDecode(unsigned char* buf, int cc)
{
    JPEGState& s = *sp_;
    IgcJpegDecompress& d = s.d;
    if (s.bytesPerLine <= 0)
        return 0;
    int64_t rows = cc / s.bytesPerLine;
    if (cc % s.bytesPerLine)
        IGC_TIFF_WARN("tif_jpeg", tiff_->path(), "fractional scanline not read");
    // libjpeg writes whole output rows: they must fit the caller's rows.
    if (int64_t(d.output_width) * d.output_components > s.bytesPerLine)
        return 0;
    // One row a call: for YCbCr 2 x 2 it measured faster than whole row groups.
    for (; rows > 0; --rows, ++row_) {
        JSAMPROW line = buf;
        if (jpeg_read_scanlines(&d, &line, 1) != 1)
            return 0;
        buf += s.bytesPerLine;
    }
    if (d.output_scanline >= d.output_height && !jpeg_finish_decompress(&d))
        return 0;
    return 1;
}

// ---------------------------------------------------------------- encoding

void IgcTiffCompressorJPEG::JPEGSetupEncode()
{
    JPEGState& s = *sp_;
    jpeg_compress_struct& c = s.c;
    TIFFjpeg_create_compress(s);
    c.in_color_space = JCS_UNKNOWN;
    c.input_components = 1;
    jpeg_set_defaults(&c);

    s.photometric = dir_->photometric_.get();
    if (s.photometric == 3 || s.photometric == 4)
        IgcTiff_ThrowOld(JPEG_WHERE, "JPEGSetupEncode", "PhotometricInterpretation %d not allowed for JPEG",
                         int(s.photometric));
    s.hSampling = s.vSampling = 1;
    if (s.photometric == 6)
        Subsampling(*dir_, s.hSampling, s.vSampling);

    uint32_t const bits = BitsPerSample(*dir_);
    if (bits != 8)
        IgcTiff_ThrowOld(JPEG_WHERE, "JPEGSetupEncode", "BitsPerSample %d not allowed for JPEG", int(bits));
    c.data_precision = 8;

    int64_t const hBlock = 8 * int64_t(s.hSampling), vBlock = 8 * int64_t(s.vSampling);
    if (dir_->isTiled()) {
        if (dir_->tileLength_.get() % vBlock != 0)
            IgcTiff_ThrowOld(JPEG_WHERE, "JPEGSetupEncode", "JPEG tile height must be multiple of %d", int(vBlock));
        if (dir_->tileWidth_.get() % hBlock != 0)
            IgcTiff_ThrowOld(JPEG_WHERE, "JPEGSetupEncode", "JPEG tile width must be multiple of %d", int(hBlock));
        s.bytesPerLine = dir_->tileRowSize();
    } else {
        uint32_t const rps = RowsPerStrip(*dir_);
        if (rps < dir_->imageLength_.get() && rps % vBlock != 0)
            IgcTiff_ThrowOld(JPEG_WHERE, "JPEGSetupEncode", "RowsPerStrip must be multiple of %d for JPEG",
                             int(vBlock));
        s.bytesPerLine = dir_->scanlineSize();
    }

    if (s.tablesMode != 0) {
        jpeg_set_quality(&c, s.quality, FALSE);
        jpeg_suppress_tables(&c, TRUE);
        makeSharedTables_();
    }

    TIFFjpeg_data_dest(s, this);

    // Separate planes are never encoded: the callers do not ask for them.
    if (Separate(*dir_))
        IgcHurl();
    c.input_components = int(dir_->samplesPerPixel());
    if (s.photometric == 6) {
        c.in_color_space = JCS_RGB;
        jpeg_set_colorspace(&c, JCS_YCbCr);
        c.comp_info[0].h_samp_factor = s.hSampling;
        c.comp_info[0].v_samp_factor = s.vSampling;
    } else {
        c.in_color_space = JCS_UNKNOWN;
        jpeg_set_colorspace(&c, JCS_UNKNOWN);
    }
    c.write_JFIF_header = FALSE;
    c.write_Adobe_marker = FALSE;
    if (!(s.tablesMode & 1)) {
        jpeg_set_quality(&c, s.quality, FALSE);
        suppress_quant_table(s, 0, false);
        suppress_quant_table(s, 1, false);
    }
    c.optimize_coding = (s.tablesMode & 2) ? FALSE : TRUE;
}

void IgcTiffCompressorJPEG::makeSharedTables_()
{
    IgcSmartPointer<IgcBufBase> have = SharedTables(*dir_);
    if (!have) {
        IgcLocker<IgcMutex_Static__> const hold(dir_->lock());
        have = dir_->jpegTables_.get();
        if (!have) {
            prepare_JPEGTables();
            dir_->jpegTables_.set(sp_->jpegTables.get());
            dir_->publishJpegTables();
            return;
        }
        dir_->publishJpegTables();
    }
    // A value already there (made at another quality, or read from the
    // file): this encoder's streams are coded with its tables, never with
    // tables of their own that decoders would carry over to later strips.
    JPEGState& s = *sp_;
    prepare_JPEGTables();
    IgcBufBase const& mine = *s.jpegTables;
    if (have->bytes() == mine.bytes() && std::memcmp(have->bufConst(), mine.bufConst(), size_t(mine.bytes())) == 0)
        return;
    AdoptTables(s, std::move(have));
}

void IgcTiffCompressorJPEG::prepare_JPEGTables()
{
    JPEGState& s = *sp_;
    int const last = s.photometric == 6 ? 1 : 0;
    for (int n = 0; n <= last; ++n) {
        if (s.tablesMode & 1)
            suppress_quant_table(s, n, false);
        if (s.tablesMode & 2)
            suppress_huff_table(s, n, false);
    }
    TablesDst const* const dst = TIFFjpeg_tables_dest(s);
    jpeg_write_tables(&s.c);
    IgcSmartPointer<IgcBufBase> tables = NewBytes(int64_t(dst->length()));
    std::memcpy(tables->buf(), dst->data(), dst->length());
    s.jpegTables = std::move(tables);
}

int IgcTiffCompressorJPEG::JPEGPreEncode()
{
    JPEGState& s = *sp_;
    jpeg_compress_struct& c = s.c;
    int64_t width, height;
    if (dir_->isTiled()) {
        width = dir_->tileWidth_.get();
        height = dir_->tileLength_.get();
    } else {
        width = dir_->imageWidth_.get();
        height = std::min<int64_t>(dir_->imageLength_.get(), RowsPerStrip(*dir_));
    }
    if (width > 65535 || height > 65535)
        IgcTiff_ThrowOld(JPEG_WHERE, "JPEGPreEncode", "Strip/tile too large for JPEG");
    c.image_width = JDIMENSION(width);
    c.image_height = JDIMENSION(height);
    s.haveLastRow = false;
    jpeg_start_compress(&c, FALSE);
    return 1;
}

int IgcTiffCompressorJPEG::JPEGEncode(unsigned char const* buf, int cc)
{
    JPEGState& s = *sp_;
    jpeg_compress_struct& c = s.c;
    if (s.bytesPerLine <= 0)
        return 0;
    int64_t rows = cc / s.bytesPerLine;
    if (cc % s.bytesPerLine)
        IGC_TIFF_WARN("tif_jpeg", tiff_->path(), "fractional scanline discarded");
    if (rows == 0)
        return 1;
    unsigned char const* const lastRow = buf + (rows - 1) * s.bytesPerLine;
    for (; rows > 0; --rows, ++row_) {
        JSAMPROW line = const_cast<JSAMPROW>(buf);
        if (jpeg_write_scanlines(&c, &line, 1) != 1)
            return 0;
        buf += s.bytesPerLine;
    }
    s.lastRow.assign(lastRow, lastRow + s.bytesPerLine);
    s.haveLastRow = true;
    return 1;
}

int IgcTiffCompressorJPEG::JPEGPostEncode()
{
    JPEGState& s = *sp_;
    jpeg_compress_struct& c = s.c;
    // The last strip is stored at the full strip height: its missing rows
    // repeat the last row given (zeros when none was), which keeps the
    // blocks at the image's edge free of a false edge.
    if (c.next_scanline < c.image_height) {
        if (!s.haveLastRow)
            s.lastRow.assign(size_t(s.bytesPerLine), 0);
        JSAMPROW row = s.lastRow.data();
        while (c.next_scanline < c.image_height)
            if (jpeg_write_scanlines(&c, &row, 1) != 1)
                return 0;
    }
    jpeg_finish_compress(&c);
    return 1;
}
