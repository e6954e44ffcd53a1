#pragma once
// The engine's layer around libjpeg-turbo: creating and destroying libjpeg
// objects, the standard error manager with the engine's messages, the APP2
// ICC reader, one DQT segment per frame and one DHT segment per scan, memory
// accounting, the added colour spaces and raw-data upsampling.

#include "Jpeg/IgcJpegLib.h"
#include "Jpeg/IgcJpegSrc.h"

#include <vector>

// Messages of the engine that libjpeg-turbo lacks, in an add-on table above
// the library's own codes. Refer to them by name.
enum IgcJpegAddonMessage : int {
    IGCJ_FIRST_ADDON = 1000,
    IGCJ_TRC_ICC_APP2 = IGCJ_FIRST_ADDON,  // sequence number, number of chunks
    IGCJ_TRC_UNKNOWN_APP2,                 // payload length
    IGCJ_ERR_NOT_IMPLEMENTED,
    IGCJ_LAST_ADDON = IGCJ_ERR_NOT_IMPLEMENTED
};

// The engine's colour spaces. 0 to 5 are libjpeg's; 6 to 9 are the
// engine's own and are never handed to libjpeg-turbo, which gives those
// values to its extended RGB spaces.
enum IgcJpegColorSpace : int {
    IGCJ_UNKNOWN = JCS_UNKNOWN,
    IGCJ_GRAYSCALE = JCS_GRAYSCALE,
    IGCJ_RGB = JCS_RGB,
    IGCJ_YCbCr = JCS_YCbCr,
    IGCJ_CMYK = JCS_CMYK,
    IGCJ_YCCK = JCS_YCCK,
    JCS_PHOTOYCC = 6,
    JCS_GRAYSCALE_ALPHA = 7,
    JCS_PHOTOYCC_ALPHA = 8,
    JCS_YCbCr_ALPHA = 9
};

// A decompress object of the engine: libjpeg's record first, then what the
// engine keeps beside it.
struct IgcJpegDecompress : jpeg_decompress_struct {
    // Set by the APP2 reader when an ICC profile marker was seen; stays set.
    bool saw_ICC_profile_marker = false;
    // The stream's and the output's colour spaces for the engine's raw-data
    // conversion, engine values; -1 takes libjpeg's jpeg_color_space /
    // out_color_space.
    int igc_jpeg_color_space = -1;
    int igc_out_color_space = -1;
    // Work rows of jpeg_upsample_raw_data, one per component.
    std::vector<JSAMPLE> upsample_work;
};

// libjpeg's standard error manager with the engine's behaviour: error_exit
// releases an attached engine manager, destroys the object and throws
// IgcEx_LogicError with the formatted message; output_message logs at level
// 3; the add-on messages are known.
jpeg_error_mgr* IgcJpeg_StdError(jpeg_error_mgr* err);
// Adds the engine's message table to any error manager.
void IgcJpeg_AddMessages(jpeg_error_mgr* err) noexcept;

// Creation through libjpeg-turbo's own entry points; the decompressor also
// gets the engine's APP2 reader.
void IgcJpeg_CreateDecompress(IgcJpegDecompress* cinfo);
void IgcJpeg_CreateCompress(j_compress_ptr cinfo);
// The engine's destroy calls: an attached engine manager (one that holds
// itself) is released first, `src` / `dest` cleared, then turbo destroys.
void IgcJpeg_DestroyDecompress(j_decompress_ptr cinfo) noexcept;
void IgcJpeg_DestroyCompress(j_compress_ptr cinfo) noexcept;
// Either kind, for error exits that only have the common record.
void IgcJpeg_Destroy(j_common_ptr cinfo) noexcept;

// The APP2 processor: each ICC profile marker is saved whole at the end of
// the marker list; other APP2 markers are skipped. `cinfo` must be an
// IgcJpegDecompress.
boolean get_app2(j_decompress_ptr cinfo);

// One DQT segment for the frame and one DHT segment per scan: installs the
// engine's frame and scan header writers. Call between jpeg_start_compress
// and the first scanline; arithmetic coding keeps turbo's writers.
void IgcJpeg_InstallTableGrouping(j_compress_ptr cinfo);
// The single DQT of the frame; 1 when any table of the frame needs 16 bits.
int emit_all_dqts(j_compress_ptr cinfo);
// The single DHT of the current scan.
void emit_all_dhts(j_compress_ptr cinfo);
// The bytes one table adds to a DHT segment (0 when already sent).
int dht_bytes(j_compress_ptr cinfo, int table, boolean is_ac);

