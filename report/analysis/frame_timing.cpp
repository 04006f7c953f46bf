/*
 * Finds the camera's frame period in a listing and places every decoded image on a grid of it.
 * analyse_frame_timing calls analyse_on_grid, which works in five steps. It collects the positive
 * spans between neighbouring decoded images and checks them against the set rate.
 * find_period_parts then splits them into parts at rates of their own. Each part's slice of spans
 * is refined and handed to place_on_grid, and the span joining two parts is counted in count_join.
 * next_span is the walk over spans between consecutive decoded images that the rest of this file,
 * and walk_part and times_since_first, are built on.
 */
#include "report/analysis/frame_timing.h"

#include <algorithm>
#include <cmath>

#include "report/analysis/frame_grid.h"
#include "report/analysis/fundamental_period.h"
#include "report/analysis/grid_findings.h"
#include "report/analysis/grid_thresholds.h"

namespace quendrel {

namespace {

// A set rate fits a listing when this share of the spans are whole multiples of its period and
// the period they give is this close to it.
constexpr double set_rate_explains = 0.5;
constexpr double set_rate_closeness = 0.05;

// Ordinals count from 1, so first_decoded stays 0 only until the first decoded image. For example,
// decoded {no, yes, yes} gives decoded 2, first 2, last 3.
void count_decoded(const Listing& listing, Frame_Timing* timing) {
    for (std::size_t i = 0; i < listing.decoded.size(); ++i) {
        if (!listing.decoded[i]) continue;
        ++timing->decoded;
        if (timing->first_decoded == 0) timing->first_decoded = std::int64_t(i) + 1;
        timing->last_decoded = std::int64_t(i) + 1;
    }
}

// The spans between neighbouring decoded images that are above zero, and how many there are in all.
std::vector<Adjacent_Span> adjacent_spans(const Listing& listing, std::int64_t* all) {
    std::vector<Adjacent_Span> spans;
    spans.reserve(listing.decoded.size());
    *all = 0;
    // differences_us[i] is the difference printed at ordinal i+1, from the image before it. A span
    // is taken only when both of those images are decoded and the difference is an ordinary value.
    for (std::size_t i = 1; i < listing.decoded.size(); ++i) {
        const std::int64_t us = listing.differences_us[i];
        if (!listing.decoded[i - 1] || !listing.decoded[i] || us == unmeasurable || us == far_forward || us == far_back)
            continue;
        // `all` also counts zero and negative spans, so the caller can tell "too few spans" from
        // "the stamps do not advance".
        ++*all;
        if (listing.differences_us[i] > 0)
            spans.push_back(Adjacent_Span{std::int64_t(i) + 1, double(listing.differences_us[i])});
    }
    return spans;
}

// The first decoded image at or after `image`.
std::int64_t decoded_from(const Listing& listing, std::int64_t image) {
    while (image <= images_listed(listing) && !listing.decoded[std::size_t(image - 1)]) ++image;
    return image;
}

// The last decoded image before `image`, or 0 when there is none.
std::int64_t decoded_before(const Listing& listing, std::int64_t image) {
    // The decrement comes first, so `image` itself is never tested.
    do --image;
    while (image > 0 && !listing.decoded[std::size_t(image - 1)]);
    return image;
}

// Where a change of rate shows at `image`, the first decoded image after undecoded ones just
// before it: the rate may have changed anywhere among those.
std::int64_t after_undecoded(const Listing& listing, std::int64_t image) {
    // For example, with 5 and 6 undecoded and 4, 7 and 8 decoded, a change seen at 8 goes back to
    // 7. decoded_before(8) is 7, which sits right before 8, and decoded_before(7) is 4, which
    // leaves a gap before 7.
    const std::int64_t previous = decoded_before(listing, image);
    if (previous == 0 || previous + 1 != image) return image;  // already after undecoded ones
    const std::int64_t before = decoded_before(listing, previous);
    return before != 0 && before + 1 < previous ? previous : image;
}

template <typename T>
void append(std::vector<T>* to, const std::vector<T>& from) {
    to->insert(to->end(), from.begin(), from.end());
}

// Without an interval there is no grid, but a clock that went back is still told.
void find_steps_back(const Listing& listing, Frame_Timing* timing) {
    Span_Walk walk;
    while (const std::optional<Span> span = next_span(listing, &walk)) {
        // Only measurable spans that are not far off count, so an overflowing or marker difference
        // is never reported as a step back.
        if (span->measurable && span->us < 0 && span->far == 0) timing->steps_back.push_back(*span);
    }
}

// The span into a part's first image from the last decoded image before it, counted in periods
// of this part (where the rate changed, the spans fit the new one from this image on). The part
// before has been added to `timing`.
void count_join(const Listing& listing, const Grid_Result& grid, double before_us, Rate_Part* part,
                Frame_Timing* timing) {
    const std::int64_t previous = decoded_before(listing, part->first_image);
    if (previous == 0) return;
    Span_Walk walk;
    // The walk starts at `previous` itself. Its first decoded image sets `from` without returning,
    // so the span returned runs from `previous` to the next decoded image.
    walk.next = std::size_t(previous - 1);
    const std::optional<Span> span = next_span(listing, &walk);
    if (!span || span->to != part->first_image || !span->measurable || span->far != 0) return;
    // One image apart with no frame lost means span/period − images is 0. For example, 100000 us
    // over 1 image at a 33333 us period gives 2 frames missing.
    const double images = double(span->to - span->from);
    // The RMS of this part's one-frame deviations widens the tolerance of the count.
    const double jitter =
        grid.one_frame_spans > 0 ? std::sqrt(grid.squared_deviations / double(grid.one_frame_spans)) : 0;
    const auto count_on = [&](double period) {
        return count_within(double(span->us) / period - images, (certain_sigmas * jitter + 2 * rounding_us) / period);
    };
    Count_Bounds count = count_on(grid.period_us);
    const Count_Bounds before = count_on(before_us);
    if (images > 1 || (count.high > 0 && before.high > 0)) {
        // Across undecoded images, or frames lost at either rate, the rate may have changed
        // anywhere among them: either rate's count. A span the new rate fits with none lost
        // holds none.
        count = Count_Bounds{std::min(count.low, before.low), std::max(count.high, before.high)};
    }
    // A stamp off its place at either end (a stall's burst across the change): only the most.
    const bool off_place = (!grid.displaced.empty() && grid.displaced.front().image == span->to) ||
                           (!timing->displaced.empty() && timing->displaced.back().image == span->from);
    Span counted = *span;
    // A displaced stamp at either end may have pulled the span long or short, so the lower bound
    // drops to 0 and only the upper one stays.
    counted.missing_low = off_place ? 0 : std::max<std::int64_t>(0, count.low);
    // This keeps missing_high ≥ missing_low even when the bounds came out inverted or negative.
    counted.missing_high = std::max(counted.missing_low, count.high);
    part->joined = true;
    part->joined_from = span->from;
    part->join_low = counted.missing_low;
    part->join_high = counted.missing_high;
    // An open count goes to `uncertain`. Only a sure, positive count is a gap and adds to
    // frames_missing, which saturates at INT64_MAX instead of wrapping.
    if (counted.missing_low != counted.missing_high) {
        timing->uncertain.push_back(counted);
    } else if (counted.missing_low > 0) {
        timing->gaps.push_back(counted);
        if (__builtin_add_overflow(timing->frames_missing, counted.missing_low, &timing->frames_missing))
            timing->frames_missing = INT64_MAX;
    }
}

Frame_Timing analyse_on_grid(const Listing& listing, double set_rate_fps, bool frames) {
    Frame_Timing timing;
    timing.set_rate_fps = set_rate_fps;
    count_decoded(listing, &timing);
    std::int64_t all_adjacent = 0;
    std::vector<Adjacent_Span> spans = adjacent_spans(listing, &all_adjacent);
    if (all_adjacent < 2) {
        timing.why_no_interval = "fewer than two spans between neighbouring decoded images";
        return timing;
    }
    if (spans.size() < 2) {
        timing.why_no_interval =
            "the time stamps do not advance: fewer than two spans between neighbouring decoded "
            "images are above zero";
        return timing;
    }
    // For example, 25 fps gives a period of 40000 us. A fit at 41000 us is 2.5% off, within
    // set_rate_closeness, and still fits if half the spans are explained.
    double set_period_us = set_rate_fps > 0 ? 1e6 / set_rate_fps : 0;
    if (set_period_us > 0) {
        const Period_Fit fit = fundamental_period(spans.data(), spans.size(), set_period_us, true);
        timing.fits_set_rate =
            fit.explained >= set_rate_explains && std::fabs(fit.period_us / set_period_us - 1) <= set_rate_closeness;
        if (!timing.fits_set_rate) {
            const Period_Fit own = fundamental_period(spans.data(), spans.size(), 0, false);
            timing.own_rate_fps = own.period_us > 0 ? 1e6 / own.period_us : 0;
            // When the set rate does not fit, the parts are searched without it, and the listing's
            // own rate is kept for the report.
            set_period_us = 0;
        }
    }
    std::vector<Period_Part> periods = find_period_parts(spans, set_period_us);
    // The first part always starts at the first decoded image. Later starts move back across
    // undecoded images, since the change may lie anywhere among them.
    for (std::size_t p = 1; p < periods.size(); ++p)
        periods[p].first_image = after_undecoded(listing, periods[p].first_image);
    // A zero period means the block fits found no period that recurs.
    if (periods.front().period_us <= 0) {
        timing.why_no_interval = "the spans between neighbouring decoded images agree on no period";
        return timing;
    }

    // Each part with its own spans, the whole list given up before the grids are placed.
    std::vector<Grid_Part> parts(periods.size());
    std::size_t span_at = 0;
    for (std::size_t p = 0; p < periods.size(); ++p) {
        Grid_Part& part = parts[p];
        part.first_image = p == 0 ? timing.first_decoded : periods[p].first_image;
        part.end_image = p + 1 < periods.size() ? periods[p + 1].first_image : images_listed(listing) + 1;
        part.first_image = decoded_from(listing, part.first_image);
        while (span_at < spans.size() && spans[span_at].to <= part.first_image) ++span_at;
        const std::size_t span_from = span_at;
        while (span_at < spans.size() && spans[span_at].to < part.end_image) ++span_at;
        // When one part's slice is the whole list, it is moved instead of copied. The loop stops,
        // and any later parts keep no spans.
        if (span_from == 0 && span_at == spans.size()) {
            part.spans = std::move(spans);
            break;
        }
        part.spans.assign(spans.begin() + std::ptrdiff_t(span_from), spans.begin() + std::ptrdiff_t(span_at));
    }
    std::vector<Adjacent_Span>().swap(spans);

    double squared_deviations = 0;
    std::int64_t one_frame_spans = 0;
    for (std::size_t p = 0; p < periods.size(); ++p) {
        Grid_Part& part = parts[p];
        part.period_us = refined_period(part.spans.data(), part.spans.size(), periods[p].period_us);
        part.tick_us = stamp_tick(part.spans.data(), part.spans.size(), part.period_us);
        // The half-width shrinks with the square root of the span count. For example, spread 0.01,
        // period 40000 us and 400 spans give 3·0.01·40000/20 = 60 us.
        part.period_halfwidth_us =
            3 * periods[p].spread * part.period_us / std::sqrt(std::max(1.0, double(part.spans.size())));
        part.want_frames = frames;
        // A part without spans gets no grid and no Rate_Part, so the join is counted against the
        // last part that has one.
        if (part.spans.empty()) continue;

        // This is kept because `part` is moved into place_on_grid on the next line.
        const std::int64_t first_image = part.first_image;
        Grid_Result grid = place_on_grid(listing, std::move(part));
        Rate_Part rate_part{first_image, grid.period_us};
        if (!timing.parts.empty()) count_join(listing, grid, timing.parts.back().interval_us, &rate_part, &timing);
        timing.parts.push_back(rate_part);
        if (p == 0) {
            timing.interval_us = grid.period_us;
            // The spread is taken relative to the period, and anything below 1e-4 is reported as a
            // rate fixed exactly.
            const double spread = grid.period_halfwidth_us / grid.period_us;
            timing.rate_spread = spread > 1e-4 ? spread : 0;
        }
        append(&timing.gaps, grid.gaps);
        append(&timing.uncertain, grid.uncertain);
        append(&timing.steps_back, grid.steps_back);
        append(&timing.displaced, grid.displaced);
        append(&timing.repeated, grid.repeated);
        if (__builtin_add_overflow(timing.frames_missing, grid.frames_missing, &timing.frames_missing))
            timing.frames_missing = INT64_MAX;
        // Only the first part with unmeasured spans supplies first_unmeasured, so it stays the
        // earliest one in the listing.
        if (grid.unmeasured > 0 && timing.unmeasured == 0) timing.first_unmeasured = grid.first_unmeasured;
        timing.unmeasured += grid.unmeasured;
        squared_deviations += grid.squared_deviations;
        one_frame_spans += grid.one_frame_spans;
        // The comparison is by magnitude, and the sign is kept. The `== 0` test makes the first
        // grid's value taken even when its deviation is 0.
        if (std::fabs(grid.largest_deviation_us) > std::fabs(timing.largest_deviation_us) ||
            timing.largest_deviation_at == 0) {
            timing.largest_deviation_us = grid.largest_deviation_us;
            timing.largest_deviation_at = grid.largest_deviation_at;
        }
        if (frames) timing.part_frames.push_back(grid.frames);
    }
    // Every part had an empty slice, so no grid was placed.
    if (timing.parts.empty()) {
        timing.why_no_interval = "the spans between neighbouring decoded images agree on no period";
        return timing;
    }
    // This is the RMS over the one-frame spans of all parts together, each measured against its
    // own part's interval.
    timing.jitter_us = one_frame_spans > 0 ? std::sqrt(squared_deviations / double(one_frame_spans)) : 0;
    return timing;
}

}  // namespace

Frame_Timing analyse_frame_timing(const Listing& listing, double set_rate_fps, bool frames) {
    Frame_Timing timing = analyse_on_grid(listing, set_rate_fps, frames);
    // With an interval the grids already report steps back, so the separate search runs only when
    // there is none.
    if (timing.why_no_interval != nullptr) find_steps_back(listing, &timing);
    return timing;
}

std::map<std::int64_t, double> times_since_first(const Listing& listing, std::vector<std::int64_t> images) {
    std::map<std::int64_t, double> times;
    // `images` is a copy, so sorting it leaves the caller's order alone.
    std::sort(images.begin(), images.end());
    Span_Walk walk;
    double at = 0;
    std::size_t next = 0;
    std::int64_t first = 0;
    for (std::size_t i = 0; i < listing.decoded.size() && first == 0; ++i)
        if (listing.decoded[i]) first = std::int64_t(i) + 1;
    while (next < images.size() && images[next] <= first) times[images[next++]] = 0;
    while (next < images.size()) {
        const std::optional<Span> span = next_span(listing, &walk);
        if (!span) break;
        if (span->measurable) at += double(span->us);
        while (next < images.size() && images[next] <= span->to) times[images[next++]] = at;
    }
    return times;
}

Part_Walk walk_part(std::int64_t from_image, std::int64_t end_image) {
    Part_Walk part;
    // Starting at from_image − 1 makes the first decoded image met, from_image when it is decoded,
    // the start of the first span.
    part.walk.next = std::size_t(from_image - 1);
    part.end_image = end_image;
    return part;
}

std::optional<Span> next_in_part(const Listing& listing, Part_Walk* part) {
    std::optional<Span> next = next_span(listing, &part->walk);
    // A span ending at or past end_image is dropped, but the walk has already moved past it.
    if (next && next->to >= part->end_image) next.reset();
    return next;
}

std::optional<Span> next_span(const Listing& listing, Span_Walk* walk) {
    std::int64_t sum = 0;
    int far = 0;  // bit 1: far forward, bit 2: far back
    bool measurable = true;
    while (walk->next < listing.decoded.size()) {
        const std::size_t i = walk->next++;
        const std::int64_t us = listing.differences_us[i];
        // Differences before the first decoded image are ignored, and those of undecoded images in
        // a span are summed in.
        if (walk->from > 0) {
            if (us == far_forward || us == far_back) {
                far |= us == far_forward ? 1 : 2;
            } else {
                // Once the span is unmeasurable, the short-circuit stops the sum, so `us` keeps a
                // partial value that means nothing. An overflow makes the span unmeasurable too.
                measurable = measurable && us != unmeasurable && !__builtin_add_overflow(sum, us, &sum);
            }
        }
        if (!listing.decoded[i]) continue;
        const std::int64_t from = walk->from;
        walk->from = std::int64_t(i) + 1;
        // The first decoded image only opens the walk. The sum is still 0 there, and the search
        // goes on to the next decoded image.
        if (from == 0) {
            measurable = true;
            continue;
        }
        Span span;
        span.from = from;
        span.to = walk->from;
        span.us = sum;
        span.measurable = measurable && far != 3;
        // A single direction far off gives ±far_span_us. Both directions in one span (far 3) leave
        // it unmeasurable.
        if (far == 1 || far == 2) {
            span.far = far == 1 ? 1 : -1;
            span.us = span.far * far_span_us;
        }
        return span;
    }
    return std::nullopt;
}

}  // namespace quendrel
