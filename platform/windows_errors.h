// The system's error codes as errno values, for the Windows side's callers, which test errno.
#pragma once

namespace quendrel {

// errno for a Windows error code (GetLastError's); EIO for one without a closer match.
int errno_of_windows_error(unsigned long error);

// Sets errno from GetLastError.
void set_errno_from_last_error();

}  // namespace quendrel
