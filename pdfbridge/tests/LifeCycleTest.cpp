// Entry points, hooks and the life cycle of the interpreter, on ScriptKit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "ScriptKit.h"
#include "pdfbridge/pdfbridge.h"

namespace {

const char kDefault[] =
    "%os%=;%font%+/jaws2.4/font;%resource%+/jaws2.4/resource;%lib%+/jaws2.4/lib;%temp%=/temp;"
    "%atmfont%=/psfonts;%ttfont%=/windows/system;%default%+/jaws2.4/default";

// Passes the length without the terminating zero.
int Input(const char* text) { return postscript_dll_input(text, static_cast<int>(strlen(text))); }

// The call is stored, not made, when the table is built, so that Walk can run the steps strictly
// in order.
struct Step {
  const char* what;
  std::function<int()> call;
  int expected;
};

// Each step acts on the state the earlier ones left. A wrong answer is reported under the step's
// name and the walk goes on, so one early failure can cause several later ones.
void Walk(const std::vector<Step>& steps) {
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(s.call(), s.expected);
  }
}

const Step kStartup{"startup", [] { return postscript_dll_startup(0, "%lib%init.ps", nullptr); }, 0};
// Reuses the call of kStartup with another expected answer, so both always start with the same
// arguments.
Step StartupGives(int r) { return {"startup", kStartup.call, r}; }
Step InputGives(int r) { return {"input", [] { return Input("1 2 add\n"); }, r}; }
Step EofGives(int r) { return {"eof", [] { return postscript_dll_eof(); }, r}; }
Step InterruptGives(int r) { return {"interrupt", [] { return postscript_dll_interrupt(nullptr); }, r}; }
Step FinishGives(int r) { return {"finish", [] { return postscript_dll_finish(); }, r}; }
// Captures mb by value, because the lambda outlives this function's parameter.
Step ResetGives(int mb, int r) { return {"reset", [mb] { return VPDFResetJawsVMSize(mb); }, r}; }

TEST(PdfBridgeLifeCycle, NullAndEmptyDevicePathsTakeTheDefault) {
  ScriptKit& kit = ScriptKit::Install();
  EXPECT_STREQ(GetDevicePathStr(), "");
  EXPECT_EQ(postscript_dll_startup(0, "%lib%init.ps", nullptr), 0);
  EXPECT_STREQ(GetDevicePathStr(), kDefault);
  // Memory, start, then an empty input that runs its initialisation.
  EXPECT_EQ(kit.calls, (std::vector<std::string>{"devices", "initmem", "startup", "input "}));
  EXPECT_EQ(postscript_dll_finish(), 0);
  // After a finish, start-up is refused until a reset, so the second half of the test needs this
  // call.
  EXPECT_EQ(VPDFResetJawsVMSize(100), 0);
  // A path set beforehand does not survive an empty argument: start-up puts the default in its
  // place.
  SetDevicePathStr("%os%=");
  EXPECT_EQ(postscript_dll_startup(0, "%lib%init.ps", ""), 0);
  EXPECT_STREQ(GetDevicePathStr(), kDefault);
}

TEST(PdfBridgeLifeCycle, StateTable) {
  ScriptKit& kit = ScriptKit::Install();
  // Start-up answers -2 while the interpreter is running and -1 once it has finished. The other
  // calls answer -1 whenever it is not running.
  Walk({InputGives(-1), EofGives(-1), InterruptGives(-1), FinishGives(-1),  // not started
        kStartup, StartupGives(-2), InputGives(0), EofGives(0), InterruptGives(0),
        FinishGives(0), FinishGives(-1), InputGives(-1), EofGives(-1), InterruptGives(-1),
        StartupGives(-1),  // finished until the reset
        ResetGives(100, 0), kStartup, InputGives(0), FinishGives(0)});
  EXPECT_EQ(initialised, 0);
  EXPECT_EQ(finalised, 1);
  // Finish halts and releases; the second start-up built and started anew.
  int halts = 0, startups = 0;
  for (const std::string& c : kit.calls) {
    // The two figures are halt's restart and release arguments. The refused start-ups in the walk
    // must not reach the kit, which is why exactly two startups are expected.
    halts += c == "halt 0 1";
    startups += c == "startup";
  }
  EXPECT_EQ(halts, 2);
  EXPECT_EQ(startups, 2);
}

TEST(PdfBridgeLifeCycle, MemorySizeBoundsAndBytes) {
  ScriptKit::Install();
  // The size before any reset is 300 MB: 300 x 1048576 = 314572800.
  EXPECT_EQ(dps_macosx_allocsize(), 314572800);
  struct Case {
    // Both limits, 32 and 1024, are accepted. The refused 0 comes after 100 on purpose: the size
    // checked below is still 100 x 1048576 = 104857600, so a refusal changes nothing.
    int megabytes, result;
  } cases[] = {{31, -6}, {1025, -6}, {-1, -6}, {32, 0}, {1024, 0}, {100, 0}, {0, -6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.megabytes);
    EXPECT_EQ(VPDFResetJawsVMSize(c.megabytes), c.result);
  }
  EXPECT_EQ(dps_macosx_allocsize(), 104857600);  // the last size taken stays
}

