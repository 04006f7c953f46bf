// Keeps an interrupt from leaving the scratch file behind, and creates it in a way that never
// takes over a file of the same name.
#pragma once

#include <cstdio>

namespace quendrel {

constexpr char scratch_file_name[] = "temp.dat";

// Where the decoder stands in its cycle over the scratch file. Every cycle goes from creating to
// ours (or straight back to absent when the create fails), then removing, then absent. An interrupt
// that arrives while the state is uncertain (creating, removing) waits until it is known again.
enum Scratch_State { scratch_absent, scratch_creating, scratch_ours, scratch_removing };

// From now on an interrupt removes the scratch file when it is ours, then ends the process as the
// interrupt would have. POSIX: every catchable signal that would end the process, unless it was
// ignored at start. Windows: Ctrl+C, Ctrl+Break and the console's closing.
void install_scratch_cleanup();

void set_scratch_state(Scratch_State state);

// Creates the file for binary writing only if no file, directory or link of that name exists.
std::FILE* create_exclusively(const char* name);

}  // namespace quendrel
