// What the listing pass writes to standard output: the lines and the decoder's messages gather
// here in order and go out in large writes, instead of one C library call per line.
#pragma once

#include <cstddef>

namespace quendrel {

// Adds text to standard output. On a terminal each line goes out as it ends, as someone is
// watching; elsewhere the text goes out when the buffer is full or at a flush.
void put_out(const char* text, std::size_t size);
void put_out(const char* text);

// Sends everything put so far on to standard output; false when standard output has failed.
// Due before anything goes to standard error, so that a shared destination keeps the order.
bool flush_out();

}  // namespace quendrel
