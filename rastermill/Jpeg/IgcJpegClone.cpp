// Decompressor cloning.
//
// turbo's coefficient controller, entropy decoder, master, input controller
// and marker reader are private, so their state cannot be copied. Two ways
// were weighed:
//  (a) a byte copy of the started object, with our own entropy decoder and
//      coefficient controller, fresh turbo IDCT state and small stubs for
//      the private modules. It copies pointers into turbo's pools whose
//      layout we cannot see; every stub must track turbo's internals.
//  (b) a fresh object that reads a header synthesised from the public
//      fields (tables, frame, restart interval, scan), gets the same
//      parameters and is started anew by turbo itself; only the state of
//      our two modules (bit buffer, DC predictors, restart count, MCU
//      position) and the public position fields are carried over.
// (b) is taken: turbo builds and owns all its modules in the clone, and we
// depend only on the public records of jpeglib.h and jpegint.h. Its cost is
// one header parse per clone, small beside decoding up to the row group.
//
// A decompressor can be cloned right after jpeg_read_header (any stream:
// the clone reads on from the same point), or after
// IgcJpeg_StartDecompress of a single-scan sequential Huffman stream in raw
// mode, which installs the two modules of our own. Other states are refused
// with "Not implemented yet".

#include "Jpeg/IgcJpeg.h"
#include "IgcJpegScan_.h"

#include <cstring>
#include <string>

namespace {

// ---- Baseline Huffman decoding

struct DerivedTable {
    int mincode[18];
    long maxcode[18];  // -1: no code of this length; [17] sentinel
    int valptr[18];
    unsigned char huffval[256];
    // 8-bit lookahead: code length (0: longer) and value.
    unsigned char lookLen[256];
    unsigned char lookVal[256];
};

void MakeDerived(j_decompress_ptr cinfo, JHUFF_TBL const* t, DerivedTable& d, int number)
{
    if (!t)
        ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, number);
    int code = 0, p = 0;
    std::memset(d.lookLen, 0, sizeof d.lookLen);
    for (int l = 1; l <= 16; ++l) {
        int const n = t->bits[l];
        if (p + n > 256)
            ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
        if (n) {
            d.valptr[l] = p;
            d.mincode[l] = code;
            for (int i = 0; i < n; ++i, ++p, ++code)
                if (l <= 8)
                    for (int k = 0; k < (1 << (8 - l)); ++k) {
                        int const idx = (code << (8 - l)) | k;
                        d.lookLen[idx] = static_cast<unsigned char>(l);
                        d.lookVal[idx] = t->huffval[p];
                    }
            d.maxcode[l] = code - 1;
        } else {
            d.maxcode[l] = -1;
        }
        if (code > (1 << l))
            ERREXIT(cinfo, JERR_BAD_HUFF_TABLE);
        code <<= 1;
    }
    d.maxcode[17] = 0x7FFFFFFFL;
    std::memcpy(d.huffval, t->huffval, 256);
}

struct Entropy {
    jpeg_entropy_decoder pub;
    unsigned long long bits;  // left-aligned in the low `nbits`
    int nbits;
    int padded;  // zero bits after a marker, at the low end of `bits`
    int lastDc[MAX_COMPS_IN_SCAN];
    unsigned restartsToGo;
    DerivedTable dc[NUM_HUFF_TBLS], ac[NUM_HUFF_TBLS];
};

// Fills the bit buffer to at least 57 bits; past a marker, zeros. Runs of
// plain bytes go without a look at the marker state.
void FillBits(j_decompress_ptr cinfo, Entropy& e)
{
    jpeg_source_mgr* const src = cinfo->src;
    while (e.nbits <= 56) {
        if (cinfo->unread_marker != 0) {
            e.bits <<= 8;
            e.nbits += 8;
            e.padded += 8;
            continue;
        }
        if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo))
            ERREXIT(cinfo, JERR_CANT_SUSPEND);
        JOCTET const* p = src->next_input_byte;
        size_t avail = src->bytes_in_buffer;
        while (e.nbits <= 56 && avail != 0 && *p != 0xFF) {
            e.bits = (e.bits << 8) | *p++;
            e.nbits += 8;
            --avail;
        }
        src->next_input_byte = p;
        src->bytes_in_buffer = avail;
        if (e.nbits > 56 || avail == 0)
            continue;
        // 0xFF: a stuffed zero, fill bytes, or a marker.
        ++src->next_input_byte;
        --src->bytes_in_buffer;
        int byte = 0xFF, next;
        do {
            if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo))
                ERREXIT(cinfo, JERR_CANT_SUSPEND);
            next = *src->next_input_byte++;
            --src->bytes_in_buffer;
        } while (next == 0xFF);
        if (next != 0) {
            cinfo->unread_marker = next;
            byte = 0;
            e.padded += 8;
        }
        e.bits = (e.bits << 8) | unsigned(byte);
        e.nbits += 8;
    }
}

