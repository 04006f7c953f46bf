// What a listing says about the frame timing: the camera's frame period, and for every decoded
// image its frame number on a grid of that period, whence the frames missing, the time stamps off
// their places, the steps of the clock and the changes of rate. Spans are sums of the printed
// differences, in whole microseconds, so they add no error of their own.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "report/reading/listing.h"

namespace quendrel {

// Between two consecutive decoded images (undecoded ones between them or not).
struct Span {
    std::int64_t from = 0, to = 0;  // image ordinals
    std::int64_t us = 0;
    // Frames missing between them: the fewest and the most that the printed values and the
    // measured jitter allow.
    std::int64_t missing_low = 0, missing_high = 0;
    // +1 (-1): a difference in it went forward (back) beyond what 64 bits hold; `us` then only
    // keeps its direction.
    int far = 0;
    // false for a span whose sum cannot be taken (a difference missing or not a finite number, a
    // sum beyond 64 bits, differences far forward and far back in one span); `us` means nothing.
    bool measurable = true;
};

// A time stamp off its place on the grid while its neighbours keep theirs.
struct Displaced_Stamp {
    std::int64_t image = 0;
    double offset_us = 0;  // positive: late; far_span_us in size when beyond what 64 bits hold
};

// The size a span far off is given: it keeps the direction, and no sum of a few overflows.
constexpr std::int64_t far_span_us = INT64_MAX / 4;

// A run of images at one rate: from its first image on, until the next part.
struct Rate_Part {
    std::int64_t first_image = 0;
    double interval_us = 0;
    // The span into its first image from the part before (from that part's last decoded image):
    // whether it was counted, and the frames missing in it, at least and at most.
    bool joined = false;
    std::int64_t joined_from = 0;
    std::int64_t join_low = 0, join_high = 0;
};

// A decoded image's frame as its part's grid counted it, from the part's first decoded image (0),
// at least; how many frames later it may be; and how far its stamp lies from its frame's place
// (late positive). `known` is false past a span that cannot be counted at all.
struct Decoded_Frame {
    std::int64_t frame = 0;
    std::int64_t open = 0;
    double offset_us = 0;
    std::int32_t image = 0;  // a listing holds at most most_images
    bool known = true;
};
static_assert(most_images < INT32_MAX, "an image's ordinal fits a Decoded_Frame");

struct Part_Frames;  // part_frames.h

struct Frame_Timing {
    std::int64_t decoded = 0;
    std::int64_t first_decoded = 0, last_decoded = 0;  // ordinals; 0 when none

    // No interval: why (a text for "interval: none (...)"), or nullptr when there is one.
    const char* why_no_interval = nullptr;
    double interval_us = 0;  // the first part's
    // Half the width of the rates that fit the listing, as a fraction of the rate (0 when the
    // listing fixes it to better than 1e-4).
    double rate_spread = 0;
    double jitter_us = 0;             // standard deviation of the one-frame spans around their part's interval
    double largest_deviation_us = 0;  // signed, the largest in size
    std::int64_t largest_deviation_at = 0;

    double set_rate_fps = 0;    // the rate set on the camera, as the user gave it; 0 when not given
    bool fits_set_rate = true;  // whether the spans are whole multiples of the set rate's period
    double own_rate_fps = 0;    // when they are not: the listing's own rate

    std::vector<Rate_Part> parts;  // the first one starts at the first decoded image
    std::vector<Span> gaps;        // at least one frame missing for sure
    std::vector<Span> uncertain;   // the count is open (a gap or not, or how large)
    std::vector<Span> steps_back;  // the clock went back and stayed there
    std::vector<Displaced_Stamp> displaced;
    std::vector<std::int64_t> repeated;  // images whose stamp is the previous decoded image's again
    std::int64_t frames_missing = 0;     // the sure ones
    // When asked for: what each part's decoded images' frames are made from (image_frames.h
    // walks them).
    std::vector<std::shared_ptr<const Part_Frames>> part_frames;

    // Spans that cannot be measured (a difference that is not a finite number, or too large).
    std::int64_t unmeasured = 0;
    Span first_unmeasured;
};

// `set_rate_fps` is the rate set on the camera, or 0 when it is not known.
// With `frames`, every image's frame too.
Frame_Timing analyse_frame_timing(const Listing& listing, double set_rate_fps = 0, bool frames = false);

// The spans between consecutive decoded images, one after the other, in image order: the sum of
// the differences printed after the first image of each, whatever stands between.
struct Span_Walk {
    std::size_t next = 0;   // the next image to look at, from 0
    std::int64_t from = 0;  // the last decoded image, or 0 before the first
};
// The next span (its missing counts left at 0), or none after the last.
std::optional<Span> next_span(const Listing& listing, Span_Walk* walk);

// The spans ending before `end_image` from the decoded image `from_image` on: the next of them, or
// none after the last.
struct Part_Walk {
    Span_Walk walk;
    std::int64_t end_image = 0;
};
Part_Walk walk_part(std::int64_t from_image, std::int64_t end_image);
std::optional<Span> next_in_part(const Listing& listing, Part_Walk* part);

// The time of each of the images, in microseconds since the first decoded image: the sum of the
// spans before it (a span that cannot be measured adds nothing; an image before the first
// decoded one is at 0).
std::map<std::int64_t, double> times_since_first(const Listing& listing, std::vector<std::int64_t> images);

}  // namespace quendrel
