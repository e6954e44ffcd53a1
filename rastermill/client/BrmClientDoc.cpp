/*
 * Reads an image file into a document and keeps the facts the rest of the client asks for, such as
 * resolution, scale, pixel type and alpha. Opening goes in a fixed order: the properties of a
 * first ImfFile settle the resolution and flags, a second one supplies the image, and the scaled
 * size is worked out from both. Constructor and destructor also keep a mutex-guarded list of
 * living documents, which fileReadByAnother scans to tell whether a different document still holds
 * a given file. Failures are flattened into one shared text that lasts until the next LastFailure
 * call with an argument.
 */
#include "client/BrmClientDoc.h"

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileSpec_Path.h"
#include "IgcMath/IgcMathBagItems.h"
#include "IgcMath/IgcPath.h"
#include "ImfCore/ImfNode.h"
#include "ImfFile/ImfAnchor_File.h"
#include "ImfFile/ImfFile.h"
#include "Irs/IrsRas.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The image's current pixel type: the node's cached one, else its property.
IrsPixelType CurrentPixelType(ImfImage const& image) { return image.node()->props().pixelType(); }

// An item that exists and is non-zero, whether the format stored it as a
// flag or as a number.
bool NonZero(IgcBag const& bag, int key)
{
    // A flag item decides alone, even when it is false; the number is looked at only when there is
    // no flag. A stored 3 gives true, and a missing item gives false.
    if (auto const* b = bag.getAs<bool>(key))
        return b->value;
    if (auto const* i = bag.getAs<int>(key))
        return i->value != 0;
    return false;
}

char* CopyText(char const* p)
{
    if (!p)
        return nullptr;
    // The count includes the terminator, so memcpy brings it along. The caller owns the array and
    // must free it with delete[].
    size_t const n = std::strlen(p) + 1;
    char* const copy = new char[n];
    std::memcpy(copy, p, n);
    return copy;
}

}  // namespace

namespace {

// The living documents, for the held-file test of a save. Never destroyed:
// a document released late at exit still finds them.
std::mutex& DocsLock()
{
    static auto* const m = new std::mutex;
    return *m;
}

std::vector<BrmClientDoc const*>& Docs()
{
    static auto* const docs = new std::vector<BrmClientDoc const*>;
    return *docs;
}

// Whether the file at `p` is the file of device and inode `st`.
bool SameFile(IgcFilePath const& p, struct stat const& st)
{
    struct stat other;
    // Comparing device and inode instead of names makes a symbolic link, a hard link or another
    // spelling of the path count as the same file. An empty path or a failed stat matches nothing.
    return !p.empty() && ::stat(p.path(), &other) == 0 && other.st_dev == st.st_dev && other.st_ino == st.st_ino;
}

}  // namespace

BrmClientDoc::BrmClientDoc()
{
    std::lock_guard<std::mutex> const hold(DocsLock());
    Docs().push_back(this);
}

BrmClientDoc::~BrmClientDoc()
{
    {
        // The inner block drops the lock before the members are released. Until this lock is
        // obtained the document is still whole, so a scan in fileReadByAnother can't meet a
        // half-destroyed entry.
        std::lock_guard<std::mutex> const hold(DocsLock());
        auto& docs = Docs();
        docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
    }
    delete[] path_;
}

bool BrmClientDoc::fileReadByAnother(IgcFilePath const& path) const
{
    struct stat st;
    // A target that does not exist yet cannot be held by anyone, so a save to a new name ends
    // here.
    if (path.empty() || ::stat(path.path(), &st) != 0)
        return false;
    std::lock_guard<std::mutex> const hold(DocsLock());
    for (BrmClientDoc const* d : Docs()) {
        if (d == this)
            continue;
        // A document can hold the file in two ways: through its raw file, or through the file
        // anchor beneath its image. Both are tested, because the raw pointer can be null while the
        // image still rests on the file.
        if (d->igcFileRawPtr && SameFile(d->igcFileRawPtr->pathname(), st))
            return true;
        IgcSmartPointer<ImfImage> const image = d->image_;
        IgcSmartPointer<ImfNode> const node = image ? image->node() : nullptr;
        IgcSmartPointer<ImfNode> const anchor = node ? node->anchor() : nullptr;
        auto* const fa = dynamic_cast<ImfAnchor_File*>(anchor.get());
        ImfFile::Ptr const file = fa ? fa->file() : nullptr;
        if (file && SameFile(file->filePath(), st))
            return true;
    }
    return false;
}

