// Between posix_interrupts.cpp and the waits of the POSIX side: a pipe that an interrupt writes a
// byte into, so that a wait about to start cannot miss it (the self-pipe).
#pragma once

namespace quendrel {

// The pipe's read end, readable once an interrupt has arrived; -1 before
// install_interrupt_handlers.
int interrupt_wakeup_handle();

// Empties the pipe, so that the next wait waits again; interrupt_received still tells. True when
// there was something in it: an interrupt since the last drain.
bool drain_interrupt_wakeup();

}  // namespace quendrel
