// Raw buffer dumps: headerless files of 8-bit samples, announced on the
// standard output, and the plain read of a file into a store.

#include "Irs/IrsCreate.h"
#include "Irs/IrsRas.h"
#include "Irs/IrsTest.h"

#include "IrsTestMaps.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

using namespace IrsTest_detail;

IgcMutex_Static__ dumpMutex;

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Any length of name: no fixed buffer.
std::string DumpName(char const* prefix, char const* suffix)
{
    return std::string(prefix ? prefix : "") + (suffix ? suffix : "") + ".raw";
}

void Announce(IrsRasConst const& ras, int k, std::string const& name)
{
    std::cout << "dumping to " << ras.rect().width() << "x" << ras.rect().height() << "x" << k
              << " file:" << name << std::endl;
}

// k bytes per pixel of an 8-bit raster, rows from the top.
void WriteBytes(std::FILE* f, IrsRasConst const& ras, int k, bool alpha)
{
    if (ras.rect().isEmpty())
        return;
    IrsBuf const& b = Store(ras);
    IgcRect const r = Moved(ras.rect(), ras.offset());
    IrsTAccessConst<IgcDtBit8Id> a(false, alpha);
    a.access(&b, r, r.mn());
    bool ok = true;
    Walk(a.ptr(), a.incs(), r.width(), r.height(), [&](IgcUChar const* p) {
        if (ok && std::fwrite(p, 1, size_t(k), f) != size_t(k))
            ok = false;
    });
    a.unaccess();
    if (!ok)
        IgcThrow(new IgcEx_System(IgcSysErrno::SysErrno(), IGC_WHERE));
}

bool SolidCase(Irs::ValueCase vc) { return IrsBuf::IsSolid(vc); }

}  // namespace

void IrsRasConst::test_dumpBuf(char const* prefix, char const* suffix) const
{
    std::string const name = DumpName(prefix, suffix);
    IgcLocker<IgcMutex_Static__> hold(dumpMutex);
    IrsBuf const& b = store_();
    int const k = b.numComps();
    Announce(*this, k, name);
    File f(std::fopen(name.c_str(), "wb"));
    if (!f)
        return;
    if (b.datatype() == IgcDtBit8Id) {
        WriteBytes(f.get(), *this, k, false);
        return;
    }
    Irs::PixelTypeId const t = EightBitTypeOf(b.pixelType(), 398);
    IrsRas const eight = IrsCreateNormal(IrsSpec(t, rect_, scale_), b.hasAlpha(), SolidCase(b.valueCase()), nullptr);
    eight.convertFrom(*this, DitherNearest);
    WriteBytes(f.get(), eight, k, false);
}

void IrsRasConst::test_alphaDumpBuf(char const* prefix, char const* suffix) const
{
    std::string const name = DumpName(prefix, suffix);
    IgcLocker<IgcMutex_Static__> hold(dumpMutex);
    IrsBuf const& b = store_();
    Announce(*this, b.numComps(), name);
    File f(std::fopen(name.c_str(), "wb"));
    if (!f)
        return;
    IrsRasConst const plane = alphaBuf();
    if (b.datatype() == IgcDtBit8Id) {
        WriteBytes(f.get(), plane, 1, false);
        return;
    }
    IrsRas const eight =
        IrsCreateNormal(IrsSpec(Irs::Matte, rect_, scale_), false, SolidCase(b.alphaValueCase()), nullptr);
    eight.convertFrom(plane, DitherNearest);
    WriteBytes(f.get(), eight, 1, false);
}

bool IrsRas::test_readBuf(char const* path) const
{
    IrsBuf const& b = store_();
    if (b.alphaEnabled())
        alphaFill(rect_, 255);
    IgcRect const r = Moved(rect_, offset_);
    bool opened = false;
    OnLoopDataType(b.datatype(), [&](auto dtc) {
        constexpr IgcDataTypeId D = decltype(dtc)::value;
        if (r.isEmpty()) {
            opened = File(std::fopen(path, "rb")) != nullptr;
            return;
        }
        IrsTAccessR<D> w;
        w.access(&b, r, r.mn());
        // The store spans bufSize() bytes from its lowest corner sample; the
        // room from the first pixel to the end follows from where the
        // corners lie, whatever the signs of the increments, and a handle
        // on part of a larger store gets only what is left of it.
        IgcXY const inc = w.incs();
        IgcXY const dim = b.dim();
        int64_t lowest = 0;  // in samples, from the first pixel
        for (int64_t cy : {int64_t(0), int64_t(dim.y) - 1})
            for (int64_t cx : {int64_t(0), int64_t(dim.x) - 1})
                lowest = std::min(lowest, (cx - r.mn().x) * inc.x + (cy - r.mn().y) * inc.y);
        unsigned char* first;
        int bitPos = 0;
        if constexpr (D == IgcDtBit1Id || D == IgcDtBit2Id || D == IgcDtBit4Id) {
            first = w.ptr().p;
            bitPos = w.ptr().o;
        } else {
            first = reinterpret_cast<unsigned char*>(w.ptr());
        }
        int64_t const startByte = FloorDiv(bitPos + lowest * b.pixelType().depth(), 8);
        int64_t const room = std::max<int64_t>(0, int64_t(b.bufSize()) + startByte);
        File f(std::fopen(path, "rb"));
        opened = f != nullptr;
        if (opened && room > 0)
            (void)std::fread(first, 1, size_t(room), f.get());
        w.unaccess();
    });
    return opened;
}
