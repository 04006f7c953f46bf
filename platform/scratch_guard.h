// The scratch file's own system calls, and the guard that keeps an interrupt from leaving it
// behind. It is created in a way that never takes over a file of the same name.
#pragma once

namespace quendrel {

constexpr char scratch_file_name[] = "temp.dat";

// From now on an interrupt removes the scratch file when it is ours, then ends the process as the
// interrupt would have. POSIX: every catchable signal that would end the process, unless it was
// ignored at start. Windows: Ctrl+C, Ctrl+Break and the console's closing.
void install_scratch_cleanup();

// A cycle over the scratch file starts with create_scratch_file and, when that succeeds, ends with
// remove_scratch_file or remove_scratch_file_if_ours. Within a cycle the guard knows whether the
// file is ours; an interrupt that arrives while that is uncertain (during the create or the
// removal) waits until it is known again.

// Creates the scratch file for binary writing only if no file, directory or link of that name
// exists; returns its handle (for file_io.h's calls), or -1. The file's identity (device and
// inode, or volume and file index) is kept, to tell our file from one put in its place.
int create_scratch_file();

// Opens the scratch file for binary reading, without following a link and without waiting on a
// FIFO; returns its handle, or -1 when it cannot be opened or is not the very file that
// create_scratch_file made (another user of the folder put something else under the name).
int open_scratch_file();

// Deletes the scratch file (never a directory of that name); false when it could not.
bool remove_scratch_file();

// Deletes the scratch file only if the name still is the file that create_scratch_file made.
void remove_scratch_file_if_ours();

}  // namespace quendrel
