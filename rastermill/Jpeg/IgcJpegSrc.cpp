// The counted source and destination managers and their memory kinds.

#include "Jpeg/IgcJpegSrc.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {
// Bridges libjpeg's C callback tables to counted C++ objects: the constructors fill in static
// trampolines, and each trampoline casts cinfo->src or cinfo->dest back to the object and calls
// its method. attach puts the object in the codec and detach gives the former manager back, while
// self_ holds a reference to the object in between. The memory source hands over its whole payload
// at once, and the memory destination doubles its buffer when full and trims it at the end.
IgcJpegSrc* Current(j_decompress_ptr cinfo) noexcept { return static_cast<IgcJpegSrc*>(cinfo->src); }
IgcJpegDst* Current(j_compress_ptr cinfo) noexcept { return static_cast<IgcJpegDst*>(cinfo->dest); }

// Read in place of the missing rest of a truncated memory stream.
JOCTET const FakeEoi[2] = {0xFF, JPEG_EOI};
}  // namespace

// ---- IgcJpegSrc

IgcJpegSrc::IgcJpegSrc() noexcept
{
    next_input_byte = nullptr;
    bytes_in_buffer = 0;
    init_source = &Init_source;
    fill_input_buffer = &Fill_input_buffer;
    skip_input_data = &Skip_input_data;
    resync_to_restart = &Resync_to_restart;
    term_source = &Term_source;
}

IgcJpegSrc::IgcJpegSrc(IgcJpegSrc const& other) noexcept
    : jpeg_source_mgr(other), IgcRefCount(other), IgcAllocPool(other)
{
    // The copied base already carries the callbacks and the read position. self_ must refer to the
    // copy, not to the original, so it is set anew; previous_ is not carried over.
    if (other.self_)
        self_ = this;
}

boolean IgcJpegSrc::resyncToRestart(j_decompress_ptr cinfo, int desired)
{
    return jpeg_resync_to_restart(cinfo, desired) ? TRUE : FALSE;
}

void IgcJpegSrc::attach(j_decompress_ptr cinfo) noexcept
{
    // There is room for one former manager only, so calls to attach and detach go in pairs.
    previous_ = cinfo->src;
    cinfo->src = this;
    self_ = this;
}

void IgcJpegSrc::detach(j_decompress_ptr cinfo) noexcept
{
    // If another manager has since been installed, cinfo->src is left alone.
    if (cinfo->src == this) {
        cinfo->src = previous_;
        previous_ = nullptr;
    }
    // Comes last, because dropping this reference may destroy the object; no member may be touched
    // after it.
    self_.reset();
}

void IgcJpegSrc::releaseSelf_() noexcept { self_.reset(); }

IgcJpegSrc* IgcJpegSrc::Of(jpeg_source_mgr* src) noexcept
{
    // Our trampolines mark the record as one of ours.
    return src && src->init_source == &Init_source ? static_cast<IgcJpegSrc*>(src) : nullptr;
}

jpeg_source_mgr* IgcJpegSrc::Clone(j_decompress_ptr clone, IgcJpegSrc* source) { return source->cloneSource(clone); }
void IgcJpegSrc::Init_source(j_decompress_ptr cinfo) { Current(cinfo)->initSource(cinfo); }
boolean IgcJpegSrc::Fill_input_buffer(j_decompress_ptr cinfo) { return Current(cinfo)->fillInputBuffer(cinfo); }
void IgcJpegSrc::Skip_input_data(j_decompress_ptr cinfo, long count) { Current(cinfo)->skipInputData(cinfo, count); }
boolean IgcJpegSrc::Resync_to_restart(j_decompress_ptr cinfo, int desired)
{
    return Current(cinfo)->resyncToRestart(cinfo, desired);
}
void IgcJpegSrc::Term_source(j_decompress_ptr cinfo) { Current(cinfo)->termSource(cinfo); }

// ---- IgcJpegDst

IgcJpegDst::IgcJpegDst() noexcept
{
    next_output_byte = nullptr;
    free_in_buffer = 0;
    init_destination = &Init_destination;
    empty_output_buffer = &Empty_output_buffer;
    term_destination = &Term_destination;
}

void IgcJpegDst::attach(j_compress_ptr cinfo) noexcept
{
    previous_ = cinfo->dest;
    cinfo->dest = this;
    self_ = this;
}

void IgcJpegDst::detach(j_compress_ptr cinfo) noexcept
{
    if (cinfo->dest == this) {
        cinfo->dest = previous_;
        previous_ = nullptr;
    }
    self_.reset();
}

void IgcJpegDst::releaseSelf_() noexcept { self_.reset(); }

IgcJpegDst* IgcJpegDst::Of(jpeg_destination_mgr* dest) noexcept
{
    return dest && dest->init_destination == &Init_destination ? static_cast<IgcJpegDst*>(dest) : nullptr;
}

