// Reading image records from a HIS file, one after the other. The reader writes nothing: it hands
// back what it found, and the command decides what to say.
#pragma once

#include <cstdint>

#include "his/byte_stream.h"
#include "his/his_header.h"

namespace quendrel {

// What reading a record's head or passing over its pixel data found.
enum His_Status {
    his_ok,
    his_cannot_open,              // the file could not be opened
    his_end_in_header,            // the data ended before a whole 64-byte header
    his_not_his_record,           // the header does not begin with "IM"
    his_negative_comment_length,  // no sound comment buffer can be sized from it
    his_no_comment_buffer,        // the comment buffer could not be allocated
    his_short_comment,            // the data ended inside the comment
    his_short_pixel_data,         // the data ended inside the pixel data
    his_read_error,               // the system failed a read
};

// An open HIS file: its bytes, and where the last record read lies in them.
struct HIS_Stream {
    Byte_Stream bytes;
    std::int64_t record_start = 0;  // where the last record read begins
    std::int64_t head_bytes = 0;    // its header and comment
};

// Opens the file for binary reading; false when it cannot be opened.
bool open_his_stream(const char* path, HIS_Stream* stream);
// Takes over a handle opened elsewhere (a pipe's reading end, say).
void adopt_his_stream(int handle, HIS_Stream* stream);
void close_his_stream(HIS_Stream* stream);

// Chooses how the listing reads a regular file, from its first record's head (`header`) and the
// pixel-data items of every record (`count` of `item_size` bytes), before anything is read: where
// frames are passed by seeking, each read stops at the next page boundary and the heads of the
// records ahead are asked for in the background, so that the system keeps no read-ahead of its
// own from a first large read.
void choose_listing_reads(HIS_Stream* stream, const HIS_Header& header, std::int64_t count, int item_size);

// Reads the next header and its comment into `header`; the comment it held is released first.
His_Status read_record_head(HIS_Stream* stream, HIS_Header* header);

// Moves the stream past `count` items of `item_size` bytes without keeping them, and stores in
// `passed` the number of whole items that were there, as a read of them would have: fewer at the
// end of the data, and 0 when `count` is not positive (which is a short read unless it is 0).
His_Status pass_over_pixel_data(HIS_Stream* stream, std::int64_t count, int item_size, std::int64_t* passed);

}  // namespace quendrel
