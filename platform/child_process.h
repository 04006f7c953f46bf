// Running another program as a child, its standard output and error read together through one
// pipe, as `2>&1 |` would give them: what the report does to run quendrel on each HIS file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quendrel {

// A child that is running, or has ended and not yet been waited for.
struct Child_Process {
    std::intptr_t process = -1;  // POSIX: its process id; Windows: its process handle
    int output = -1;             // the pipe's read end, for file_io.h's read_some and close_file
};

// How a child ended.
struct Child_Exit {
    // What its main returned or it gave exit, as the system hands it on. POSIX: the low 8 bits,
    // 0 to 255, so -1 is 255 and -10 is 246. Windows: the whole 32-bit value, so -1 is -1, and a
    // console program ended by Ctrl+C or Ctrl+Break gives STATUS_CONTROL_C_EXIT (0xC000013A),
    // -1073741510 here.
    int status = 0;
    // POSIX: the signal that ended it (status is then 0), or 0. Windows: always 0.
    int signal = 0;
};

// Starts `program` (its path in UTF-8; a relative one is taken from the current folder; on
// Windows the whole name, .exe included) with `arguments` (after the program's own name, each
// in UTF-8, reaching the child whole) in the folder `working_folder`. Its standard input is the
// null device; its standard output and error both go into the write end of one new pipe, whose
// read end is `child->output`. The child inherits nothing else of ours: no other descriptor or
// handle. Returns false with errno set when it cannot be started (ENOENT for a program or folder
// that is not there); a program that cannot be run never becomes a child.
// POSIX: signals ignored here stay ignored in the child, as a shell passes them on. Windows: the
// child is the first of a console process group of its own, so that stop_child can reach it
// alone; such a group ignores Ctrl+C, which leaves stopping it to us.
bool start_child(const char* program, const std::vector<std::string>& arguments, const char* working_folder,
                 Child_Process* child);

// Waits until at least one of `count` pipe read ends has bytes to read or has reached its end
// (read_some then returns at once, with bytes or 0), until an interrupt arrives that
// install_interrupt_handlers (interrupts.h) catches, or for `timeout_ms` milliseconds (negative:
// for as long as it takes). Sets ready[i] for each handle that can be read without waiting and
// returns how many there are: 0 when the time ran out or an interrupt arrived (interrupt_received
// tells which), -1 with errno set on a failure. An interrupt comes before any output, and is
// reported by one wait only: the next one waits again. Windows: the pipes are looked at every
// few milliseconds, as an anonymous pipe cannot be waited for.
int wait_for_output(const int* handles, bool* ready, std::size_t count, int timeout_ms);

// Asks the child to end, as an interrupt would: POSIX sends it `signal` (SIGINT, SIGTERM,
// SIGHUP...; quendrel removes its scratch file and dies of it). Windows sends Ctrl+Break to its
// process group, whatever `signal` is (quendrel removes its scratch file and ends with
// STATUS_CONTROL_C_EXIT); where that cannot be sent (we have no console to share with it), the
// child is terminated, with that status, and what it leaves is for its folder's removal. A child
// that has ended and not yet been waited for is no failure. False with errno set when neither can
// be done (a child already waited for).
bool stop_child(const Child_Process& child, int signal);

// Waits for the child to end and hands back how it ended; its process is then released (its
// output pipe is not: close it with close_file). False with errno set on a failure.
bool wait_for_child(Child_Process* child, Child_Exit* how);

// True when the child ended by returning `code` from its main or giving it to exit. POSIX: its low
// 8 bits are compared, all the system keeps (-1 is 255). Windows: the whole value.
bool child_returned(const Child_Exit& how, int code);

// True when the child ended with an exception code rather than a status of its own. Windows: a
// value from 0x80000000 to 0xEFFFFFFF (0xC0000005, an access violation, and the like), which no
// program's small negative status reaches. POSIX: never (a crash is a signal there).
bool child_excepted(const Child_Exit& how);

// The signal's name, as the system gives it ("Segmentation fault"); empty where it has none.
std::string signal_name(int signal);

// How many processors this process may run on; at least 1.
int processor_count();

}  // namespace quendrel
