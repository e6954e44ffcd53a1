#pragma once
// IgcFfPhotoshopResourceReader: walks a Photoshop image-resource stream
// once, on its first query, and keeps what the engine uses: resolution, the
// clipping path with its flatness, up to five other paths, the IPTC record,
// the thumbnail's position, the first alpha channel's parameters and the ICC
// profile. Where the bytes lie (a file range, a memory buffer, hex text in
// an EPS file) is the containers' business (IgcFfPhotoshopResourceContainers.h).
//
// The first walk runs under the reader's own lock; `parsed` publishes what it
// kept (release after the walk, acquire before reading), so later queries,
// from any thread, read without the lock. A walk that the container ends
// with an exception leaves `parsed` at 0 and the next query walks again.
//
// A malformed stream raises nothing of its own: a wrong signature, a path
// block whose size is not a multiple of 26, or a block shorter than the
// fields its id reads, or running past the stream's length, ends the walk,
// and what was read before stays. Paths are in Photoshop coordinates
// (fractions of the image); ConvertPathFromPhotoshop scales them to pixels.

#include "Igc/IgcBufBase.h"
#include "Igc/IgcDq.h"
#include "Igc/IgcMutex.h"
#include "Igc/IgcRefCount.h"
#include "Igc/IgcString.h"
#include "IgcFf/IgcFfBase.h"
#include "IgcMath/IgcPath.h"
#include "IgcMath/IgcXY.h"

#include <atomic>
#include <cstdint>

class IgcFfPhotoshopNamedPath;
struct IgcFfPhotoshopNamedPath_d {};
// Paths stay in stream order: nothing sorts them.
struct IgcFfPhotoshopNamedPath_d_cmp {
    using Node = IgcDqNode<IgcFfPhotoshopNamedPath, IgcFfPhotoshopNamedPath_d_cmp, IgcFfPhotoshopNamedPath_d>;
    int operator()(Node const&, Node const&) const noexcept { return 0; }
};

// One path block of a walk: its name and its path (shared, not copied).
class IgcFfPhotoshopNamedPath
    : public IgcDqNode<IgcFfPhotoshopNamedPath, IgcFfPhotoshopNamedPath_d_cmp, IgcFfPhotoshopNamedPath_d> {
public:
    IgcFfPhotoshopNamedPath(IgcPath const& path, IgcString const& name) : name_(name), path_(path) {}
    IgcFfPhotoshopNamedPath(IgcFfPhotoshopNamedPath const& o) : IgcDqNode(o), name_(o.name_), path_(o.path_) {}
    IgcFfPhotoshopNamedPath& operator=(IgcFfPhotoshopNamedPath const& o)
    {
        name_ = o.name_;
        path_ = o.path_;
        return *this;
    }
    ~IgcFfPhotoshopNamedPath() override;

    IgcString const& name() const noexcept { return name_; }
    IgcPath const& path() const noexcept { return path_; }

private:
    IgcString name_;
    IgcPath path_;
};

class IgcBag;

class IgcFfPhotoshopResourceReader {
public:
    static constexpr int EmbeddedPathMax = 5;

    IgcFfPhotoshopResourceReader();
    IgcFfPhotoshopResourceReader(IgcFfPhotoshopResourceReader const&) = delete;
    IgcFfPhotoshopResourceReader& operator=(IgcFfPhotoshopResourceReader const&) = delete;
    virtual ~IgcFfPhotoshopResourceReader();

    // ---- The parsing queries: each walks the stream first when no walk has
    // completed yet.
    // An empty path when there is none.
    IgcPath clipPath();
    // Null when there is none; holds the padded size.
    IgcSmartPointer<IgcBufBase> iptcRecord();
    // Of the thumbnail's JPEG data (its FF D8) from the start of the stream;
    // -1 when no thumbnail was recognised.
    int offsetToThumbnail();
    // (0, 0) without a resolution block.
    IgcFXY dpi();
    alphaChannelParams alphaParameters();
    // Null when there is none.
    IgcSmartPointer<IgcBufBase> iccProfile();

    // The five other paths into paths[0..4]. Neither walks nor locks: call it
    // after one of the queries above.
    void getEmbeddedPath(IgcPath* paths) const;

    // The walk itself; the queries call it once, under the lock.
    void parse();
    // The next stream byte, 0 to 255.
    int getBinaryChar();
    void skipOverChars(int n);
    // The next count path records as a path named name (even-odd fill).
    IgcPath readPath(int count, char const* name);

    // From fractions of the image to pixels; width and height both 1 give
    // the very path (shared).
    static IgcPath ConvertPathFromPhotoshop(IgcPath const& path, int width, int height);

    // Puts the path count, the clip path (with its flatness when between 0.2
    // and 100) and the embedded paths into bag, converted to an image of
    // width x height pixels: the path keys every format reads alike.
    void putPathKeys(IgcBag* bag, int width, int height);

    // Read directly by the format readers once a query has run the walk.
    double clipFlatness = 0.0;
    int pathCount = 0;
    int thumbnailIsNew = 0;

protected:
    // ---- What a container supplies.
    // Positions the input at the stream's start; called at every walk's start.
    virtual void beginParse_() = 0;
    // Not called by the walk.
    virtual void endParse_() = 0;
    virtual int byteLength_() = 0;
    // The next window of input: its byte count and first byte. Fails when the
    // container has nothing more to give (or, for EPS text, gives 0).
    virtual void fillInputBuffer_(int* count, unsigned char const** window) = 0;
    // Skips n input bytes that lie beyond the current window.
    virtual void skipChars_(int n) = 0;

    // The items kept, as the walk left them.
    std::atomic<int> parsed{0};
    IgcMutex_Static__ lock_;
    IgcPath clippingPath;
    IgcPath embeddedPaths[EmbeddedPathMax];
    IgcSmartPointer<IgcBufBase> iptc;
    int bytesLeft = 0;
    unsigned char const* cursor = nullptr;
    int64_t consumed = 0;
    int thumbnailOffset = -1;
    IgcFXY resolution;
    alphaChannelParams alphaParams;
    IgcSmartPointer<IgcBufBase> colorProfile;

private:
    using NamedPathQ = IgcDq<IgcFfPhotoshopNamedPath, IgcFfPhotoshopNamedPath_d_cmp, IgcFfPhotoshopNamedPath_d>;

    void ensureParsed_();
    // Reads one block; false ends the walk.
    bool readBlock_(int64_t length, NamedPathQ& paths, IgcString& clipName);
    void read_(unsigned char* to, int n);
    IgcSmartPointer<IgcBufBase> readBuffer_(int n);
    bool readClipPathInfo_(int64_t padded, IgcString& clipName);
    bool readAlphaNames_(int64_t padded);
    bool readAlphaNamesUnicode_(int64_t padded);
    void readAlphaDisplay_(int64_t padded);
    void readThumbnail_(int id, int64_t padded);
    void sortPaths_(NamedPathQ& paths, IgcString const& clipName);
};
