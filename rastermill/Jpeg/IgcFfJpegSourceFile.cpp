// File source and destination of JPEG streams.

#include "Jpeg/IgcFfJpegSourceFile.h"

#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcIoException.h"

#include <algorithm>

IgcFfJpegSourceFile::IgcFfJpegSourceFile(IgcSmartPointer<IgcFileRaw> const& file, int offset, int bufferSize)
    : file_(file), position_(offset), bufferSize_(bufferSize)
{
}

// The copy shares the file but not the buffer, so it steps back over the bytes the other has read
// but not yet consumed. With position 4096 and 1000 bytes left, the copy starts at 3096 and reads
// them again.
IgcFfJpegSourceFile::IgcFfJpegSourceFile(IgcFfJpegSourceFile const& other) noexcept
    : IgcJpegSrc(other),
      file_(other.file_),
      position_(other.position_ - int(other.bytes_in_buffer)),
      bufferSize_(other.bufferSize_)
{
    // An empty window makes the first read of the copy go through fillInputBuffer, which allocates
    // its own buffer.
    next_input_byte = nullptr;
    bytes_in_buffer = 0;
}

IgcFfJpegSourceFile::~IgcFfJpegSourceFile()
{
    buffer_.reset();
    file_.reset();
}

jpeg_source_mgr* IgcFfJpegSourceFile::cloneSource(j_decompress_ptr) { return new IgcFfJpegSourceFile(*this); }

boolean IgcFfJpegSourceFile::fillInputBuffer(j_decompress_ptr)
{
    if (!buffer_) {
        IgcBufSpec spec(bufferSize_, 8);
        buffer_ = new (spec) IgcBufBase(spec);
    }
    // Signed 64-bit arithmetic lets a position past the end give a negative count, which throws
    // below instead of wrapping.
    long long const available = (long long)file_->length() - position_;
    long long const n = std::min<long long>(available, buffer_->count());
    if (n <= 0)
        IgcThrow(new IgcIoEx_Unexpected_EndOfFile(file_->pathname().path(), IGC_WHERE));
    file_->read(buffer_->buf(), int(n), unsigned(position_));
    position_ += int(n);
    next_input_byte = buffer_->bufConst();
    bytes_in_buffer = size_t(n);
    return TRUE;
}

void IgcFfJpegSourceFile::skipInputData(j_decompress_ptr, long count)
{
    if (count <= 0)
        return;
    // Skipping 500 bytes with 200 buffered empties the window and moves the file position by the
    // other 300.
    size_t const k = std::min(size_t(count), bytes_in_buffer);
    bytes_in_buffer -= k;
    next_input_byte += k;
    // The rest is passed over in the file without reading; a position past
    // the end fails at the next refill. Clamped so it cannot wrap.
    long long const p = (long long)position_ + (count - (long long)k);
    position_ = int(std::min<long long>(p, 0x7FFFFFFF));
}

IgcFfJpegDestFile::IgcFfJpegDestFile(IgcSmartPointer<IgcFileRaw> const& file) : file_(file) {}

IgcFfJpegDestFile::~IgcFfJpegDestFile()
{
    buffer_.reset();
    file_.reset();
}

void IgcFfJpegDestFile::initDestination(j_compress_ptr)
{
    IgcBufSpec spec(BufferSize, 8);
    buffer_ = new (spec) IgcBufBase(spec);
    next_output_byte = buffer_->buf();
    free_in_buffer = BufferSize;
}

boolean IgcFfJpegDestFile::emptyOutputBuffer(j_compress_ptr)
{
    // libjpeg's contract: the whole buffer, whatever the free count says.
    file_->append(buffer_->bufConst(), BufferSize, 0, 0);
    next_output_byte = buffer_->buf();
    free_in_buffer = BufferSize;
    return TRUE;
}

void IgcFfJpegDestFile::termDestination(j_compress_ptr)
{
    // Writes the part filled since the last flush. With nothing pending, or no buffer because
    // initDestination never ran, nothing is appended.
    if (buffer_ && free_in_buffer < size_t(BufferSize))
        file_->append(buffer_->bufConst(), BufferSize - int(free_in_buffer), 0, 0);
}
