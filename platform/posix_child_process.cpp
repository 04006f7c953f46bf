// The POSIX side of child_process.h: fork and exec, with an error pipe that tells an exec that
// failed from a child that runs.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/syscall.h>
#endif

#include "platform/child_process.h"
#include "platform/posix_interrupt_wakeup.h"

namespace quendrel {

namespace {

void close_keeping_errno(int handle) {
    const int saved_errno = errno;
    if (handle >= 0) close(handle);
    errno = saved_errno;
}

// Moves the descriptor above the standard three, close-on-exec: a caller that started with one of
// them closed would otherwise get it back here, and the child's dup2 onto it would do nothing.
int above_standard_streams(int handle) {
    if (handle < 0 || handle > 2) return handle;
    const int moved = fcntl(handle, F_DUPFD_CLOEXEC, 3);
    close_keeping_errno(handle);
    return moved;
}

bool make_pipe(int ends[2]) {
#if defined(__APPLE__)
    // No pipe2 here: the ends are open without close-on-exec for the moment until fcntl.
    if (pipe(ends) != 0) return false;
    for (int i = 0; i < 2; ++i) {
        if (fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0) {
            close_keeping_errno(ends[0]);
            close_keeping_errno(ends[1]);
            return false;
        }
    }
#else
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
#endif
    ends[0] = above_standard_streams(ends[0]);
    ends[1] = above_standard_streams(ends[1]);
    if (ends[0] >= 0 && ends[1] >= 0) return true;
    close_keeping_errno(ends[0]);
    close_keeping_errno(ends[1]);
    return false;
}

// Every descriptor above the standard three closed at the exec, whatever opened it and however:
// one left open by whoever started us would keep a pipe of theirs from ending.
void close_others_at_exec(int open_max) {
#if defined(__linux__) && defined(SYS_close_range)
    if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) == 0) return;
#endif
    for (int handle = 3; handle < open_max; ++handle) fcntl(handle, F_SETFD, FD_CLOEXEC);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void run_child(const char* program, char* const* argv, const char* working_folder, int null_input,
                            int output, int error_report, int open_max) {
    // Caught signals back to their default (exec would do it too, but a signal may come before
    // it); ignored ones stay ignored, as a shell passes them on.
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction old_action;
        if (sigaction(sig, nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
    sigset_t nothing;
    sigemptyset(&nothing);
    sigprocmask(SIG_SETMASK, &nothing, nullptr);
    close_others_at_exec(open_max);
    // Our three descriptors are above 2, so none is overwritten before it is copied.
    if (chdir(working_folder) == 0 && dup2(null_input, 0) == 0 && dup2(output, 1) == 1 && dup2(output, 2) == 2)
        execv(program, argv);
    const int failure = errno;
    const ssize_t ignored = write(error_report, &failure, sizeof failure);  // nothing more to do if it fails
    (void)ignored;
    _exit(127);
}

// What the child wrote into the error pipe before its exec failed; 0 when the exec succeeded and
// closed the pipe.
int child_start_error(int error_report) {
    int failure = 0;
    ssize_t got;
    do got = read(error_report, &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    return got == ssize_t(sizeof failure) ? failure : 0;
}

void reap(pid_t pid) {
    int ignored;
    while (waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

bool start_child(const char* program, const std::vector<std::string>& arguments, const char* working_folder,
                 Child_Process* child) {
    // Everything the child needs is made before the fork: after it, only async-signal-safe calls.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    long open_max = sysconf(_SC_OPEN_MAX);
    if (open_max < 0 || open_max > 1 << 20) open_max = 1 << 20;

    int output[2], error_report[2];
    const int null_input = above_standard_streams(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_input < 0) return false;
    if (!make_pipe(output)) {
        close_keeping_errno(null_input);
        return false;
    }
    if (!make_pipe(error_report)) {
        close_keeping_errno(null_input);
        close_keeping_errno(output[0]);
        close_keeping_errno(output[1]);
        return false;
    }

    // No handler of ours may run in the child before it has set its signals back.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = fork();
    if (pid == 0)
        run_child(program, argv.data(), working_folder, null_input, output[1], error_report[1], int(open_max));
    const int fork_errno = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);

    close(null_input);
    close(output[1]);
    close(error_report[1]);
    const int failure = pid < 0 ? fork_errno : child_start_error(error_report[0]);
    close(error_report[0]);
    if (failure != 0) {
        if (pid > 0) reap(pid);
        close(output[0]);
        errno = failure;
        return false;
    }
    child->process = pid;
    child->output = output[0];
    return true;
}

namespace {

std::int64_t now_ms() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

int wait_for_output(const int* handles, bool* ready, std::size_t count, int timeout_ms) {
    // The wake-up pipe last; poll passes over its -1 before the interrupts are installed.
    std::vector<struct pollfd> waited(count + 1);
    for (std::size_t i = 0; i < count; ++i) waited[i] = {handles[i], POLLIN, 0};
    waited[count] = {interrupt_wakeup_handle(), POLLIN, 0};
    const std::int64_t deadline = timeout_ms < 0 ? 0 : now_ms() + timeout_ms;
    int found;
    for (;;) {
        int left = -1;
        if (timeout_ms >= 0) {
            const std::int64_t remaining = deadline - now_ms();
            left = remaining > 0 ? int(remaining) : 0;
        }
        found = poll(waited.data(), nfds_t(waited.size()), left);
        if (found >= 0) break;
        if (errno != EINTR) return -1;
    }
    for (std::size_t i = 0; i < count; ++i) ready[i] = false;
    if (found == 0) return 0;
    // An interrupt comes first: the caller stops its children before it reads more. Its handler
    // may have run as poll returned, after poll looked at the wake-up pipe (a terminal's Ctrl+C
    // reaches a child too, whose death can be what ended the poll): the pipe is read in any case.
    if (drain_interrupt_wakeup()) return 0;
    int readable = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if ((waited[i].revents & POLLNVAL) != 0) {
            errno = EBADF;
            return -1;
        }
        ready[i] = waited[i].revents != 0;
        readable += ready[i];
    }
    return readable;
}

bool stop_child(const Child_Process& child, int signal) {
    // kill with 0 or -1 would reach our whole group, or every process we may signal.
    if (child.process <= 0) {
        errno = ESRCH;
        return false;
    }
    return kill(pid_t(child.process), signal) == 0;
}

bool wait_for_child(Child_Process* child, Child_Exit* how) {
    if (child->process <= 0) {
        errno = ECHILD;
        return false;
    }
    int status;
    pid_t got;
    do got = waitpid(pid_t(child->process), &status, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) return false;
    child->process = -1;
    how->status = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
    how->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return true;
}

bool child_returned(const Child_Exit& how, int code) { return how.signal == 0 && how.status == (code & 0xFF); }

bool child_excepted(const Child_Exit&) { return false; }

std::string signal_name(int signal) {
    const char* name = strsignal(signal);
    std::string text = name != nullptr ? name : "";
    // macOS adds the number ("Segmentation fault: 11"), which the caller gives already.
    const std::string::size_type colon = text.rfind(": ");
    if (colon != std::string::npos && colon + 2 < text.size() &&
        text.find_first_not_of("0123456789", colon + 2) == std::string::npos)
        text.resize(colon);
    return text;
}

int processor_count() {
#if defined(__linux__)
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
#endif
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

}  // namespace quendrel