namespace {
std::string LastFailure_;
}  // namespace

std::string const& BrmClientDoc::LastFailure() { return LastFailure_; }

// Passing null clears the text, since FailureText then has no chain to walk. The exports do this
// first, so an old message doesn't outlive a new call.
void BrmClientDoc::LastFailure(IgcException const* e) { LastFailure_ = FailureText(e); }

std::string BrmClientDoc::FailureText(IgcException const* e)
{
    std::string text;
    // Walks from the outermost exception to its deepest cause. With "Cannot open a.tif: no data"
    // caused by "no data", the second text is already contained in the first and is skipped; an
    // unrelated "disk error" would be appended after "; cause: ".
    for (IgcSmartPointerConst<IgcException> c(e); c; c = c->cause()) {
        std::string const what = c->what();
        // A wrapper often repeats its cause's text: say it once.
        if (what.empty() || text.find(what) != std::string::npos)
            continue;
        if (!text.empty())
            text += "; cause: ";
        text += what;
    }
    return text;
}

void BrmClientDoc::path(char const* p)
{
    // Copying before deleting keeps the call valid when p is the document's own path_, and leaves
    // the old path in place if the allocation throws.
    char* const copy = CopyText(p);
    delete[] path_;
    path_ = copy;
}

// The image is not copied: CreateViewClone gives the clone an image of its own afterwards. The raw
// file pointer is shared, so close() on either document acts on the same raw file, while the path
// is duplicated because each destructor deletes its own.
BrmClientDoc& BrmClientDoc::operator=(BrmClientDoc const& other)
{
    if (this == &other)
        return *this;
    imageDepth_ = other.imageDepth_;
    originalResolution = other.originalResolution;
    requiredResolution = other.requiredResolution;
    originalColorGroup = other.originalColorGroup;
    originalImageWidth = other.originalImageWidth;
    originalImageHeight = other.originalImageHeight;
    imageTransIndex = other.imageTransIndex;
    hasAlpha = other.hasAlpha;
    igcFileRawPtr = other.igcFileRawPtr;
    scaleFactor = other.scaleFactor;
    tileScaleFactor = other.tileScaleFactor;
    imageScaledRect = other.imageScaledRect;
    pixelType = other.pixelType;
    imageIsIndexed = other.imageIsIndexed;
    mTileSize = other.mTileSize;
    imageHasLayers = other.imageHasLayers;
    imageHasClipPath = other.imageHasClipPath;
    imagePathCount = other.imagePathCount;
    alphaChannelCount = other.alphaChannelCount;
    path(other.path_);
    return *this;
}

void BrmClientDoc::open(char const* pathName, double resolution)
{
    IgcFilePath const path(pathName);
    IgcSmartPointerConst<IgcFileSpec> const spec(new IgcFileSpec_Path(path));
    open(spec.get(), resolution);
}

