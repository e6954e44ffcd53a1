#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "carbonlite/OSA.h"
#include "fontoffer/FontOffer.h"
#include "vfhost/Dialogs.h"
#include "vfhost/HostTest.h"
#include "vfhost/Menus.h"
#include "vfhost/MissingFonts.h"

extern "C" int32_t ADActivateCallback(void* record);

namespace {

using vfhost::click;

// Has to match the address string in the default test resources, since the opened page is compared
// with it.
constexpr const char* kAddress = "https://fonts.varlo.example/missing";

class FontOffer : public vfhost::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The desktop's opener is a script that records its arguments.
    const std::string script = disk() + "/opener";
    record_ = disk() + "/opened";
    // Appends one line per argument, so two openings leave two lines and the expected text ends in
    // a newline.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << record_ << "'; done\n";
    ::chmod(script.c_str(), 0755);
    ::setenv("VF_URL_OPENER", script.c_str(), 1);
  }
  vfhost::LoadResult Start(uint32_t version = 0x06500000u, const char* resources = FONTOFFER_TEST_RESOURCES) {
    vfhost::LoadOptions o;
    o.hostVersion = version;
    o.resourceFile = resources;
    o.addHooksFirst = true;  // the private code is reserved before setup registers on it
    return link("fontoffer", ADActivateCallback, o);
  }
  // Goes through the registered callback instead of setting gLangID, so setup must have succeeded
  // first.
  void Language(int16_t language) {
    adsetlanguagerec r{};
    r.language = language;
    fire(ADCB_SETLANGUAGE, &r);
  }
  // A current layout document of a current project.
  vfhost::Layout& Document(bool library = false) {
    // The project and layout names differ, so a test can tell which of the two reached the dialog
    // text.
    vfhost::Project& p = model().newProject("Spring Catalogue");
    vfhost::Layout& l = model().newLayout(p, "Cover");
    l.library = library;
    model().makeCurrent(&l);
    // The current project is set apart from the current layout, because the plug-in asks the host
    // for the project separately.
    host().menus().currentProject = p.ref;
    return l;
  }
  // Helvetica counts as installed in the simulated host; the other two are the missing ones.
  vfhost::MissingFontsResult Open() { return vfhost::OpenDocumentFonts({"Helvetica", "Frutiger Black", "Bodoni 72"}); }
  // Gives an empty string when the file does not exist, so a page that was never opened compares
  // equal to "".
  std::string Opened() {
    std::ifstream in(record_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  vfhost::Dialog* Shown(int32_t resource) { return host().dialogs().byResource(resource); }
  vfhost::Host& host() { return vfhost::Host::get(); }
  std::string record_;
};

TEST_F(FontOffer, TheHostVersionNeedsEveryBitOf0x06500000) {
  struct Case {
    uint32_t version;
    bool accepted;
  };
  // 0x07500000 & 0x06500000 gives 0x06500000 and is accepted. 0x07000000 gives 0x06000000 and is
  // refused, although it is the larger number.
  for (const Case c : {Case{0x06500000u, true}, Case{0x07500000u, true}, Case{0x07000000u, false},
                       Case{0x06000000u, false}}) {
    SCOPED_TRACE(c.version);
    const vfhost::LoadResult r = Start(c.version);
    EXPECT_EQ(r.activation, c.accepted ? 0 : ADERR_FAIL);
    const vfhost::Plugin* p = host().plugins().back().get();
    ASSERT_NE(p, nullptr);
    if (c.accepted) {
      ASSERT_EQ(p->accepts.size(), 1u);
      EXPECT_EQ(p->accepts[0].pluginId, FourCC("VSy3"));
      EXPECT_EQ(p->accepts[0].major, 5);
      EXPECT_EQ(p->accepts[0].version, 0x40510014u);
      EXPECT_EQ(p->hostCall20, std::vector<int32_t>{200});
      EXPECT_TRUE(r.setUp());
    } else {
      // The version is tested before accept is called, so no identifier was offered.
      EXPECT_TRUE(p->accepts.empty());
    }
    // Ends this load so that the next case activates a fresh plug-in.
    host().quit();
  }
}

TEST_F(FontOffer, SetupRegistersItsFourCallbacksAndARefusedIdentifierFails) {
  ASSERT_TRUE(Start().setUp());
  std::vector<int32_t> codes;
  for (const vfhost::Registration& g : host().plugin("fontoffer")->registrations) codes.push_back(g.code);
  // Compares the order as well as the codes; the last is the private code, checked below to be
  // nonzero and so really reserved.
  EXPECT_EQ(codes, (std::vector<int32_t>{ADCB_SETLANGUAGE, ADCB_DEACTIVATE, ADCB_MISSINGFONTS, gCustomDlgWapCbCode}));
  EXPECT_NE(gCustomDlgWapCbCode, 0);
  host().quit();
  // Makes the host's accept refuse this identifier, which is the second way activation can fail,
  // after the version check.
  faults().refuse.insert(FourCC("VSy3"));
  EXPECT_EQ(Start().activation, ADERR_FAIL);
}

TEST_F(FontOffer, TheDialogShowsTheMissingFontsAndTheQuotedName) {
  ASSERT_TRUE(Start().setUp());
  struct Case {
    bool library;
    std::string name;
  };
  // A layout document shows its project's name, a library its own.
  for (const Case& c : {Case{false, "Spring Catalogue"}, Case{true, "Cover"}}) {
    Document(c.library);
    host().dialogs().script(21000, {click(1)});
    const vfhost::MissingFontsResult r = Open();
    ASSERT_TRUE(r.fired);
    EXPECT_EQ(r.answer, 1);
    vfhost::Dialog* d = Shown(21000);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->item(5)->text, "Fonts used in the document \"" + c.name + "\" are missing.");
    EXPECT_EQ(d->item(1)->text, "Continue");
    EXPECT_EQ(d->item(4)->text, "Cancel");
    EXPECT_EQ(d->item(2)->text, "List Fonts");
    EXPECT_EQ(d->item(3)->text, "Get Fonts...");
    EXPECT_FALSE(d->item(2)->enabled == false);
    // shownRecord counts from 1, hence the subtraction. Helvetica is installed and must not appear
    // among the lines.
    const auto& lines = host().dialogs().records.at(d->item(6)->shownRecord - 1).texts;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Frutiger Black");
    EXPECT_EQ(lines[1].text, "Bodoni 72");
  }
}

