/*
 * Walks a stream of Photoshop resource blocks once and keeps the clipping path, other paths,
 * resolution, profiles, thumbnail offset and alpha channel data it finds. The first query runs
 * parse() under a lock; parse() takes windows of bytes from the derived container and calls
 * readBlock_ until the stream or its good blocks end. Paths wait in a queue until then, since the
 * block naming the clipping path may follow them. A block that does not fit ends the walk but
 * keeps earlier results, whereas an exception leaves it to be run again by the next query.
 */
#include "IgcFf/IgcFfPhotoshopResourceReader.h"

#include "Igc/IgcException.h"
#include "Igc/IgcLogEvent.h"
#include "IgcFf/IgcFfException.h"
#include "IgcFf/IgcFfPhotoshopResources.h"
#include "Igc/IgcBag.h"
#include "Igc/IgcKey.h"
#include "IgcMath/IgcMathBagItems.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Ps = IgcFfPhotoshopResources;

// The walk's notes on malformed input, at level 1, only when the log wants them.
#define IGC_FF_PS_LOG(text)                                                   \
    do {                                                                      \
        if (IgcLogEvent::LevelDirect.load(std::memory_order_relaxed) > 0)     \
            IgcLogEvent::LogOne_(text, IGC_WHERE, 1);                         \
    } while (0)

IgcFfPhotoshopNamedPath::~IgcFfPhotoshopNamedPath() = default;

IgcFfPhotoshopResourceReader::IgcFfPhotoshopResourceReader()
{
    lock_.initNonStatic();
}

IgcFfPhotoshopResourceReader::~IgcFfPhotoshopResourceReader()
{
    lock_.uninitNonStatic();
}

// ---- Queries ----------------------------------------------------------------

void IgcFfPhotoshopResourceReader::ensureParsed_()
{
    // The acquire load pairs with the release store at the end of parse(), so a thread that sees 1
    // also sees all results. The second test, under the lock, keeps a thread that waited from
    // parsing again.
    if (parsed.load(std::memory_order_acquire) != 0)
        return;
    IgcLocker<IgcMutex_Static__> hold(lock_);
    if (parsed.load(std::memory_order_relaxed) == 0)
        parse();
}

IgcPath IgcFfPhotoshopResourceReader::clipPath()
{
    ensureParsed_();
    return clippingPath;
}

IgcSmartPointer<IgcBufBase> IgcFfPhotoshopResourceReader::iptcRecord()
{
    ensureParsed_();
    return iptc;
}

int IgcFfPhotoshopResourceReader::offsetToThumbnail()
{
    ensureParsed_();
    return thumbnailOffset;
}

IgcFXY IgcFfPhotoshopResourceReader::dpi()
{
    ensureParsed_();
    return resolution;
}

alphaChannelParams IgcFfPhotoshopResourceReader::alphaParameters()
{
    ensureParsed_();
    return alphaParams;
}

IgcSmartPointer<IgcBufBase> IgcFfPhotoshopResourceReader::iccProfile()
{
    ensureParsed_();
    return colorProfile;
}

void IgcFfPhotoshopResourceReader::getEmbeddedPath(IgcPath* paths) const
{
    // Does not start a parse by itself, so another query must have run before. The caller's array
    // needs room for EmbeddedPathMax paths.
    for (int i = 0; i < EmbeddedPathMax; ++i)
        paths[i] = embeddedPaths[i];
}

// ---- Byte input ---------------------------------------------------------------

int IgcFfPhotoshopResourceReader::getBinaryChar()
{
    ++consumed;
    // Falling below zero means that the window is used up. The refill sets a new count, and the
    // second decrement pays for the byte returned here.
    if (--bytesLeft < 0) {
        fillInputBuffer_(&bytesLeft, &cursor);
        // A container that hands nothing (EPS text past its bytes) must not
        // leave the walk reading from a stale cursor.
        if (bytesLeft <= 0 || cursor == nullptr) {
            bytesLeft = 0;
            IgcThrow(new IgcFfEx_PhotoshopUnexpectedEndOfBuffer(IGC_WHERE));
        }
        --bytesLeft;
    }
    return *cursor++;
}

