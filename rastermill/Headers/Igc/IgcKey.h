#pragma once
// Property keys: a key is a name whose id is a hash of the name, so the same
// name gives the same id in every run and no table of numbers is needed. The
// registry remembers each registered key's name and description for dumps
// and refuses a second key whose name hashes to an id already taken.
//
// Each engine key has a global id variable (0 until first use) and a
// registration function; read ids through IGC_KEY_ID(IgcKey_ImageDim), which
// registers the key the first time.

#include "Igc/IgcAllocPool.h"
#include "Igc/IgcException.h"
#include "Igc/IgcHashT.h"
#include "Igc/IgcMutex.h"

#include <atomic>
#include <cstddef>

// The key of an id-keyed table: the id is its own hash.
class IgcId_Key_ {
public:
    constexpr explicit IgcId_Key_(int id = 0) noexcept : id(id) {}

    unsigned int hash() const noexcept { return static_cast<unsigned int>(id); }
    bool operator==(IgcId_Key_ const& o) const noexcept { return id == o.id; }

    int id;
};

class IgcIdNode : public IgcHashTNode<IgcIdNode, IgcId_Key_>, public IgcId_Key_ {
public:
    explicit IgcIdNode(int id) noexcept : IgcId_Key_(id) {}
    ~IgcIdNode() override {}
};

class IgcIdMap : public IgcHashT<IgcIdNode, IgcId_Key_> {
public:
    constexpr IgcIdMap() noexcept = default;

    IgcIdNode* find(int id) const { return IgcHashT::find(IgcId_Key_(id)); }
};

class IgcKeyNode_ : public IgcIdNode, public IgcAllocPoolCDT {
public:
    // Neither string is copied nor ever freed by the node.
    IgcKeyNode_(int id, char const* name, char const* description) noexcept
        : IgcIdNode(id), name(name), description(description) {}
    ~IgcKeyNode_() override {}

    static void* operator new(std::size_t size) { return IgcAllocPoolCDT::Alloc(size); }
    static void operator delete(void* block) noexcept { IgcAllocPoolCDT::Free(block); }

    char const* name;
    char const* description;  // may be null
};

class IgcKeyRegistry_Static : public IgcIdMap {
public:
    constexpr IgcKeyRegistry_Static() noexcept = default;
    ~IgcKeyRegistry_Static() { flush(); }

    // Deletes every key node; the strings stay.
    void flush();

    [[noreturn]] static void ThrowCollision(char const* name, char const* other, IgcWhere const* where);

    IgcMutex_Static__ const& mutex() const noexcept { return mutex_; }

private:
    IgcMutex_Static__ mutex_;
};

class IgcEx_KeyCollision : public IgcExMessage_ {
public:
    // `name` is the key being registered, `other` the one already registered.
    IgcEx_KeyCollision(char const* name, char const* other, IgcWhere const* where, IgcException* cause = nullptr);
};

class IgcKey {
public:
    IgcKey() = delete;

    // Both strings must outlive the process's use of the key; `description`
    // may be null. IgcEx_KeyCollision when the id is taken, also by the same
    // name.
    static int RegisterImmortal(char const* name, char const* description);
    // The same with copies of the strings (made with IgcStrdup).
    static int Register(char const* name, char const* description);

    // The id of a name (its hash); the name need not be registered. A null
    // name reads as the empty one.
    static int Lookup(char const* name) noexcept;
    // Null when no key with that id is registered.
    static char const* Lookup(int id);
    // Null when no such key is registered or it has no description.
    static char const* LookupDesc(int id);

    // Empties the registry; id variables keep their values.
    static void Uninit();

    // The id in `var`, after registering the key on first use. A key whose
    // registration failed keeps reading 0.
    static int Id(std::atomic<int> const& var, void (*init)())
    {
        int id = var.load(std::memory_order_acquire);
        if (id == 0) {
            init();
            id = var.load(std::memory_order_acquire);
        }
        return id;
    }
};

#define IGC_KEY_ID(name) IgcKey::Id(name##__, name##__Init)

