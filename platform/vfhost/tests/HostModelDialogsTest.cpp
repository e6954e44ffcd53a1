// The host model: dialog texts, lists, line records, alerts, settings and files.
#include "HostModelKit.h"

namespace vfhost {
namespace hostmodel {

TEST_F(HostModel, DialogTextParameters) {
  struct Row {
    const char* text;
    int32_t size;
    int16_t parameter;
    const char* replacement;
    const char* result;
  } rows[] = {{"Apply to ^0 styles", 256, 0, "paragraph", "Apply to paragraph styles"},
              {"^0 and ^0", 256, 0, "x", "x and x"},
              {"^1 only", 256, 0, "x", "^1 only"},
              {"ends ^0", 8, 0, "paragraph", "ends pa"}};
  for (const Row& r : rows) {
    std::vector<uint8_t> t = P(r.text), rep = P(r.replacement);
    t.resize(256);
    ASSERT_EQ(ad::adnumstr_3783(t.data(), r.size, r.parameter, rep.data()), 0);
    EXPECT_EQ(cl::PView(t.data()), r.result);
  }
}

// Lines appended to a text handle: "^0" takes the value, lines are joined
// by a return and the text is cut to the handle's size.
TEST_F(HostModel, LinesAppendedToATextHandle) {
  Handle text = NewHandleClear(16);
  std::vector<uint8_t> format = P("CMM: ^0"), value = P("appl"), plain = P("no value");
  ASSERT_EQ(ad::adnumstr_1090(text, format.data(), value.data()), 0);
  EXPECT_STREQ(*text, "CMM: appl");
  ASSERT_EQ(ad::adnumstr_1090(text, plain.data(), value.data()), 0);
  EXPECT_EQ(std::string(*text), std::string("CMM: appl\rno va"));
  EXPECT_EQ(ad::adnumstr_1090(nullptr, format.data(), value.data()), paramErr);
  EXPECT_EQ(ad::adnumstr_1090(text, nullptr, value.data()), paramErr);
  DisposeHandle(text);
}

// Columns, cells, several lines selected, a progress bar and an edit field
// set from a handle.
TEST_F(HostModel, ColumnListsProgressBarsAndHandleText) {
  Dialog d;
  d.items.resize(3);
  d.items[2].editField = true;
  dialogs().pushCurrent(&d);
  ASSERT_EQ(ad::adfdctllst_2203(1, 0x80010405u), 0);
  EXPECT_EQ(ad::adfdctllst_2244(1), paramErr);  // no columns yet
  ASSERT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 7, -1, 0, 0), 0);
  ASSERT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 8, -1, 0, 0), 0);
  ASSERT_EQ(ad::adfdctllst_2244(1), 0);
  EXPECT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 9, -1, 0, 0), paramErr);  // finished
  std::vector<uint8_t> a = P("a"), b = P("b");
  int32_t line = -1;
  for (int k = 0; k < 3; ++k) ASSERT_EQ(ad::adfdctllst_2212(1, -3, &line), 0);
  ASSERT_EQ(ad::adfdctllst_2249(1, 2, 1, a.data()), 0);
  EXPECT_EQ(ad::adfdctllst_2249(1, 3, 0, a.data()), paramErr);
  EXPECT_EQ(ad::adfdctllst_2249(1, 0, 2, a.data()), paramErr);
  ASSERT_EQ(ad::adfdctllst_2212(1, -2, &line), 0);  // a line before: the cells move down
  ASSERT_EQ(ad::adfdctllst_2249(1, 0, 0, b.data()), 0);
  EXPECT_EQ(d.items[0].cells.at(3).at(1), "a");
  EXPECT_EQ(d.items[0].cells.at(0).at(0), "b");
  EXPECT_EQ(ad::adfdctllst_4943(1, 1, 1, 0), 0);
  EXPECT_EQ(ad::adfdctllst_4943(1, 2, 1, 0), paramErr);
  // The selection walks in line order; deleting a line takes it out.
  d.items[0].selection = {3, 1};
  std::vector<int32_t> walked;
  for (int32_t at = -1; ad::adfdctllst_2229(1, at, &at) == 0 && at >= 0;) walked.push_back(at);
  EXPECT_EQ(walked, (std::vector<int32_t>{1, 3}));
  ASSERT_EQ(ad::adfdctllst_2215(1, 1), 0);
  EXPECT_EQ(d.items[0].selection, (std::vector<int32_t>{2}));
  // A progress bar takes values up to its maximum.
  EXPECT_EQ(ad::adfdctlpbr_2258(2, 1, 0), paramErr);  // not a bar yet
  ASSERT_EQ(ad::adfdctlpbr_2257(2, 2, 0), 0);
  EXPECT_EQ(ad::adfdctlpbr_2258(2, 10, 4), 0);
  EXPECT_EQ(ad::adfdctlpbr_2258(2, 10, 11), paramErr);
  EXPECT_EQ(d.items[1].pbSettings, (std::vector<std::pair<int32_t, int32_t>>{{10, 4}}));
  Handle text = NewHandleClear(8);
  std::memcpy(*text, "one\rtwo", 7);
  EXPECT_EQ(ad::adfdctledt_2174(3, text), 0);
  EXPECT_EQ(d.items[2].text, "one\rtwo");
  EXPECT_EQ(ad::adfdctledt_2174(1, text), paramErr);  // not an edit field
  DisposeHandle(text);
  dialogs().popCurrent();
}

