// A part whose spans vary by no more than the printed values' rounding: the periods its printed
// values allow, narrowed by every count they fix.
#pragma once

#include <cstdint>

#include "report/analysis/frame_grid.h"
#include "report/reading/listing.h"

namespace quendrel {

struct Rounding_Period {
    double period_us = 0;
    double halfwidth_us = 0;
    // Printed values that no one period allowed: left out; and the farthest of them from a whole
    // number of periods (a stamp is off its place by up to as much).
    std::int64_t values_left_out = 0;
    double farthest_left_out_us = 0;
};

// The narrowest periods every sure count allows. A span's count is sure where only one whole
// number of periods fits its printed value at every period still allowed; each such count narrows
// them, and so does the time column from the last image after which every count was sure. Short
// spans first fix the long ones.
Rounding_Period period_from_printed_values(const Listing& listing, const Grid_Part& part);

}  // namespace quendrel