TEST_F(FontOffer, AVeryLongNameIsCutSoTheClosingQuoteStays) {
  ASSERT_TRUE(Start().setUp());
  vfhost::Layout& l = Document(true);
  // The fixed text takes 42 characters, so 250 more would make 292; the name has to shrink to 213
  // for the 255 expected below.
  l.name = std::string(250, 'n');
  host().dialogs().script(21000, {click(4)});
  EXPECT_EQ(Open().answer, 4);
  const std::string m = Shown(21000)->item(5)->text;
  EXPECT_EQ(m.size(), 255u);
  // The last 14 characters are the closing quote and the words after it, which a plain cut at 255
  // would have lost.
  EXPECT_EQ(m.substr(m.size() - 14), "\" are missing.");
}

TEST_F(FontOffer, ButtonsAnswerTheHostAndTheDownloadButtonOpensThePage) {
  ASSERT_TRUE(Start().setUp());
  Document();
  struct Case {
    std::vector<vfhost::DialogStep> steps;
    int32_t answer;
    uint8_t download;
    std::string opened;
  };
  const std::string page = std::string(kAddress) + "\n";
  // Buttons 1, 2 and 4 close the dialog with their own number. Button 3 leaves it open, so
  // pressing it twice before button 1 opens the page twice and still answers 1.
  for (const Case& c : {Case{{click(1)}, 1, 0, ""}, Case{{click(4)}, 4, 0, ""}, Case{{click(2)}, 2, 0, ""},
                        Case{{click(3), click(2)}, 2, 1, page}, Case{{click(3), click(3), click(1)}, 1, 1, page + page}}) {
    // Removes what the previous case recorded, since the opener only appends.
    std::filesystem::remove(record_);
    host().dialogs().script(21000, c.steps);
    const vfhost::MissingFontsResult r = Open();
    EXPECT_EQ(r.answer, c.answer);
    EXPECT_EQ(r.download, c.download);
    EXPECT_EQ(Opened(), c.opened);
  }
  EXPECT_TRUE(host().alerts().empty());
  // Every scripting component opened for a download has been closed again.
  EXPECT_EQ(cl::test::OpenComponents(), 0);
  EXPECT_EQ(gRetparam, nullptr);
}

