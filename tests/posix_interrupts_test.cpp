// What only POSIX has for the report's own interrupts: dying of the signal it caught, whatever the
// process's mask holds, as the shell that started it must see.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "platform/interrupts.h"

namespace {

// Leaves this much of the stack below the caller full of set bits, so that a variable the next
// call reads before setting it holds every bit set rather than, by luck, none.
__attribute__((noinline)) void fill_stack_below() {
    volatile unsigned char bytes[16384];
    for (std::size_t i = 0; i < sizeof bytes; ++i) bytes[i] = 0xFF;
}

// In a child of its own: blocks the signals given, makes `pending` pending, then dies of SIGTERM
// through die_of_interrupt. Returns the signal the child died of, or -1 when it did not.
int death_with(const sigset_t& blocked, int pending) {
    const pid_t pid = fork();
    if (pid == 0) {
        sigprocmask(SIG_SETMASK, &blocked, nullptr);
        if (pending != 0) kill(getpid(), pending);
        fill_stack_below();
        // Through a pointer the compiler cannot see through, so that the call is not folded in
        // here and its variables lie where the stack was filled.
        void (*volatile die)(int) = quendrel::die_of_interrupt;
        die(SIGTERM);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// Blocked where it is called (inside a handler, or by a mask the process started with), the signal
// is unblocked first: otherwise the process would end with 128 + its number, a status, which the
// shell that started it does not take for the interrupt.
TEST(PosixInterrupts, TheReportDiesOfTheInterruptEvenWhenItIsBlocked) {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    EXPECT_EQ(death_with(blocked, 0), SIGTERM);
}

// A signal blocked and pending (a hang-up held by the parent's mask, say) stays so: the report
// dies of its own interrupt, not of that one.
TEST(PosixInterrupts, NoOtherBlockedSignalIsLetThrough) {
    sigset_t blocked;
    sigfillset(&blocked);
    for (const int other : {SIGHUP, SIGUSR1, SIGALRM})
        EXPECT_EQ(death_with(blocked, other), SIGTERM) << "with " << strsignal(other) << " pending";
}

}  // namespace
