// Every decoded image of one part of a listing (a run at one rate) on its frame grid: the frame it
// was taken at, followed along the listing image by image, and what the frames tell.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "report/analysis/frame_timing.h"
#include "report/analysis/fundamental_period.h"
#include "report/reading/listing.h"

namespace quendrel {

// The part's images, its spans between neighbouring decoded images (those ending in it), and
// what was measured of them.
struct Grid_Part {
    std::int64_t first_image = 0;    // the first decoded image of the part
    std::int64_t end_image = 0;      // the first image after it (the next part's first, or past the end)
    double period_us = 0;            // rough: the fundamental of its spans
    double period_halfwidth_us = 0;  // how far off that may be
    std::vector<Adjacent_Span> spans;
    bool want_frames = false;  // each decoded image's frame is asked for
    double tick_us = 1;        // the step of the stamps' clock
};

// What one part's grid found. Gaps and the rest are in image order; `period_us` is the part's
// interval as the listing fixes it, within ±`period_halfwidth_us`.
struct Grid_Result {
    double period_us = 0;
    double period_halfwidth_us = 0;
    std::vector<Span> gaps, uncertain, steps_back;
    std::vector<Displaced_Stamp> displaced;
    std::vector<std::int64_t> repeated;
    std::shared_ptr<Part_Frames> frames;  // when asked for: what each image's frame is made from
    std::int64_t frames_missing = 0;
    std::int64_t unmeasured = 0;
    Span first_unmeasured;
    // The spans of one frame between images on their places: how many, the sum of their squared
    // deviations from the interval, and the largest deviation with the image it ends at.
    std::int64_t one_frame_spans = 0;
    double squared_deviations = 0;
    double largest_deviation_us = 0;
    std::int64_t largest_deviation_at = 0;
};

// The part's spans are given up once its images are in runs.
Grid_Result place_on_grid(const Listing& listing, Grid_Part part);

}  // namespace quendrel