void BrmClientDoc::open(IgcFileSpec const* spec, double resolution)
{
    // Holds a reference for the whole call, as the spec is used again near the end for the path.
    IgcSmartPointerConst<IgcFileSpec> const keepSpec(spec);
    IgcSmartPointer<IgcFileRaw> file = IgcFileRaw::FindCreate(spec, IgcIo::ReadOnly);
    IgcSmartPointer<IgcBag> const bag = IgcBag::Create(nullptr);

    {
        // This first ImfFile serves only to read properties; it and its bag are let go at the end
        // of the block, before the file is opened again for the image.
        ImfFile::Ptr const first = ImfFile::Open(file, nullptr);
        IgcSmartPointerConst<IgcBag> const props = first->props();

        IgcFXY dpi(72.0, 72.0);
        if (auto const* item = props->getAs<IgcFXY>(IGC_KEY_ID(IgcKey_ImageDpi))) {
            dpi = item->value;
            // 0, and what is no resolution at all (0/0, negative, infinite),
            // read as the default.
            if (!(dpi.x > 0.0 && std::isfinite(dpi.x)))
                dpi.x = 72.0;
            if (!(dpi.y > 0.0 && std::isfinite(dpi.y)))
                dpi.y = 72.0;
        }
        originalResolution = dpi;

        // -1, and anything not above 0, means the file's own resolution; a
        // request cannot exceed either component.
        if (!(resolution > 0.0) || resolution > dpi.x || resolution > dpi.y)
            resolution = dpi.x;

        imageTransIndex = props->getValue<int>(IGC_KEY_ID(IgcKey_ImageTransIndex), -1);
        hasAlpha = NonZero(*props, IGC_KEY_ID(IgcKey_ImageHasAlpha));
        // Without the alpha flag the count is 0, whatever number the file states.
        alphaChannelCount = hasAlpha ? props->getValue<int>(IGC_KEY_ID(IgcKey_ImageNumAlphaChannels), 0) : 0;
        imageIsIndexed = props->isSet(IGC_KEY_ID(IgcKey_ImageColorMap)) ? 1 : 0;
        imageHasLayers = NonZero(*props, IGC_KEY_ID(IgcKey_ImageHasLayers)) ? 1 : 0;
        imagePathCount = props->getValue<int>(IGC_KEY_ID(IgcKey_ImagePathCount), 0);
    }

    ImfFile::Ptr const second = ImfFile::Open(file, bag.get());
    image_ = ImfFile::CreateImage(second);

    IrsPixelType const type = CurrentPixelType(*image_);
    originalColorGroup = type.group();
    SetPixelType();

    path(spec->identifier_());
    igcFileRawPtr = file;
    readOnly_ = true;
    requiredResolution = IgcFXY(resolution, resolution);

    // The exact ratio is kept for tiles, while scaleFactor is rounded up to a fixed step. At 300
    // dpi with 72 requested, the ratio is 0.24 and the factor 0.25, so inv is 4 and a 1000 x 801
    // image gets a scaled rectangle of 250 x 200. The limit on resolution above keeps the ratio
    // from exceeding 1, for which CalculateScaleRange would return 0.
    tileScaleFactor = resolution / originalResolution.x;
    scaleFactor = CalculateScaleRange(tileScaleFactor);
    IgcXY const dim = image_->node()->props().dim();
    double const inv = 1.0 / scaleFactor;
    imageScaledRect = IgcRect(IgcXY(0, 0), IgcXY(static_cast<int32_t>(std::trunc(dim.x / inv)),
                                                 static_cast<int32_t>(std::trunc(dim.y / inv))));

    imageHasClipPath = 0;
    IgcSmartPointer<ImfNode> const anchor = image_->node()->anchor();
    if (auto* const fa = dynamic_cast<ImfAnchor_File*>(anchor.get())) {
        if (ImfFile::Ptr const f = fa->file()) {
            auto const* clip = f->props()->getAs<IgcPath>(IGC_KEY_ID(IgcKey_ImageClipPath));
            imageHasClipPath = clip && clip->value.len() != 0 ? 1 : 0;
        }
    }

    imageDepth_ = type.depth();
}

void BrmClientDoc::SetPixelType()
{
    // These codes are what IsSameImagePixelType compares against. Any other colour group leaves
    // pixelType as it was.
    switch (CurrentPixelType(*image_).group()) {
    case Irs::CG_RGB:
        pixelType = 0;
        break;
    case Irs::CG_CMYK:
        pixelType = 1;
        break;
    case Irs::CG_Mono:
        pixelType = 2;
        break;
    default:
        break;
    }
}

// Rounds up to the next of 1/8, 1/4, 1/2 and 1, with each upper bound included: 0.25 stays 0.25,
// and 0.3 becomes 0.5. Zero, negative ratios and those above 1 give 0.
double BrmClientDoc::CalculateScaleRange(double ratio)
{
    // NaN fails every test and falls through to 0.
    if (ratio > 0.0 && ratio <= 0.125)
        return 0.125;
    if (ratio > 0.125 && ratio <= 0.25)
        return 0.25;
    if (ratio > 0.25 && ratio <= 0.5)
        return 0.5;
    if (ratio > 0.5 && ratio <= 1.0)
        return 1.0;
    return 0.0;
}

void BrmClientDoc::close()
{
    // The pointer is kept after closing, so fileReadByAnother still recognises the file as held by
    // this document.
    if (igcFileRawPtr)
        igcFileRawPtr->close();
}