// Ensures at least n (<= 25) bits.
inline void Fill(j_decompress_ptr cinfo, Entropy& e, int n)
{
    if (e.nbits < n)
        FillBits(cinfo, e);
}

// After n bits were taken: warns once when they reached into the padding.
inline void Took(j_decompress_ptr cinfo, Entropy& e, int n)
{
    e.nbits -= n;
    if (e.nbits < e.padded) {
        e.padded = e.nbits;
        if (!e.pub.insufficient_data) {
            WARNMS(cinfo, JWRN_HIT_MARKER);
            e.pub.insufficient_data = TRUE;
        }
    }
}

inline int GetBits(j_decompress_ptr cinfo, Entropy& e, int n)
{
    if (n == 0)
        return 0;
    Fill(cinfo, e, n);
    int const v = int((e.bits >> (e.nbits - n)) & ((1ULL << n) - 1));
    Took(cinfo, e, n);
    return v;
}

inline int Decode(j_decompress_ptr cinfo, Entropy& e, DerivedTable const& d)
{
    Fill(cinfo, e, 17);
    int const look = int((e.bits >> (e.nbits - 8)) & 0xFF);
    if (int const l = d.lookLen[look]) {
        Took(cinfo, e, l);
        return d.lookVal[look];
    }
    int l = 9;
    long code = long((e.bits >> (e.nbits - 9)) & 0x1FF);
    while (code > d.maxcode[l]) {
        if (++l > 16) {
            // No code: as libjpeg, 17 bits are gone and the value is 0, so
            // that a corrupt stream decodes as djpeg decodes it.
            WARNMS(cinfo, JWRN_HUFF_BAD_CODE);
            Took(cinfo, e, 17);
            return 0;
        }
        code = long((e.bits >> (e.nbits - l)) & ((1UL << l) - 1));
    }
    Took(cinfo, e, l);
    return d.huffval[d.valptr[l] + int(code - d.mincode[l])];
}

inline int Extend(int v, int s) { return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v; }

boolean DecodeMcu(j_decompress_ptr cinfo, JBLOCKROW* blocks)
{
    Entropy& e = *reinterpret_cast<Entropy*>(cinfo->entropy);
    if (cinfo->restart_interval) {
        if (e.restartsToGo == 0) {
            cinfo->marker->discarded_bytes += unsigned((e.nbits - e.padded) / 8);
            e.nbits = 0;
            e.padded = 0;
            e.bits = 0;
            if (!(*cinfo->marker->read_restart_marker)(cinfo))
                return FALSE;
            for (int& v : e.lastDc)
                v = 0;
            e.restartsToGo = cinfo->restart_interval;
            if (cinfo->unread_marker == 0)
                e.pub.insufficient_data = FALSE;
        }
    }
    if (!e.pub.insufficient_data) {
        int const* const natural = jpeg_natural_order;
        for (int b = 0; b < cinfo->blocks_in_MCU; ++b) {
            JCOEF* const block = blocks[b][0];
            int const ci = cinfo->MCU_membership[b];
            jpeg_component_info const* const comp = cinfo->cur_comp_info[ci];
            int s = Decode(cinfo, e, e.dc[comp->dc_tbl_no]);
            if (s) {
                s = s > 15 ? 0 : Extend(GetBits(cinfo, e, s), s);
            }
            // Wraps as libjpeg's does: corrupt differences may run the sum
            // out of range.
            e.lastDc[ci] = int(unsigned(e.lastDc[ci]) + unsigned(s));
            block[0] = JCOEF(e.lastDc[ci]);
            DerivedTable const& ac = e.ac[comp->ac_tbl_no];
            if (comp->DCT_scaled_size == 1 || !comp->component_needed) {
                // A 1x1 inverse DCT reads the DC only: the AC codes are
                // passed over, bits and all.
                for (int k = 1; k < DCTSIZE2; ++k) {
                    int const rs = Decode(cinfo, e, ac);
                    int const r = rs >> 4;
                    int const sz = rs & 15;
                    if (sz) {
                        k += r;
                        Fill(cinfo, e, sz);
                        Took(cinfo, e, sz);
                    } else if (r == 15) {
                        k += 15;
                    } else {
                        break;
                    }
                }
                continue;
            }
            for (int k = 1; k < DCTSIZE2; ++k) {
                int const rs = Decode(cinfo, e, ac);
                int const r = rs >> 4;
                int const sz = rs & 15;
                if (sz) {
                    k += r;
                    // A corrupt run past the block lands on its last
                    // coefficient and ends it, as in libjpeg.
                    block[k < DCTSIZE2 ? natural[k] : DCTSIZE2 - 1] = JCOEF(Extend(GetBits(cinfo, e, sz), sz));
                } else if (r == 15) {
                    k += 15;
                } else {
                    break;
                }
            }
        }
    }
    if (cinfo->restart_interval)
        --e.restartsToGo;
    return TRUE;
}

