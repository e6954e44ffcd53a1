// A layout in DejaVu Sans (TrueType, converted by VarloTT) and URW's Nimbus
// Sans (Type 1, its 'POST' resources from t1mac) printed by vfhost's print
// job with the plug-in serving the fonts; Ghostscript, run as a process,
// reads the PostScript without an error and renders it like the same page
// whose fonts it loads itself from the original files (a Fontmap entry and
// --permit-file-read of the font folders).
#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#include "TTDownloadTestKit.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Printing.h"
#include "glue/HostFunctions.h"
#include "vfhost/PrintJob.h"

namespace ttdownload_test {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t Be(const std::string& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | uint8_t(b[at + size_t(i)]);
  return v;
}

// A raw resource fork's 'POST' resources in id order.
std::vector<std::string> Posts(const std::string& fork) {
  std::map<int16_t, std::string> posts;
  const uint32_t data = Be(fork, 0, 4), map = Be(fork, 4, 4), types = map + Be(fork, map + 24, 2);
  for (int t = 0, n = int(Be(fork, types, 2)) + 1; t < n; ++t) {
    const size_t e = types + 2 + 8 * size_t(t);
    if (fork.compare(e, 4, "POST") != 0) continue;
    for (int i = 0, m = int(Be(fork, e + 4, 2)) + 1; i < m; ++i) {
      const size_t r = types + Be(fork, e + 6, 2) + 12 * size_t(i);
      const size_t at = data + (Be(fork, r + 4, 4) & 0xFFFFFF);
      posts[int16_t(Be(fork, r, 2))] = fork.substr(at + 4, Be(fork, at, 4));
    }
  }
  std::vector<std::string> out;
  for (auto& [id, d] : posts) out.push_back(d);
  return out;
}

// A binary PGM's size and samples.
struct Gray {
  int width = 0, height = 0;
  std::string samples;
};
Gray ReadPgm(const std::string& path) {
  Gray g;
  const std::string file = ReadAll(path);
  // "P5", width, height, maximum, each after white space or a comment line.
  size_t at = 0;
  auto field = [&] {
    for (;;) {
      while (at < file.size() && std::isspace(uint8_t(file[at]))) ++at;
      if (at < file.size() && file[at] == '#') {
        at = file.find('\n', at);
        continue;
      }
      break;
    }
    const size_t start = at;
    while (at < file.size() && !std::isspace(uint8_t(file[at]))) ++at;
    return file.substr(start, at - start);
  };
  if (field() != "P5") return g;
  g.width = std::stoi(field());
  g.height = std::stoi(field());
  field();
  g.samples = file.substr(at + 1);
  return g;
}

class EndToEnd : public TTDownload {
 protected:
  vfhost::Box& TextBox(vfhost::Layout& l, const std::string& text, int16_t font, Fixed top) {
    vfhost::Box& b = model().addTextBox(l, text, 1, 1);
    b.frame[0] = top;
    b.frame[1] = 72 << 16;
    b.frame[2] = top + (40 << 16);
    b.frame[3] = 400 << 16;
    txtattrib a{};
    a.font = font;
    a.size = 12 << 16;
    a.scale = 1 << 16;
    b.story->charRuns = {{vfhost::Model::charSet(l, a, -1), int32_t(text.size())}};
    return b;
  }
  // Prints the current layout into a file; its text.
  std::string Print(const std::string& path) {
    PMPrintSession session = nullptr;
    PMPageFormat format = nullptr;
    PMPrintSettings settings = nullptr;
    PMCreateSession(&session);
    PMCreatePageFormat(&format);
    PMCreatePrintSettings(&settings);
    CFStringRef p = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, false);
    PMSessionSetDestination(session, settings, kPMDestinationFile, CFSTR("application/postscript"), url);
    CFRelease(url);
    CFRelease(p);
    EXPECT_EQ(ad::adprint_4690(format, settings), 0);
    vfhost::printJob().downloadFonts = true;
    EXPECT_EQ(ad::addoc_496(0, 0, 0, 0), 0);
    PMRelease(settings);
    PMRelease(format);
    PMRelease(session);
    return ReadAll(path);
  }
};

