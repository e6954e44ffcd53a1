#pragma once
// IgcFfBase: the base of every format reader and writer. It holds the open
// file and a bag of properties describing the image in it; the accessors
// (IgcFf_Dpi_ and its siblings) read those properties from any bag, with a
// default for every absent one, and are how a format reads a request.
//
// A copy shares the file and gets a new own bag whose parent is the
// source's bag: it sees every property of the source while its own settings
// stay private.

#include "Igc/IgcBag.h"
#include "Igc/IgcBagItem.h"
#include "Igc/IgcBufBase.h"
#include "Igc/IgcDumpable.h"
#include "Igc/IgcRefCount.h"
#include "IgcFf/IgcFf_Types.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"
#include "Irs/IrsPixelType.h"
#include "Irs/IrsRas.h"

#include <cstdint>
#include <iosfwd>

// The parameters of an alpha channel among a file's properties. Stored whole
// and with its natural layout, which the Photoshop resources rely on. An
// empty name, colorIndicates 0 and opacity 101 together mean "none given".
struct alphaChannelParams {
    char name[256] = {};
    int16_t colorSpace = 0;
    signed char colorIndicates = 0;
    uint16_t color[4] = {255, 255, 255, 255};
    uint16_t opacity = 101;
};
static_assert(sizeof(alphaChannelParams) == 270);

// Four lines: the name, colorIndicates as a character, the four colour
// components separated by blanks, the opacity.
std::ostream& operator<<(std::ostream& os, alphaChannelParams const& p);
// The prefix, the four lines and an empty line; the level is not used.
void IgcDump(alphaChannelParams const& p, std::ostream& os, IgcDumpable::Level level, IgcDumpPrefix prefix);

class IgcBagItem_alphaChannelParameters : public IgcBagItemT_<alphaChannelParams> {
public:
    using IgcBagItemT_<alphaChannelParams>::IgcBagItemT_;
};

// ---- Accessors over a caller's bag (null allowed): the value visible
// through the bag and its parents, or the default when absent or hidden.
IgcFXY IgcFf_Dpi_(IgcBag const* bag);                           // (0, 0)
IrsPixelType IgcFf_PixelType_(IgcBag const* bag);               // NoPixelTypeId
IrsPixelType IgcFf_Orig_PixelType_(IgcBag const* bag);          // NoPixelTypeId
IgcXY IgcFf_Dim_(IgcBag const* bag);                            // (0, 0)
int IgcFf_FileDepth_(IgcBag const* bag);                        // 0
int IgcFf_FileFormat_(IgcBag const* bag);                       // 0 (FF_None)
bool IgcFf_HasAlpha_(IgcBag const* bag);                        // false
bool IgcFf_DoAlpha_(IgcBag const* bag);                         // false
IrsRas IgcFf_ColorMap_(IgcBag const* bag);                      // the empty raster
IgcPath IgcFf_ClipPath(IgcBag const* bag);                      // the empty path
int IgcFf_ImageTransIndexColor_(IgcBag const* bag);             // -1
IgcSmartPointer<IgcBufBase> IgcFf_IccProfile(IgcBag const* bag);  // empty
IgcPath IgcFf_EmbeddedPath1(IgcBag const* bag);
IgcPath IgcFf_EmbeddedPath2(IgcBag const* bag);
IgcPath IgcFf_EmbeddedPath3(IgcBag const* bag);
IgcPath IgcFf_EmbeddedPath4(IgcBag const* bag);
IgcPath IgcFf_EmbeddedPath5(IgcBag const* bag);
int IgcFf_DitherType_(IgcBag const* bag);                       // -1
bool IgcFf_DoInterlace_(IgcBag const* bag);                     // false
int IgcFf_TransparencyToColor_(IgcBag const* bag);              // -1
int IgcFf_TransIndex_(IgcBag const* bag);                       // -1
int IgcFf_ImageNumAlphaChannels_(IgcBag const* bag);            // 0
alphaChannelParams IgcFf_ImageAlphaChannelParams_(IgcBag const* bag);  // the record's defaults