void IgcFfPhotoshopResourceReader::skipOverChars(int n)
{
    if (n <= 0)
        return;
    // Counts the whole skip, including the part left to the container, because readBlock_ measures
    // what remains of the stream by consumed.
    consumed += n;
    if (bytesLeft >= n) {
        bytesLeft -= n;
        cursor += n;
    } else {
        // The container already stands at the end of the window, so it gets only the part beyond
        // it: a skip of 100 with 30 bytes left passes on 70. Setting bytesLeft to zero then forces
        // a refill.
        skipChars_(n - bytesLeft);
        bytesLeft = 0;
    }
}

void IgcFfPhotoshopResourceReader::read_(unsigned char* to, int n)
{
    while (n > 0) {
        // Whole pieces are copied from the window. When it is empty, one byte goes through
        // getBinaryChar, which refills it, and the next turn copies in bulk again.
        if (bytesLeft > 0) {
            int const m = std::min(n, bytesLeft);
            std::memcpy(to, cursor, size_t(m));
            cursor += m;
            bytesLeft -= m;
            consumed += m;
            to += m;
            n -= m;
        } else {
            *to++ = static_cast<unsigned char>(getBinaryChar());
            --n;
        }
    }
}

IgcSmartPointer<IgcBufBase> IgcFfPhotoshopResourceReader::readBuffer_(int n)
{
    auto const make = [](int bytes) {
        IgcBufSpec spec(bytes, 8);
        return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
    };
    // Bytes already in the window are real: take them in one piece.
    if (n <= bytesLeft) {
        IgcSmartPointer<IgcBufBase> buf = make(n);
        // A size of zero gives an empty buffer, not a null pointer.
        if (n > 0)
            read_(buf->buf(), n);
        return buf;
    }
    // Beyond the window the size is only the stream's word, and a file range
    // or an EPS byte count may claim far more than the file holds: grow with
    // the bytes that arrive, so a lying size costs no more than the input.
    std::vector<unsigned char> bytes;
    constexpr size_t FirstStep = 64 * 1024;
    while (bytes.size() < size_t(n)) {
        size_t const at = bytes.size();
        // The total doubles after the first two steps, which are 64 KB each; then come 128 KB and
        // 256 KB. If the input ends early, read_ throws and at most about as much again as was
        // read has been allocated.
        size_t const step = std::min(size_t(n) - at, std::max(at, FirstStep));
        bytes.resize(at + step);
        read_(bytes.data() + at, int(step));
    }
    IgcSmartPointer<IgcBufBase> buf = make(n);
    std::memcpy(buf->buf(), bytes.data(), bytes.size());
    return buf;
}

// ---- Paths --------------------------------------------------------------------

IgcPath IgcFfPhotoshopResourceReader::readPath(int count, char const* name)
{
    IgcPath path;
    path.fill(IgcPath_types::EvenOdd);
    path.name(name);
    int knots = 0;
    bool closed = true;
    int i = 0;
    IgcFXY firstPre, firstAnchor, prevPost;
    for (int r = 0; r < count; ++r) {
        unsigned char rec[Ps::PathRecordSize];
        read_(rec, Ps::PathRecordSize);
        int const selector = rec[1];  // the high byte is not looked at
        if (selector > Ps::SelInitialFill) {
            IGC_FF_PS_LOG("Unknown Photoshop Path selector");
            continue;
        }
        if (selector == Ps::SelClosedLength || selector == Ps::SelOpenLength) {
            // A length record starts a new subpath: it says how many knots follow, and i counts
            // them from zero again.
            knots = int(Ps::Get16(rec + 2));
            closed = selector == Ps::SelClosedLength;
            i = 0;
            continue;
        }
        if (selector == Ps::SelFillRule || selector == Ps::SelInitialFill)
            continue;
        // Each knot holds three points as signed fixed-point numbers, the vertical value before
        // the horizontal one. That is why the odd entries of v become x below.
        double v[6];
        for (int j = 0; j < 6; ++j)
            v[j] = int32_t(Ps::Get32(rec + 2 + 4 * j)) / Ps::PathUnit;
        IgcFXY const pre(v[1], v[0]);
        IgcFXY const anchor(v[3], v[2]);
        IgcFXY const post(v[5], v[4]);
        if (i == 0) {
            path.moveto(anchor);
            firstPre = pre;
            firstAnchor = anchor;
            prevPost = post;
        } else {
            // A curve needs the outgoing control point of the knot before and the incoming one of
            // this knot, so post is kept for the next turn. Three knots give a moveto, two curves
            // and, at the last knot, one more back to the first.
            path.curveto(prevPost, pre, anchor);
            if (i + 1 == knots) {
                path.curveto(post, firstPre, firstAnchor);
                if (closed)
                    path.closepath();
            } else {
                prevPost = post;
            }
        }
        ++i;
    }
    return path;
}

