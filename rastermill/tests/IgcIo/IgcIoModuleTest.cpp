/*
 * Checks the counted grab and drop of the I/O module: what the first grab starts and what the last
 * drop takes down again. The main measure is the number of threads in the process, compared with a
 * baseline taken before the grab. Settings such as StartNetWorkers_ and NumNetWorkers_ are statics
 * that take effect at the first grab, so a test sets them before it grabs. One test makes that
 * first grab fail halfway and checks that nothing of it is left running.
 */
#include "IgcIo/IgcIoModule.h"
#include "IgcIoTestKit.h"

#include "Igc/IgcException.h"
#include "Igc/IgcHeap.h"
#include "Igc/IgcModule.h"
#include "IgcIo/IgcIo.h"
#include "IgcIo/IgcIoPoll.h"
#include "IgcIo/IgcIoPost.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Linux keeps one entry per thread under /proc/self/task, so counting the names that do not start
// with a dot gives the thread count. The result is -1 when the directory cannot be opened, for
// instance when no descriptor is free.
int TaskCount()
{
    DIR* d = ::opendir("/proc/self/task");
    if (d == nullptr)
        return -1;
    int n = 0;
    while (dirent* e = ::readdir(d))
        n += e->d_name[0] != '.';
    ::closedir(d);
    return n;
}

// Ended threads leave the task list a moment after their last step.
bool TaskCountReaches(int wanted)
{
    // 2000 tries with 5 ms between them allow about ten seconds before the last look decides.
    for (int i = 0; i < 2000; ++i) {
        if (TaskCount() == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return TaskCount() == wanted;
}

TEST(IgcIoModule, TwoGrabsAndOneDropLeaveItAliveTheSecondDropStopsIt)
{
    EXPECT_FALSE(IgcIo_Test_IsAlive());
    IgcIo_Grab();
    IgcIo_Grab();
    EXPECT_TRUE(IgcIo_Test_IsAlive());
    IgcIo_Drop();
    EXPECT_TRUE(IgcIo_Test_IsAlive());
    EXPECT_EQ(32, IgcIoPost::Test_ServiceThreadCount());
    IgcIo_Drop();
    EXPECT_FALSE(IgcIo_Test_IsAlive());
    EXPECT_EQ(0, IgcIoPost::Test_ServiceThreadCount());
    // The module's own use of the core ends with its last drop, and nobody else holds the core
    // here.
    EXPECT_FALSE(Igc_Test_IsAlive());
}

TEST(IgcIoModule, AStrayDropIsIgnored)
{
    // If this drop took the count below zero, the next grab would only bring it back to zero and
    // the module would not start.
    IgcIo_Drop();
    EXPECT_FALSE(IgcIo_Test_IsAlive());
    IgcIo_Grab();
    EXPECT_TRUE(IgcIo_Test_IsAlive());
    IgcIo_Drop();
    EXPECT_FALSE(IgcIo_Test_IsAlive());
}

TEST(IgcIoModule, FirstGrabAddsExactlyThePostThreadsAndTheLastDropRemovesThem)
{
    // Holding the core first puts any threads of its own into the baseline and keeps it alive
    // after the last I/O drop, so the differences below belong to the I/O module alone.
    Igc_Grab();
    int const before = TaskCount();
    ASSERT_GT(before, 0);
    IgcIo_Grab();
    // Checked without waiting: the threads already exist when the grab returns. Only their end,
    // after the last drop, needs TaskCountReaches.
    EXPECT_EQ(before + 32, TaskCount());
    IgcIo_Grab();
    EXPECT_EQ(before + 32, TaskCount());
    IgcIo_Drop();
    EXPECT_EQ(before + 32, TaskCount());
    IgcIo_Drop();
    EXPECT_TRUE(TaskCountReaches(before));
    EXPECT_EQ(0, IgcIoPost::Test_QueuedPosts());
    EXPECT_EQ(0, IgcIoPost::curServiceThreads_);
    EXPECT_EQ(0, IgcIoPost::init_);
    EXPECT_TRUE(Igc_Test_IsAlive());
    Igc_Drop();
}

TEST(IgcIoModule, StartUpFillsTheWorkerCountsAndRunsNoPollServiceByDefault)
{
    Igc_Grab();
    int const before = TaskCount();
    ASSERT_EQ(0, IgcIo::StartNetWorkers_);
    IgcIo_Grab();
    EXPECT_EQ(16, IgcIo::NumIoWorkers_);
    // The count follows the machine: 8 processors give 16 net workers. It is filled in even though
    // no poll service runs.
    EXPECT_EQ(2 * IgcMpNumProcessors(), IgcIo::NumNetWorkers_);
    EXPECT_FALSE(IgcIoPoll::IsGrabbed());
    EXPECT_EQ(before + 32, TaskCount());
    IgcIo_Drop();
    Igc_Drop();
}

TEST(IgcIoModule, StartUpKeepsCountsThatAreSet)
{
    // Both counts are set before the grab, which fills in its defaults only where nothing was set.
    IgcIo::NumIoWorkers_ = 3;
    IgcIo::NumNetWorkers_ = 5;
    IgcIo_Grab();
    EXPECT_EQ(3, IgcIo::NumIoWorkers_);
    EXPECT_EQ(5, IgcIo::NumNetWorkers_);
    IgcIo_Drop();
}

TEST(IgcIoModule, WithNetWorkersTheGrabRunsThePollServiceAndTheDropStopsIt)
{
    Igc_Grab();
    int const before = TaskCount();
    // Without this flag the grab leaves the poll service off, whatever the worker count says.
    IgcIo::StartNetWorkers_ = 1;
    IgcIo::NumNetWorkers_ = 3;
    IgcIo_Grab();
    EXPECT_TRUE(IgcIoPoll::IsGrabbed());
    EXPECT_EQ(3, IgcIoPoll::NumNetWorkers);
    // The post threads, the poll thread and its completion threads.
    EXPECT_EQ(before + 32 + 1 + 3, TaskCount());
    EXPECT_GE(IgcIoPoll::pipeFds[0], 0);
    IgcIo_Drop();
    EXPECT_FALSE(IgcIoPoll::IsGrabbed());
    // Both pipe ends go back to -1, the mark that no descriptor is held.
    EXPECT_EQ(-1, IgcIoPoll::pipeFds[0]);
    EXPECT_EQ(-1, IgcIoPoll::pipeFds[1]);
    EXPECT_EQ(0, IgcIoPoll::NumNetWorkers);
    EXPECT_TRUE(TaskCountReaches(before));
    Igc_Drop();
}

TEST(IgcIoModule, FirstGrabRaisesTheSoftOpenFileLimitToTheHardLimit)
{
    rlimit lim;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &lim));
    ASSERT_NE(RLIM_INFINITY, lim.rlim_max);
    rlimit low = lim;
    // Lowering only the soft limit needs no privilege and leaves the hard limit in place, so the
    // grab has something visible to raise.
    low.rlim_cur = 64;
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &low));
    IgcIo_Grab();
    rlimit now;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &now));
    EXPECT_EQ(lim.rlim_max, now.rlim_cur);
    IgcIo_Drop();
}

