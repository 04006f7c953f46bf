// Every image's frame as a CSV table, for lining the images up with other recordings and for
// putting blanks where frames are missing: one row per image listed, after a header row.
#pragma once

#include <cstdint>
#include <string>

#include "report/analysis/frame_timing.h"
#include "report/reading/listing.h"

namespace quendrel {

extern const char* const frames_csv_header;

// The rows of images `from` to `to` (ordinals from 1, `to` included), each ending in a line end;
// `timing` must hold every image's frame.
std::string frames_csv_rows(const Listing& listing, const Frame_Timing& timing, std::int64_t from, std::int64_t to);

}  // namespace quendrel
