/*
 * Starts the built quendrel binary as a child process for end-to-end tests and collects its
 * output, exit status, signal and peak memory. The file also has helpers for FUSE mounts,
 * fault-injection environments, expected listing text, and feeding a FIFO or pipe from a thread.
 * start_quendrel builds argv and envp before fork, and in the child it redirects descriptors,
 * applies limits and calls exec. wait_for polls until the child ends or a deadline passes, then
 * reads the captured files and deletes their directory. The feed functions and stop_feeding share
 * one Fifo_Feed, whose atomic flags let another thread stop a writer.
 */
#include "e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The parent's environment, copied into the child's envp with the entries in Run_Options::env
// taking precedence.
extern char** environ;

namespace e2e {

namespace {

// What the program wrote, before a Windows C library turned each LF into CR LF.
std::string text_as_written(std::string text) {
    if (!windows_binary()) return text;
    std::string lf;
    // Only a CR directly followed by LF is dropped: "a\r\nb" becomes "a\nb", while a lone "\r"
    // stays.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
    return lf;
}

}  // namespace

std::string source_dir() { return QUENDREL_SOURCE_DIR; }

std::string slow_share() { return QUENDREL_SLOW_SHARE; }
std::string wide_inode_share() { return QUENDREL_WIDE_INODE_SHARE; }

bool in_ci() {
    const char* ci = std::getenv("CI");
    // Only the exact value "true" counts, so CI=1 does not.
    return ci != nullptr && std::string(ci) == "true";
}

std::string mount_fuse(const std::string& tool, const std::string& source, const std::string& mount_point,
                       const std::string& arguments) {
    // The checks run in order and the first one that fails gives the reason; an empty result means
    // the mount command exited with status 0.
    if (tool.empty()) return "the FUSE file system was not built (needs libfuse3-dev)";
    if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be used here";
    if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0) return "no fusermount3 (fuse3)";
    const std::string command = tool + " " + source + " " + mount_point + " " + arguments;
    if (std::system(command.c_str()) != 0) return "cannot mount a FUSE file system here";
    return {};
}

bool unmount_fuse(const std::string& mount_point) {
    if (std::system(("fusermount3 -u " + mount_point).c_str()) == 0) return true;
    // The lazy detach is tried after a failed plain unmount, but the result is still false.
    std::system(("fusermount3 -uz " + mount_point + " 2>/dev/null").c_str());
    return false;
}

std::vector<std::string> launch_words(const std::string& binary) {
    std::vector<std::string> words = launcher_words();
    words.push_back(binary.empty() ? binary_under_test() : binary);
    return words;
}

