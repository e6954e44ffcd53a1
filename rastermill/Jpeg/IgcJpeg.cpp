// The layer around libjpeg-turbo: error manager and messages, creation and
// destruction, the APP2 ICC reader, grouped table segments and memory
// accounting.

#include "Jpeg/IgcJpeg.h"

#include "Igc/IgcException.h"
#include "Igc/IgcLogEvent.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

char const* const AddonMessages[] = {
    "ICC Profile APP2 marker: sequence number %d, number of chunks %d",
    "Unknown APP2 marker (not ICC Profile), length %u",
    "Not implemented yet",
    nullptr,
};

void ErrorExit(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    IgcJpeg_Destroy(cinfo);
    IgcThrow(new IgcEx_LogicError(text, IgcWhere::CreateRaw("jerror", 87)));
}

void OutputMessage(j_common_ptr cinfo)
{
    if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) < 3)
        return;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    IgcLogEvent::LogOne_(text, IgcWhere::CreateRaw("jerror", 106), 3);
}

}  // namespace

void IgcJpeg_AddMessages(jpeg_error_mgr* err) noexcept
{
    err->addon_message_table = AddonMessages;
    err->first_addon_message = IGCJ_FIRST_ADDON;
    err->last_addon_message = IGCJ_LAST_ADDON;
}

jpeg_error_mgr* IgcJpeg_StdError(jpeg_error_mgr* err)
{
    jpeg_std_error(err);
    err->error_exit = &ErrorExit;
    err->output_message = &OutputMessage;
    IgcJpeg_AddMessages(err);
    return err;
}

// ---- Creation and destruction

void IgcJpeg_CreateDecompress(IgcJpegDecompress* cinfo)
{
    jpeg_create_decompress(cinfo);
    // A multi-scan frame's whole-image coefficient buffer is held to the
    // engine's buffer limit. turbo has no backing store, so a bigger one is
    // refused ("Backing store not supported") before it is allocated; a
    // small hostile stream could otherwise claim and zero many gigabytes.
    constexpr long MaxMemory = 0x7FFFFFFF;
    if (cinfo->mem->max_memory_to_use <= 0 || cinfo->mem->max_memory_to_use > MaxMemory)
        cinfo->mem->max_memory_to_use = MaxMemory;
    cinfo->saw_ICC_profile_marker = false;
    jpeg_set_marker_processor(cinfo, JPEG_APP0 + 2, &get_app2);
}

void IgcJpeg_CreateCompress(j_compress_ptr cinfo) { jpeg_create_compress(cinfo); }

void IgcJpeg_DestroyDecompress(j_decompress_ptr cinfo) noexcept
{
    if (IgcJpegSrc* const src = IgcJpegSrc::Of(cinfo->src); src && src->attached()) {
        cinfo->src = nullptr;
        src->releaseSelf_();
    }
    jpeg_destroy_decompress(cinfo);
}

void IgcJpeg_DestroyCompress(j_compress_ptr cinfo) noexcept
{
    if (IgcJpegDst* const dst = IgcJpegDst::Of(cinfo->dest); dst && dst->attached()) {
        cinfo->dest = nullptr;
        dst->releaseSelf_();
    }
    jpeg_destroy_compress(cinfo);
}

void IgcJpeg_Destroy(j_common_ptr cinfo) noexcept
{
    if (cinfo->is_decompressor)
        IgcJpeg_DestroyDecompress(reinterpret_cast<j_decompress_ptr>(cinfo));
    else
        IgcJpeg_DestroyCompress(reinterpret_cast<j_compress_ptr>(cinfo));
}

// ---- APP2

namespace {

// One byte from the source, refilling as libjpeg's readers do.
JOCTET NextByte(j_decompress_ptr cinfo)
{
    jpeg_source_mgr* const src = cinfo->src;
    if (src->bytes_in_buffer == 0 && !(*src->fill_input_buffer)(cinfo))
        ERREXIT(cinfo, JERR_CANT_SUSPEND);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
}

}  // namespace

boolean get_app2(j_decompress_ptr cinfo)
{
    auto* const self = static_cast<IgcJpegDecompress*>(cinfo);
    unsigned const hi = NextByte(cinfo);
    unsigned const length = (hi << 8) | NextByte(cinfo);
    // A length below 2 is corrupt; treated as an empty payload.
    unsigned const payload = length >= 2 ? length - 2 : 0;
    unsigned done = 0;
    if (payload >= 14) {
        JOCTET head[14];
        for (JOCTET& b : head)
            b = NextByte(cinfo);
        done = 14;
        if (std::memcmp(head, "ICC_PROFILE", 12) == 0) {
            TRACEMS2(cinfo, 1, IGCJ_TRC_ICC_APP2, head[12], head[13]);
            self->saw_ICC_profile_marker = true;
            auto* const m = static_cast<jpeg_saved_marker_ptr>((*cinfo->mem->alloc_large)(
                reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, sizeof(jpeg_marker_struct) + payload));
            m->next = nullptr;
            m->marker = JPEG_APP0 + 2;
            m->original_length = payload;
            m->data_length = payload;
            m->data = reinterpret_cast<JOCTET*>(m + 1);
            std::memcpy(m->data, head, 14);
            for (unsigned i = 14; i < payload; ++i)
                m->data[i] = NextByte(cinfo);
            jpeg_saved_marker_ptr* tail = &cinfo->marker_list;
            while (*tail)
                tail = &(*tail)->next;
            *tail = m;
            return TRUE;
        }
    }
    TRACEMS1(cinfo, 1, IGCJ_TRC_UNKNOWN_APP2, payload);
    if (payload > done)
        (*cinfo->src->skip_input_data)(cinfo, long(payload - done));
    return TRUE;
}