TEST(PdfBridgeLifeCycle, ResetClearsOnlyTheFinishedMark) {
  ScriptKit::Install();
  // The refused 31 must leave the finished mark in place, so start-up still answers -1. Only the
  // accepted 64 lifts it.
  Walk({kStartup, FinishGives(0), ResetGives(31, -6), StartupGives(-1), ResetGives(64, 0)});
  EXPECT_EQ(finalised, 0);
  Walk({kStartup, InputGives(0)});
}

TEST(PdfBridgeLifeCycle, MemorySetUpFailureAnswersMinus4) {
  ScriptKit& kit = ScriptKit::Install();
  // The failure comes before the interpreter counts as started, so the next start-up can succeed
  // with no finish or reset in between.
  kit.initmemResult = -1;
  Walk({StartupGives(-4), InputGives(-1)});
  EXPECT_EQ(initialised, 0);
  kit.initmemResult = 0;
  Walk({kStartup, InputGives(0)});
}

TEST(PdfBridgeLifeCycle, FatalStopInStartUpAndTheWayBack) {
  // In the interpreter's start or in the empty input that runs its
  // initialisation.
  for (const char* where : {"startup", "input"}) {
    SCOPED_TRACE(where);
    ScriptKit& kit = ScriptKit::Install();
    // Arms the first call of that name. For input, this is the empty one that start-up itself
    // makes, not a later call by the test.
    kit.on(where, 1).panic = true;
    Walk({StartupGives(-5)});
    EXPECT_EQ(panicked, 1);
    // Still counted as started despite the -5, so another start-up answers -2. The way back is
    // finish, then reset, then start-up.
    EXPECT_EQ(initialised, 1);
    EXPECT_EQ(kit.calls.back(), "halt 0 0");  // halted, memory kept
    Walk({InputGives(-1), EofGives(-1), InterruptGives(-1), StartupGives(-2), InputGives(-1),
          FinishGives(0), ResetGives(100, 0), kStartup, InputGives(0), EofGives(0),
          FinishGives(0), ResetGives(100, 0)});
    EXPECT_EQ(panicked, 0);
  }
}

TEST(PdfBridgeLifeCycle, FatalStopInTheMemorySetUp) {
  ScriptKit& kit = ScriptKit::Install();
  kit.on("initmem", 1).panic = true;
  Walk({StartupGives(-5), InputGives(-1)});
  // Unlike a stop in the later stages of start-up, this one leaves initialised at 0, so neither
  // finish nor reset is needed.
  EXPECT_EQ(initialised, 0);
  Walk({kStartup, InputGives(0)});  // never started: a start-up may try again
}

TEST(PdfBridgeLifeCycle, FatalStopInAJobFailsThatCallAndLaterOnes) {
  ScriptKit& kit = ScriptKit::Install();
  // Start-up's empty input is the first call and the good one in the walk the second, so the stop
  // falls in the walk's second InputGives.
  kit.on("input", 3).panic = true;
  kit.on("eof", 1).panic = true;
  Walk({kStartup, InputGives(0), InputGives(-1), InputGives(-1), EofGives(-1)});
  // The empty input is not kept in inputs. The two entries are the good input and the one that
  // stopped; the last one never reached the kit.
  EXPECT_EQ(kit.inputs.size(), 2u);  // nothing fed after the stop
  // The stop armed for eof never fires, because the bridge answers -1 without calling the kit.
  EXPECT_EQ(std::count(kit.calls.begin(), kit.calls.end(), "eof"), 0);
}

TEST(PdfBridgeLifeCycle, FatalStopInFinishAnswersMinus1) {
  struct PanicOnRelease : ScriptKit {
    int halt(int restart, int release) override {
      ScriptKit::halt(restart, release);
      // Panics only when halt is asked to release memory, which finish does. The base class runs
      // first, so the halt itself is carried out as usual.
      if (release) postscript_panic("stop in halt");
      return 0;
    }
  };
  pdfbridge::InstallKit(std::make_unique<PanicOnRelease>());
  Walk({kStartup, FinishGives(-1)});
  EXPECT_EQ(panicked, 1);
}

TEST(PdfBridgeLifeCycle, StateFiveRefusesInputAndFeedsNothing) {
  ScriptKit& kit = ScriptKit::Install();
  // The state changes during start-up's empty input, yet start-up still answers 0. Only input is
  // refused, with -9; eof and interrupt go on working.
  kit.on("input", 1).state = 5;
  Walk({kStartup, InputGives(-9), EofGives(0), InterruptGives(0)});
  EXPECT_TRUE(kit.inputs.empty());
  // Leaving state 5 is enough for input to be taken again; no restart is needed.
  postscript_state(2);
  Walk({InputGives(0)});
  EXPECT_EQ(kit.inputs.size(), 1u);
}

