#include "report/analysis/frame_assignment.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace quendrel {

namespace {

// Slopes are kept as whole numbers of this many parts, so that none is lost to rounding.
constexpr std::int64_t unit = std::int64_t(1) << 20;

std::int64_t whole_below(double x) { return std::int64_t(std::floor(std::clamp(x, -1e15, 1e15))); }

// The corners of a cost function, by position: (position, slope change there, in units). They
// take few distinct positions, and new ones come near the top: a sorted vector, searched from it.
using Corners = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Adds slope changes at two neighbouring whole numbers, `below` and `below + 1`.
void add_pair(Corners* corners, std::int64_t below, std::int64_t at_below, std::int64_t at_above) {
    auto place = corners->end();
    while (place != corners->begin() && std::prev(place)->first > below + 1) --place;
    if (place != corners->begin() && std::prev(place)->first == below + 1) {
        --place;
        place->second += at_above;
    } else if (at_above > 0) {
        place = corners->insert(place, {below + 1, at_above});
    }
    // `place` now stands after every corner below `below + 1`.
    if (at_below <= 0) return;
    if (place != corners->begin() && std::prev(place)->first == below) {
        std::prev(place)->second += at_below;
    } else {
        corners->insert(place, {below, at_below});
    }
}

// A cost's corner at `at`, on whole numbers: shared between the two whole numbers around it, in
// fixed point (a 2^20th of a frame) so that the sharing needs no rounding of its own.
void add_corner(Corners* corners, double at, std::int64_t change) {
    const double scaled = std::clamp(at, -1e12, 1e12) * double(unit);
    std::int64_t fixed = std::int64_t(scaled);
    if (double(fixed) > scaled) --fixed;
    const std::int64_t below = fixed >= 0 ? fixed / unit : -((-fixed + unit - 1) / unit);
    const std::int64_t above_share = fixed - below * unit;  // 0 to unit - 1
    const std::int64_t up = (change * above_share + unit / 2) / unit;
    add_pair(corners, below, change - up, up);
}

}  // namespace

// The least total cost over non-decreasing sequences, by the slope trick: the cost of the best
// sequence so far, as a function of its last value, kept as the corners of its falling part.
std::vector<std::int64_t> missing_before(const std::vector<double>& excess, double early_free, double early_weight) {
    const std::int64_t steep = std::max<std::int64_t>(1, std::llround(early_weight)) * unit;
    Corners corners;
    std::vector<std::int64_t> best(excess.size());
    for (std::size_t i = 0; i < excess.size(); ++i) {
        // Slope -1 below the stamp's place (late), +1 up to early_free above it, steep beyond.
        add_corner(&corners, excess[i], 2 * unit);
        if (steep > unit) add_corner(&corners, excess[i] + early_free, steep - unit);
        std::int64_t rising = steep;  // the slope at the far end, cut off to keep the minimum
        while (rising > 0) {
            auto& top = corners.back();
            if (top.second > rising) {
                top.second -= rising;
                rising = 0;
            } else {
                rising -= top.second;
                corners.pop_back();
            }
        }
        best[i] = corners.back().first;
    }
    for (std::size_t i = excess.size(); i-- > 1;) best[i - 1] = std::min(best[i - 1], best[i]);
    return best;
}

std::vector<Count_Bounds> count_bounds(const std::vector<double>& excess, double reach,
                                       const std::vector<std::int64_t>& missing, const std::vector<bool>& on_place) {
    std::vector<Count_Bounds> bounds(excess.size());
    std::int64_t floor_so_far = INT64_MIN;
    for (std::size_t i = 0; i < excess.size(); ++i) {
        if (!on_place[i]) continue;
        const std::int64_t low = std::min(missing[i], std::int64_t(std::ceil(std::max(-1e15, excess[i] - reach))));
        floor_so_far = std::max(floor_so_far, low);
        bounds[i].low = floor_so_far;
    }
    std::int64_t ceiling = INT64_MAX;
    for (std::size_t i = excess.size(); i-- > 0;) {
        if (!on_place[i]) continue;
        const std::int64_t high = std::max(missing[i], whole_below(excess[i] + reach));
        ceiling = std::min(ceiling, high);
        bounds[i].high = ceiling;
    }
    return bounds;
}

bool fewest_findings(const std::vector<double>& excess, const std::vector<bool>& fixed, double threshold,
                     std::vector<std::int64_t>* missing) {
    std::vector<std::int64_t>& m = *missing;
    bool changed = false;
    std::size_t a = excess.size();
    for (std::size_t c = 0; c < excess.size(); ++c) {
        if (!fixed[c]) continue;
        if (a < c && c - a > 1 && m[c] > m[a]) {
            // The findings with the step before each image p from a + 1 to c: the images before p
            // held to m[a], those from p on to m[c]. Counted as (off their places, early).
            const auto off = [&](std::size_t k, std::int64_t count) {
                const double d = excess[k] - double(count);
                return std::make_pair(std::fabs(d) > threshold ? 1 : 0, d < -threshold ? 1 : 0);
            };
            std::pair<int, int> after{0, 0};
            for (std::size_t k = a + 1; k < c; ++k) {
                const auto f = off(k, m[c]);
                after.first += f.first;
                after.second += f.second;
            }
            std::pair<int, int> now{0, 0};
            for (std::size_t k = a + 1; k < c; ++k) {
                const auto f = off(k, m[k]);
                now.first += f.first;
                now.second += f.second;
            }
            std::pair<int, int> best = now, before{0, 0};
            std::size_t best_p = 0;
            for (std::size_t p = a + 1; p <= c; ++p) {
                const std::pair<int, int> total{before.first + after.first, before.second + after.second};
                if (total < best) {
                    best = total;
                    best_p = p;
                }
                if (p == c) break;
                const auto leaving = off(p, m[c]), joining = off(p, m[a]);
                after.first -= leaving.first;
                after.second -= leaving.second;
                before.first += joining.first;
                before.second += joining.second;
            }
            if (best_p != 0) {
                for (std::size_t k = a + 1; k < c; ++k) {
                    const std::int64_t count = k < best_p ? m[a] : m[c];
                    changed = changed || m[k] != count;
                    m[k] = count;
                }
            }
        }
        a = c;
    }
    return changed;
}

}  // namespace quendrel
