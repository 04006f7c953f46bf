// Standard output and standard error as the command writes them. The listing's lines and the
// decoder's messages gather here in order and go out in large writes; standard error goes out at
// once, after whatever standard output holds, so that a shared destination keeps the order.
#pragma once

#include <cstddef>

namespace quendrel {

// Starts a run afresh: nothing pending, no failure, and the destination asked again.
void start_standard_output();

// Adds text to standard output. On a terminal each line goes out as it ends, as someone is
// watching; elsewhere the text goes out when the buffer is full or at a flush. Once a write has
// failed, nothing more is written.
void put_out(const char* text, std::size_t size);
void put_out(const char* text);

// Sends everything put so far on to standard output; false when standard output has failed.
bool flush_out();

// The system's error number for the first write to standard output that failed, or 0.
int standard_output_error();

// Writes a message to standard error, after sending on what standard output holds.
void put_err(const char* text);

}  // namespace quendrel
