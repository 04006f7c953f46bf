#include "report/analysis/grid_measures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quendrel {

double ulp_us(double t) {
    std::uint64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    const std::uint64_t exponent = (bits >> 52) & 0x7ff;
    if (exponent == 0x7ff) return 0;  // not a finite number: no time
    // 2^(exponent - 52) with the exponent's bias, built from its bits; the smallest for subnormals.
    const std::uint64_t ulp_bits = exponent > 52 ? (exponent - 52) << 52 : 1;
    double ulp;
    std::memcpy(&ulp, &ulp_bits, sizeof ulp);
    return ulp * 1e6;
}

double half_digit_us(const Listing& listing, std::size_t index) {
    const int power = listing.time_digit_powers[index];
    if (power == exact_time) return 0;
    // 10^n exactly where a double holds it: one division or multiplication, the same everywhere.
    const int n = power + 6;
    double p = 1;
    for (int i = 0; i < (n < 0 ? -n : n); ++i) p *= 10;
    return 0.5 * (n < 0 ? 1 / p : p);
}

namespace {

// Adjacent spans that vary by no more than this are the rounding alone: the clock has no jitter
// that the printed values show.
constexpr double rounding_only_us = 0.6;
constexpr double pi = 3.141592653589793;

double robust_variance(std::vector<double>* values) {
    if (values->empty()) return 0;
    for (double& v : *values) v = std::fabs(v);
    const auto middle = values->begin() + std::ptrdiff_t(values->size() / 2);
    std::nth_element(values->begin(), middle, values->end());
    const double sigma = 1.4826 * *middle;
    return sigma * sigma;
}

// Spans summed over this many neighbours show the period's jitter, which adds up along them,
// apart from the stamps', which does not.
constexpr std::size_t summed_spans = 16;

}  // namespace

// Stamp and period jitter from the spans between neighbouring decoded images, each taken as its
// distance from a whole number of periods: one span holds two stamps' errors and one period's;
// a run of m neighbouring spans still two stamps' errors, but m periods'. Medians, so that
// displaced stamps do not count.
Jitter measure_jitter(const Grid_Part& part) {
    Jitter jitter;
    const double period = part.period_us;
    std::vector<double> single, summed;
    const auto distance = [period](const Adjacent_Span& s) {
        return s.us - std::max(1.0, std::floor(s.us / period + 0.5)) * period;
    };
    // Medians need no more than a few tens of thousands of spans: a million are taken in steps.
    const std::size_t step = part.spans.size() / 65536 + 1;
    for (std::size_t i = 0; i < part.spans.size(); i += step) single.push_back(distance(part.spans[i]));
    // The rough period's own error would add up along a run like a period's jitter: taken out.
    double bias = 0;
    if (!single.empty()) {
        const auto middle = single.begin() + std::ptrdiff_t(single.size() / 2);
        std::nth_element(single.begin(), middle, single.end());
        bias = *middle;
    }
    // A run's distance is taken from its whole length: a single span rounded to the wrong multiple
    // by the jitter must not put a whole period into it.
    const double corrected = period + bias;
    double sum = 0;
    std::size_t run = 0;
    for (std::size_t i = 0; i < part.spans.size(); ++i) {
        const Adjacent_Span& s = part.spans[i];
        if (i > 0 && part.spans[i - 1].to + 1 != s.to) {
            run = 0;
            sum = 0;
        }
        sum += s.us;
        if (++run == summed_spans) {
            summed.push_back(sum - std::round(sum / corrected) * corrected);
            run = 0;
            sum = 0;
        }
    }
    // A clock that ticks coarser than the period shows as spans of two lengths: no rounding.
    std::size_t beyond_rounding = 0;
    for (const double d : single) beyond_rounding += std::fabs(d - bias) > 2 * rounding_only_us ? 1 : 0;
    const bool few_beyond = beyond_rounding * 100 <= single.size();
    const double one = robust_variance(&single);
    const double many = robust_variance(&summed);
    // The period's share only where it stands out of what chance gives the estimates.
    double period_variance = summed.size() >= 8 ? (many - one) / double(summed_spans - 1) : 0;
    // (a variance from a median of n values is off by about 2.3 / sqrt(n) of itself).
    if (period_variance < 3 * 2.3 * many / std::sqrt(double(summed.size())) / double(summed_spans - 1))
        period_variance = 0;
    jitter.period_us = std::sqrt(std::max(0.0, period_variance - 1.0 / 12));
    jitter.stamp_us = std::sqrt(std::max(0.0, (one - period_variance) / 2));
    // What the rounding alone does is bounded, not random: it is counted as such, not as jitter.
    jitter.rounding_only = std::sqrt(one) <= rounding_only_us && few_beyond;
    if (jitter.rounding_only) jitter.stamp_us = jitter.period_us = 0;
    // Neighbouring one-frame spans' differences (a late stamp's far ones left out).
    double changes = 0, count = 0;
    for (std::size_t i = 1; i < part.spans.size(); i += step) {
        const Adjacent_Span& a = part.spans[i - 1];
        const Adjacent_Span& b = part.spans[i];
        if (a.to + 1 != b.to) continue;
        const double change = b.us - a.us;
        if (std::fabs(change) > 0.25 * period || std::fabs(a.us / period - 1) > 0.25) continue;
        changes += change * change;
        count += 1;
    }
    jitter.dither_us = count > 0 ? std::sqrt(changes / count / 2) : 0;
    return jitter;
}

