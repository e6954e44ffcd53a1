// The vfhost program as a user runs it: every verb on committed fixtures
// (program/, and the filters' own), its help and its error messages as
// written, the run tree unchanged, nothing but the files written beside a
// user's files. Oracles: xmllint for XML verdicts, qpdf, pdfinfo and
// pdftotext for PDF, the filters reading back what they wrote.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ProgramKit.h"

namespace {

namespace fs = std::filesystem;
// A shell command's output (not testing::Test::Run).
std::string Shell(const std::string& command, int* status = nullptr) { return vfhost::testkit::Run(command, status); }

const std::string kFixtures = VFHOST_PROGRAM_FIXTURES;  // program/
const std::string kPlugins = VF_PLUGINS_SOURCE;         // plugins/
// What plug-ins tell the user, once each: the RTF filter of a font the file
// names that the host lacks (styled.rtf's Nonesuch Sans), the XML plug-in of
// a workspace it could not read.
const char kMissingFontNotice[] =
    "vfhost: rtffilter says: A font of the RTF file is not installed; the system font stands in for it. [30007]\n";
const char kUnreadWorkspaceNotice[] = "vfhost: xmlweave says: The workspace file could not be opened or read. [30000]\n";

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Every file of the run tree with its size and modification time.
std::string Listing(const std::string& root) {
  std::vector<std::string> lines;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string line = fs::relative(e.path(), root).string();
    if (e.is_regular_file())
      line += " " + std::to_string(e.file_size()) + " " +
              std::to_string(e.last_write_time().time_since_epoch().count());
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Names in a folder, dot names included.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

// A working folder of the test's own, with the state folder inside it.
class Program : public testing::Test {
 protected:
  void SetUp() override {
    std::string t = (fs::temp_directory_path() / "vfprogram-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Copy(const std::string& from, const std::string& name) { fs::copy_file(from, dir_ + "/" + name); }
  // Runs vfhost with these arguments in the working folder; stdout, stderr
  // and the status.
  struct Result {
    std::string out, err;
    int status = -1;
  };
  Result Vf(const std::string& args, const std::string& env = "") {
    Result r;
    const std::string err = dir_ + "/.stderr";
    r.out = Shell("cd '" + dir_ + "' && " + env + " XDG_STATE_HOME='" + dir_ + "/.state' " + VFHOST_PROGRAM + " " + args +
                    " 2>'" + err + "'",
                &r.status);
    r.err = Slurp(err);
    fs::remove(err);
    return r;
  }
  std::string dir_;
};

// ---- help -------------------------------------------------------------

TEST_F(Program, HelpListsVerbsPlugInsFiltersFakesOptionsAndStatuses) {
  const Result r = Vf("--help");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string& h = r.out;
  const char* const kVerbs =
      "verbs:\n"
      "  import FILE [--dump OUT.json] [--style-sheets [--style-conflicts HOW]] [--raw-text]\n"
      "  export STORY.json --type T --out OUT\n"
      "  print LAYOUT.json OUT.ps\n"
      "  picture IN.tif (--raw OUT | --tiff OUT.tif)\n"
      "  xml validate FILE.xml [--dtd FILE.dtd] [--entity-limit N]\n"
      "  xml export LAYOUT.json WORKSPACE --out OUT.xml\n"
      "  pdf LAYOUT.json OUT.pdf [--option NAME=VALUE]...\n"
      "  menu PLUGIN \"ITEM\" LAYOUT.json [--answers SCRIPT]\n"
      "  help [VERB]\n"
      "'vfhost help VERB' shows a verb's page with an example.\n";
  EXPECT_NE(h.find(kVerbs), std::string::npos) << h;
  for (const char* line : {
           "  pdfexport    exports layouts as PDF and places PDF pages as pictures\n",
           "  rtffilter    imports and exports RTF\n",
           "  wordfilter   imports and exports Word 6 to 2000 documents\n",
           "  wpfilter     imports WordPerfect 3.x and 6.x (5.x recognised) and exports 6.x\n",
           "  tagfilter    imports and exports the host's tagged text\n",
           "  xmlweave     the XML workspace: tags layout content against a DTD, validates, exports XML\n",
           "  VRPL  the placeholder plug-in (the XML plug-in needs it; supplied with xmlweave)\n",
       })
    EXPECT_NE(h.find(line), std::string::npos) << line;
  const char* const kFilters =
      "filters, their import kinds and export type codes (for export --type):\n"
      "  rtffilter\n"
      "    import 'RTF ' Rich Text Format (RTF)\n"
      "    export 'RTF ' Rich Text Format\n"
      "  wordfilter\n"
      "    import W8BN   Word 97-2000 document (DOC)\n"
      "    import W6BN   Word 6.0/95 document (DOC)\n"
      "    export W8BN   Microsoft Word 97/98/2000\n"
      "    export W6BN   Microsoft Word 6.0/95\n"
      "  wpfilter\n"
      "    import .WP6   WordPerfect 6.x (DOC, WP, WPD, WPT)\n"
      "    import WPD3   WordPerfect 3.x (DOC, WP, WPD, WPT)\n"
      "    export .WP6   WordPerfect 6.x\n"
      "  tagfilter\n"
      "    import TEXT   Tagged Text\n"
      "    export TEXT   Tagged Text\n";
  EXPECT_NE(h.find(kFilters), std::string::npos) << h;
  const char* const kTail =
      "options:\n"
      "  --plugin NAME...     the plug-ins to load (default: those the verb needs)\n"
      "  --fake ID            adds a fake before the plug-ins load (tests)\n"
      "  --add-hooks-first    runs add-hooks before setup (tests; a verb's own plug-ins\n"
      "                       always load so)\n"
      "  --language N         the host's language number\n"
      "  --host-version 0xV   the host version the plug-ins are told\n"
      "  --log FILE|-         writes every call between host and plug-ins to FILE\n"
      "                       (- standard output); no log is kept otherwise\n"
      "  --root DIR           the host's state folder: its disk, preferences, XML\n"
      "                       templates and the PDF bridge's folder (default\n"
      "                       $XDG_STATE_HOME/varlo, else ~/.local/state/varlo)\n"
      "  --help               this help; after a verb, the verb's page\n"
      "Work that runs longer than a second reports its progress on standard error.\n"
      "\nexit status:\n"
      "  0 done, 1 a usage error (xml validate: the document is invalid),\n"
      "  2 the job failed (the reason on standard error),\n"
      "  3 a plug-in asked a question (an alert) that nothing answered (what it\n"
      "    asked on standard error; menu --answers answers it)\n"
      "  4 a plug-in called a host function vfhost does not implement\n";
  ASSERT_GE(h.size(), std::string(kTail).size());
  EXPECT_EQ(h.substr(h.size() - std::string(kTail).size()), kTail);
  // Every bundle of the run tree has its line.
  for (const auto& e : fs::directory_iterator(std::string(VF_ROOT_DIR) + "/Addendix"))
    if (e.path().extension() == ".adx") {
      EXPECT_NE(h.find("\n  " + e.path().stem().string() + " "), std::string::npos) << e.path();
    }
}

TEST_F(Program, EachVerbHasAPageWithAnExample) {
  Result r = Vf("help import");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "usage: vfhost import FILE [--dump OUT.json] [--style-sheets [--style-conflicts HOW]] [--raw-text]\n"
            "Imports FILE into a text box of a new document through the filter that\n"
            "recognises it, and prints the story as JSON (or writes it to OUT.json).\n"
            "\"text\" holds the characters as a reader sees them (each run decoded by its\n"
            "script); \"macText\", present when that differs from Mac Roman, holds the\n"
            "host's bytes. --raw-text writes \"text\" as the bytes read as Mac Roman.\n"
            "--style-sheets takes the file's style sheets in too (as the import dialog's\n"
            "check box does; the tagged-text filter reads its tags only so).\n"
            "A style sheet whose name the document has already is settled as\n"
            "--style-conflicts says, where the import would ask: file (the default:\n"
            "the file's definition replaces the document's), document (the document's\n"
            "stays) or rename (the file's comes in under a new name).\n"
            "Plug-ins: the text filters, unless --plugin names others.\n"
            "Example:\n"
            "  vfhost import letter.rtf --dump letter.json\n");
  r = Vf("help pdf");
  EXPECT_EQ(r.out,
            "usage: vfhost pdf LAYOUT.json OUT.pdf [--option NAME=VALUE]...\n"
            "Exports a layout as PDF through the PDF export plug-in's menu command:\n"
            "its options dialog, printing to PostScript, distilling through the bridge\n"
            "(Ghostscript) and links. Options: pages=RANGE (\"2-3\"), title=, subject=,\n"
            "author=, keywords= (the document information).\n"
            "Example:\n"
            "  vfhost pdf layout.json layout.pdf --option title=Brochure\n");
  struct Page {
    const char* verb;
    const char* usage;
    const char* example;
  } pages[] = {
      {"export", "export STORY.json --type T --out OUT", "vfhost export letter.json --type W8BN --out letter.doc"},
      {"print", "print LAYOUT.json OUT.ps", "vfhost print layout.json layout.ps"},
      {"picture", "picture IN.tif (--raw OUT | --tiff OUT.tif)", "vfhost picture scan.tif --tiff plain.tif"},
      {"xml validate", "xml validate FILE.xml [--dtd FILE.dtd] [--entity-limit N]", "vfhost xml validate book.xml"},
      {"xml export", "xml export LAYOUT.json WORKSPACE --out OUT.xml",
       "vfhost xml export layout.json book.xml --out tagged.xml"},
      {"menu", "menu PLUGIN \"ITEM\" LAYOUT.json [--answers SCRIPT]",
       "vfhost menu pdfexport \"Export as PDF...\" layout.json --answers pdf.answers"},
      {"help", "help [VERB]", "vfhost help import"},
  };
  for (const Page& p : pages) {
    SCOPED_TRACE(p.verb);
    r = Vf(std::string("help ") + p.verb);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(std::string("usage: vfhost ") + p.usage + "\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(std::string("Example:\n  ") + p.example + "\n"), std::string::npos) << r.out;
  }
  // "help xml" gives both XML pages.
  r = Vf("help xml");
  EXPECT_NE(r.out.find("usage: vfhost xml validate"), std::string::npos);
  EXPECT_NE(r.out.find("\n\nusage: vfhost xml export"), std::string::npos);
}

// ---- errors in words ----------------------------------------------------

TEST_F(Program, UsageErrorsSayWhatIsWrongAndExitOne) {
  const std::string more = "Try 'vfhost --help'.\n";
  struct Case {
    const char* args;
    const char* err;
  } cases[] = {
      {"", "vfhost: nothing to do: name a verb or --plugin NAME...\n"},
      {"frobnicate x", "vfhost: no verb frobnicate\n"},
      {"--bogus", "vfhost: unknown option --bogus\n"},
      {"import", "vfhost: import takes 1 argument (see 'vfhost help import')\n"},
      {"import a b", "vfhost: import takes 1 argument (see 'vfhost help import')\n"},
      {"import a --type TEXT", "vfhost: unknown option --type for import\n"},
      {"export s.json --out x", "vfhost: export needs --type T and --out OUT\n"},
      {"export s.json --type RTFXX --out x",
       "vfhost: --type needs a type code of at most four characters (see 'vfhost --help')\n"},
      {"picture a.tif", "vfhost: picture needs --raw OUT or --tiff OUT\n"},
      {"xml", "vfhost: xml takes validate or export\n"},
      {"xml export l.json w.xml", "vfhost: xml export needs --out OUT.xml\n"},
      {"pdf l.json o.pdf --option title", "vfhost: --option needs NAME=VALUE\n"},
      {"help nosuch", "vfhost: no verb nosuch\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Vf(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string(c.err) + more);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Program, FailuresNameTheFileAndTheMeaningWithTheCode) {
  const std::string word = kPlugins + "/wordfilter/tests/fixtures/", wp = kPlugins + "/wpfilter/tests/fixtures/";
  Copy(word + "fastsaved.doc", "fast.doc");
  Copy(word + "encrypted.doc", "secret.doc");
  Copy(wp + "five.wp", "five.wp");
  {
    // A 6.x document whose header gives it a password (its encryption key).
    std::string locked = Slurp(wp + "plain300.wpd");
    ASSERT_GT(locked.size(), 14u);
    locked[12] = '\x34';
    locked[13] = '\x12';
    std::ofstream(dir_ + "/locked.wpd", std::ios::binary) << locked;
  }
  std::ofstream(dir_ + "/cut.rtf") << "{\\rtf1\\ansi Hello {\\b bold";
  std::ofstream(dir_ + "/notes.txt") << "just some text\n";
  std::ofstream(dir_ + "/bad.json") << "{\"format\": \"vfhost story 1\"}";
  struct Case {
    const char* args;
    const char* err;
  } cases[] = {
      {"import notes.txt",
       "vfhost: import failed: no filter recognises notes.txt (tried: rtffilter, wordfilter, wpfilter, tagfilter) "
       "[1442841601]\n"},
      {"import fast.doc",
       "vfhost: import of fast.doc failed in wordfilter: This Word document was fast-saved. Save it again in Word "
       "with fast saves turned off, then import it. [30012]\n"},
      {"import secret.doc",
       "vfhost: import of secret.doc failed in wordfilter: This Word document is protected by a password and cannot "
       "be imported. [30013]\n"},
      {"import locked.wpd",
       "vfhost: import of locked.wpd failed in wpfilter: The WordPerfect document is password protected and cannot "
       "be imported. [30016]\n"},
      {"import cut.rtf", "vfhost: import of cut.rtf failed in rtffilter: the file ends early [-39]\n"},
      {"import five.wp",
       "vfhost: import of five.wp failed in wpfilter: WordPerfect 5.x files are recognised but not read. [30018]\n"},
      {"import missing.rtf", "vfhost: import of missing.rtf failed: the file does not exist [-43]\n"},
      {"export bad.json --type 'RTF ' --out x.rtf", "vfhost: bad.json is not a story dump: story: missing \"text\"\n"},
      {"export missing.json --type 'RTF ' --out x.rtf", "vfhost: cannot read missing.json: the file does not exist [-43]\n"},
      {"xml validate missing.xml", "vfhost: cannot validate missing.xml: the file does not exist [-43]\n"},
      {"pdf missing.json out.pdf", "vfhost: cannot read missing.json: the file does not exist\n"},
      {"import notes.txt --plugin nosuch", "vfhost: no plug-in nosuch in " VF_ROOT_DIR "/Addendix\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Vf(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
  }
  // Export errors need a story.
  Result r = Vf("import " + kPlugins + "/rtffilter/tests/fixtures/styled.rtf --dump s.json");
  ASSERT_EQ(r.status, 0) << r.err;
  r = Vf("export s.json --type XXXX --out x.doc");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "vfhost: export to x.doc failed: no filter exports type 'XXXX' (offered: 'RTF ', 'W8BN', 'W6BN', "
            "'.WP6', 'TEXT') [1442841601]\n");
  r = Vf("export s.json --type W8BN --out nofolder/x.doc");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vfhost: export to nofolder/x.doc failed: the folder does not exist [-120]\n");
  r = Vf("pdf layout.json out.pdf --option colour=red");
  EXPECT_EQ(r.status, 2);  // the layout is read first
  Copy(kFixtures + "/layout.json", "layout.json");
  r = Vf("pdf layout.json out.pdf --option colour=red");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vfhost: unknown PDF option colour (see 'vfhost help pdf')\nTry 'vfhost --help'.\n");
  r = Vf("menu pdfexport \"Nothing\" layout.json");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err,
            "vfhost: menu item \"Nothing\" failed: pdfexport added no menu item \"Nothing\" (items: \"Export as "
            "PDF...\")\n");
}

// The host announces its language once the plug-ins have loaded: the
// messages the filters register then are told in it, a refusal's as the
// job's failure, a notice as the plug-in's word.
TEST_F(Program, TheFiltersMessagesComeInTheHostsLanguage) {
  const std::string rtf = kPlugins + "/rtffilter/tests/fixtures/";
  Copy(rtf + "picture.rtf", "picture.rtf");  // LibreOffice's, with a PNG picture
  std::string locked = Slurp(kPlugins + "/wpfilter/tests/fixtures/plain300.wpd");
  ASSERT_GT(locked.size(), 14u);
  locked[12] = '\x01';  // an encryption key: the document has a password
  std::ofstream(dir_ + "/locked.wpd", std::ios::binary) << locked;
  struct Case {
    const char* args;
    int status;
    const char* err;
  } cases[] = {
      {"import picture.rtf --dump p.json", 0,
       "vfhost: rtffilter says: Pictures of RTF files are not imported. [30009]\n"
       "vfhost: rtffilter says: A font of the RTF file is not installed; the system font stands in for it. "
       "[30007]\n"},
      {"import picture.rtf --dump p.json --language 1", 0,
       "vfhost: rtffilter says: Les images des fichiers RTF ne sont pas import\xC3\xA9" "es. [30009]\n"
       "vfhost: rtffilter says: Une police du fichier RTF n'est pas install\xC3\xA9" "e ; la police syst\xC3\xA8me "
       "la remplace. [30007]\n"},
      {"import locked.wpd --language 1", 2,
       "vfhost: import of locked.wpd failed in wpfilter: Le document WordPerfect est prot\xC3\xA9g\xC3\xA9 par un mot "
       "de passe et ne peut \xC3\xAAtre import\xC3\xA9. [30016]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = Vf(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
}

// ---- the verbs ----------------------------------------------------------

// The README's examples, run as written in the working folder.
TEST_F(Program, TheExamplesRunAsWritten) {
  Copy(kPlugins + "/rtffilter/tests/fixtures/styled.rtf", "letter.rtf");
  Copy(kFixtures + "/layout.json", "layout.json");
  Copy(kFixtures + "/book.xml", "book.xml");
  Copy(kFixtures + "/book.dtd", "book.dtd");
  Copy(kFixtures + "/pdf.answers", "pdf.answers");
  int status = -1;
  Shell("convert-im6.q16 -size 16x8 gradient: -depth 8 -compress LZW '" + dir_ + "/scan.tif'", &status);
  ASSERT_EQ(status, 0);
  const std::string before = Listing(VF_ROOT_DIR);
  const char* const kTestClock = "VFHOST_TEST_CLOCK=1";  // the PDF export's waits take no time
  struct Example {
    const char* args;
    const char* env;
    std::vector<std::string> made;
    const char* err = "";  // what the plug-ins tell the user
  } examples[] = {
      {"import letter.rtf --dump letter.json", "", {"letter.json"}, kMissingFontNotice},
      {"export letter.json --type W8BN --out letter.doc", "", {"letter.doc"}},
      {"print layout.json layout.ps", "", {"layout.ps"}},
      {"picture scan.tif --tiff plain.tif", "", {"plain.tif"}},
      {"xml validate book.xml", "", {}},
      {"xml export layout.json book.xml --out tagged.xml", "", {"tagged.xml"}},
      {"pdf layout.json layout.pdf --option title=Brochure", kTestClock, {"layout.pdf"}},
      {"menu pdfexport \"Export as PDF...\" layout.json --answers pdf.answers", kTestClock, {"brochure.pdf"}},
      {"help import", "", {}},
  };
  std::set<std::string> expected = Names(dir_);
  for (const Example& e : examples) {
    SCOPED_TRACE(e.args);
    // Progress lines depend on how long a job takes on a busy machine; this
    // test reads what the examples say, so it asks for none.
    const Result r = Vf(e.args, std::string("VFHOST_PROGRESS_AFTER_MS=3600000 ") + e.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, e.err);
    for (const std::string& m : e.made) {
      EXPECT_TRUE(fs::exists(dir_ + "/" + m)) << m;
      expected.insert(m);
    }
    // Nothing else appears beside the user's files: no .forks, no leftovers.
    expected.insert(".state");
    EXPECT_EQ(Names(dir_), expected);
  }
  // What each made, by its own oracle.
  EXPECT_NE(Shell("antiword -w 0 '" + dir_ + "/letter.doc'").find("Plain bold and red italic"), std::string::npos);
  EXPECT_EQ(Slurp(dir_ + "/layout.ps").rfind("%!PS", 0), 0u);
  EXPECT_NE(Shell("tiffinfo '" + dir_ + "/plain.tif' 2>&1").find("Image Width: 16 Image Length: 8"), std::string::npos);
  Shell("xmllint --noout '" + dir_ + "/tagged.xml'", &status);
  EXPECT_EQ(status, 0);
  for (const char* pdf : {"layout.pdf", "brochure.pdf"}) {
    SCOPED_TRACE(pdf);
    const std::string path = dir_ + "/" + pdf;
    Shell("qpdf --check '" + path + "' >/dev/null", &status);
    EXPECT_EQ(status, 0);
    const std::string info = Shell("pdfinfo '" + path + "'");
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       612 x 792 pts"), std::string::npos) << info;
    const std::string text = Shell("pdftotext '" + path + "' -");
    EXPECT_NE(text.find("First page text"), std::string::npos) << text;
    EXPECT_NE(text.find("Second page"), std::string::npos) << text;
  }
  EXPECT_NE(Shell("pdfinfo '" + dir_ + "/layout.pdf'").find("Title:           Brochure\n"), std::string::npos);
  // The host's state went to the state folder; the run tree is as built.
  EXPECT_TRUE(fs::exists(dir_ + "/.state/varlo/VFDisk/System Folder/Preferences"));
  EXPECT_TRUE(fs::exists(dir_ + "/.state/varlo/jaws"));
  EXPECT_EQ(Listing(VF_ROOT_DIR), before);
}

// --root names the state folder instead.
// A print or a picture replaces the user's file only once it is whole: cut
// off by the file size limit, the old file stays as it was and nothing is
// left beside it. A device (here /dev/stdout, a pipe) is written to as it
// is.
TEST_F(Program, FilesWrittenReplaceTheOldOnlyWhole) {
  Copy(kFixtures + "/layout.json", "layout.json");
  int status = -1;
  Shell("convert-im6.q16 -size 64x64 gradient: -depth 8 -compress LZW '" + dir_ + "/scan.tif'", &status);
  ASSERT_EQ(status, 0);
  const struct {
    const char* args;
    const char* out;
    const char* err;
  } cut[] = {
      {"print layout.json out.ps", "out.ps", "vfhost: printing to out.ps failed: an input/output error [-36]\n"},
      {"picture scan.tif --raw out.raw", "out.raw", "vfhost: cannot write out.raw: an input/output error [-36]\n"},
  };
  for (const auto& c : cut) {
    SCOPED_TRACE(c.args);
    std::ofstream(dir_ + "/" + c.out) << "the user's old file";
    std::set<std::string> before = Names(dir_);
    before.insert(".state");  // the program's own
    const Result r = Vf(c.args, "ulimit -f 1; trap '' XFSZ; ");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Slurp(dir_ + "/" + c.out), "the user's old file");
    EXPECT_EQ(Names(dir_), before);
  }
  const Result printed = Vf("print layout.json /dev/stdout");
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.out.rfind("%!PS-Adobe-3.0", 0), 0u);
  EXPECT_NE(printed.out.find("%%EOF"), std::string::npos);
  const Result raw = Vf("picture scan.tif --raw /dev/stdout");
  EXPECT_EQ(raw.status, 0) << raw.err;
  ASSERT_EQ(Vf("picture scan.tif --raw whole.raw").status, 0);
  EXPECT_EQ(raw.out, Slurp(dir_ + "/whole.raw"));
  EXPECT_GT(raw.out.size(), 1024u);
}

TEST_F(Program, RootNamesTheStateFolder) {
  Copy(kFixtures + "/layout.json", "layout.json");
  const Result r = Vf("pdf layout.json a.pdf --root mine --option pages=2", "VFHOST_TEST_CLOCK=1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir_ + "/mine/jaws/temp"));
  EXPECT_TRUE(fs::exists(dir_ + "/mine/VFDisk/System Folder/Preferences"));
  EXPECT_FALSE(fs::exists(dir_ + "/.state"));
  EXPECT_NE(Shell("pdfinfo '" + dir_ + "/a.pdf'").find("Pages:           1\n"), std::string::npos);
  // The menu item as the plug-in spells it, with its ellipsis.
  std::ofstream(dir_ + "/b.answers") << "dialog 20000 edit 5 \"1-2\"\nsave b\n";
  const Result m = Vf("menu pdfexport \"Export as PDF\xE2\x80\xA6\" layout.json --answers b.answers --root mine",
                      "VFHOST_TEST_CLOCK=1");
  ASSERT_EQ(m.status, 0) << m.err;
  EXPECT_NE(Shell("pdfinfo '" + dir_ + "/b.pdf'").find("Pages:           2\n"), std::string::npos);
}

// Each export type, and the document read back by the filter that wrote it
// (the tagged text with its style sheets, so that it reads its tags). The
// fixture's Greek and Cyrillic words are left out of the comparison: the
// Word filter writes them in tables of its own that differ from the host's
// (Word gives back "\u20AF" for Greek capital epsilon).
TEST_F(Program, EveryExportTypeReadsBack) {
  Copy(kPlugins + "/rtffilter/tests/fixtures/styled.rtf", "letter.rtf");
  ASSERT_EQ(Vf("import letter.rtf --dump letter.json").status, 0);
  const nlohmann::json original = nlohmann::json::parse(Slurp(dir_ + "/letter.json"));
  auto roman = [](std::string t) {
    const size_t greek = t.find("cr\xC3\xA8me, ");  // the Greek word follows
    if (greek != std::string::npos) t.resize(greek + 6);
    while (!t.empty() && t.back() == '\r') t.pop_back();
    return t;
  };
  const std::string want = roman(original["text"]);
  ASSERT_NE(want.find("Caf\xC3\xA9 cr\xC3\xA8me"), std::string::npos) << want;
  struct Type {
    const char* code;
    const char* file;
  } types[] = {{"'RTF '", "a.rtf"}, {"W8BN", "a.doc"}, {"W6BN", "a6.doc"}, {".WP6", "a.wpd"}, {"TEXT", "a.txt"}};
  for (const Type& t : types) {
    SCOPED_TRACE(t.code);
    Result r = Vf(std::string("export letter.json --type ") + t.code + " --out " + t.file);
    ASSERT_EQ(r.status, 0) << r.err;
    r = Vf(std::string("import ") + (t.code == std::string("TEXT") ? "--style-sheets " : "") + t.file);
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json back = nlohmann::json::parse(r.out);
    EXPECT_EQ(roman(back["text"]), want);
  }
  EXPECT_EQ(Names(dir_), (std::set<std::string>{".state", "letter.rtf", "letter.json", "a.rtf", "a.doc", "a6.doc",
                                                "a.wpd", "a.txt"}));
}

// xmllint's verdicts (0 valid, 3 or 4 invalid, 1 not well-formed) are the
// program's (0, 1, 2), with the problems in the plug-in's words.
TEST_F(Program, ValidationVerdictsEqualXmllints) {
  struct Case {
    const char* file;
    const char* dtd;  // --dtd, or null
    std::vector<std::string> lines;
  } cases[] = {
      {"list.xml", nullptr, {}},
      {"book.xml", nullptr, {}},
      {"list-invalid.xml", nullptr,
       {"list-invalid.xml:8:10: error: missing required attribute 'n'",
        "list-invalid.xml:9:8: error: no declaration found for element 'item'",
        "list-invalid.xml:9:11: error: attribute 'n' is not declared for element 'item'",
        "list-invalid.xml:10:8: error: element 'item' is not allowed for content model '(entry)+'"}},
      {"book-invalid.xml", nullptr,
       {"book-invalid.xml:3:27: error: value 'wip' for attribute 'status' does not match its type's defined "
        "enumeration or notation list",
        "book-invalid.xml:3:97: error: missing elements in content model '(title,((para|figure))+)'",
        "book-invalid.xml:3:104: error: element 'author' is not allowed for content model "
        "'(title,author+,((chapter|appendix))*,index?)'"}},
      {"list-broken.xml", nullptr, {"list-broken.xml:8:15: fatal: expected end of tag 'entry'"}},
      {"list-nodoctype.xml", nullptr,
       {"list-nodoctype.xml:2:6: error: no declaration found for element 'list'",
        "list-nodoctype.xml:3:9: error: no declaration found for element 'entry'",
        "list-nodoctype.xml:3:12: error: attribute 'n' is not declared for element 'entry'"}},
      {"list-nodoctype.xml", "book.dtd", {}},
  };
  for (const char* f : {"list.xml", "list-invalid.xml", "list-broken.xml", "list-nodoctype.xml", "book.xml",
                        "book-invalid.xml", "book.dtd"})
    Copy(kFixtures + "/" + f, f);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.dtd ? std::string(" --dtd ") + c.dtd : ""));
    int lint = -1;
    Shell("cd '" + dir_ + "' && xmllint --noout " + (c.dtd ? std::string("--dtdvalid ") + c.dtd : "--valid") + " " +
            c.file + " 2>/dev/null",
        &lint);
    const int want = lint == 0 ? 0 : lint == 1 ? 2 : 1;
    const Result r = Vf(std::string("xml validate ") + c.file + (c.dtd ? std::string(" --dtd ") + c.dtd : ""));
    EXPECT_EQ(r.status, want) << "xmllint " << lint << "\n" << r.out << r.err;
    if (c.dtd) continue;  // an inserted DOCTYPE moves the columns of its line
    std::string expected;
    for (const std::string& l : c.lines) expected += l + "\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.err, want == 0   ? ""
                     : want == 1 ? "vfhost: " + std::string(c.file) + " is not valid\n"
                                 : "vfhost: " + std::string(c.file) + " is not well-formed XML\n");
  }
}

// A long job reports its progress on standard error (the second made 0
// here), and only there.
TEST_F(Program, LongWorkReportsProgress) {
  Copy(kPlugins + "/rtffilter/tests/fixtures/styled.rtf", "letter.rtf");
  Result r = Vf("import letter.rtf --dump letter.json", "VFHOST_PROGRESS_AFTER_MS=0");
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.err.rfind("vfhost: importing letter.rtf: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find(" characters\n"), std::string::npos) << r.err;
  Copy(kFixtures + "/layout.json", "layout.json");
  r = Vf("pdf layout.json p.pdf", "VFHOST_PROGRESS_AFTER_MS=0 VFHOST_TEST_CLOCK=1");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.rfind("vfhost: exporting PDF to p.pdf: 0 s\n", 0), 0u) << r.err;
  r = Vf("import letter.rtf --dump letter.json");
  EXPECT_EQ(r.err, kMissingFontNotice);
}

// The call log only with --log; the program keeps none otherwise.
TEST_F(Program, TheLogOnlyWhenAsked) {
  Copy(kPlugins + "/rtffilter/tests/fixtures/styled.rtf", "letter.rtf");
  Result r = Vf("import letter.rtf --dump letter.json --log calls.txt");
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(Slurp(dir_ + "/calls.txt").find("cb 98 "), std::string::npos);
  r = Vf("import letter.rtf --dump quiet.json");
  EXPECT_EQ(Slurp(dir_ + "/quiet.json"), Slurp(dir_ + "/letter.json"));
}

// ---- printing ------------------------------------------------------------

// The words of a text, split at white space.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class Printing : public Program {
 protected:
  // A one-page layout of one box holding the story vfhost imported from a
  // fixture (frame: top, left, bottom, right in points).
  void Layout(const std::string& fixture, const std::string& frame, const std::string& name = "layout.json") {
    Copy(kFixtures + "/" + fixture, fixture);
    const Result r = Vf("import " + fixture + " --dump story.json");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ofstream(dir_ + "/" + name) << "{\"format\": \"vfhost layout 1\", \"pages\": 1, \"boxes\": [{\"page\": 1, "
                                        "\"frame\": ["
                                     << frame << "], \"story\": " << Slurp(dir_ + "/story.json") << "}]}";
  }
  // The text pdftotext reads from the layout printed and distilled by
  // Ghostscript, and what the print said.
  std::string Printed(Result* printed = nullptr, const std::string& layout = "layout.json") {
    Result r = Vf("print " + layout + " out.ps");
    EXPECT_EQ(r.status, 0) << r.err;
    if (printed) *printed = r;
    int status = -1;
    Shell("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pdfwrite -o '" + dir_ + "/out.pdf' '" + dir_ + "/out.ps' 2>&1",
          &status);
    EXPECT_EQ(status, 0);
    return Shell("pdftotext -enc UTF-8 '" + dir_ + "/out.pdf' -");
  }
};

// Every Mac Roman letter prints as itself, in the print job and in the PDF
// export through it; Cyrillic and Greek runs print their letters from
// Helvetica, and Japanese, which Helvetica lacks, prints no other letter.
TEST_F(Printing, EveryLetterPrintsAsItself) {
  Layout("scripts.rtf", "72, 72, 300, 540");
  const std::string want[] = {"Caf\xC3\xA9 d\xC3\xA9j\xC3\xA0 vu!!! \xC3\x92\xC3\x9A\xC3\x9B",
                              "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80",
                              "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1 "
                              "\xCE\xBA\xCF\x8C\xCF\x83\xCE\xBC\xCE\xB5"};
  const std::string text = Printed();
  for (const std::string& w : want) EXPECT_NE(text.find(w + "\n"), std::string::npos) << w << "\n" << text;
  // The Japanese line, in .notdef glyphs: no character pdftotext takes
  // for a letter, digit or mark (it gives their codes, controls).
  const std::vector<std::string> words = Words(text);
  ASSERT_EQ(words.size(), 9u) << text;
  EXPECT_TRUE(std::all_of(words.back().begin(), words.back().end(), [](char c) { return uint8_t(c) < 0x20; }))
      << words.back();
  const Result r = Vf("pdf layout.json export.pdf", "VFHOST_TEST_CLOCK=1 VFHOST_PROGRESS_AFTER_MS=3600000");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string exported = Shell("pdftotext -enc UTF-8 '" + dir_ + "/export.pdf' -");
  for (const std::string& w : want) EXPECT_NE(exported.find(w + "\n"), std::string::npos) << w << "\n" << exported;
}

// A run in the Symbol or Zapf Dingbats font holds those fonts' codes: with
// no font plug-in to serve the family, it prints from the printer's font
// of that name, between runs of Mac Roman text.
TEST_F(Printing, SymbolRunsPrintTheirSymbols) {
  struct Case {
    int font;
    const char* symbols;
    const char* printed;
  } cases[] = {
      {23, "abgp", "x \xCE\xB1\xCE\xB2\xCE\xB3\xCF\x80 y"},             // Symbol: alpha, beta, gamma, pi
      {13, "34H&", "x \xE2\x9C\x93\xE2\x9C\x94\xE2\x98\x85\xE2\x9C\x86 y"},  // check marks, a star, a phone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    auto run = [](int offset, int length, int font) {
      return "{\"offset\": " + std::to_string(offset) + ", \"length\": " + std::to_string(length) +
             ", \"attributes\": {\"font\": " + std::to_string(font) + ", \"size\": \"12\", \"scale\": \"1\"}}";
    };
    std::ofstream(dir_ + "/symbols.json")
        << "{\"format\": \"vfhost layout 1\", \"pages\": 1, \"boxes\": [{\"page\": 1, \"frame\": [72, 72, 144, 300], "
           "\"story\": {\"format\": \"vfhost story 1\", \"text\": \"x "
        << c.symbols << " y\\r\", \"characterRuns\": [" << run(0, 2, 3) << ", " << run(2, 4, c.font) << ", "
        << run(6, 3, 3) << "], \"paragraphRuns\": [{\"offset\": 0, \"length\": 9}]}}]}";
    EXPECT_EQ(Printed(nullptr, "symbols.json"), std::string(c.printed) + "\n\n\f");
  }
}

