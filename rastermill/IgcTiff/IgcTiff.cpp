#include "IgcTiff/IgcTiff.h"

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcIoDeviceFile.h"
#include "IgcIo/IgcIoException.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>
#include <unordered_set>

namespace {

#define IGC_TIFF_OPEN_WHERE IGC_TIFF_WHERE("tif_open")

std::atomic<bool> TestNewFilesBigEndian_{false};

std::string PathOf_(IgcSmartPointer<IgcFileRaw> const& file)
{
    if (!file)
        return {};
    IgcFilePath const path = file->pathname();
    char const* p = path.path();
    return p ? p : "";
}

uint16_t Swap16_(uint16_t v) noexcept { return uint16_t((v >> 8) | (v << 8)); }

void DeleteSubChain_(IgcTiffDir* d) noexcept
{
    while (d) {
        IgcTiffDir* const next = d->next();
        delete d;
        d = next;
    }
}

}  // namespace

void IgcTiff::Test_NewFilesBigEndian(bool on) noexcept { TestNewFilesBigEndian_.store(on); }

IgcTiff::IgcTiff(IgcSmartPointer<IgcFileRaw> const& file, long offset, bool lenient)
    : IgcTiff(file, offset, lenient, UINT64_MAX, 0)
{
}

IgcTiff::IgcTiff(IgcSmartPointer<IgcFileRaw> const& file, long offset, bool lenient, uint64_t window,
                 unsigned maxDirs)
    : file_(file), baseOffset_(0), bigEndian_(std::endian::native == std::endian::big), lenient_(lenient),
      path_(PathOf_(file)), window_(window), maxDirs_(maxDirs)
{
    // The file layer takes the base as a signed 32-bit value.
    if (offset < 0 || offset > INT_MAX)
        IgcThrow(new IgcTiffEx_NotTiff(path(), IGC_TIFF_OPEN_WHERE));
    baseOffset_ = uint32_t(offset);
    open_(lenient);
}

IgcSmartPointer<IgcTiff> IgcTiff::Create(IgcSmartPointer<IgcFileRaw> const& file, long offset, bool lenient)
{
    return IgcSmartPointer<IgcTiff>(new IgcTiff(file, offset, lenient));
}

IgcSmartPointer<IgcTiff> IgcTiff::CreateWindow(IgcSmartPointer<IgcFileRaw> const& file, long offset,
                                               uint32_t length, unsigned maxDirs)
{
    return IgcSmartPointer<IgcTiff>(new IgcTiff(file, offset, true, length, maxDirs));
}

IgcTiff::~IgcTiff()
{
    try {
        flush();
    } catch (IgcException* e) {
        IgcException::Post(e);
    } catch (...) {
    }
    deleteChain_();
}

bool IgcTiff::QuickFormatTest(IgcSmartPointer<IgcFileRaw> const& file)
{
    unsigned char h[8];
    try {
        file->read(h, 8, 0);
    } catch (IgcException* e) {
        IgcAdopt(e);
        return false;
    }
    return (h[0] == 'M' && h[1] == 'M') || (h[0] == 'I' && h[1] == 'I');
}

void IgcTiff::chooseByteOrder_(bool markIsBig) noexcept
{
    nativeFillOrder_ = 1;
    byteSwapped_ = markIsBig != (bigEndian_ != 0);
}

void IgcTiff::open_(bool lenient)
{
    // Only a stream of at most 8 bytes counts as empty; a failed read of a
    // longer one passes on rather than have a fresh header overwrite it.
    if (streamLength() > 8) {
        unsigned char h[8];
        readFile(0, h, 8);
        bool const mm = h[0] == 'M' && h[1] == 'M';
        bool const ii = h[0] == 'I' && h[1] == 'I';
        if (!mm && !ii)
            IgcThrow(new IgcTiffEx_NotTiff(path(), IGC_TIFF_OPEN_WHERE));
        chooseByteOrder_(mm);
        uint16_t version;
        uint32_t first;
        std::memcpy(&version, h + 2, 2);
        std::memcpy(&first, h + 4, 4);
        if (byteSwapped_) {
            version = Swap16_(version);
            first = __builtin_bswap32(first);
        }
        if (version != 42)
            IgcThrow(new IgcTiffEx_NotTiff(path(), IGC_TIFF_OPEN_WHERE));
        readChain_(first, lenient);
        return;
    }
    if (!file_->isWriteable() || window_ != UINT64_MAX)
        IgcThrow(new IgcTiffEx_NotTiff(path(), IGC_TIFF_OPEN_WHERE));
    bool const mm = bigEndian_ || TestNewFilesBigEndian_.load();
    chooseByteOrder_(mm);
    unsigned char h[8] = {};
    h[0] = h[1] = mm ? 'M' : 'I';
    uint16_t const version = byteSwapped_ ? Swap16_(42) : 42;
    std::memcpy(h + 2, &version, 2);
    writeFile(0, h, 8);
}

