// vfhost: loads plug-ins, sets them up and quits.
//
//   vfhost [VERB] --plugin NAME... [--fake ID]... [--add-hooks-first]
//          [--language N] [--host-version 0x...] [--log FILE|-]
//
// The verbs, before the options, run the text filters on a new document:
//   import FILE [--dump OUT.json]   imports FILE and prints the story's dump
//                                   (or writes it to OUT.json)
//   export STORY.json --type T --out OUT   exports the story the dump
//                                   describes to OUT, of type T
//   print LAYOUT.json OUT.ps        prints the layout into OUT.ps with the
//                                   plug-ins serving its fonts; the layout:
//     {"format": "vfhost layout 1", "pages": n, "kind": job kind (3),
//      "fonts": [{"number", "name", "format" ("true" or "typ1"), "file"
//                 (a TrueType file, or a file with a resource fork),
//                 "postScriptName"}],
//      "boxes": [{"page", "frame": [top, left, bottom, right] in points,
//                 "story": a story dump}]}
//   picture IN.tif (--raw OUT | --tiff OUT.tif)   imports the TIFF picture
//                                   into a picture box and writes its decoded
//                                   rows raw or as an uncompressed TIFF; the
//                                   plug-ins load with their private codes
//                                   reserved before setup registers them
// A verb exits 2 when the import, export, print or picture fails (with its
// code on stderr), or the dump is malformed.
//
// Prints "NAME accepted setup 0", "NAME refused", "NAME setup 0x........" or
// "NAME missing" per plug-in; exits 0 when all set up, 2 otherwise (also for
// a fake no one registered under ID), 4 when a plug-in called a host
// function vfhost does not implement. The fakes are added before the
// plug-ins load.
#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/Files.h"
#include "carbonlite/Fonts.h"
#include "carbonlite/Printing.h"
#include "vfhost/Fakes.h"
#include "vfhost/Filters.h"
#include "vfhost/StoryDump.h"
#include "vfhost/Host.h"
#include "vfhost/Pictures.h"
#include "vfhost/PrintJob.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: vfhost [import FILE [--dump OUT.json] | export STORY.json --type T --out OUT |\n"
               "               print LAYOUT.json OUT.ps | picture IN.tif (--raw OUT | --tiff OUT.tif)]\n"
               "              --plugin NAME... [--fake ID]... [--add-hooks-first] [--language N]\n"
               "              [--host-version 0x...] [--log FILE|-]\n");
  return 2;
}

