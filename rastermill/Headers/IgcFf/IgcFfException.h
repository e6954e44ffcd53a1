/*
 * Declares the exception classes that the image format code raises, nearly all of them stamped out
 * from lists of class name and message template. A list is a macro that applies its argument X to
 * each row, and a declaring macro passed as X turns the rows into classes. The texts given to a
 * constructor and the class's Template are combined by IgcFf_FormatMessage_ into an array that
 * msg_ points to, and what() just hands that pointer back. The declaring macros are undefined
 * after use, while the lists stay defined, so the same rows can be expanded again to supply the
 * definitions.
 */
#pragma once
// The file formats' exceptions. IgcFfException is the base of the IgcFfEx_
// message classes, of IgcExifEx_NoPermission and of the two fixed-text
// Photoshop classes; the BMP, EPS and PSD families sit directly under
// IgcException, so a handler of IgcFfException does not catch them.
//
// A message class formats its template once, at construction; the text it
// is given is always substituted for "%s" and never read as a format, so a
// file name holding "%" prints as it is. IgcThrow raises the class's own
// pointer, so a handler of IgcFfException* sees it as well as one of
// IgcException*.

#include "Igc/IgcException.h"

// Adds only a type to catch by: it holds no text and doesn't override what(), so each derived
// class has to supply its own message.
class IgcFfException : public IgcException {
protected:
    // Protected, so only a derived class can be constructed. The cause has no default here, which
    // makes every derived constructor pass it on explicitly; the default of null is set in the
    // derived classes.
    IgcFfException(IgcWhere const* where, IgcException* cause) : IgcException(where, cause) {}
};

// The template with each "%s" replaced by the next of the n texts (a null
// text reads as empty), in a new[] array; IgcEx_Alloc when memory runs out.
char* IgcFf_FormatMessage_(char const* tmpl, char const* const* texts, int n);

// One row per class: the name, then its template. A new message class needs only a new row here.
// Each template takes at most one text, since the constructor accepts just one: IgcFfEx_GifNotGif
// with the text "a%d.gif" reads "File is not GIF format: a%d.gif". The row of
// IgcFfEx_JpegReadPastEndOfSource has no "%s", so its message is the same whatever text is passed.
#define IGC_FF_EX_MESSAGE_CLASSES(X)                                                  \
    X(IgcFfEx_BmpBadColormap, "Bad colormap in Bmp creation: %s")                     \
    X(IgcFfEx_GifNotGif, "File is not GIF format: %s")                                \
    X(IgcFfEx_GifCorrupt, "File is corrupt: %s")                                      \
    X(IgcFfEx_GifUnsupported, "GIF file is not supported: %s")                        \
    X(IgcFfEx_PcxCorrupt, "Corrupt Pcx file: %s")                                     \
    X(IgcFfEx_PcxUnknownVersion, "Unknown Pcx version: %s")                           \
    X(IgcFfEx_PcxBadRectangle, "Bad rectangle in Pcx file: %s")                       \
    X(IgcFfEx_PngInternal, "PNG Internal Error: %s")                                  \
    X(IgcFfEx_PngBadColormap, "Bad colormap in Png creation: %s")                     \
    X(IgcFfEx_SctNotSct, "File is not a Scitex CT file: %s")                          \
    X(IgcFfEx_SctBadRectangle, "Bad rectangle in Scitex CT file: %s")                 \
    X(IgcFfEx_SctBadNumComps, "Bad number of components in Scitex CT file: %s")       \
    X(IgcFfEx_PictCorrupt, "Corrupt Pict file: %s")                                   \
    X(IgcFfEx_PictUnknownVersion, "Unknown Pict version: %s")                         \
    X(IgcFfEx_PictBadRectangle, "Bad rectangle in Pict file: %s")                     \
    X(IgcFfEx_PictBadScanlineLength, "Bad scanline length in Pict file: %s")          \
    X(IgcFfEx_PictUnsupported, "Unsupported feature in Pict file: %s")                \
    X(IgcFfEx_JpegUnsupported, "Unsupported (Jpeg): %s")                              \
    X(IgcFfEx_JpegReadPastEndOfSource, "Attempted read past end of data source")      \
    X(IgcFfEx_JpegInternal, "Jpeg Internal Error: %s")                                \
    X(IgcFfEx_TiffBadTileSize, "Bad tile size in Tiff file: %s")                      \
    X(IgcFfEx_TiffBadColormap, "Bad colormap in Tiff creation: %s")                   \
    X(IgcFfEx_TiffBadSampleCount, "Bad sample count in Tiff file: %s")                \
    X(IgcExifEx_NoPermission, "File is not writeable: %s")                            \
    X(IgcFfEx_FpxUnsupported, "Unsupported (FlashPix): %s")                           \
    X(IgcFfEx_FpxInternal, "FlashPix Internal Error: %s")                             \
    X(IgcFfEx_FpxOpen, "Cannot open FlashPix image: %s")                              \
    X(IgcFfEx_FpxCreate, "Cannot create FlashPix image: %s")                          \
    X(IgcFfEx_TgaNotTga, "File is not a Targa file: %s")                              \
    X(IgcFfEx_TgaFileCorrupt, "Corrupt Targa file: %s")                               \
    X(IgcFfEx_TgaUnsupported, "Unsupported feature in Targa file: %s")

// The Text argument isn't used in the declaration: Template is only declared here and needs one
// definition in a source file, as do the constructor, the destructor and init_. msg_ starts out
// null and is private to each class, so what() returns null until a message has been stored. The
// override of what() would hide any other overloads inherited under that name, and the using line
// keeps them callable.
#define IGC_FF_EX_DECLARE_(Name, Text)                                                \
    class Name : public IgcFfException {                                              \
    public:                                                                           \
        static char const* const Template;                                            \
        Name(char const* text, IgcWhere const* where, IgcException* cause = nullptr); \
        ~Name() override;                                                             \
        char const* what() override { return msg_; }                                  \
        using IgcException::what;                                                     \
        void init_(char const* text);                                                 \
                                                                                      \
    private:                                                                          \
        char* msg_ = nullptr;                                                         \
    };