// A long paragraph (one with tabs too) breaks into lines that fit its box,
// and every word prints, in order.
TEST_F(Printing, LongParagraphsPrintWhole) {
  for (const char* story : {"long", "tabs"}) {
    SCOPED_TRACE(story);
    Layout(std::string(story) + ".rtf", "72, 72, 720, 300");
    Result printed;
    const std::string text = Printed(&printed);
    EXPECT_EQ(printed.err, "");
    EXPECT_EQ(Words(text), Words(Slurp(kFixtures + "/" + story + ".txt"))) << text;
  }
}

// Text past a box's depth is not printed, as the host lays it out, and the
// print says how much did not fit; the lines that fit print whole.
TEST_F(Printing, OverflowIsToldOnStandardError) {
  Layout("long.rtf", "72, 72, 120, 300");  // four lines of 38 characters
  Result printed;
  const std::string text = Printed(&printed);
  const std::vector<std::string> all = Words(Slurp(kFixtures + "/long.txt")), shown = Words(text);
  ASSERT_FALSE(shown.empty());
  ASSERT_LT(shown.size(), all.size());
  EXPECT_EQ(shown, std::vector<std::string>(all.begin(), all.begin() + std::ptrdiff_t(shown.size())));
  std::string rest;
  for (size_t i = shown.size(); i < all.size(); ++i) rest += (rest.empty() ? "" : " ") + all[i];
  // The characters left: the words' letters and one blank between words
  // (the paragraph's return is no character).
  size_t characters = 0;
  for (size_t i = 0; i < rest.size(); ++i) characters += (uint8_t(rest[i]) & 0xC0) != 0x80;
  EXPECT_EQ(printed.err, "vfhost: page 1, box 1: " + std::to_string(all.size() - shown.size()) + " words (" +
                             std::to_string(characters) + " characters) do not fit the box and are not printed\n");
}

