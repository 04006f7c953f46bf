// The Windows side of interrupts.h. A console control handler runs on a thread of its own: it
// records the event, wakes the wait, and returns at once, except for the events after which the
// system ends the process as soon as the handler returns.
#include <errno.h>
#include <signal.h>
#include <windows.h>

#include "platform/interrupts.h"
#include "platform/windows_errors.h"
#include "platform/windows_interrupt_wakeup.h"

namespace quendrel {

namespace {

volatile LONG first_interrupt = 0;
HANDLE wakeup = nullptr;

BOOL WINAPI on_console_event(DWORD event) {
    LONG sig;
    switch (event) {
        case CTRL_C_EVENT: sig = SIGINT; break;
        case CTRL_BREAK_EVENT: sig = SIGBREAK; break;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: sig = SIGTERM; break;
        default: return FALSE;
    }
    InterlockedCompareExchange(&first_interrupt, sig, 0);
    SetEvent(wakeup);
    // Returning would end the process now: the main thread gets the system's few seconds to
    // clean up, and ends it with die_of_interrupt.
    if (sig == SIGTERM) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

// Ctrl+C that was ignored when the process started (SetConsoleCtrlHandler(NULL, TRUE) is
// inherited, and a new process group starts with it) never reaches the handler.
bool install_interrupt_handlers() {
    if (wakeup == nullptr) wakeup = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wakeup == nullptr || !SetConsoleCtrlHandler(on_console_event, TRUE)) {
        set_errno_from_last_error();
        return false;
    }
    return true;
}

int interrupt_received() { return int(InterlockedCompareExchange(&first_interrupt, 0, 0)); }

void die_of_interrupt(int) {
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    ExitProcess(STATUS_CONTROL_C_EXIT);  // not reached
}

void* interrupt_wakeup_event() { return wakeup; }

}  // namespace quendrel
