// pdfbridge.so as the PDF export plug-in loads it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <set>
#include <sstream>

#include "Run.h"
#include "TempDir.h"
#include "pdfbridge/pdfbridge.h"

namespace {

// The full dynamic symbol table the library may show. Adding, renaming or removing an exported
// function means changing this list too; the order of the names does not matter, because a set
// sorts them.
const std::set<std::string> kExports = {
    "postscript_dll_startup", "postscript_dll_input", "postscript_dll_eof",
    "postscript_dll_interrupt", "postscript_dll_finish", "VPDFResetJawsVMSize", "RestartRIP",
    "VPDFStartDistill", "CopyIntoPostscriptString", "GetDevicePathStr", "SetDevicePathStr",
    "dps_macosx_allocsize", "postscript_output", "postscript_stderr", "postscript_panic",
    "postscript_state", "postscript_codetick", "postscript_rendertick",
    "VPDFDocOpen", "VPDFDocGetNumPages", "VPDFSave", "VPDFRestore", "VPDFDocGetCropBox",
    "VPDFDocGetBoundingBox", "VPDFGetPageSize", "Vpdfpagedict", "Vpdfdictval", "Vpdfdictval1",
    "Vpdfrotate", "Vpdfcropbox", "VPDFDrawPageContents", "VEPSDrawPageContents", "reverse_bits",
    "VPDFPrintPageContents", "SetXLATPrintConfig", "VPDFColorInfoBegin", "VPDFColorInfoNext",
    "VPDFColorInfoEnd", "VPDFColorInfoClear", "VPDFColorInfoCount", "VPDFGetProcessColorFlags",
    "VPDFFontInfoBegin", "VPDFFontInfoNext", "VPDFFontInfoEnd", "VPDFFontInfoClear",
    "VPDFFontInfoCount", "AddComponents", "AddFontInfo", "SetProcessColorFlags",
    "InstallDeviceClass"};

TEST(PdfBridgeLibrary, ExportsExactlyTheEntryPointsAndHooks) {
  // The dynamic table without undefined symbols, so functions the library merely imports do not
  // count.
  RunResult nm = RunTool({PB_NM, "-D", "--defined-only", PB_LIBRARY});
  ASSERT_EQ(nm.status, 0);
  std::set<std::string> names;
  std::istringstream lines(nm.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string address, type, name;
    // Each line is read as address, type and name. A line with fewer than three words leaves name
    // empty and is skipped.
    words >> address >> type >> name;
    if (!name.empty()) names.insert(name);
  }
  // Equality works both ways: a missing entry point fails, and so does a helper that leaks out.
  EXPECT_EQ(names, kExports);
}

TEST(PdfBridgeLibrary, DistilsWithItsPrologueFoundBesideIt) {
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(PB_LIBRARY).parent_path() /
                                      "pdfbridge-prologue/distilling.ps"));
  // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a job. RTLD_LOCAL keeps
  // the library's symbols out of later lookups by other libraries.
  void* lib = ::dlopen(PB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << ::dlerror();
  // dlsym returns an untyped pointer, so the compiler cannot check these signatures. They must be
  // kept in step with the header by hand.
  auto startup = reinterpret_cast<int (*)(int, const char*, const char*)>(
      ::dlsym(lib, "postscript_dll_startup"));
  auto distil = reinterpret_cast<int (*)(const char*, const char*, const PDFDistillSettingsRec*)>(
      ::dlsym(lib, "VPDFStartDistill"));
  auto finish = reinterpret_cast<int (*)()>(::dlsym(lib, "postscript_dll_finish"));
  ASSERT_TRUE(startup && distil && finish);

  TempDir dir;
  std::string ps = dir.file("in.ps", "%!PS\n/Helvetica findfont 20 scalefont setfont\n"
                                     "72 72 moveto (through the library) show showpage\n");
  std::string pdf = dir.path() + "/out.pdf";
  PDFDistillSettingsRec s{};
  // Sizes and resolutions are 16.16 fixed point: 595 << 16 is 595 points, and 600 << 16 still fits
  // in 32 bits.
  s.width = 595 << 16;
  s.height = 842 << 16;
  s.xResolution = s.yResolution = 600 << 16;
  // The device string is a temporary that lives until this statement ends. It points %temp% at the
  // test's own directory.
  ASSERT_EQ(startup(0, "%lib%init.ps", ("%os%=;%temp%=" + dir.path()).c_str()), 0);
  EXPECT_EQ(distil(ps.c_str(), pdf.c_str(), &s), 0);
  EXPECT_EQ(finish(), 0);
  // Read only after finish. The page size reported must be the one from the settings, since the
  // PostScript job sets none.
  RunResult info = RunTool({PB_PDFINFO, pdf});
  EXPECT_NE(info.out.find("595 x 842 pts"), std::string::npos) << info.out;
  // The library's state is its own: the program's copy never started.
  EXPECT_EQ(initialised, 0);
  EXPECT_EQ(finalised, 0);
}

}  // namespace