// ---- the front door --------------------------------------------------------

// The load-and-quit the docs show works for the XML plug-in as for the
// others: its placeholder plug-in comes with it.
TEST_F(Program, TheXmlPlugInLoadsAndQuits) {
  const Result r = Vf("--plugin xmlweave rtffilter");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "xmlweave accepted setup 0\nrtffilter accepted setup 0\n");
}

// VERB --help is the verb's page, for every verb.
TEST_F(Program, EachVerbsHelpOptionGivesItsPage) {
  for (const char* verb : {"import", "export", "print", "picture", "xml validate", "xml export", "pdf", "menu",
                           "help", "xml"}) {
    SCOPED_TRACE(verb);
    const Result page = Vf(std::string("help ") + verb);
    ASSERT_EQ(page.status, 0);
    for (const char* option : {" --help", " -h"}) {
      const Result r = Vf(std::string(verb) + option);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, page.out);
      EXPECT_EQ(r.err, "");
    }
  }
  EXPECT_EQ(Vf("import letter.rtf --dump x.json --help").out, Vf("help import").out);
}

// Short spellings of the export codes where only one code has their
// letters and digits: the file is the one the code itself writes.
// Anything else is refused with the codes offered.
TEST_F(Program, ExportTypesHaveTheirObviousSpellings) {
  Copy(kPlugins + "/rtffilter/tests/fixtures/styled.rtf", "letter.rtf");
  ASSERT_EQ(Vf("import letter.rtf --dump letter.json").status, 0);
  struct Case {
    const char* spelling;
    const char* code;  // what it names, or null: refused
  } cases[] = {{"RTF", "'RTF '"}, {"rtf", "'RTF '"}, {"WP6", ".WP6"}, {"wp6", ".WP6"}, {"w8bn", "W8BN"},
               {"text", "TEXT"},  {"W8", nullptr},   {"DOC", nullptr}, {"WP", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spelling);
    const Result r = Vf(std::string("export letter.json --type ") + c.spelling + " --out short.bin");
    if (!c.code) {
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find("(offered: 'RTF ', 'W8BN', 'W6BN', '.WP6', 'TEXT')"), std::string::npos) << r.err;
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Vf(std::string("export letter.json --type ") + c.code + " --out code.bin").status, 0);
    EXPECT_EQ(Slurp(dir_ + "/short.bin"), Slurp(dir_ + "/code.bin"));
    if (std::string(c.code) == "'RTF '") {
      EXPECT_NE(Shell("unrtf --text '" + dir_ + "/short.bin' 2>/dev/null").find("Plain bold and red italic"),
                std::string::npos);
    }
  }
}

