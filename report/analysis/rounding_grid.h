// A part whose spans vary by no more than the printed values' rounding: its grid walked with the
// periods the printed values allow, each count that is certain narrowing them for the next walk.
#pragma once

#include "report/analysis/frame_grid.h"
#include "report/reading/listing.h"

namespace quendrel {

Grid_Result place_on_rounding_grid(const Listing& listing, const Grid_Part& part);

}  // namespace quendrel
