// The fixture of the outside-engine hyphenation tests: loads a build with
// the host flag that lets it activate, with the engine over libhyphen or
// the scripted one, from the run trees or from a copy whose resources a
// test changes.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "DashesScript.h"
#include "carbonlite/Resources.h"
#include "vfhost/HostTest.h"

namespace exthyph_test {

using vfhost::host;
using Bytes = std::vector<uint8_t>;

inline std::string Library(const std::string& root, const std::string& build) {
  return root + "/Addendix/" + build + ".adx/Contents/MacOs/DashesCarbonShared" +
         (build == "exthyph1" ? " 53.so" : ".so");
}

class ExtHyph : public vfhost::HostTest {
 protected:
  void TearDown() override {
    HostTest::TearDown();
    if (scriptedLib_) ::dlclose(scriptedLib_);
    std::error_code ec;
    if (!tree_.empty()) std::filesystem::remove_all(tree_, ec);
  }

  static vfhost::LoadOptions Flagged() {
    vfhost::LoadOptions o;
    o.flags = 0x0008;
    return o;
  }

  // Every language flag set: every method of the build is installed.
  void allLanguages() {
    for (int i = 0; i < 4; ++i) model().languageSupport[i] = 0xFF;
  }

  // The scripted engine of the build, made the one the plug-in finds.
  DashesScript* scripted(const std::string& build) {
    cl::SetMainBundlePath(std::string(VF_SCRIPTED_ROOT) + "/VarloFolian.app");
    return openScript(Library(VF_SCRIPTED_ROOT, build));
  }

  // A run tree of its own holding the build's bundle, whose resource file
  // `edit` changes (with it current), and the engine (scripted or not);
  // answers the scripted engine's state (or null).
  DashesScript* editedTree(const std::string& build, const std::function<void()>& edit, bool scriptedEngine) {
    namespace fs = std::filesystem;
    std::string t = (fs::temp_directory_path() / "exthyph-XXXXXX").string();
    if (!::mkdtemp(t.data())) return nullptr;
    tree_ = t;
    fs::create_directories(tree_ + "/VarloFolian.app/Contents");
    fs::create_directories(tree_ + "/Addendix");
    fs::copy(std::string(VF_ROOT_DIR) + "/Addendix/" + build + ".adx", tree_ + "/Addendix/" + build + ".adx",
             fs::copy_options::recursive);
    if (scriptedEngine)
      fs::copy_file(Library(VF_SCRIPTED_ROOT, build), Library(tree_, build), fs::copy_options::overwrite_existing);
    int16_t cur = CurResFile();
    int16_t f = cl::OpenResFilePath(tree_ + "/Addendix/" + build + ".adx/Contents/Resources/" + build + ".rsrc",
                                    fsRdWrPerm);
    EXPECT_GT(f, 0);
    UseResFile(f);
    edit();
    CloseResFile(f);
    EXPECT_EQ(ResError(), noErr);
    UseResFile(cur);
    host().root = tree_;
    cl::SetMainBundlePath(tree_ + "/VarloFolian.app");
    return scriptedEngine ? openScript(Library(tree_, build)) : nullptr;
  }

  // The bytes of a resource, replaced or (with no data) removed.
  static void SetResource(const char* type, int16_t id, const std::string* data) {
    ResType t = ResType(uint8_t(type[0])) << 24 | ResType(uint8_t(type[1])) << 16 | ResType(uint8_t(type[2])) << 8 |
                uint8_t(type[3]);
    if (Handle old = Get1Resource(t, id)) {
      RemoveResource(old);  // the handle is then the caller's
      DisposeHandle(old);
    }
    if (!data) return;
    Handle h = NewHandle(Size(data->size()));
    std::memcpy(*h, data->data(), data->size());
    AddResource(h, t, id, nullptr);
  }

 public:
  static std::string Hex(const Bytes& b) {
    std::string s;
    char x[4];
    for (uint8_t c : b) {
      std::snprintf(x, sizeof x, "%02X", c);
      s += x;
    }
    return s;
  }

 private:
  DashesScript* openScript(const std::string& path) {
    scriptedLib_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!scriptedLib_) return nullptr;
    auto state = reinterpret_cast<DashesScript* (*)()>(::dlsym(scriptedLib_, "DashesScriptState"));
    return state ? state() : nullptr;
  }

  void* scriptedLib_ = nullptr;
  std::string tree_;
};

}  // namespace exthyph_test