// The engine's keys in declaration order: name, description (null: none).
#define IGC_KEY_LIST(X)                                                              \
    X(IgcKey_TestKey, "IgcKey test key")                                             \
    X(IgcKey_ImageName, "Image name")                                                \
    X(IgcKey_ImagePixelType, "Image pixel type")                                     \
    X(IgcKey_ImageOriginalPixelType, "Image Original pixel type")                    \
    X(IgcKey_ImageRectXxx, "Image rect")                                             \
    X(IgcKey_ImageDim, "Image dimension")                                            \
    X(IgcKey_ImagePosition, "Image position")                                        \
    X(IgcKey_ImageDpi, "Image dpi")                                                  \
    X(IgcKey_ImageHasAlpha, "Image has alpha")                                       \
    X(IgcKey_ImageDoAlpha, "Image do alpha")                                         \
    X(IgcKey_ImageColorMap, "Image colormap")                                        \
    X(IgcKey_ImageClipPath, "Image clip path")                                       \
    X(IgcKey_ImageClipPathFlatness, "Flatness value for clip path")                  \
    X(IgcKey_ImagePathCount, "Count of paths")                                       \
    X(IgcKey_ImageEmbeddedPath1, "Image Embedded Path1")                             \
    X(IgcKey_ImageEmbeddedPath2, "Image Embedded Path2")                             \
    X(IgcKey_ImageEmbeddedPath3, "Image Embedded Path3")                             \
    X(IgcKey_ImageEmbeddedPath4, "Image Embedded Path4")                             \
    X(IgcKey_ImageEmbeddedPath5, "Image Embedded Path5")                             \
    X(IgcKey_ImageFileDepth, "Image file pixel depth")                               \
    X(IgcKey_ImageOrder, "Image order")                                              \
    X(IgcKey_ImageDitherType, "Image Dither Type")                                   \
    X(IgcKey_ImageDoInterlace, "Image Do Interlace")                                 \
    X(IgcKey_ImageTransparencyToColor, "Image Transparency To Color")                \
    X(IgcKey_ImageTransIndexColor, "Transparnecy Index Color")                       \
    X(IgcKey_ImageFileFormat, "Image file format")                                   \
    X(IgcKey_ImageNumber, "Image number")                                            \
    X(IgcKey_ImageIccProfile, "Image ICC profile")                                   \
    X(IgcKey_ImageTransIndex, "Image transparency index")                            \
    X(IgcKey_ImageNumAlphaChannels, "Image Number of Alpha Channels")                \
    X(IgcKey_ImageAlphaChannelParams, "Image Alpha Channel Parameters")              \
    X(IgcKey_ImageHasLayers, "Image has Layers")                                     \
    X(IgcKey_PhotoshopThumbnailExists, "Photoshop thumbnail")                        \
    X(IgcKey_PhotoshopThumbnailScale, "Photoshop thumbnail scale")                   \
    X(IgcKey_PhotoshopIptcRecord, "Photoshop IPTC record")                           \
    X(IgcKey_PsdCompressed, "Photoshop compression")                                 \
    X(IgcKey_BmpCompression, "BMP compression")                                      \
    X(IgcKey_EpsEncoding, "EPS encoding")                                            \
    X(IgcKey_EpsLowerLeft, "EPS lower-left")                                         \
    X(IgcKey_EpsTitle, "EPS title")                                                  \
    X(IgcKey_EpsCreator, "EPS creator")                                              \
    X(IgcKey_EpsIsDcs, "EPS is file DCS")                                            \
    X(IgcKey_EpsDownSampleScale, "EPS downsample scale")                             \
    X(IgcKey_EpsHasTiffPreview, "EPS has TIFF preview")                              \
    X(IgcKey_EpsTiffScale, "EPS TIFF scale")                                         \
    X(IgcKey_EpsWriteLikePhotoshop, "EPS write file like Photoshop")                 \
    X(IgcKey_EpsUseSeparationNames, "EPS use names of separations")                  \
    X(IgcKey_EpsCyanSeparation, "EPS name of cyan separation")                       \
    X(IgcKey_EpsMagentaSeparation, "EPS name of Magenta separation")                 \
    X(IgcKey_EpsYellowSeparation, "EPS name of Yellow separation")                   \
    X(IgcKey_EpsBlackSeparation, "EPS name of Black separation")                     \
    X(IgcKey_FpxMultiRes, "FlashPix is multi-res")                                   \
    X(IgcKey_FpxCompression, "FlashPix compression")                                 \
    X(IgcKey_FpxCompressionQuality, "FlashPix JPEG quality")                         \
    X(IgcKey_GifIsInterlaced, "GIF interlaced")                                      \
    X(IgcKey_JpegDataOrder, nullptr)                                                 \
    X(IgcKey_JpegQuality, "JPEG quality")                                            \
    X(IgcKey_JpegIsExif, "JPEG file is EXIF")                                        \
    X(IgcKey_JpegThumbnailScale, nullptr)                                            \
    X(IgcKey_JpegWriteJfifHeader, nullptr)                                           \
    X(IgcKey_JpegSample2H1V, nullptr)                                                \
    X(IgcKey_JpegExifMake, "JPEG/EXIF camera make")                                  \
    X(IgcKey_JpegExifModel, "JPEG/EXIF camera model")                                \
    X(IgcKey_JpegExifOrientation, "JPEG/EXIF orientation")                           \
    X(IgcKey_JpegExifDateTime, "JPEG/EXIF date")                                     \
    X(IgcKey_JpegExifOriginalDateTime, "JPEG/EXIF original date")                    \
    X(IgcKey_JpegExifDigitizedDateTime, "JPEG/EXIF dititized date")                  \
    X(IgcKey_TiffPreallocate, nullptr)                                               \
    X(IgcKey_TiffMinScale, "TIFF min scale")                                         \
    X(IgcKey_TiffMaxScale, "TIFF max scale")                                         \
    X(IgcKey_TiffTileDim, "TIFF tile/strip dimension")                               \
    X(IgcKey_TiffCompression, "TIFF compression")                                    \
    X(IgcKey_TiffJpegQuality, "TIFF JPEG quality")                                   \
    X(IgcKey_TiffJpegTilesIncludeTables, "TIFF JPEG abbreviated tiles")              \
    X(IgcKey_TiffIsTiled, "TIFF is tiled")                                           \
    X(IgcKey_TiffExtraSample, "TIFF Extra Sample")                                   \
    X(IgcKey_PNGPaletteTrans, "PNG palette transparency")                            \
    X(IgcKey_PCXPaletteType, "PCX Palette Type")                                     \
    X(IgcKey_PaletteIsCreated, "Is Palette Created")

// Written once under the key's guard, read without a lock.
#define IGC_KEY_DECLARE_(name, description) \
    extern std::atomic<int> name##__;       \
    void name##__Init();
IGC_KEY_LIST(IGC_KEY_DECLARE_)
#undef IGC_KEY_DECLARE_
