// The preferences file against images Python's struct packs, the window
// places against the screens, the cursor and the string helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Python.h"
#include "TestEntry.h"
#include "carbonlite/DateTime.h"
#include "carbonlite/Quickdraw.h"
#include "carbonlite/Resources.h"
#include "fontlink/Helpers.h"
#include "fontlink/Preferences.h"

namespace {

using fontlink::test::Python;
using fontlink::WindowLoc;

// The record's fields in file order, as Python packs them.
struct Fields {
  // The initial values are the program's own defaults, so Pack(Fields{}) is the file expected
  // whenever the defaults are written.
  int version = 4, fresh = 0, enabled = 1, eps = 1, dup = 1;
  int closeDoc = 0, closeQuit = 1;
  // Four windows of left, top, width and height, in the order duplicates, status, missing,
  // preferences.
  int locs[16] = {50, 50, 0, 0, 50, 50, 0, 0, 50, 50, 0, 0, 50, 50, 0, 0};
  int fontSync = 1;
};

std::vector<uint8_t> Pack(const Fields& f) {
  std::string args = std::to_string(f.version) + "," + std::to_string(f.fresh) + "," + std::to_string(f.enabled) +
                     "," + std::to_string(f.eps) + "," + std::to_string(f.dup) + "," + std::to_string(f.closeDoc) +
                     "," + std::to_string(f.closeQuit);
  for (int v : f.locs) args += "," + std::to_string(v);
  args += "," + std::to_string(f.fontSync);
  // ">" gives big-endian fields without padding: 5 * 4 + 2 * 2 + 16 * 4 + 4 = 92 bytes of fields,
  // then 196 zero bytes, 288 in all. Arguments must be joined in exactly this order.
  return Python("struct.pack(\">5i2h16ii196x\"," + args + ")");
}

class Preferences : public fontlink::test::LinkedTest {
 protected:
  std::string Folder() { return disk() + "/System Folder/Preferences/Trunkelo Link"; }
  std::string File() { return Folder() + "/Trunkelo Link Prefs"; }
  void Write(const std::vector<uint8_t>& b) {
    // An output stream can't create missing directories, so the folder comes first.
    std::filesystem::create_directories(Folder());
    std::ofstream(File(), std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // A missing file reads as an empty vector, which no packed image equals.
  std::vector<uint8_t> Read() {
    std::ifstream in(File(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(Preferences, OlderVersionsAreUpgradedAndWritten) {
  for (int version : {1, 2}) {
    SCOPED_TRACE(version);
    Fields old;
    old.version = version;
    // These fields are set to the opposite of their defaults, so a value kept from the old file
    // can't be mistaken for a default.
    old.enabled = 0;
    old.dup = 0;
    old.closeDoc = 1;
    old.closeQuit = 0;
    old.fontSync = 0;
    const int locs[16] = {300, 200, 400, 300, 10, 20, 30, 40, 500, 600, 70, 80, -5, -6, 90, 100};
    std::copy(std::begin(locs), std::end(locs), old.locs);
    Write(Pack(old));
    ASSERT_EQ(PreferencesStartup(), 0);
    Fields now = old;
    now.version = 4;
    // The old file's 0 isn't kept: both old versions come out with FontSync on.
    now.fontSync = 1;
    // Version 1 loses its window positions but not the sizes, so 300, 200, 400, 300 becomes 50,
    // 50, 400, 300. Version 2 keeps all four numbers, even the negative ones.
    if (version == 1)
      for (int i = 0; i < 16; i += 4) now.locs[i] = now.locs[i + 1] = 50;
    EXPECT_EQ(Read(), Pack(now));
    EXPECT_EQ(GetPreference_enabled(), 0);
    EXPECT_EQ(GetPreference_checkForDuplicates(), 0);
    EXPECT_EQ(GetPreference_closeFontsOnDoc(), 1);
    EXPECT_EQ(GetPreference_closeFontsOnQuit(), 0);
    EXPECT_EQ(GetPreference_fontSync(), 1);
    EXPECT_EQ(fontlink::gPrefs->version, 4);
  }
}

TEST_F(Preferences, AFileOfTheCurrentVersionIsUsedAsRead) {
  Fields f;
  f.fresh = 1;
  f.eps = 0;
  f.locs[0] = 700;
  Write(Pack(f));
  ASSERT_EQ(PreferencesStartup(), 0);
  // Cleared in memory only; the file still has the 1 it was written with.
  EXPECT_EQ(fontlink::gPrefs->fresh, 0);
  EXPECT_EQ(GetPreference_epsSupport(), 0);
  EXPECT_EQ(fontlink::gPrefs->dupWindowLoc.left, 700);
  EXPECT_EQ(Read(), Pack(f));  // not written
}

TEST_F(Preferences, UnreadableFilesAreReplacedByTheDefaults) {
  struct Row {
    const char* name;
    std::vector<uint8_t> bytes;
    bool folder;  // the folder exists
  };
  Fields v3, v5, v0;
  v3.version = 3;
  v5.version = 5;
  v0.version = 0;
  // The defaults have 1 here, so reading 1 below shows that nothing was taken from these files.
  v3.enabled = v5.enabled = v0.enabled = 0;
  std::vector<uint8_t> shortFile = Pack(Fields{});
  // One byte less than the full 288.
  shortFile.resize(287);
  const Row rows[] = {{"version 3", Pack(v3), true}, {"version 5", Pack(v5), true}, {"version 0", Pack(v0), true},
                      {"short", shortFile, true},    {"no file", {}, true},         {"no folder", {}, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row starts without a folder, so the file written for the row before can't be read by
    // mistake.
    std::filesystem::remove_all(Folder());
    // Empty bytes stand for no file at all; Write makes the folder itself when there is one to
    // write.
    if (!r.bytes.empty()) Write(r.bytes);
    if (r.folder) std::filesystem::create_directories(Folder());
    PreferencesStartup();
    EXPECT_EQ(Read(), Pack(Fields{}));
    EXPECT_EQ(GetPreference_enabled(), 1);
    FSSpec spec;
    ASSERT_EQ(GetPrefsSpecWithCreate(0, &spec), 0);
    if (!r.bytes.empty()) continue;  // a file the test wrote has no Finder information
    FInfo info;
    ASSERT_EQ(FSpGetFInfo(&spec, &info), 0);
    EXPECT_EQ(info.fdCreator, FourCC("T9AD"));
    EXPECT_EQ(info.fdType, FourCC("pref"));
  }
}

TEST_F(Preferences, EverySetterWritesTheFileAtOnce) {
  EXPECT_EQ(PreferencesStartup(), eofErr);  // the new file is empty: the defaults are written
  // Carries over from row to row. After each setter the file must hold that change and every
  // earlier one, so a setter that wrote defaults or stale values for other fields would fail.
  Fields f;
  const WindowLoc loc{120, 130, 140, 150};
  struct Row {
    const char* name;
    std::function<OSErr()> set;
    std::function<void(Fields&)> expect;
  } rows[] = {
      {"enabled", [] { return SetPreference_enabled(0); }, [](Fields& x) { x.enabled = 0; }},
      {"eps", [] { return SetPreference_epsSupport(0); }, [](Fields& x) { x.eps = 0; }},
      {"duplicates", [] { return SetPreference_checkForDuplicates(0); }, [](Fields& x) { x.dup = 0; }},
      {"close on doc", [] { return SetPreference_closeFontsOnDoc(1); }, [](Fields& x) { x.closeDoc = 1; }},
      {"close on quit", [] { return SetPreference_closeFontsOnQuit(0); }, [](Fields& x) { x.closeQuit = 0; }},
      {"FontSync", [] { return SetPreference_fontSync(0); }, [](Fields& x) { x.fontSync = 0; }},
      {"dup", [&] { return SetPreference_dupWindowLoc(&loc); },
       [](Fields& x) { x.locs[0] = 120, x.locs[1] = 130, x.locs[2] = 140, x.locs[3] = 150; }},
      {"status", [&] { return SetPreference_statusWindowLoc(&loc); },
       [](Fields& x) { x.locs[4] = 120, x.locs[5] = 130, x.locs[6] = 140, x.locs[7] = 150; }},
      {"missing", [&] { return SetPreference_missingWindowLoc(&loc); },
       [](Fields& x) { x.locs[8] = 120, x.locs[9] = 130, x.locs[10] = 140, x.locs[11] = 150; }},
      {"pref", [&] { return SetPreference_prefWindowLoc(&loc); },
       [](Fields& x) { x.locs[12] = 120, x.locs[13] = 130, x.locs[14] = 140, x.locs[15] = 150; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.set(), 0);
    r.expect(f);
    EXPECT_EQ(Read(), Pack(f));
  }
  // No temporary file is left beside it.
  for (const auto& e : std::filesystem::directory_iterator(Folder()))
    if (e.path().filename().string()[0] != '.') {
      // Entries whose names begin with a dot are passed over; any other entry must be the
      // preferences file itself.
      EXPECT_EQ(e.path().string(), File());
    }
  WindowLoc got;
  EXPECT_TRUE(GetPreference_missingWindowLoc(&got));
  EXPECT_EQ(got.left, 120);
  EXPECT_EQ(got.height, 150);
}

TEST_F(Preferences, WindowPlacesMustLieWhollyOnTheScreens) {
  // A Rect is top, left, bottom, right: 800 wide and 600 high, starting where the main screen ends
  // at 1024.
  const Rect second{0, 1024, 600, 1824};  // to the right of the main screen, shorter
  cl::test::SetSecondScreen(&second);
  // A window may be covered by two screens together: 900 to 1200 crosses the edge at 1024 and
  // passes. From 1700, a width of 200 reaches 1900, past the right edge at 1824.
  struct Row {
    WindowLoc loc;
    bool on;
  } rows[] = {
      {{100, 100, 300, 200}, true},
      {{100, 600, 300, 200}, false},   // reaches below the main screen
      {{900, 100, 300, 200}, true},    // across both screens
      {{900, 500, 300, 200}, false},   // below the second screen's bottom
      {{1700, 100, 200, 100}, false},  // past the second screen's right
      {{100, 10, 300, 200}, false},    // under the menu bar
      {{50, 50, 0, 0}, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.loc.left << "," << r.loc.top);
    // A copy, because the call overwrites the place it rejects. Only left and top go back to 50;
    // the size is kept.
    WindowLoc l = r.loc;
    EXPECT_EQ(ValidateWindowLoc(&l), r.on ? 1 : 0);
    EXPECT_EQ(l.left, r.on ? r.loc.left : 50);
    EXPECT_EQ(l.top, r.on ? r.loc.top : 50);
    EXPECT_EQ(l.width, r.loc.width);
    EXPECT_EQ(l.height, r.loc.height);
  }
  cl::test::SetSecondScreen(nullptr);
  // The place that passed across both screens fails once the second one is gone.
  WindowLoc l{900, 100, 300, 200};
  EXPECT_FALSE(ValidateWindowLoc(&l));
}

TEST_F(Preferences, TheCursorSpinsEveryThreeTicks) {
  InitCursors();
  // A CURS resource is 68 bytes: 32 of image, 32 of mask and 4 of hot spot, the same layout as the
  // Cursor compared with it. A missing resource gives an empty string, which then fails the
  // comparison.
  auto frame = [](int16_t id) {
    Handle h = GetResource(FourCC("CURS"), id);
    return h ? std::string(*h, 68) : std::string();
  };
  auto current = [] { return std::string(reinterpret_cast<const char*>(&cl::test::CurrentCursor()), 68); };
  const int sets = cl::test::CursorSets();
  FastCursor();
  EXPECT_EQ(current(), frame(9951));
  FastCursor();  // within three ticks: no step
  EXPECT_EQ(cl::test::CursorSets(), sets + 1);
  // The frames run from 9950 to 9953 and wrap around; the first call already showed 9951.
  const int16_t order[] = {9952, 9953, 9950, 9951};
  for (int16_t id : order) {
    // A tick is a sixtieth of a second, so three are 50000 microseconds, and one more puts the
    // clock just past them.
    cl::test::Advance(3 * 1000000 / 60 + 1);
    FastCursor();
    EXPECT_EQ(current(), frame(id));
  }
  fontlink::gNoSpin = 1;
  cl::test::Advance(1000000);
  FastCursor();
  // One set from the first call and four from the loop. The last call adds none, although a full
  // second has gone by.
  EXPECT_EQ(cl::test::CursorSets(), sets + 5);
}

std::string S(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
// The length must fit in one byte, so s may have at most 255 characters; a longer one would wrap
// the length.
void P(unsigned char* out, const std::string& s) {
  out[0] = uint8_t(s.size());
  std::copy(s.begin(), s.end(), out + 1);
}

TEST_F(Preferences, PlaceholdersAndStrings) {
  // Each marker with the given letter is replaced, while other letters and a lone "^" at the end
  // stay. In the last row 250 characters and seven digits would make 257, so the number is cut to
  // "12345" to end at 255.
  struct Row {
    std::string item;
    int32_t number;
    char c;
    std::string want;
  } rows[] = {
      {"Font ^t is missing.", 12, 't', "Font 12 is missing."},
      {"Keep ^x here.", 12, 't', "Keep ^x here."},
      {"^t of ^t", -7, 't', "-7 of -7"},
      {"ends ^", 3, 't', "ends ^"},
      {std::string(250, 'a') + "^t", 1234567, 't', std::string(250, 'a') + "12345"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.item);
    Str255 s;
    P(s, r.item);
    StuffLong(r.number, s, r.c);
    EXPECT_EQ(S(s), r.want);
  }
  Str255 a, b, c;
  P(a, std::string(200, 'x'));
  P(b, std::string(100, 'y') + std::string(100, 'z'));
  // Appends b and drops what goes past 255: 200 of a leave room for 55 of b.
  PStringCat(a, b);
  EXPECT_EQ(S(a), std::string(200, 'x') + std::string(55, 'y'));
  P(a, std::string(200, 'x'));
  // Puts b in front. Again b is what gets cut, to 55 characters, and a is kept whole.
  PStringInsert(a, b);
  EXPECT_EQ(S(a), std::string(55, 'y') + std::string(200, 'x'));
  PStringCpy(c, b);
  EXPECT_EQ(S(c), S(b));
  Str255 text;
  P(text, "<name>");
  P(c, "^n and ^n");
  StuffText(text, c, 'n');
  EXPECT_EQ(S(c), "<name> and <name>");
}

TEST_F(Preferences, AFoldersOwnDirectoryId) {
  std::filesystem::create_directories(disk() + "/Library/Fonts");
  std::ofstream(disk() + "/Library/Fonts/Body") << "x";
  FSSpec library, fonts, body;
  ASSERT_EQ(cl::SpecFromPosix(disk() + "/Library", &library), 0);
  ASSERT_EQ(cl::SpecFromPosix(disk() + "/Library/Fonts/Body", &body), 0);
  // Despite the variable's name, this is a spec of the Library folder, given by its parent's id
  // and its own name.
  ASSERT_EQ(FSMakeFSSpec(library.vRefNum, library.parID, library.name, &fonts), 0);
  // Turns the spec from "name inside parent" into the folder's own id, kept in parID with the name
  // emptied. That id can then serve as the parent in the next lookup.
  ASSERT_EQ(FSpGetDirID(&fonts), 0);
  EXPECT_EQ(fonts.name[0], 0);
  FSSpec inside;
  ASSERT_EQ(FSMakeFSSpec(fonts.vRefNum, fonts.parID, reinterpret_cast<const unsigned char*>("\005Fonts"), &inside), 0);
  ASSERT_EQ(FSpGetDirID(&inside), 0);
  // The file's parent id comes from a separate lookup, so it confirms the id found by walking down
  // from Library.
  EXPECT_EQ(inside.parID, body.parID);
  FSSpec same = inside;
  EXPECT_EQ(FSpGetDirID(&same), 0);  // an empty name: nothing
  EXPECT_EQ(same.parID, inside.parID);
  // Body is a file, which has no directory id to give.
  EXPECT_EQ(FSpGetDirID(&body), dirNFErr);
}

}  // namespace
