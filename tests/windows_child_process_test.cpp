// What only Windows has for a child: Ctrl+Break to its process group, where a console is shared.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "child_test_support.h"
#include "platform/child_process.h"

namespace {

// The child catches Ctrl+Break through interrupts.h, which wakes its wait_for_output; it then
// ends as a console program ended by Ctrl+Break does, as quendrel does once its scratch file is gone.
TEST(WindowsChildProcess, StopChildSendsCtrlBreakToAChildOnOurConsole) {
    DWORD attached;
    if (GetConsoleProcessList(&attached, 1) == 0)
        GTEST_SKIP() << "no console to share with the child (Wine without a terminal): stop_child terminates it, "
                        "as ChildProcess.StopChildEndsASleepingChild checks";
    quendrel::Child_Process child;
    ASSERT_TRUE(child_test::start_helper({"wait-interrupt"}, &child));
    std::string output = child_test::read_output(child, "waiting");  // its handler is in place
    EXPECT_TRUE(quendrel::stop_child(child, SIGTERM));
    quendrel::Child_Exit how;
    output += child_test::finish(&child, &how);
    EXPECT_EQ(output, "waiting got " + std::to_string(SIGBREAK));
    EXPECT_EQ(how.status, child_test::control_c_exit);
}

// A crash ends a Windows program with an exception code in place of its status (0xC0000005 for an
// access violation); quendrel's own statuses, -1 and -10, are none.
TEST(WindowsChildProcess, ExceptionCodesAreToldFromStatuses) {
    quendrel::Child_Process child;
    ASSERT_TRUE(child_test::start_helper({"sleep", "60000"}, &child));
    const DWORD access_violation = 0xC0000005;
    ASSERT_TRUE(TerminateProcess(reinterpret_cast<HANDLE>(child.process), access_violation));
    quendrel::Child_Exit how;
    child_test::finish(&child, &how);
    EXPECT_TRUE(quendrel::child_excepted(how));
    EXPECT_FALSE(quendrel::child_returned(how, -1));
    struct Case {
        unsigned status;
        bool excepted;
    };
    const Case cases[] = {{0, false},         {255, false},       {0xFFFFFFFF, false}, {0xFFFFFFF6, false},
                          {0xC000013A, true}, {0xC0000409, true}, {0x80000003, true},  {0xE06D7363, true}};
    for (const Case& c : cases) {
        quendrel::Child_Exit exit;
        exit.status = int(c.status);
        EXPECT_EQ(quendrel::child_excepted(exit), c.excepted) << std::hex << c.status;
    }
}

}  // namespace
