// The Ghostscript kit, checked with independent PDF readers (qpdf, poppler).
// Each test starts one or two gs processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/wait.h>

#include "Run.h"
#include "TempDir.h"
#include "pdfbridge/BridgeTesting.h"
#include "pdfbridge/GsKit.h"
#include "pdfbridge/pdfbridge.h"

namespace {

constexpr int32_t Fix(double v) { return static_cast<int32_t>(v * 65536); }

const char kTwoPages[] =
    "%!PS-Adobe-3.0\n"
    "/Helvetica findfont 24 scalefont setfont\n"
    "72 700 moveto (Hello pdfbridge) show showpage\n"
    "72 700 moveto (Second page) show showpage\n";

// The loop runs from 0 to 200 and leaves 201 strings of 1000000 bytes on the stack, about 201 MB,
// before ] makes them an array. As they all stay in use, collecting garbage frees nothing, and
// under a low limit showpage is not reached.
const char kMemoryHog[] =
    "%!PS\n"
    "/hog [ 0 1 200 { pop 1000000 string } for ] def\n"
    "72 700 moveto /Helvetica findfont 12 scalefont setfont (never) show showpage\n";

int Input(const char* text) { return postscript_dll_input(text, static_cast<int>(strlen(text))); }

// waitpid fails with ECHILD just when the process has no children, neither running nor ended and
// still to be waited for. A pid or 0 as its answer means that a gs was left behind.
bool NoChildLeft() {
  int status;
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

class PdfBridgeGsKit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The unique_ptr goes into InstallKit; the plain pointer kept here gives the tests what the
    // bridge's own functions do not show, such as the work folder and the process id.
    gs = static_cast<pdfbridge::GsKit*>(
        pdfbridge::InstallKit(std::make_unique<pdfbridge::GsKit>()));
    pdfbridge::testing::TapOutput(&out, &err);
  }
  // out and err die with the fixture, so the tap has to let go of them first.
  void TearDown() override { pdfbridge::testing::TapOutput(nullptr, nullptr); }

  std::string DevicePath() const { return "%os%=;%temp%=" + dir.path(); }
  int Start() { return postscript_dll_startup(0, "%lib%init.ps", DevicePath().c_str()); }
  int DistilInto(const std::string& pdf, const char* ps) {
    std::string in = dir.file("job.ps", ps);
    PDFDistillSettingsRec s{};
    s.width = Fix(612);
    s.height = Fix(792);
    s.xResolution = s.yResolution = Fix(300);
    return VPDFStartDistill(in.c_str(), pdf.c_str(), &s);
  }

  pdfbridge::GsKit* gs = nullptr;
  std::string out, err;
  TempDir dir;
};

