/*
 * Checks the texts and base classes of the file-format exceptions by throwing real ones. A table
 * row holds a class name, a lambda that makes and throws the object, the expected text and a flag
 * for the IgcFfException branch; the macros write the first two, Throw catches the result and the
 * loop compares it. Two further tests go past the table: one calls the base version of what()
 * directly, the other looks at the stored location and cause.
 */
#include "IgcFf/IgcFfException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// What a catch of the file-format base sees of a thrown exception.
struct Caught {
    std::string what;
    // Set only by the inner catch in Throw, so false means the object was not caught as an
    // IgcFfException.
    bool asFf = false;
};

// Raises the pointer that make returns and sorts it by catch order. The inner handler takes
// IgcFfException pointers; one from another branch passes it and lands in the outer handler for
// the common base. The narrow handler has to come first, since the base handler would take both
// kinds and asFf would stay false.
template <class E>
Caught Throw(std::function<E*()> make)
{
    Caught c;
    try {
        try {
            IgcThrow(make());
        } catch (IgcFfException* e) {
            // The text is copied into a std::string while hold still has the object, so the
            // returned Caught does not depend on the exception's lifetime.
            IgcSmartPointerConst<IgcException> hold(e);
            c.asFf = true;
            c.what = e->what();
        }
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> hold(e);
        c.what = e->what();
    }
    return c;
}

// Filled as an aggregate in declaration order, so name and thrown must stay the first two members:
// the macros supply those two and the row adds the rest.
struct Case {
    char const* name;
    std::function<Caught()> thrown;
    char const* what;
    bool isFf;
};

// Expands to two initialisers, not one: the class name as a string and a lambda that creates the
// object only when the loop calls it. The lambdas capture nothing, so the text has to be usable
// without a capture, as the literals here are.
#define ONE(Name, text) \
    #Name, [] { return Throw<Name>([] { return new Name(text, IGC_WHERE); }); }
#define TWO(Name, file, reason) \
    #Name, [] { return Throw<Name>([] { return new Name(file, reason, IGC_WHERE); }); }
#define FIXED(Name) \
    #Name, [] { return Throw<Name>([] { return new Name(IGC_WHERE); }); }