TEST_F(EndToEnd, GhostscriptRendersTheDownloadedFontsAsItsOwn) {
  ASSERT_TRUE(Start().setUp());
  const std::string urw = kUrw + "NimbusSans-Regular.t1", work = disk() + "/work";
  std::filesystem::create_directories(work);
  ASSERT_EQ(std::system(("t1mac --raw -o '" + work + "/fork' '" + urw + "'").c_str()), 0);
  AddTrueType(300, "DejaVu Sans", kDejaVu, "DejaVuSans");
  std::filesystem::create_directories(disk() + "/Fonts");
  FSSpec t1 = Spec("VFDisk:Fonts:NimbusSans");
  FSpCreateResFile(&t1, FourCC("ttdl"), FourCC("LWFN"), 0);
  {
    const int16_t cur = CurResFile(), f = FSpOpenResFile(&t1, fsRdWrPerm);
    UseResFile(f);
    // t1mac keeps the trailer (the zeros and cleartomark) in the last binary
    // record; as hexadecimal it would be read as PostScript after eexec, so
    // it becomes a text record of its own, as in the platform's fonts.
    std::vector<std::string> posts = Posts(ReadAll(work + "/fork"));
    ASSERT_GE(posts.size(), 3u);
    std::string& last = posts[posts.size() - 2];
    ASSERT_EQ(last[0], 2);
    const size_t zeros = last.find(std::string(64, '0'));
    ASSERT_NE(zeros, std::string::npos);
    const std::string trailer = std::string{1, 0} + last.substr(zeros);
    last.erase(zeros);
    posts.insert(posts.end() - 1, trailer);
    int16_t id = 501;
    for (const std::string& post : posts) {
      Handle h = NewHandle(Size(post.size()));
      std::memcpy(*h, post.data(), post.size());
      AddResource(h, FourCC("POST"), id++, reinterpret_cast<const uint8_t*>(""));
    }
    CloseResFile(f);
    UseResFile(cur);
  }
  cl::test::AddFontFace({301, "Nimbus Sans", 0, kFontFormatType1, "NimbusSans-Regular", t1});

  vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
  model().addPages(l, {1});
  model().makeCurrent(&l);
  TextBox(l, "Hamburgefonts \x80 DejaVu 0123", 300, 100 << 16);
  TextBox(l, "Hamburgefonts Nimbus Sans 4567", 301, 200 << 16);
  const std::string ps = Print(work + "/job.ps");
  ASSERT_NE(ps.find("/FontType 42 def"), std::string::npos);
  ASSERT_NE(ps.find("%%BeginFont: Nimbus Sans\n"), std::string::npos);
  EXPECT_NE(ps.find("/VFF300 /DejaVuSans [ 0/.null 1/.notdef"), std::string::npos);
  EXPECT_NE(ps.find("/VFF300 12 FS"), std::string::npos);
  EXPECT_NE(ps.find("/VFF301 12 FS"), std::string::npos);

  const std::string gs = "gs -q -dBATCH -dNOPAUSE -dSHORTERRORS ";
  EXPECT_EQ(Shell(gs + "-sDEVICE=nullpage '" + work + "/job.ps' 2>&1"), "");

  // The same job with the font programs taken out, Ghostscript finding the
  // fonts through its Fontmap.
  std::string reference = ps;
  const size_t b1 = reference.find("%%BeginFont: "), e1 = reference.find("%%EndFont\n", b1);
  reference.erase(b1, e1 + 10 - b1);
  const size_t b2 = reference.find("%!PS-TrueTypeFont"), e2 = reference.find("definefont pop\n", b2);
  reference.erase(b2, e2 + 15 - b2);
  ASSERT_EQ(reference.find("/FontType 42"), std::string::npos);
  std::ofstream(work + "/reference.ps") << reference;
  std::ofstream(work + "/Fontmap") << "/DejaVuSans (" << kDejaVu << ") ;\n/NimbusSans-Regular (" << urw << ") ;\n";
  const std::string render = gs + "-sDEVICE=pgmraw -r150 -sFONTMAP='" + work + "/Fontmap' --permit-file-read=" +
                             "/usr/share/fonts/ ";
  EXPECT_EQ(Shell(render + "-o '" + work + "/job.pgm' '" + work + "/job.ps' 2>&1"), "");
  EXPECT_EQ(Shell(render + "-o '" + work + "/reference.pgm' '" + work + "/reference.ps' 2>&1"), "");
  const Gray got = ReadPgm(work + "/job.pgm"), want = ReadPgm(work + "/reference.pgm");
  ASSERT_EQ(got.width, want.width);
  ASSERT_EQ(got.height, want.height);
  ASSERT_EQ(got.samples.size(), size_t(want.width) * size_t(want.height));
  // Within the text's area (where the reference inks), at most 1 % differs.
  int top = want.height, bottom = -1, left = want.width, right = -1;
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      if (uint8_t(want.samples[size_t(y) * size_t(want.width) + size_t(x)]) < 128) {
        top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x), right = std::max(right, x);
      }
  ASSERT_GT(bottom, top);
  size_t differing = 0, inked = 0;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      const size_t i = size_t(y) * size_t(want.width) + size_t(x);
      inked += uint8_t(got.samples[i]) < 128;
      differing += std::abs(int(uint8_t(got.samples[i])) - int(uint8_t(want.samples[i]))) > 64;
    }
  const size_t area = size_t(bottom - top + 1) * size_t(right - left + 1);
  EXPECT_GT(inked, area / 50);
  EXPECT_LE(differing * 100, area) << differing << " of " << area;
}

