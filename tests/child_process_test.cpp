// Running a child and reading its output, on every system: what quendrel-report does with quendrel.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "child_test_support.h"
#include "in_temp_dir.h"
#include "platform/child_process.h"
#include "platform/file_io.h"
#include "test_files.h"

namespace {

using child_test::finish;
using child_test::on_windows;
using child_test::start_helper;
using quendrel::Child_Exit;
using quendrel::Child_Process;

using ChildProcess = In_Temp_Dir;

TEST_F(ChildProcess, OutputAndErrorArriveThroughOnePipeInOrder) {
    Child_Process child;
    ASSERT_TRUE(start_helper({"out", "one ", "err", "two ", "sleep", "20", "out", "three ", "err", "four"}, &child));
    Child_Exit how;
    EXPECT_EQ(finish(&child, &how), "one two three four");
    EXPECT_EQ(how.status, 0);
    EXPECT_EQ(how.signal, 0);
}

TEST_F(ChildProcess, ExitStatusIsHandedBack) {
    struct Case {
        const char* status;
        int expected;
    };
    // quendrel's own ends: -1 and -10 are 255 and 246 on POSIX, the whole value on Windows.
    const Case cases[] = {
        {"0", 0}, {"1", 1}, {"42", 42}, {"255", 255}, {"-1", on_windows ? -1 : 255}, {"-10", on_windows ? -10 : 246}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Child_Process child;
        ASSERT_TRUE(start_helper({"out", "x", "exit", c.status}, &child));
        Child_Exit how;
        EXPECT_EQ(finish(&child, &how), "x");
        EXPECT_EQ(how.status, c.expected);
        EXPECT_EQ(how.signal, 0);
        // What the report asks of it: quendrel's -10 is told from a -9, and no status is a crash.
        const int returned = std::atoi(c.status);
        EXPECT_TRUE(quendrel::child_returned(how, returned));
        EXPECT_FALSE(quendrel::child_returned(how, returned + 1));
        EXPECT_FALSE(quendrel::child_excepted(how));
    }
}

std::string hex_of(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        text += '[';
        for (unsigned char c : argument) {
            text += "0123456789abcdef"[c >> 4];
            text += "0123456789abcdef"[c & 15];
        }
        text += ']';
    }
    return text;
}

// Each argument reaches the child as one, byte for byte, whatever a command line would make of it.
TEST_F(ChildProcess, ArgumentsArriveWhole) {
    const std::vector<std::string> arguments = {
        "plain",
        "",
        "two words",
        " leading and trailing ",
        "tab\there",
        "line\nend",
        "\"",
        "say \"hi\"",
        "\"quoted\"",
        "back\\slash",
        "trailing\\",
        "trailing two\\\\",
        "\\\"",
        "\\\\\"x\\\\",
        "C:\\Program Files\\",
        "%PATH% $HOME *.his ? & | < > ^ ; '",
        u8"Ærø 日本 \U0001F4F7",
        "",
    };
    std::vector<std::string> steps = {"args"};
    steps.insert(steps.end(), arguments.begin(), arguments.end());
    Child_Process child;
    ASSERT_TRUE(start_helper(steps, &child));
    Child_Exit how;
    EXPECT_EQ(finish(&child, &how), hex_of(arguments));
    EXPECT_EQ(how.status, 0);
}

// A program whose path has spaces and letters beyond ASCII, as an installed one may have.
TEST_F(ChildProcess, AProgramPathWithSpacesAndUtf8Runs) {
    const std::filesystem::path folder = std::filesystem::u8path(dir + u8"/with space Ærø");
    std::filesystem::create_directory(folder);
    const std::filesystem::path copy =
        folder / std::filesystem::u8path(u8"child helper 日本" +
                                         std::filesystem::path(child_test::helper_name).extension().u8string());
    ASSERT_TRUE(std::filesystem::copy_file(child_test::helper_path(), copy));
    Child_Process child;
    ASSERT_TRUE(child_test::start(copy.u8string(), {"out", "ran"}, ".", &child));
    Child_Exit how;
    EXPECT_EQ(finish(&child, &how), "ran");
    EXPECT_EQ(how.status, 0);
}

TEST_F(ChildProcess, WorkingFolderIsHonoured) {
    const std::string folders[] = {dir, dir + "/sub", dir + u8"/with space Ærø 日本"};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        std::filesystem::create_directories(std::filesystem::u8path(folder));
        Child_Process child;
        ASSERT_TRUE(start_helper({"cwd"}, &child, folder));
        Child_Exit how;
        const std::string reported = finish(&child, &how);
        EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::u8path(reported), std::filesystem::u8path(folder)))
            << reported;
    }
}

// The descriptors that the next files opened would get: a leaked one is missing among them.
std::vector<int> next_descriptors(const std::string& folder) {
    std::vector<int> handles;
    if (!e2e::write_file(folder + "/probe", "")) return handles;
    for (int i = 0; i < 16; ++i) handles.push_back(quendrel::open_for_reading((folder + "/probe").c_str()));
    for (int handle : handles) quendrel::close_file(handle);
    std::remove((folder + "/probe").c_str());
    return handles;
}

