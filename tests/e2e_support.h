// Running the built quendrel binary the way a user does, and what to expect from it.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "test_files.h"

namespace e2e {

struct Run_Result {
    std::string out;
    std::string err;
    int status = 0;  // exit status as a shell sees it (0..255), when the process exited
    int signal = 0;  // the signal that ended it, or 0
    bool timed_out = false;
    long max_rss_kib = 0;  // peak resident memory
};

struct Run_Options {
    std::string binary;                // the command itself when empty
    std::vector<std::string> args;     // after the command name; may be empty
    std::string cwd;                   // working directory of the run
    std::vector<std::string> env;      // extra NAME=value entries
    bool without_launcher = false;     // `binary` (say, wine) is started as it is
    bool remove_cwd = false;           // remove the working directory once the run is in it
    bool as_nobody = false;            // drop root's rights before the run starts
    int stdin_fd = -1;                 // standard input, instead of /dev/null
    std::string stdout_path;           // where standard output goes instead of being captured
    int stdout_fd = -1;                // or this descriptor
    bool stderr_with_stdout = false;   // standard error goes where standard output goes (2>&1)
    std::string stderr_path;           // or there, instead of being captured
    std::vector<int> ignored_signals;  // ignored when the command starts, as under nohup
    long file_size_limit = -1;         // bytes, as `ulimit -f` sets it; -1 for none
    long open_files_limit = -1;        // descriptors, as `ulimit -n` sets it; -1 for none
    int timeout_seconds = 60;
};

// The binary under test is a Windows program, run through Wine: its standard output and error are
// in text mode (CR LF, which Run_Result turns back into LF), and it knows no POSIX signals.
bool windows_binary();
// The binary runs under a launcher (an emulator): it starts more slowly, and takes its
// preloaded library through the emulator.
bool launched();
// The launcher's words (none for a native build), and the command itself.
const std::vector<std::string>& launcher_words();
std::string binary_under_test();

// The slow share of bench/ and the tests' share with inode numbers beyond 32 bits (FUSE file
// systems, built for this machine), or empty where they were not built (no libfuse3-dev).
std::string slow_share();
std::string wide_inode_share();

// Mounts SOURCE at MOUNT_POINT with one of those tools and its further arguments. Returns empty
// when it is mounted, otherwise why a FUSE file system cannot be mounted here.
std::string mount_fuse(const std::string& tool, const std::string& source, const std::string& mount_point,
                       const std::string& arguments = {});
// Unmounts it; false when it was busy (it is then detached lazily) or not mounted.
bool unmount_fuse(const std::string& mount_point);

// Skips the test for this reason, except in CI (CI=true), where the test must run and so fails.
#define E2E_SKIP_OUTSIDE_CI(reason)                                                     \
    do {                                                                                \
        const std::string e2e_reason = (reason);                                        \
        if (e2e::in_ci()) FAIL() << e2e_reason << "; under CI=true this test must run"; \
        GTEST_SKIP() << e2e_reason;                                                     \
    } while (0)
bool in_ci();

// The project's source folder, where README.md is.
std::string source_dir();

// The words that start the binary (the command itself when empty), its launcher's first.
std::vector<std::string> launch_words(const std::string& binary = {});

// Starts the binary and returns at once; wait_for collects it.
struct Started_Run {
    int pid = -1;
    std::string out_path, err_path, capture_dir;
    int timeout_seconds = 60;
};
Started_Run start_quendrel(const Run_Options& options);
Run_Result wait_for(const Started_Run& run);
Run_Result run_quendrel(const Run_Options& options);

// What printf("%d\t%g\t%lf\n") makes of one listing line.
std::string listing_line(int ordinal, double time, double difference);

// The listing of records with these time stamps, previous time starting at 0.
std::string listing(const std::vector<double>& times);

// The library that a test preloads into a Wine server of its own (see wineserver_fault.c).
std::string wineserver_fault_library();

// The fault-injection library, built for the command's machine (none for a Windows build).
std::string fault_library();

// The environment that preloads the fault-injection library with these faults (see
// fault_injection.c for their spelling). A pause_ fault touches `pause_flag` and waits.
std::vector<std::string> fault_env(const std::string& faults, const std::string& pause_flag = {});

// Waits until the file exists (true) or the time is up (false).
bool wait_for_file(const std::string& path, int timeout_seconds = 20);

// The command built with a listing limit of 5 lines, for the limit end without a million records.
std::string small_limit_binary();

// quendrel-report, built with the command.
std::string report_binary();

// Writes bytes into a FIFO, or into a pipe's writing end, for one reader, as a program that
// produces the file does: in pieces, with pauses if asked. Closing its end is the end of the data.
struct Fifo_Feed {
    std::string bytes;
    std::size_t upto = std::string::npos;  // how much of the bytes is written
    std::size_t piece = 65536;             // written in pieces of at most this size
    int pause_us = 0;                      // between pieces
    bool hold = false;                     // then keep the end open until the reader leaves
    std::atomic<bool> taken{false};        // the reader has taken all that was written
    std::atomic<bool> done{false};         // stop, whatever is left
    std::atomic<bool> finished{false};     // the feed has returned
};
// Run in a thread of its own. feed_fifo opens the FIFO (waiting for its reader); feed_pipe
// takes a pipe's writing end and closes it.
void feed_fifo(const std::string& path, Fifo_Feed* feed);
void feed_pipe(int write_end, Fifo_Feed* feed);
// Ends a feed_fifo, also one still waiting for a reader.
void stop_feeding(const std::string& path, Fifo_Feed* feed);

// True once the process is asleep (waiting in a read, say), false after the timeout.
bool wait_until_asleep(int pid, int timeout_seconds = 20);

}  // namespace e2e
