// Interrupts caught and held, for a program that must clean up before it ends: the report, which
// stops its quendrel runs and removes their folders, then dies of the interrupt it got.
#pragma once

namespace quendrel {

// From now on an interrupt is only recorded, and wakes wait_for_output (child_process.h).
// POSIX: SIGHUP, SIGINT, SIGQUIT, SIGTERM and SIGPIPE (a reader of our output that went away:
// without it the report would die with its folders still there), each unless it was ignored
// when the process started. Windows: Ctrl+C, Ctrl+Break, and the console's closing, the user's
// logoff or the system's shutdown; for those last three the system ends the process soon after
// (about 5 s), whatever we do, so the cleanup must be quick. False with errno set when the
// means of waking a wait cannot be made.
bool install_interrupt_handlers();

// The first interrupt received since install_interrupt_handlers, or 0. POSIX: its signal number.
// Windows: SIGINT for Ctrl+C, SIGBREAK for Ctrl+Break, SIGTERM for the console's closing, the
// logoff and the shutdown.
int interrupt_received();

// Ends the process as the interrupt would have ended it had it not been caught. POSIX: dies of
// `signal`, its default action restored and unblocked. Windows: ends with STATUS_CONTROL_C_EXIT,
// as a console program ended by Ctrl+C does, at once, without flushing any stream.
[[noreturn]] void die_of_interrupt(int signal);

}  // namespace quendrel
