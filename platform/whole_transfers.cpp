// The loops over read_some and write_some that every system shares.
#include <cerrno>

#include "platform/file_io.h"

namespace quendrel {

// Returns how many bytes went out before write_some returned 0 or less; a count below size is the
// caller's only sign of failure.
std::size_t write_all(int handle, const void* from, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(from);
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t put = write_some(handle, bytes + done, size - done);
        if (put <= 0) break;
        done += std::size_t(put);
    }
    return done;
}

// Stops at the end of data (0) or on an error (negative), so a count below size alone does not
// tell which one it was.
std::size_t read_all(int handle, void* into, std::size_t size) {
    unsigned char* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const std::int64_t got = read_some(handle, bytes + done, size - done);
        if (got <= 0) break;
        done += std::size_t(got);
    }
    return done;
}

bool write_whole_file(const char* path, const void* from, std::size_t size) {
    const int handle = create_for_writing(path);
    if (handle < 0) return false;
    if (write_all(handle, from, size) != size) {
        // Kept because close_file may change errno, and the caller must see the write's error.
        const int error = errno;
        close_file(handle);
        errno = error;
        return false;
    }
    // A failing close is the result too, so true means the file was both written whole and closed.
    return close_file(handle);
}

}  // namespace quendrel
