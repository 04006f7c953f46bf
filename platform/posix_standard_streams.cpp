/*
 * POSIX side of standard_streams.h: each Standard_Stream value is its own descriptor (1, 2), so
 * write_all takes it directly as a handle.
 */
#include <unistd.h>

#include "platform/file_io.h"
#include "platform/standard_streams.h"

namespace quendrel {

bool write_standard_stream(Standard_Stream stream, const char* text, std::size_t size) {
    return write_all(stream, text, size) == size;
}

bool standard_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }
bool standard_error_is_terminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace quendrel
