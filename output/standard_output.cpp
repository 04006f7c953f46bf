/*
 * Gathers standard output in one fixed buffer and hands it to the platform writer, keeping the
 * first failure's error number so that later writes are skipped. Standard error goes out at once,
 * after whatever is pending. All state is file-wide, so start_standard_output resets it before
 * each run.
 */
#include "output/standard_output.h"

#include <cerrno>
#include <cstring>

#include "platform/standard_streams.h"

namespace quendrel {

namespace {

// Small enough that an interrupted run loses little of its listing, large enough that a write
// carries hundreds of lines.
char pending[16384];
std::size_t pending_size = 0;
int output_error = 0;
enum { not_asked, to_terminal, to_file } destination = not_asked;

void send(const char* text, std::size_t size) {
    if (output_error == 0 && !write_standard_stream(standard_output, text, size))
        output_error = errno != 0 ? errno : EIO;
}

void send_pending() {
    send(pending, pending_size);
    pending_size = 0;
}

}  // namespace

void start_standard_output() {
    pending_size = 0;
    output_error = 0;
    destination = not_asked;
}

void put_out(const char* text, std::size_t size) {
    if (size == 0) return;
    if (size > sizeof pending - pending_size) {
        send_pending();
        // Text larger than the whole buffer goes out directly, still after the pending text.
        if (size > sizeof pending) {
            send(text, size);
            return;
        }
    }
    std::memcpy(pending + pending_size, text, size);
    pending_size += size;
    if (destination == not_asked) destination = standard_output_is_terminal() ? to_terminal : to_file;
    // On a terminal, only text ending in a newline sends the buffer on.
    if (destination == to_terminal && text[size - 1] == '\n') send_pending();
}

void put_out(const char* text) { put_out(text, std::strlen(text)); }

bool flush_out() {
    send_pending();
    return output_error == 0;
}

int standard_output_error() { return output_error; }

void put_err(const char* text) {
    send_pending();
    write_standard_stream(standard_error, text, std::strlen(text));
}

}  // namespace quendrel
