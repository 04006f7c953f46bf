// Every image's frame as a CSV table, for lining the images up with other recordings and for
// putting blanks where frames are missing: one row per image listed, after a header row.
#pragma once

#include <cstdint>
#include <string>

#include "report/analysis/frame_timing.h"
#include "report/analysis/image_frames.h"
#include "report/reading/listing.h"

namespace quendrel {

extern const char* const frames_csv_header;

// The rows of the images from the walk's next one to `to` (an ordinal from 1, included), each
// ending in a line end; `timing` must hold the parts' frames.
std::string frames_csv_rows(const Listing& listing, const Frame_Timing& timing, Frame_Walk* walk, std::int64_t to);

}  // namespace quendrel
