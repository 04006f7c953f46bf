// A part's decoded images' frames, made one after the other when they are asked for, from what
// the grid kept of its runs as placed and judged: nothing per image beyond the runs' own arrays,
// so that a table of every image's frame needs no more memory than the grid itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/analysis/frame_timing.h"
#include "report/analysis/grid_findings.h"
#include "report/analysis/grid_placing.h"

namespace quendrel {

// How a run's count follows on from the last image of the run before.
struct Run_Join {
    std::int64_t frames = 0, open = 0;  // added across the span that joins them
    bool counted = true;                // false: nothing counts across, so no frame after is known
};

struct Part_Frames {
    std::vector<Grid_Run> runs;
    std::vector<Placed> placed;
    std::vector<Judged> judged;
    std::vector<Run_Join> joins;  // per run (the first's unused)
    double period = 0, reach = 0;
    std::vector<Decoded_Frame> counted;  // a clock with no steady period: the frames as counted
};

// Where a walk over a part's frames stands: the run, its image, and the repeated stamps after it.
struct Part_Frame_Walk {
    std::size_t run = 0, k = 0;
    bool in_run = false;
    Run_Frame start, end;            // where the run started; where the run before ended
    std::vector<std::int64_t> high;  // the highest count each of the run's images may have
    std::int64_t floor_count = 0;    // the count of the last image fixed so far
    std::int64_t low = 0, frame = 0, low_after = 0, frame_after = 0;
    double offset_us = 0;
    std::size_t repeat = 0;                                          // the run's next repeated stamp
    std::int64_t repeats = 0, next_repeat = 0, twice = 0, lost = 0;  // the ones after image k
    std::size_t counted_at = 0;
};

// The part's next decoded image's frame, in image order; false after the last.
bool next_part_frame(const Part_Frames& part, Part_Frame_Walk* walk, Decoded_Frame* frame);

}  // namespace quendrel
