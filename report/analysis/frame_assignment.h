// Each image's frame, from how far along the camera's clock its stamp lies: the frames missing
// before an image can only grow along the listing, and a stamp is more often late than early.
#pragma once

#include <cstdint>
#include <vector>

namespace quendrel {

// `excess[i]`: the frames elapsed on the clock at image i's stamp less the images listed before
// it. Returns the non-decreasing whole numbers nearest to it (the frames missing before each
// image), where a stamp off its place costs its distance, and one earlier than `early_free`
// frames costs `early_weight` times more: a late burst is taken as late, not as lost frames.
std::vector<std::int64_t> missing_before(const std::vector<double>& excess, double early_free, double early_weight);

// The counts that images on their places could still hold: every whole number within `reach`
// of `excess[i]` that keeps the counts non-decreasing, and `missing[i]` itself. Images with
// `on_place[i]` false take no part; their bounds are left as they come.
struct Count_Bounds {
    std::int64_t low = 0, high = 0;
};
std::vector<Count_Bounds> count_bounds(const std::vector<double>& excess, double reach,
                                       const std::vector<std::int64_t>& missing, const std::vector<bool>& on_place);

// Between two images whose counts are fixed and differ, the frames were lost somewhere among the
// images between: where the step puts the fewest of those images off their places (farther than
// `threshold` from their count), then the fewest early, is where it goes. Changes `missing` there,
// and says whether any count changed.
bool fewest_findings(const std::vector<double>& excess, const std::vector<bool>& fixed, double threshold,
                     std::vector<std::int64_t>* missing);

}  // namespace quendrel