// An ICC profile carried as EPS hex text ("Hex" within the first 32
// characters, then "%" lines of hex digits) decoded into its bytes, followed
// by one NUL not counted in the profile; an empty pointer for any other text.
// Each line is decoded up to its own end, so no text can make it read or
// write out of bounds. The buffer may be longer than the profile: `length`,
// when given, receives the profile's byte count (0 for another text).
IgcSmartPointer<IgcBufBase> formatEpsProfileData(IgcSmartPointer<IgcBufBase> text, int* length = nullptr);

class IgcFfBase : public IgcFf_Types {
public:
    IgcFfBase();
    IgcFfBase(IgcFfBase const& other);
    IgcFfBase& operator=(IgcFfBase const&) = delete;
    virtual ~IgcFfBase();

    // The open file with a new reference; empty when none is attached or it
    // is already shutting down.
    virtual IgcSmartPointer<IgcFileRaw> file_() const;
    // Freezes the own bag (once) and marks the object frozen.
    virtual void freeze_();

    bool frozen() const noexcept { return frozen_; }
    IgcBag* bag() const noexcept { return bag_.get(); }

    // The four properties every format object carries after open or create
    // are looked up; nothing is reported.
    static void CheckRequiredPropsSet(IgcBag const* bag);
    void checkRequiredPropsSet() const { CheckRequiredPropsSet(bag_.get()); }

    // ---- Getters (own bag and its parents) and setters (own bag only).
    IgcFXY dpi() const { return IgcFf_Dpi_(bag_.get()); }
    void setDpi(IgcFXY v);
    IrsPixelType pixelType() const { return IgcFf_PixelType_(bag_.get()); }
    void setPixelType(IrsPixelType v);
    IgcXY dim() const { return IgcFf_Dim_(bag_.get()); }
    // Also stores IgcKey_ImageRectXxx, the rect from (0, 0) to the dimension.
    void setDim(IgcXY v);
    IgcRect rect() const { return IgcRect(IgcXY(0, 0), dim()); }
    int fileDepth() const { return IgcFf_FileDepth_(bag_.get()); }
    void setFileDepth(int bits);
    Format fileFormat() const { return Format(IgcFf_FileFormat_(bag_.get())); }
    void setFileFormat(Format f);
    bool hasAlpha() const { return IgcFf_HasAlpha_(bag_.get()); }
    void setHasAlpha(bool v);
    bool doAlpha() const { return IgcFf_DoAlpha_(bag_.get()); }
    void setDoAlpha(bool v);
    IrsRas colorMapRas() const { return IgcFf_ColorMap_(bag_.get()); }
    void setColorMapRas(IrsRas v);
    int transIndexColor() const { return IgcFf_ImageTransIndexColor_(bag_.get()); }
    void setTransIndexColor(int v);
    int ditherType() const { return IgcFf_DitherType_(bag_.get()); }
    void setDitherType(int v);
    bool doInterlace() const { return IgcFf_DoInterlace_(bag_.get()); }
    void setDoInterlace(bool v);
    int transparencyToColor() const { return IgcFf_TransparencyToColor_(bag_.get()); }
    void setTransparencyToColor(int v);
    int transIndex() const { return IgcFf_TransIndex_(bag_.get()); }
    void setTransIndex(int v);
    int numAlphaChannels() const { return IgcFf_ImageNumAlphaChannels_(bag_.get()); }
    void setNumAlphaChannels(int v);
    alphaChannelParams paramsAtAlphaChannel() const { return IgcFf_ImageAlphaChannelParams_(bag_.get()); }
    void setAlphaChannelParams(alphaChannelParams const& v);

protected:
    // Attaches a file (a new hard reference; the previous one is dropped).
    void attach_(IgcFileRaw* file);

    bool frozen_ = false;
    IgcSmartPointer<IgcFileRaw> rawFile_;
    IgcSmartPointer<IgcBag> bag_;
};
