#include "report/frame_timing.h"

#include <algorithm>
#include <cmath>

namespace quendrel {

namespace {

// Each printed difference is rounded to the microsecond: half a microsecond either way.
constexpr double rounding_us = 0.5;

// Nearest whole number of intervals in a span, as a count that cannot overflow.
std::int64_t intervals_in(double span_us, double interval_us) {
    const double intervals = std::floor(span_us / interval_us + 0.5);
    return std::int64_t(std::min(std::max(intervals, -1e18), 1e18));
}

void check_span(Frame_Timing* timing, Span span) {
    const std::int64_t images = span.to - span.from;
    if (span.us <= 0) {
        timing->steps_back.push_back(span);
        return;
    }
    // Across undecoded images only the two outer differences are rounded; the interval, a mean of
    // rounded spans, is off by up to half a microsecond, and the expected span by that much per image.
    const double span_error = images == 1 ? rounding_us : 2 * rounding_us;
    const double interval_error = std::min(rounding_us, timing->interval_us / 2);
    const double span_us = double(span.us);
    span.missing_low = intervals_in(span_us - span_error, timing->interval_us + interval_error) - images;
    span.missing_high = intervals_in(span_us + span_error, timing->interval_us - interval_error) - images;
    if (span.missing_high < 1) return;
    if (span.missing_low >= 1) {
        timing->gaps.push_back(span);
        // Absurd spans can add up beyond 64 bits: the sum stops at the largest count.
        if (__builtin_add_overflow(timing->frames_missing, span.missing_low, &timing->frames_missing))
            timing->frames_missing = INT64_MAX;
        if (span.missing_high == span.missing_low) return;
    }
    span.missing_low = std::max<std::int64_t>(span.missing_low, 0);
    timing->uncertain.push_back(span);
}

// The interval and the jitter from the spans between neighbouring decoded images.
void find_interval(Frame_Timing* timing, const Listing& listing) {
    std::vector<std::int64_t> adjacent;
    std::vector<std::int64_t> ends_at;  // the ordinal each adjacent span ends at
    for (std::size_t i = 1; i < listing.decoded.size(); ++i) {
        if (listing.decoded[i - 1] && listing.decoded[i] && listing.differences_us[i] != unmeasurable) {
            adjacent.push_back(listing.differences_us[i]);
            ends_at.push_back(std::int64_t(i) + 1);
        }
    }
    if (adjacent.size() < 2) {
        timing->no_interval = "fewer than two spans between neighbouring decoded images";
        return;
    }
    std::vector<std::int64_t> sorted = adjacent;
    const auto middle = sorted.begin() + std::ptrdiff_t((sorted.size() - 1) / 2);
    std::nth_element(sorted.begin(), middle, sorted.end());
    const double median = double(*middle);
    if (median <= 0) {
        timing->no_interval = "the time stamps do not advance: the median difference is not above zero";
        return;
    }
    const auto in_band = [median](std::int64_t us) { return double(us) >= median / 2 && double(us) <= median * 1.5; };
    double sum = 0;
    std::int64_t count = 0;
    for (std::int64_t us : adjacent) {
        if (in_band(us)) {
            sum += double(us);
            ++count;
        }
    }
    timing->interval_us = sum / double(count);
    double squares = 0;
    for (std::size_t i = 0; i < adjacent.size(); ++i) {
        if (!in_band(adjacent[i])) continue;
        const double deviation = double(adjacent[i]) - timing->interval_us;
        squares += deviation * deviation;
        if (std::fabs(deviation) > std::fabs(timing->largest_deviation_us) || timing->largest_deviation_at == 0) {
            timing->largest_deviation_us = deviation;
            timing->largest_deviation_at = ends_at[i];
        }
    }
    timing->jitter_us = std::sqrt(squares / double(count));
}

}  // namespace

Frame_Timing analyse_frame_timing(const Listing& listing) {
    Frame_Timing timing;
    for (std::size_t i = 0; i < listing.decoded.size(); ++i) {
        if (!listing.decoded[i]) continue;
        ++timing.decoded;
        if (timing.first_decoded == 0) timing.first_decoded = std::int64_t(i) + 1;
        timing.last_decoded = std::int64_t(i) + 1;
    }
    find_interval(&timing, listing);
    if (timing.no_interval != nullptr) return timing;

    Span_Walk walk;
    Span span;
    bool measurable = true;
    while (next_span(listing, &walk, &span, &measurable)) {
        if (measurable) {
            check_span(&timing, span);
        } else if (timing.unmeasured++ == 0) {
            timing.first_unmeasured = span;
        }
    }
    return timing;
}

bool next_span(const Listing& listing, Span_Walk* walk, Span* span, bool* measurable) {
    std::int64_t sum = 0;
    *measurable = true;
    while (walk->next < listing.decoded.size()) {
        const std::size_t i = walk->next++;
        const std::int64_t us = listing.differences_us[i];
        if (walk->from > 0) *measurable = *measurable && us != unmeasurable && !__builtin_add_overflow(sum, us, &sum);
        if (!listing.decoded[i]) continue;
        const std::int64_t from = walk->from;
        walk->from = std::int64_t(i) + 1;
        if (from == 0) {
            *measurable = true;
            continue;
        }
        *span = Span();
        span->from = from;
        span->to = walk->from;
        span->us = sum;
        return true;
    }
    return false;
}

}  // namespace quendrel