// A face the plug-in does not download (an OpenType one): the job names
// the font for the printer and re-encodes it for Mac Roman itself.
TEST_F(EndToEnd, FontsThePlugInLeavesAreTheJobs) {
  ASSERT_TRUE(Start().setUp());
  cl::test::AddFontFace({302, "Other", 0, kFontFormatOpenTypeCFF, "DejaVuSans", Spec(Install(kDejaVu))});
  vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
  model().addPages(l, {1});
  model().makeCurrent(&l);
  TextBox(l, "Left to the job", 302, 100 << 16);
  const std::string work = disk() + "/work";
  std::filesystem::create_directories(work);
  const std::string ps = Print(work + "/job.ps");
  EXPECT_NE(ps.find("%%IncludeResource: font DejaVuSans\n/VFF302 /DejaVuSans [9 /space 32 /space 33 /exclam "),
            std::string::npos);
  EXPECT_NE(ps.find(" 142 /eacute "), std::string::npos);
  EXPECT_NE(ps.find(" 255 /caron] vfReEncode\n"), std::string::npos);
  EXPECT_EQ(ps.find("%%BeginFont"), std::string::npos);
  std::ofstream(work + "/Fontmap") << "/DejaVuSans (" << kDejaVu << ") ;\n";
  EXPECT_EQ(Shell("gs -q -dBATCH -dNOPAUSE -dSHORTERRORS -sDEVICE=nullpage -sFONTMAP='" + work +
                  "/Fontmap' --permit-file-read=/usr/share/fonts/ '" + work + "/job.ps' 2>&1"),
            "");
}

}  // namespace
}  // namespace ttdownload_test

namespace ttdownload_test {
namespace {

// The program's print verb, as an outside tool runs it.
TEST(PrintVerb, PrintsALayoutWithItsTrueTypeFont) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "ttdl-verb-XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  const std::string layout = dir + "/layout.json", out = dir + "/out.ps";
  std::ofstream(layout) << R"({"format": "vfhost layout 1", "pages": 1,
    "fonts": [{"number": 300, "name": "DejaVu Sans", "format": "true", "file": ")"
                        << kDejaVu << R"(", "postScriptName": "DejaVuSans"}],
    "boxes": [{"page": 1, "frame": [100, 72, 140, 400],
               "story": {"format": "vfhost story 1", "text": "Printed in DejaVu",
                         "characterRuns": [{"offset": 0, "length": 17,
                                            "attributes": {"font": "DejaVu Sans", "size": "12", "scale": "1"}}],
                         "paragraphRuns": [{"offset": 0, "length": 17}],
                         "fonts": [{"number": 300, "name": "DejaVu Sans"}]}}]})";
  const std::string program = std::string(VF_ROOT_DIR) + "/VarloFolian.app/Contents/MacOs/vfhost";
  EXPECT_EQ(Shell("'" + program + "' print '" + layout + "' '" + out + "' --plugin ttdownload 2>&1"), "");
  const std::string ps = ReadAll(out);
  EXPECT_NE(ps.find("/FontName /DejaVuSans def"), std::string::npos);
  EXPECT_NE(ps.find("(Printed in DejaVu)"), std::string::npos);
  EXPECT_EQ(Shell("gs -q -dBATCH -dNOPAUSE -dSHORTERRORS -sDEVICE=nullpage '" + out + "' 2>&1"), "");
  std::error_code ec;
  fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace ttdownload_test
