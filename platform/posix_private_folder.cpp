// The POSIX side of private_folder.h.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/private_folder.h"

namespace quendrel {

namespace {

bool is_writable_folder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK | X_OK) == 0;
}

std::string temporary_files_folder() {
    const char* tmpdir = getenv("TMPDIR");
    std::string base = tmpdir != nullptr && tmpdir[0] != '\0' && is_writable_folder(tmpdir) ? tmpdir
                       : is_writable_folder("/dev/shm")                                     ? "/dev/shm"
                                                                                            : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

}  // namespace

std::string make_private_folder() {
    std::string folder = temporary_files_folder();
    if (folder != "/") folder += '/';
    folder += "quendrel-XXXXXX";
    // mkdtemp creates it exclusively, with mode 0700.
    if (mkdtemp(&folder[0]) == nullptr) return std::string();
    return folder;
}

bool remove_private_folder(const std::string& folder) {
    // Not through a link put in the folder's place.
    const int handle = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return false;
    DIR* listing = fdopendir(handle);
    if (listing == nullptr) {
        const int saved_errno = errno;
        close(handle);
        errno = saved_errno;
        return false;
    }
    // The names first, then the removals, so that removing never disturbs the reading.
    std::vector<std::string> names;
    errno = 0;
    while (const struct dirent* entry = readdir(listing)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) names.push_back(entry->d_name);
    }
    int failure = errno;
    // Without AT_REMOVEDIR a folder stays, and a link goes, never what it points to.
    for (const std::string& name : names) {
        if (unlinkat(dirfd(listing), name.c_str(), 0) != 0 && failure == 0) failure = errno;
    }
    closedir(listing);
    if (rmdir(folder.c_str()) != 0 && failure == 0) failure = errno;
    errno = failure;
    return failure == 0;
}

}  // namespace quendrel
