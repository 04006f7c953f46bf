// What a listing says about the frame timing: the interval, how steady it was, and where frames
// are missing or time went back. Spans are sums of the printed differences, in whole
// microseconds, so they add no error of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "report/listing.h"

namespace quendrel {

// Between two consecutive decoded images (undecoded ones between them or not).
struct Span {
    std::int64_t from = 0, to = 0;  // image ordinals
    std::int64_t us = 0;
    // Frames missing between them: the fewest and the most that the rounding of the printed
    // differences allows.
    std::int64_t missing_low = 0, missing_high = 0;
};

struct Frame_Timing {
    std::int64_t decoded = 0;
    std::int64_t first_decoded = 0, last_decoded = 0;  // ordinals; 0 when none

    // No interval: why (a text for "interval: none (...)"), or nullptr when there is one.
    const char* no_interval = nullptr;
    double interval_us = 0;
    double jitter_us = 0;             // standard deviation of the adjacent spans around the interval
    double largest_deviation_us = 0;  // signed, the largest in size
    std::int64_t largest_deviation_at = 0;

    std::vector<Span> gaps;           // at least one frame missing for sure
    std::vector<Span> uncertain;      // the rounding leaves the count open (a gap or not, or how large)
    std::vector<Span> steps_back;     // a span of zero or below
    std::int64_t frames_missing = 0;  // the sure ones

    // Spans that cannot be measured (a difference that is not a finite number, or too large).
    std::int64_t unmeasured = 0;
    Span first_unmeasured;
};

Frame_Timing analyse_frame_timing(const Listing& listing);

// The spans between consecutive decoded images, one after the other, in image order: the sum of
// the differences printed after the first image of each, whatever stands between.
struct Span_Walk {
    std::size_t next = 0;   // the next image to look at, from 0
    std::int64_t from = 0;  // the last decoded image, or 0 before the first
};
// Fills `span` (its missing counts left at 0) and returns true, or false after the last span.
// `measurable` is false for a span whose sum cannot be taken (a difference that is not a finite
// number, or a sum beyond 64 bits); its `us` then means nothing.
bool next_span(const Listing& listing, Span_Walk* walk, Span* span, bool* measurable);

}  // namespace quendrel
