// Reading EPS image data: binary, hex and JPEG (ASCII85) files of about
// 50 MB, read strip by strip from disk, and the open latency of each. The
// files are left in RM_EPS_BENCH_DIR (default /tmp) beside the bare hex
// digits (.hex) and JPEG stream (.jpg), so that xxd -r -p and djpeg can be
// timed on the same bytes, and gs on the whole files:
//   /usr/bin/time -f %e gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop
//       -sDEVICE=ppmraw -r72 -sOutputFile=/dev/null /tmp/eps_bench_1.eps

#include "IgcFfEps/IgcFfEpsReader.h"
#include "IgcIo/IgcFileRaw.h"
#include "Jpeg/IgcJpeg.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string Dir()
{
    char const* d = std::getenv("RM_EPS_BENCH_DIR");
    return d ? d : "/tmp";
}

// The same size gives the same bytes on each call, since the generator restarts from 1, so files
// made in different runs hold equal pixels.
std::vector<unsigned char> Pixels(int w, int h)
{
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
    uint32_t r = 1;
    for (size_t i = 0; i < px.size(); ++i) {
        r = r * 1664525u + 1013904223u;
        // A diagonal ramp, (x + y) & 255 halved to 0..127, plus noise of 0..31 from the top five
        // bits of r. The sum is at most 158 and so fits a byte. At x = 200, y = 100 the ramp gives
        // 300 & 255 = 44, then 22, and the stored value lies in 22..53.
        px[i] = (unsigned char)(((i / 3 % size_t(w) + i / (size_t(w) * 3)) & 255) / 2 + (r >> 27));
    }
    return px;
}

// The start string runs a real image procedure, so that gs renders the
// same files.
std::string Head(int w, int h, int enc)
{
    std::string const W = std::to_string(w), H = std::to_string(h);
    std::string const source = enc == 3 ? "currentfile /ASCII85Decode filter /DCTDecode filter"
                                        : "{ currentfile " + std::to_string(3 * w) + " string " +
                                              (enc == 1 ? "readstring" : "readhexstring") + " pop }";
    // The matrix has a negative height, so the first row of data lands at the top. The image bytes
    // must follow the newline after the last beginimage directly, because the procedure reads them
    // from currentfile.
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + W + " " + H + "\n%ImageData: " + W + " " + H +
           " 8 3 0 1 " + std::to_string(enc) + " \"beginimage\"\n/beginimage { " + W + " " + H + " scale " + W +
           " " + H + " 8 [" + W + " 0 0 -" + H + " 0 " + H + "] " + source +
           " false 3 colorimage } def\nbeginimage\n";
}