Started_Run start_quendrel(const Run_Options& options) {
    Started_Run run;
    run.capture_dir = make_temp_dir();
    // Paths default to files in the run's temporary directory; wait_for reads back only paths
    // inside that directory.
    run.out_path = options.stdout_path.empty() ? run.capture_dir + "/stdout" : options.stdout_path;
    run.err_path = options.stderr_path.empty() ? run.capture_dir + "/stderr" : options.stderr_path;
    run.timeout_seconds = options.timeout_seconds;

    // Everything the child needs is prepared here: after fork it may only make system calls.
    std::vector<std::string> arg_strings =
        options.without_launcher ? std::vector<std::string>{options.binary} : launch_words(options.binary);
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    // argv points into arg_strings, which must outlive the exec in the child.
    for (std::string& a : arg_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The name keeps its '=', so "PATH=/bin" is replaced by an extra "PATH=/x" but not by
        // "PATHX=/x".
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : options.env) replaced = replaced || extra.rfind(name, 0) == 0;
        if (!replaced) env_strings.push_back(entry);
    }
    // Extra entries come after the inherited ones that were kept.
    env_strings.insert(env_strings.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        // The child's setup failures exit with distinct codes (120 to 125) so a test can tell
        // which step failed.
        const int out = options.stdout_fd >= 0
                            ? options.stdout_fd
                            : open(run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666);
        // The stderr file is opened even when stderr_with_stdout sends descriptor 2 to the stdout
        // target.
        const int err = open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666);
        const int in = options.stdin_fd >= 0 ? options.stdin_fd : open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(options.stderr_with_stdout ? out : err, 2) < 0)
            _exit(120);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(121);
        // rmdir runs after chdir, so the process keeps a working directory that no longer exists.
        if (options.remove_cwd && rmdir(options.cwd.c_str()) != 0) _exit(122);
        // The group is changed before the user, because after setuid away from root, setgid would
        // no longer be allowed.
        if (options.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(123);
        // Whatever the test runner ignores, the command starts as from a shell.
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        // This runs after the reset to defaults, so these signals end up ignored even if they are
        // in the list above.
        for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
        if (options.file_size_limit >= 0) {
            // Both the soft and the hard limit are set, so the child cannot raise the limit again.
            struct rlimit limit = {rlim_t(options.file_size_limit), rlim_t(options.file_size_limit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
        }
        if (options.open_files_limit >= 0) {
            struct rlimit limit = {rlim_t(options.open_files_limit), rlim_t(options.open_files_limit)};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(125);
        }
        // execvpe returns only on failure.
        execvpe(argv[0], argv.data(), envp.data());  // a launcher is looked up in PATH
        _exit(124);
    }
    run.pid = pid;
    return run;
}

Run_Result wait_for(const Started_Run& run) {
    Run_Result result;
    int wstatus = 0;
    struct rusage usage = {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
    for (;;) {
        // WNOHANG makes this a poll, checked about every 2 ms against the deadline.
        const pid_t done = wait4(run.pid, &wstatus, WNOHANG, &usage);
        if (done == run.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(run.pid, SIGKILL);
            // After SIGKILL, a blocking wait reaps the child, so a timed-out run reports signal
            // SIGKILL and status 0.
            wait4(run.pid, &wstatus, 0, &usage);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    // On Linux ru_maxrss is in kibibytes.
    result.max_rss_kib = usage.ru_maxrss;
    // Output sent to a caller's path or descriptor is not read back, so out or err stays empty.
    if (run.out_path.rfind(run.capture_dir, 0) == 0) result.out = text_as_written(read_file(run.out_path));
    if (run.err_path.rfind(run.capture_dir, 0) == 0) result.err = text_as_written(read_file(run.err_path));
    remove_tree(run.capture_dir);
    return result;
}

Run_Result run_quendrel(const Run_Options& options) { return wait_for(start_quendrel(options)); }

std::string listing_line(int ordinal, double time, double difference) {
    char line[1024];
    // %lf always prints six decimals and %g the shortest form: (1, 0.5, 0.5) gives
    // "1\t0.5\t0.500000\n".
    std::snprintf(line, sizeof line, "%d\t%g\t%lf\n", ordinal, time, difference);
    return line;
}

std::string listing(const std::vector<double>& times) {
    std::string out;
    double previous = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // For times {1.0, 3.5} the second line's difference is 3.5 - 1.0 = 2.5.
        out += listing_line(int(i + 1), times[i], times[i] - previous);
        previous = times[i];
    }
    return out;
}

std::vector<std::string> fault_env(const std::string& faults, const std::string& pause_flag) {
    // A sanitizer runtime would refuse to start behind a preloaded library.
    // Under qemu-user the emulator itself would take LD_PRELOAD: it hands this to the program.
    const bool qemu = launched() && launcher_words()[0].find("qemu-") != std::string::npos;
    const std::string preload = qemu ? "QEMU_SET_ENV=LD_PRELOAD=" : "LD_PRELOAD=";
    // ASAN_OPTIONS turns off the sanitizer's check that its runtime is loaded first.
    return {preload + fault_library(), "QUENDREL_FAULT=" + faults, "QUENDREL_PAUSE_FLAG=" + pause_flag,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

bool wait_for_file(const std::string& path, int timeout_seconds) {
    // The loop counts 1 ms sleeps, so the real wait can be longer than timeout_seconds.
    for (int waited = 0; waited < timeout_seconds * 1000; ++waited) {
        if (access(path.c_str(), F_OK) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::string wineserver_fault_library() { return QUENDREL_WINESERVER_FAULT; }

namespace {

// Waits until the FIFO's reader has closed its end (true), or until told to stop (false).
bool reader_gone(int fd, const Fifo_Feed* feed) {
    while (!feed->done) {
        struct pollfd p = {fd, POLLOUT, 0};
        // On a pipe's write end, POLLERR reports that the read end has been closed; each poll
        // waits at most 10 ms so done is checked again.
        if (poll(&p, 1, 10) > 0 && (p.revents & POLLERR) != 0) return true;
    }
    return false;
}

// Waits until the reader has taken everything written so far.
bool drained(int fd, const Fifo_Feed* feed) {
    while (!feed->done) {
        int unread = 0;
        // On the write end, FIONREAD gives the bytes still in the pipe that the reader has not
        // taken.
        if (ioctl(fd, FIONREAD, &unread) != 0) return false;
        if (unread == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void feed_until_done(int fd, Fifo_Feed* feed) {
    // With upto left at npos, all bytes are written.
    const std::size_t size = std::min(feed->upto, feed->bytes.size());
    for (std::size_t at = 0; !feed->done && at < size;) {
        // write blocks while the pipe is full, which paces the feed to the reader.
        const ssize_t wrote = write(fd, feed->bytes.data() + at, std::min(feed->piece, size - at));
        // SIGPIPE is ignored, so a vanished reader makes write fail instead of killing the test
        // process.
        if (wrote < 0) return;  // the reader has gone
        at += std::size_t(wrote);
        if (feed->pause_us > 0) std::this_thread::sleep_for(std::chrono::microseconds(feed->pause_us));
    }
    // taken stays false when the feed was stopped or ended early.
    feed->taken = drained(fd, feed);
    if (feed->hold) reader_gone(fd, feed);
}

}  // namespace

void feed_fifo(const std::string& path, Fifo_Feed* feed) {
    signal(SIGPIPE, SIG_IGN);
    // The open blocks until a reader opens the FIFO; stop_feeding can release it.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the reader
    if (fd >= 0) {
        feed_until_done(fd, feed);
        close(fd);
    }
    // finished is set even when open failed, so stop_feeding stops retrying.
    feed->finished = true;
}

void feed_pipe(int write_end, Fifo_Feed* feed) {
    signal(SIGPIPE, SIG_IGN);
    feed_until_done(write_end, feed);
    close(write_end);
    feed->finished = true;
}

void stop_feeding(const std::string& path, Fifo_Feed* feed) {
    feed->done = true;
    // A writer still waiting in open() for a reader is let through.
    for (int tries = 0; !feed->finished && tries < 2000; ++tries) {
        // A brief reader open releases a writer blocked in open(). It retries up to 2000 times
        // about 5 ms apart, roughly ten seconds, until finished is set.
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (fd >= 0) close(fd);
    }
}

bool wait_until_asleep(int pid, int timeout_seconds) {
    const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
    for (int waited = 0; waited < timeout_seconds * 100; ++waited) {
        // The state follows the command name in parentheses: "PID (NAME) S ...".
        const std::string stat = read_file(stat_path);
        // rfind finds the last ')', so a command name that itself contains ')' is still handled.
        const std::size_t close_paren = stat.rfind(')');
        // "S" is the state of a process in an interruptible sleep, checked 100 times per second of
        // timeout.
        if (close_paren != std::string::npos && stat.compare(close_paren, 3, ") S") == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace e2e
