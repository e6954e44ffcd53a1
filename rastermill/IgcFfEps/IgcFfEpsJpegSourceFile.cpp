// The ASCII85 JPEG source of EPS image data.

#include "IgcFfEps/IgcFfEpsJpegSourceFile.h"

#include "IgcFf/IgcFfException.h"

#include <cstring>

namespace {

// Feeds the JPEG decoder with bytes decoded from ASCII85 text in an EPS file. Each refill decodes
// groups from offset_ through lineReader_ into buffer_, and only when that has succeeded sets the
// pointer and count the decoder consumes. offset_ moves past a group only once the whole group has
// been decoded. A cloned source shares the file but has its own buffer and line reader, so the two
// advance independently.
bool IsWhite(unsigned char c) noexcept
{
    return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

IgcSmartPointer<IgcBufBase> NewBuffer()
{
    IgcBufSpec spec(IgcFfEpsJpegSourceFile::BufferSize, 8);
    return IgcSmartPointer<IgcBufBase>(new (spec) IgcBufBase(spec));
}

// Not a digit of a group: corrupt data rather than a silently wrong byte.
struct BadChar {};

}  // namespace

IgcSmartPointer<IgcFfEpsJpegSourceFile> IgcFfEpsJpegSourceFile::Create(
    IgcSmartPointer<IgcFileRaw> const& file, int offset, IgcSmartPointer<IgcFfEpsFileReader__> lineReader)
{
    return IgcSmartPointer<IgcFfEpsJpegSourceFile>(new IgcFfEpsJpegSourceFile(file, offset, std::move(lineReader)));
}

IgcFfEpsJpegSourceFile::IgcFfEpsJpegSourceFile(IgcSmartPointer<IgcFileRaw> const& file, int offset,
                                               IgcSmartPointer<IgcFfEpsFileReader__> lineReader)
    : file_(file), buffer_(NewBuffer()), offset_(offset), lineReader_(std::move(lineReader))
{
    // An empty buffer makes the decoder ask for a fill before its first byte. The null pointer
    // also tells the copy constructor that there is no position to carry over.
    next_input_byte = nullptr;
    bytes_in_buffer = 0;
}

IgcFfEpsJpegSourceFile::IgcFfEpsJpegSourceFile(IgcFfEpsJpegSourceFile const& other)
    : IgcJpegSrc(other),
      file_(other.file_),
      buffer_(NewBuffer()),
      offset_(other.offset_),
      lineReader_(other.lineReader_ ? new IgcFfEpsFileReader__(*other.lineReader_) : nullptr)
{
    std::memcpy(buffer_->buf(), other.buffer_->bufConst(), size_t(BufferSize));
    if (other.next_input_byte) {
        // Rebased onto the new buffer at the same distance from its start; the old pointer would
        // read the other object's memory.
        next_input_byte = buffer_->bufConst() + (other.next_input_byte - other.buffer_->bufConst());
        bytes_in_buffer = other.bytes_in_buffer;
    } else {
        next_input_byte = nullptr;
        bytes_in_buffer = 0;
    }
}

IgcFfEpsJpegSourceFile::~IgcFfEpsJpegSourceFile()
{
    lineReader_.reset();
    buffer_.reset();
    file_.reset();
}

jpeg_source_mgr* IgcFfEpsJpegSourceFile::cloneSource(j_decompress_ptr) { return new IgcFfEpsJpegSourceFile(*this); }

int IgcFfEpsJpegSourceFile::getAscii85Char(unsigned char* ch, int pos)
{
    // Counts the skipped white space as well as the character returned: a newline, a blank and 'A'
    // give 3, which the caller adds to its position. The loop has no bound of its own and ends at
    // the data's end only by byteAt throwing.
    int taken = 0;
    for (;;) {
        unsigned char const c = lineReader_->byteAt(int64_t(pos) + taken);
        ++taken;
        if (!IsWhite(c)) {
            *ch = c;
            return taken;
        }
    }
}

void IgcFfEpsJpegSourceFile::notEnoughData_(IgcException* cause)
{
    IgcThrow(new IgcFfEpsEx_FileCorrupt(file_->identifier(), "Not enough data", IGC_WHERE, cause));
}

boolean IgcFfEpsJpegSourceFile::fillInputBuffer(j_decompress_ptr)
{
    unsigned char* const out = buffer_->buf();
    int n = 0;
    try {
        if (offset_ >= lineReader_->limit())
            notEnoughData_(nullptr);
        bool end = false;
        // A group yields up to four bytes, so one may start only while n is at most BufferSize -
        // 4.
        while (!end && n < BufferSize - 3 && offset_ < lineReader_->limit()) {
            unsigned char c[5];
            int pos = offset_;
            try {
                pos += getAscii85Char(&c[0], pos);
            } catch (IgcException* e) {
                // Only white space left after some bytes: hand those over;
                // the next call fails.
                if (n == 0)
                    throw;
                IgcAdopt(e);
                offset_ = lineReader_->limit();
                break;
            }
            // The short form of four zero bytes, valid only where a group starts; inside a group
            // 'z' lies above 'u' and is refused.
            if (c[0] == 'z') {
                std::memset(out + n, 0, 4);
                n += 4;
                offset_ = pos;
                continue;
            }
            if (c[0] == '~') {
                offset_ = pos;
                break;
            }
            int k = 1;
            for (; k < 5; ++k) {
                pos += getAscii85Char(&c[k], pos);
                if (c[k] == '~')
                    break;
            }
            // A '~' in second place leaves no byte: a broken group.
            if (k == 1)
                throw BadChar();
            uint64_t v = 0;
            for (int i = 0; i < 5; ++i) {
                // Missing digits count as the highest, 84, so that the bytes kept come out right
                // after truncation. "5l~" has digits 20 and 75; padded they make 1090685999, whose
                // top byte is 65, the one byte that k = 2 yields.
                unsigned d = 84;
                if (i < k) {
                    if (c[i] < '!' || c[i] > 'u')
                        throw BadChar();
                    d = unsigned(c[i] - '!');
                }
                v = v * 85 + d;
            }
            // Five 'u' exceed 32 bits: not a group any encoder writes.
            if (v > 0xFFFFFFFFull)
                throw BadChar();
            int const bytes = k == 5 ? 4 : k - 1;
            for (int i = 0; i < bytes; ++i)
                out[n + i] = (unsigned char)(v >> (24 - 8 * i));
            n += bytes;
            offset_ = pos;
            end = k < 5;
        }
    } catch (BadChar const&) {
        IgcThrow(new IgcFfEpsEx_FileCorrupt(file_->identifier(), "Invalid ASCII85 data", IGC_WHERE));
    } catch (IgcFfEpsEx_FileCorrupt*) {
        // Handlers are tried in order, so this one must precede the general one, which would wrap
        // the error again as missing data.
        throw;
    } catch (IgcException* e) {
        notEnoughData_(e);
    }
    // An end mark before any group gets here; the decoder must not be told of success with no
    // bytes.
    if (n == 0)
        notEnoughData_(nullptr);
    next_input_byte = buffer_->bufConst();
    bytes_in_buffer = size_t(n);
    return TRUE;
}

void IgcFfEpsJpegSourceFile::skipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    // Skipping 10 with 4 bytes left drops those 4, refills and goes on with 6. The refill replaces
    // both fields, and it throws if the data ends first.
    while (size_t(count) > bytes_in_buffer) {
        count -= long(bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    next_input_byte += count;
    bytes_in_buffer -= size_t(count);
}