// No separators or semicolon are needed, because every expansion ends in "};". The first row
// becomes class IgcFfEx_BmpBadColormap, derived from IgcFfException and not from
// IgcFfBmpException, so a handler for the BMP family doesn't catch it.
IGC_FF_EX_MESSAGE_CLASSES(IGC_FF_EX_DECLARE_)
#undef IGC_FF_EX_DECLARE_

class IgcFfEx_PhotoshopUnexpectedEndOfBuffer : public IgcFfException {
public:
    // Takes no text, so the location comes first, unlike in the message classes. As cause has a
    // default, the constructor can be called with one argument, and explicit stops a bare IgcWhere
    // pointer from converting to an exception.
    explicit IgcFfEx_PhotoshopUnexpectedEndOfBuffer(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcFfException(where, cause) {}
    // Returns a string literal: nothing is allocated for the message, the pointer stays valid
    // after the exception is gone, and it must not be freed.
    char const* what() override { return "Unexpected end of buffer in parsing Photoshop resources"; }
    using IgcException::what;
};

// The writing counterpart of the class above, raised when a memory buffer is too small for the
// resource stream.
class IgcFfEx_PhotoshopBufferOverflow : public IgcFfException {
public:
    // Follows the same pattern as the end-of-buffer class: location first, optional cause, no
    // text.
    explicit IgcFfEx_PhotoshopBufferOverflow(IgcWhere const* where, IgcException* cause = nullptr)
        : IgcFfException(where, cause) {}
    // Also a literal, so reporting the overflow needs no memory for its text.
    char const* what() override { return "Buffer overflow while writing Photoshop resources"; }
    using IgcException::what;
};

// The per-format families: the message belongs to the family base, which
// frees it; the base itself keeps IgcException::what.
#define IGC_FF_EX_FAMILY_(Family)                                                     \
    class Family : public IgcException {                                              \
    public:                                                                           \
        ~Family() override;                                                           \
                                                                                      \
    protected:                                                                        \
        Family(IgcWhere const* where, IgcException* cause) : IgcException(where, cause) {} \
        char* msg_ = nullptr;                                                         \
    };
// Each family can be caught as a group through its base. msg_ is protected here because the
// classes below return it from their own what() and declare neither a message pointer nor a
// destructor. Giving one of them its own msg_ would hide this one, and the family destructor would
// not see the array stored there.
IGC_FF_EX_FAMILY_(IgcFfBmpException)
IGC_FF_EX_FAMILY_(IgcFfEpsException)
IGC_FF_EX_FAMILY_(IgcFfPsdException)
#undef IGC_FF_EX_FAMILY_

// Family members with one text (a reason, or the file for EPS) ...
#define IGC_FF_EX_ONE_TEXT_CLASSES(X)                                                 \
    X(IgcFfBmpEx_NotBmp, IgcFfBmpException, "File is not BMP format: %s")             \
    X(IgcFfBmpEx_FileCorrupt, IgcFfBmpException, "File is corrupt: %s")               \
    X(IgcFfBmpEx_Unsupported, IgcFfBmpException, "Unsupported: %s")                   \
    X(IgcFfEpsEx_NotEps, IgcFfEpsException, "File %s is not Photoshop EPS format")    \
    X(IgcFfEpsEx_CantFindSepFile, IgcFfEpsException, "Can't find separation file %s") \
    X(IgcFfEpsEx_ReadPastEOF, IgcFfEpsException, "Read past EOF in file %s")          \
    X(IgcFfPsdEx_NotPsd, IgcFfPsdException, "File is not Photoshop format: %s")       \
    X(IgcFfPsdEx_FileCorrupt, IgcFfPsdException, "File is corrupt: %s")               \
    X(IgcFfPsdEx_Unsupported, IgcFfPsdException, "Unsupported: %s")
// ... and with the file, then the reason.
#define IGC_FF_EX_TWO_TEXT_CLASSES(X)                                                 \
    X(IgcFfEpsEx_FileCorrupt, IgcFfEpsException, "File %s is corrupt\nReason: %s")    \
    X(IgcFfEpsEx_Unsupported, IgcFfEpsException,                                      \
      "File %s has unsupported feature\nUnsupported feature: %s")

#define IGC_FF_EX_DECLARE_ONE_(Name, Family, Text)                                    \
    class Name : public Family {                                                      \
    public:                                                                           \
        static char const* const Template;                                            \
        Name(char const* text, IgcWhere const* where, IgcException* cause = nullptr); \
        char const* what() override { return msg_; }                                  \
        using IgcException::what;                                                     \
    };
#define IGC_FF_EX_DECLARE_TWO_(Name, Family, Text)                                    \
    class Name : public Family {                                                      \
    public:                                                                           \
        static char const* const Template;                                            \
        Name(char const* file, char const* reason, IgcWhere const* where,             \
             IgcException* cause = nullptr);                                          \
        char const* what() override { return msg_; }                                  \
        using IgcException::what;                                                     \
    };
IGC_FF_EX_ONE_TEXT_CLASSES(IGC_FF_EX_DECLARE_ONE_)
IGC_FF_EX_TWO_TEXT_CLASSES(IGC_FF_EX_DECLARE_TWO_)
#undef IGC_FF_EX_DECLARE_ONE_
#undef IGC_FF_EX_DECLARE_TWO_
