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
        default: return FALSE;
    }
}

}  // namespace

// Ctrl+C that was ignored when the process started (SetConsoleCtrlHandler(NULL, TRUE) is
// inherited) never reaches the handler, so it stays ignored.
void install_scratch_cleanup() { SetConsoleCtrlHandler(on_console_event, TRUE); }

namespace {

// The C runtime's descriptors, in binary mode, under the name in UTF-16.
const wchar_t* wide_scratch_name() {
    static const std::wstring name = utf8_to_wide(scratch_file_name);
    return name.c_str();
}

}  // namespace

namespace {

// The identity of the file that create_scratch_file made: its volume and its index there.
struct File_Identity {
    DWORD volume = 0, index_high = 0, index_low = 0;
};
File_Identity scratch_identity;

bool identity_of(HANDLE handle, File_Identity* identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->index_high = info.nFileIndexHigh;
    identity->index_low = info.nFileIndexLow;
    return true;
}

bool is_our_file(HANDLE handle) {
    File_Identity identity;
    return identity_of(handle, &identity) && identity.volume == scratch_identity.volume &&
           identity.index_high == scratch_identity.index_high && identity.index_low == scratch_identity.index_low;
}

// The name as it stands, a link itself rather than what it points to.
HANDLE open_name(DWORD access) {
    return CreateFileW(wide_scratch_name(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

int create_scratch_file() {
    AcquireSRWLockExclusive(&scratch_cycle);  // released when the cycle ends
    const int handle =
        _wopen(wide_scratch_name(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (handle >= 0 && !identity_of(reinterpret_cast<HANDLE>(_get_osfhandle(handle)), &scratch_identity)) {
        // Ours, as the exclusive create says, but it could not be told apart later.
        _close(handle);
        _wunlink(wide_scratch_name());
        ReleaseSRWLockExclusive(&scratch_cycle);
        return -1;
    }
    if (handle < 0) ReleaseSRWLockExclusive(&scratch_cycle);
    return handle;
}

int open_scratch_file() {
    const HANDLE handle = open_name(GENERIC_READ);
    if (handle == INVALID_HANDLE_VALUE) return -1;
    if (!is_our_file(handle)) {
        CloseHandle(handle);
        return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (descriptor < 0) CloseHandle(handle);
    return descriptor;
}

namespace {

// Deleted through the handle that was checked, so that nothing else can be deleted instead: what
// DeleteFile does, with a look at the file's identity between its open and its delete.
bool delete_if_ours() {
    const HANDLE handle = open_name(DELETE | FILE_READ_ATTRIBUTES);
    if (handle == INVALID_HANDLE_VALUE) return false;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    const bool deleted = is_our_file(handle) &&
                         SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    CloseHandle(handle);
    return deleted;
}

}  // namespace

bool remove_scratch_file() {
    const bool removed = delete_if_ours();
    ReleaseSRWLockExclusive(&scratch_cycle);
    return removed;
}

void remove_scratch_file_if_ours() {
    delete_if_ours();
    ReleaseSRWLockExclusive(&scratch_cycle);
}

}  // namespace quendrel
