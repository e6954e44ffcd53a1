// The fixture of tests that run plug-in code under vfhost: a fresh "VFDisk"
// (with "System Folder:Preferences" and "Documents"), the manual clock at
// 3,880,526,400 (2026-12-19 12:00:00, GMT offset 0) with microseconds from
// 1,000,000, Random's seed 1, the Ethernet address 02:00:00:00:00:01, the
// run tree's VarloFolian.app as the main bundle (as the vfhost program has
// it; a test may point it elsewhere until the next SetUp), the host's
// resource file open before any plug-in's, the application's folder
// "Applications" on that disk (a test may set another), and a host whose
// traps fail the test. TearDown quits the host.
//
// Tests of plug-in code use this fixture, with the plug-in's module (load, as
// the host runs it) or its core linked into the test (link, one plug-in per
// test program, for unit tests of its classes); both go through the same
// host, tables and log.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "carbonlite/CoreFoundation.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Files.h"
#include "carbonlite/Network.h"
#include "vfhost/Filters.h"
#include "vfhost/Host.h"
#include "vfhost/Hyphenation.h"
#include "vfhost/Model.h"
#include "vfhost/Pictures.h"
#include "vfhost/Spelling.h"

namespace vfhost {

class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    // The last test of this process quit its host: this one gets a new one.
    host().renew();
    std::string t = (std::filesystem::temp_directory_path() / "vfdisk-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    disk_ = t;
    std::filesystem::create_directories(disk_ + "/System Folder/Preferences");
    std::filesystem::create_directories(disk_ + "/Documents");
    cl::MountVolume("VFDisk", disk_, false);
    cl::test::UseManualClock(3880526400u, 1000000);
    SetQDGlobalsRandomSeed(1);
    static const uint8_t kEthernet[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
    cl::test::SetEthernetAddress(kEthernet);
    host().root = VF_ROOT_DIR;
    cl::SetMainBundlePath(host().root + "/VarloFolian.app");
    ASSERT_GT(host().openResources(), 0) << "the host's resource file";
    host().onTrap = [](const std::string& message) { ADD_FAILURE() << message; };
    host().log().keep(true);  // tests read the calls
    // The application's folder (where plug-ins make their private folders)
    // on the test's disk: the run tree stays as built.
    vfhost::model().applicationFolder = disk_ + "/Applications";
    std::filesystem::create_directories(vfhost::model().applicationFolder);
  }
  void TearDown() override {
    host().quit();
    std::error_code ec;
    std::filesystem::remove_all(disk_, ec);
  }

  LoadResult load(const std::string& name, const LoadOptions& o = {}) { return host().load(name, o); }
  LoadResult link(const std::string& name, int32_t (*entry)(void*), const LoadOptions& o = {}) {
    return host().link(name, entry, o);
  }
  int32_t fire(int32_t code, void* record, Fire policy = Fire::All) { return host().fire(code, record, policy); }
  Log& log() { return host().log(); }
  Faults& faults() { return host().faults(); }
  Model& model() { return vfhost::model(); }
  // Hyphenation through the installed methods (vfhost/Hyphenation.h).
  std::vector<uint8_t> hyphenate(const std::string& word, int16_t language, uint32_t method = 0) {
    return vfhost::Hyphenate(word, language, method);
  }
  std::vector<adhyphenationbreak> hyphenateEntries(const std::string& word, int16_t language, int16_t worstGrade = 7,
                                                   int32_t* result = nullptr) {
    return vfhost::HyphenateEntries(word, language, worstGrade, result);
  }
  int32_t setHyphenationLevel(uint32_t method, int16_t level) { return vfhost::SetHyphenationLevel(method, level); }
  std::vector<HyphenationInfoEntry> hyphenationInfo(int64_t* grown = nullptr) { return vfhost::HyphenationInfo(grown); }
  // The spell-check service's steps (vfhost/Spelling.h; nothing while the
  // 'VFSp' fake is absent).
  int16_t openDictionary(int16_t language) { return SpellOpen(language); }
  void closeDictionary() { SpellClose(); }
  SpellProposals proposals(const std::string& word, int16_t language) { return SpellProposalList(word, language); }
  SpellCheck spellcheck(const std::string& word, int16_t language) { return SpellCheckWord(word, language); }
  void cleanUp() { SpellCleanUp(); }
  // The filter driver (vfhost/Filters.h) on files of the test's disk.
  ImportResult importFile(const std::string& path, const ImportOptions& o = {}) { return ImportFile(path, o); }
  // The picture import driver (vfhost/Pictures.h) on a file of the test's disk.
  PictureImportResult importPicture(int32_t box, const std::string& path, const PictureImportOptions& o = {},
                                    int extraLines = 0) {
    return ImportPicture(box, path, o, extraLines);
  }
  AppendResult appendStyles(const std::string& path) { return AppendStyles(path); }
  ExportResult exportStory(int32_t box, std::pair<int32_t, int32_t> range, OSType type, OSType creator,
                           const std::string& path, const ExportOptions& o = {}) {
    return ExportStory(box, range.first, range.second, type, creator, path, o);
  }
  const std::string& disk() const { return disk_; }

 private:
  std::string disk_;
};

}  // namespace vfhost