TEST_F(HostModel, LineRecordsKeepTheirTextLines) {
  ADWord record = 0;
  ASSERT_EQ(ad::adxmetalist_2444(&record), 0);
  std::vector<uint8_t> one = P("1.     <!ELEMENT a EMPTY>"), two = P("");
  ASSERT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0x80, 0, one.data()), 0);
  ASSERT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0x81, 0, two.data()), 0);
  const LineRecord& r = dialogs().records.at(record - 1);
  ASSERT_EQ(r.texts.size(), 2u);
  EXPECT_EQ(r.texts[0].text, "1.     <!ELEMENT a EMPTY>");
  EXPECT_EQ(r.texts[0].attributes, 0x80);
  EXPECT_EQ(r.texts[1].text, "");
  EXPECT_EQ(r.texts[1].attributes, 0x81);
  // No record, another key or no text: refused, nothing kept.
  EXPECT_EQ(ad::adxmetalist_2470(0, 0x30000000u, 0, 0x80, 0, one.data()), paramErr);
  EXPECT_EQ(ad::adxmetalist_2470(record + 1, 0x30000000u, 0, 0x80, 0, one.data()), paramErr);
  EXPECT_EQ(ad::adxmetalist_2470(record, 0x40000000u, 0, 0x80, 0, one.data()), paramErr);
  EXPECT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0x80, 0, nullptr), paramErr);
  EXPECT_EQ(dialogs().records.at(record - 1).texts.size(), 2u);
}

TEST_F(HostModel, LineRecordTextsReadBackAndShownInTextItems) {
  ADWord record = 0;
  ASSERT_EQ(ad::adxmetalist_2444(&record), 0);
  std::vector<uint8_t> one = P("Custom Template.xmt"), two = P("second");
  ASSERT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0, 0, one.data()), 0);
  ASSERT_EQ(ad::adxmetalist_2470(record, 0x30000000u, 0, 0, 0, two.data()), 0);
  uint8_t text[256] = {0};
  struct Row {
    int32_t index, max;
    int32_t result;
    const char* text;
  } rows[] = {{0, 255, 0, "Custom Template.xmt"}, {1, 255, 0, "second"}, {0, 6, 0, "Custom"},
              {2, 255, paramErr, ""}, {-1, 255, paramErr, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    text[0] = 0;
    EXPECT_EQ(ad::adxmetalist_2477(record, 0x30000000u, r.index, text, r.max), r.result);
    EXPECT_EQ(cl::PView(text), r.text);
  }
  EXPECT_EQ(ad::adxmetalist_2477(record + 1, 0x30000000u, 0, text, 255), paramErr);
  // A text item shows a record's first line, or a number.
  Dialog d;
  d.items.resize(2);
  d.items[1].enabled = false;
  dialogs().pushCurrent(&d);
  EXPECT_EQ(ad::adfdctltxt_2337(1, record), 0);
  EXPECT_EQ(d.items[0].text, "Custom Template.xmt");
  EXPECT_EQ(ad::adfdctltxt_2337(1, record + 1), paramErr);
  EXPECT_EQ(ad::adfdctltxt_2330(1, -42), 0);
  EXPECT_EQ(d.items[0].text, "-42");
  int32_t state = -1;
  EXPECT_EQ(ad::adfdcore_2093(1, 0, &state), 0);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(ad::adfdcore_2093(2, 0, &state), 0);
  EXPECT_EQ(state, 0);  // disabled
  EXPECT_EQ(ad::adfdcore_2093(3, 0, &state), paramErr);
  dialogs().popCurrent();
}

