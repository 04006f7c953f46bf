// The POSIX side of interrupts.h. The handler only records the signal and writes a byte into the
// wake-up pipe, both safe inside a signal handler.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/interrupts.h"
#include "platform/posix_interrupt_wakeup.h"
#include "platform/posix_signals.h"

namespace quendrel {

namespace {

volatile sig_atomic_t first_interrupt = 0;
int wakeup_pipe[2] = {-1, -1};

const int caught_signals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE};

void on_interrupt(int sig) {
    const int saved_errno = errno;
    if (first_interrupt == 0) first_interrupt = sig;
    const char byte = 0;
    // A full pipe is readable already: the byte is not needed then.
    const ssize_t ignored = write(wakeup_pipe[1], &byte, 1);
    (void)ignored;
    errno = saved_errno;
}

bool make_wakeup_pipe() {
    if (wakeup_pipe[0] >= 0) return true;
    int ends[2];
    if (pipe(ends) != 0) return false;
    for (int& end : ends) {
        // Above the standard three: a process started with one of them closed would otherwise
        // get it here, and write its output into the pipe.
        const int moved = fcntl(end, F_DUPFD_CLOEXEC, 3);
        close(end);
        end = moved;
    }
    for (int end : ends) {
        // Non-blocking: the handler must never wait on a full pipe, nor a drain on an empty one.
        if (end < 0 || fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK) != 0) {
            const int saved_errno = errno;
            if (ends[0] >= 0) close(ends[0]);
            if (ends[1] >= 0) close(ends[1]);
            errno = saved_errno;
            return false;
        }
    }
    wakeup_pipe[0] = ends[0];
    wakeup_pipe[1] = ends[1];
    return true;
}

}  // namespace

bool install_interrupt_handlers() {
    if (!make_wakeup_pipe()) return false;
    catch_signals_not_ignored(caught_signals, sizeof caught_signals / sizeof caught_signals[0], on_interrupt);
    return true;
}

int interrupt_received() { return first_interrupt; }

void die_of_interrupt(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, signal);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
    raise(signal);
    _exit(128 + signal);  // a signal whose default action does not end the process
}

int interrupt_wakeup_handle() { return wakeup_pipe[0]; }

bool drain_interrupt_wakeup() {
    char bytes[64];
    if (wakeup_pipe[0] < 0) return false;
    bool drained = false;
    while (read(wakeup_pipe[0], bytes, sizeof bytes) > 0) drained = true;
    return drained;
}

}  // namespace quendrel