IgcPath IgcFfPhotoshopResourceReader::ConvertPathFromPhotoshop(IgcPath const& path, int width, int height)
{
    // Path points are fractions of the picture size: x = 0.5 in a picture 200 wide becomes 100.
    IgcMat3x2 const m(width, 0, 0, height, 0, 0);
    if (m.isIdentity())
        return path;
    return path * m;
}

// ---- The walk -----------------------------------------------------------------

namespace {

// Deletes what the walk collected, however it ends.
template <class Q>
struct DeleteAll {
    Q& q;
    ~DeleteAll()
    {
        while (auto* n = q.removeHead())
            delete n;
    }
};

}  // namespace

void IgcFfPhotoshopResourceReader::parse()
{
    // Cleared at each start, because a walk that threw leaves its counters and window behind.
    consumed = 0;
    bytesLeft = 0;
    cursor = nullptr;
    beginParse_();
    // An empty file range or memory buffer throws already here. EPS text of no bytes gives a count
    // of zero, and the loop below does not start.
    fillInputBuffer_(&bytesLeft, &cursor);
    if (bytesLeft < 0 || cursor == nullptr)
        bytesLeft = 0;
    int64_t const length = std::max(0, byteLength_());

    NamedPathQ paths;
    // Declared after paths and so destroyed before it, which empties the queue while it still
    // exists, also when a block throws.
    DeleteAll<NamedPathQ> const release{paths};
    IgcString clipName;  // null until a 2999 block names one
    while (consumed < length && readBlock_(length, paths, clipName)) {
    }
    sortPaths_(paths, clipName);
    // Comes last: no other thread may take the short way past the lock before the paths are
    // sorted.
    parsed.store(1, std::memory_order_release);
}

bool IgcFfPhotoshopResourceReader::readBlock_(int64_t length, NamedPathQ& paths, IgcString& clipName)
{
    // Sizes are checked against the stream length before reading, so a truncated block ends the
    // walk quietly and does not run into an end-of-data exception.
    auto const have = [&](int64_t n) { return length - consumed >= n; };

    // Signature, id and the name's length byte.
    if (!have(7))
        return false;
    unsigned char head[6];
    read_(head, 6);
    if (std::memcmp(head, Ps::Signature, 4) != 0)
        return false;
    int const id = int(Ps::Get16(head + 4));
    // The padding counts this length byte too: a name of 3 characters takes 3 more bytes, one of 4
    // takes 5.
    int const n = getBinaryChar();
    // The name field is padded to even length: 00 00 when empty.
    int const rest = n == 0 ? 1 : n + (n % 2 == 0 ? 1 : 0);
    if (!have(rest + 4))
        return false;
    // The length byte allows 255 characters at most, and the padding never goes beyond that, so
    // 256 leaves room for the terminator written over the padding.
    char name[256];
    read_(reinterpret_cast<unsigned char*>(name), rest);
    name[n] = '\0';

    unsigned char sizeField[4];
    read_(sizeField, 4);
    // Kept in 64 bits so that a huge size fails the check below instead of turning negative. Data
    // is padded to even length too: 13 bytes take up 14.
    int64_t const padded = Ps::Even(int64_t(Ps::Get32(sizeField)));
    if (!have(padded))
        return false;
    int const p = int(padded);  // within the stream's int length

    // Each case has to consume exactly p bytes, or the next call would look for the signature in
    // the wrong place. Returning false ends the whole walk, not just this block.
    switch (id) {
    case Ps::IdThumbnailOld:
    case Ps::IdThumbnailNew:
        if (p < Ps::ThumbnailProbeSize)
            return false;
        readThumbnail_(id, p);
        return true;
    case Ps::IdClipPathInfo:
        return readClipPathInfo_(p, clipName);
    case Ps::IdResolution: {
        if (p < Ps::ResolutionSize)
            return false;
        unsigned char r[Ps::ResolutionSize];
        read_(r, Ps::ResolutionSize);
        resolution = IgcFXY(Ps::GetFixed16_16(r), Ps::GetFixed16_16(r + 8));
        skipOverChars(p - Ps::ResolutionSize);
        return true;
    }
    case Ps::IdIptc:
        iptc = readBuffer_(p);
        return true;
    case Ps::IdIccProfile:
        // An empty profile block leaves an earlier profile in place, while an empty IPTC block
        // above replaces the record with an empty buffer.
        if (p > 0)
            colorProfile = readBuffer_(p);
        return true;
    case Ps::IdAlphaNames:
        return readAlphaNames_(p);
    case Ps::IdAlphaDisplay:
        if (p < Ps::AlphaDisplaySize)
            return false;
        readAlphaDisplay_(p);
        return true;
    case Ps::IdAlphaNamesUnicode:
        return readAlphaNamesUnicode_(p);
    default:
        break;
    }
    if (id >= Ps::IdPathFirst && id <= Ps::IdPathLast) {
        // Path data is a row of records of equal size. With a remainder, readPath would leave
        // bytes over and the walk would lose its place.
        if (p % Ps::PathRecordSize != 0) {
            IGC_FF_PS_LOG("Bad Photoshop path");
            return false;
        }
        IgcPath const path = readPath(p / Ps::PathRecordSize, name);
        // The queue holds the raw pointer until the guard in parse() deletes it; sortPaths_ copies
        // the path out before that.
        paths.addTail(new IgcFfPhotoshopNamedPath(path, IgcString(name)));
        return true;
    }
    skipOverChars(p);
    return true;
}