// Expands the raw component rows of the row group that jpeg_read_raw_data
// has just read into finished pixel rows (box upsampling per component, then
// the colour conversion of the two colour spaces of `cinfo`, which must be
// an IgcJpegDecompress). Writes and returns the rows that belong to the
// image: the last row group is shorter.
JDIMENSION jpeg_upsample_raw_data(j_decompress_ptr cinfo, JSAMPARRAY output, JDIMENSION max_rows,
                                  JSAMPIMAGE raw);
// The component count of a pixel that jpeg_upsample_raw_data writes; the
// libjpeg errors "Bogus JPEG colorspace" for a component count that does
// not fit the stream's space, "Unsupported color conversion request" for a
// pair it cannot convert.
int IgcJpeg_RawOutComponents(j_decompress_ptr cinfo);

// The PhotoYCC tone table with clamping: below 0 is 0, above its end 255.
JSAMPLE IgcJpeg_PhotoTone(int index) noexcept;
// The colour converters, per pixel of one row (for tests and the merged
// PhotoYCC upsampling).
void grayscale_plus_alpha_convert(JSAMPLE const* range, JSAMPLE const* g, JSAMPLE const* a, JSAMPLE* out,
                                  JDIMENSION n);
void ycc_plus_alpha_rgb_convert(JSAMPLE const* range, JSAMPLE const* const in[4], JSAMPLE* out, JDIMENSION n);
void photo_ycc_rgb_convert(JSAMPLE const* const in[3], JSAMPLE* out, JDIMENSION n);
void photo_ycc_plus_alpha_rgb_convert(JSAMPLE const* const in[4], JSAMPLE* out, JDIMENSION n);
// One merged PhotoYCC row: Y of full width, chroma of half width.
void merged_upsample_photo_ycc_row(JSAMPLE const* y, JSAMPLE const* c1, JSAMPLE const* c2, JSAMPLE* out,
                                   JDIMENSION width);

// jpeg_start_decompress of an IgcJpegDecompress. For a single-scan
// sequential Huffman stream in raw mode it also installs the engine's
// entropy decoder and coefficient controller, whose state a clone can carry
// on. Scanline output where either engine space is one of 6 to 9 is
// converted by the engine (PhotoYCC by its merged upsampler where libjpeg
// would merge); output_components is then the engine's count. Such an
// object must not use jpeg_skip_scanlines or jpeg_crop_scanline, which
// assume turbo's own modules.
void IgcJpeg_StartDecompress(j_decompress_ptr cinfo);
// Makes `clone` (created here; destroy it with IgcJpeg_DestroyDecompress)
// continue from the point `source` has reached: right after
// jpeg_read_header, or after IgcJpeg_StartDecompress in raw mode between row
// groups. Other states: "Not implemented yet". The clone shares the
// source's error manager and saved markers: the source must outlive it.
// (Filled in place: a started libjpeg object must not move.)
void jpeg_clone_decompress(IgcJpegDecompress const* source, IgcJpegDecompress* clone);
// Whether jpeg_clone_decompress would accept the source (a refusal goes
// through the source's error exit, which destroys it).
bool jpeg_can_clone_decompress(IgcJpegDecompress const* source);

// Whole copies of a table in `cinfo`'s permanent pool, the "sent" flag
// included.
JQUANT_TBL* jpeg_clone_quant_table(j_common_ptr cinfo, JQUANT_TBL const* table);
JHUFF_TBL* jpeg_clone_huff_table(j_common_ptr cinfo, JHUFF_TBL const* table);
// A copy of a component's inverse-DCT multiplier table (64 four-byte
// entries) in `cinfo`'s image pool.
void* j_clone_dct_table(j_decompress_ptr cinfo, void const* table);

// Bytes the object's memory manager has obtained from the system.
long jpeg_mem_used_decompress(j_decompress_ptr cinfo);
long jpeg_mem_used_compress(j_compress_ptr cinfo);
