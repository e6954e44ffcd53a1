#include "client/BrmClientDoc.h"

#include <cstring>

namespace {
[[noreturn]] void notYet() { throw new IgcEx_Unsupported("not built yet", IGC_WHERE); }
}

BrmClientDoc::~BrmClientDoc() { delete[] path_; }

BrmClientDoc& BrmClientDoc::operator=(BrmClientDoc const&) { notYet(); }

void BrmClientDoc::path(char const* p)
{
    char* copy = nullptr;
    if (p) {
        size_t n = std::strlen(p) + 1;
        copy = new char[n];
        std::memcpy(copy, p, n);
    }
    delete[] path_;
    path_ = copy;
}

void BrmClientDoc::open(char const*, double) { notYet(); }
void BrmClientDoc::open(IgcFileSpec const*, double) { notYet(); }
void BrmClientDoc::SetPixelType() { notYet(); }
double BrmClientDoc::CalculateScaleRange(double) { notYet(); }
void BrmClientDoc::close() { notYet(); }
void BrmClientDoc::save() { notYet(); }
int BrmClientDoc::saveAs(char const*, long, long, double, double, double) { notYet(); }
int BrmClientDoc::saveAsResult(char const*, long, long, double, double, double) { notYet(); }
void BrmClientDoc::SetEmbeddedPath(IgcSmartPointer<IgcBag>&) { notYet(); }
void BrmClientDoc::SetClippingPath(IgcSmartPointer<IgcBag>&) { notYet(); }
void BrmClientDoc::SetTransparency(IgcSmartPointer<IgcBag>&) { notYet(); }
int BrmClientDoc::SetAlphaChannel(IgcSmartPointer<IgcBag>&) { notYet(); }
void BrmClientDoc::SetEmbeddedColorProfile(IgcSmartPointer<IgcBag>&) { notYet(); }
bool BrmClientDoc::IsSameImagePixelType(long) const { notYet(); }
