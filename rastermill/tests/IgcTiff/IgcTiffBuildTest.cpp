// The TIFF library is our own: the engine links no libtiff, libvips or
// ImageMagick library, and no source includes libtiff's interface. Those
// are test oracles only.

#include "IgcTiffTestKit.h"

#include <algorithm>
#include <cctype>

#ifndef RM_LIBRARY
#error "the build names the engine library"
#endif
#ifndef RM_SOURCE_ROOT
#error "the build names the source tree"
#endif

namespace {

// "#", blanks, "include", blanks, then a header name ending in tiffio.h.
bool IncludesTiffio(std::string const& line)
{
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#')
        return false;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0)
        return false;
    // A line that stops after the word has nothing at i + 7, and the search gives npos instead of
    // reading past the end.
    i = line.find_first_not_of(" \t", i + 7);
    if (i == std::string::npos || (line[i] != '<' && line[i] != '"'))
        return false;
    size_t const end = line.find_first_of(">\"", i + 1);
    std::string const name = line.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
    // The length test keeps size() - 8 from wrapping below zero for short names. Matching the end
    // takes in a path: of libtiff/tiffio.h the last 8 characters are tiffio.h.
    return name.size() >= 8 && name.compare(name.size() - 8, 8, "tiffio.h") == 0;
}

TEST(IgcTiffBuild, TheIncludeTestSeesIncludes)
{
    EXPECT_TRUE(IncludesTiffio("#include <tiffio.h>"));
    EXPECT_TRUE(IncludesTiffio("  #  include \"libtiff/tiffio.h\""));
    EXPECT_FALSE(IncludesTiffio("#include \"IgcTiff/IgcTiff.h\""));
    EXPECT_FALSE(IncludesTiffio("// #include <tiffio.hxx>"));
}

TEST(IgcTiffBuild, EngineLinksNoImageLibrary)
{
    IgcTiffTestKit::ToolResult const r = IgcTiffTestKit::Run(std::string("/usr/bin/ldd ") + RM_LIBRARY);
    ASSERT_EQ(0, r.status) << r.out;
    // Without a real listing in the output the loop below would find nothing wrong, so the C
    // library has to be there first.
    ASSERT_NE(std::string::npos, r.out.find("libc.so")) << r.out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::string lower = line;
        // Library names may have capitals, as in libMagickCore, hence the lower case. The unsigned
        // char parameter matters because tolower is undefined for most negative values.
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        for (char const* foreign : {"libtiff", "libvips", "magick"})
            EXPECT_EQ(std::string::npos, lower.find(foreign)) << line;
    }
}

TEST(IgcTiffBuild, NoSourceIncludesTiffio)
{
    namespace fs = std::filesystem;
    int scanned = 0;
    for (char const* top : {"rastermill", "platform", "plugins", "pdfbridge", "helpopener"}) {
        fs::path const dir = fs::path(RM_SOURCE_ROOT) / top;
        // A missing top directory is passed over; the count at the end keeps a wrong root from
        // passing with nothing scanned.
        if (!fs::exists(dir))
            continue;
        for (auto const& e : fs::recursive_directory_iterator(dir)) {
            std::string const ext = e.path().extension().string();
            if (!e.is_regular_file() || (ext != ".h" && ext != ".hpp" && ext != ".c" && ext != ".cc" && ext != ".cpp"))
                continue;
            ++scanned;
            std::istringstream text(IgcTiffTestKit::ReadAll(e.path().string()));
            // A failed expectation does not stop the loop, so one run lists every offending line.
            for (std::string line; std::getline(text, line);)
                EXPECT_FALSE(IncludesTiffio(line)) << e.path() << ": " << line;
        }
    }
    EXPECT_GT(scanned, 100);
}

}  // namespace
