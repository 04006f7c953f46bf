// A part's decoded images cut into runs wherever its grid cannot be followed across (a span that
// cannot be measured, a step of the clock, a long run of undecoded images): where each stamp lies,
// which stamps repeat the one before, and how many frames were delivered twice.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "report/analysis/frame_grid.h"
#include "report/reading/listing.h"

namespace quendrel {

// A decoded image of a run, where its stamp lies.
struct Stamp {
    double at_us = 0;        // since the run's first image: where it is placed from
    double sum_us = 0;       // the printed differences since the run's first image, summed: what a line says
    std::int32_t image = 0;  // a listing holds at most most_images
    std::int32_t extra = 0;  // frames delivered twice before it in the run
};
static_assert(most_images < INT32_MAX, "an image's ordinal fits a Stamp");
Stamp stamp_of(std::int64_t image, double at_us = 0, double sum_us = 0);

// An image whose stamp is the one before it again, and the stamp it follows.
struct Repeat {
    std::int64_t image = 0;
    std::size_t after = 0;
    // Among a burst's drained stamps: a frame delivered twice, or a stamp repeated where the burst's
    // stamps are not on a tick (drained frames share a stamp only there).
    bool said_in_burst = false;
    bool twice_in_burst = false;  // counted there as a frame delivered twice
};

// Decoded images between two breaks of the listing (an unmeasurable span, a step of the clock, a
// long run of undecoded images), and the span that joins it to the run before.
struct Grid_Run {
    std::vector<Stamp> stamps;
    std::vector<Repeat> repeats;
    std::optional<Span> joined_by;  // a span that can be counted across; none after a break
    // Stamps after repeats that may each have been a frame twice or a stamp not updated (frames
    // were lost there either way): how many more frames the count up to them may hold.
    std::vector<std::pair<std::size_t, std::int64_t>> open_twice;
    // Frames delivered twice among repeats the stamps do not tell apart (counted at the first of
    // them): each image from the first up to the last (not itself) may be up to `open` frames on.
    struct Twice_Unplaced {
        std::int64_t from_image = 0, to_image = 0, open = 0;
    };
    std::vector<Twice_Unplaced> twice_unplaced;
};

// How many frames on an image of the run may be for frames twice that were not placed.
std::int64_t open_for_twice(const Grid_Run& run, std::int64_t image);

// The part's spans, cut into runs wherever the grid cannot be followed across.
// Walks at most `most_stamps` decoded images.
std::vector<Grid_Run> runs_of(const Listing& listing, const Grid_Part& part, double period, double period_jitter,
                              bool use_times, Grid_Result* result, std::size_t most_stamps = SIZE_MAX);

// Stamps equal to the one before: frames delivered twice, or stamps not updated. The next stamp
// tells how many of them were which: g repeats then a stamp k periods on hold g + 1 - k frames
// delivered twice (one image less to count from there on each). A frame delivered twice and one
// lost next to it read the same as a stamp not updated: the fewer findings are taken. A stamp is
// on its place within `slack` periods of the grid.
void count_deliveries_twice(Grid_Run* run, double period, double slack);

// How far off a whole number of periods (in periods) a span between stamps on their places may be,
// with the stamps' and the periods' jitter measured, and a printed difference's rounding.
double whole_period_slack(double stamp_us, double period_jitter_us, double period);

// The frames elapsed at each stamp on a grid of `period`, less the images before it.
std::vector<double> raw_excess(const Grid_Run& run, double period);
std::vector<std::int64_t> ordinals(const Grid_Run& run);

// Whether the time column places every decoded image of the part to within `finest_us`.
bool times_resolve(const Listing& listing, const Grid_Part& part, double finest_us);

// The mean of span / k over the spans near a multiple k of the rough period: unlike the median,
// it averages a tick of the stamps' clock out.
double mean_period(const Grid_Part& part);

}  // namespace quendrel
