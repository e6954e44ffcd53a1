// libFuzzer targets of the font downloader's readers, its core linked in and
// started through vfhost (RM_FUZZ; scripts/fuzz TARGET SECONDS):
//   FUZZ_TRUETYPE  each input is a TrueType file of one face: its 'cmap'
//                  searched and mapped for every code of three encodings,
//                  its 'post' names read, and the font downloaded and
//                  re-encoded as a print job would;
//   FUZZ_TYPE1     each input is a series of 'POST' records (type byte, a
//                  big-endian 16-bit length, the data; what is left over is
//                  the last record) of a Type 1 font file, downloaded.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Resources.h"
#include "ttdownload/FontDownloader.h"
#include "ttdownload/FontTables.h"
#include "ttdownload/TTDownload.h"
#include "vfhost/FuzzKit.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

std::string gDisk;
constexpr int16_t kFamily = 300;

std::vector<uint8_t> PStr(const std::string& s) {
  std::vector<uint8_t> p(s.size() + 1);
  p[0] = uint8_t(s.size());
  std::copy(s.begin(), s.end(), p.begin() + 1);
  return p;
}

FSSpec Spec(const std::string& hfs) {
  FSSpec s{};
  const std::vector<uint8_t> p = PStr(hfs);
  FSMakeFSSpec(0, 0, p.data(), &s);
  return s;
}

void Start() {
  gDisk = vfhost::fuzz::MountDisk("vffont-fuzz", {"Fonts"});
  vfhost::fuzz::StartHost();
  vfhost::LoadOptions o;
  o.resourceFile = TTDOWNLOAD_RESOURCES;
  vfhost::fuzz::Link("ttdownload", ADActivateCallback, o);
}

#ifdef FUZZ_TRUETYPE
void Run(const uint8_t* data, size_t size) {
  vfhost::fuzz::WriteInput(gDisk + "/Fonts/input.ttf", data, size);
  const FMFont font = cl::test::AddFontFace({kFamily, "Input", 0, kFontFormatTrueType, "", Spec("VFDisk:Fonts:input.ttf")});
  for (auto [platform, encoding] : {std::pair<int16_t, int16_t>{1, 0}, {3, 1}, {3, 0}}) {
    CMapParser cmap(kFamily, 0, 0);
    int16_t p = platform, e = encoding, format = 0;
    cmap.GetCMAPSubtableFormat(p, e, format, font);
    for (uint32_t code = 0; code < 256; ++code) {
      uint16_t glyph = 0;
      cmap.GetGlyphIndex(uint16_t(code), font, platform, encoding, glyph);
    }
    uint16_t glyph = 0;
    cmap.GetGlyphIndex(0xFFFF, font, platform, encoding, glyph);
  }
  PostTableParser post(font);
  if (post.GetAllGlyphsPSName() == 0) {
    char name[256];
    for (uint32_t g = 0; g < 1200; ++g)
      if (post.GetGlyphPSName(uint16_t(g), name) < 0) break;
    post.GetGlyphPSName(0xFFFF, name);
  }
  const std::vector<uint8_t> name = PStr("Input"), path = PStr("VFDisk:Fonts:input.ttf");
  PSTextPrintingMgr::DownloadFont(2, kFamily, 0, name.data(), path.data());
  TrueTypeFontDownloader d(2, kFamily, 0, name.data(), path.data());
  unsigned char vector[256] = {0};
  d.ReEncodeVector(nullptr, vector);
}
#else
void Run(const uint8_t* data, size_t size) {
  const std::string hfs = "VFDisk:Fonts:Input";
  FSSpec spec = Spec(hfs);
  FSpDelete(&spec);  // with its resource fork
  FSpCreateResFile(&spec, FourCC("ttdl"), FourCC("LWFN"), 0);
  const int16_t cur = CurResFile();
  const int16_t f = FSpOpenResFile(&spec, fsRdWrPerm);
  if (f <= 0) std::abort();
  UseResFile(f);
  int16_t id = 501;
  for (size_t at = 0; at < size && id < 600;) {
    size_t n = size - at;
    std::string post(1, char(data[at]));
    post += '\0';
    if (n >= 3) {
      n = std::min<size_t>(n - 3, size_t(data[at + 1]) << 8 | data[at + 2]);
      post.append(reinterpret_cast<const char*>(data + at + 3), n);
      at += 3 + n;
    } else {
      at = size;
    }
    Handle h = NewHandle(Size(post.size()));
    std::memcpy(*h, post.data(), post.size());
    AddResource(h, FourCC("POST"), id++, reinterpret_cast<const uint8_t*>(""));
    if (ResError()) std::abort();
  }
  CloseResFile(f);
  UseResFile(cur);
  const std::vector<uint8_t> name = PStr("Input"), path = PStr(hfs);
  PSTextPrintingMgr::DownloadFont(1, kFamily, 0, name.data(), path.data());
  if (CurResFile() != cur) std::abort();  // the downloader leaves the current file as it found it
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gDisk.empty()) Start();
  Run(data, size);
  vfhost::model().printStream.clear();
  vfhost::model().printWrites.clear();
  vfhost::fuzz::Forget();
  return 0;
}
