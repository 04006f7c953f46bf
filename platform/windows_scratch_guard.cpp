// The Windows side of scratch_guard.h. A console control handler runs on a thread of its own, so
// it cannot act in the middle of the decoder's cycle: each cycle, from the create to the delete,
// holds a lock, and the handler takes that lock before it ends the process. The scratch file is
// then never half made, and never left behind.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "platform/scratch_guard.h"
#include "platform/windows_text.h"

namespace quendrel {

namespace {

// Statically initialised: the decoder may run before the cleanup is installed, or without it.
SRWLOCK scratch_cycle = SRWLOCK_INIT;

BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Waits for the cycle in progress to delete its file, and keeps the next from starting.
            AcquireSRWLockExclusive(&scratch_cycle);
            // As an interrupt ends a console program, and without flushing streams that the main
            // thread may hold.
            TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

// Ctrl+C that was ignored when the process started (SetConsoleCtrlHandler(NULL, TRUE) is
// inherited) never reaches the handler, so it stays ignored.
void install_scratch_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

void set_scratch_state(Scratch_State state) {
    if (state == scratch_creating) AcquireSRWLockExclusive(&scratch_cycle);
    if (state == scratch_absent) ReleaseSRWLockExclusive(&scratch_cycle);
}

namespace {

// The C runtime's descriptors, in binary mode, under the name in UTF-16.
const wchar_t* wide_scratch_name() {
    static const std::wstring name = utf8_to_wide(scratch_file_name);
    return name.c_str();
}

}  // namespace

int create_scratch_file() {
    return _wopen(wide_scratch_name(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

int open_scratch_file() { return _wopen(wide_scratch_name(), _O_RDONLY | _O_BINARY | _O_NOINHERIT); }

bool remove_scratch_file() { return _wunlink(wide_scratch_name()) == 0; }

}  // namespace quendrel
