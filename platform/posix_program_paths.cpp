// The POSIX side of program_paths.h.
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

#include "platform/program_paths.h"

namespace quendrel {

namespace {

// Everything before the last slash: "/usr/bin/tool" gives "/usr/bin", "/tool" gives "/", and a
// bare "tool" gives an empty string.
std::string folder_of(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string executable_folder() {
#if defined(__linux__)
    std::vector<char> path(PATH_MAX);
    for (;;) {
        // readlink adds no terminating null and cuts a long path short without failing; a length
        // that fills the buffer may be cut, so the buffer doubles and the read is tried again.
        const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0) return std::string();
        if (std::size_t(length) < path.size()) return folder_of(std::string(path.data(), std::size_t(length)));
        path.resize(path.size() * 2);
    }
#elif defined(__APPLE__)
    uint32_t size = 0;
    // The first call, with no buffer, only stores in size the room the path needs.
    _NSGetExecutablePath(nullptr, &size);
    std::vector<char> path(size + 1);
    if (_NSGetExecutablePath(path.data(), &size) != 0) return std::string();
    // The path it gives may hold links and "..": the real one names the folder the program lies in.
    char* real = realpath(path.data(), nullptr);
    if (real == nullptr) return std::string();
    const std::string folder = folder_of(real);
    free(real);
    return folder;
#else
    errno = ENOSYS;
    return std::string();
#endif
}

namespace {

// A regular file the caller may execute; stat follows links, so a link to a program counts too.
bool may_run(const std::string& candidate) {
    struct stat st;
    return stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

std::string find_program_in_folder(const std::string& folder, const char* name) {
    const std::string candidate = folder + '/' + name;
    return may_run(candidate) ? candidate : std::string();
}

std::string find_program_in_path(const char* name) {
    const char* path = getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    if (path == nullptr) {
        // The system's default, as a shell takes it when PATH is not set.
        const std::size_t size = confstr(_CS_PATH, nullptr, 0);
        if (size > 0) {
            folders.resize(size);
            confstr(_CS_PATH, &folders[0], size);
            folders.resize(size - 1);
        }
    }
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type end = folders.find(':', start);
        // Each colon-separated entry in turn: "/bin::/usr/bin" tries "/bin", then ".", then
        // "/usr/bin".
        std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (folder.empty()) folder = ".";  // an empty entry is the current folder
        const std::string candidate = folder + '/' + name;
        if (may_run(candidate)) return candidate;
        if (end == std::string::npos) return std::string();
        start = end + 1;
    }
}

std::string absolute_path(const char* path) {
    if (path[0] == '\0') {
        errno = ENOENT;
        return std::string();
    }
    if (path[0] == '/') return path;
    std::vector<char> folder(PATH_MAX);
    // getcwd fails with ERANGE when the buffer is too short; the buffer doubles until the path
    // fits, and any other failure gives an empty string with errno set.
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        folder.resize(folder.size() * 2);
    }
    std::string absolute = folder.data();
    // The root "/" already ends in a slash; other folders get one, so "/home" and "a" give
    // "/home/a".
    if (absolute.back() != '/') absolute += '/';
    return absolute + path;
}

}  // namespace quendrel
