#pragma once
// What the EPS writer tests share: a per-file writer over a memory file in
// its initial state, set up by hand for one image (nothing of the prolog is
// written), Ghostscript renders of small PostScript programs, and Python's
// ASCII85 decoder.

#include "IgcFfEps/IgcFfEpsWriter_.h"

#include "../IgcFf/IgcFfFormatKit.h"
#include "../IgcFf/IgcFfMemFile.h"
#include "IgcFf/IgcFfException.h"
#include "Irs/IrsCreate.h"
#include "Irs/IrsDerive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace IgcFfEpsWriterKit {

using Bytes = std::vector<uint8_t>;

inline std::string Str(Bytes const& b) { return std::string(b.begin(), b.end()); }
inline Bytes BytesOf(std::string const& s) { return Bytes(s.begin(), s.end()); }

// Bytes of a fixed pseudo-random sequence; zero bytes occur.
inline Bytes Noise(size_t n, uint32_t seed = 12345)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = uint8_t(seed >> 16);
    }
    return b;
}

struct Writer {
    IgcSmartPointer<IgcFfMemFile> mem;
    IgcSmartPointer<IgcBag> bag;
    std::unique_ptr<IgcFfEpsWriter_> w;

    // A writer for a cols x rows image of the type (BW, RGB, BGR or CMYK)
    // and encoding; likePhotoshop adds the grey plane where the writer would.
    Writer(Irs::PixelTypeId type, int cols, int rows, int encoding, bool likePhotoshop = false,
           std::string name = "w.eps")
        : mem(IgcFfMemFile::Make({}, std::move(name))), bag(IgcBag::Create())
    {
        w = std::make_unique<IgcFfEpsWriter_>(IgcSmartPointer<IgcFileRaw>(mem), bag,
                                              IgcFfEpsWriter_::InitialState{});
        w->pixelType = IrsPixelType(type);
        w->channels = w->pixelBytes = type == Irs::CMYK ? 4 : type == Irs::BW ? 1 : 3;
        w->dim = IgcXY(cols, rows);
        w->rowBytes = cols * w->channels;
        w->encoding = encoding;
        w->likePhotoshop = likePhotoshop;
        w->padChannels = likePhotoshop && type != Irs::BW && (encoding == 1 || encoding == 2) ? 1 : 0;
        w->blockSize = w->padChannels == 1 ? cols : 1;
    }
    std::string const& bytes() const { return mem->bytes; }
};

// A raster of the type over rect whose samples are the bytes.
inline IrsRas Ras(Irs::PixelTypeId type, IgcRect rect, Bytes const& bytes)
{
    return IgcFfFormatKit::Raster(IrsPixelType(type), rect, bytes);
}
inline IrsRas Ras(Irs::PixelTypeId type, int cols, int rows, Bytes const& bytes, int top = 0)
{
    return Ras(type, IgcRect(IgcXY(0, top), IgcXY(cols, top + rows)), bytes);
}

// Runs the Python program (the system interpreter) with the arguments.
inline std::string Python(std::string const& dir, std::string const& program, std::string const& args = "")
{
    std::string const path = dir + "/prog.py";
    IgcFfTestKit::WriteAll(path, program);
    return IgcFfTestKit::Tool("/usr/bin/python3", path + " " + args);
}

// Python's decoding of ASCII85 text ending in "~>" (the PostScript framing).
inline Bytes A85Decode(std::string const& dir, std::string const& text)
{
    IgcFfTestKit::WriteAll(dir + "/a85.txt", text);
    Python(dir,
           "import base64, sys\n"
           "t = open(sys.argv[1], 'rb').read()\n"
           "open(sys.argv[2], 'wb').write(base64.a85decode(b'<~' + t, adobe=True))\n",
           dir + "/a85.txt " + dir + "/a85.bin");
    return BytesOf(IgcFfTestKit::ReadAll(dir + "/a85.bin"));
}

// Ghostscript's render of an EPS at 72 dpi on its bounding box, the samples
// row by row: tiff32nc for CMYK, ppmraw otherwise. Grey goes through ppmraw
// too (gs's pgmraw lowers some levels by one); a pixel whose three samples
// differ gives the empty result.
inline Bytes Render(std::string const& dir, std::string const& eps, int comps)
{
    std::string const in = dir + "/r.eps";
    IgcFfTestKit::WriteAll(in, eps);
    std::string const device = comps == 4 ? "tiff32nc" : "ppmraw";
    std::string const out = dir + (comps == 4 ? "/r.tif" : "/r.ppm");
    IgcFfTestKit::Tool("/usr/bin/gs",
                       "-q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r72 -sDEVICE=" + device + " -o " + out + " " + in);
    Python(dir,
           "import sys\nfrom PIL import Image\n"
           "open(sys.argv[2], 'wb').write(Image.open(sys.argv[1]).tobytes())\n",
           out + " " + dir + "/r.raw");
    Bytes const px = BytesOf(IgcFfTestKit::ReadAll(dir + "/r.raw"));
    if (comps != 1)
        return px;
    Bytes grey;
    for (size_t i = 0; i + 2 < px.size(); i += 3) {
        if (px[i] != px[i + 1] || px[i] != px[i + 2])
            return {};
        grey.push_back(px[i]);
    }
    return grey;
}

}  // namespace IgcFfEpsWriterKit