// ---- One DQT per frame, one DHT per scan

namespace {

void EmitByte(j_compress_ptr cinfo, int v)
{
    jpeg_destination_mgr* const dest = cinfo->dest;
    *dest->next_output_byte++ = JOCTET(v);
    if (--dest->free_in_buffer == 0 && !(*dest->empty_output_buffer)(cinfo))
        ERREXIT(cinfo, JERR_CANT_SUSPEND);
}

void Emit2(j_compress_ptr cinfo, unsigned v)
{
    EmitByte(cinfo, int((v >> 8) & 0xFF));
    EmitByte(cinfo, int(v & 0xFF));
}

bool Needs16(JQUANT_TBL const* t)
{
    for (int i = 0; i < DCTSIZE2; ++i)
        if (t->quantval[i] > 255)
            return true;
    return false;
}

JQUANT_TBL* QuantTable(j_compress_ptr cinfo, int no)
{
    JQUANT_TBL* const t = no >= 0 && no < NUM_QUANT_TBLS ? cinfo->quant_tbl_ptrs[no] : nullptr;
    if (!t)
        ERREXIT1(cinfo, JERR_NO_QUANT_TABLE, no);
    return t;
}

JHUFF_TBL* HuffTable(j_compress_ptr cinfo, int no, bool ac)
{
    JHUFF_TBL* const t =
        no >= 0 && no < NUM_HUFF_TBLS ? (ac ? cinfo->ac_huff_tbl_ptrs[no] : cinfo->dc_huff_tbl_ptrs[no]) : nullptr;
    if (!t)
        ERREXIT1(cinfo, JERR_NO_HUFF_TABLE, no + (ac ? 16 : 0));
    return t;
}

// The body of one table (class-and-number byte, counts, values); marks it sent.
void EmitDhtBody(j_compress_ptr cinfo, int no, bool ac)
{
    JHUFF_TBL* const t = HuffTable(cinfo, no, ac);
    if (t->sent_table)
        return;
    EmitByte(cinfo, no + (ac ? 16 : 0));
    int n = 0;
    for (int i = 1; i <= 16; ++i) {
        EmitByte(cinfo, t->bits[i]);
        n += t->bits[i];
    }
    for (int i = 0; i < n; ++i)
        EmitByte(cinfo, t->huffval[i]);
    t->sent_table = TRUE;
}

// The tables a component uses in the current scan: DC first, then AC.
void ScanTables(j_compress_ptr cinfo, jpeg_component_info const* c, int out[2][2], int& count)
{
    count = 0;
    if (!cinfo->progressive_mode) {
        out[count][0] = c->dc_tbl_no, out[count++][1] = 0;
        out[count][0] = c->ac_tbl_no, out[count++][1] = 1;
    } else if (cinfo->Ss == 0) {
        if (cinfo->Ah == 0)
            out[count][0] = c->dc_tbl_no, out[count++][1] = 0;
    } else {
        out[count][0] = c->ac_tbl_no, out[count++][1] = 1;
    }
}

// turbo's own writers, kept to write the SOF, DRI and SOS after our grouped
// segments; the same functions for every object.
std::atomic<void (*)(j_compress_ptr)> TurboFrameHeader{nullptr};
std::atomic<void (*)(j_compress_ptr)> TurboScanHeader{nullptr};

void WriteFrameHeader(j_compress_ptr cinfo)
{
    emit_all_dqts(cinfo);
    // Every table is marked sent now: turbo writes only the start of frame,
    // choosing its marker from the tables' precision as before.
    TurboFrameHeader.load(std::memory_order_acquire)(cinfo);
}

void WriteScanHeader(j_compress_ptr cinfo)
{
    emit_all_dhts(cinfo);
    TurboScanHeader.load(std::memory_order_acquire)(cinfo);
}

}  // namespace

