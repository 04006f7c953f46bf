// Between windows_interrupts.cpp and the waits of the Windows side: an event that an interrupt
// sets, so that a wait about to start cannot miss it.
#pragma once

namespace quendrel {

// The event (a HANDLE), auto-reset, so that one interrupt ends one wait; nullptr before
// install_interrupt_handlers.
void* interrupt_wakeup_event();

}  // namespace quendrel