TEST_F(FontOffer, AFailedScriptShowsAlert512WithString6AndTheDialogStaysOpen) {
  struct Case {
    const char* resources;
    bool component;
  };
  // Two ways to fail: no scripting component, where ExecAppleScript gives -50, and a component
  // that is present but gets a script from other resources that fails.
  for (const Case c : {Case{FONTOFFER_TEST_RESOURCES, false}, Case{FONTOFFER_FTP_RESOURCES, true}}) {
    ASSERT_TRUE(Start(0x06500000u, c.resources).setUp());
    Document();
    cl::test::SetScriptingComponent(c.component);
    std::filesystem::remove(record_);
    // Clears earlier alerts so that the count of one below belongs to this case alone.
    host().alerts().clear();
    host().alertAnswers().push_back(1);
    host().dialogs().script(21000, {click(3), click(1)});
    const vfhost::MissingFontsResult r = Open();
    EXPECT_EQ(r.answer, 1);  // button 1 still reached the open dialog
    EXPECT_EQ(r.download, 1);
    ASSERT_EQ(host().alerts().size(), 1u);
    EXPECT_EQ(host().alerts()[0].id, 512);
    EXPECT_EQ(host().alerts()[0].kind, 0);
    EXPECT_TRUE(host().alerts()[0].filtered);
    // Parameter 0 of the alert holds string 6, set by ParamText before the script ran.
    EXPECT_EQ(host().alerts()[0].texts[0], "The page of missing fonts could not be opened.");
    EXPECT_EQ(Opened(), "");
    // The setting outlives the host's quit, so it is put back for whatever runs next.
    cl::test::SetScriptingComponent(true);
    host().quit();
  }
}

TEST_F(FontOffer, ExecAppleScriptAnswersMinus50WithoutAComponentAndTheErrorText) {
  cl::test::SetScriptingComponent(false);
  EXPECT_EQ(ExecAppleScript("x", 1, nullptr), -50);
  cl::test::SetScriptingComponent(true);
  const std::string bad = "display dialog \"hello\"";
  AEDesc result;
  // A script error also fills the result, with the message as text instead of a value.
  EXPECT_EQ(ExecAppleScript(bad.data(), int32_t(bad.size()), &result), errOSAScriptError);
  EXPECT_EQ(result.descriptorType, typeChar);
  EXPECT_GT(GetHandleSize(result.dataHandle), 0);
  // Must come before the next call, which overwrites the descriptor without freeing its handle.
  AEDisposeDesc(&result);
  const std::string good = "ignoring application responses\ropen location \"http://a.example/\"\rend ignoring";
  EXPECT_EQ(ExecAppleScript(good.data(), int32_t(good.size()), &result), 0);
  EXPECT_EQ(result.descriptorType, typeNull);  // open location has no value
  EXPECT_EQ(Opened(), "http://a.example/\n");
  EXPECT_EQ(cl::test::OpenComponents(), 0);
}

TEST_F(FontOffer, Language19UsesDialog21003AndReadsLanguage3UntilTheNextNotice) {
  ASSERT_TRUE(Start().setUp());
  Document();
  Language(19);
  EXPECT_EQ(gLangID, 19);
  // Language 19 has no dialog of its own and shares 21003 with language 3.
  host().dialogs().script(21003, {click(1)});
  EXPECT_EQ(Open().answer, 1);
  vfhost::Dialog* d = Shown(21003);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->item(1)->text, "Fortfahren");
  // Filling the dialog read the first string and moved the shared language from 19 to 3, where it
  // stays until the next language callback.
  EXPECT_EQ(gLangID, 3);
  Language(1);
  EXPECT_EQ(gLangID, 1);
  host().dialogs().script(21001, {click(1)});
  EXPECT_EQ(Open().answer, 1);
  ASSERT_NE(Shown(21001), nullptr);
  EXPECT_EQ(Shown(21001)->item(1)->text, "Continuer");
}

TEST_F(FontOffer, ADocumentWithEveryFontInstalledShowsNothing) {
  ASSERT_TRUE(Start().setUp());
  Document();
  const vfhost::MissingFontsResult r = vfhost::OpenDocumentFonts({"Helvetica", "Times"});
  // With nothing missing the notice is not sent, so the plug-in never opens its dialog.
  EXPECT_FALSE(r.fired);
  EXPECT_EQ(Shown(21000), nullptr);
}

}  // namespace
