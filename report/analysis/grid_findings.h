// What a part's placed images say: the counts between images whose frames are fixed (a gap when
// certain, a range when not), stamps off their places, repeated stamps, the spread of one-frame
// spans, the counts across the spans that join runs, and every image's frame.
#pragma once

#include <cstdint>

#include "report/analysis/grid_placing.h"

namespace quendrel {

// Where a run starts on the frame count, and how the last of its images ended on it.
struct Run_Frame {
    std::int64_t frame = 0, open = 0;
    bool known = true;
};

// The most frames a stamp off its place may have lost before it: as many as put it on its place
// (`excess` the frames elapsed less the images before it), no more.
std::int64_t count_up_to_place(double excess, double reach);

// The whole numbers within `reach` of `missing`; the nearest one when none is.
Count_Bounds count_within(double missing, double reach);

// A count between two images: a gap when it is certain and above zero, a range when it is not.
void state_count(Grid_Result* result, const Stamp& from, const Stamp& to, double us, std::int64_t low,
                 std::int64_t high);

// What a run's frames say: gaps between the images whose frames are fixed, ranges where the
// frames are not, stamps off their places, repeated stamps, and the spread of one-frame spans.
void state_run(const Grid_Run& run, const Placed& placed, const Judged& judged, double period, double reach,
               Grid_Result* result);

// The count across the span that joins two runs, from its length on the clock around it.
Count_Bounds state_join(const Grid_Run& before, const Placed& placed_before, const Grid_Run& run, const Placed& placed,
                        double period, double halfwidth, const Noise& noise, double period_jitter, bool steady,
                        Grid_Result* result);

// A clock with no steady period (a PC that asks for each frame when done with the last): each
// span counted on its own length against the interval.
void count_spans_alone(const Grid_Run& run, double period, const Noise& noise, double period_jitter, bool want_frames,
                       std::int64_t frame, std::int64_t open, bool known, Grid_Result* result);

// A decoded image's frame as counted (its ordinal kept in the 32 bits a listing's ordinals need).
Decoded_Frame decoded_frame(std::int64_t image, std::int64_t frame, std::int64_t open, double offset_us, bool known);

void add_missing(Grid_Result* result, std::int64_t missing);

}  // namespace quendrel
