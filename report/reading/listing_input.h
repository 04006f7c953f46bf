// The listing's bytes as lines: UTF-8 (with or without a byte order mark) or UTF-16LE with its
// byte order mark (as Windows PowerShell 5.1's `>` saves a file), LF or CR LF line ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "report/reading/listing.h"
#include "report/text/text_encoding.h"

namespace quendrel {

// A listing's bytes taken in as they come, in pieces of any size (a pipe's reads): the encoding is
// decided by the first bytes, and a line or a character may be split between pieces.
struct Listing_Reader {
    unsigned char held[3] = {};  // the first bytes, while they may still be a byte order mark
    std::size_t held_size = 0;
    enum { undecided, utf8, utf16le } encoding = undecided;
    Utf16_Decoder decoder;
    std::string decoded;
    std::string carry;  // the start of a line whose end has not come yet
    bool overlong = false;
};
void feed_listing(Listing_Reader* reader, Listing* listing, const unsigned char* bytes, std::size_t size);
// At the end of the bytes: the last line may have no line end (quendrel's end lines have none).
void finish_listing(Listing_Reader* reader, Listing* listing);

// Reads everything from the handle into the listing. When `progress` is set, standard error (a
// terminal) shows the number of images read so far, a few times a second. Returns false on a
// read error, with errno set.
bool read_listing(int handle, Listing* listing, bool progress);

}  // namespace quendrel
