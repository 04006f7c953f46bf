// The POSIX side of folders.h.
#include <errno.h>
#include <sys/stat.h>

#include "platform/folders.h"

namespace quendrel {

bool is_folder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int make_folder(const char* path) {
    if (mkdir(path, 0777) == 0) return 0;
    const int error = errno;
    // mkdir reports EEXIST for any entry of that name; only a folder there, or a link to one,
    // counts as already made.
    if (error == EEXIST && is_folder(path)) return 0;
    errno = error;
    return -1;
}

}  // namespace quendrel
