// The shell: activation, the registration table, the preferences file at
// first and later starts, the menus with their enabling, the registered
// messages and deactivation.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "carbonlite/Files.h"
#include "carbonlite/MacMemory.h"
#include "carbonlite/Menus.h"
#include "carbonlite/Resources.h"
#include "glue/ADSetup.h"
#include "glue/HostFunctions.h"
#include "textfill/Textfill.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::host;

const ResType kPREF = FourCC("PREF"), kPOSP = FourCC("POSP");

std::string P(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }
void ToP(const std::string& s, unsigned char* out) {
  out[0] = uint8_t(s.size());
  s.copy(reinterpret_cast<char*>(out + 1), s.size());
}

FSSpec PrefsSpec() {
  int16_t v = 0;
  int32_t d = 0;
  EXPECT_EQ(FindFolder(kOnSystemDisk, kPreferencesFolderType, true, &v, &d), noErr);
  Str255 name;
  ToP("Textfill Preferences", name);
  FSSpec spec{};
  FSMakeFSSpec(v, d, name, &spec);
  return spec;
}

Handle Block(const std::vector<uint8_t>& bytes) {
  Handle h = NewHandle(Size(bytes.size()));
  std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::vector<uint8_t> Record(int16_t row, int16_t style, const std::string& name) {
  std::vector<uint8_t> b(260, 0);
  b[0] = uint8_t(uint16_t(row) >> 8);
  b[1] = uint8_t(row);
  b[2] = uint8_t(uint16_t(style) >> 8);
  b[3] = uint8_t(style);
  b[4] = uint8_t(name.size());
  name.copy(reinterpret_cast<char*>(&b[5]), name.size());
  return b;
}

const std::vector<uint8_t> kEmptySet(16, 0);

class Shell : public vfhost::HostTest {
 protected:
  vfhost::LoadResult Start() {
    vfhost::LoadOptions o;
    o.hostVersion = 0x06500000u;
    o.resourceFile = TEXTFILL_TEST_RESOURCES;
    o.addHooksFirst = true;  // the private codes come before setup registers them
    return link("textfill", ADActivateCallback, o);
  }
  // A preferences file made before the plug-in starts: a record and sets.
  void MakePrefs(const std::vector<uint8_t>& record, const std::vector<std::string>& sets) {
    const FSSpec spec = PrefsSpec();
    FSpCreateResFile(&spec, FourCC("FLN3"), FourCC("FDTA"), ScriptCode(-1));
    const int16_t previous = CurResFile();
    const int16_t ref = FSpOpenResFile(&spec, fsRdWrPerm);
    ASSERT_NE(ref, -1);
    UseResFile(ref);
    static const unsigned char kEmpty[1] = {0};
    AddResource(Block(record), kPREF, 24000, kEmpty);
    int16_t id = 500;
    for (const std::string& s : sets) {
      Str255 name;
      ToP(s, name);
      AddResource(Block(kEmptySet), kPOSP, id++, name);
    }
    CloseResFile(ref);
    UseResFile(previous);
  }
  // (name -> size) of the 'POSP' resources and the 'PREF' 24000 block of
  // the open preferences file.
  std::map<std::string, Size> Sets() {
    std::map<std::string, Size> out;
    const int16_t previous = CurResFile();
    UseResFile(gPrefsFileID);
    for (int16_t i = 1; i <= Count1Resources(kPOSP); ++i) {
      Handle h = Get1IndResource(kPOSP, i);
      int16_t id = 0;
      ResType t = 0;
      Str255 name;
      GetResInfo(h, &id, &t, name);
      out[P(name)] = GetHandleSize(h);
    }
    UseResFile(previous);
    return out;
  }
  std::vector<int32_t> Registrations(size_t mark) {
    std::vector<int32_t> out;
    const std::string prefix = "rec registerCallback ";
    const auto& e = log().entries();
    for (size_t i = mark; i < e.size(); ++i)
      if (e[i].name.rfind(prefix, 0) == 0) out.push_back(std::stoi(e[i].name.substr(prefix.size())));
    return out;
  }
};

TEST_F(Shell, ActivatesAsJOLVAndRegistersInOrder) {
  const size_t mark = log().mark();
  ASSERT_TRUE(Start().setUp());
  const vfhost::Plugin& p = *host().plugins().back();
  ASSERT_EQ(p.accepts.size(), 1u);
  EXPECT_EQ(p.accepts[0].pluginId, FourCC("jOLV"));
  EXPECT_EQ(p.accepts[0].major, 5);
  EXPECT_EQ(p.accepts[0].version, 0x804E0014u);
  EXPECT_EQ(p.hostCall20, std::vector<int32_t>{200});
  ASSERT_EQ(p.codeRuns.size(), 1u);
  EXPECT_EQ(p.codeRuns[0], std::make_pair(jabberadbasecbcode, 3));
  const int32_t b = jabberadbasecbcode;
  EXPECT_EQ(Registrations(mark), (std::vector<int32_t>{7, 6, 8, 618, 4, 386, b, b + 1, b + 2}));
  EXPECT_NE(editdefchain, 0u);
}

TEST_F(Shell, RefusalsFailTheSteps) {
  faults().refuse.insert(FourCC("jOLV"));
  EXPECT_EQ(Start().activation, ADERR_FAIL);
}

TEST_F(Shell, WithoutHostFunction4510SetupFails) {
  faults().failHostFunction.insert(4510);
  EXPECT_EQ(Start().setup, ADERR_FAIL);
}

// The built-in block names 'POSP' 1 "Office" and 2 "Garden"; "Garden"
// sorts first, so it is chosen though it is the second.
TEST_F(Shell, FirstStartCopiesTheBuiltInSetsAndChoosesTheFirstByName) {
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(gPrefsPermission, 2);
  ASSERT_NE(prefshndl, nullptr);
  EXPECT_EQ(HomeResFile(prefshndl), gPrefsFileID);
  EXPECT_EQ(GetHandleSize(prefshndl), 520);  // the whole built-in block
  const std::map<std::string, Size> sets = Sets();
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_TRUE(sets.count("Office") && sets.count("Garden"));
  const int16_t previous = CurResFile();
  UseResFile(gPrefsFileID);
  int16_t id = 0;
  ResType t = 0;
  Str255 name;
  GetResInfo(Get1Resource(kPOSP, 1), &id, &t, name);
  EXPECT_EQ(P(name), "Office");
  GetResInfo(Get1Resource(kPOSP, 2), &id, &t, name);
  EXPECT_EQ(P(name), "Garden");
  UseResFile(previous);
  const jabberprefs p = ReadJabberPrefs(prefshndl);
  EXPECT_EQ(p.row, 1);
  EXPECT_EQ(p.style, 1);
  EXPECT_EQ(P(p.name), "Garden");
  EXPECT_TRUE(host().errorReports().empty());
}

// A record of row 0 in the preferences file is repaired to the set that
// sorts first by the host's comparison, or stays 0 with an empty name when
// there is none; a chosen record is left as it is. Nothing is copied from
// the built-in sets.
struct RepairCase {
  const char* what;
  std::vector<uint8_t> record;
  std::vector<std::string> sets;
  int16_t row, style;
  const char* name;
};
void PrintTo(const RepairCase& c, std::ostream* os) { *os << c.what; }
class Repair : public Shell, public testing::WithParamInterface<RepairCase> {};

TEST_P(Repair, ChosenRowAtStart) {
  const RepairCase& c = GetParam();
  MakePrefs(c.record, c.sets);
  ASSERT_TRUE(Start().setUp());
  const jabberprefs p = ReadJabberPrefs(prefshndl);
  EXPECT_EQ(p.row, c.row);
  EXPECT_EQ(p.style, c.style);
  EXPECT_EQ(P(p.name), c.name);
  EXPECT_EQ(Sets().size(), c.sets.size());
  EXPECT_EQ(GetHandleSize(prefshndl), 260);
}

INSTANTIATE_TEST_SUITE_P(Shell, Repair,
                         testing::Values(RepairCase{"FirstByName", Record(0, 2, "Gone"), {"Zeta", "Gamma", "Beta"}, 1, 2, "Beta"},
                                         RepairCase{"NoSets", Record(0, 1, "Gone"), {}, 0, 1, ""},
                                         RepairCase{"Chosen", Record(2, 2, "Zeta"), {"Zeta", "Beta"}, 2, 2, "Zeta"}),
                         [](const testing::TestParamInfo<RepairCase>& i) { return std::string(i.param.what); });

// A folder in the file's place: no preferences, the fill item stays
// disabled and deactivation has nothing to write.
TEST_F(Shell, WithoutAPreferencesFileNothingIsChosen) {
  std::filesystem::create_directories(disk() + "/System Folder/Preferences/Textfill Preferences");
  ASSERT_TRUE(Start().setUp());
  EXPECT_EQ(prefshndl, nullptr);
  EXPECT_EQ(gPrefsFileID, -1);
  vfhost::menus().addItems();
  vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
  model().makeCurrent(&l, &model().addTextBox(l, "abc"));
  vfhost::menus().update();
  EXPECT_FALSE(IsMenuItemEnabled(mUtilMenu, MenuItemIndex(vfhost::menus().itemOf(mUtilMenu, utilmitem))));
  EXPECT_TRUE(IsMenuItemEnabled(gEditMenu, MenuItemIndex(vfhost::menus().itemOf(gEditMenu, editmitem))));
}

// Deactivation writes the record back and closes the file.
TEST_F(Shell, DeactivationWritesTheRecord) {
  ASSERT_TRUE(Start().setUp());
  jabberprefs p = ReadJabberPrefs(prefshndl);
  p.style = 2;
  WriteJabberPrefs(prefshndl, p);
  host().quit();
  EXPECT_EQ(gPrefsFileID, -1);
  EXPECT_EQ(prefshndl, nullptr);
  const FSSpec spec = PrefsSpec();
  const int16_t previous = CurResFile();
  const int16_t ref = FSpOpenResFile(&spec, fsRdPerm);
  ASSERT_NE(ref, -1);
  UseResFile(ref);
  Handle h = Get1Resource(kPREF, 24000);
  ASSERT_NE(h, nullptr);
  const jabberprefs back = ReadJabberPrefs(h);
  EXPECT_EQ(back.row, 1);
  EXPECT_EQ(back.style, 2);
  EXPECT_EQ(P(back.name), "Garden");
  EXPECT_EQ(Count1Resources(kPOSP), 2);
  CloseResFile(ref);
  UseResFile(previous);
}

class Menus : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    ASSERT_TRUE(Start().setUp());
    vfhost::menus().addItems();
  }
  bool Enabled(MenuRef m, uint16_t command) {
    vfhost::menus().update();
    return IsMenuItemEnabled(m, MenuItemIndex(vfhost::menus().itemOf(m, command)));
  }
};

