#include "report/analysis/rounding_period.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report/analysis/grid_measures.h"

namespace quendrel {

namespace {

// The periods allowed so far.
struct Allowed {
    double lo = 0, hi = 0;
    std::int64_t left_out = 0;
    double farthest_us = 0;  // of the values left out, from a whole number of periods
};

// Within this share of a period of a whole number of them, a span is the clock's own.
constexpr double near_whole = 0.25;

void narrow(Allowed* allowed, double lo, double hi) {
    if (lo > allowed->hi || hi < allowed->lo || !(lo <= hi)) {
        ++allowed->left_out;  // a count or a value that does not fit: left out
        return;
    }
    allowed->lo = std::max(allowed->lo, lo);
    allowed->hi = std::min(allowed->hi, hi);
}

// The rounding of a span between decoded images: one printed difference, or two across undecoded
// images; and the stamps' own rounding to the double they are.
double span_rounding(const Listing& listing, std::int64_t from, std::int64_t to) {
    const double printed = to - from == 1 ? rounding_us : 2 * rounding_us;
    return printed +
           0.5 * (ulp_us(listing.times_s[std::size_t(from - 1)]) + ulp_us(listing.times_s[std::size_t(to - 1)]));
}

// The one whole number of periods, at least `images`, that a span of `us` within `rounding`
// holds at every allowed period; none where there are more, or none at all. A span near a whole
// number of periods that none allows (a tick of the clock, a drift) is a value left out; one
// further off is a stamp off its place, and tells nothing of the period.
std::optional<std::int64_t> sure_count(double us, double rounding, std::int64_t images, Allowed* allowed) {
    const double low = std::ceil((us - rounding) / allowed->hi);
    const double high = std::floor((us + rounding) / allowed->lo);
    if (low > high) {
        const double period = (allowed->lo + allowed->hi) / 2, n = std::round(us / period);
        const double off = std::fabs(us - n * period);
        if (n >= double(images) && off < near_whole * period) {
            ++allowed->left_out;
            allowed->farthest_us = std::max(allowed->farthest_us, off);
        }
        return std::nullopt;
    }
    if (low != high || low < double(images) || low > 1e15) return std::nullopt;
    return std::int64_t(low);
}

// One pass along the part. Returns whether the allowed periods moved.
bool narrow_along(const Listing& listing, const Grid_Part& part, Allowed* allowed) {
    const double lo = allowed->lo, hi = allowed->hi;
    // The time column is read from the last image after which every count was sure.
    std::int64_t reference = part.first_image, frames = 0;
    Part_Walk spans = walk_part(part.first_image, part.end_image);
    while (const std::optional<Span> span = next_in_part(listing, &spans)) {
        const double rounding = span_rounding(listing, span->from, span->to);
        const std::optional<std::int64_t> count =
            span->measurable && span->far == 0 ? sure_count(double(span->us), rounding, span->to - span->from, allowed)
                                               : std::nullopt;
        if (!count) {
            reference = span->to;
            frames = 0;
            continue;
        }
        const double n = double(*count);
        narrow(allowed, (double(span->us) - rounding) / n, (double(span->us) + rounding) / n);
        frames += *count;
        const std::size_t r = std::size_t(reference - 1), j = std::size_t(span->to - 1);
        const double times = (listing.times_s[j] - listing.times_s[r]) * 1e6;
        const double error = half_digit_us(listing, r) + half_digit_us(listing, j) +
                             0.5 * (ulp_us(listing.times_s[r]) + ulp_us(listing.times_s[j]));
        if (std::isfinite(times)) narrow(allowed, (times - error) / double(frames), (times + error) / double(frames));
    }
    return allowed->lo != lo || allowed->hi != hi;
}

}  // namespace

Rounding_Period period_from_printed_values(const Listing& listing, const Grid_Part& part) {
    const Period_Interval agreeing = periods_agreeing(listing, part);
    Allowed allowed{agreeing.lo, agreeing.hi, 0};
    // Each pass counts with the periods the last left: a few settle them.
    for (int pass = 0; pass < 8; ++pass) {
        allowed.left_out = 0;
        allowed.farthest_us = 0;
        if (!narrow_along(listing, part, &allowed)) break;
    }
    return Rounding_Period{(allowed.lo + allowed.hi) / 2, (allowed.hi - allowed.lo) / 2, allowed.left_out,
                           allowed.farthest_us};
}

}  // namespace quendrel
