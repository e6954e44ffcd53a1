#pragma once
// The document behind a client view: the opened image file, the image made
// from it with its edit history, the facts about the file that the host is
// told, and the sizes and scale at which the view shows the image. It also
// saves the image, into its own file or into a new one.

#include "Igc/IgcBag.h"
#include "Igc/IgcRefCount.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcIo/IgcFileSpec.h"
#include "IgcIo/IgcIo.h"
#include "IgcMath/IgcRect.h"
#include "IgcMath/IgcXY.h"
#include "ImfCore/ImfImage.h"

#include <string>

class BrmClientDoc : public IgcIo {
public:
    // Every field zero: no image, no path, no file. Every document of the
    // process is known while it lives, so a save can tell whether another
    // one still reads its file.
    BrmClientDoc();
    // Frees the path copy; the image and file references go with it.
    ~BrmClientDoc();
    BrmClientDoc(BrmClientDoc const&) = delete;

    // Every field but image_ and readOnly_; the file is shared, the path text
    // copied.
    BrmClientDoc& operator=(BrmClientDoc const& other);

    // Opens the file at `resolution` pixels per inch; -1, 0 or below, and
    // anything above the file's own resolution open at the file's. Engine
    // exceptions pass, leaving the document partly filled.
    void open(char const* pathName, double resolution);
    void open(IgcFileSpec const* spec, double resolution);

    // pixelType_ from the colour group of the image's current pixel type.
    void SetPixelType();
    // The smallest of 0.125, 0.25, 0.5 and 1.0 not below the ratio; 0.0 for
    // a ratio outside (0, 1].
    static double CalculateScaleRange(double originalScale);
    // Closes the operating-system file; it reopens when next read.
    void close();

    // ---- saving
    // Into the file the image is anchored on. Failures raise ImfEx_SaveFailed
    // (an asynchronous one too); path_ and readOnly_ then stay.
    void save();
    // Whether a document other than this one reads the file at `path` (its
    // open file or the file its image is anchored on, compared by device and
    // inode).
    bool fileReadByAnother(IgcFilePath const& path) const;
    // Into a new file of the format `type` (0 to 13) in the colour model
    // `colorMode` (0 to 4). Returns 2 when the document keeps more than one
    // alpha channel, else 0. Failures raise engine exceptions, the saving's
    // asynchronous one too; path_ and readOnly_ then stay.
    int saveAs(char const* pathName, long type, long colorMode, double picXScale, double picYScale,
               double resolution);
    // saveAs as the host sees it: the result codes of SaveAs (0, 2, -6, -7,
    // -8), with the target checked first and an existing file that the
    // engine does not hold kept under a backup name until the save is done.
    int saveAsResult(char const* pathName, long type, long colorMode, double picXScale, double picYScale,
                     double resolution);

    // The message of the engine exception behind the last failure code of
    // OpenImage, CreatePictureSpecs or saveAsResult, each cause's message
    // after it; "" when that code had no exception behind it. Set with the
    // exception (null clears). Process-wide: the host calls from one thread.
    static std::string const& LastFailure();
    static void LastFailure(IgcException const* e);
    // An exception's message and then each cause's ("; cause: " between
    // them), a message its wrapper already holds said once; "" for none.
    static std::string FailureText(IgcException const* e);

    // The option bag of a save-as into format `type` in the colour model
    // `colorMode` at `resolution` (-1: the file's horizontal resolution);
    // *alphaResult (when given) gets SetAlphaChannel's result. A GIF of an
    // image without a colour map computes the whole image here.
    IgcSmartPointer<IgcBag> SaveAsOptions(long type, long colorMode, double resolution, int* alphaResult);
    // The largest power-of-two scale not above 1 at which the preview of an
    // image of `dim` has at most 640 x 480 pixels.
    static double EpsPreviewScale(IgcXY dim);
    // The rows of a whole-width TIFF strip for an image of `dim`.
    static int TiffStripHeight(IgcXY dim);

    // ---- attributes carried into a saved file; each adds nothing unless
    // the image's current node is anchored on a file.
    void SetEmbeddedPath(IgcSmartPointer<IgcBag>& bag);
    void SetClippingPath(IgcSmartPointer<IgcBag>& bag);
    void SetTransparency(IgcSmartPointer<IgcBag>& bag);
    // 2 when the document keeps alpha and the file has more than one alpha
    // channel, else 0.
    int SetAlphaChannel(IgcSmartPointer<IgcBag>& bag);
    void SetEmbeddedColorProfile(IgcSmartPointer<IgcBag>& bag);
    // Whether the colour-model code asks for the model recorded at open.
    bool IsSameImagePixelType(long colorMode) const;

