#include "platform/scratch_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace quendrel {

namespace {

volatile sig_atomic_t current_state = scratch_absent;
volatile sig_atomic_t held_signal = 0;

void die_of(int sig) {
    signal(sig, SIG_DFL);
    raise(sig);  // inside the handler it stays blocked until the handler returns
}

void on_interrupt(int sig) {
    switch (current_state) {
        case scratch_ours:
            unlink(scratch_file_name);
            die_of(sig);
            break;
        case scratch_absent:
            die_of(sig);
            break;
        default:
            held_signal = sig;
    }
}

// Every signal whose default action ends the process and that can be caught.
const int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                             SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

}  // namespace

void install_scratch_cleanup() {
    for (int sig : fatal_signals) {
        struct sigaction old_action;
        // A signal ignored at start (nohup, a shell's background job) stays ignored.
        if (sigaction(sig, nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = on_interrupt;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (int other : fatal_signals) sigaddset(&action.sa_mask, other);
        sigaction(sig, &action, nullptr);
    }
}

void set_scratch_state(Scratch_State state) {
    current_state = state;
    if (held_signal != 0 && (state == scratch_absent || state == scratch_ours)) {
        if (state == scratch_ours) unlink(scratch_file_name);
        die_of(held_signal);
    }
}

int create_scratch_file() {
    return open(scratch_file_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int open_scratch_file() { return open(scratch_file_name, O_RDONLY | O_CLOEXEC); }

bool remove_scratch_file() { return unlink(scratch_file_name) == 0; }

}  // namespace quendrel