void EntropyStartPass(j_decompress_ptr) {}

// ---- One-pass coefficient controller

struct Coef {
    jpeg_d_coef_controller pub;
    JDIMENSION mcuCtr;
    int mcuVertOffset;
    int mcuRowsPerImcuRow;
    JBLOCKROW mcuBuffer[D_MAX_BLOCKS_IN_MCU];
    // From the large pool, aligned as turbo's SIMD IDCT requires.
    JBLOCKROW blocks;
};

void StartImcuRow(j_decompress_ptr cinfo)
{
    Coef& c = *reinterpret_cast<Coef*>(cinfo->coef);
    if (cinfo->comps_in_scan > 1)
        c.mcuRowsPerImcuRow = 1;
    else if (cinfo->input_iMCU_row < cinfo->total_iMCU_rows - 1)
        c.mcuRowsPerImcuRow = cinfo->cur_comp_info[0]->v_samp_factor;
    else
        c.mcuRowsPerImcuRow = cinfo->cur_comp_info[0]->last_row_height;
    c.mcuCtr = 0;
    c.mcuVertOffset = 0;
}

void CoefStartInput(j_decompress_ptr cinfo)
{
    cinfo->input_iMCU_row = 0;
    StartImcuRow(cinfo);
}
int CoefConsume(j_decompress_ptr) { return JPEG_SUSPENDED; }
void CoefStartOutput(j_decompress_ptr cinfo) { cinfo->output_iMCU_row = 0; }

int CoefDecompress(j_decompress_ptr cinfo, JSAMPIMAGE output)
{
    Coef& c = *reinterpret_cast<Coef*>(cinfo->coef);
    JDIMENSION const lastCol = cinfo->MCUs_per_row - 1;
    JDIMENSION const lastRow = cinfo->total_iMCU_rows - 1;
    for (int yoff = c.mcuVertOffset; yoff < c.mcuRowsPerImcuRow; ++yoff) {
        for (JDIMENSION col = c.mcuCtr; col <= lastCol; ++col) {
            std::memset(c.blocks, 0, sizeof(JBLOCK) * size_t(cinfo->blocks_in_MCU));
            if (!(*cinfo->entropy->decode_mcu)(cinfo, c.mcuBuffer)) {
                c.mcuVertOffset = yoff;
                c.mcuCtr = col;
                return JPEG_SUSPENDED;
            }
            int b = 0;
            for (int ci = 0; ci < cinfo->comps_in_scan; ++ci) {
                jpeg_component_info* const comp = cinfo->cur_comp_info[ci];
                if (!comp->component_needed) {
                    b += comp->MCU_blocks;
                    continue;
                }
                inverse_DCT_method_ptr const idct = cinfo->idct->inverse_DCT[comp->component_index];
                int const useful = col < lastCol ? comp->MCU_width : comp->last_col_width;
                JSAMPARRAY out = output[comp->component_index] + yoff * comp->DCT_scaled_size;
                JDIMENSION const startCol = col * JDIMENSION(comp->MCU_sample_width);
                for (int y = 0; y < comp->MCU_height; ++y) {
                    if (cinfo->input_iMCU_row < lastRow || yoff + y < comp->last_row_height) {
                        JDIMENSION oc = startCol;
                        for (int x = 0; x < useful; ++x) {
                            (*idct)(cinfo, comp, reinterpret_cast<JCOEFPTR>(c.mcuBuffer[b + x]), out, oc);
                            oc += JDIMENSION(comp->DCT_scaled_size);
                        }
                    }
                    b += comp->MCU_width;
                    out += comp->DCT_scaled_size;
                }
            }
        }
        c.mcuCtr = 0;
    }
    ++cinfo->output_iMCU_row;
    if (++cinfo->input_iMCU_row < cinfo->total_iMCU_rows) {
        StartImcuRow(cinfo);
        return JPEG_ROW_COMPLETED;
    }
    (*cinfo->inputctl->finish_input_pass)(cinfo);
    return JPEG_SCAN_COMPLETED;
}

