// A file's bytes through a small buffer: a regular file is read a buffer (or, past large frames,
// a page) at a time and passed over by seeking; a pipe, a FIFO or a device is read through. Read
// errors end the data, and are remembered. The buffer is all the memory a stream ever uses,
// whatever the size of the file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "his/head_prefetch.h"

namespace quendrel {

constexpr std::size_t byte_stream_buffer_size = 16384;

// Its fields are the stream's own: use the functions below.
struct Byte_Stream {
    int handle = -1;
    bool seekable = false;           // a regular file: skipped bytes are passed over by seeking
    bool page_reads = false;         // each read stops at the next page boundary
    bool read_failed = false;        // a read failed; the data ends there
    std::int64_t file_offset = 0;    // where the handle stands: just past the buffered bytes
    Head_Prefetch prefetch;          // the heads asked for ahead, in page-at-a-time reading
    std::size_t begin = 0, end = 0;  // the unread bytes are buffer[begin, end)
    unsigned char buffer[byte_stream_buffer_size];
};

// Opens the file for binary reading; false when it cannot be opened.
bool open_byte_stream(const char* path, Byte_Stream* stream);
// Takes over a handle opened elsewhere (a pipe's reading end, say).
void adopt_byte_stream(int handle, Byte_Stream* stream);
void close_byte_stream(Byte_Stream* stream);

bool byte_stream_is_seekable(const Byte_Stream* stream);
bool byte_stream_read_failed(const Byte_Stream* stream);
bool byte_stream_reads_pages(const Byte_Stream* stream);
// Where the next unread byte lies in the file, and how many are in the buffer.
std::int64_t byte_stream_position(const Byte_Stream* stream);
std::int64_t byte_stream_buffered(const Byte_Stream* stream);
// Where the reads have got to: just past the buffered bytes.
std::int64_t byte_stream_read_offset(const Byte_Stream* stream);

// Reads up to `size` bytes; fewer only at the end of the data or after a read error.
std::size_t read_stream_bytes(Byte_Stream* stream, void* into, std::size_t size);

// The next `size` bytes, taken, where they are already in the buffer; nullptr otherwise.
const unsigned char* take_buffered_bytes(Byte_Stream* stream, std::size_t size);

// Passes over `size` bytes and returns how many there were: fewer at the end of the data or after
// a read error. A regular file is asked for its size and seeked instead of read.
std::int64_t skip_stream_bytes(Byte_Stream* stream, std::int64_t size);

// From now on each read stops at the next page boundary, and the system is told that the file is
// read here and there, so that it keeps no read-ahead of its own.
void read_by_pages(Byte_Stream* stream);

// Asks in the background for the pages of the heads of the records ahead (see head_prefetch.h):
// the next record starts at `start`, the record before it is `length` bytes, its head `head_bytes`.
void ask_for_heads_ahead(Byte_Stream* stream, std::int64_t start, std::int64_t length, std::int64_t head_bytes);

}  // namespace quendrel