// A list's columns keep their widths and its cells follow its lines (column
// 0 is the line's text).
TEST_F(HostModel, ListColumnsKeepTheirWidthsAndCellsFollowTheLines) {
  Dialog d;
  d.items.resize(2);
  d.items[0].list = true;
  dialogs().pushCurrent(&d);
  int32_t line = -1;
  ASSERT_EQ(ad::adfdctllst_2212(1, -3, &line), 0);
  ASSERT_EQ(ad::adfdctllst_2212(1, -3, &line), 0);
  EXPECT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 0, 260, 0, 0), 0);
  EXPECT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 0, 40, 0, 0), 0);
  EXPECT_EQ(ad::adfdctllst_2244(1), 0);
  EXPECT_EQ(d.items[0].columnWidths, (std::vector<int32_t>{260, 40}));
  EXPECT_EQ(ad::adfdctllst_2249(1, 1, 1, reinterpret_cast<const uint8_t*>("\0023 ")), 0);
  EXPECT_EQ(ad::adfdctllst_2249(1, 1, 0, reinterpret_cast<const uint8_t*>("\001b")), 0);
  EXPECT_EQ(ad::adfdctllst_2249(1, 2, 0, reinterpret_cast<const uint8_t*>("\001c")), paramErr);
  EXPECT_EQ(ad::adfdctllst_2249(2, 0, 0, reinterpret_cast<const uint8_t*>("\001c")), paramErr);  // not a list
  ASSERT_EQ(ad::adfdctllst_2212(1, -2, &line), 0);  // a new first line moves the cells down
  ASSERT_EQ(d.items[0].cells.size(), 3u);
  EXPECT_EQ(d.items[0].cells[2], (std::vector<std::string>{"b", "3 "}));
  EXPECT_EQ(d.items[0].lineTexts[2], "b");
  ASSERT_EQ(ad::adfdctllst_2215(1, 0), 0);
  EXPECT_EQ(d.items[0].cells[1], (std::vector<std::string>{"b", "3 "}));
  dialogs().popCurrent();
}