TEST_F(ChildProcess, AProgramThatCannotRunNeverBecomesAChild) {
    ASSERT_TRUE(e2e::write_file(dir + "/not-a-program.exe", "just text\n"));
    struct Case {
        std::string program, folder;
        int expected_errno;  // 0: any
    };
    const Case cases[] = {
        {dir + "/no-such-program", dir, ENOENT},
        {dir + "/no-such-folder/program", dir, ENOENT},
        {child_test::helper_path(), dir + "/no-such-folder", ENOENT},
        {dir + "/not-a-program.exe", dir, 0},
    };
    const std::vector<int> free_before = next_descriptors(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " in " + c.folder);
        Child_Process child;
        errno = 0;
        EXPECT_FALSE(quendrel::start_child(c.program.c_str(), {"exit", "0"}, c.folder.c_str(), &child));
        if (c.expected_errno != 0) {
            EXPECT_EQ(errno, c.expected_errno);
        } else {
            EXPECT_NE(errno, 0);
        }
        EXPECT_EQ(child.output, -1);
    }
    EXPECT_EQ(next_descriptors(dir), free_before) << "a failed start kept a descriptor";
}

// Every descriptor of a run is given back once it has been read to its end and waited for: the
// pipe's write end and the null input too, of which a night of many runs would otherwise keep one
// each. Kept by us, the write end would also keep the pipe from ever ending: the wait is short.
TEST_F(ChildProcess, AChildThatRanGivesBackEveryDescriptor) {
    const std::vector<int> free_before = next_descriptors(dir);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        Child_Process child;
        ASSERT_TRUE(start_helper({"out", "ran"}, &child));
        std::string output;
        for (bool ended = false; !ended;) {
            bool ready = false;
            ASSERT_EQ(quendrel::wait_for_output(&child.output, &ready, 1, 10000), 1) << "the pipe never ends";
            char bytes[64];
            const std::int64_t got = quendrel::read_some(child.output, bytes, sizeof bytes);
            ended = got <= 0;
            if (got > 0) output.append(bytes, std::size_t(got));
        }
        EXPECT_EQ(output, "ran");
        quendrel::close_file(child.output);
        Child_Exit how;
        EXPECT_TRUE(quendrel::wait_for_child(&child, &how));
        EXPECT_TRUE(quendrel::child_returned(how, 0));
    }
    EXPECT_EQ(next_descriptors(dir), free_before) << "a run kept a descriptor";
}

// Only the child that wrote is ready; a quiet one keeps a wait waiting until its time runs out.
TEST_F(ChildProcess, WaitTellsWhichChildHasOutput) {
    Child_Process quiet, talking;
    ASSERT_TRUE(start_helper({"sleep", "60000"}, &quiet));
    ASSERT_TRUE(start_helper({"out", "talking"}, &talking));
    const int handles[] = {quiet.output, talking.output};
    bool ready[] = {true, false};
    EXPECT_EQ(quendrel::wait_for_output(handles, ready, 2, child_test::patience_ms), 1);
    EXPECT_FALSE(ready[0]);
    EXPECT_TRUE(ready[1]);
    Child_Exit how;
    EXPECT_EQ(finish(&talking, &how), "talking");
    ready[0] = true;
    EXPECT_EQ(quendrel::wait_for_output(handles, ready, 1, 100), 0);
    EXPECT_FALSE(ready[0]);
    EXPECT_TRUE(quendrel::stop_child(quiet, SIGTERM));
    finish(&quiet, &how);
}

// A pipe of ours that the child could hold open: its reader sees the end only when every writer
// has closed it, the child's copy too.
TEST_F(ChildProcess, NoOtherDescriptorReachesTheChild) {
    int ends[2];
    ASSERT_TRUE(e2e::make_pipe(ends));  // inheritable, as a caller's descriptors may be
    Child_Process child;
    ASSERT_TRUE(start_helper({"sleep", "60000"}, &child));
    quendrel::close_file(ends[1]);
    bool ready = false;
    EXPECT_EQ(quendrel::wait_for_output(&ends[0], &ready, 1, 10000), 1) << "the child holds the pipe's write end";
    char byte;
    if (ready) {
        EXPECT_EQ(quendrel::read_some(ends[0], &byte, 1), 0);
    }
    quendrel::close_file(ends[0]);
    EXPECT_TRUE(quendrel::stop_child(child, SIGTERM));
    Child_Exit how;
    finish(&child, &how);
}

// POSIX: it dies of the signal. Windows: Ctrl+Break, which a console program dies of by default.
TEST_F(ChildProcess, StopChildEndsASleepingChild) {
    Child_Process child;
    ASSERT_TRUE(start_helper({"sleep", "60000"}, &child));
    EXPECT_TRUE(quendrel::stop_child(child, SIGTERM));
    Child_Exit how;
    EXPECT_EQ(finish(&child, &how), "");
    EXPECT_EQ(how.status, on_windows ? child_test::control_c_exit : 0);
    EXPECT_EQ(how.signal, on_windows ? 0 : SIGTERM);
}

TEST_F(ChildProcess, AChildWaitedForCannotBeStoppedOrWaitedForAgain) {
    Child_Process child;
    ASSERT_TRUE(start_helper({"exit", "0"}, &child));
    Child_Exit how;
    finish(&child, &how);
    errno = 0;
    EXPECT_FALSE(quendrel::stop_child(child, SIGTERM));
    EXPECT_NE(errno, 0);
    errno = 0;
    EXPECT_FALSE(quendrel::wait_for_child(&child, &how));
    EXPECT_NE(errno, 0);
}

TEST(ProcessorCount, IsAtLeastOneAndNoMoreThanTheMachineHas) {
    const int count = quendrel::processor_count();
    EXPECT_GE(count, 1);
    if (std::thread::hardware_concurrency() > 0) {
        EXPECT_LE(unsigned(count), std::thread::hardware_concurrency());
    }
}

}  // namespace