bool Ours(j_decompress_ptr cinfo)
{
    return cinfo->coef && cinfo->coef->decompress_data == &CoefDecompress && cinfo->entropy &&
           cinfo->entropy->decode_mcu == &DecodeMcu;
}

// Installs our two modules, fresh (the source) or with `from`'s state.
void Install(j_decompress_ptr cinfo, j_decompress_ptr from)
{
    auto* const e = static_cast<Entropy*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                      JPOOL_IMAGE, sizeof(Entropy)));
    auto* const c = static_cast<Coef*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(Coef)));
    std::memset(e, 0, sizeof *e);
    std::memset(c, 0, sizeof *c);
    e->pub.start_pass = &EntropyStartPass;
    e->pub.decode_mcu = &DecodeMcu;
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        jpeg_component_info const* const comp = cinfo->cur_comp_info[i];
        int const d = comp->dc_tbl_no, a = comp->ac_tbl_no;
        if (d < 0 || d >= NUM_HUFF_TBLS)
            ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, d);
        if (a < 0 || a >= NUM_HUFF_TBLS)
            ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, a);
        MakeDerived(cinfo, cinfo->dc_huff_tbl_ptrs[d], e->dc[d], d);
        MakeDerived(cinfo, cinfo->ac_huff_tbl_ptrs[a], e->ac[a], a);
    }
    e->restartsToGo = cinfo->restart_interval;
    c->pub.start_input_pass = &CoefStartInput;
    c->pub.consume_data = &CoefConsume;
    c->pub.start_output_pass = &CoefStartOutput;
    c->pub.decompress_data = &CoefDecompress;
    c->pub.coef_arrays = nullptr;
    c->blocks = static_cast<JBLOCKROW>((*cinfo->mem->alloc_large)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                                   D_MAX_BLOCKS_IN_MCU * sizeof(JBLOCK)));
    for (int i = 0; i < D_MAX_BLOCKS_IN_MCU; ++i)
        c->mcuBuffer[i] = c->blocks + i;
    if (from) {
        Entropy const& fe = *reinterpret_cast<Entropy const*>(from->entropy);
        Coef const& fc = *reinterpret_cast<Coef const*>(from->coef);
        e->pub.insufficient_data = fe.pub.insufficient_data;
        e->bits = fe.bits;
        e->nbits = fe.nbits;
        e->padded = fe.padded;
        std::memcpy(e->lastDc, fe.lastDc, sizeof e->lastDc);
        e->restartsToGo = fe.restartsToGo;
        c->mcuCtr = fc.mcuCtr;
        c->mcuVertOffset = fc.mcuVertOffset;
        c->mcuRowsPerImcuRow = fc.mcuRowsPerImcuRow;
    }
    cinfo->entropy = &e->pub;
    cinfo->coef = &c->pub;
    if (!from) {
        cinfo->input_iMCU_row = 0;
        StartImcuRow(cinfo);
    }
}

// ---- The header of the clone

struct Writer {
    std::string s;
    void b(int v) { s += char(v & 0xFF); }
    void w(unsigned v)
    {
        b(int(v >> 8));
        b(int(v));
    }
};

