// The EPS and DCS writer: a first outline whose bodies refuse until the
// per-file writer is in place.

#include "IgcFfEps/IgcFfEpsWriter.h"

IgcFfEpsWriter::IgcFfEpsWriter(IgcSmartPointer<IgcFileRaw> const&, IgcSmartPointer<IgcBag> const&)
{
    IgcThrow(new IgcFfEpsEx_Unsupported("EPS writer", "not built yet", IGC_WHERE));
}
IgcFfEpsWriter::~IgcFfEpsWriter() = default;
void IgcFfEpsWriter::Delete_::operator()(IgcFfEpsWriter_*) const noexcept {}
void IgcFfEpsWriter::writeStrip(IrsRas const&) {}
bool IgcFfEpsWriter::hasScale(double) const noexcept { return false; }
bool IgcFfEpsWriter::hasScale(IgcPow2) const noexcept { return false; }
int IgcFfEpsWriter::stripSize() const noexcept { return 64; }
void IgcFfEpsWriter::stripSize(int) noexcept {}
void IgcFfEpsWriter::rename(IgcFilePath const&) {}
void IgcFfEpsWriter::deleteFile() {}
void IgcFfEpsWriter::close() {}
double IgcFfEpsWriter::xLowerLeft() const noexcept { return 0; }
double IgcFfEpsWriter::yLowerLeft() const noexcept { return 0; }
