/*
 * Runs the built program as a child process and checks what it prints, how it exits and which URL
 * it asks to have opened. The fixture gives each test its own temporary folder holding a small
 * shell script, which the program is told to use through VF_URL_OPENER. That script logs its
 * arguments to a file that the test reads back after the run. One test assembles a bundle for each
 * case, the other runs the delivered bundle in place.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// A file that does not exist reads as an empty string, which is how a run that opened nothing
// shows up.
std::string Read(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class HelpOpener : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs this writable string and
    // not a temporary.
    std::string t = (fs::temp_directory_path() / "helpopener-XXXXXX").string();
    ASSERT_NE(::mkdtemp(t.data()), nullptr);
    dir_ = t;
    // The script appends one line for each argument, so a single opened URL reads back as the URL
    // and a newline, and a second call would show as a further line.
    std::ofstream(dir_ / "opener") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '"
                                   << (dir_ / "opened").string() << "'; done\n";
    ::chmod((dir_ / "opener").c_str(), 0755);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A bundle "Help Opener.app" (a space in the path, as users' folders have)
  // with the program, the Info lines and, when `book` is set, a book folder
  // of that name holding the start page.
  fs::path Bundle(const std::string& info, const std::string& book) {
    const fs::path app = dir_ / "Help Opener.app";
    fs::create_directories(app / "Contents/MacOs");
    // The program is copied into the bundle because it looks up its Info entries and its book
    // through the bundle it runs from.
    fs::copy_file(HELPOPENER_EXE, app / "Contents/MacOs/helpopener");
    std::ofstream(app / "Contents/Info.txt") << info;
    if (!book.empty()) {
      fs::create_directories(app / "Contents/Resources" / book);
      std::ofstream(app / "Contents/Resources" / book / "6_0_Help.htm") << "<html></html>\n";
    }
    return app;
  }
  // Runs the program; its standard output, and its exit status in `status`.
  std::string Run(const fs::path& app, int& status) {
    // The single quotes keep the space in "Help Opener.app" from splitting the path in the shell.
    const std::string cmd = "VF_URL_OPENER='" + (dir_ / "opener").string() + "' '" +
                            (app / "Contents/MacOs/helpopener").string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[256];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int w = ::pclose(p);
    // A program ended by a signal has no exit status and is reported as -1, which cannot match the
    // expected 0.
    status = WIFEXITED(w) ? WEXITSTATUS(w) : -1;
    return out;
  }
  std::string Opened() { return Read(dir_ / "opened"); }
  fs::path dir_;
};

TEST_F(HelpOpener, RegistersTheBookAndOpensItsStartPageOrPrintsWhatFailed) {
  struct Case {
    const char* what;
    std::string info, book, printed;
    bool opens;
  };
  // The two messages carry no newline, so a case in which both steps fail expects them run
  // together.
  const Case cases[] = {
      {"complete", "CFBundleHelpBookName = \"Varlo Help #1\"\n", "Varlo Help #1", "", true},
      {"book folder key", "CFBundleHelpBookName = Varlo Help\nCFBundleHelpBookFolder = pages\n", "pages", "", true},
      {"no book name", "CFBundleName = helpopener\n", "Varlo Help", "Error while resgistering help book! -43Unable to open Help book! -43", false},
      {"book name a number", "CFBundleHelpBookName = 60\nCFBundleHelpBookFolder = pages\n", "pages", "Unable to open Help book! -50", false},
      {"book folder missing", "CFBundleHelpBookName = Varlo Help\n", "",
       "Error while resgistering help book! -43Unable to open Help book! -43", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bundle and the log must go before each case: copy_file refuses an existing target, and
    // the script only appends to its log.
    fs::remove_all(dir_ / "Help Opener.app");
    fs::remove(dir_ / "opened");
    const fs::path app = Bundle(c.info, c.book);
    int status = -1;
    EXPECT_EQ(Run(app, status), c.printed);
    EXPECT_EQ(status, 0);
    if (c.opens) {
      // The expected URL is built from the path with symbolic links resolved, as the temporary
      // folder may be reached through one.
      std::string path = fs::canonical(app).string();
      std::string encoded;
      for (char ch : path) encoded += ch == ' ' ? std::string("%20") : std::string(1, ch);
      std::string book;
      // "Varlo Help #1" is expected as "Varlo%20Help%20%231"; a bare "#" would start the URL's
      // fragment.
      for (char ch : c.book) book += ch == ' ' ? "%20" : ch == '#' ? "%23" : std::string(1, ch);
      EXPECT_EQ(Opened(), "file://" + encoded + "/Contents/Resources/" + book + "/6_0_Help.htm\n");
    } else {
      EXPECT_EQ(Opened(), "");
    }
  }
}

TEST_F(HelpOpener, TheDeliveredBundleOpensItsOwnBookAndTheStartPageIsValidHtml) {
  const fs::path app = HELPOPENER_APP;
  const std::string cmd = "VF_URL_OPENER='" + (dir_ / "opener").string() + "' '" +
                          (app / "Contents/MacOs/helpopener").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(Opened(), "file://" + fs::canonical(app).string() +
                          "/Contents/Resources/VarloFolian%20Help/6_0_Help.htm\n");
  const std::string lint = "xmllint --html --noout '" + (app / "Contents/Resources/VarloFolian Help/6_0_Help.htm").string() +
                           "' 2>&1";
  FILE* p = ::popen(lint.c_str(), "r");
  std::string out;
  char buf[256];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  // Standard error is folded into the output, so a warning fails the test even when xmllint exits
  // with 0.
  EXPECT_EQ(::pclose(p), 0) << out;
  EXPECT_EQ(out, "");
}

}  // namespace
