// The typographic extras' core linked into the test program (its globals are
// the test's), started through vfhost with its resources compiled beside the
// test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "carbonlite/Resources.h"
#include "typeextras/Typeextras.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"

namespace typeextras_test {

inline std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

class TypeextrasTest : public vfhost::HostTest {
 protected:
  vfhost::LoadResult Start(const std::string& resources = TYPEEXTRAS_TEST_RESOURCES, int16_t lang = 0) {
    vfhost::LoadOptions o;
    o.resourceFile = resources;
    o.language = lang;
    o.addHooksFirst = true;  // the private codes come before setup registers them
    return link("typeextras", ADActivateCallback, o);
  }
  // A copy of the plug-in's resources with 'UTIL' 20000 resized.
  std::string ResourcesWithKeyTable(Size size) {
    const std::string path = disk() + "/typeextras-copy.rsrc";
    std::filesystem::copy_file(TYPEEXTRAS_TEST_RESOURCES, path);
    const int16_t previous = CurResFile();
    const int16_t ref = cl::OpenResFilePath(path, fsRdWrPerm);
    Handle h = Get1Resource(FourCC("UTIL"), 20000);
    SetHandleSize(h, size);
    ChangedResource(h);
    WriteResource(h);
    CloseResFile(ref);
    UseResFile(previous);
    return path;
  }
  // The preferences file's resource fork (carbonlite keeps forks beside the
  // folder's files), its data file made with it.
  std::string PrefsPath() const {
    const std::string folder = disk() + "/System Folder/Preferences";
    std::filesystem::create_directories(folder + "/.forks");
    if (!std::filesystem::exists(folder + "/Typographic Extras Prefs"))
      std::fclose(std::fopen((folder + "/Typographic Extras Prefs").c_str(), "w"));
    return folder + "/.forks/Typographic Extras Prefs.rsrc";
  }
  // A current layout of a current project.
  vfhost::Layout& Layout() {
    vfhost::Project& p = model().newProject("P");
    vfhost::Layout& l = model().newLayout(p, "L");
    model().makeCurrent(&l);
    vfhost::menus().currentProject = p.ref;
    return l;
  }
  // (code) of every registration since the mark, in order.
  std::vector<int32_t> Registrations(size_t mark) {
    std::vector<int32_t> out;
    const std::string prefix = "rec registerCallback ";
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name.rfind(prefix, 0) == 0) out.push_back(std::stoi(e[i].name.substr(prefix.size())));
    return out;
  }
  // The calls of one host function since the mark, their arguments.
  std::vector<std::vector<int64_t>> Calls(const std::string& name, size_t mark = 0) {
    std::vector<std::vector<int64_t>> out;
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name == name) out.push_back(e[i].args);
    return out;
  }
};

}  // namespace typeextras_test