void IgcJpegDst::Init_destination(j_compress_ptr cinfo) { Current(cinfo)->initDestination(cinfo); }
boolean IgcJpegDst::Empty_output_buffer(j_compress_ptr cinfo) { return Current(cinfo)->emptyOutputBuffer(cinfo); }
void IgcJpegDst::Term_destination(j_compress_ptr cinfo) { Current(cinfo)->termDestination(cinfo); }

// ---- IgcJpegSrcMem

IgcJpegSrcMem::IgcJpegSrcMem(IgcBufBase const* buf)
    : holder_(new IgcPayloadHolder_(true, buf, nullptr, buf->bufConst(), buf->count()))
{
}

// Both objects share one payload but keep their own read positions, so a clone goes on from where
// the source stood.
IgcJpegSrcMem::IgcJpegSrcMem(IgcJpegSrcMem const& other) noexcept : IgcJpegSrc(other), holder_(other.holder_) {}

IgcSmartPointer<IgcJpegSrcMem> IgcJpegSrcMem::Create(IgcBufBase const* buf)
{
    return IgcSmartPointer<IgcJpegSrcMem>(new IgcJpegSrcMem(buf));
}

jpeg_source_mgr* IgcJpegSrcMem::cloneSource(j_decompress_ptr) { return new IgcJpegSrcMem(*this); }

void IgcJpegSrcMem::initSource(j_decompress_ptr)
{
    // The whole payload is offered in one piece, so a later refill request means that the data has
    // run out.
    next_input_byte = holder_->data();
    bytes_in_buffer = size_t(holder_->len());
}

boolean IgcJpegSrcMem::fillInputBuffer(j_decompress_ptr cinfo)
{
    // Every byte is used up: warn once per refill and end the image.
    WARNMS(cinfo, JWRN_JPEG_EOF);
    // The array is static, so the pointer outlives the call. Returning TRUE lets the decoder meet
    // an end marker instead of suspending.
    next_input_byte = FakeEoi;
    bytes_in_buffer = sizeof FakeEoi;
    return TRUE;
}

void IgcJpegSrcMem::skipInputData(j_decompress_ptr, long count)
{
    if (count <= 0)
        return;
    if (size_t(count) <= bytes_in_buffer) {
        next_input_byte += count;
        bytes_in_buffer -= size_t(count);
    } else {
        // Skipping past the end empties the buffer, and the next read goes to fillInputBuffer.
        // With 10 bytes left, a skip of 4 leaves 6 and a skip of 12 leaves none.
        next_input_byte = nullptr;
        bytes_in_buffer = 0;
    }
}

void IgcJpegSrcMem::termSource(j_decompress_ptr)
{
    next_input_byte = nullptr;
    bytes_in_buffer = 0;
}

// ---- IgcJpegDstMem

IgcJpegDstMem::IgcJpegDstMem(IgcBufSpec const& spec) : spec_(spec)
{
    // A size of zero could not grow by doubling, and emptyOutputBuffer would fail at once.
    if (spec_.count == 0)
        spec_.count = 4096;
}

void IgcJpegDstMem::initDestination(j_compress_ptr)
{
    // Made on first use; a later run starts again at the front of the same buffer with its current
    // count.
    if (!buf_) {
        IgcBufSpec spec(spec_.count, spec_.bitSize, spec_.allocator);
        buf_ = new (spec) IgcBufBase(spec);
    }
    next_output_byte = buf_->buf();
    free_in_buffer = size_t(buf_->count());
}

boolean IgcJpegDstMem::emptyOutputBuffer(j_compress_ptr cinfo)
{
    // Doubled in 64 bits: past 1 GiB an int would wrap and the encoder be
    // told of room the buffer lacks. A buffer counts its bytes in an int,
    // so at that limit the stream fails through the error exit.
    int64_t const old = buf_->count();
    int64_t const grown = std::min<int64_t>(2 * old, std::numeric_limits<int>::max());
    if (grown <= old) {
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
        return FALSE;
    }
    // The buffer may have moved, so the write pointer is worked out again. From 4096 bytes it
    // grows to 8192, with 4096 free at offset 4096.
    buf_ = buf_->realloc(int(grown));
    free_in_buffer = size_t(grown - old);
    next_output_byte = buf_->buf() + old;
    return TRUE;
}

void IgcJpegDstMem::termDestination(j_compress_ptr)
{
    // Cuts the count to the bytes written: 8192 with 1000 free becomes 7192.
    if (free_in_buffer != 0 && buf_)
        buf_->count(buf_->count() - int(free_in_buffer));
    next_output_byte = nullptr;
    free_in_buffer = 0;
}
