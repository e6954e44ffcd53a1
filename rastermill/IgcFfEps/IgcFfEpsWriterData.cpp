// The EPS writer's image data: strips as raw bytes, hex text or JPEG in
// ASCII85 text.

#include "IgcFfEps/IgcFfEpsWriter_.h"

#include "Jpeg/IgcJpeg.h"

void IgcFfEpsJpegCompressDelete::operator()(jpeg_compress_struct* cinfo) const noexcept
{
    IgcJpeg_DestroyCompress(cinfo);
    delete cinfo;
}

IgcSmartPointer<IgcFfEpsJpegDestFile> IgcFfEpsJpegDestFile::Create(IgcSmartPointer<IgcFileRaw> const& file, int offset)
{
    return IgcSmartPointer<IgcFfEpsJpegDestFile>(new IgcFfEpsJpegDestFile(file, offset));
}

IgcFfEpsJpegDestFile::IgcFfEpsJpegDestFile(IgcSmartPointer<IgcFileRaw> const& file, int offset)
    : file_(file), offset_(offset)
{
}

IgcFfEpsJpegDestFile::~IgcFfEpsJpegDestFile() = default;

void IgcFfEpsJpegDestFile::initDestination(j_compress_ptr) { IgcThrow(new IgcEx_Unsupported("EPS JPEG", IGC_WHERE)); }
boolean IgcFfEpsJpegDestFile::emptyOutputBuffer(j_compress_ptr)
{
    IgcThrow(new IgcEx_Unsupported("EPS JPEG", IGC_WHERE));
}
void IgcFfEpsJpegDestFile::termDestination(j_compress_ptr) { IgcThrow(new IgcEx_Unsupported("EPS JPEG", IGC_WHERE)); }
int IgcFfEpsJpegDestFile::writeBuffer(int) { IgcThrow(new IgcEx_Unsupported("EPS JPEG", IGC_WHERE)); }
int IgcFfEpsJpegDestFile::encodeAscii85(unsigned char const*, unsigned char*, int) noexcept { return 0; }

void IgcFfEpsWriter_::startJpegCompressor() { IgcThrow(new IgcEx_Unsupported("EPS JPEG", IGC_WHERE)); }
void IgcFfEpsWriter_::destroyJpegCompressor() noexcept
{
    jpegDest.reset();
    jpegCompress.reset();
    jpegError.reset();
}
void IgcFfEpsWriter_::writePostScriptStrip(IrsRas const&) { IgcThrow(new IgcEx_Unsupported("EPS data", IGC_WHERE)); }
int IgcFfEpsWriter_::writeHex(unsigned char const*, int, int) { IgcThrow(new IgcEx_Unsupported("EPS hex", IGC_WHERE)); }
void IgcFfEpsWriter_::writeJpeg(unsigned char const*, int, ptrdiff_t)
{
    IgcThrow(new IgcEx_Unsupported("EPS JPEG", IGC_WHERE));
}
