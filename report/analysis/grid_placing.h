// Each run's images placed on the frame grid: the clock's phase followed along the run, each
// image's frames missing counted, which images are on their places and whose frames are fixed;
// the period fitted over those, and the jitter measured on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "report/analysis/clock_phase.h"
#include "report/analysis/frame_assignment.h"
#include "report/analysis/grid_measures.h"
#include "report/analysis/grid_runs.h"

namespace quendrel {

// What a run's frames came out as.
struct Placed {
    std::vector<double> excess, phase;
    std::vector<std::int64_t> missing;
};

// How far a stamp strays from its place by chance, and by the rounding of the printed values.
struct Noise {
    double sigma = 0;  // of a stamp around its place, with the phase's own error, in intervals
    double hard = 0;   // the printed values' rounding, in intervals
};

// What a stamp's noise is, in intervals, on a grid of `period` whose phase is measured over
// blocks of `block` images.
Noise noise_of(const Jitter& jitter, double period, std::size_t block = phase_block);

// The run's images on a grid of `period`: the phase, each image's excess and its frames missing.
Placed place_run(const Grid_Run& run, double period, const Noise& noise, std::size_t block = phase_block);

// Which of a run's images are on their places, the counts each could still hold, and whose
// frames are fixed.
struct Judged {
    std::vector<bool> on_place, fixed;
    std::vector<Count_Bounds> bounds;
};

// The run's images judged, with the explanation of fewest findings where frames were lost among
// stamps off their places (which changes their counts there).
Judged judge(const Grid_Run& run, double period, Placed* placed, const Noise& noise);

// The pooled least-squares period over the images on their places, each run with its own offset.
struct Period_Estimate {
    double period = 0, halfwidth = 0;
};

// Places every run's images and fits the period to those whose frames are fixed, `rounds` times;
// with `place_last`, they are placed once more on the last period fitted.
Period_Estimate fit_grid(std::vector<Grid_Run>* runs, Period_Estimate estimate, double rough, const Noise& noise,
                         std::size_t block, int rounds, bool place_last, std::vector<Placed>* placed,
                         std::vector<Judged>* judged);

// The frames over the time they took, from the first to the last image whose frames are fixed in
// each run, pooled; within what the printed differences' roundings, summed along the runs, and the
// end stamps' jitter allow, and `stamp_off_us`, the most a stamp may be off its place beside it (a
// clock's tick).
Period_Estimate end_to_end_period(const std::vector<Grid_Run>& runs, const std::vector<Placed>& placed,
                                  const std::vector<Judged>& judged, double stamp_jitter_us, double stamp_off_us);

// The jitter measured on the grid itself, from the images whose frames are fixed: the distance of
// each from a grid of one period moves between neighbours by two stamps' jitter, and between
// images a block apart by the period's jitter over the block as well.
Jitter jitter_on_grid(const std::vector<Grid_Run>& runs, const std::vector<Placed>& placed,
                      const std::vector<Judged>& judged, double period, Jitter jitter);

}  // namespace quendrel
