#include "report/analysis/grid_findings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "report/analysis/grid_thresholds.h"
#include "report/analysis/part_frames.h"

namespace quendrel {

Decoded_Frame decoded_frame(std::int64_t image, std::int64_t frame, std::int64_t open, double offset_us, bool known) {
    return Decoded_Frame{frame, open, offset_us, std::int32_t(image), known};
}

namespace {

// How many more frames the count between stamps `from` and `to` may hold for repeats between them
// that may each have been a frame twice.
std::int64_t open_twice(const Grid_Run& run, std::size_t from, std::size_t to) {
    std::int64_t more = 0;
    for (const auto& open : run.open_twice)
        if (from < open.first && open.first <= to) more += open.second;
    return more;
}

// How fast the phase moves at the start or the end of a run, in frames per image.
double phase_slope(const Grid_Run& run, const Placed& placed, bool at_end) {
    const std::size_t n = run.stamps.size();
    if (n < 2) return 0;
    const std::size_t a = at_end ? (n > phase_block ? n - 1 - phase_block : 0) : 0;
    const std::size_t b = at_end ? n - 1 : std::min(n - 1, phase_block);
    const double images = double(run.stamps[b].image - run.stamps[a].image);
    return images > 0 ? (placed.phase[b] - placed.phase[a]) / images : 0;
}

}  // namespace

void add_missing(Grid_Result* result, std::int64_t missing) {
    if (__builtin_add_overflow(result->frames_missing, missing, &result->frames_missing))
        result->frames_missing = INT64_MAX;
}

std::int64_t count_up_to_place(double excess, double reach) {
    return std::int64_t(std::floor(std::clamp(excess + reach, -1e15, 1e15)));
}

// The whole numbers within `reach` of `missing`; the nearest one when none is.
Count_Bounds count_within(double missing, double reach) {
    Count_Bounds c;
    c.low = std::int64_t(std::ceil(std::clamp(missing - reach, -1e15, 1e15)));
    c.high = std::int64_t(std::floor(std::clamp(missing + reach, -1e15, 1e15)));
    if (c.low > c.high) c.low = c.high = std::llround(std::clamp(missing, -1e15, 1e15));
    return c;
}

// A count between two images: a gap when it is certain and above zero, a range when it is not.
void state_count(Grid_Result* result, const Stamp& from, const Stamp& to, double us, std::int64_t low,
                 std::int64_t high) {
    low = std::max<std::int64_t>(low, 0);
    high = std::max(high, low);
    if (high == 0) return;
    Span span;
    span.from = from.image;
    span.to = to.image;
    span.us = std::llround(std::clamp(us, -9e18, 9e18));
    span.missing_low = low;
    span.missing_high = high;
    if (low == high) {
        result->gaps.push_back(span);
        add_missing(result, low);
    } else {
        result->uncertain.push_back(span);
    }
}

// What a run's frames say: gaps between the images whose frames are fixed, ranges where the
// frames are not, stamps off their places, repeated stamps, and the spread of one-frame spans.
void state_run(const Grid_Run& run, const Placed& placed, const Judged& judged, double period, double reach,
               Grid_Result* result) {
    const std::vector<Stamp>& s = run.stamps;
    const std::vector<std::int64_t>& m = placed.missing;
    const double off = std::max(least_displacement, reach);
    // A stamp whose count may lie anywhere between two: late only if so on the count with the most
    // frames before it (`later`, its offset there), early only if so on the one with the fewest.
    const auto off_on_every_count = [&](std::int64_t image, double later, double earlier) {
        if (later > off) {
            result->displaced.push_back(Displaced_Stamp{image, later * period});
        } else if (earlier < -off) {
            result->displaced.push_back(Displaced_Stamp{image, earlier * period});
        }
    };
    // Where frames twice may lie after a stamp instead, it may be as many frames later on its
    // count: late (early) only if so either way.
    const auto displaced = [&](std::size_t k) {
        const double offset = placed.excess[k] - double(m[k]);
        const std::int64_t open = open_for_twice(run, s[k].image);
        if (open == 0) {
            result->displaced.push_back(Displaced_Stamp{s[k].image, offset * period});
        } else {
            off_on_every_count(s[k].image, offset - double(open), offset);
        }
    };
    // Stamps off their places since the last image whose frame is fixed: where frames were lost
    // among them, a stamp is said late (early) only if it is so wherever the frames were lost.
    // Those after the last are said with the range there, below.
    std::vector<std::size_t> off_place;
    std::ptrdiff_t last_fixed = -1;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (!judged.on_place[k]) {
            off_place.push_back(k);
            continue;
        }
        if (judged.fixed[k]) {
            const std::int64_t before = last_fixed >= 0 ? m[std::size_t(last_fixed)] : m[k];
            for (const std::size_t d : off_place)
                if (before == m[k] || placed.excess[d] - double(m[k]) > off || placed.excess[d] - double(before) < -off)
                    displaced(d);
            off_place.clear();
        }
        if (k > 0 && judged.on_place[k - 1] && s[k].image - s[k - 1].image == 1 && m[k] == m[k - 1] &&
            s[k].extra == s[k - 1].extra) {
            const double deviation =
                s[k].sum_us - s[k - 1].sum_us - period * (1 + placed.phase[k] - placed.phase[k - 1]);
            ++result->one_frame_spans;
            result->squared_deviations += deviation * deviation;
            if (std::fabs(deviation) > std::fabs(result->largest_deviation_us) || result->largest_deviation_at == 0) {
                result->largest_deviation_us = deviation;
                result->largest_deviation_at = s[k].image;
            }
        }
        if (!judged.fixed[k]) continue;
        if (last_fixed >= 0) {
            const std::size_t f = std::size_t(last_fixed);
            state_count(result, s[f], s[k], s[k].sum_us - s[f].sum_us, m[k] - m[f],
                        m[k] - m[f] + open_twice(run, f, k));
        } else if (k > 0 && judged.on_place[0]) {
            state_count(result, s[0], s[k], s[k].sum_us, m[k] - judged.bounds[0].high,
                        m[k] - judged.bounds[0].low + open_twice(run, 0, k));
        }
        last_fixed = std::ptrdiff_t(k);
    }
    // After the last image whose frame is fixed, the images left say only a range: those on their
    // places their bounds, a stamp off its place anything from no frame lost up to its own place.
    const std::size_t z = s.size() - 1;
    if (std::ptrdiff_t(z) > last_fixed && z > 0 && (last_fixed >= 0 || judged.on_place[0])) {
        const std::size_t f = last_fixed >= 0 ? std::size_t(last_fixed) : 0;
        const std::int64_t from_low = last_fixed >= 0 ? m[f] : judged.bounds[0].low;
        const std::int64_t from_high = last_fixed >= 0 ? m[f] : judged.bounds[0].high;
        // The most frames each image may have lost before it: no more than any image after it.
        std::vector<std::int64_t> most(z - f + 1);
        std::int64_t least_after = INT64_MAX;
        for (std::size_t k = z; k > f; --k) {
            const std::int64_t own =
                judged.on_place[k] ? judged.bounds[k].high : count_up_to_place(placed.excess[k], reach);
            least_after = std::min(least_after, own);
            most[k - f] = least_after;
        }
        std::int64_t low = from_low, high = from_low;
        for (std::size_t k = f + 1; k <= z; ++k) {
            if (judged.on_place[k]) {
                low = std::max(low, judged.bounds[k].low);
                high = judged.bounds[k].high;
                continue;
            }
            high = std::max({low, m[k], count_up_to_place(placed.excess[k], reach)});
            // Late (early) whatever frames were lost: how far from the place of its count (or of
            // the nearest count it may have, where its own says otherwise).
            const double e = placed.excess[k];
            const double bound = double(std::max(low, most[k - f]));
            const double own = e - double(m[k]);
            if (e - bound > off) {
                result->displaced.push_back(Displaced_Stamp{s[k].image, (own > off ? own : e - bound) * period});
            } else if (e - double(low) < -off) {
                result->displaced.push_back(Displaced_Stamp{s[k].image, (own < -off ? own : e - double(low)) * period});
            }
        }
        state_count(result, s[f], s[z], s[z].sum_us - s[f].sum_us, low - from_high,
                    high - from_low + open_twice(run, f, z));
    } else {
        for (const std::size_t d : off_place) displaced(d);
    }
    // A repeat is the image before it again: where that one is off its place, each repeat after it
    // is off by a frame less for each drained frame (a frame twice is that frame again), on a
    // count anywhere between those of the fixed images around it; late (early) only if so on all.
    std::size_t group = SIZE_MAX, scanned = 0, next_fixed = 0;
    std::int64_t frames_on = 0, count_before = m.front();
    for (const Repeat& r : run.repeats) {
        const std::size_t k = r.after;
        if (k != group) {
            group = k;
            frames_on = 0;
        }
        if (judged.on_place[k] || r.said_in_burst) result->repeated.push_back(r.image);
        if (judged.on_place[k]) continue;
        if (!r.twice_in_burst) ++frames_on;
        for (; scanned <= k; ++scanned)
            if (judged.fixed[scanned]) count_before = m[scanned];
        for (next_fixed = std::max(next_fixed, k + 1); next_fixed < s.size() && !judged.fixed[next_fixed];)
            ++next_fixed;
        const std::int64_t count_after = next_fixed < s.size() ? m[next_fixed] : m.back();
        const double own = placed.excess[k] - double(frames_on);
        off_on_every_count(r.image, own - double(open_for_twice(run, r.image)) - double(count_after),
                           own - double(count_before));
    }
}