void IgcFfPhotoshopResourceReader::readThumbnail_(int id, int64_t padded)
{
    unsigned char h[Ps::ThumbnailProbeSize];
    read_(h, Ps::ThumbnailProbeSize);
    static constexpr unsigned char Format[4] = {0, 0, 0, 1};
    static constexpr unsigned char BitsPlanes[4] = {0, 0x18, 0, 1};
    // FF D8 is the marker that opens JPEG data. A thumbnail in another form is only logged and
    // skipped, and the walk goes on.
    if (std::memcmp(h, Format, 4) == 0 && std::memcmp(h + 24, BitsPlanes, 4) == 0 && h[28] == 0xFF &&
        h[29] == 0xD8) {
        thumbnailIsNew = id == Ps::IdThumbnailNew ? 1 : 0;
        // The marker has been read already, so two bytes back is where the JPEG data begins. The
        // offset counts from the start of the resource stream, not of the file.
        thumbnailOffset = int(consumed - 2);
    } else {
        IGC_FF_PS_LOG("Unrecognized thumbnail");
    }
    skipOverChars(int(padded - Ps::ThumbnailProbeSize));
}

bool IgcFfPhotoshopResourceReader::readClipPathInfo_(int64_t padded, IgcString& clipName)
{
    if (padded < 1)
        return false;
    int const n = getBinaryChar();
    // The name and its length byte must lie inside the block, else reading it would run into the
    // next one.
    if (padded < n + 1)
        return false;
    char name[256];
    read_(reinterpret_cast<unsigned char*>(name), n);
    name[n] = '\0';
    clipName = IgcString(name);
    int64_t const r = padded - n - 1;
    // Too few bytes are left for a flatness, so the name is kept and clipFlatness stays as it was.
    if (r <= 5) {
        skipOverChars(int(r));
        return true;
    }
    skipOverChars(1);
    int const a = getBinaryChar();
    int const b = getBinaryChar();
    clipFlatness = Ps::GetFlatness(unsigned(a), unsigned(b));
    // Used so far are the length byte, n characters, one skipped byte and two of flatness, n + 4
    // in all. With padded = 10 and n = 3 there are 3 bytes left.
    skipOverChars(int(padded - n - 4));
    return true;
}

bool IgcFfPhotoshopResourceReader::readAlphaNames_(int64_t padded)
{
    if (padded < 1)
        return false;
    int const n = getBinaryChar();
    if (padded < n + 1)
        return false;
    read_(reinterpret_cast<unsigned char*>(alphaParams.name), n);
    alphaParams.name[n] = '\0';
    // Only the first string of the block is kept; whatever follows it is passed over.
    skipOverChars(int(padded - n - 1));
    return true;
}