// The run tree: vfroot/VarloFolian.app/Contents/MacOs/vfhost.
std::string RootOfProgram() {
  char exe[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return ".";
  std::filesystem::path p(std::string(exe, size_t(n)));
  return p.parent_path().parent_path().parent_path().parent_path().string();
}

bool Number(const char* s, long long& out) {
  char* end = nullptr;
  out = std::strtoll(s, &end, 0);
  return *s && !*end;
}

// The folder of a file mounted as a volume of its own, so that the host's
// files reach it; answers the file's absolute path.
std::string Reachable(const std::string& path, const char* volume) {
  std::filesystem::path p = std::filesystem::absolute(path);
  cl::MountVolume(volume, p.parent_path().string(), false);
  return p.string();
}

int Import(const std::string& file, const std::string& dumpTo) {
  vfhost::Model& m = vfhost::model();
  vfhost::Layout& l = m.newLayout(m.newProject("Import"), "Layout 1");
  vfhost::Box& box = m.addTextBox(l, "");
  m.makeCurrent(&l, &box);
  vfhost::ImportResult r = vfhost::ImportFile(Reachable(file, "In"));
  if (r.result) {
    std::fprintf(stderr, "vfhost: import of %s failed: %d\n", file.c_str(), int(r.result));
    return 2;
  }
  // Written as it is made: the dump of a long story is many times its size.
  if (dumpTo.empty()) {
    vfhost::DumpStory(box, std::cout);
    std::cout.flush();
    if (!std::cout) return 2;
  } else {
    std::ofstream f(dumpTo, std::ios::binary);
    if (f) vfhost::DumpStory(box, f);
    if (!f.flush()) {
      std::fprintf(stderr, "vfhost: cannot write %s\n", dumpTo.c_str());
      return 2;
    }
  }
  return 0;
}

int Export(const std::string& story, const std::string& type, const std::string& out) {
  std::ifstream in(story, std::ios::binary);
  std::stringstream text;
  if (!(text << in.rdbuf())) {
    std::fprintf(stderr, "vfhost: cannot read %s\n", story.c_str());
    return 2;
  }
  vfhost::Model& m = vfhost::model();
  vfhost::Layout& l = m.newLayout(m.newProject("Export"), "Layout 1");
  vfhost::Box* box = nullptr;
  try {
    box = &vfhost::LoadStory(l, text.str());
  } catch (const vfhost::StoryError& e) {
    std::fprintf(stderr, "vfhost: %s: %s\n", story.c_str(), e.what());
    return 2;
  }
  m.makeCurrent(&l, box);
  OSType t = 0;
  for (unsigned char c : type) t = t << 8 | c;
  vfhost::ExportResult r =
      vfhost::ExportStory(box->ref, 0, GetHandleSize(box->story->text), t, 0, Reachable(out, "Out"));
  if (r.result) {
    std::fprintf(stderr, "vfhost: export to %s failed: %d\n", out.c_str(), int(r.result));
    return 2;
  }
  return 0;
}

int ImportTiffPicture(const std::string& file, const std::string& raw, const std::string& tiff) {
  vfhost::Model& m = vfhost::model();
  vfhost::Layout& l = m.newLayout(m.newProject("Picture"), "Layout 1");
  vfhost::Box& box = m.addPictureBox(l);
  const vfhost::PictureImportResult r = vfhost::ImportPicture(box.ref, Reachable(file, "In"));
  if (!r.tiff || r.tiffErr) {
    std::fprintf(stderr, "vfhost: picture %s failed: %d\n", file.c_str(), int(r.tiff ? r.tiffErr : -50));
    return 2;
  }
  const std::string to = raw.empty() ? tiff : raw;
  if (!(raw.empty() ? vfhost::WriteRasterTiff(box.ref, to) : vfhost::WriteRasterRaw(box.ref, to))) {
    std::fprintf(stderr, "vfhost: cannot write %s\n", to.c_str());
    return 2;
  }
  return 0;
}

Fixed Points(const nlohmann::json& v) { return Fixed(v.get<double>() * 65536.0); }

int Print(const std::string& layout, const std::string& out) {
  std::ifstream in(layout, std::ios::binary);
  std::stringstream text;
  if (!(text << in.rdbuf())) {
    std::fprintf(stderr, "vfhost: cannot read %s\n", layout.c_str());
    return 2;
  }
  vfhost::Model& m = vfhost::model();
  vfhost::Layout& l = m.newLayout(m.newProject("Print"), "Layout 1");
  try {
    const nlohmann::json d = nlohmann::json::parse(text.str());
    if (d.at("format") != "vfhost layout 1") throw std::runtime_error("format: not \"vfhost layout 1\"");
    int volume = 0;
    for (const auto& f : d.value("fonts", nlohmann::json::array())) {
      const std::string file = Reachable(f.at("file").get<std::string>(), ("Fonts" + std::to_string(++volume)).c_str());
      FSSpec spec{};
      if (cl::SpecFromPosix(file, &spec) != noErr) throw std::runtime_error("fonts: no file " + file);
      const std::string format = f.at("format").get<std::string>();
      if (format != "true" && format != "typ1") throw std::runtime_error("fonts: format " + format);
      cl::test::AddFontFace({f.at("number").get<int16_t>(), f.at("name").get<std::string>(), 0,
                             format == "true" ? kFontFormatTrueType : kFontFormatType1,
                             f.at("postScriptName").get<std::string>(), spec});
    }
    m.addPages(l, std::vector<int>(size_t(d.at("pages").get<int>()), 1));
    for (const auto& b : d.at("boxes")) {
      vfhost::Box& box = vfhost::LoadStory(l, b.at("story").dump());
      box.page = box.spread = b.at("page").get<int16_t>();
      const auto& frame = b.at("frame");
      for (size_t i = 0; i < 4; ++i) box.frame[i] = Points(frame.at(i));
    }
    vfhost::printJob().kind = d.value("kind", 3);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vfhost: %s: %s\n", layout.c_str(), e.what());
    return 2;
  }
  m.makeCurrent(&l);
  PMPrintSession session = nullptr;
  PMPageFormat format = nullptr;
  PMPrintSettings settings = nullptr;
  PMCreateSession(&session);
  PMCreatePageFormat(&format);
  PMCreatePrintSettings(&settings);
  const std::string path = std::filesystem::absolute(out).string();
  CFStringRef p = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
  CFURLRef url = CFURLCreateWithFileSystemPath(nullptr, p, kCFURLPOSIXPathStyle, false);
  PMSessionSetDestination(session, settings, kPMDestinationFile, CFSTR("application/postscript"), url);
  CFRelease(url);
  CFRelease(p);
  // The job's settings for this print only.
  vfhost::printJob().pageFormat = format;
  vfhost::printJob().printSettings = settings;
  vfhost::printJob().downloadFonts = true;
  const int32_t e = vfhost::PrintLayout();
  vfhost::printJob().pageFormat = vfhost::printJob().printSettings = nullptr;
  PMRelease(settings);
  PMRelease(format);
  PMRelease(session);
  if (e) {
    std::fprintf(stderr, "vfhost: printing to %s failed: %d\n", out.c_str(), int(e));
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> names, fakes;
  vfhost::LoadOptions options;
  std::string logTo;
  std::string verb, file, dumpTo, type, out, raw, tiff;
  int first = 1;
  if (argc > 2 && (std::string(argv[1]) == "import" || std::string(argv[1]) == "export" ||
                   std::string(argv[1]) == "picture")) {
    verb = argv[1];
    file = argv[2];
    first = 3;
  } else if (argc > 3 && std::string(argv[1]) == "print") {
    verb = argv[1];
    file = argv[2];
    out = argv[3];
    first = 4;
  }
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    long long v = 0;
    if (verb == "import" && a == "--dump" && i + 1 < argc) {
      dumpTo = argv[++i];
    } else if (verb == "export" && a == "--type" && i + 1 < argc && std::string(argv[i + 1]).size() == 4) {
      type = argv[++i];
    } else if (verb == "export" && a == "--out" && i + 1 < argc) {
      out = argv[++i];
    } else if (verb == "picture" && a == "--raw" && i + 1 < argc && tiff.empty()) {
      raw = argv[++i];
    } else if (verb == "picture" && a == "--tiff" && i + 1 < argc && raw.empty()) {
      tiff = argv[++i];
    } else if (a == "--plugin") {
      while (i + 1 < argc && argv[i + 1][0] != '-') names.push_back(argv[++i]);
    } else if (a == "--fake" && i + 1 < argc) {
      fakes.push_back(argv[++i]);
    } else if (a == "--add-hooks-first") {
      options.addHooksFirst = true;
    } else if (a == "--language" && i + 1 < argc && Number(argv[i + 1], v) && v >= -32768 && v <= 32767) {
      options.language = int16_t(v);
      ++i;
    } else if (a == "--host-version" && i + 1 < argc && Number(argv[i + 1], v) && v >= 0 && v <= 0xFFFFFFFFLL) {
      options.hostVersion = uint32_t(v);
      ++i;
    } else if (a == "--log" && i + 1 < argc) {
      logTo = argv[++i];
    } else {
      return Usage();
    }
  }
  if (names.empty() || (verb == "export" && (type.empty() || out.empty())) ||
      (verb == "picture" && raw.empty() && tiff.empty()))
    return Usage();
  // The row code a decoder names is the one it reserved at add-hooks.
  if (verb == "picture") options.addHooksFirst = true;

  vfhost::Host& host = vfhost::host();
  host.root = RootOfProgram();
  cl::SetMainBundlePath(host.root + "/VarloFolian.app");
  if (host.openResources() <= 0) {
    std::fprintf(stderr, "vfhost: cannot open the host's resource file\n");
    return 2;
  }
  std::string disk = host.root + "/VFDisk";
  std::filesystem::create_directories(disk + "/System Folder/Preferences");
  std::filesystem::create_directories(disk + "/Documents");
  cl::MountVolume("VFDisk", disk, false);
  std::FILE* log = nullptr;
  if (logTo == "-") {
    log = stdout;
  } else if (!logTo.empty() && !(log = std::fopen(logTo.c_str(), "w"))) {
    std::fprintf(stderr, "vfhost: cannot write %s\n", logTo.c_str());
    return 2;
  }
  host.log().keep(false);  // a user's long run keeps no call log (echoing goes on)
  if (log) host.log().echoTo(log);
  host.onTrap = [](const std::string& message) {
    std::fprintf(stderr, "vfhost: %s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(4);
  };

  for (const std::string& id : fakes) {
    uint32_t code = 0;
    for (unsigned char c : id) code = code << 8 | c;
    if (id.size() != 4 || !vfhost::fakes::Install(code)) {
      std::fprintf(stderr, "vfhost: unknown fake %s\n", id.c_str());
      return 2;
    }
  }

  bool all = true;
  for (const std::string& name : names) {
    vfhost::LoadResult r = host.load(name, options);
    if (!verb.empty()) {  // a verb's output is its own
      if (!r.setUp()) std::fprintf(stderr, "vfhost: %s did not set up\n", name.c_str());
      all = all && r.setUp();
      continue;
    }
    if (!r.loaded) {
      std::printf("%s missing\n", name.c_str());
    } else if (!r.accepted || r.activation) {
      std::printf("%s refused\n", name.c_str());
    } else if (r.setup || r.addHooks) {
      std::printf("%s setup 0x%08X\n", name.c_str(), unsigned(r.setup ? r.setup : r.addHooks));
    } else {
      std::printf("%s accepted setup 0\n", name.c_str());
    }
    all = all && r.setUp();
  }
  int status = all ? 0 : 2;
  if (all && verb == "import") status = Import(file, dumpTo);
  if (all && verb == "export") status = Export(file, type, out);
  if (all && verb == "print") status = Print(file, out);
  if (all && verb == "picture") status = ImportTiffPicture(file, raw, tiff);
  host.quit();
  if (log && log != stdout) std::fclose(log);
  return status;
}
