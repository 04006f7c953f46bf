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

}  // namespace
