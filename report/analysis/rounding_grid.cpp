#include "report/analysis/rounding_grid.h"
#include "report/analysis/frame_grid.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report/analysis/grid_findings.h"
#include "report/analysis/grid_measures.h"
#include "report/analysis/grid_thresholds.h"

namespace quendrel {

namespace {

// The frame grid as it is followed: the time of the anchor frame, and how well it is known.
struct Tracker {
    std::int64_t anchor_frame = 0;
    double anchor_us = 0;         // the grid's time at the anchor frame
    std::int64_t anchor_at = 0;   // the position of the image it was set on (rounding-only grids)
    double variance = 0;          // of anchor_us, in µs²
    double rounding_since = 0;    // the roundings of the printed values since the anchor image
    std::int64_t last_image = 0;  // the last decoded image and its frame and position
    std::int64_t last_frame = 0;
    std::int64_t last_at = 0;
    bool last_on_place = true;
    // The time column's reference: an image on its place, from which the count is certain.
    std::int64_t reference_image = 0;
    std::int64_t reference_frame = 0;
    // A stamp far off whose neighbour comes back: the span across it is lost with it.
    bool far_pending = false;
    std::int64_t far_from = 0;
};

struct Pass_Setup {
    double period_us = 0;
    double halfwidth_us = 0;
    Jitter jitter;
    bool tighten = false;  // every certain count narrows the period
};

// What one walk found, and the periods every certain count agrees with.
struct Pass {
    Grid_Result result;
    double lo = 0, hi = 0;
};

void narrow(Pass* pass, double lo, double hi) {
    if (lo > pass->hi || hi < pass->lo || !(lo <= hi)) {
        ++pass->result.values_left_out;  // a count or a value that does not fit: left out
        return;
    }
    pass->lo = std::max(pass->lo, lo);
    pass->hi = std::min(pass->hi, hi);
}

// The piece rounding of a span between decoded images: one printed difference, or two across
// undecoded images; and the stamps' own rounding to the double they are.
double span_rounding(const Listing& listing, std::int64_t from, std::int64_t to) {
    const double printed = to - from == 1 ? rounding_us : 2 * rounding_us;
    return printed +
           0.5 * (ulp_us(listing.times_s[std::size_t(from - 1)]) + ulp_us(listing.times_s[std::size_t(to - 1)]));
}

// The frame counts the span from the last image to `span.to` could hold: the nearest integers to
// its position widened by the rounding, the period's uncertainty and the jitter.
// The nearest whole number, within what 64 bits hold however absurd the span.
std::int64_t nearest(double x) { return std::int64_t(std::llround(std::clamp(x, -1e18, 1e18))); }

struct Count_Range {
    std::int64_t low = 0, high = 0;
};
Count_Range count_range(double u, double hard, double sigma, std::int64_t lowest, std::int64_t highest) {
    const double reach = hard + certain_sigmas * sigma;
    // The next image's order tells where this one is only when the grid places both well: an
    // error of the grid itself moves them together.
    if (reach >= 0.5) highest = INT64_MAX;
    Count_Range range;
    range.low = std::clamp(nearest(u - reach), lowest, highest);
    range.high = std::clamp(nearest(u + reach), range.low, highest);
    return range;
}

Pass walk(const Listing& listing, const Grid_Part& part, const Pass_Setup& setup, double lo, double hi) {
    Pass pass;
    pass.lo = lo;
    pass.hi = hi;
    Grid_Result& result = pass.result;
    const double period = setup.period_us;
    const double per_period = 1 / period;
    const double stamp_variance = setup.jitter.stamp_us * setup.jitter.stamp_us;
    const double measurement = std::max(stamp_variance, 1e-6);
    const double period_variance = setup.jitter.period_us * setup.jitter.period_us;

    Tracker t;
    t.last_image = part.first_image;
    t.anchor_at = 0;
    t.anchor_us = 0;
    t.variance = measurement;
    t.reference_image = part.first_image;

    Part_Walk spans = walk_part(part.first_image, part.end_image);
    const auto next_in_part = [&]() { return quendrel::next_in_part(listing, &spans); };
    std::optional<Span> current = next_in_part();
    std::optional<Span> ahead = current ? next_in_part() : std::nullopt;
    while (current) {
        Span span = *current;
        const bool measurable = span.measurable;
        const std::int64_t j = span.to;
        const std::int64_t images = j - t.last_image;
        std::int64_t at = 0;
        if (measurable && span.far == 0 && span.us == 0 && images == 1 && t.last_on_place) {
            // The previous stamp again: not updated (the next image a frame later still), or the
            // same frame delivered twice (the next image one period on).
            result.repeated.push_back(j);
            if (!(ahead && ahead->measurable && ahead->far == 0 && double(ahead->us) < 1.5 * setup.period_us))
                t.last_frame += 1;
            t.last_image = j;
            t.last_on_place = false;
            current = ahead;
            ahead = current ? next_in_part() : std::nullopt;
            continue;
        }
        bool fits = measurable && span.far == 0 && !__builtin_add_overflow(t.last_at, span.us, &at);
        if (measurable && span.far != 0) {
            // A stamp far off: late (early) when the next one comes back; the span across it is
            // then lost with it. One that stays is the clock stepping there, back or forward.
            const bool comes_back = ahead && ahead->measurable && ahead->far == -span.far;
            if (t.far_pending) {
                t.far_pending = false;
                span.from = t.far_from;
                span.far = 0;
            } else if (comes_back) {
                result.displaced.push_back(Displaced_Stamp{j, double(span.far) * double(far_span_us)});
                t.far_pending = true;
                t.far_from = span.from;
                t.last_frame += images;
                t.last_image = j;
                current = ahead;
                ahead = current ? next_in_part() : std::nullopt;
                continue;
            } else if (span.far < 0) {
                result.steps_back.push_back(span);
                fits = false;
            }
        }
        if (!fits) {
            // The grid starts again past a span that cannot be measured; no frame is taken as lost.
            const bool said = span.far < 0;  // a step back, said as one
            if (!said && result.unmeasured++ == 0) result.first_unmeasured = span;
            t.last_frame += images;
            t.anchor_frame = t.last_frame;
            t.anchor_us = 0;
            t.anchor_at = 0;
            t.last_at = 0;
            t.variance = measurement;
            t.rounding_since = 0;
            t.last_image = j;
            t.last_on_place = true;
            t.reference_image = j;
            t.reference_frame = t.last_frame;
        } else {
            const double rounding = span_rounding(listing, span.from, j);
            const double u = double(t.anchor_frame) + (double(at) - t.anchor_us) * per_period;
            const std::int64_t lowest = t.last_frame + images;
            // The next image keeps its order: two images never share a frame.
            std::int64_t highest = INT64_MAX;
            double u_next = 0;
            std::int64_t at_next = 0;
            const bool look = ahead && ahead->measurable && !__builtin_add_overflow(at, ahead->us, &at_next);
            if (look) {
                u_next = double(t.anchor_frame) + (double(at_next) - t.anchor_us) * per_period;
                highest = std::max(lowest, nearest(u_next) - (ahead->to - j));
            }
            std::int64_t frame = std::clamp(nearest(u), lowest, highest);
            const std::int64_t since = std::max<std::int64_t>(frame - t.anchor_frame, 1);
            const double drift = double(since) * setup.halfwidth_us;
            // A printed difference's rounding moves the next place as the period's jitter does.
            // What moves the place by chance (the grid's own error, the periods' jitter since), and
            // what the gain must also follow: the period's error and the rounding, which the count's
            // range takes as bounds instead.
            const double jitter_variance = t.variance + double(since) * period_variance;
            const double prior = jitter_variance + drift * drift + rounding * rounding / 3;
            const double hard = (t.rounding_since + rounding + double(since) * setup.halfwidth_us) * per_period;
            const double threshold =
                std::max(least_displacement, displaced_sigmas * std::sqrt(prior + measurement) * per_period + hard);
            const double offset = u - double(frame);
            bool on_place = std::fabs(offset) <= threshold;
            bool displaced = false;
            if (!on_place && look) {
                const std::int64_t next_frame = std::max(frame + (ahead->to - j), nearest(u_next));
                displaced = std::fabs(u_next - double(next_frame)) <= threshold;
            }
            std::int64_t low = frame, high = frame;
            if (displaced) {
                result.displaced.push_back(Displaced_Stamp{j, offset * period});
            } else if (!on_place) {
                // Off the grid and the next image with it: the clock stepped.
                if (span.us <= 0) {
                    frame = lowest;
                    low = high = frame;
                    result.steps_back.push_back(span);
                } else {
                    low = std::max(lowest, nearest(std::floor(u)));
                    high = std::max(low, nearest(std::ceil(u)));
                }
            } else {
                const double inside = images > 1 ? stamp_variance : 0;
                const Count_Range range =
                    count_range(u, hard, std::sqrt((jitter_variance + inside) / (period * period)), lowest, highest);
                low = range.low;
                high = range.high;
                frame = std::clamp(frame, low, high);
            }
            const std::int64_t base = t.last_frame + images;
            Span counted = span;
            counted.missing_low = low - base;
            counted.missing_high = high - base;
            if (counted.missing_low != counted.missing_high) {
                counted.missing_low = std::max<std::int64_t>(counted.missing_low, 0);
                result.uncertain.push_back(counted);
            } else if (counted.missing_low >= 1) {
                result.gaps.push_back(counted);
                add_missing(&result, counted.missing_low);
            }
            const bool certain = low == high;
            if (on_place && t.last_on_place && images == 1 && frame - t.last_frame == 1) {
                const double deviation = double(span.us) - period;
                ++result.one_frame_spans;
                result.squared_deviations += deviation * deviation;
                if (std::fabs(deviation) > std::fabs(result.largest_deviation_us) || result.largest_deviation_at == 0) {
                    result.largest_deviation_us = deviation;
                    result.largest_deviation_at = j;
                }
            }
            if (on_place && certain && setup.tighten) {
                const double s = double(at - t.anchor_at), e = t.rounding_since + rounding;
                narrow(&pass, (s - e) / double(since), (s + e) / double(since));
                const std::size_t r = std::size_t(t.reference_image - 1);
                const double times = (listing.times_s[std::size_t(j - 1)] - listing.times_s[r]) * 1e6;
                const double e_t = half_digit_us(listing, r) + half_digit_us(listing, std::size_t(j - 1)) +
                                   0.5 * (ulp_us(listing.times_s[r]) + ulp_us(listing.times_s[std::size_t(j - 1)]));
                const double frames = double(frame - t.reference_frame);
                if (frames >= 1 && std::isfinite(times)) narrow(&pass, (times - e_t) / frames, (times + e_t) / frames);
            }
            if (displaced) {
                t.rounding_since += rounding;
            } else if (on_place) {
                const double predicted = t.anchor_us + double(frame - t.anchor_frame) * period;
                const double gain = prior / (prior + measurement);
                t.anchor_us = predicted + gain * (double(at) - predicted);
                t.variance = (1 - gain) * prior;
                t.anchor_frame = frame;
                t.anchor_at = at;
                t.rounding_since = 0;
            } else {
                t.anchor_us = double(at);
                t.anchor_frame = frame;
                t.anchor_at = at;
                t.variance = measurement;
                t.rounding_since = 0;
            }
            if (!certain || (!on_place && !displaced)) {
                t.reference_image = j;
                t.reference_frame = frame;
            }
            t.last_frame = frame;
            t.last_at = at;
            t.last_image = j;
            t.last_on_place = on_place;
        }
        current = ahead;
        ahead = current ? next_in_part() : std::nullopt;
    }
    return pass;
}

}  // namespace

Grid_Result place_on_rounding_grid(const Listing& listing, const Grid_Part& part) {
    // Each pass counts with the periods the printed values still allow, and every count it is
    // sure of narrows them for the next: short spans first fix the long ones.
    Pass_Setup setup;
    setup.tighten = true;
    const Period_Interval agreeing = periods_agreeing(listing, part);
    double lo = agreeing.lo, hi = agreeing.hi;
    Pass pass;
    for (int round = 0; round < 6; ++round) {
        setup.period_us = (lo + hi) / 2;
        setup.halfwidth_us = (hi - lo) / 2;
        pass = walk(listing, part, setup, lo, hi);
        const bool settled = pass.lo == lo && pass.hi == hi;
        lo = pass.lo;
        hi = pass.hi;
        // Narrower periods change no count that was certain already.
        if (settled || pass.result.uncertain.empty()) break;
    }
    pass.result.period_us = (lo + hi) / 2;
    pass.result.period_halfwidth_us = (hi - lo) / 2;
    return pass.result;
}

}  // namespace quendrel