bool IgcFfPhotoshopResourceReader::readAlphaNamesUnicode_(int64_t padded)
{
    if (padded < 4)
        return false;
    skipOverChars(2);
    // Read in a statement of its own so that the high byte is sure to come first; within one
    // expression the order of the two calls would be open.
    int const hi = getBinaryChar();
    int const count = hi << 8 | getBinaryChar();
    int64_t left = padded - 4;
    // The name is kept only once its string lies wholly inside the block.
    char name[sizeof alphaParams.name];
    int kept = 0;
    for (int read = 0; read < count; ++read) {
        // The count claims more characters than the block holds. alphaParams.name has not been
        // touched yet, so an earlier name survives.
        if (left < 2)
            return false;
        int const a = getBinaryChar();
        int const b = getBinaryChar();
        left -= 2;
        if (a == 0 && b == 0)
            break;
        // Longer names keep their first 255 characters.
        if (kept < int(sizeof name) - 1)
            name[kept++] = static_cast<char>(a | b);
    }
    name[kept] = '\0';
    // Goes into the same field that readAlphaNames_ fills, so whichever of the two blocks comes
    // later in the stream decides the name.
    std::memcpy(alphaParams.name, name, size_t(kept) + 1);
    skipOverChars(int(left));
    return true;
}

void IgcFfPhotoshopResourceReader::readAlphaDisplay_(int64_t padded)
{
    unsigned char d[Ps::AlphaDisplaySize];
    read_(d, Ps::AlphaDisplaySize);
    alphaParams.colorSpace = int16_t(Ps::Get16(d));
    for (int i = 0; i < 4; ++i)
        alphaParams.color[i] = uint16_t(Ps::Get16(d + 2 + 2 * i));
    alphaParams.opacity = uint16_t(Ps::Get16(d + 10));
    alphaParams.colorIndicates = static_cast<signed char>(Ps::IndicatorFromFile(d[12]));
    // Blocks may hold more than one entry's size; only the first AlphaDisplaySize bytes are used.
    skipOverChars(int(padded - Ps::AlphaDisplaySize));
}

void IgcFfPhotoshopResourceReader::sortPaths_(NamedPathQ& paths, IgcString const& clipName)
{
    IgcPath clip;
    int count = 0;
    int stored = 0;
    for (IgcFfPhotoshopNamedPath const* p = paths.first(); p != nullptr; p = p->next()) {
        ++count;
        // Without a name block c_str() is null and no path is taken for the clipping path. A path
        // beyond EmbeddedPathMax is counted but not kept.
        if (clipName.c_str() != nullptr && p->name() == clipName)
            clip = p->path();  // the last of equal names wins
        else if (stored < EmbeddedPathMax)
            embeddedPaths[stored++] = p->path();
    }
    // Stays empty when no path bears the name. pathCount includes the clipping path and those not
    // kept.
    clippingPath = clip;
    pathCount = count;
}

void IgcFfPhotoshopResourceReader::putPathKeys(IgcBag* bag, int width, int height)
{
    // Has to come first, since it runs the parse that pathCount, clipFlatness and getEmbeddedPath
    // rely on.
    IgcPath const clip = clipPath();
    bag->set(new IgcBagItemT_<int>(IGC_KEY_ID(IgcKey_ImagePathCount), pathCount));
    if (clip.len() != 0) {
        bag->set(new IgcBagItem_IgcPath(IGC_KEY_ID(IgcKey_ImageClipPath), ConvertPathFromPhotoshop(clip, width, height)));
        // A flatness outside this range, such as 0, is left out of the bag, and the path is set
        // without it.
        if (clipFlatness >= 0.2 && clipFlatness <= 100)
            bag->set(new IgcBagItemT_<double>(IGC_KEY_ID(IgcKey_ImageClipPathFlatness), clipFlatness));
    }
    IgcPath embedded[EmbeddedPathMax];
    getEmbeddedPath(embedded);
    int const keys[EmbeddedPathMax] = {IGC_KEY_ID(IgcKey_ImageEmbeddedPath1), IGC_KEY_ID(IgcKey_ImageEmbeddedPath2),
                                       IGC_KEY_ID(IgcKey_ImageEmbeddedPath3), IGC_KEY_ID(IgcKey_ImageEmbeddedPath4),
                                       IGC_KEY_ID(IgcKey_ImageEmbeddedPath5)};
    // Keys follow the order in the stream with the clipping path taken out: if it is the second of
    // three, the first and third paths get keys 1 and 2. Empty paths set no key.
    for (int i = 0; i < EmbeddedPathMax; ++i)
        if (embedded[i].len() != 0)
            bag->set(new IgcBagItem_IgcPath(keys[i], ConvertPathFromPhotoshop(embedded[i], width, height)));
}