// Alerts answer from the test's script with the parameter texts of the
// moment; one without an answer fails the test. Problems wait for the
// report until 107 with 0 clears them; messages are copies.
TEST_F(HostModel, AlertsProblemsAndMessages) {
  std::vector<uint8_t> missing = P("Missing"), font = P("Helvetica"), empty = P("");
  ParamText(missing.data(), font.data(), empty.data(), empty.data());
  host().alertAnswers() = {2, 1};
  EXPECT_EQ(ad::aderror_624(2, 25500, nullptr), 2);
  ParamText(nullptr, empty.data(), nullptr, font.data());  // ^0 and ^2 stay
  int marker = 0;
  EXPECT_EQ(ad::aderror_624(1, 512, &marker), 1);
  EXPECT_NONFATAL_FAILURE(ad::aderror_624(0, 513, nullptr), "alert 513 (kind 0, ^0 \"Missing\", ^1 \"\") has no scripted answer");
  ASSERT_EQ(host().alerts().size(), 3u);
  const Alert& a = host().alerts()[0];
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.id, 25500);
  EXPECT_FALSE(a.filtered);
  EXPECT_EQ(a.texts, (std::array<std::string, 4>{"Missing", "Helvetica", "", ""}));
  EXPECT_EQ(a.answer, 2);
  EXPECT_TRUE(host().alerts()[1].filtered);
  EXPECT_EQ(host().alerts()[1].texts, (std::array<std::string, 4>{"Missing", "", "", "Helvetica"}));
  EXPECT_EQ(host().alerts()[2].answer, 1);

  ASSERT_EQ(ad::aderror_626(107, 0, 12 * 65536 + 527, nullptr, nullptr), 0);
  ASSERT_EQ(ad::aderror_626(1000, 0, 0, font.data(), missing.data()), 0);
  ASSERT_EQ(ad::aderror_626(107, 0, -65008, nullptr, nullptr), 0);
  EXPECT_EQ(host().problemReports(), (std::vector<ProblemReport>{{107, 12 * 65536 + 527, "", ""},
                                                                 {1000, 0, "Helvetica", "Missing"},
                                                                 {107, -65008, "", ""}}));
  ASSERT_EQ(ad::aderror_626(107, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(host().problemReports(), (std::vector<ProblemReport>{{1000, 0, "Helvetica", "Missing"}}));

  // A block released after registering, and one the plug-in keeps in static
  // storage: both texts were copied.
  Ptr block = NewPtr(256);
  std::memcpy(block, "\x0B" "first block", 12);
  static uint8_t kept[] = "\x04kept";
  const int16_t n1 = ad::aderror_641(reinterpret_cast<uint8_t*>(block));
  DisposePtr(block);
  const int16_t n2 = ad::aderror_641(kept);
  EXPECT_NE(n1, n2);
  EXPECT_EQ(ad::aderror_637(n1), 0);
  EXPECT_EQ(ad::aderror_637(n2), 0);
  EXPECT_EQ(ad::aderror_637(-43), 0);
  EXPECT_EQ(host().errorReports(), (std::vector<ErrorReport>{{n1, "first block"}, {n2, "kept"}, {-43, ""}}));
}

// The host's settings and the requests the model records; a plug-in alone
// finds itself at its 2516 reference, after the host's entry.
TEST_F(HostModel, SettingsRequestsAndThePlugInList) {
  adpluginentry* list = nullptr;
  ASSERT_EQ(ad::adaddendix_2537(&list), 0);
  EXPECT_EQ(cl::PView(list[0].name), "VarloFolian");
  EXPECT_EQ(cl::PView(list[ad::adaddendix_2516(FourCC("LINK"))].name), "linked");
  EXPECT_EQ(list[2].name, nullptr);

  uint8_t h = 0, v = 0;
  ASSERT_EQ(ad::adprefs_1196(&h, &v), 0);
  EXPECT_EQ(h, 4);  // points, until the test sets another unit
  EXPECT_EQ(v, 4);
  layout_->units[1] = 2;
  ASSERT_EQ(ad::adprefs_1196(&h, &v), 0);
  EXPECT_EQ(v, 2);
  Fixed p = 0;
  ASSERT_EQ(ad::adprefs_1208(&p), 0);
  EXPECT_EQ(72 * (2 * 65536 - p) / 65536, 72);  // points per inch

  EXPECT_EQ(ad::admenu_1031(-1), 0);
  EXPECT_EQ(ad::admenu_1032(layout_->number), 0);
  EXPECT_EQ(ad::admenu_1032(-1), 0);
  EXPECT_EQ(model().colourMenuRebuilds, std::vector<int32_t>{-1});
  EXPECT_EQ(model().styleMenuRebuilds, (std::vector<int32_t>{layout_->number, -1}));

  const int16_t format = 3;
  Handle f = nullptr;
  PtrToHand(&format, &f, 2);
  EXPECT_EQ(ad::adfilter_738(f, 2, text_->ref), 0);
  EXPECT_EQ(ad::adfilter_738(f, 3, text_->ref), paramErr);
  EXPECT_EQ(ad::adfilter_738(nullptr, 1, text_->ref), paramErr);
  DisposeHandle(f);
  EXPECT_EQ(model().filterExports, (std::vector<FilterExport>{{3, 2, text_->ref}}));

  model().makeCurrent(nullptr);
  h = 9;
  EXPECT_EQ(ad::adprefs_1196(&h, &v), paramErr);
  EXPECT_EQ(h, 9);
}

// Files as the filters reach them: where an open file lies, its full path
// and specification, and its catalogue information.
TEST_F(HostModel, FilesByReferenceNameAndPath) {
  std::vector<uint8_t> path = P("VFDisk:Documents:Chapter 1.doc");
  FSSpec spec;
  ASSERT_EQ(FSMakeFSSpec(0, 0, path.data(), &spec), fnfErr);
  ASSERT_EQ(FSpCreate(&spec, FourCC("MSWD"), FourCC("W8BN"), 0), 0);
  int16_t data = 0, fork = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &data), 0);
  ASSERT_EQ(FSpOpenRF(&spec, fsRdWrPerm, &fork), 0);
  for (int16_t ref : {data, fork}) {
    int16_t volume = 0;
    int32_t folder = 0;
    uint8_t name[64] = {};
    ASSERT_EQ(ad::adfile_4050(ref, &volume, &folder, name), 0);
    EXPECT_EQ(volume, spec.vRefNum);
    EXPECT_EQ(folder, spec.parID);
    EXPECT_EQ(cl::PView(name), "Chapter 1.doc");
  }
  FSClose(fork);
  int16_t volume = 0;
  int32_t folder = 0;
  uint8_t name[64];
  EXPECT_EQ(ad::adfile_4050(999, &volume, &folder, name), rfNumErr);

  uint8_t full[256] = {};
  ASSERT_EQ(ad::adfile_4049(full, spec.vRefNum, spec.parID, spec.name, 1), 0);
  EXPECT_EQ(cl::PView(full), "VFDisk:Documents:Chapter 1.doc");
  FSSpec made{};
  ASSERT_EQ(ad::adfile_4049(&made, spec.vRefNum, spec.parID, spec.name, 0), 0);
  EXPECT_EQ(made.vRefNum, spec.vRefNum);
  EXPECT_EQ(made.parID, spec.parID);
  EXPECT_EQ(cl::PView(made.name), "Chapter 1.doc");

  CInfoPBRec info;
  ASSERT_EQ(ad::adfile_648(spec.vRefNum, spec.parID, spec.name, 0, 0, &info, 0), 0);
  EXPECT_EQ(info.hFileInfo.ioFlFndrInfo.fdType, FourCC("W8BN"));
  EXPECT_EQ(info.hFileInfo.ioFlFndrInfo.fdCreator, FourCC("MSWD"));
  EXPECT_EQ(info.hFileInfo.ioFlParID, spec.parID);
  EXPECT_NE(info.hFileInfo.ioFlMdDat, 0u);
  std::vector<uint8_t> missing = P("Chapter 2.doc");
  EXPECT_EQ(ad::adfile_648(spec.vRefNum, spec.parID, missing.data(), 0, 0, &info, 0), fnfErr);
  EXPECT_EQ(ad::adfile_4049(full, spec.vRefNum, spec.parID, missing.data(), 1), fnfErr);
  FSClose(data);

  // A path longer than a length byte holds is refused, not cut.
  int32_t dir = spec.parID;
  for (char c : {'a', 'b', 'c', 'd'}) {
    std::vector<uint8_t> sub = P(std::string(63, c));
    ASSERT_EQ(DirCreate(spec.vRefNum, dir, sub.data(), &dir), 0);
  }
  ASSERT_EQ(FSMakeFSSpec(spec.vRefNum, dir, P("x").data(), &made), fnfErr);
  ASSERT_EQ(FSpCreate(&made, FourCC("MSWD"), FourCC("W8BN"), 0), 0);
  full[0] = 0;
  EXPECT_EQ(ad::adfile_4049(full, made.vRefNum, made.parID, made.name, 1), pathTooLongErr);
  EXPECT_EQ(full[0], 0);
}

