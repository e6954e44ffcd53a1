#pragma once
// Raster handles: IrsRasConst reads, IrsRas also writes. A handle is a small
// value: a counted pointer to a pixel store, the rectangle it covers in its
// own coordinates, the offset from those to the store's (store point =
// handle point + offset) and a scale value no operation here interprets.
//
// Nothing ties the fields together: a rectangle may reach outside the store.
// Moving and cutting change the handle and are non-const; every operation
// that writes pixels is const, because it changes only the shared store, so
// a const reference to an IrsRas is a writable destination. Rectangles given
// to the operations are in handle coordinates; the fills pass them on
// unclipped, while premultiplication and inversion, which write memory
// directly, cut them to the store first.
//
// An operation that needs a store refuses on an empty handle with
// "IrsRas with no underlying buffer".

#include "Igc/IgcBagItem.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcRefCount.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcRectArea.h"
#include "IgcMath/IgcSymmetry.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsBuf.h"
#include "Irs/IrsBufSolid.h"
#include "Irs/IrsPixelValue.h"
#include "Irs/IrsTypes.h"

#include <iosfwd>

struct storeRGBnCount;

class IrsRasConst : public Irs {
public:
    // The empty handle: no store, rect all zero, offset (0, 0), scale 1.
    IrsRasConst() noexcept = default;
    // The whole store from (0, 0) to its dimension; a null store gives the
    // empty handle.
    explicit IrsRasConst(IgcSmartPointerConst<IrsBuf> const& buf);
    explicit IrsRasConst(IrsBuf const* buf) : IrsRasConst(IgcSmartPointerConst<IrsBuf>(buf)) {}

    // ---- Fields.
    IgcRect const& rect() const noexcept { return rect_; }
    IgcXY const& offset() const noexcept { return offset_; }
    double scale() const noexcept { return scale_; }
    // The origin moves to p; the handle keeps seeing the same pixels.
    void pos(IgcXY p);
    // Cuts (or widens) the handle; nothing is intersected or tested.
    void rect(IgcRect const& r) noexcept { rect_ = r; }
    IrsRasConst matchPixelType(IrsPixelType const& type, IgcSmartPointer<VccColorSpace> const& space,
                               IgcSmartPointer<VccOptions> const& options) const;
    // Consistency hooks; nothing to check.
    void getScafVals() const noexcept {}
    void checkScafVals() const noexcept {}
    bool hasBuf() const noexcept { return !buf_.isNull(); }

    // ---- The store.
    IgcSmartPointerConst<IrsBuf> bufConst() const { return buf_; }
    IrsBuf const* bufRawConst() const noexcept { return buf_.get(); }

    // A handle on the store's alpha plane with this handle's rect and offset
    // and scale 1; the empty handle when the store gives no plane.
    IrsRasConst alphaBuf() const;
    // A handle on the store's colour map; empty when there is none.
    IrsRasConst cmap() const;
    // Whether the store's increments (and its alpha plane's) are the packed
    // ones for this handle's width.
    bool hasNormalIncs() const;
    // The pixel at sq (handle coordinates) in its logical sense; an indexed
    // store gives its colour-map entry. No colour space.
    IrsPixelValue pixelValue(IgcUnitSquare const& sq) const;

    // ---- Raw debug files (Irs/IrsRasRaw.h). load reads a raw file and its
    // alpha companion into a new raster from the allocator and makes this
    // handle refer to it; false (handle unchanged) when the path has no raw
    // name or cannot be opened. dump writes the colour file, and the alpha
    // file when the store has a raster alpha plane; base may hold a
    // directory; a file that cannot be created raises IgcEx_Unsupported.
    bool load(char const* path, IgcSmartPointer<IgcAllocator> allocator);
    void dump(char const* base) const;

    // ---- Test diagnostics (Irs/IrsTest.h). Each decides once per call, on
    // the store's data type or value map, which loop runs; an encoding
    // without one raises IgcEx_Unsupported before any pixel is touched.
    // The colour values, and the alpha values, condensed with h = h * 131 + v
    // (inverted mattes and pads hash as their plain forms); each also leaves
    // its result in IrsLastHashValue or IrsLastAlphaHashValue.
    int test_hash() const;
    int test_alphaHash() const;
    // Euclidean distance of the normalised values over the common rect.
    double test_dist(IrsRasConst const& other) const;
    // Headerless files prefix + suffix + ".raw": 8-bit colour samples (a
    // non-8-bit raster converted to the 8-bit type of its colour group), or
    // one 8-bit alpha sample per pixel; announced on the standard output.
    void test_dumpBuf(char const* prefix, char const* suffix) const;
    void test_alphaDumpBuf(char const* prefix, char const* suffix) const;
    // Same pixel type, rect, colour in every component and alpha (implied
    // alpha where one side has none); MapDouble within 0.0001.
    bool test_Equal(IrsRasConst const& other) const;

protected:
    // The store, or the refusal of an empty handle.
    IrsBuf const& store_() const;
    IrsBuf& storeW_() const { return const_cast<IrsBuf&>(store_()); }
    // r in store coordinates (may throw IgcEx_Overflow).
    IgcRect toStore_(IgcRect const& r) const;