// The count across the span that joins two runs, from its length on the clock around it.
Count_Bounds state_join(const Grid_Run& before, const Placed& placed_before, const Grid_Run& run, const Placed& placed,
                        double period, double halfwidth, const Noise& noise, double period_jitter, bool steady,
                        Grid_Result* result) {
    const Span& span = *run.joined_by;
    const std::size_t a = before.stamps.size() - 1;
    const double off_a = placed_before.excess[a] - double(placed_before.missing[a]);
    const double off_b = placed.excess[0] - double(placed.missing[0]);
    // A steady clock's phase moves only with the roundings summed along a run, not the period.
    const double slope =
        steady ? 0 : 0.5 * (phase_slope(before, placed_before, true) + phase_slope(run, placed, false));
    const double local = period * (1 + slope);
    const double images = double(span.to - span.from);
    const double missing = double(span.us) / local - off_b + off_a - images;
    // The periods' jitter and the period's own error add up over every period elapsed, lost too.
    const double elapsed = std::max(images, images + missing);
    const double reach =
        certain_sigmas * std::sqrt(elapsed * period_jitter * period_jitter + 2 * noise.sigma * noise.sigma) +
        noise.hard + elapsed * halfwidth / period;
    const Count_Bounds count = count_within(missing, reach);
    state_count(result, before.stamps[a], run.stamps[0], double(span.us), count.low, count.high);
    return count;
}

