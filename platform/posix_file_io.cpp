// The POSIX side of file_io.h. Only this file sees off_t; the build asks for 64 bits of it.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/file_io.h"

namespace quendrel {

static_assert(sizeof(off_t) == 8, "file offsets must be 64-bit");

int open_for_reading(const char* path) { return open(path, O_RDONLY | O_CLOEXEC); }

bool close_file(int handle) { return close(handle) == 0; }

int standard_input_handle() { return STDIN_FILENO; }

int create_for_writing(const char* path) { return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }

std::int64_t regular_file_size(int handle) {
    struct stat st;
    if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

std::int64_t read_some(int handle, void* into, std::size_t size) {
    ssize_t got;
    do got = read(handle, into, size);
    while (got < 0 && errno == EINTR);
    return got;
}

std::int64_t write_some(int handle, const void* from, std::size_t size) {
    ssize_t put;
    do put = write(handle, from, size);
    while (put < 0 && errno == EINTR);
    return put;
}

bool seek_to(int handle, std::int64_t offset) { return lseek(handle, off_t(offset), SEEK_SET) >= 0; }

// posix_fadvise where the system has it (Linux, the BSDs); macOS has its own fcntl requests
// instead; elsewhere nothing is asked.
void advise_random_access(int handle) {
#if defined(POSIX_FADV_RANDOM)
    posix_fadvise(handle, 0, 0, POSIX_FADV_RANDOM);
#elif defined(F_RDAHEAD)
    fcntl(handle, F_RDAHEAD, 0);  // the system's own read-ahead off
#else
    (void)handle;
#endif
}

void advise_will_need(int handle, std::int64_t offset, std::int64_t size) {
#if defined(POSIX_FADV_WILLNEED)
    posix_fadvise(handle, off_t(offset), off_t(size), POSIX_FADV_WILLNEED);
#elif defined(F_RDADVISE)
    struct radvisory advice = {};
    advice.ra_offset = off_t(offset);
    advice.ra_count = int(size < INT_MAX ? size : INT_MAX);
    fcntl(handle, F_RDADVISE, &advice);
#else
    (void)handle, (void)offset, (void)size;
#endif
}

}  // namespace quendrel
