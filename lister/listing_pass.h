// The listing: every record of the file from the first, one line each.
#pragma once

#include <cstdint>

#include "his/his_header.h"

namespace quendrel {

// Opens the file at `path` again and lists its records, stopping after `limit` lines. `header`
// holds the first record's header, which fixes the pixel-data size for every record; it then
// receives each record's header and comment in turn. Returns the exit status.
int run_listing_pass(HIS_Header* header, const char* path, std::uint32_t limit);

}  // namespace quendrel