// A clock with no steady period (a PC that asks for each frame when done with the last): each
// span counted on its own length against the interval.
void count_spans_alone(const Grid_Run& run, double period, const Noise& noise, double period_jitter, bool want_frames,
                       std::int64_t frame, std::int64_t open, bool known, Grid_Result* result) {
    if (want_frames) result->frames->counted.push_back(decoded_frame(run.stamps[0].image, frame, open, 0, known));
    for (std::size_t k = 1; k < run.stamps.size(); ++k) {
        const Stamp& a = run.stamps[k - 1];
        const Stamp& b = run.stamps[k];
        const double images = double(b.image - a.image - (b.extra - a.extra));  // frames twice not counted
        const double missing = (b.at_us - a.at_us) / period - images;
        const double elapsed = std::max(images, images + missing);
        const double reach =
            certain_sigmas * std::sqrt(elapsed * period_jitter * period_jitter + 2 * noise.sigma * noise.sigma) +
            noise.hard;
        const Count_Bounds count = count_within(missing, reach);
        state_count(result, a, b, b.sum_us - a.sum_us, count.low, count.high);
        if (want_frames) {
            frame += std::int64_t(images) + std::max<std::int64_t>(count.low, 0);
            open += std::max<std::int64_t>(count.high, 0) - std::max<std::int64_t>(count.low, 0);
            result->frames->counted.push_back(decoded_frame(b.image, frame, open, 0, known));
        }
        if (images == 1 && count.low == 0 && count.high == 0) {
            const double deviation = b.sum_us - a.sum_us - period;
            ++result->one_frame_spans;
            result->squared_deviations += deviation * deviation;
            if (std::fabs(deviation) > std::fabs(result->largest_deviation_us) || result->largest_deviation_at == 0) {
                result->largest_deviation_us = deviation;
                result->largest_deviation_at = b.image;
            }
        }
    }
    for (const Repeat& r : run.repeats) result->repeated.push_back(r.image);
}

}  // namespace quendrel