int emit_all_dqts(j_compress_ptr cinfo)
{
    JQUANT_TBL* write[MAX_COMPONENTS];
    int numbers[MAX_COMPONENTS];
    int n = 0;
    unsigned length = 2;
    int prec = 0;
    for (int ci = 0; ci < cinfo->num_components; ++ci) {
        int const no = cinfo->comp_info[ci].quant_tbl_no;
        JQUANT_TBL* const t = QuantTable(cinfo, no);
        bool const wide = Needs16(t);
        prec |= wide ? 1 : 0;
        bool earlier = false;
        for (int k = 0; k < ci; ++k)
            earlier = earlier || cinfo->comp_info[k].quant_tbl_no == no;
        if (t->sent_table || earlier)
            continue;
        write[n] = t;
        numbers[n++] = no;
        length += wide ? 129 : 65;
    }
    if (n == 0)
        return prec;
    EmitByte(cinfo, 0xFF);
    EmitByte(cinfo, 0xDB);
    Emit2(cinfo, length);
    for (int i = 0; i < n; ++i) {
        bool const wide = Needs16(write[i]);
        EmitByte(cinfo, numbers[i] + ((wide ? 1 : 0) << 4));
        for (int k = 0; k < DCTSIZE2; ++k) {
            unsigned const v = write[i]->quantval[jpeg_natural_order[k]];
            if (wide)
                EmitByte(cinfo, int(v >> 8));
            EmitByte(cinfo, int(v & 0xFF));
        }
        write[i]->sent_table = TRUE;
    }
    return prec;
}

int dht_bytes(j_compress_ptr cinfo, int table, boolean is_ac)
{
    JHUFF_TBL const* const t = HuffTable(cinfo, table, is_ac);
    if (t->sent_table)
        return 0;
    int n = 17;
    for (int i = 1; i <= 16; ++i)
        n += t->bits[i];
    return n;
}

void emit_all_dhts(j_compress_ptr cinfo)
{
    // Counted tables: (number, class) pairs already seen in this scan.
    int seen[MAX_COMPS_IN_SCAN * 2][2];
    int nseen = 0;
    unsigned length = 2;
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        int tables[2][2];
        int count;
        ScanTables(cinfo, cinfo->cur_comp_info[i], tables, count);
        for (int k = 0; k < count; ++k) {
            bool dup = false;
            for (int s = 0; s < nseen; ++s)
                dup = dup || (seen[s][0] == tables[k][0] && seen[s][1] == tables[k][1]);
            if (dup)
                continue;
            seen[nseen][0] = tables[k][0];
            seen[nseen++][1] = tables[k][1];
            length += unsigned(dht_bytes(cinfo, tables[k][0], tables[k][1] ? TRUE : FALSE));
        }
    }
    if (length == 2)
        return;
    EmitByte(cinfo, 0xFF);
    EmitByte(cinfo, 0xC4);
    Emit2(cinfo, length);
    for (int i = 0; i < cinfo->comps_in_scan; ++i) {
        int tables[2][2];
        int count;
        ScanTables(cinfo, cinfo->cur_comp_info[i], tables, count);
        for (int k = 0; k < count; ++k)
            EmitDhtBody(cinfo, tables[k][0], tables[k][1] != 0);
    }
}

void IgcJpeg_InstallTableGrouping(j_compress_ptr cinfo)
{
    if (cinfo->arith_code || !cinfo->marker)
        return;
    jpeg_marker_writer* const m = cinfo->marker;
    if (m->write_frame_header == &WriteFrameHeader)
        return;
    TurboFrameHeader.store(m->write_frame_header, std::memory_order_release);
    TurboScanHeader.store(m->write_scan_header, std::memory_order_release);
    m->write_frame_header = &WriteFrameHeader;
    m->write_scan_header = &WriteScanHeader;
}

// ---- Memory accounting

namespace {

// turbo keeps its total in the memory manager's private record, after the
// public one, the pool lists (small and large per pool) and the two lists of
// virtual arrays. The offset is checked once against real allocations; if
// it does not behave like the total, accounting reports -1.
constexpr size_t TotalOffset = sizeof(jpeg_memory_mgr) + (2 * JPOOL_NUMPOOLS + 2) * sizeof(void*);

size_t ReadTotal(j_common_ptr cinfo)
{
    size_t v;
    std::memcpy(&v, reinterpret_cast<char const*>(cinfo->mem) + TotalOffset, sizeof v);
    return v;
}

bool OffsetChecked()
{
    static bool const ok = [] {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        auto* const c = reinterpret_cast<j_common_ptr>(&d);
        size_t const v0 = ReadTotal(c);
        (*d.mem->alloc_large)(c, JPOOL_IMAGE, 100000);
        size_t const v1 = ReadTotal(c);
        (*d.mem->alloc_large)(c, JPOOL_PERMANENT, 200000);
        size_t const v2 = ReadTotal(c);
        jpeg_destroy_decompress(&d);
        return v0 >= sizeof(jpeg_memory_mgr) && v0 < 65536 && v1 >= v0 + 100000 && v1 < v0 + 104096 &&
               v2 >= v1 + 200000 && v2 < v1 + 204096;
    }();
    return ok;
}

long MemUsed(j_common_ptr cinfo)
{
    if (!cinfo->mem || !OffsetChecked())
        return -1;
    return long(ReadTotal(cinfo));
}

}  // namespace

long jpeg_mem_used_decompress(j_decompress_ptr cinfo) { return MemUsed(reinterpret_cast<j_common_ptr>(cinfo)); }
long jpeg_mem_used_compress(j_compress_ptr cinfo) { return MemUsed(reinterpret_cast<j_common_ptr>(cinfo)); }