TEST(PdfBridgeLifeCycle, InterruptRaisesInterruptOrTimeout) {
  ScriptKit& kit = ScriptKit::Install();
  Walk({kStartup});
  // Its value is 0, the same as no value at all, so what differs between the two calls is a null
  // against a non-null pointer.
  int token = 0;
  EXPECT_EQ(postscript_dll_interrupt(nullptr), 0);
  EXPECT_EQ(kit.pendingError, 58);
  EXPECT_EQ(postscript_dll_interrupt(&token), 0);
  EXPECT_EQ(kit.pendingError, 178);
}

TEST(PdfBridgeLifeCycle, BadInputArgumentsAreRefused) {
  ScriptKit& kit = ScriptKit::Install();
  Walk({kStartup});
  EXPECT_EQ(postscript_dll_input(nullptr, 4), -1);
  EXPECT_EQ(postscript_dll_input("abc", -1), -1);
  EXPECT_TRUE(kit.inputs.empty());
  // A null pointer is accepted when the length is 0, as there is nothing to read.
  EXPECT_EQ(postscript_dll_input(nullptr, 0), 0);
}

TEST(PdfBridgeLifeCycle, PanicOutsideAnEntryPointMarksTheStopAndReturns) {
  ScriptKit& kit = ScriptKit::Install();
  Walk({kStartup});
  // The message may be null. With no entry point running, the call comes back here, and the stop
  // shows in panicked and in the refused input that follows.
  postscript_panic(nullptr);
  EXPECT_EQ(panicked, 1);
  EXPECT_FALSE(kit.isAlive);
  Walk({InputGives(-1)});
}

TEST(PdfBridgeLifeCycle, QuietHooks) {
  EXPECT_EQ(postscript_state(4), 4);
  EXPECT_EQ(gJawsState, 4);
  EXPECT_EQ(postscript_codetick(), 0);
  EXPECT_EQ(postscript_rendertick(), 0);
  EXPECT_EQ(postscript_stderr("x", 1), 0);
}

// The line scanner: each case feeds chunks and says after which chunk a flag
// is first set (0: never).
TEST(PdfBridgeOutputHook, LinesAreCheckedWhenTheyEnd) {
  std::string big(3000, 'x');
  // Longer than the room left: the 36 bytes before it plus 2040 make 2076, past the 2048 limit.
  // The chunk is dropped, but the line held so far is ended and checked, hence vmAt 2.
  std::string fill(2040, 'y');
  struct Case {
    const char* what;
    std::vector<std::string> chunks;
    int vmAt, fontAt;
  } cases[] = {
      {"VMerror in two chunks", {"%%[ Error: VMerror; Offending", "Command: string ]%%\n"}, 2, 0},
      {"a whole line", {"%%[ Error: VMerror; OffendingCommand: x ]%%\n"}, 1, 0},
      {"invalidfont", {"%%[ Error: invalidfont; OffendingCommand: findfont ]%%\n"}, 0, 1},
      {"no line feed yet", {"%%[ Error: VMerror; OffendingCommand: x ]%%"}, 0, 0},
      {"a 3000-byte chunk ends the line before it",
       {"%%[ Error: invalidfont; OffendingCommand: show ]%%", big, "%%[ Error: VMerror; "},
       0, 2},
      {"a chunk that would reach 2048 bytes is dropped",
       {"%%[ Error: VMerror; OffendingCommand", fill}, 2, 0},
      {"an empty chunk ends the line", {"%%[ Error: VMerror; OffendingCommand: a ]%%", ""}, 2, 0},
      {"several lines in one chunk count as one",
       {"ok\n%%[ Error: invalidfont; OffendingCommand: x ]%%\nmore\n"}, 0, 1},
      {"the line feed alone ends the line", {"%%[ Error: VMerror; OffendingCommand: y ]%%", "\n"},
       2, 0},
      {"other errors", {"%%[ Error: typecheck; OffendingCommand: add ]%%\n"}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The flags and count are global. Without the reset, a flag from one case would show in the
    // next, and an unfinished line would become the start of the next case's text.
    jawsVMError = gJawsInvalidFontError = 0;
    count = 0;
    int vm = 0, font = 0;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      EXPECT_EQ(postscript_output(c.chunks[i].data(), static_cast<int>(c.chunks[i].size())), 0);
      // Keeps the number of the first chunk after which the flag is seen, counted from 1, so that
      // 0 can mean never.
      if (jawsVMError && !vm) vm = static_cast<int>(i + 1);
      if (gJawsInvalidFontError && !font) font = static_cast<int>(i + 1);
      // Must hold after each chunk, the dropped ones included, or the line would outgrow its
      // buffer.
      EXPECT_LT(count, kOutputMessageSize);
    }
    EXPECT_EQ(vm, c.vmAt);
    EXPECT_EQ(font, c.fontAt);
  }
  // A length no line can hold is not read at all.
  count = 0;
  // The text is a single character, so copying by the stated length would run far past it. The
  // call still answers 0, and count shows that nothing was kept.
  EXPECT_EQ(postscript_output("x", 0x7fffffff), 0);
  EXPECT_EQ(count, 0);
}

}  // namespace