// The host's resource file is the first one opened: a plug-in's file sits
// above it, so the chain from the plug-in's reaches the host's, and not the
// other way round.
TEST_F(HostModel, TheHostsResourcesSitAtTheBottomOfTheChain) {
  LoadOptions o;
  o.resourceFile = host().root + "/Addendix/prbmain.adx/Contents/Resources/prbmain.rsrc";
  link("withresources", nullptr, o);
  int16_t plugin = host().plugin("withresources")->resFile;
  ASSERT_GT(plugin, 0);
  ASSERT_NE(plugin, host().resFile);
  int16_t cur = CurResFile();
  UseResFile(plugin);
  Handle names = GetResource(FourCC("STR#"), 7000);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(HomeResFile(names), host().resFile);
  Str255 item;
  GetIndString(item, 7000, 3);
  EXPECT_EQ(cl::PView(item), "Red");
  UseResFile(host().resFile);
  EXPECT_EQ(GetResource(FourCC("STR#"), 128), nullptr);  // the plug-in's lies above
  UseResFile(cur);
  EXPECT_EQ(HostStrings(7000),
            (std::vector<std::string>{"White", "Black", "Red", "Green", "Blue", "Cyan", "Magenta", "Yellow"}));
  std::vector<std::string> languages = HostStrings(499);
  ASSERT_GE(languages.size(), 2u);
  EXPECT_EQ(languages[0], "U.S. English");
}

