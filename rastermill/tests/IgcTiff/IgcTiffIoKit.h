#pragma once
// The strip and tile tests' kit: a scratch directory, the module's use,
// source images made by netpbm and TIFF variants made from them by libtiff's
// tiffcp, the independent tools whose output the library must read, and the
// files opened through the engine's file layer.

#include "Igc/IgcException.h"
#include "IgcIo/IgcFilePath.h"
#include "IgcIo/IgcFileRaw.h"
#include "IgcTiff/IgcTiff.h"
#include "IgcTiff/IgcTiffDir.h"
#include "IgcTiff/IgcTiffModule.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace IgcTiffIoKit {

// A source image: samples in host order, row-major, channels interleaved.
struct Image {
    int w = 0, h = 0, channels = 1, bits = 8;
    std::vector<unsigned char> bytes;
    int sampleBytes() const { return bits / 8; }
    int64_t rowBytes() const { return int64_t(w) * channels * sampleBytes(); }
};

// Every sample different from its neighbours, so a misplaced byte shows.
inline Image Pattern(int w, int h, int channels, int bits, int seed = 0)
{
    Image im;
    im.w = w;
    im.h = h;
    im.channels = channels;
    im.bits = bits;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                uint32_t const v = uint32_t(x * 7 + y * 13 + c * 61 + seed) * (bits == 16 ? 523u : 1u);
                if (bits == 16) {
                    uint16_t const s = uint16_t(v);
                    im.bytes.push_back(static_cast<unsigned char>(s & 0xFF));
                    im.bytes.push_back(static_cast<unsigned char>(s >> 8));
                } else {
                    im.bytes.push_back(static_cast<unsigned char>(v));
                }
            }
    return im;
}

inline std::string Slurp(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Shell(std::string const& cmd)
{
    int const rc = std::system(cmd.c_str());
    ASSERT_EQ(0, rc) << cmd;
}

// The image as a netpbm file (PGM or PPM; 16-bit samples big-endian).
inline void WritePnm(Image const& im, std::string const& path)
{
    std::ofstream out(path, std::ios::binary);
    out << (im.channels == 1 ? "P5" : "P6") << "\n"
        << im.w << " " << im.h << "\n"
        << (im.bits == 16 ? 65535 : 255) << "\n";
    for (size_t i = 0; i < im.bytes.size(); i += size_t(im.sampleBytes())) {
        if (im.bits == 16)
            out.put(char(im.bytes[i + 1])).put(char(im.bytes[i]));
        else
            out.put(char(im.bytes[i]));
    }
}

class Scratch : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/igctiffio_XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(tmpl));
        dir_ = std::filesystem::canonical(tmpl).string();
        IgcTiff_Grab();
    }
    void TearDown() override
    {
        IgcTiff_Drop();
        // IGCTIFF_KEEP=1 keeps the scratch files of a failing run for a look.
        if (::getenv("IGCTIFF_KEEP"))
            return;
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::string path(std::string const& name) const { return dir_ + "/" + name; }

    // The image through netpbm's pnmtotiff (uncompressed), then through
    // tiffcp with the given options.
    std::string tiffOf(Image const& im, std::string const& name, std::string const& tiffcpOptions)
    {
        std::string const pnm = path(name + ".pnm");
        std::string const base = path(name + ".base.tif");
        std::string const out = path(name);
        WritePnm(im, pnm);
        if (im.bits == 16 && tiffcpOptions.find("-p separate") != std::string::npos) {
            // tiffcp changes the planar configuration of 8-bit data only:
            // ImageMagick makes the separate planes, tiffcp the rest.
            Shell("convert-im6.q16 " + pnm + " -depth 16 -interlace plane -compress none " + base);
            std::string rest = tiffcpOptions;
            rest.erase(rest.find("-p separate"), 11);
            Shell("tiffcp -c none " + rest + " " + base + " " + out);
            return out;
        }
        // -truecolor: never a palette, whatever the number of colours.
        Shell(std::string("pnmtotiff -none ") + (im.channels == 3 ? "-truecolor " : "") + pnm + " > " + base);
        Shell("tiffcp -c none " + tiffcpOptions + " " + base + " " + out);
        return out;
    }

    static IgcSmartPointer<IgcFileRaw> File(std::string const& p, IgcIo::FileAttr attr)
    {
        return IgcFileRaw::FindCreate(IgcFilePath(p.c_str()), attr);
    }
    static IgcSmartPointer<IgcTiff> Open(std::string const& p, bool writeable = false)
    {
        return IgcTiff::Create(File(p, writeable ? IgcIo::ReadWrite : IgcIo::ReadOnly), 0, false);
    }
    // A new, empty TIFF file opened for writing.
    IgcSmartPointer<IgcTiff> Fresh(std::string const& name)
    {
        return IgcTiff::Create(File(path(name), IgcIo::CreateReadWrite), 0, false);
    }

    std::string dir_;
};

// Runs the step and returns the text of the engine exception it throws
// (empty when it throws none); the exception is released.
template <class F>
std::string ThrownText(F&& step, std::string* causeText = nullptr)
{
    try {
        step();
    } catch (IgcException* e) {
        IgcSmartPointerConst<IgcException> const held = IgcAdopt(e);
        if (causeText && held->cause())
            *causeText = held->cause()->what();
        return held->what();
    }
    return std::string();
}

// Sets value `index` of a SHORT or LONG array tag of the first directory of
// a little-endian file (the tools cannot set byte counts).
inline void PatchArray(std::string& s, unsigned tag, uint32_t index, uint32_t value)
{
    auto u16 = [&](size_t at) { return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8; };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    ASSERT_EQ("II", s.substr(0, 2));
    size_t const ifd = u32(4);
    for (uint32_t i = 0; i < u16(ifd); ++i) {
        size_t const e = ifd + 2 + 12 * i;
        if (u16(e) != tag)
            continue;
        uint32_t const width = u16(e + 2) == 3 ? 2 : 4;
        size_t const at = (u32(e + 4) * width <= 4 ? e + 8 : u32(e + 8)) + index * width;
        for (uint32_t k = 0; k < width; ++k)
            s[at + k] = char((value >> (8 * k)) & 0xFF);
        return;
    }
    FAIL() << "no tag " << tag;
}

}  // namespace IgcTiffIoKit
