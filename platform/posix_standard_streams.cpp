#include <errno.h>
#include <unistd.h>

#include "platform/standard_streams.h"

namespace quendrel {

bool write_standard_stream(Standard_Stream stream, const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t put = write(stream, text, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        text += put;
        size -= std::size_t(put);
    }
    return true;
}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace quendrel