// A DTD the document names that is not there is named, with where it was
// looked for.
TEST_F(Program, AMissingDtdIsNamedWithItsPath) {
  std::ofstream(dir_ + "/doc.xml") << "<?xml version=\"1.0\"?>\n<!DOCTYPE list SYSTEM \"gone/list.dtd\">\n<list/>\n";
  const Result r = Vf("xml validate doc.xml");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vfhost: cannot validate doc.xml: the DTD it names, \"gone/list.dtd\", was not found at " + dir_ +
                       "/gone/list.dtd\n");
}

// A workspace the XML plug-in's parser refuses is refused with the first
// problem its parse-error dialog shows, and nothing is written.
TEST_F(Program, AWorkspaceTheParserRefusesSaysWhy) {
  Copy(kFixtures + "/layout.json", "layout.json");
  Copy(kFixtures + "/list-broken.xml", "list-broken.xml");
  const Result r = Vf("xml export layout.json list-broken.xml --out out.xml");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, std::string(kUnreadWorkspaceNotice) +
                       "vfhost: cannot open the workspace list-broken.xml: expected end of tag 'entry' at ( 8 , 15 )\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/out.xml"));
}

// The guard against entity bombs says what stopped the parse, and
// --entity-limit moves it; xmllint takes the documents as valid.
TEST_F(Program, TheEntityGuardIsToldAndCanBeRaised) {
  auto write = [&](const std::string& name, int references) {
    std::string body;
    for (int i = 0; i < references; ++i) body += "&e;";
    std::ofstream(dir_ + "/" + name) << "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ELEMENT r (#PCDATA)><!ENTITY e "
                                        "\"x\">]>\n<r>"
                                     << body << "</r>\n";
    int lint = -1;
    Shell("xmllint --noout --valid '" + dir_ + "/" + name + "'", &lint);
    EXPECT_EQ(lint, 0) << name;
  };
  write("many.xml", 50001);
  write("some.xml", 3000);  // exactly as many as --entity-limit 3000 allows
  const std::string told = " entity expansions, the limit that guards against entity bombs (--entity-limit N raises it)\n";
  Result r = Vf("xml validate many.xml");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("vfhost: cannot validate many.xml: it has more than 50000" + told), std::string::npos) << r.err;
  r = Vf("xml validate some.xml --entity-limit 2999");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("vfhost: cannot validate some.xml: it has more than 2999" + told), std::string::npos) << r.err;
  r = Vf("xml validate some.xml --entity-limit 3000");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Vf("xml validate some.xml --entity-limit 0").status, 1);
  // A workspace's open is stopped in the guard's words too, and the
  // environment the option sets moves its limit.
  Copy(kFixtures + "/layout.json", "layout.json");
  r = Vf("xml export layout.json some.xml --out some.out.xml", "VARLO_XML_ENTITY_LIMIT=2999");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, std::string(kUnreadWorkspaceNotice) +
                       "vfhost: cannot open the workspace some.xml: The document expands entities more than 2999 "
                       "times. at ( 0 , 0 )\n");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/some.out.xml"));
  r = Vf("xml export layout.json some.xml --out some.out.xml", "VARLO_XML_ENTITY_LIMIT=3000");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/some.out.xml"));
}