// A dialog's window moves to a top-left and keeps its size; outside a
// dialog the move is refused.
TEST_F(HostModel, ADialogMovesToATopLeftKeepingItsSize) {
  Dialog d;
  d.rect = Rect{20, 10, 120, 210};
  dialogs().pushCurrent(&d);
  EXPECT_EQ(ad::adfdcore_2117(300, 40), 0);
  EXPECT_EQ(d.rect.left, 300);
  EXPECT_EQ(d.rect.top, 40);
  EXPECT_EQ(d.rect.right, 500);
  EXPECT_EQ(d.rect.bottom, 140);
  dialogs().popCurrent();
  EXPECT_EQ(ad::adfdcore_2117(0, 0), paramErr);
}

// An alert nothing answers, as the program shows it: its static texts with
// the parameters filled in, and its buttons' titles in item order.
TEST_F(HostModel, AnUnansweredAlertIsShownAsTheUserWouldSeeIt) {
  FSSpec spec{};
  cl::SpecFromPosix(disk() + "/Documents/alerts.rsrc", &spec);
  FSpCreateResFile(&spec, FourCC("test"), FourCC("rsrc"), 0);
  const int16_t before = CurResFile(), file = FSpOpenResFile(&spec, fsRdWrPerm);
  ASSERT_GT(file, 0);
  UseResFile(file);
  auto add = [](OSType type, int16_t id, const std::vector<uint8_t>& bytes) {
    Handle h = NewHandle(Size(bytes.size()));
    std::memcpy(*h, bytes.data(), bytes.size());
    AddResource(h, type, id, reinterpret_cast<const uint8_t*>(""));
  };
  add(FourCC("ALRT"), 600, {0, 40, 0, 40, 0, 180, 1, 184, 2, 89});  // rect, then 'DITL' 601
  std::vector<uint8_t> ditl = {0, 3};
  auto item = [&](int16_t kind, const std::string& text) {
    ditl.insert(ditl.end(), {uint8_t(kind >> 8), uint8_t(kind), 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(text.size())});
    ditl.insert(ditl.end(), text.begin(), text.end());
  };
  item(4, "Replace");
  item(4, "Cancel");
  item(8, "The file ^0 exists already. Replace it?");
  add(FourCC("DITL"), 601, ditl);
  std::vector<Host::UnansweredAlert> shown;
  host().onUnansweredAlert = [&](const Host::UnansweredAlert& a) { shown.push_back(a); };
  std::vector<uint8_t> name = P("report.pdf"), empty = P("");
  ParamText(name.data(), empty.data(), empty.data(), empty.data());
  EXPECT_EQ(ad::aderror_624(0, 600, nullptr), 1);
  EXPECT_EQ(ad::aderror_624(0, 700, nullptr), 1);  // no such alert: its first text alone
  host().onUnansweredAlert = nullptr;
  UseResFile(before);
  CloseResFile(file);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].id, 600);
  EXPECT_EQ(shown[0].text, "The file report.pdf exists already. Replace it?");
  EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Replace", "Cancel"}));
  EXPECT_EQ(shown[1].text, "report.pdf");
  EXPECT_TRUE(shown[1].buttons.empty());
}

