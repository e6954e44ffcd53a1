#include "Igc/Iqa.h"

#include "Igc/IgcException.h"
#include "Igc/IgcTracker.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sends std::cout (or std::cin, std::cerr) to a string stream for the scope.
struct Redirect {
    Redirect(std::ios& stream, std::stringstream& to) : stream_(stream), old_(stream.rdbuf(to.rdbuf())) {}
    ~Redirect() { stream_.rdbuf(old_); }
    std::ios& stream_;
    std::streambuf* old_;
};

// Standard output and standard error into one string, in the order written.
struct RedirectBoth {
    explicit RedirectBoth(std::stringstream& to) : out(std::cout, to), err(std::cerr, to) {}
    Redirect out, err;
};

std::string Thread()
{
    std::ostringstream os;
    os << " [Thread " << static_cast<unsigned long>(pthread_self()) << "]";
    return os.str();
}

TEST(Iqa, SettingsHaveTheirDefaults)
{
    EXPECT_EQ(IqaDoTest, 1);
    EXPECT_EQ(Iqa_Pause, 0);
    EXPECT_EQ(Iqa_LogInfo, 0);
    EXPECT_EQ(IqaRunningAutomated, 0);
    EXPECT_EQ(IgcDbgLevel, 0);
    EXPECT_EQ(IqaFailureCount(), 0);
}

TEST(Iqa, EpiloguePrintsFailuresUntilTheCountIsReset)
{
    std::stringstream out;
    bool failed;
    {
        RedirectBoth r(out);
        IgcWhere const where("Probe.cpp", 12);
        IqaReportFailure(&where, "x > 0");
        IqaReportFailure(nullptr, "second");
        failed = IqaSubtestEpilogue();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(IqaFailureCount(), 2);  // not reset by the epilogue
    std::string const text = out.str();
    EXPECT_EQ(text.find("IQA Failure at Probe.cpp (12)" + Thread() + ": x > 0\n"), 0u) << text;
    EXPECT_NE(text.find(": second\n\t2 #####Failures\n"), std::string::npos) << text;

    IqaFailureCountReset();
    EXPECT_EQ(IqaFailureCount(), 0);
    std::stringstream again;
    {
        Redirect r(std::cout, again);
        failed = IqaSubtestEpilogue();
    }
    EXPECT_FALSE(failed);
    EXPECT_EQ(again.str(), "\t\t\tPassed\n");

    // Without IqaDoTest a clean subtest says nothing; failures still print.
    IqaDoTest = 0;
    std::stringstream quiet;
    {
        RedirectBoth r(quiet);
        EXPECT_FALSE(IqaSubtestEpilogue());
        IgcWhere const where("Q", 1);
        IqaReportFailure(&where, "t");
        EXPECT_TRUE(IqaSubtestEpilogue());
    }
    EXPECT_EQ(quiet.str(), "IQA Failure at Q (1)" + Thread() + ": t\n\t1 #####Failures\n");
}

TEST(Iqa, FailuresGoToStandardErrorAndNothingToStandardOutput)
{
    std::stringstream out, err;
    {
        Redirect o(std::cout, out);
        Redirect e(std::cerr, err);
        IgcWhere const where("Probe.cpp", 7);
        IqaReportFailure(&where, "y");
    }
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "IQA Failure at Probe.cpp (7)" + Thread() + ": y\n");
    IqaFailureCountReset();
}

TEST(Iqa, SubtestExceptionsAndQueuedFailures)
{
    std::stringstream out;
    {
        RedirectBoth r(out);
        IqaSubtestException(nullptr);
        IqaSubtestException(new IgcEx_LogicError("boom", IgcWhere::CreateRaw("Thrower.cpp", 5)));
        IgcException::PostWarning(new IgcEx_LogicError("careful", IgcWhere::CreateRaw("Warner.cpp", 6)));
        EXPECT_TRUE(IqaSubtestEpilogue());
    }
    EXPECT_EQ(IqaFailureCount(), 3);
    EXPECT_TRUE(IgcException::QueueIsEmpty());
    EXPECT_TRUE(IgcException::WarningQueueIsEmpty());

    std::string const at60 = "IQA Failure at IqaRegression (60)" + Thread() + ": 0\n";
    std::string const at72 = "IQA Failure at IqaRegression (72)" + Thread() + ": 0\n";
    std::string const expectedStart = "Internal error: unknown exception!\n" + at60 + at60 +
                                      "Unhandled exception: Internal Logic Error: boom\nThrower.cpp (5)\n";
    std::string const text = out.str();
    EXPECT_EQ(text.compare(0, expectedStart.size(), expectedStart), 0) << text;
    std::size_t const end72 = text.find(at72);
    ASSERT_NE(end72, std::string::npos) << text;
    EXPECT_EQ(text.substr(end72 + at72.size()), "Posted warning: Internal Logic Error: careful\n\t3 #####Failures\n");
}

TEST(Iqa, TrackerTableOnlyAboveDebugLevel4)
{
    new IgcTracker_Static("harness tracker");
    struct Case {
        int level;
        int doTest;
        bool table;
    } const cases[] = {{4, 1, false}, {5, 0, false}, {5, 1, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " doTest " << c.doTest);
        IgcDbgLevel = c.level;
        IqaDoTest = c.doTest;
        std::stringstream out;
        {
            Redirect r(std::cout, out);
            IqaSubtestEpilogue();
        }
        EXPECT_EQ(out.str().find("harness tracker") != std::string::npos, c.table) << out.str();
    }
}

TEST(Iqa, PauseReadsOneKeyOnlyWhenAsked)
{
    std::stringstream in("xy");
    std::stringstream out;
    {
        Redirect ri(std::cin, in);
        Redirect ro(std::cout, out);
        IqaPause();
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(in.tellg(), 0);
        Iqa_Pause = 1;
        IqaPause();
        Iqa_Pause = 0;
    }
    EXPECT_EQ(out.str(), "any key to continue:");
    EXPECT_EQ(in.get(), 'y');
}

TEST(Iqa, LogInfoOnlyWhenAsked)
{
    std::stringstream out;
    {
        Redirect r(std::cout, out);
        IqaLogInfo("hidden");
        Iqa_LogInfo = 1;
        IqaLogInfo("shown");
        Iqa_LogInfo = 0;
    }
    EXPECT_EQ(out.str(), "<i> shown\n");
}

TEST(Iqa, FailuresFromManyThreadsAreCountedAndWholeLines)
{
    std::stringstream out;
    {
        Redirect r(std::cerr, out);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([] {
                IgcWhere const where("Mt.cpp", 3);
                for (int k = 0; k < 50; ++k)
                    IqaReportFailure(&where, "mt");
            });
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_EQ(IqaFailureCount(), 200);
    std::string line;
    int lines = 0;
    while (std::getline(out, line)) {
        ++lines;
        EXPECT_EQ(line.rfind("IQA Failure at Mt.cpp (3) [Thread ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 5), "]: mt") << line;
    }
    EXPECT_EQ(lines, 200);
}

}  // namespace