// An alert the answers leave unanswered (the README's menu step run again
// asks whether to replace its file) ends with its own status, its words
// and how to answer it.
TEST_F(Program, AnUnansweredAlertSaysWhatItAskedAndHowToAnswer) {
  Copy(kFixtures + "/layout.json", "layout.json");
  Copy(kFixtures + "/pdf.answers", "pdf.answers");
  const std::string menu = "menu pdfexport \"Export as PDF...\" layout.json --answers pdf.answers";
  Result r = Vf(menu, "VFHOST_TEST_CLOCK=1");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string before = Slurp(dir_ + "/brochure.pdf");
  r = Vf(menu, "VFHOST_TEST_CLOCK=1");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("vfhost: the plug-in asked \"The file \xE2\x80\x9C" "brochure.pdf\xE2\x80\x9D exists already. "
                       "Replace it?\" (alert 22000: 1 Replace, 2 Cancel) and nothing answered it; answer it with a line "
                       "\"alert N\" (N the button's number) in the --answers file\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(Slurp(dir_ + "/brochure.pdf"), before);
  std::ofstream(dir_ + "/pdf.answers", std::ios::app) << "alert 1\n";
  r = Vf(menu, "VFHOST_TEST_CLOCK=1");
  EXPECT_EQ(r.status, 0) << r.err;
}

// ---- every script through every export ----------------------------------

// A story of one script between two Roman words, in a font of the host's
// or one it lacks (whose runs carry their script): the round trip a user
// makes, import of each export, gives the same text. LibreOffice's reading
// of each export (made by program/scripts/make-fixtures, which keeps the
// exports this test writes) is the same text too.
struct ScriptStory {
  const char* name;
  int script;
  const char* charset;  // the host's bytes of the script
  const char* hostFont;
  const char* missingFont;
  const char* words;
  bool wordPerfect;  // WordPerfect 6 has a place for the script
};
const ScriptStory kScriptStories[] = {
    {"japanese", 1, "SHIFT_JIS", "Osaka", "MS Mincho", "日本語の文章とカタカナ。あ□", false},
    {"chinese", 25, "GB2312", "Song", "SimSun", "你好，世界。中文", false},
    {"traditional", 2, "BIG5", "Apple LiSung Light", "PMingLiU", "繁體中文，你好。", false},
    {"korean", 3, "EUC-KR", "AppleGothic", "Batang", "안녕하세요, 세계.", false},
    {"hebrew", 5, "ISO-8859-8", "Arial Hebrew", "David", "שלום עולם, ספר.", true},
    {"czech", 29, "MAC-CENTRALEUROPE", "Times CE", "Nonesuch CE", "Příliš žluťoučký kůň úpěl ďábelské ódy.", true},
    {"polish", 29, "MAC-CENTRALEUROPE", "Times CE", "Nonesuch PL", "Zażółć gęślą jaźń.", true},
    {"cyrillic", 7, "MAC-CYRILLIC", "Times CY", "Nonesuch Cyr", "Привет, мир. Съешь ещё этих булок.", true},
    {"greek", 6, "ISO-8859-7", "GrTimes", "Nonesuch Greek", "Καλημέρα κόσμε. Ξεσκεπάζω την ψυχοφθόρα.", true},
};

// `in` from one charset to another; empty when a character has no place.
std::string Iconv(const std::string& in, const char* from, const char* to) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return "";
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = const_cast<char*>(in.data());
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  const bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && il == 0;
  iconv_close(cd);
  if (!ok) return "";
  out.resize(out.size() - ol);
  return out;
}