    // ---- fields
    IgcSmartPointer<ImfImage> image() const { return image_; }
    void image(IgcSmartPointer<ImfImage> const& img) { image_ = img; }
    char const* path() const noexcept { return path_; }
    // A copy; null clears.
    void path(char const* p);
    bool readOnly() const noexcept { return readOnly_; }
    void readOnly(bool on) noexcept { readOnly_ = on; }

    long GetImageDepth() const noexcept { return imageDepth_; }
    void SetImageDepth(long v) noexcept { imageDepth_ = v; }
    IgcFXY GetOriginalResolution() const noexcept { return originalResolution; }
    void SetOriginalResolution(IgcFXY v) noexcept { originalResolution = v; }
    IgcFXY GetRequiredResolution() const noexcept { return requiredResolution; }
    void SetRequiredResolution(IgcFXY v) noexcept { requiredResolution = v; }
    long GetOriginalColorGroup() const noexcept { return originalColorGroup; }
    void SetOriginalColorGroup(long v) noexcept { originalColorGroup = v; }
    long GetOriginalImageWidth() const noexcept { return originalImageWidth; }
    void SetOriginalImageWidth(long v) noexcept { originalImageWidth = v; }
    long GetOriginalImageHeight() const noexcept { return originalImageHeight; }
    void SetOriginalImageHeight(long v) noexcept { originalImageHeight = v; }
    int GetImageTransIndex() const noexcept { return imageTransIndex; }
    void SetImageTransIndex(int v) noexcept { imageTransIndex = v; }
    bool HasAlpha() const noexcept { return hasAlpha; }
    void SetHasAlpha(bool v) noexcept { hasAlpha = v; }
    IgcSmartPointer<IgcFileRaw> GetIgcFileRawPtr() const { return igcFileRawPtr; }
    void SetIgcFileRawPtr(IgcSmartPointer<IgcFileRaw> const& f) { igcFileRawPtr = f; }
    double GetScaleFactor() const noexcept { return scaleFactor; }
    void SetScaleFactor(double v) noexcept { scaleFactor = v; }
    double GetTileScaleFactor() const noexcept { return tileScaleFactor; }
    void SetTileScaleFactor(double v) noexcept { tileScaleFactor = v; }
    IgcRect GetImageScaledRect() const noexcept { return imageScaledRect; }
    void SetImageScaledRect(IgcRect const& r) noexcept { imageScaledRect = r; }
    long GetPixelType() const noexcept { return pixelType; }
    unsigned char IsImageIndexed() const noexcept { return imageIsIndexed; }
    void SetImageIsIndexed(unsigned char v) noexcept { imageIsIndexed = v; }
    long GetTileSize() const noexcept { return mTileSize; }
    void SetTileSize(long v) noexcept { mTileSize = v; }
    unsigned char IsImageLayered() const noexcept { return imageHasLayers; }
    void SetImageHasLayers(unsigned char v) noexcept { imageHasLayers = v; }
    unsigned char IsImageHavingClipPath() const noexcept { return imageHasClipPath; }
    void SetImageHasClipPath(unsigned char v) noexcept { imageHasClipPath = v; }
    // The count's low 8 bits.
    unsigned char GetImagePathCount() const noexcept { return static_cast<unsigned char>(imagePathCount); }
    void SetImagePathCount(long v) noexcept { imagePathCount = v; }
    long GetAlphaChannelCount() const noexcept { return alphaChannelCount; }
    void SetAlphaChannelCount(long v) noexcept { alphaChannelCount = v; }

private:
    IgcSmartPointer<ImfImage> image_;
    char* path_ = nullptr;
    bool readOnly_ = false;
    long imageDepth_ = 0;
    IgcFXY originalResolution;
    IgcFXY requiredResolution;
    long originalColorGroup = 0;
    long originalImageWidth = 0;
    long originalImageHeight = 0;
    int imageTransIndex = 0;
    bool hasAlpha = false;
    IgcSmartPointer<IgcFileRaw> igcFileRawPtr;
    double scaleFactor = 0.0;
    double tileScaleFactor = 0.0;
    IgcRect imageScaledRect;
    long pixelType = 0;
    unsigned char imageIsIndexed = 0;
    long mTileSize = 0;
    unsigned char imageHasLayers = 0;
    unsigned char imageHasClipPath = 0;
    long imagePathCount = 0;
    long alphaChannelCount = 0;
};