    IgcSmartPointerConst<IrsBuf> buf_;
    IgcRect rect_;
    IgcXY offset_;
    double scale_ = 1.0;
};

class IrsRas : public IrsRasConst {
public:
    IrsRas() noexcept = default;
    explicit IrsRas(IgcSmartPointer<IrsBuf> const& buf) : IrsRasConst(IgcSmartPointerConst<IrsBuf>(buf)) {}
    explicit IrsRas(IrsBuf* buf) : IrsRas(IgcSmartPointer<IrsBuf>(buf)) {}

    IgcSmartPointer<IrsBuf> buf() const { return IgcSmartPointer<IrsBuf>(const_cast<IrsBuf*>(buf_.get())); }

    // ---- Alpha plane and colour map.
    IrsRas alphaBuf() const;
    // a's store becomes the store's alpha plane (null for an empty a);
    // nothing is compared.
    void alphaBuf(IrsRas const& a) const;
    IrsRas cmap() const;
    // Installs cm's store as the colour map of this indexed raster; cm must
    // be one row at (0, 0) covering its whole store.
    void cmap(IrsRas const& cm) const;

    // ---- Pixels. Colour samples of the rect become the raw zero of their
    // map (no inversion), and the alpha too when alpha is enabled.
    void clear() const;

    // ---- Fills: one value over a rectangle (the handle's rect when none is
    // given), passed to the store unclipped.
    // The samples as the store lays out a pixel.
    void fill(IgcRect const& r, IrsBufSolid const& s) const;
    // Converted to the store's pixel type (inverted for an inverted type),
    // then its alpha, never inverted, to the alpha plane.
    void fill(IgcRect const& r, IrsPixelValue const& v) const;
    void fill(IrsPixelValue const& v) const { fill(rect_, v); }
    // Raw samples of the first component's data type, not scaled; a sixth
    // component gets zero.
    void fill(IgcRect const& r, int a, int b, int c, int d, int e) const;
    void fill(int a, int b, int c, int d, int e) const { fill(rect_, a, b, c, d, e); }
    // v as the first component; the others get zero.
    void fill(IgcRect const& r, IrsBufSolid1 const& v) const;
    void fill(IrsBufSolid1 const& v) const { fill(rect_, v); }
    // The raw sample a in the alpha plane.
    void alphaFill(IgcRect const& r, int a) const;

    // ---- Premultiplication in place: the colour samples are multiplied by
    // (divided by) their alpha; the pixel type is left to the caller.
    void premul() const;
    void unpremul() const;

    // ---- The inverse of every colour value of r; premultiplied colours are
    // inverted unmultiplied under the same alpha, indexes as numbers. The
    // alpha plane is not changed.
    void invert(IgcRect const& r) const;

    // ---- Copies between rasters over the rectangle two handles share.
    // copyFrom keeps the meaning of the pixels: samples are complemented
    // between a plain and an inverted matte type, an indexed source is
    // expanded through its colour map, and the alpha plane is brought up to
    // date first. copyFromRaw carries the stored colour samples over as they
    // are. copyIndexedFrom writes the entries of cmap that index selects.
    void copyFrom(IrsRasConst const& src) const;
    void copyFromRaw(IrsRasConst const& src) const;
    void copyIndexedFrom(IrsRasConst const& index, IrsRasConst const& cmap) const;
    // Over each rectangle of area inside every handle's rect: a copy of src,
    // or the last source matted over the first (IrsMatte) through the middle
    // ones as mattes. The caller's area is left as it was.
    void copyFrom(IgcRectArea area, IrsRasConst const& src) const;
    void copyFrom(IgcRectArea area, IrsRasConst const& a, IrsRasConst const& b) const;
    void copyFrom(IgcRectArea area, IrsRasConst const& a, IrsRasConst const& m1, IrsRasConst const& b) const;
    void copyFrom(IgcRectArea area, IrsRasConst const& a, IrsRasConst const& m1, IrsRasConst const& m2,
                  IrsRasConst const& b) const;
    // The colour-plane kernels behind them; no alpha plane is touched. The
    // raw kernel copies as many components as the smaller pixel of the two
    // holds, complementing each when invert is set; both refuse two data
    // types that differ.
    void copyFromRaw_noAlpha_(IrsRasConst const& src, bool invert) const;
    void copyIndexedFrom_noAlpha_(IrsRasConst const& index, IrsRasConst const& cmap) const;
    // Component srcPlane of src into component dstPlane of this raster; the
    // other components stay.
    void copyPlane(int dstPlane, IrsRasConst const& src, int srcPlane) const;
    // Joins the components of the inputs, in order, into this raster's
    // planes; a null input leaves one plane untouched.
    void spliceIn(IrsRas const* a, IrsRas const* b, IrsRas const* c, IrsRas const* d, IrsRas const* e) const;
    // Makes each given output (standard buffers of this raster's data type)
    // show the next run of this raster's planes, sharing its pixel memory.
    void spliceOut(IrsRas const* a, IrsRas const* b, IrsRas const* c, IrsRas const* d, IrsRas const* e) const;
    // One output of spliceOut: this raster's buffer starts at plane p of src.
    void spliceOutStuff_(IrsRas const& src, int p) const;