// vfhost passes host menu 3 both at byte 8 (the Utilities menu) and at
// byte 60 (read here as the Edit menu).
TEST_F(Menus, ItemsGoIntoTheEditAndUtilitiesMenus) {
  EXPECT_EQ(gEditMenu, vfhost::menus().menu(3));
  EXPECT_EQ(mUtilMenu, vfhost::menus().menu(3));
  EXPECT_EQ(vfhost::menus().text(gEditMenu, editmitem), "Word Sets\xC9");
  EXPECT_EQ(vfhost::menus().text(mUtilMenu, utilmitem), "Fill with Placeholder Text");
}

TEST_F(Menus, FiveMessagesAreRegisteredInOrder) {
  const int16_t ids[5] = {dupnameerrid, earlierverserrid, laterverserrid, badfmterrid, gSetNameErrID};
  const int16_t items[5] = {1, 2, 3, 4, 8};
  for (int i = 0; i < 5; ++i) {
    Str255 text;
    GetTextfillString(22000, items[i], text);
    EXPECT_EQ(host().errorTexts()[ids[i]], P(text)) << items[i];
    if (i) {
      EXPECT_GT(ids[i], ids[i - 1]);
    }
  }
}

// The fill item needs a document, a current text box, the content tool and
// a chosen set; the Edit item is always enabled.
TEST_F(Menus, FillItemEnabling) {
  vfhost::Layout& l = model().newLayout(model().newProject("P"), "L");
  vfhost::Box& text = model().addTextBox(l, "abc");
  vfhost::Box& picture = model().addPictureBox(l);
  struct Case {
    const char* what;
    bool document;
    vfhost::Box* box;
    int16_t tool;
    int16_t row;
    bool enabled;
  };
  static int16_t tool = 1;
  host().override<ad::G_adsystem, 1886>([]() -> int16_t { return tool; });
  const Case cases[] = {
      {"no document", false, nullptr, 1, 1, false}, {"no box", true, nullptr, 1, 1, false},
      {"picture box", true, &picture, 1, 1, false}, {"text box", true, &text, 1, 1, true},
      {"other tool", true, &text, 2, 1, false},     {"no set chosen", true, &text, 1, 0, false},
  };
  for (const Case& c : cases) {
    model().makeCurrent(c.document ? &l : nullptr, c.box);
    tool = c.tool;
    jabberprefs p = ReadJabberPrefs(prefshndl);
    p.row = c.row;
    WriteJabberPrefs(prefshndl, p);
    EXPECT_EQ(Enabled(mUtilMenu, utilmitem), c.enabled) << c.what;
    EXPECT_TRUE(Enabled(gEditMenu, editmitem)) << c.what;
  }
}

}  // namespace
