// What only POSIX has for a child: signals by number, dispositions and masks passed on at exec.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "child_test_support.h"
#include "platform/child_process.h"

namespace {

using child_test::finish;
using child_test::start_helper;
using quendrel::Child_Exit;
using quendrel::Child_Process;

TEST(PosixChildProcess, StopChildSendsTheSignalGiven) {
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Child_Process child;
        ASSERT_TRUE(start_helper({"wait-interrupt"}, &child));
        std::string output = child_test::read_output(child, "waiting");
        EXPECT_TRUE(quendrel::stop_child(child, sig));
        Child_Exit how;
        output += finish(&child, &how);
        // Under qemu-user the emulator adds its own line when SIGQUIT ends the child.
        const std::string said = "waiting got " + std::to_string(sig);
        EXPECT_EQ(output.substr(0, said.size()), said);
        EXPECT_TRUE(output.size() == said.size() || output.find("qemu: uncaught target signal") == said.size())
            << output;
        EXPECT_EQ(how.signal, sig);
        EXPECT_EQ(how.status, 0);
    }
}

// As a shell passes on what nohup ignores: the child's own handlers leave it ignored too.
TEST(PosixChildProcess, ASignalIgnoredHereStaysIgnoredInTheChild) {
    struct sigaction ignore = {}, previous;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &ignore, &previous), 0);
    Child_Process child;
    const bool started = start_helper({"wait-interrupt"}, &child);
    sigaction(SIGINT, &previous, nullptr);
    ASSERT_TRUE(started);
    std::string output = child_test::read_output(child, "waiting");
    // Were SIGINT not ignored, the lower signal would be delivered first and end the wait.
    EXPECT_TRUE(quendrel::stop_child(child, SIGINT));
    EXPECT_TRUE(quendrel::stop_child(child, SIGTERM));
    Child_Exit how;
    output += finish(&child, &how);
    EXPECT_EQ(output, "waiting got " + std::to_string(SIGTERM));
    EXPECT_EQ(how.signal, SIGTERM);
}

// A signal blocked here (as the report may block them around its own work) is not blocked there.
TEST(PosixChildProcess, TheChildStartsWithNoSignalBlocked) {
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    Child_Process child;
    const bool started = start_helper({"sleep", "60000", "out", "slept"}, &child);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ASSERT_TRUE(started);
    EXPECT_TRUE(quendrel::stop_child(child, SIGTERM));
    Child_Exit how;
    EXPECT_EQ(finish(&child, &how), "");
    EXPECT_EQ(how.signal, SIGTERM);
}

// How many more descriptors this process can open: all of them opened, counted and closed.
int free_descriptors() {
    std::vector<int> opened;
    for (int handle; (handle = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) opened.push_back(handle);
    for (const int handle : opened) close(handle);
    return int(opened.size());
}

// Under a small open-files limit, as in a night of many runs at a time: whichever descriptor a
// start cannot have (its null input, either pipe), it fails with EMFILE and gives back every one
// it had, so that the next start has them.
TEST(PosixChildProcess, AStartThatRunsOutOfDescriptorsGivesBackThoseItHad) {
    struct rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old_limit), 0);
    struct rlimit limit = old_limit;
    limit.rlim_cur = std::min<rlim_t>(old_limit.rlim_max, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    // It needs five: the null input and the two ends of each of two pipes.
    for (int spare = 0; spare < 5; ++spare) {
        SCOPED_TRACE(std::to_string(spare) + " descriptors left");
        std::vector<int> held;
        for (int handle; (handle = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(handle);
        for (int i = 0; i < spare && !held.empty(); ++i) {
            close(held.back());
            held.pop_back();
        }
        Child_Process child;
        errno = 0;
        EXPECT_FALSE(quendrel::start_child(child_test::helper_path().c_str(), {"exit", "0"}, ".", &child));
        EXPECT_EQ(errno, EMFILE);
        EXPECT_EQ(free_descriptors(), spare);
        for (const int handle : held) close(handle);
    }
    setrlimit(RLIMIT_NOFILE, &old_limit);
}

// A child killed by a signal is no status of its own, whatever number its status holds.
TEST(PosixChildProcess, AKilledChildReturnedNothing) {
    Child_Process child;
    ASSERT_TRUE(start_helper({"sleep", "60000"}, &child));
    EXPECT_TRUE(quendrel::stop_child(child, SIGKILL));
    Child_Exit how;
    finish(&child, &how);
    EXPECT_EQ(how.signal, SIGKILL);
    EXPECT_FALSE(quendrel::child_returned(how, 0));
    EXPECT_FALSE(quendrel::child_excepted(how));
}

// The names the report gives the signals that end a run: the system's words, without the number
// that some systems add.
TEST(PosixChildProcess, SignalNames) {
    EXPECT_EQ(quendrel::signal_name(SIGSEGV), "Segmentation fault");
    EXPECT_EQ(quendrel::signal_name(SIGKILL), "Killed");
    EXPECT_EQ(quendrel::signal_name(SIGABRT), "Aborted");
}

}  // namespace
