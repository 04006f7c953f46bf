// Reading image records from a HIS file, one after the other.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "his/his_header.h"

namespace quendrel {

// Codes of the conditions met while reading a record; 0 means the step succeeded.
constexpr int his_eof_in_header = -1;
constexpr int his_cannot_open = -20;
constexpr int his_not_his_file = -21;
constexpr int his_no_comment_buffer = -22;
constexpr int his_short_comment = -23;
constexpr int his_short_pixel_data = -24;

// An open HIS file with a small read buffer; the buffer is all the memory a stream ever uses,
// whatever the size of the file and its frames.
struct HIS_Stream {
    int fd;
    bool seekable;       // a regular file: pixel data is passed over by seeking, not read
    off_t file_offset;   // where the descriptor stands: just past the buffered bytes
    std::size_t begin;   // the unread bytes are buffer[begin, end)
    std::size_t end;
    unsigned char buffer[16384];
};

// Opens the file for binary reading; false when it cannot be opened (no message is written).
bool open_his_stream(const char* path, HIS_Stream* stream);
void close_his_stream(HIS_Stream* stream);

// Reads up to `size` bytes; fewer only at the end of the data (or on a read error).
std::size_t read_his_bytes(HIS_Stream* stream, void* into, std::size_t size);

// Releases the comment buffer that the header holds, if any.
void release_comment(HIS_Header* header);

// Reads the next header and its comment into `header`, replacing (and releasing) the comment
// buffer it held. Writes the message of a failure to standard error and returns its code:
// his_eof_in_header, his_not_his_file, his_no_comment_buffer or his_short_comment.
int read_record_head(HIS_Stream* stream, HIS_Header* header);

// Moves the stream past `count` items of `item_size` bytes without keeping them. Returns the
// number of whole items that were there, as a read of them would have: fewer at the end of the
// data, and 0 when `count` is not positive.
std::int64_t pass_over_pixel_data(HIS_Stream* stream, std::int64_t count, int item_size);

}  // namespace quendrel