bool spans_keep_their_mean(const Grid_Part& part, double dither_us) {
    constexpr std::size_t blocks = 8;
    const double period = part.period_us;
    const std::size_t n = part.spans.size();
    if (n < blocks * 16 || !(period > 0)) return true;
    double lowest = HUGE_VAL, highest = -HUGE_VAL, tolerance = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        // A block's mean is off by its rounding at each end of a row of neighbouring spans (a
        // tick's are its stamps'), and by chance with how much neighbouring spans vary.
        double sum = 0, count = 0, rows = 0;
        std::int64_t previous = -1;
        for (std::size_t i = b * n / blocks; i < (b + 1) * n / blocks; ++i) {
            const Adjacent_Span& s = part.spans[i];
            if (std::fabs(s.us / period - 1) > 0.25) continue;
            if (s.to != previous + 1) rows += 1;
            previous = s.to;
            sum += s.us;
            count += 1;
        }
        if (count < 16) continue;
        const double mean = sum / count;
        lowest = std::min(lowest, mean);
        highest = std::max(highest, mean);
        tolerance = std::max(tolerance, 2 * rounding_us * (rows + 1) / count + 4 * dither_us / std::sqrt(count));
    }
    return !(highest - lowest > 2 * tolerance);
}

double rounding_bias_us(double dither_us) {
    // The rounding error's mean over a Gaussian error: a sawtooth's Fourier terms, each damped.
    double bias = 0;
    for (int k = 1; k <= 8; ++k) bias += std::exp(-2 * pi * pi * k * k * dither_us * dither_us) / (pi * k);
    return std::min(rounding_us, bias);
}

// The narrowest interval of periods that the most spans agree with, each span within its rounding
// of a whole number of periods: where the intervals [(us - e) / k, (us + e) / k] overlap most.
Period_Interval periods_agreeing(const Listing& listing, const Grid_Part& part) {
    const double e = rounding_us + ulp_us(listing.times_s[std::size_t(part.first_image - 1)]);
    std::vector<std::pair<double, double>> intervals;
    for (const Adjacent_Span& s : part.spans) {
        const double r = s.us / part.period_us;
        const double k = std::round(r);
        if (k >= 1 && k <= 16 && std::fabs(r - k) < 0.25) intervals.emplace_back((s.us - e) / k, (s.us + e) / k);
    }
    Period_Interval agreeing{part.period_us * 0.75, part.period_us * 1.25};
    if (intervals.empty()) return agreeing;
    std::vector<std::pair<double, int>> ends;  // opening ends sort before closing ones at the same value
    for (const auto& i : intervals) {
        ends.emplace_back(i.first, 0);
        ends.emplace_back(i.second, 1);
    }
    std::sort(ends.begin(), ends.end());
    int open = 0, most = 0;
    double where = intervals.front().first;
    for (const auto& end : ends) {
        open += end.second == 0 ? 1 : -1;
        if (open > most) {
            most = open;
            where = end.first;
        }
    }
    agreeing = Period_Interval{0, part.period_us * 2};
    for (const auto& i : intervals) {
        if (i.first <= where && where <= i.second) {
            agreeing.lo = std::max(agreeing.lo, i.first);
            agreeing.hi = std::min(agreeing.hi, i.second);
        }
    }
    return agreeing;
}

}  // namespace quendrel