// No descriptors left for the wake-up pipe: the start fails with the pipe's
// errno, and everything it started is stopped again.
TEST(IgcIoModule, AFailedFirstGrabUndoesItselfAndTheNextGrabSucceeds)
{
    Igc_Grab();
    int const before = TaskCount();
    rlimit lim;
    ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &lim));
    // The undefined-behaviour checker probes memory through a pipe of its
    // own the first time it meets a type; meeting the exception's types
    // now spares it that once the descriptors are gone.
    IgcAdopt(new IgcEx_System(IgcSysErrno(EMFILE), IGC_WHERE));
    // The hard limit is lowered too; otherwise the grab would raise the soft limit again and find
    // room for its pipe. An unprivileged process cannot undo this, so the rest of the test lives
    // with 128 descriptors.
    rlimit const tight{128, 128};
    ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &tight));
    std::vector<int> filler;
    // Opens until the call fails, which leaves every descriptor number below the limit taken. The
    // errno check then confirms that the limit was the reason.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    ASSERT_EQ(EMFILE, errno);

    IgcIo::StartNetWorkers_ = 1;
    IgcIo::NumNetWorkers_ = 2;
    auto const e = Raised([] { IgcIo_Grab(); });
    // Noted first and checked once the descriptors are back: the checks'
    // own output needs some.
    bool const alive = IgcIo_Test_IsAlive();
    bool const pollGrabbed = IgcIoPoll::IsGrabbed();
    int const pipeEnds[2] = {IgcIoPoll::pipeFds[0], IgcIoPoll::pipeFds[1]};
    int const postThreads = IgcIoPost::Test_ServiceThreadCount();
    for (int fd : filler)
        ::close(fd);

    ASSERT_NE(nullptr, e);
    auto const* sys = dynamic_cast<IgcEx_System const*>(e.get());
    ASSERT_NE(nullptr, sys);
    EXPECT_EQ(EMFILE, sys->errNo());
    EXPECT_FALSE(alive);
    EXPECT_FALSE(pollGrabbed);
    EXPECT_EQ(-1, pipeEnds[0]);
    EXPECT_EQ(-1, pipeEnds[1]);
    EXPECT_EQ(0, postThreads);
    EXPECT_TRUE(TaskCountReaches(before));
    // The core's use from the failed grab was given back.
    Igc_Drop();
    EXPECT_FALSE(Igc_Test_IsAlive());

    // The flag and the count set for the failed grab still stand, so this one has to bring up the
    // poll service as well as the post threads.
    IgcIo_Grab();
    EXPECT_TRUE(IgcIoPoll::IsGrabbed());
    EXPECT_EQ(32, IgcIoPost::Test_ServiceThreadCount());
    IgcIo_Drop();
    EXPECT_FALSE(IgcIoPoll::IsGrabbed());
    EXPECT_FALSE(Igc_Test_IsAlive());
}

TEST(IgcIoModule, TheUnreadSwitchesKeepWhatIsSet)
{
    // Called without an argument these return the stored value, and with one they store it. No
    // grab is needed for either.
    EXPECT_EQ(0, IgcIo_ForceSingleThreaded());
    EXPECT_EQ(0, IgcIo_ForceWindows95());
    EXPECT_EQ(1, IgcIo::ReverseDNSEnable_);
    IgcIo_ForceSingleThreaded(1);
    IgcIo_ForceWindows95(1);
    EXPECT_EQ(1, IgcIo_ForceSingleThreaded());
    EXPECT_EQ(1, IgcIo_ForceWindows95());
}

}  // namespace
