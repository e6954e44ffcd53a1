#pragma once
// Binary PGM and PPM files of 8- and 16-bit grey or RGB rasters (big-endian
// words) for the outside tools the effects are compared with, and a
// temporary folder for them.

#include "ImfOpTestKit.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace ImfFilter1Test {

inline void WriteNetpbm(IrsRasConst const& r, std::string const& path)
{
    IrsPixelType const t = r.bufRawConst()->pixelType();
    int const n = t.numComps();
    bool const wide = t.datatype() == IgcDtBit16Id;
    std::ofstream f(path, std::ios::binary);
    f << (n == 1 ? "P5" : "P6") << '\n' << r.rect().width() << ' ' << r.rect().height() << '\n'
      << (wide ? 65535 : 255) << '\n';
    for (int y = r.rect().mn().y; y < r.rect().mx().y; ++y)
        for (int x = r.rect().mn().x; x < r.rect().mx().x; ++x)
            for (int c = 0; c < n; ++c) {
                unsigned const v = unsigned(ImfOpTest::Sample(r, x, y, c));
                if (wide)
                    f.put(char(v >> 8));
                f.put(char(v & 255));
            }
}

class TempDir {
public:
    TempDir()
    {
        char name[] = "/tmp/ImfFilter1XXXXXX";
        path = mkdtemp(name);
    }
    ~TempDir() { std::system(("rm -rf " + path).c_str()); }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::string path;
};

}  // namespace ImfFilter1Test