void IgcTiff::readChain_(uint32_t first, bool lenient)
{
    // Every directory position is read once: a chain that comes back to one
    // (or a SubIFDs list naming one twice) would never end.
    std::unordered_set<uint32_t> seen;
    auto visit = [&](uint32_t pos) {
        if (!seen.insert(pos).second)
            IgcThrow(new IgcTiffEx_FileCorrupt(path(), IGC_TIFF_OPEN_WHERE));
    };
    // Directories do not overlap, so together they fit in the stream: a
    // chain of more is corrupt, however its links are laid out, and the
    // directories kept for it stay bounded by the file's size.
    uint64_t const room = streamLength();
    uint64_t used = 0;
    auto account = [&](IgcTiffDir const* d) {
        used += d->ifdBytes();
        if (used > room)
            IgcThrow(new IgcTiffEx_FileCorrupt(path(), IGC_TIFF_OPEN_WHERE));
    };
    bool const windowed = window_ != UINT64_MAX;
    try {
        if (first == 0)
            IgcThrow(new IgcTiffEx_FileCorrupt(path(), IGC_TIFF_OPEN_WHERE));
        IgcTiffDir* prev = nullptr;
        unsigned count = 0;
        for (uint32_t pos = first; pos != 0 && (maxDirs_ == 0 || count < maxDirs_); ++count) {
            visit(pos);
            auto* d = new IgcTiffDir(this, prev);
            if (!firstDir_)
                firstDir_ = d;
            uint32_t next = 0;
            if (windowed && count > 0) {
                // A later directory that leaves the window ends the chain:
                // the block's first directory stays, whatever its link says.
                try {
                    next = d->readDir(pos, lenient);
                } catch (IgcException* e) {
                    IgcAdopt(e);
                    prev->next(nullptr);
                    delete d;
                    break;
                }
            } else {
                next = d->readDir(pos, lenient);
            }
            account(d);
            if (d->subIFDs_.isSet() && !windowed) {
                IgcTiffDir* sp = nullptr;
                for (uint32_t i = 0; i < d->subIFDs_.count(); ++i) {
                    uint32_t const at = d->subIFDs_[i];
                    visit(at);
                    auto* s = new IgcTiffDir(this, sp);
                    if (!sp)
                        d->subDirs(s);
                    sp = s;
                    s->readDir(at, lenient);
                    account(s);
                }
            }
            if (d->compression_.get() != 0)
                d->setCompressor(d->compression_.get());
            prev = d;
            pos = next;
        }
    } catch (...) {
        deleteChain_();
        throw;
    }
}

void IgcTiff::deleteChain_() noexcept
{
    IgcTiffDir* d = firstDir_;
    firstDir_ = nullptr;
    while (d) {
        IgcTiffDir* const next = d->next();
        DeleteSubChain_(d->subDirs());
        delete d;
        d = next;
    }
}

IgcTiffDir* IgcTiff::dir(unsigned index, unsigned sub) const
{
    IgcTiffDir* d = firstDir_;
    for (unsigned i = 0; d && i < index; ++i)
        d = d->next();
    if (!d || sub == 0)
        return d;
    IgcTiffDir* s = d->subDirs();
    for (unsigned i = 1; s && i < sub; ++i)
        s = s->next();
    return s;
}

unsigned IgcTiff::numDirs() const
{
    unsigned n = 0;
    for (IgcTiffDir* d = firstDir_; d; d = d->next())
        ++n;
    return n;
}