// Lines added together (adfdctllst 2213) make the list lines added one at a
// time make: texts, cells, marks and the selection move as they would, at
// the start, between lines and at the end; a line out of range adds none.
TEST_F(HostModel, LinesAddedTogetherAsOneAtATime) {
  struct Case {
    int32_t line, count;
  } cases[] = {{-2, 3}, {1, 2}, {3, 1}, {-3, 4}, {0, 0}};
  auto fill = [](Dialog& d) {
    d.items.resize(1);
    d.items[0].list = true;
    dialogs().pushCurrent(&d);
    ASSERT_EQ(ad::adfdctllst_2243(1, 0x80000200u, 0, 40, 0, 0), 0);
    ASSERT_EQ(ad::adfdctllst_2244(1), 0);
    int32_t line = -1;
    for (const char* t : {"\001a", "\001b", "\001c"}) {
      ASSERT_EQ(ad::adfdctllst_2212(1, -3, &line), 0);
      ASSERT_EQ(ad::adfdctllst_2249(1, line, 0, reinterpret_cast<const uint8_t*>(t)), 0);
    }
    const uint8_t word[4] = {1, 2, 3, 4};
    ASSERT_EQ(ad::adfdctllst_2225(1, 1, word, 4), 0);
    ASSERT_EQ(ad::adfdctllst_4947(1, 2, 0, 1, 0), 0);
    ASSERT_EQ(ad::adfdctllst_2232(1, 0, 0), 0);
    ASSERT_EQ(ad::adfdctllst_2224(1, 2), 0);
    d.items[0].selection = {0, 2};
    dialogs().popCurrent();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.line << " x" << c.count);
    Dialog together, single;
    fill(together);
    fill(single);
    dialogs().pushCurrent(&together);
    ASSERT_EQ(ad::adfdctllst_2213(1, c.line, c.count), 0);
    dialogs().popCurrent();
    dialogs().pushCurrent(&single);
    for (int32_t k = 0, at = c.line; k < c.count; ++k) {
      int32_t made = -1;
      ASSERT_EQ(ad::adfdctllst_2212(1, at, &made), 0);
      at = made + 1;
    }
    dialogs().popCurrent();
    const DialogItem &t = together.items[0], &s = single.items[0];
    EXPECT_EQ(t.lines, s.lines);
    EXPECT_EQ(t.lineEnabled, s.lineEnabled);
    EXPECT_EQ(t.lineTexts, s.lineTexts);
    EXPECT_EQ(t.lineData, s.lineData);
    EXPECT_EQ(t.cells, s.cells);
    EXPECT_EQ(t.marks, s.marks);
    EXPECT_EQ(t.selection, s.selection);
    EXPECT_EQ(t.selected, s.selected);
    EXPECT_EQ(t.lines.size(), size_t(3 + c.count));
  }
  Dialog d;
  fill(d);
  dialogs().pushCurrent(&d);
  EXPECT_EQ(ad::adfdctllst_2213(1, 4, 2), paramErr);
  EXPECT_EQ(ad::adfdctllst_2213(1, -1, 2), paramErr);
  EXPECT_EQ(ad::adfdctllst_2213(1, 0, -1), paramErr);
  EXPECT_EQ(d.items[0].lines.size(), 3u);
  dialogs().popCurrent();
}

}  // namespace hostmodel
}  // namespace vfhost
