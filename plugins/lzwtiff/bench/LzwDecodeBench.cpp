// Decoding a 4000 x 3000 8-bit RGB picture that tiffcp compressed with LZW
// in strips of about 64 KB, through vfhost's TIFF import and the decoder's
// row code with a 64 KB input buffer, beside `tiffcp -c none` of the same
// file run as a process (the reference; its time includes the process
// start and the writing of the copy). BM_LzwDecodeSmooth decodes the same
// picture blurred and compressed with the predictor, whose strings run
// long. Bytes are the decoded bytes.
//   LzwDecodeBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "vfhost/BenchHost.h"
#include "vfhost/BenchPeer.h"
#include "vfhost/Host.h"
#include "vfhost/Model.h"
#include "vfhost/Pictures.h"

namespace {

constexpr int64_t kDecoded = int64_t(4000) * 3000 * 3;
std::string gDisk, gLzw;
std::vector<uint8_t> gFile, gSmooth;
int32_t gBox = 0;

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  gDisk = vfhost::StartBenchHost();
  vfhost::LoadOptions o;
  o.addHooksFirst = true;  // the row code is reserved before setup registers it
  if (!vfhost::host().load("lzwtiff", o).setUp()) {
    std::fprintf(stderr, "cannot set up the host and the decoder\n");
    std::exit(1);
  }
  const std::string src = gDisk + "/src.tif";
  gLzw = gDisk + "/lzw.tif";
  const std::string smooth = gDisk + "/smooth.tif";
  const std::string make = "convert-im6.q16 -size 4000x3000 -seed 3 plasma:fractal -depth 8 -compress None " + src +
                           " && tiffcp -c lzw -r 5 " + src + " " + gLzw + " && convert-im6.q16 " + src +
                           " -blur 0x8 -compress None " + src + " && tiffcp -c lzw:2 -r 16 " + src + " " + smooth;
  if (std::system(make.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the picture\n");
    std::exit(1);
  }
  std::ifstream in(gLzw, std::ios::binary);
  gFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::ifstream in2(smooth, std::ios::binary);
  gSmooth.assign(std::istreambuf_iterator<char>(in2), std::istreambuf_iterator<char>());
  vfhost::Model& m = vfhost::model();
  gBox = m.addPictureBox(m.newLayout(m.newProject("Bench"), "L")).ref;
}

void Decode(benchmark::State& state, const std::vector<uint8_t>& file) {
  vfhost::PictureImportOptions o;
  o.bufferSize = 65536;
  for (auto _ : state) {
    const vfhost::PictureImportResult r = vfhost::ImportTiff(gBox, file, o);
    if (r.tiffErr) state.SkipWithError("decoding failed");
    vfhost::host().log() = vfhost::Log{};
  }
  state.SetBytesProcessed(state.iterations() * kDecoded);
}

void BM_LzwDecode(benchmark::State& state) {
  Setup();
  Decode(state, gFile);
}
BENCHMARK(BM_LzwDecode)->Unit(benchmark::kMillisecond);

void BM_LzwDecodeSmooth(benchmark::State& state) {
  Setup();
  Decode(state, gSmooth);
}
BENCHMARK(BM_LzwDecodeSmooth)->Unit(benchmark::kMillisecond);

void BM_TiffcpNone(benchmark::State& state) {
  Setup();
  // In turns with our decoding of the same picture, in this process.
  vfhost::PictureImportOptions o;
  o.bufferSize = 65536;
  vfhost::PeerProcessRow(state, "tiffcp -c none " + gLzw + " " + gDisk + "/none.tif", [&] {
    const bool ok = vfhost::ImportTiff(gBox, gFile, o).tiffErr == 0;
    vfhost::host().log() = vfhost::Log{};
    return ok;
  });
  state.SetLabel("tiffcp's wall time a run; peer/ours: tiffcp's over our decoding's");
}
BENCHMARK(BM_TiffcpNone)->Name("BM_TiffcpNone_WholeProcess")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

}  // namespace
