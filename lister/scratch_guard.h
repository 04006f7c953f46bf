// Keeps an interrupt from leaving the scratch file behind.
#pragma once

namespace quendrel {

constexpr char scratch_file_name[] = "temp.dat";

// What is known about the scratch file; an interrupt that arrives while it is uncertain
// (creating, removing) is held back until the state is known again.
enum Scratch_State { scratch_absent, scratch_creating, scratch_ours, scratch_removing };

// Catches every catchable signal that would end the process (unless it is ignored): when the
// scratch file is ours it is removed, then the process dies of the same signal.
void install_scratch_cleanup();

void set_scratch_state(Scratch_State state);

}  // namespace quendrel