struct ScriptCase {
  const ScriptStory* story;
  bool hostHasFont;
};

class ScriptRoundTrip : public Program, public testing::WithParamInterface<ScriptCase> {
 protected:
  // The story as vfhost loads it: the host's bytes in "macText" (each as
  // the Mac Roman character of its value), the readable text in "text".
  std::string StoryJson(const ScriptStory& s, bool host) {
    const std::string bytes = Iconv(s.words, "UTF-8", s.charset);
    EXPECT_FALSE(bytes.empty()) << s.name << " has no place in " << s.charset;
    const std::string before = "Hello ", after = " world.\r";
    nlohmann::json font = {{"size", "12"}};
    font["font"] = host ? s.hostFont : s.missingFont;
    if (!host) font["script"] = s.script;
    const nlohmann::json roman = {{"font", "Times"}, {"size", "12"}};
    const int n = int(bytes.size()), total = int(before.size() + bytes.size() + after.size());
    nlohmann::json d = {
        {"format", "vfhost story 1"},
        {"text", before + s.words + after},
        {"macText", Iconv(before + bytes + after, "MACINTOSH", "UTF-8")},
        {"characterRuns",
         {{{"offset", 0}, {"length", int(before.size())}, {"attributes", roman}},
          {{"offset", int(before.size())}, {"length", n}, {"attributes", font}},
          {{"offset", int(before.size()) + n}, {"length", int(after.size())}, {"attributes", roman}}}},
        {"paragraphRuns", {{{"offset", 0}, {"length", total}, {"attributes", nlohmann::json::object()}}}},
    };
    if (!host) d["fonts"] = {{{"number", -2}, {"name", s.missingFont}}};
    return d.dump();
  }
};