void Save(std::string const& path, std::string const& bytes)
{
    // The temporary stream is closed at the end of the statement, so the file is complete when a
    // caller opens it. The directory must exist already, as ofstream creates none.
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Jpeg(int w, int h)
{
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    // The error handler goes in before the create call, which may already report errors through
    // it.
    c.err = IgcJpeg_StdError(&err);
    IgcJpeg_CreateCompress(&c);
    IgcSmartPointer<IgcJpegDstMem> dst(new IgcJpegDstMem(IgcBufSpec(1 << 20, 8)));
    dst->attach(&c);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and also set a quality, so this call stays after the
    // former and before jpeg_set_quality.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 95, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> const px = Pixels(w, h);
    while (c.next_scanline < c.image_height) {
        JSAMPROW p = const_cast<JSAMPROW>(px.data() + size_t(c.next_scanline) * size_t(w) * 3);
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    // Taken after jpeg_finish_compress, which flushes the last bytes and the end marker to the
    // destination.
    IgcSmartPointer<IgcBufBase> out = dst->takeBuffer();
    IgcJpeg_DestroyCompress(&c);
    return std::string(reinterpret_cast<char const*>(out->bufConst()), size_t(out->count()));
}

std::string A85(std::string const& s)
{
    std::string out;
    out.reserve(s.size() * 5 / 4 + s.size() / 60 + 8);
    int col = 0;
    size_t i = 0;
    auto group = [&](uint32_t v, int n) {
        char g[5];
        // The remainders come out lowest digit first, so g is filled from the back. The bytes 4D
        // 61 6E 20 give the digits 24, 73, 80, 78, 61, written as 9jqo^.
        for (int k = 4; k >= 0; --k, v /= 85)
            g[k] = char('!' + v % 85);
        for (int k = 0; k < n; ++k) {
            out += g[k];
            // Lines break after 72 digits even inside a group, as the decoder skips white space.
            if (++col == 72) {
                out += '\n';
                col = 0;
            }
        }
    };
    for (; i + 4 <= s.size(); i += 4)
        group(uint32_t((unsigned char)s[i]) << 24 | uint32_t((unsigned char)s[i + 1]) << 16 |
                  uint32_t((unsigned char)s[i + 2]) << 8 | (unsigned char)s[i + 3],
              5);
    // One to three bytes left over are padded with zeros to a full word, and one digit more than
    // the bytes is written: two bytes give three digits. An input that is a multiple of four adds
    // nothing here.
    if (size_t const r = s.size() - i) {
        uint32_t v = 0;
        for (size_t k = 0; k < 4; ++k)
            v = v << 8 | (k < r ? (unsigned char)s[i + k] : 0);
        group(v, int(r) + 1);
    }
    return out + "~>";
}

// The three files, made once.
std::string const& File(int enc)
{
    // Indexed by enc itself, 1 to 3. A filled name marks a file as made in this process, and the
    // returned reference stays valid until exit.
    static std::string names[4];
    std::string& n = names[enc];
    if (!n.empty())
        return n;
    std::string body;
    int w = 0, h = 0;
    if (enc == 1) {
        w = h = 4096;
        std::vector<unsigned char> const px = Pixels(w, h);
        body.assign(px.begin(), px.end());
    } else if (enc == 2) {
        // Each pixel byte takes two digits, so a smaller image reaches the same file size: 2900 x
        // 2900 x 3 is 25.2 million bytes, or 50.5 million digits before line breaks.
        w = h = 2900;
        std::vector<unsigned char> const px = Pixels(w, h);
        static char const d[] = "0123456789ABCDEF";
        body.reserve(px.size() * 2 + px.size() / 32);
        for (size_t i = 0; i < px.size(); ++i) {
            body += d[px[i] >> 4];
            body += d[px[i] & 15];
            if (i % 32 == 31)
                body += '\n';
        }
        Save(Dir() + "/eps_bench.hex", body);
    } else {
        w = 6000;
        h = 4000;
        std::string const j = Jpeg(w, h);
        Save(Dir() + "/eps_bench.jpg", j);
        body = A85(j);
    }
    n = Dir() + "/eps_bench_" + std::to_string(enc) + ".eps";
    Save(n, Head(w, h, enc) + body + "\n%%EOF\n");
    return n;
}

void BM_EpsRead(benchmark::State& state)
{
    int const enc = int(state.range(0));
    // Making the file happens here, ahead of the timed loop.
    std::string const& path = File(enc);
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(path.c_str()), IgcIo::ReadOnly);
    int64_t const bytes = int64_t(f->length());
    for (auto _ : state) {
        // A new reader per iteration starts again at the header, so its opening cost is part of
        // the figure.
        IgcFfEpsReader_ r(f, 0, 4096);
        r.stripRows = 64;
        for (IrsRas s = r.readStripRas({}); s.hasBuf(); s = r.readStripRas({}))
            benchmark::DoNotOptimize(s.rect());
    }
    // The rate counts file bytes, not pixels, so hex text counts about twice its image bytes.
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_EpsRead)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EpsOpen(benchmark::State& state)
{
    int const enc = int(state.range(0));
    IgcSmartPointer<IgcFileRaw> f = IgcFileRaw::FindCreate(IgcFilePath(File(enc).c_str()), IgcIo::ReadOnly);
    for (auto _ : state) {
        IgcFfEpsReader r(f, IgcSmartPointer<IgcBag>(), 4096);
        benchmark::DoNotOptimize(r.dim());
    }
}
BENCHMARK(BM_EpsOpen)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
