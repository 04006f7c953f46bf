// What a part's printed values say before its grid is walked: how exactly each was printed, the
// jitter's two parts, and the periods that its spans of one frame agree with.
#pragma once

#include <cstddef>

#include "report/analysis/frame_grid.h"
#include "report/reading/listing.h"

namespace quendrel {

// A printed difference is rounded to the microsecond; a span across undecoded images holds two
// such roundings (the failure values between cancel, exactly).
constexpr double rounding_us = 0.5;

// How far apart two doubles next to `t` seconds may lie, in microseconds.
double ulp_us(double t);

// Half the unit of the last printed digit of an image's time, in microseconds.
double half_digit_us(const Listing& listing, std::size_t index);

// The jitter measured on the part's spans.
struct Jitter {
    double stamp_us = 0;         // each stamp's own error around its place
    double period_us = 0;        // each period's, whose sum moves the places
    bool rounding_only = false;  // the spans vary no more than the printed values' rounding
    // How much one-frame spans vary from one to the next (a drift or a slew moves them slowly and
    // adds nothing): what makes their rounding to whole microseconds come out even on average.
    double dither_us = 0;
};
Jitter measure_jitter(const Grid_Part& part);

// Whether the part's one-frame spans keep one mean from end to end, block by block, within what
// their rounding and `dither_us` (how much neighbouring spans vary) allow: a clock that drifts or
// is slewed moves it.
bool spans_keep_their_mean(const Grid_Part& part, double dither_us);

// How far the mean of printed one-frame spans may lie from the mean period, when each is rounded
// to a whole microsecond with a random error of `dither_us` before it: half a microsecond with
// none, falling off fast with more.
double rounding_bias_us(double dither_us);

// The narrowest interval of periods that the most spans agree with, each within its rounding of a
// whole number of periods.
struct Period_Interval {
    double lo = 0, hi = 0;
};
Period_Interval periods_agreeing(const Listing& listing, const Grid_Part& part);

}  // namespace quendrel