std::string SynthesiseHeader(j_decompress_ptr src)
{
    Writer o;
    o.b(0xFF), o.b(0xD8);
    // Quantisation tables: the latched copy of each component wins.
    JQUANT_TBL const* q[NUM_QUANT_TBLS] = {};
    for (int i = 0; i < NUM_QUANT_TBLS; ++i)
        q[i] = src->quant_tbl_ptrs[i];
    for (int ci = 0; ci < src->num_components; ++ci) {
        jpeg_component_info const& c = src->comp_info[ci];
        if (c.quant_table && c.quant_tbl_no >= 0 && c.quant_tbl_no < NUM_QUANT_TBLS)
            q[c.quant_tbl_no] = c.quant_table;
    }
    for (int i = 0; i < NUM_QUANT_TBLS; ++i) {
        if (!q[i])
            continue;
        bool wide = false;
        for (int k = 0; k < DCTSIZE2; ++k)
            wide = wide || q[i]->quantval[k] > 255;
        o.b(0xFF), o.b(0xDB), o.w(wide ? 2 + 129 : 2 + 65);
        o.b(i | (wide ? 0x10 : 0));
        for (int k = 0; k < DCTSIZE2; ++k) {
            unsigned const v = q[i]->quantval[jpeg_natural_order[k]];
            if (wide)
                o.b(int(v >> 8));
            o.b(int(v));
        }
    }
    for (int ac = 0; ac < 2; ++ac)
        for (int i = 0; i < NUM_HUFF_TBLS; ++i) {
            JHUFF_TBL const* const t = ac ? src->ac_huff_tbl_ptrs[i] : src->dc_huff_tbl_ptrs[i];
            if (!t)
                continue;
            int n = 0;
            for (int l = 1; l <= 16; ++l)
                n += t->bits[l];
            if (n > 256)
                continue;
            o.b(0xFF), o.b(0xC4), o.w(unsigned(2 + 17 + n));
            o.b(i | (ac << 4));
            for (int l = 1; l <= 16; ++l)
                o.b(t->bits[l]);
            for (int k = 0; k < n; ++k)
                o.b(t->huffval[k]);
        }
    if (src->arith_code) {
        o.b(0xFF), o.b(0xCC), o.w(2 + 2 * 2 * NUM_ARITH_TBLS);
        for (int i = 0; i < NUM_ARITH_TBLS; ++i) {
            o.b(i), o.b(src->arith_dc_L[i] | (src->arith_dc_U[i] << 4));
            o.b(i | 0x10), o.b(src->arith_ac_K[i]);
        }
    }
    int const sof = src->arith_code ? (src->progressive_mode ? 0xCA : 0xC9) : (src->progressive_mode ? 0xC2 : 0xC1);
    o.b(0xFF), o.b(sof), o.w(unsigned(8 + 3 * src->num_components));
    o.b(src->data_precision), o.w(src->image_height), o.w(src->image_width), o.b(src->num_components);
    for (int ci = 0; ci < src->num_components; ++ci) {
        jpeg_component_info const& c = src->comp_info[ci];
        o.b(c.component_id), o.b((c.h_samp_factor << 4) | c.v_samp_factor), o.b(c.quant_tbl_no);
    }
    if (src->restart_interval)
        o.b(0xFF), o.b(0xDD), o.w(4), o.w(src->restart_interval);
    o.b(0xFF), o.b(0xDA), o.w(unsigned(6 + 2 * src->comps_in_scan)), o.b(src->comps_in_scan);
    for (int i = 0; i < src->comps_in_scan; ++i) {
        jpeg_component_info const* const c = src->cur_comp_info[i];
        o.b(c->component_id), o.b((c->dc_tbl_no << 4) | c->ac_tbl_no);
    }
    o.b(src->Ss), o.b(src->Se), o.b((src->Ah << 4) | src->Al);
    return o.s;
}

void CopyParameters(IgcJpegDecompress* clone, IgcJpegDecompress const* src)
{
    clone->jpeg_color_space = src->jpeg_color_space;
    clone->out_color_space = src->out_color_space;
    clone->scale_num = src->scale_num;
    clone->scale_denom = src->scale_denom;
    clone->output_gamma = src->output_gamma;
    clone->buffered_image = src->buffered_image;
    clone->raw_data_out = src->raw_data_out;
    clone->dct_method = src->dct_method;
    clone->do_fancy_upsampling = src->do_fancy_upsampling;
    clone->do_block_smoothing = src->do_block_smoothing;
    clone->quantize_colors = src->quantize_colors;
    clone->saw_JFIF_marker = src->saw_JFIF_marker;
    clone->JFIF_major_version = src->JFIF_major_version;
    clone->JFIF_minor_version = src->JFIF_minor_version;
    clone->density_unit = src->density_unit;
    clone->X_density = src->X_density;
    clone->Y_density = src->Y_density;
    clone->saw_Adobe_marker = src->saw_Adobe_marker;
    clone->Adobe_transform = src->Adobe_transform;
    clone->CCIR601_sampling = src->CCIR601_sampling;
    // Shared with the source, which must outlive its clones.
    clone->marker_list = src->marker_list;
    clone->saw_ICC_profile_marker = src->saw_ICC_profile_marker;
    clone->igc_jpeg_color_space = src->igc_jpeg_color_space;
    clone->igc_out_color_space = src->igc_out_color_space;
}

