#include "report/analysis/clock_phase.h"

#include <algorithm>
#include <cmath>

namespace quendrel {

namespace {

constexpr double two_pi = 6.283185307179586;
// A stamp farther than this from its block's phase (in frames, either way) takes no part in it.
constexpr double phase_outlier = 0.3;

// The distance of x from the nearest whole number, in (-0.5, 0.5].
double wrapped(double x) { return x - std::floor(x + 0.5); }

// The circular mean of the values' fractional parts, and how many took part.
double circular_mean(const std::vector<double>& excess, std::size_t from, std::size_t to, double around, bool trim) {
    double c = 0, s = 0;
    for (std::size_t i = from; i < to; ++i) {
        const double d = wrapped(excess[i] - around);
        if (trim && std::fabs(d) > phase_outlier) continue;
        c += std::cos(two_pi * d);
        s += std::sin(two_pi * d);
    }
    if (c == 0 && s == 0) return around;
    return around + std::atan2(s, c) / two_pi;
}

// The value at ordinal `o` between the blocks' centres, held flat before the first and after the
// last; `b` is the block before it, carried from one ordinal to the next (they increase).
double between_centres(const std::vector<double>& at, const std::vector<double>& centre, double o, std::size_t* b) {
    while (*b + 1 < at.size() && centre[*b + 1] <= o) ++*b;
    if (*b + 1 == at.size() || o <= centre[*b]) return at[*b];
    return at[*b] + (o - centre[*b]) / (centre[*b + 1] - centre[*b]) * (at[*b + 1] - at[*b]);
}

}  // namespace

std::vector<double> clock_phase(const std::vector<double>& excess, const std::vector<std::int64_t>& ordinal,
                                std::size_t block) {
    const std::size_t n = excess.size();
    if (n == 0) return {};
    // The last block takes the images left over: a short one would be mostly a late burst's.
    const std::size_t blocks = std::max<std::size_t>(1, n / block);
    std::vector<double> at(blocks), centre(blocks);
    std::vector<double> distance;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * block, to = b + 1 == blocks ? n : from + block;
        centre[b] = 0.5 * (double(ordinal[from]) + double(ordinal[to - 1]));
        if (b == 0) {
            // Twice: the second time without the stamps far from the first's phase (late bursts).
            const double rough = circular_mean(excess, from, to, 0, false);
            at[b] = wrapped(circular_mean(excess, from, to, rough, true));
            continue;
        }
        // From the block before, the phase moves by less than half a frame: the median distance
        // from it, then the mean of the distances near that (a burst's stamps left out).
        distance.clear();
        for (std::size_t i = from; i < to; ++i) distance.push_back(wrapped(excess[i] - at[b - 1]));
        const auto middle = distance.begin() + std::ptrdiff_t(distance.size() / 2);
        std::nth_element(distance.begin(), middle, distance.end());
        const double median = *middle;
        double sum = 0, count = 0;
        for (const double d : distance) {
            if (std::fabs(d - median) > phase_outlier) continue;
            sum += d;
            count += 1;
        }
        at[b] = at[b - 1] + (count > 0 ? sum / count : median);
    }
    std::vector<double> phase(n);
    std::size_t b = 0;
    for (std::size_t i = 0; i < n; ++i) phase[i] = between_centres(at, centre, double(ordinal[i]), &b);
    return phase;
}

void correct_phase(std::vector<double>* excess, std::vector<double>* phase, double on_place,
                   const std::vector<std::int64_t>& ordinal, std::size_t block) {
    const std::size_t n = excess->size();
    std::vector<double> at, centre;
    const std::size_t blocks = std::max<std::size_t>(1, n / block);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = b * block, to = b + 1 == blocks ? n : from + block;
        double sum = 0, count = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double residual = wrapped((*excess)[i]);
            if (std::fabs(residual) > on_place) continue;
            sum += residual;
            count += 1;
        }
        if (count == 0) continue;
        at.push_back(sum / count);
        centre.push_back(0.5 * (double(ordinal[from]) + double(ordinal[to - 1])));
    }
    if (at.empty()) return;
    std::size_t b = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double correction = between_centres(at, centre, double(ordinal[i]), &b);
        (*phase)[i] += correction;
        (*excess)[i] -= correction;
    }
}

}  // namespace quendrel