IgcTiffDir* IgcTiff::append()
{
    if (!file_->isWriteable())
        return nullptr;
    IgcTiffDir* last = firstDir_;
    while (last && last->next())
        last = last->next();
    auto* d = new IgcTiffDir(this, last);
    if (!firstDir_)
        firstDir_ = d;
    return d;
}

IgcTiffDir* IgcTiff::create(unsigned index)
{
    if (!file_->isWriteable())
        return nullptr;
    while (numDirs() <= index)
        append();
    return dir(index);
}

void IgcTiff::flush()
{
    if (!file_ || !file_->isWriteable())
        return;
    bool dirty = false, placed = true;
    for (IgcTiffDir* d = firstDir_; d; d = d->next()) {
        dirty = dirty || d->dirtyTags() != 0;
        placed = placed && d->offset() != 0;
    }
    // Nothing to write: an untouched file (a lenient one with incomplete
    // directories too) closes as it was. A new directory counts as a
    // change: those read from the file have no next-IFD word placed here
    // to link it from.
    if (!dirty && placed)
        return;
    // Checked for all before any is written: a directory refused halfway
    // would leave the header pointing at a chain cut short.
    for (IgcTiffDir* d = firstDir_; d; d = d->next())
        if (!(d->imageWidth_.isSet() && d->imageLength_.isSet()))
            d->throwMissingRequiredTag("Image Length");
    // A change anywhere writes the whole chain anew at the end, so that no
    // directory is rewritten over bytes it does not own. The header is
    // repointed last: a failure before then leaves it on the old chain.
    try {
        IgcTiffDir* prev = nullptr;
        for (IgcTiffDir* d = firstDir_; d; d = d->next()) {
            d->offset(0);
            d->writeDir(prev, false);
            prev = d;
        }
        if (firstDir_) {
            uint32_t o = firstDir_->offset();
            if (byteSwapped_)
                o = __builtin_bswap32(o);
            writeFile(4, &o, 4);
        }
    } catch (...) {
        // The next flush starts the whole chain again.
        if (firstDir_)
            firstDir_->dirtyTags(true);
        throw;
    }
}

uint64_t IgcTiff::streamLength() const
{
    uint64_t const len = file_->length();
    return std::min(len > baseOffset_ ? len - baseOffset_ : 0, window_);
}

uint32_t IgcTiff::absolute_(uint32_t pos, int64_t len) const
{
    uint64_t const at = uint64_t(baseOffset_) + pos;
    if (len < 0 || at + uint64_t(len) > 0xFFFFFFFFu || uint64_t(pos) + uint64_t(len) > window_)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(path(), IGC_WHERE));
    return uint32_t(at);
}

void IgcTiff::readFile(uint32_t pos, void* buf, int len) const { file_->read(buf, len, absolute_(pos, len)); }

void IgcTiff::writeFile(uint32_t pos, void const* buf, int len) const
{
    uint64_t const at = uint64_t(baseOffset_) + pos;
    if (len < 0 || at + uint64_t(len) > 0xFFFFFFFFu)
        IgcThrow(new IgcIoEx_WriteFailure(path(), IGC_WHERE));
    file_->write(buf, len, uint32_t(at));
}

uint32_t IgcTiff::appendFile(void const* buf, int len, int align) const
{
    return file_->append(buf, len, align, int(baseOffset_)) - baseOffset_;
}

void IgcTiff::readFile(IgcSmartPointer<IgcFileRequest> const& request) const
{
    request->offset(absolute_(request->offset(), request->length()));
    file_->read(request);
}

void IgcTiff::writeFile(IgcSmartPointer<IgcFileRequest> const& request) const
{
    uint64_t const at = uint64_t(baseOffset_) + request->offset();
    if (request->length() < 0 || at + uint64_t(request->length()) > 0xFFFFFFFFu)
        IgcThrow(new IgcIoEx_WriteFailure(path(), IGC_WHERE));
    request->offset(uint32_t(at));
    file_->write(request);
}

uint32_t IgcTiff::appendFile(IgcSmartPointer<IgcFileRequest> const& request, int align) const
{
    return file_->append(request, align, int(baseOffset_)) - baseOffset_;
}