TEST_F(PdfBridgeGsKit, DistilsAPdfThatIndependentReadersAccept) {
  // Parentheses and the backslash are special in PostScript strings, and %d in a gs output name
  // stands for the page number. The folder has to come out under its literal name all the same.
  std::string folder = dir.path() + "/a(b)\\c%d";
  std::filesystem::create_directory(folder);
  std::string pdf = folder + "/x.pdf";
  ASSERT_EQ(Start(), 0);
  std::string work = gs->workFolder();
  EXPECT_EQ(std::filesystem::status(work).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_EQ(work.rfind(dir.path(), 0), 0u);  // made in the %temp% root
  ASSERT_EQ(DistilInto(pdf, kTwoPages), 0) << out << err;

  EXPECT_EQ(RunTool({PB_QPDF, "--check", pdf}).status, 0) << out << err;
  RunResult info = RunTool({PB_PDFINFO, pdf});
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("612 x 792 pts"), std::string::npos) << info.out;
  RunResult text = RunTool({PB_PDFTOTEXT, pdf, "-"});
  EXPECT_NE(text.out.find("Hello pdfbridge"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("Second page"), std::string::npos) << text.out;

  EXPECT_EQ(postscript_dll_finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(work));
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(PdfBridgeGsKit, RelativePdfPathsNameFilesInTheCurrentFolder) {
  std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::create_directory(dir.path() + "/sub");
  std::filesystem::current_path(dir.path());
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(DistilInto("here.pdf", kTwoPages), 0);
  EXPECT_EQ(DistilInto("sub/there.pdf", kTwoPages), 0);
  EXPECT_EQ(postscript_dll_finish(), 0);
  std::filesystem::current_path(was);
  EXPECT_EQ(RunTool({PB_QPDF, "--check", dir.path() + "/here.pdf"}).status, 0) << err;
  EXPECT_EQ(RunTool({PB_QPDF, "--check", dir.path() + "/sub/there.pdf"}).status, 0) << err;
}

TEST_F(PdfBridgeGsKit, TheJobServerReportsErrorsGoesOnAndStaysSafe) {
  ASSERT_EQ(Start(), 0);
  // foo fails, and the rest of the text still runs: "after" is printed. readstring takes the five
  // bytes after its own newline, so ABCDE shows that currentfile reads from the job's text itself.
  // The last two lines try a file outside the granted folders and a write into systemdict, and
  // both are refused.
  ASSERT_EQ(Input("foo\n(after) = flush\n"
                  "currentfile 5 string readstring\nABCDE pop = flush\n"
                  "(/etc/passwd) (r) file\n"
                  "systemdict /pdfbridgeX 1 put\n"),
            0);
  ASSERT_EQ(postscript_dll_eof(), 0) << err;
  EXPECT_NE(out.find("%%[ Error: undefined; OffendingCommand: foo ]%%\nafter\nABCDE\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("%%[ Error: invalidfileaccess; OffendingCommand: file ]%%"),
            std::string::npos);
  EXPECT_NE(out.find("%%[ Error: invalidaccess; OffendingCommand: put ]%%"), std::string::npos);
  EXPECT_EQ(out.find("ready"), std::string::npos);  // the kit's own line stays the kit's
  EXPECT_EQ(postscript_dll_finish(), 0);
}

TEST_F(PdfBridgeGsKit, FullPipesBothWaysNeverStall) {
  // Far more than a pipe holds, in one input, echoed back as it runs.
  std::string job;
  // About 529000 bytes, where a Linux pipe holds 65536 by default. Were all of it written before
  // any echo is read, gs would block on its full output and stop reading, and both sides would
  // wait for ever.
  for (int i = 0; i < 20000; ++i) job += "(line " + std::to_string(i) + " of the echo) =\n";
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(postscript_dll_input(job.data(), static_cast<int>(job.size())), 0);
  ASSERT_EQ(postscript_dll_eof(), 0);
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 20000);
  EXPECT_NE(out.find("line 19999 of the echo\n"), std::string::npos);
  EXPECT_EQ(postscript_dll_finish(), 0);
}

TEST_F(PdfBridgeGsKit, JobsWriteIntoTheWorkFolderAndGrantedFoldersOnly) {
  ASSERT_EQ(Start(), 0);
  std::string scratch = gs->workFolder() + "/scratch";
  ASSERT_EQ(Input(("(" + scratch + ") (w) file closefile\n(" + dir.path() +
                   "/outside) (w) file\n").c_str()),
            0);
  // Process ids tell a restart from a process that ran on: the new grant must change the id, while
  // the same folder named again with a slash at its end must not.
  pid_t first = gs->jobProcess();
  // A grant the running process lacks restarts it before the next input.
  gs->permit(dir.path(), pdfbridge::Access::Write);
  ASSERT_EQ(Input(("(" + dir.path() + "/granted) (w) file closefile\n").c_str()), 0);
  pid_t second = gs->jobProcess();
  EXPECT_NE(second, first);
  gs->permit(dir.path() + "/", pdfbridge::Access::Write);  // held already
  ASSERT_EQ(Input("\n"), 0);
  EXPECT_EQ(gs->jobProcess(), second);
  ASSERT_EQ(postscript_dll_eof(), 0);
  EXPECT_TRUE(std::filesystem::exists(scratch));  // the child's TMPDIR is the kit's
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/outside"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/granted"));
  EXPECT_NE(out.find("%%[ Error: invalidfileaccess; OffendingCommand: file ]%%"),
            std::string::npos);
  EXPECT_EQ(postscript_dll_finish(), 0);
}

