// The Windows side of folders.h, under the folder's UTF-16 name.
#include <errno.h>
#include <windows.h>

#include "platform/folders.h"
#include "platform/windows_errors.h"
#include "platform/windows_text.h"

namespace quendrel {

bool is_folder(const char* path) {
    // INVALID_FILE_ATTRIBUTES covers both a missing path and one we may not query; either reads as
    // not a folder.
    const DWORD attributes = GetFileAttributesW(utf8_to_wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int make_folder(const char* path) {
    if (CreateDirectoryW(utf8_to_wide(path).c_str(), nullptr)) return 0;
    const DWORD error = GetLastError();
    // An existing folder counts as made; a file of that name still fails, with EEXIST.
    if (error == ERROR_ALREADY_EXISTS && is_folder(path)) return 0;
    errno = errno_of_windows_error(error);
    return -1;
}

}  // namespace quendrel
