#include "platform/scratch_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_signals.h"

namespace quendrel {

static_assert(sizeof(ino_t) == 8, "inode numbers must be 64-bit, as network shares give them");

namespace {

// Where the cycle stands: from creating to ours (or straight back to absent when the create
// fails), then removing, then absent. Absent means that no file is the guard's to remove: none was
// made, or its removal is over, whether or not the file could be deleted.
enum Scratch_State { scratch_absent, scratch_creating, scratch_ours, scratch_removing };

volatile sig_atomic_t current_state = scratch_absent;
volatile sig_atomic_t held_signal = 0;

// The identity of the file that create_scratch_file made, set before the state says it is ours.
dev_t scratch_device;
ino_t scratch_inode;

bool is_our_file(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_dev == scratch_device && st.st_ino == scratch_inode;
}

// Safe inside a signal handler: lstat and unlink are async-signal-safe.
void unlink_if_ours() {
    struct stat st;
    if (lstat(scratch_file_name, &st) == 0 && is_our_file(st)) unlink(scratch_file_name);
}

void die_of(int sig) {
    signal(sig, SIG_DFL);
    raise(sig);  // inside the handler it stays blocked until the handler returns
}

void on_interrupt(int sig) {
    switch (current_state) {
        case scratch_ours:
            unlink_if_ours();
            die_of(sig);
            break;
        case scratch_absent: die_of(sig); break;
        default: held_signal = sig;
    }
}

// Every signal whose default action ends the process and that can be caught.
const int fatal_signals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                             SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

}  // namespace

void install_scratch_cleanup() {
    catch_signals_not_ignored(fatal_signals, sizeof fatal_signals / sizeof fatal_signals[0], on_interrupt);
}

namespace {

// A signal held while the state was uncertain is delivered once it is known.
void set_scratch_state(Scratch_State state) {
    current_state = state;
    if (held_signal != 0 && (state == scratch_absent || state == scratch_ours)) {
        if (state == scratch_ours) unlink_if_ours();
        die_of(held_signal);
    }
}

int create_file() {
    const int handle = open(scratch_file_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0) return -1;
    struct stat st;
    if (fstat(handle, &st) != 0) {
        // Ours, as the exclusive create says, but it could not be told apart later.
        close(handle);
        unlink(scratch_file_name);
        return -1;
    }
    scratch_device = st.st_dev;
    scratch_inode = st.st_ino;
    return handle;
}

}  // namespace

int create_scratch_file() {
    set_scratch_state(scratch_creating);
    const int handle = create_file();
    set_scratch_state(handle >= 0 ? scratch_ours : scratch_absent);
    return handle;
}

int open_scratch_file() {
    const int handle = open(scratch_file_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0) return -1;
    struct stat st;
    if (fstat(handle, &st) != 0 || !is_our_file(st)) {
        close(handle);
        return -1;
    }
    return handle;
}

bool remove_scratch_file() {
    set_scratch_state(scratch_removing);
    const bool removed = unlink(scratch_file_name) == 0;
    // The cycle ends here either way. A file that could not be deleted stays (the caller says so)
    // and is not tried again; left at removing, the guard would hold every later signal for good.
    set_scratch_state(scratch_absent);
    return removed;
}

void remove_scratch_file_if_ours() {
    set_scratch_state(scratch_removing);
    unlink_if_ours();
    set_scratch_state(scratch_absent);
}

}  // namespace quendrel