    // ---- Dithering onto a palette: an 8-bit RGB raster whose first row
    // holds the entries. Over the rectangle this raster shares with src,
    // each pixel gets the index byte of a palette entry for the colour in
    // src's first three samples, or, for an indexed src, in the entry of
    // srcCmap its index names. Nearest takes the closest entry per pixel
    // (ties to the lower index); ErrorProp diffuses the error Floyd-Steinberg
    // fashion. Quantizing without a palette is not supported: both
    // overloads refuse.
    void ditherIndexNearest(IrsRasConst const& palette, IrsRasConst const& src, IrsRasConst const& srcCmap) const;
    void ditherIndexErrorProp(IrsRasConst const& palette, IrsRasConst const& src, IrsRasConst const& srcCmap) const;
    void ditherQuantizeErrorProp(IrsRasConst const& src) const;
    void ditherQuantizeErrorProp(IrsRasConst const& src, IrsRasConst const& srcCmap) const;

    // ---- Conversion into this raster's pixel type over the rectangle the
    // two handles share; the destination's store is marked as having
    // contents even when nothing is converted.
    void convertFrom(IrsRasConst const& src, DitherId dither) const;
    // Each rectangle of area inside this raster's rect, with DitherNearest.
    void convertFrom(IgcRectArea area, IrsRasConst const& src) const;
    // Through a colour converter from the cache when Irs::NeedVcc says the
    // two stores' spaces need one under the options; otherwise as above,
    // with DitherNearest.
    void convertFrom(IrsRasConst const& src, IgcSmartPointer<VccOptions> const& options) const;
    // Through the given converter, by way of temporaries in its pixel types
    // (chosen by this raster's sample width) where the rasters are not.
    void convertFrom(IrsRasConst const& src, IgcSmartPointer<VccConverter> const& converter) const;
    void convertFrom(IgcRectArea area, IrsRasConst const& src, IgcSmartPointer<VccOptions> const& options) const;

    // ---- Whole-factor scaling between grids a factor apart: destination
    // pixel (x, y) stands for the source block f*x .. f*x + f - 1 by
    // f*y .. f*y + f - 1. The source is read in the destination's layout
    // (same data type and component count, else IgcEx_LogicError).
    // scaleDownFrom: the rounded mean of each block (f >= 2) wholly inside
    // src, colour and alpha; marks the store as having contents.
    void scaleDownFrom(IrsRasConst const& src, int factor) const;
    // The block's top-left pixel (f >= 1), colour only.
    void scaleDownFromSpecial(IrsRasConst const& src, int factor);
    // Each source pixel replicated into an a x a block (a >= 1; a = 1 copies
    // or converts), colour and alpha; marks the store as having contents.
    void scaleUpFrom(IrsRasConst const& src, int a) const;

    // ---- A raster of the wanted pixel type and colour space: this one when
    // it already is, else a converted copy over the same rect.
    IrsRas matchPixelType(IrsPixelType const& type, IgcSmartPointer<VccColorSpace> const& space,
                          IgcSmartPointer<VccOptions> const& options) const;
    // The same, changing this handle; RGB and BGR swap in place.
    void matchPixelTypeInPlace(IrsPixelType const& type, IgcSmartPointer<VccColorSpace> const& space,
                               IgcSmartPointer<VccOptions> const& options);

