// The EPS writer's record operations: the binary header, text at an offset,
// the byte count of the "%%BeginBinary:" line and the trailer.

#include "IgcFfEps/IgcFfEpsWriter_.h"

#include <cstdio>
#include <cstring>

// The public constructor delegates here, so once this returns the destructor will run even if the
// rest of the set-up throws; that is why its catch block sets trailerWritten.
IgcFfEpsWriter_::IgcFfEpsWriter_(IgcSmartPointer<IgcFileRaw> const& file_, IgcSmartPointer<IgcBag> const& props_,
                                 InitialState)
    : file(file_), props(props_)
{
}

// Writes at byte 0 and leaves offset alone: create_ calls it to reserve the space,
// writeTiffPreview to fill in the real lengths.
int IgcFfEpsWriter_::writeHeader(IgcFfEpsHeader& header)
{
    unsigned char bytes[IgcFfEpsHeader::Size];
    header.encode(bytes);
    file->write(bytes, IgcFfEpsHeader::Size, 0);
    return IgcFfEpsHeader::Size;
}

int IgcFfEpsWriter_::writeString(char const* text, int at)
{
    int const n = int(std::strlen(text));
    if (n > 0)
        file->write(text, n, unsigned(at));
    return at + n;
}

int IgcFfEpsWriter_::writeString(std::string const& text, int at)
{
    int const n = int(text.size());
    if (n > 0)
        file->write(text.data(), n, unsigned(at));
    return at + n;
}

// A partial last line gets its line end too. With 64 digits per line, say, 128 chars take 130
// bytes and 130 take 133.
int IgcFfEpsWriter_::hexBytes(int chars) noexcept
{
    int const perLine = IgcFfEpsLayout::HexDataDigitsPerLine;
    if (chars % perLine == 0)
        return chars / perLine * (perLine + 1);
    return chars + chars / perLine + 1;
}

int IgcFfEpsWriter_::binaryByteCount() const
{
    // "beginimage" with its line end (11 bytes) and the LF that opens the
    // trailer (1) frame the data in both counts.
    int64_t const perPixel = pixelBytes + padChannels;
    int64_t const cols = dim.x;
    int64_t const rows = dim.y;
    int64_t count = 0;
    if (encoding == IgcFfEpsImageData::Binary) {
        count = cols * rows * perPixel + 12;
    } else {
        // Every strip is its own run of hex lines.
        int64_t const rowChars = 2 * cols * perPixel;
        // 10 rows in strips of 4 count as two full strips and a rest of 2 rows.
        int64_t const full = rows / stripRows;
        int64_t const rest = rows % stripRows;
        auto hex = [](int64_t chars) -> int64_t {
            int64_t const perLine = IgcFfEpsLayout::HexDataDigitsPerLine;
            return chars % perLine == 0 ? chars / perLine * (perLine + 1) : chars + chars / perLine + 1;
        };
        count = full * hex(rowChars * stripRows) + 11 + (rest > 0 ? hex(rowChars * rest) : 0) + 1;
    }
    if (count > 0x7FFFFFFF)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    return int(count);
}

// Ten padded digits and the LF make 11 bytes for any non-negative int, so the final JPEG count
// overwrites the zero placeholder without moving what follows.
int IgcFfEpsWriter_::writeBinaryCount(int count, int at)
{
    char text[24];
    int const n = std::snprintf(text, sizeof text, "%10d\n", count);
    file->write(text, n, unsigned(at));
    return n;
}

void IgcFfEpsWriter_::writeTrailer()
{
    // A second trailer would land at offset, where writeTiffPreview starts the TIFF.
    if (trailerWritten)
        return;
    // Without a composite, writeProlog returns before the binary section, so there is nothing to
    // close or count.
    if (!(dcsMaster && !hasComposite)) {
        if (IgcFfEpsImageData::IsJpeg(encoding))
            writeBinaryCount(offset - countOffset - 11, countOffset);
        offset = writeString("\n%%EndBinary\nend\nrestore\nshowpage", offset);
    }
    offset = writeString("\n%%Trailer\n%%EOF\n", offset);
    trailerWritten = true;
}
