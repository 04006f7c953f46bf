/*
 * Maps Windows error codes to the nearest errno values, so callers of the Windows side can test
 * errno as they do on POSIX; set_errno_from_last_error applies the mapping to GetLastError.
 */
#include "platform/windows_errors.h"

#include <errno.h>
#include <windows.h>

namespace quendrel {

int errno_of_windows_error(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_DIRECTORY:  // CreateProcess's word for a working folder that is not there
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_BAD_EXE_FORMAT:
        case ERROR_EXE_MACHINE_TYPE_MISMATCH:
        case ERROR_EXE_MARKED_INVALID: return ENOEXEC;
        case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS: return EEXIST;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_INVALID_HANDLE: return EBADF;
        case ERROR_INVALID_PARAMETER: return EINVAL;
        case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        // Every code not listed becomes EIO, so a failure still leaves errno set to something.
        default: return EIO;
    }
}

// Must run right after the failing call, before any other system call replaces the last error.
void set_errno_from_last_error() { errno = errno_of_windows_error(GetLastError()); }

}  // namespace quendrel
