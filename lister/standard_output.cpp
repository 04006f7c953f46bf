#include "lister/standard_output.h"

#include <cstdio>
#include <cstring>

#include "platform/file_io.h"

namespace quendrel {

namespace {

// Small enough that an interrupted run loses little of its listing, large enough that a write
// carries hundreds of lines.
char pending[16384];
std::size_t pending_size = 0;
enum { not_asked, to_terminal, to_file } destination = not_asked;

void send_pending() {
    std::fwrite(pending, 1, pending_size, stdout);
    pending_size = 0;
}

}  // namespace

void put_out(const char* text, std::size_t size) {
    if (size == 0) return;
    if (size > sizeof pending - pending_size) {
        send_pending();
        if (size > sizeof pending) {
            std::fwrite(text, 1, size, stdout);
            return;
        }
    }
    std::memcpy(pending + pending_size, text, size);
    pending_size += size;
    if (destination == not_asked) destination = standard_output_is_terminal() ? to_terminal : to_file;
    if (destination == to_terminal && text[size - 1] == '\n') flush_out();
}

void put_out(const char* text) { put_out(text, std::strlen(text)); }

bool flush_out() {
    send_pending();
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

}  // namespace quendrel