TEST_F(PdfBridgeGsKit, AJobPastTheMemoryLimitRestartsTheInterpreter) {
  ASSERT_EQ(VPDFResetJawsVMSize(32), 0);
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(DistilInto(dir.path() + "/hog.pdf", kMemoryHog), -10);
  EXPECT_NE(out.find("%%[ Error: VMerror; OffendingCommand"), std::string::npos) << out;
  EXPECT_EQ(jawsVMError, 0);
  EXPECT_EQ(panicked, 0);
  out.clear();
  ASSERT_EQ(DistilInto(dir.path() + "/after.pdf", kTwoPages), 0) << out << err;
  EXPECT_EQ(RunTool({PB_QPDF, "--check", dir.path() + "/after.pdf"}).status, 0);
  EXPECT_EQ(postscript_dll_finish(), 0);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(PdfBridgeGsKit, AKilledGsIsAFatalStop) {
  ASSERT_EQ(Start(), 0);
  // An endless loop, so gs is still at work when the signal comes. Input returns 0 without waiting
  // for the text to finish.
  ASSERT_EQ(Input("/n 0 def { /n n 1 add def } loop\n"), 0);
  // kill with pid 0 would hit this test's own process group, so the id is checked first.
  ASSERT_GT(gs->jobProcess(), 0);
  ::kill(gs->jobProcess(), SIGKILL);
  EXPECT_EQ(postscript_dll_eof(), -1);
  EXPECT_EQ(panicked, 1);
  EXPECT_NE(err.find("signal 9"), std::string::npos) << err;
  // After a fatal stop an input gives -1 and a start-up -2. The way back taken here is finish,
  // VPDFResetJawsVMSize and start-up, in that order.
  EXPECT_EQ(Input("1\n"), -1);
  EXPECT_EQ(Start(), -2);
  EXPECT_EQ(Input("1\n"), -1);
  EXPECT_EQ(postscript_dll_finish(), 0);
  EXPECT_EQ(VPDFResetJawsVMSize(100), 0);
  ASSERT_EQ(Start(), 0);
  EXPECT_EQ(Input("(back) = flush\n"), 0);
  EXPECT_EQ(postscript_dll_eof(), 0);
  EXPECT_NE(out.find("back\n"), std::string::npos);
  EXPECT_EQ(postscript_dll_finish(), 0);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(PdfBridgeGsKit, InterruptEndsTheJob) {
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(Input("{} loop\n"), 0);
  // An interrupt ends the process but is no fatal stop: panicked stays 0, and the next input gets
  // a new process without another start-up.
  EXPECT_EQ(postscript_dll_interrupt(nullptr), 0);
  EXPECT_NE(out.find("%%[ Error: interrupt; OffendingCommand: --interrupt-- ]%%\n"),
            std::string::npos);
  EXPECT_EQ(gs->jobProcess(), 0);
  EXPECT_EQ(panicked, 0);
  EXPECT_EQ(Input("(next) = flush\n"), 0);  // a process of its own
  EXPECT_EQ(postscript_dll_eof(), 0);
  EXPECT_NE(out.find("next\n"), std::string::npos);
  EXPECT_EQ(postscript_dll_finish(), 0);
}

TEST_F(PdfBridgeGsKit, AStalledJobIsAFatalStop) {
  // The loop prints nothing, so 300 ms of silence pass while the end of file is awaited. The kit
  // then gives up, ends the process and counts it as a fatal stop.
  gs->setTimeout(std::chrono::milliseconds(300));
  ASSERT_EQ(Start(), 0);
  ASSERT_EQ(Input("{} loop\n"), 0);
  EXPECT_EQ(postscript_dll_eof(), -1);
  EXPECT_EQ(panicked, 1);
  EXPECT_EQ(gs->jobProcess(), 0);
  EXPECT_EQ(postscript_dll_finish(), 0);
  EXPECT_TRUE(NoChildLeft());
}

TEST_F(PdfBridgeGsKit, AMissingProgramFailsTheMemorySetUp) {
  gs->setProgram(dir.path() + "/no-gs");
  EXPECT_EQ(Start(), -4);
  // The second program exists but is a one-line script that answers nothing. After the first
  // failure a start-up can be tried again at once, and gives -4 rather than the -2 that follows a
  // fatal stop.
  gs->setProgram(dir.file("not-a-program", "#!/bin/sh\n"));
  EXPECT_EQ(Start(), -4);
}

TEST_F(PdfBridgeGsKit, FoldersGsCannotNameSafelyAreNotGranted) {
  // gs on Unix splits its lists of permitted paths at colons, so this folder would read as two
  // paths. The PDF must appear neither there nor in the folder above.
  std::string folder = dir.path() + "/a:b";
  std::filesystem::create_directory(folder);
  ASSERT_EQ(Start(), 0);
  DistilInto(folder + "/x.pdf", kTwoPages);
  EXPECT_FALSE(std::filesystem::exists(folder + "/x.pdf"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/x.pdf"));
  EXPECT_EQ(postscript_dll_finish(), 0);
}

}  // namespace

namespace {

// A host that ends without finishing the bridge leaves no work folder.
TEST(PdfBridgeGsKitExit, TheWorkFolderGoesWhenTheHostEndsWithoutFinishing) {
  TempDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    auto* gs = static_cast<pdfbridge::GsKit*>(
        pdfbridge::InstallKit(std::make_unique<pdfbridge::GsKit>()));
    if (postscript_dll_startup(0, nullptr, ("%os%=;%temp%=" + dir.path()).c_str()) != 0 ||
        postscript_dll_input("1 pop\n", 6) != 0)
      ::_exit(2);
    std::string work = gs->workFolder() + "\n";
    if (::write(fds[1], work.data(), work.size()) != static_cast<ssize_t>(work.size())) ::_exit(3);
    ::close(fds[1]);
    // std::exit runs the exit handlers, which _exit above skips, but does not unwind the stack:
    // the child's copy of dir is not destroyed, and the folder the parent goes on using stays.
    std::exit(0);
  }
  ::close(fds[1]);
  std::string work;
  char buf[512];
  // Reads until the writing end is closed everywhere, which works because the parent has closed
  // its own copy just before.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) work.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_FALSE(work.empty());
  work.pop_back();
  EXPECT_EQ(work.rfind(dir.path() + "/pdfbridge-", 0), 0u) << work;
  EXPECT_FALSE(std::filesystem::exists(work)) << work;

  // A host killed outright leaves its folder: the next bridge in the same
  // folder removes it, and keeps those of hosts still running.
  pid = ::fork();
  if (pid == 0) {
    auto* gs = static_cast<pdfbridge::GsKit*>(
        pdfbridge::InstallKit(std::make_unique<pdfbridge::GsKit>()));
    if (postscript_dll_startup(0, nullptr, ("%os%=;%temp%=" + dir.path()).c_str()) != 0)
      ::_exit(2);
    std::filesystem::rename(gs->workFolder(), dir.path() + "/pdfbridge-killed");
    ::raise(SIGKILL);
  }
  // An ended process keeps its id until it is waited for. After this the dead host's id is free,
  // so its folder can be told from one still in use.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_TRUE(std::filesystem::exists(dir.path() + "/pdfbridge-killed"));
  std::filesystem::create_directory(dir.path() + "/pdfbridge-living");
  // The living folder names this very process as its owner, and the bridge started next must leave
  // it alone.
  dir.file("pdfbridge-living/owner", std::to_string(::getpid()) + "\n");
  pdfbridge::InstallKit(std::make_unique<pdfbridge::GsKit>());
  ASSERT_EQ(postscript_dll_startup(0, nullptr, ("%os%=;%temp%=" + dir.path()).c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/pdfbridge-killed"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/pdfbridge-living"));
  EXPECT_EQ(postscript_dll_finish(), 0);
}

}  // namespace