// Through the source's error manager, which does not return.
void Refuse(j_decompress_ptr cinfo) { ERREXIT(cinfo, IGCJ_ERR_NOT_IMPLEMENTED); }

}  // namespace

void IgcJpeg_StartDecompress(j_decompress_ptr cinfo)
{
    IgcJpegScanTakeover_ const takeover = IgcJpeg_PrepareScanConversion_(cinfo);
    jpeg_start_decompress(cinfo);
    IgcJpeg_InstallScanConversion_(cinfo, takeover);
    if (cinfo->raw_data_out && !cinfo->progressive_mode && !cinfo->arith_code && !cinfo->quantize_colors &&
        !cinfo->inputctl->has_multiple_scans && cinfo->global_state == DSTATE_RAW_OK &&
        cinfo->output_scanline == 0)
        Install(cinfo, nullptr);
}

bool jpeg_can_clone_decompress(IgcJpegDecompress const* source)
{
    auto* const src = const_cast<IgcJpegDecompress*>(source);
    if (src->quantize_colors || !IgcJpegSrc::Of(src->src))
        return false;
    return src->global_state == DSTATE_RAW_OK ? Ours(src) : src->global_state == DSTATE_READY;
}

void jpeg_clone_decompress(IgcJpegDecompress const* source, IgcJpegDecompress* clone)
{
    auto* const src = const_cast<IgcJpegDecompress*>(source);
    if (!jpeg_can_clone_decompress(source))
        return Refuse(src);
    bool const started = src->global_state == DSTATE_RAW_OK;
    std::string const header = SynthesiseHeader(src);

    clone->err = src->err;
    IgcJpeg_CreateDecompress(clone);
    try {
        IgcBufSpec spec(int(header.size()), 8);
        IgcSmartPointer<IgcBufBase> buf(new (spec) IgcBufBase(spec));
        std::memcpy(buf->buf(), header.data(), header.size());
        IgcSmartPointer<IgcJpegSrcMem> head = IgcJpegSrcMem::Create(buf.get());
        head->attach(clone);
        jpeg_read_header(clone, FALSE);
        head->detach(clone);
        CopyParameters(clone, src);
        clone->unread_marker = src->unread_marker;
        if (started) {
            jpeg_start_decompress(clone);
            Install(clone, src);
            clone->input_iMCU_row = src->input_iMCU_row;
            clone->output_iMCU_row = src->output_iMCU_row;
            clone->output_scanline = src->output_scanline;
            clone->unread_marker = src->unread_marker;
        }
        clone->marker->next_restart_num = src->marker->next_restart_num;
        clone->marker->discarded_bytes = src->marker->discarded_bytes;
        // The source's clone owns itself: it goes with the clone.
        clone->src = IgcJpegSrc::Clone(clone, IgcJpegSrc::Of(src->src));
    } catch (...) {
        // The object is already gone when the error exit destroyed it.
        clone->marker_list = nullptr;
        IgcJpeg_DestroyDecompress(clone);
        throw;
    }
}

JQUANT_TBL* jpeg_clone_quant_table(j_common_ptr cinfo, JQUANT_TBL const* table)
{
    JQUANT_TBL* const t = jpeg_alloc_quant_table(cinfo);
    *t = *table;
    return t;
}

JHUFF_TBL* jpeg_clone_huff_table(j_common_ptr cinfo, JHUFF_TBL const* table)
{
    JHUFF_TBL* const t = jpeg_alloc_huff_table(cinfo);
    *t = *table;
    return t;
}

void* j_clone_dct_table(j_decompress_ptr cinfo, void const* table)
{
    constexpr size_t Bytes = DCTSIZE2 * 4;
    void* const t = (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, Bytes);
    std::memcpy(t, table, Bytes);
    return t;
}