    // ---- Changing one property of the raster. The store makes the change
    // itself when it says it can (and then every handle on it sees it);
    // otherwise the change is refused with "IrsBuf can't mutate" or this
    // handle alone takes a replacement store: a copy or a view of the old.
    // Solid values become addressable pixels (the handle is not changed).
    void mutateRasterize() { rasterize(); }
    void rasterize() const;
    // Addressable colour pixels and a separate addressable alpha plane.
    void mutateRasterizePlusAlpha() { alphaRasterize(); }
    void alphaRasterize() const;
    void mutateIncs(IgcXY incs);
    void mutateIncs(IgcXY incs, IgcXY alphaIncs);
    void mutatePremul(bool premul);
    void mutateDecode();
    void mutateAlphaEnabled(bool enable);
    // Relabels; pixel values are not converted.
    void mutateColorSpace(IgcSmartPointer<VccColorSpace> space);
    void mutatePun(IrsPixelType type);
    void mutateInvertMatte();
    // Keeps the rect's minimum corner; the rect takes the turned size.
    void mutateSymmetry(IgcSymmetry const& sym);
    // Components first .. first + n - 1 of each pixel shown as type.
    void mutateSlice(IrsPixelType type, int first);

    // ---- Palettes for indexed output: one row of 8-bit RGB entries, most
    // important first, at most count of them, chosen for this raster's
    // colours. createPLTE: mode 1 adaptive, 2 exact (the adaptive one), 4
    // selective, 8 web; any other mode gives the empty handle.
    IrsRas createPLTE(int mode, unsigned count) const;
    IrsRas adaptivePLTE(unsigned count) const;
    IrsRas exactPLTE(unsigned count) const;
    IrsRas selectivePLTE(unsigned count) const;
    IrsRas webPLTE(unsigned count) const;
    // The colour census in first-seen order: exact up to 2000 colours, else
    // one entry per occupied bucket of a coarse grid. *entries must be zero
    // on entry; the caller delete[]s *census (null when there are none).
    void reduceColors(storeRGBnCount** census, unsigned* entries) const;
    // Stable sort of census[0 .. last] by count, largest first.
    static void bubbleSort(storeRGBnCount* census, unsigned last);
    static void convertRGBtoLab(unsigned char r, unsigned char g, unsigned char b, double& L, double& A, double& B);
    // The bucket key of a channel value on a grid of the step.
    static unsigned char getMappedVal(unsigned char v, unsigned step);
    // Moves the value to the nearest of the six web levels.
    static void mapToWebColor(unsigned char* v);

    // ---- Test diagnostics (Irs/IrsTest.h); they write the pixels of the
    // store, so they are const on the handle.
    // Each component becomes other - this in its own arithmetic (codes
    // modulo their width, doubles as such), over the common rect.
    void test_diff(IrsRas const& other) const;
    // Each component becomes |v(this) - v(other)| * scale in this map.
    void test_scalediff(IrsRas const& other, double scale) const;
    // A ramp start, start + step, ... (modulo 2^32) into every sample, or
    // into component 0 of every pixel.
    void test_patternFill(unsigned int start, int step) const;
    void test_alphaPatternFill(unsigned int start, int step) const;
    // An 8-bit picture of the raster: 0 where a sample is its map's zero,
    // 255 elsewhere.
    IrsRas test_makeHilighted() const;
    // Pseudo-random samples from a fixed seed, stored as the pattern fill
    // stores its ramp: the same every run.
    void test_randomFill() const;
    // The file's first bytes into the store from the first pixel's sample,
    // never past the store's end; false when the file cannot be opened.
    bool test_readBuf(char const* path) const;
    // Test patterns: the components mask selects (one byte per component)
    // get the level, the others the map's zero; an enabled alpha gets the
    // level too. A vertical ramp of n + 1 bands (n from 1 to 14, else
    // IgcEx_LogicError before anything is written), and a shaded disc in the
    // top-left square.
    void test_makeAlphaRampBuf(unsigned char const* mask, int n) const;
    void test_makeCircle(unsigned char const* mask) const;

private:
    // The handle takes nb (a replacement store).
    void adopt_(IgcSmartPointer<IrsBuf> const& nb);

    template <bool Multiply>
    void scaleByAlpha_() const;
};

// Swaps the first and third byte of every pixel of r's rect in place, then
// relabels r as type (RGB and BGR).
void InPlaceRgbBgrConverter(IrsRas& r, IrsPixelType const& type);

// "### IrsRas dump:", the rect and offset, then the store's own dump.
std::ostream& operator<<(std::ostream& os, IrsRas const& r);
// The prefix, then the text form; the level is not used.
void IgcDump(IrsRas r, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

// A raster as a bag item (an indexed image's colour map, say); the item holds
// a counted reference to the raster's store.
class IgcBagItem_IrsRas : public IgcBagItemT_<IrsRas> {
public:
    using IgcBagItemT_<IrsRas>::IgcBagItemT_;
};
