// The device path string, the device table built from it and the library
// switch.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ScriptKit.h"
#include "pdfbridge/BridgeTesting.h"
#include "pdfbridge/DevicePathStringMgr.h"
#include "pdfbridge/pdfbridge.h"

namespace {

// Checks how a device path string becomes the device table, what happens when the string is bad or
// memory runs out, and how switching libraries repoints "%lib%". Most tests install a ScriptKit,
// feed in a path through Parse or start-up, and compare the global filedevicetab with the expected
// entries. The kit records calls, which shows whether an interpreter was halted. The table and the
// stored path are shared global state, so what one step leaves there is seen by the next.
struct Dev {
  std::string name, root;
  const pb_filesystem* fs;
  bool operator==(const Dev&) const = default;
};

// Lets a failed comparison print readable entries; fs must not be null.
std::ostream& operator<<(std::ostream& o, const Dev& d) {
  return o << d.name << " " << d.root << " " << d.fs->name;
}

// The table as built, checking the closing all-zero entry and the kit's words.
std::vector<Dev> Table() {
  std::vector<Dev> out;
  const filedevice* d = filedevicetab;
  // The table carries no length; an entry with a null name ends it.
  for (; d->name; ++d) {
    EXPECT_EQ(d->kitWord1, nullptr);
    EXPECT_EQ(d->kitWord2, nullptr);
    out.push_back({d->name, d->root, d->fileSystem});
  }
  EXPECT_EQ(d->root, nullptr);
  EXPECT_EQ(d->fileSystem, nullptr);
  return out;
}

// A copy in a block of its exact size, so that a read past it is caught.
int Parse(const std::string& text) {
  std::unique_ptr<char[]> exact(new char[text.size() + 1]);
  std::memcpy(exact.get(), text.c_str(), text.size() + 1);
  return parsedevices(exact.get());
}

// These come first in a parsed table, in this order, which puts "%lib%" at index 2, where the
// switch tests look for it.
const std::vector<Dev> kBuiltIns = {{"%font%", romDirs[3], &kRomFileSystem},
                                    {"%resource%", romDirs[4], &kRomFileSystem},
                                    {"%lib%", romDirs[0], &kRomFileSystem}};

TEST(PdfBridgeDeviceTable, EntriesFollowTheBuiltIns) {
  ScriptKit& kit = ScriptKit::Install();
  struct Case {
    const char* path;
    // The entries expected after the built-ins. The character behind the name picks the file
    // system: "=" and "x" the host, "!" the RAM one, "+" the emulated one. The rest is the root,
    // in which spaces and percent signs are kept.
    std::vector<Dev> added;
  } cases[] = {
      {"%os%=;%temp%=/f", {{"%os%", "", &kHostFileSystem}, {"%temp%", "/f", &kHostFileSystem}}},
      {"%ram%!", {{"%ram%", "", &kRamFileSystem}}},
      {"%default%+/f", {{"%default%", "/f", &kEmulatedFileSystem}}},
      {"", {}},
      {"%a%x/p q;%b%=%c%", {{"%a%", "/p q", &kHostFileSystem}, {"%b%", "%c%", &kHostFileSystem}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(Parse(c.path), 1);
    std::vector<Dev> expected = kBuiltIns;
    expected.insert(expected.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(Table(), expected);
    EXPECT_STREQ(GetDevicePathStr(), c.path);
    EXPECT_EQ(kit.devices, filedevicetab);  // the kit holds the table in force
  }
}

TEST(PdfBridgeDeviceTable, MalformedStringsAreRefused) {
  ScriptKit::Install();
  // Among these are a name without its closing percent sign, a name with no type character after
  // it, an empty entry between semicolons and a semicolon with nothing behind it.
  for (const char* path : {"%os", "%os%", ";", "%os%=;", "%os%=;;%t%=/t", "%a%=;%b", "%", "%%"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Parse(path), 0);
  }
  EXPECT_EQ(postscript_dll_startup(0, nullptr, "%os%=;%temp"), -3);
  EXPECT_EQ(initialised, 0);
}

TEST(PdfBridgeDeviceTable, OutOfMemoryFailsStartUpAndRestart) {
  ScriptKit& kit = ScriptKit::Install();
  pdfbridge::testing::FailAllocation(1);
  EXPECT_EQ(postscript_dll_startup(0, nullptr, "%os%="), -3);
  EXPECT_EQ(filedevicetab, nullptr);
  // The same start-up now succeeds, so the earlier failure left nothing behind that blocks a
  // second try.
  ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%="), 0);
  pdfbridge::testing::FailAllocation(1);
  kit.calls.clear();
  EXPECT_EQ(RestartRIP(), -3);
  // The halt is the one call recorded: the restart gives up before it reaches the kit again.
  EXPECT_EQ(kit.calls, (std::vector<std::string>{"halt 0 1"}));
}

TEST(PdfBridgeDeviceTable, StoredStringBeforeAndAfterStartUp) {
  ScriptKit::Install();
  EXPECT_STREQ(GetDevicePathStr(), "");
  EXPECT_STREQ(DevicePathStringMgr::GetInstance().GetDevicePathString(), "");
  ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%=;%temp%=/t"), 0);
  EXPECT_STREQ(GetDevicePathStr(), "%os%=;%temp%=/t");
  SetDevicePathStr("%ram%!");
  EXPECT_STREQ(GetDevicePathStr(), "%ram%!");
  // A null path is stored so that it reads back as an empty string, not as null.
  SetDevicePathStr(nullptr);
  EXPECT_STREQ(GetDevicePathStr(), "");
}

TEST(PdfBridgeLibrarySwitch, PointsLibAndRestartsARunningInterpreter) {
  ScriptKit& kit = ScriptKit::Install();
  ASSERT_EQ(Parse("%os%=;%lib%=/mine"), 1);
  // Nothing has been started yet, so this changes the table and the kit's library without a
  // restart.
  EXPECT_EQ(SwitchRomLib(romDirs[1]), 1);
  // Compares pointers, not text: the entry has to hold the very romDirs element that was passed
  // in.
  EXPECT_EQ(filedevicetab[2].root, romDirs[1]);  // the first "%lib%", the built-in one
  EXPECT_STREQ(filedevicetab[4].root, "/mine");
  EXPECT_EQ(kit.library, pdfbridge::Library::Distilling);

  ASSERT_EQ(postscript_dll_startup(0, nullptr, "%os%="), 0);
  struct Case {
    int (*sw)();
    const char* root;
    pdfbridge::Library library;
  } cases[] = {{SwitchToXlat, romDirs[2], pdfbridge::Library::Translation},
               {SwitchToDist, romDirs[1], pdfbridge::Library::Distilling},
               {SwitchToRip, romDirs[0], pdfbridge::Library::Rendering}};
  // The interpreter is running now, so each switch must also end in a halt, besides moving the
  // root and the library.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    kit.calls.clear();
    EXPECT_EQ(c.sw(), 0);
    EXPECT_EQ(filedevicetab[2].root, c.root);
    EXPECT_EQ(kit.calls.back(), "halt 1 0");
    EXPECT_EQ(kit.library, c.library);
  }
}

TEST(PdfBridgeLibrarySwitch, ATableWithoutLibIsLeftAlone) {
  ScriptKit& kit = ScriptKit::Install();
  // The empty second element is the all-zero entry that closes the table.
  filedevice own[] = {{"%os%", "", nullptr, nullptr, &kHostFileSystem}, {}};
  filedevicetab = own;
  kit.calls.clear();
  EXPECT_EQ(SwitchRomLib(romDirs[1]), 0);
  EXPECT_STREQ(own[0].root, "");
  EXPECT_TRUE(kit.calls.empty());
  // The table is a local array, so the global must let go of it before the test returns.
  filedevicetab = nullptr;
}

}  // namespace
