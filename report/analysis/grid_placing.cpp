#include "report/analysis/grid_placing.h"

#include <algorithm>
#include <cmath>

#include "report/analysis/grid_thresholds.h"

namespace quendrel {

namespace {

double median_value(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The frame of a run's image `k`, counted from the run's first image.
double frame_in_run(const Grid_Run& run, const Placed& placed, std::size_t k) {
    const Stamp& s = run.stamps[k];
    return double(s.image - run.stamps.front().image - s.extra + placed.missing[k]);
}

struct Fit_Sums {
    double points = 0, runs = 0, ff = 0, fx = 0, xx = 0, frames = 0;
};
void add_run(Fit_Sums* sums, const Grid_Run& run, const Placed& placed, const std::vector<bool>& fixed) {
    double n = 0, mean_f = 0, mean_x = 0, ff = 0, fx = 0, xx = 0, first_f = 0, last_f = 0;
    for (std::size_t k = 0; k < run.stamps.size(); ++k) {
        if (!fixed[k]) continue;
        const double f = frame_in_run(run, placed, k);
        const double x = run.stamps[k].at_us;
        if (n == 0) first_f = f;
        last_f = f;
        n += 1;
        const double df = f - mean_f, dx = x - mean_x;
        mean_f += df / n;
        mean_x += dx / n;
        ff += df * (f - mean_f);
        fx += df * (x - mean_x);
        xx += dx * (x - mean_x);
    }
    if (n < 2) return;
    sums->points += n;
    sums->runs += 1;
    sums->ff += ff;
    sums->fx += fx;
    sums->xx += xx;
    sums->frames += last_f - first_f;
}
Period_Estimate fitted_period(const Fit_Sums& sums, double fallback, double fallback_halfwidth) {
    if (sums.ff <= 0) return Period_Estimate{fallback, fallback_halfwidth};
    const double slope = sums.fx / sums.ff;
    const double residual = std::max(0.0, sums.xx - slope * sums.fx) / std::max(1.0, sums.points - sums.runs - 1);
    // Summed differences carry a rounding per image, a random walk that the residuals understate.
    const double walk_share = 1.2 / 12 / std::max(1.0, sums.frames);
    const double halfwidth = certain_sigmas * std::sqrt(residual / sums.ff + walk_share);
    return Period_Estimate{slope, halfwidth};
}

Judged judge_once(const Placed& placed, const Noise& noise) {
    Judged j;
    const std::size_t n = placed.excess.size();
    const double threshold = std::max(least_displacement, displaced_sigmas * noise.sigma + noise.hard);
    const double reach = certain_sigmas * noise.sigma + noise.hard;
    j.on_place.resize(n);
    j.fixed.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        j.on_place[k] = std::fabs(placed.excess[k] - double(placed.missing[k])) <= threshold;
    j.bounds = count_bounds(placed.excess, reach, placed.missing, j.on_place);
    for (std::size_t k = 0; k < n; ++k) j.fixed[k] = j.on_place[k] && j.bounds[k].low == j.bounds[k].high;
    return j;
}

// A standard deviation without the largest hundredth (stamps the grid did not quite place):
// a clock's tick makes few distinct values, which a median of deviations would not see.
double spread_of(std::vector<double>* d) {
    if (d->size() < 8) return 0;
    const double centre = median_value(*d);
    for (double& v : *d) v = std::fabs(v - centre);
    std::sort(d->begin(), d->end());
    const std::size_t kept = d->size() - d->size() / 100;
    double sum = 0;
    for (std::size_t i = 0; i < kept; ++i) sum += (*d)[i] * (*d)[i];
    return std::sqrt(sum / double(kept));
}

}  // namespace

Noise noise_of(const Jitter& jitter, double period, std::size_t block) {
    Noise noise;
    const double stamp = jitter.stamp_us / period, drift = jitter.period_us / period;
    noise.sigma = std::sqrt(stamp * stamp * (1 + 1.0 / double(block)) + double(block) / 4 * drift * drift);
    noise.hard = 2 * rounding_us / period;
    return noise;
}

Placed place_run(const Grid_Run& run, double period, const Noise& noise, std::size_t block) {
    Placed placed;
    placed.excess = raw_excess(run, period);
    const std::vector<std::int64_t> ordinal = ordinals(run);
    placed.phase = clock_phase(placed.excess, ordinal, block);
    for (std::size_t k = 0; k < placed.excess.size(); ++k) placed.excess[k] -= placed.phase[k];
    const double early_free = std::max(early_free_least, certain_sigmas * noise.sigma + noise.hard);
    // The phase again from the stamps near a whole number of frames alone: late and early ones
    // take no part.
    const double threshold = std::max(least_displacement, displaced_sigmas * noise.sigma + noise.hard);
    correct_phase(&placed.excess, &placed.phase, threshold, ordinal, block);
    placed.missing = missing_before(placed.excess, early_free, early_weight);
    return placed;
}

// Judged, with the explanation of fewest findings where frames were lost among stamps off their
// places.
Judged judge(const Grid_Run& run, double period, Placed* placed, const Noise& noise) {
    const double threshold = std::max(least_displacement, displaced_sigmas * noise.sigma + noise.hard);
    Judged judged = judge_once(*placed, noise);
    if (fewest_findings(placed->excess, judged.fixed, threshold, &placed->missing)) {
        judged = Judged();  // given up before it is made again: one at a time in memory
        judged = judge_once(*placed, noise);
    }
    // A PC drains its queue faster than the camera makes frames: an image taken well within a
    // period of a late one may be the last of the burst, late too, however near its stamp lies to a
    // place. Its frame is not taken as fixed: a count across it is said around it.
    for (std::size_t k = 1; k < run.stamps.size(); ++k) {
        const bool previous_late = !judged.on_place[k - 1] && placed->excess[k - 1] > double(placed->missing[k - 1]);
        if (previous_late && run.stamps[k].at_us - run.stamps[k - 1].at_us < 0.5 * period) judged.fixed[k] = false;
    }
    return judged;
}

// Places every run's images and fits the period to those whose frames are fixed, `rounds` times.
// `rounds` fits, each after placing the images; with `place_last`, they are placed once more on
// the last period fitted.
Period_Estimate fit_grid(std::vector<Grid_Run>* runs, Period_Estimate estimate, double rough, const Noise& noise,
                         std::size_t block, int rounds, bool place_last, std::vector<Placed>* placed,
                         std::vector<Judged>* judged) {
    placed->resize(runs->size());
    judged->resize(runs->size());
    for (int round = 0; round <= rounds; ++round) {
        Fit_Sums sums;
        for (std::size_t r = 0; r < runs->size(); ++r) {
            (*placed)[r] = place_run((*runs)[r], estimate.period, noise, block);
            (*judged)[r] = judge((*runs)[r], estimate.period, &(*placed)[r], noise);
            add_run(&sums, (*runs)[r], (*placed)[r], (*judged)[r].fixed);
        }
        if (round == rounds) break;
        const Period_Estimate next = fitted_period(sums, estimate.period, estimate.halfwidth);
        // A fit far from the period the spans gave is one whose counts went wrong: not taken.
        if (!(std::fabs(next.period / rough - 1) <= 0.03)) break;
        estimate = next;
        if (round + 1 == rounds && !place_last) break;
    }
    return estimate;
}

Period_Estimate end_to_end_period(const std::vector<Grid_Run>& runs, const std::vector<Placed>& placed,
                                  const std::vector<Judged>& judged, double stamp_jitter_us, double stamp_off_us) {
    double frames = 0, time = 0, roundings = 0, ends = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::vector<bool>& fixed = judged[r].fixed;
        std::size_t first = fixed.size(), last = 0;
        for (std::size_t k = 0; k < fixed.size(); ++k) {
            if (!fixed[k]) continue;
            first = std::min(first, k);
            last = k;
        }
        if (first >= last) continue;
        const Stamp& a = runs[r].stamps[first];
        const Stamp& b = runs[r].stamps[last];
        frames += frame_in_run(runs[r], placed[r], last) - frame_in_run(runs[r], placed[r], first);
        time += b.at_us - a.at_us;
        roundings += double(b.image - a.image);
        ends += 2;
    }
    if (frames <= 0 || time <= 0) return Period_Estimate{};
    // A printed difference's rounding is uniform within half a microsecond: summed, a random walk;
    // and each run's two end stamps with their jitter.
    const double variance = roundings / 12 + ends * stamp_jitter_us * stamp_jitter_us;
    return Period_Estimate{time / frames, (certain_sigmas * std::sqrt(variance) + ends * stamp_off_us) / frames};
}

// The jitter measured on the grid itself, from the images whose frames are fixed: the distance of
// each from a grid of one period moves between neighbours by two stamps' jitter, and between
// images a block apart by the period's jitter over the block as well.
Jitter jitter_on_grid(const std::vector<Grid_Run>& runs, const std::vector<Placed>& placed,
                      const std::vector<Judged>& judged, double period, Jitter jitter) {
    std::vector<double> near, far;
    double far_frames = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Grid_Run& run = runs[r];
        std::vector<double> distance;
        std::vector<double> frame;
        for (std::size_t k = 0; k < run.stamps.size(); ++k) {
            if (!judged[r].fixed[k]) continue;
            const double f = frame_in_run(run, placed[r], k);
            distance.push_back(run.stamps[k].at_us - period * f);
            frame.push_back(f);
        }
        for (std::size_t k = 1; k < distance.size(); ++k) near.push_back(distance[k] - distance[k - 1]);
        for (std::size_t k = phase_block; k < distance.size(); k += phase_block / 4) {
            far.push_back(distance[k] - distance[k - phase_block]);
            far_frames += frame[k] - frame[k - phase_block];
        }
    }
    if (near.size() < 16 || far.size() < 16) return jitter;
    const double frames = far_frames / double(far.size());
    const double one = spread_of(&near), many = spread_of(&far);
    const double period_variance = std::max(0.0, (many * many - one * one) / std::max(1.0, frames - 1));
    jitter.period_us = std::sqrt(period_variance);
    jitter.stamp_us = std::sqrt(std::max(0.0, (one * one - period_variance) / 2));
    return jitter;
}

}  // namespace quendrel