std::string Trimmed(std::string t) {
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n' || t.back() == ' ')) t.pop_back();
  return t;
}

TEST_P(ScriptRoundTrip, EachExportReadsBackAsTheStory) {
  const ScriptStory& s = *GetParam().story;
  const bool host = GetParam().hostHasFont;
  const std::string name = std::string(s.name) + (host ? "-host" : "-missing");
  {
    std::ofstream(dir_ + "/story.json") << StoryJson(s, host);
  }
  const std::string want = std::string("Hello ") + s.words + " world.";
  struct Type {
    const char* code;
    const char* suffix;
  } types[] = {{"'RTF '", ".rtf"}, {"W8BN", ".doc"}, {"W6BN", ".w6.doc"}, {".WP6", ".wpd"}, {"TEXT", ".txt"}};
  const char* keep = std::getenv("VFHOST_SCRIPTS_KEEP");
  const std::string fixtures = kFixtures + "/scripts/";
  for (const Type& t : types) {
    if (t.code == std::string(".WP6") && !s.wordPerfect) continue;  // no set of the format holds the script
    SCOPED_TRACE(t.code);
    const std::string file = name + t.suffix;
    // The test clock: the RTF export writes the time of its revision.
    Result r = Vf(std::string("export story.json --type ") + t.code + " --out " + file, "VFHOST_TEST_CLOCK=1");
    ASSERT_EQ(r.status, 0) << r.err;
    r = Vf("import " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Trimmed(nlohmann::json::parse(r.out)["text"]), want);
    if (t.code == std::string("TEXT")) continue;  // tagged text is ours alone
    if (keep) {
      fs::copy_file(dir_ + "/" + file, std::string(keep) + "/" + file, fs::copy_options::overwrite_existing);
    } else {
      EXPECT_TRUE(Slurp(dir_ + "/" + file) == Slurp(fixtures + file)) << "not the bytes LibreOffice read";
      EXPECT_EQ(Trimmed(Slurp(fixtures + file + ".lo.txt")), want);
    }
  }
}

std::vector<ScriptCase> ScriptCases() {
  std::vector<ScriptCase> out;
  for (const ScriptStory& s : kScriptStories)
    for (bool host : {true, false}) out.push_back({&s, host});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Stories, ScriptRoundTrip, testing::ValuesIn(ScriptCases()),
                         [](const testing::TestParamInfo<ScriptCase>& i) {
                           return std::string(i.param.story->name) + (i.param.hostHasFont ? "HostFont" : "MissingFont");
                         });

}  // namespace