TEST(IgcFfException, EveryClassItsMessageAndItsBranch)
{
    // The flag follows the base class, not the format: IgcFfEx_BmpBadColormap is in the
    // IgcFfException branch, IgcFfBmpEx_NotBmp is not. IgcFfEx_JpegReadPastEndOfSource appears
    // twice with different arguments and one expected text, because its argument does not show in
    // the message. An empty argument leaves the prefix with its trailing space.
    Case const cases[] = {
        {ONE(IgcFfEx_BmpBadColormap, "Invalid dimensions"), "Bad colormap in Bmp creation: Invalid dimensions", true},
        {ONE(IgcFfEx_GifNotGif, "g.gif"), "File is not GIF format: g.gif", true},
        {ONE(IgcFfEx_GifCorrupt, "g.gif"), "File is corrupt: g.gif", true},
        {ONE(IgcFfEx_GifUnsupported, "Unknown GIF version"), "GIF file is not supported: Unknown GIF version", true},
        {ONE(IgcFfEx_PcxCorrupt, "p"), "Corrupt Pcx file: p", true},
        {ONE(IgcFfEx_PcxUnknownVersion, "p"), "Unknown Pcx version: p", true},
        {ONE(IgcFfEx_PcxBadRectangle, "p"), "Bad rectangle in Pcx file: p", true},
        {ONE(IgcFfEx_PngInternal, "crc"), "PNG Internal Error: crc", true},
        {ONE(IgcFfEx_PngBadColormap, "Too many entries"), "Bad colormap in Png creation: Too many entries", true},
        {ONE(IgcFfEx_SctNotSct, "pics/a.sct"), "File is not a Scitex CT file: pics/a.sct", true},
        {ONE(IgcFfEx_SctBadRectangle, "s"), "Bad rectangle in Scitex CT file: s", true},
        {ONE(IgcFfEx_SctBadNumComps, "s"), "Bad number of components in Scitex CT file: s", true},
        {ONE(IgcFfEx_PictCorrupt, "q"), "Corrupt Pict file: q", true},
        {ONE(IgcFfEx_PictUnknownVersion, "q"), "Unknown Pict version: q", true},
        {ONE(IgcFfEx_PictBadRectangle, "q"), "Bad rectangle in Pict file: q", true},
        {ONE(IgcFfEx_PictBadScanlineLength, "q"), "Bad scanline length in Pict file: q", true},
        {ONE(IgcFfEx_PictUnsupported, "q"), "Unsupported feature in Pict file: q", true},
        {ONE(IgcFfEx_JpegUnsupported, "x"), "Unsupported (Jpeg): x", true},
        {ONE(IgcFfEx_JpegReadPastEndOfSource, "whatever"), "Attempted read past end of data source", true},
        {ONE(IgcFfEx_JpegReadPastEndOfSource, "%s"), "Attempted read past end of data source", true},
        {ONE(IgcFfEx_JpegInternal, "bad huffman"), "Jpeg Internal Error: bad huffman", true},
        {ONE(IgcFfEx_TiffBadTileSize, "t"), "Bad tile size in Tiff file: t", true},
        {ONE(IgcFfEx_TiffBadColormap, "t"), "Bad colormap in Tiff creation: t", true},
        {ONE(IgcFfEx_TiffBadSampleCount, ""), "Bad sample count in Tiff file: ", true},
        {ONE(IgcExifEx_NoPermission, "e.jpg"), "File is not writeable: e.jpg", true},
        {ONE(IgcFfEx_FpxUnsupported, "f"), "Unsupported (FlashPix): f", true},
        {ONE(IgcFfEx_FpxInternal, "f"), "FlashPix Internal Error: f", true},
        {ONE(IgcFfEx_FpxOpen, "f"), "Cannot open FlashPix image: f", true},
        {ONE(IgcFfEx_FpxCreate, "f"), "Cannot create FlashPix image: f", true},
        {ONE(IgcFfEx_TgaNotTga, "t"), "File is not a Targa file: t", true},
        {ONE(IgcFfEx_TgaFileCorrupt, "t"), "Corrupt Targa file: t", true},
        {ONE(IgcFfEx_TgaUnsupported, "t"), "Unsupported feature in Targa file: t", true},
        {FIXED(IgcFfEx_PhotoshopUnexpectedEndOfBuffer), "Unexpected end of buffer in parsing Photoshop resources",
         true},
        {FIXED(IgcFfEx_PhotoshopBufferOverflow), "Buffer overflow while writing Photoshop resources", true},
        {ONE(IgcFfBmpEx_NotBmp, "b"), "File is not BMP format: b", false},
        {ONE(IgcFfBmpEx_FileCorrupt, "b"), "File is corrupt: b", false},
        {ONE(IgcFfBmpEx_Unsupported, "RLE4"), "Unsupported: RLE4", false},
        {ONE(IgcFfEpsEx_NotEps, "x.eps"), "File x.eps is not Photoshop EPS format", false},
        {TWO(IgcFfEpsEx_FileCorrupt, "x.eps", "bad header"), "File x.eps is corrupt\nReason: bad header", false},
        {TWO(IgcFfEpsEx_Unsupported, "x.eps", "DCS 1"), "File x.eps has unsupported feature\nUnsupported feature: DCS 1",
         false},
        {ONE(IgcFfEpsEx_CantFindSepFile, "x.C"), "Can't find separation file x.C", false},
        {ONE(IgcFfEpsEx_ReadPastEOF, "x.eps"), "Read past EOF in file x.eps", false},
        {ONE(IgcFfPsdEx_NotPsd, "d"), "File is not Photoshop format: d", false},
        {ONE(IgcFfPsdEx_FileCorrupt, "d"), "File is corrupt: d", false},
        {ONE(IgcFfPsdEx_Unsupported, "16 channels"), "Unsupported: 16 channels", false},
        // The text is never read as a format.
        {ONE(IgcFfEx_GifCorrupt, "%s%n%d"), "File is corrupt: %s%n%d", true},
        {TWO(IgcFfEpsEx_FileCorrupt, "%n", "%s"), "File %n is corrupt\nReason: %s", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Caught const got = c.thrown();
        // One side is a std::string, so this compares characters and not addresses.
        EXPECT_EQ(c.what, got.what);
        EXPECT_EQ(c.isFf, got.asFf);
    }
}

TEST(IgcFfException, TheFamilyBasesKeepTheCoreMessage)
{
    // A family base is abstract in use; reach its what() through a member
    // class's base part.
    IgcSmartPointerConst<IgcException> plain(new IgcException(IGC_WHERE));
    // The qualified call switches off virtual dispatch and gives the text of IgcException itself.
    std::string const core = const_cast<IgcException*>(plain.get())->IgcException::what();
    IgcSmartPointerConst<IgcException> e(new IgcFfBmpEx_FileCorrupt("b", IGC_WHERE));
    IgcException* raw = const_cast<IgcException*>(e.get());
    // The same qualified call on a derived object must give the core text, while the virtual call
    // below gives the text of the object's own class.
    EXPECT_EQ(core, std::string(static_cast<IgcFfBmpException*>(raw)->IgcException::what()));
    EXPECT_EQ("File is corrupt: b", std::string(raw->what()));
}

TEST(IgcFfException, LocationAndCauseAreKept)
{
    IgcException* cause = new IgcEx_Unsupported("inner", IGC_WHERE);
    // A fixed file name and line make the expected location independent of where this test stands.
    IgcSmartPointerConst<IgcException> e(new IgcFfEx_PngInternal("outer", IgcWhere::CreateRaw("png.cpp", 7), cause));
    EXPECT_EQ(7, e->where()->line());
    // Compares addresses: the exception must keep the very object it was given, not a copy with
    // the same text.
    EXPECT_EQ(cause, e->cause().get());
}

}  // namespace
