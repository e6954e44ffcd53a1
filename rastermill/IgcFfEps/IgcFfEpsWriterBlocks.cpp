// The optional blocks of a written EPS prolog: the clip path as PostScript,
// the Photoshop resources and the ICC profile.

#include "IgcFfEps/IgcFfEpsWriter_.h"

#include "Igc/IgcBagItem.h"
#include "Igc/IgcCLocaleNumeric.h"
#include "Igc/IgcKey.h"
#include "IgcFf/IgcFfPhotoshopResourceContainers.h"

#include <cstdio>
#include <cstring>

namespace {

// The scale of a DCS master's reduced composite, else 1: the writer's size
// is about this times the full size.
double CompositeFactor(IgcFfEpsWriter_ const& w)
{
    return w.dcsMaster && w.compositeScale < 1.0 ? w.compositeScale : 1.0;
}

void AppendNumber(std::string& out, double v)
{
    char text[IgcCLocaleNumeric::FloatStringMax + 1];
    int const n = IgcCLocaleNumeric::FloatString(text, v, "%.7f");
    out.append(text, size_t(n));
    out += ' ';
}

void AppendPoint(std::string& out, IgcFXY p)
{
    AppendNumber(out, p.x);
    AppendNumber(out, p.y);
}

// The flatness range a Photoshop clip path takes.
bool FlatnessInRange(double f) { return f >= 0.2 && f <= 100.0; }

IgcPath ToPhotoshop(IgcPath const& path, int width, int height)
{
    // An empty path has no fractions to make (and a degenerate size would
    // be refused for it).
    if (path.len() == 0)
        return IgcPath();
    return IgcFfPhotoshopResourceWriter::ConvertPathToPhotoshop(path, width, height);
}

}  // namespace

int IgcFfEpsWriter_::writeClipPath(int at)
{
    // Onto the unit square of the image, y upwards; the composite factor
    // undoes the reduced size of a DCS master's composite.
    double const s = CompositeFactor(*this);
    IgcMat3x2 const m(s / dim.x, 0, 0, -(s / dim.y), 0, 1);
    IgcPath const path = clipPath * m;
    std::string text = "newpath\n";
    for (IgcContour const* k = path.body()->contours().first(); k != nullptr; k = k->next()) {
        IgcContour_body const* const body = k->body();
        AppendPoint(text, body->pointFirst());
        text += "moveto\n";
        for (IgcContourSegment const* g = body->segments().first(); g != nullptr; g = g->next()) {
            if (g->type() == 2) {
                AppendPoint(text, g->point1());
                AppendPoint(text, g->point2());
                AppendPoint(text, g->pointLast());
                text += "curveto\n";
            } else {
                AppendPoint(text, g->pointLast());
                text += "lineto\n";
            }
        }
        if (body->closed())
            text += "closepath\n";
    }
    text += path.fill() != IgcPath::Winding ? "eoclip\n" : "clip\n";
    text += "newpath\n";
    return writeString(text, at) - at;
}

int IgcFfEpsWriter_::writePhotoshopResources(int at)
{
    double const s = CompositeFactor(*this);
    int const width = int(dim.x / s);
    int const height = int(dim.y / s);
    IgcFfEpsPhotoshopResourceWriter resources(file, ToPhotoshop(clipPath, width, height), at);
    if (resources.clipPath.len() != 0) {
        auto const* f = IgcBag::GetAs<double>(props.get(), IGC_KEY_ID(IgcKey_ImageClipPathFlatness));
        if (f != nullptr && FlatnessInRange(f->value))
            resources.clipFlatness = f->value;
    }
    for (int i = 0; i < EmbeddedPathCount; ++i)
        resources.embeddedPaths[i] = ToPhotoshop(embeddedPaths[i], width, height);
    return resources.writeResources();
}

int IgcFfEpsWriter_::writeColorProfile(int at)
{
    int const start = at;
    at = writeString(IgcFfEpsLayout::BeginIccProfile, at);
    // Stored hex text (a profile read from an EPS file) holds "Hex" near its
    // start; it is a count of bytes without a NUL, so every look stays
    // inside the buffer.
    char const* data = iccProfile ? reinterpret_cast<char const*>(iccProfile->bufConst()) : nullptr;
    int const count = iccProfile ? iccProfile->count() : 0;
    int h = 0;
    while (h < count && h <= IgcFfEpsLayout::IccHexWordWithin - 1 && data[h] != 'H' && data[h] != '\0')
        ++h;
    bool const storedHex = h <= IgcFfEpsLayout::IccHexWordWithin - 1 && h + 2 < count && data[h] == 'H' &&
                           data[h + 1] == 'e' && data[h + 2] == 'x';
    if (!storedHex) {
        at = writeString(IgcFfEpsLayout::IccProfileCountWritten, at);
        FormatProfileData();
        data = reinterpret_cast<char const*>(iccProfile->bufConst());
    }
    // The text up to its NUL or the buffer's end.
    int const size = iccProfile->count();
    int const n = int(data ? strnlen(data, size_t(size)) : 0);
    if (n > 0)
        file->write(data, n, unsigned(at));
    at += n;
    at = writeString("\n%%EndICCProfile\n", at);
    return at - start;
}

void IgcFfEpsWriter_::FormatProfileData()
{
    int64_t const n = iccProfile ? iccProfile->count() : 0;
    constexpr int BytesPerLine = IgcFfEpsLayout::IccDigitsPerLine / 2;
    int64_t const lines = (n + BytesPerLine - 1) / BytesPerLine;
    int64_t const length = 2 * n + 3 * lines;
    if (length + 1 > 0x7FFFFFFF)
        IgcThrow(new IgcEx_Overflow(IGC_WHERE));
    IgcBufSpec spec(int(length + 1), 8);
    IgcSmartPointer<IgcBufBase> text(new (spec) IgcBufBase(spec));
    char* q = reinterpret_cast<char*>(text->buf());
    static constexpr char Digits[] = "0123456789abcdef";
    unsigned char const* p = n > 0 ? iccProfile->bufConst() : nullptr;
    for (int64_t i = 0; i < n; ++i) {
        if (i % BytesPerLine == 0) {
            *q++ = '\n';
            *q++ = '%';
            *q++ = ' ';
        }
        *q++ = Digits[p[i] >> 4];
        *q++ = Digits[p[i] & 15];
    }
    *q = '\0';
    iccProfile = text;
}
