// The listing: every record of the file from the first, one line each.
#pragma once

#include <cstdint>

#include "his/his_header.h"
#include "his/his_reader.h"

namespace quendrel {

// Lists the file's records, stopping after `limit` lines. `header` holds the first record's
// header, which fixes the pixel-data size for every record; it then receives each record's header
// and comment in turn. A regular file is opened again at `path` and read from its start; a stream
// that the summary left open (a pipe, a FIFO, a device) goes on from the first record's pixel
// data, with the first head taken from `header` (`head_in_hand`). Returns the exit status.
int run_listing_pass(HIS_Header* header, const char* path, std::uint32_t limit, HIS_Stream* stream, bool head_in_hand);

}  // namespace quendrel
