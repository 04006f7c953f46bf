#include "report/analysis/grid_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "report/analysis/clock_phase.h"
#include "report/analysis/grid_measures.h"
#include "report/analysis/grid_thresholds.h"

namespace quendrel {

namespace {

void unmeasured(Grid_Result* result, const Span& span) {
    if (result->unmeasured++ == 0) result->first_unmeasured = span;
}

}  // namespace

Stamp stamp_of(std::int64_t image, double at_us, double sum_us) { return Stamp{at_us, sum_us, std::int32_t(image), 0}; }

// The part's spans, cut into runs wherever the grid cannot be followed across.
std::vector<Grid_Run> runs_of(const Listing& listing, const Grid_Part& part, double period, double period_jitter,
                              bool use_times, Grid_Result* result, std::size_t most_stamps) {
    std::size_t stamps = 1;
    std::vector<Grid_Run> runs(1);
    // Most parts are one run: room for all its images at once, given back if it ends early.
    runs.back().stamps.reserve(std::min(most_stamps, std::size_t(part.end_image - part.first_image)));
    runs.back().stamps.push_back(stamp_of(part.first_image));
    double at = 0;
    const auto start_run = [&](std::int64_t image, const std::optional<Span>& joined_by) {
        if (runs.size() == 1) runs.back().stamps.shrink_to_fit();
        runs.emplace_back();
        runs.back().stamps.push_back(stamp_of(image));
        runs.back().joined_by = joined_by;
        at = 0;
    };
    Part_Walk spans = walk_part(part.first_image, part.end_image);
    const auto next_in_part = [&]() { return quendrel::next_in_part(listing, &spans); };
    std::optional<Span> current = next_in_part();
    std::optional<Span> ahead = current ? next_in_part() : std::nullopt;
    const auto advance = [&]() {
        current = ahead;
        ahead = current ? next_in_part() : std::nullopt;
    };
    for (; current && stamps < most_stamps; advance(), ++stamps) {
        const Span span = *current;
        if (!span.measurable) {
            unmeasured(result, span);
            start_run(span.to, std::nullopt);
            continue;
        }
        if (span.far != 0) {
            // A stamp far off: late (early) when the next one comes back, and the span across it is
            // lost with it. One that stays is the clock stepping there, back or forward.
            if (ahead && ahead->measurable && ahead->far == -span.far) {
                result->displaced.push_back(Displaced_Stamp{span.to, double(span.far) * double(far_span_us)});
                Span across = span;
                across.to = ahead->to;
                unmeasured(result, across);
                start_run(ahead->to, std::nullopt);
                advance();
            } else if (span.far < 0) {
                result->steps_back.push_back(span);
                start_run(span.to, std::nullopt);
            } else {
                unmeasured(result, span);
                start_run(span.to, std::nullopt);
            }
            continue;
        }
        const bool comes_back =
            ahead && ahead->measurable && ahead->far == 0 && double(span.us) + double(ahead->us) > period / 2;
        if (span.us < 0 && !comes_back) {
            result->steps_back.push_back(span);
            start_run(span.to, std::nullopt);
            continue;
        }
        Grid_Run& run = runs.back();
        if (span.us == 0 && span.to - span.from == 1) {
            run.repeats.push_back(Repeat{span.to, run.stamps.size() - 1});
            continue;
        }
        // Across undecoded images the grid is followed only while the clock cannot slip a frame.
        const double across = double(span.to - span.from);
        if (across > double(phase_block) ||
            (across > 1 && certain_sigmas * period_jitter * std::sqrt(across) > 0.05 * period)) {
            start_run(span.to, span);
            continue;
        }
        at += double(span.us);
        // Where the time column resolves finer than the stamps jitter, it places each image
        // without the roundings that sums of printed differences add up.
        const double time_us = use_times ? (listing.times_s[std::size_t(span.to - 1)] -
                                            listing.times_s[std::size_t(run.stamps.front().image - 1)]) *
                                               1e6
                                         : at;
        run.stamps.push_back(stamp_of(span.to, time_us, at));
    }
    return runs;
}

// The frames elapsed at each stamp on a grid of `period`, less the images before it.
std::vector<double> raw_excess(const Grid_Run& run, double period) {
    std::vector<double> excess(run.stamps.size());
    const std::int64_t first = run.stamps.front().image;
    for (std::size_t k = 0; k < excess.size(); ++k) {
        const Stamp& s = run.stamps[k];
        excess[k] = s.at_us / period - double(s.image - first - s.extra);
    }
    return excess;
}

std::vector<std::int64_t> ordinals(const Grid_Run& run) {
    std::vector<std::int64_t> o(run.stamps.size());
    for (std::size_t k = 0; k < o.size(); ++k) o[k] = run.stamps[k].image;
    return o;
}

namespace {

// Whether a span of `periods` is a whole number of them, one or more, as a stamp on its place
// after one on its place makes it, give or take `slack`.
bool whole_periods(double periods, double slack) {
    return periods >= 0.75 && std::fabs(periods - std::round(periods)) <= slack;
}

// The most stamps a burst drained after a stall is looked through for the first on its place.
constexpr std::size_t longest_burst = 64;
// Around a burst a stamp is taken as on its place within a quarter period: whether it is late by a
// fraction the images' count tells.
constexpr double burst_slack = 0.25;

// Repeats inside a burst drained after a stall, or right after it: from the stamp before the
// stall to the first on its place after the burst, the frames the clock counts against the images
// listed tell how many of the repeats were frames delivered twice. Drained frames share a stamp
// where the stamps' clock ticks in whole milliseconds: a repeat there is no more than that where
// the images fit the frames. Repeats before `unseen` were counted already. Returns the stamp that
// ends the burst, or `after` where the stamps around it do not fix that count.
std::size_t count_twice_in_burst(Grid_Run* run, std::size_t after, std::size_t unseen, double period,
                                 std::int64_t* extra, std::size_t* next) {
    const double slack = burst_slack;
    std::vector<Stamp>& s = run->stamps;
    const auto periods = [&](std::size_t k) { return (s[k].at_us - s[k - 1].at_us) / period; };
    const auto drained = [&](std::size_t k) { return k > 0 && periods(k) < 0.5; };
    // Back to the first stamp after the stall: from the first after a burst, over its drained ones.
    std::size_t first = after;
    if (first >= 2 && !whole_periods(periods(first), slack) && !drained(first) && drained(first - 1)) --first;
    while (drained(first)) --first;
    if (first == 0) return after;
    const std::size_t before = first - 1;
    if (before > 0 && !whole_periods(periods(before), slack)) return after;
    // On to the first stamp on its place after the burst: a whole number of periods after the
    // stamp before the stall, and the next two a whole number after it.
    const auto elapsed = [&](std::size_t k) { return (s[k].at_us - s[before].at_us) / period; };
    std::size_t end = after + 1;
    while (end + 2 < s.size() && end - after < longest_burst &&
           (drained(end) || !whole_periods(elapsed(end), slack) || !whole_periods(periods(end + 1), slack) ||
            !whole_periods(periods(end + 2), slack)))
        ++end;
    if (end + 2 >= s.size() || end - after >= longest_burst) return after;
    const auto after_at_least = [&](std::size_t k) {
        return std::lower_bound(run->repeats.begin(), run->repeats.end(), k,
                                [](const Repeat& r, std::size_t at) { return r.after < at; });
    };
    const auto from = after_at_least(std::max(before, unseen)), to = after_at_least(end);
    const std::int64_t candidates = to - from;
    const std::int64_t frames = std::llround(std::min(elapsed(end), 1e9));
    const std::int64_t images = std::int64_t(s[end].image - s[before].image);
    const std::int64_t counted_since = *extra - (*next > before ? std::int64_t(s[before].extra) : *extra);
    const std::int64_t twice = std::clamp<std::int64_t>(images - frames - counted_since, 0, candidates);
    bool on_a_tick = true;
    for (std::size_t k = before + 1; k <= end; ++k)
        if (std::fmod(s[k].sum_us - s[k - 1].sum_us, 1000.0) != 0) on_a_tick = false;
    // Which of the repeats the frames twice were the stamps do not tell: counted at the first,
    // each image from it up to the last of them open by as many. Off a tick every repeat is said
    // (a frame twice or a stamp not updated); on one, drained frames share a stamp: those after a
    // stamp on its place (the next a whole number of periods on) are said, or else the first.
    const auto on_its_place = [&](const Repeat& r) {
        return whole_periods(elapsed(r.after), slack) && whole_periods(periods(r.after + 1), slack);
    };
    const bool none_on_place = std::none_of(from, to, on_its_place);
    for (auto r = from; r != to; ++r) {
        r->twice_in_burst = r - from < twice;
        r->said_in_burst = !on_a_tick || on_its_place(*r) || (none_on_place && r->twice_in_burst);
        if (!r->twice_in_burst) continue;
        for (; *next <= r->after; ++*next) s[*next].extra = std::int32_t(*extra);
        ++*extra;
    }
    if (twice > 0 && candidates > twice) run->twice_unplaced.push_back({from->image, (to - 1)->image, twice});
    return end;
}

}  // namespace

// Stamps equal to the one before: frames delivered twice, or stamps not updated. The next stamp
// tells how many of them were which: g repeats then a stamp k periods on hold g + 1 - k frames
// delivered twice (one image less to count from there on each). A frame delivered twice and one
// lost next to it read the same as a stamp not updated: the fewer findings are taken.
void count_deliveries_twice(Grid_Run* run, double period, double slack) {
    std::int64_t extra = 0;
    std::size_t next = 0;
    std::size_t burst_end = 0;  // the repeats up to this stamp were counted with their burst
    for (std::size_t i = 0; i < run->repeats.size();) {
        const std::size_t after = run->repeats[i].after;
        std::size_t j = i;
        while (j < run->repeats.size() && run->repeats[j].after == after) ++j;
        const std::int64_t repeats = std::int64_t(j - i);
        i = j;
        const std::size_t q = after + 1;
        if (q >= run->stamps.size() || after < burst_end) continue;
        // A frame twice comes after a stamp on its place (a whole number of periods after the one
        // before it; one period for a run of them) and before one a period on, itself on its
        // place. Otherwise the repeats are in a burst, or right before or after one.
        const double span = run->stamps[q].at_us - run->stamps[after].at_us;
        const double before = after > 0 ? (run->stamps[after].at_us - run->stamps[after - 1].at_us) / period : 1;
        // After a long span (frames lost, or a stall) the stamp must fit the grid as closely as
        // the jitter allows: the first stamp drained after a stall can be a whole number of
        // periods late give or take a quarter.
        const bool before_on_place =
            whole_periods(before, before < 1.5 ? burst_slack : slack) && (repeats == 1 || before < 1.5);
        const bool next_on_place =
            q + 1 == run->stamps.size() ||
            whole_periods((run->stamps[q + 1].at_us - run->stamps[q].at_us) / period, burst_slack);
        if (span < 0.75 * period || !before_on_place || !next_on_place) {
            burst_end = count_twice_in_burst(run, after, burst_end, period, &extra, &next);
            continue;
        }
        const std::int64_t periods = std::llround(std::min(span / period, 1e9));
        if (periods > repeats + 1) run->open_twice.emplace_back(q, repeats);
        const std::int64_t twice = std::clamp<std::int64_t>(repeats + 1 - periods, 0, repeats);
        if (twice == 0) continue;
        for (; next < q; ++next) run->stamps[next].extra = std::int32_t(extra);
        extra += twice;
    }
    for (; next < run->stamps.size(); ++next) run->stamps[next].extra = std::int32_t(extra);
}

double whole_period_slack(double stamp_us, double period_jitter_us, double period) {
    const double spread = std::hypot(std::sqrt(2.0) * stamp_us, period_jitter_us);
    return std::clamp((displaced_sigmas * spread + 2 * rounding_us) / period, 0.05, 0.25);
}

std::int64_t open_for_twice(const Grid_Run& run, std::int64_t image) {
    // In image order, none overlapping: the last that starts at or before the image.
    const auto after =
        std::upper_bound(run.twice_unplaced.begin(), run.twice_unplaced.end(), image,
                         [](std::int64_t i, const Grid_Run::Twice_Unplaced& t) { return i < t.from_image; });
    if (after == run.twice_unplaced.begin()) return 0;
    const Grid_Run::Twice_Unplaced& t = *(after - 1);
    return image < t.to_image ? t.open : 0;
}

// Whether the time column places every decoded image of the part to within `finest_us`.
bool times_resolve(const Listing& listing, const Grid_Part& part, double finest_us) {
    for (std::int64_t i = part.first_image; i < part.end_image; ++i) {
        const std::size_t at = std::size_t(i - 1);
        if (!listing.decoded[at]) continue;
        if (!std::isfinite(listing.times_s[at]) || half_digit_us(listing, at) > finest_us) return false;
    }
    return true;
}

// The mean of span / k over the spans near a multiple k of the rough period: unlike the median,
// it averages a tick of the stamps' clock out. On a coarse tick a single span may be far from any
// multiple: runs of neighbouring spans are taken instead, each near a whole number of periods.
double mean_period(const Grid_Part& part) {
    double period = part.period_us;
    const std::size_t run = coarse_tick(part.tick_us, period) ? 16 : 1;
    const std::vector<Adjacent_Span>& spans = part.spans;
    for (int round = 0; round < 2; ++round) {
        double sum = 0, frames = 0;
        for (std::size_t i = 0; i + run <= spans.size(); i += run) {
            double us = 0;
            if (neighbouring_spans(spans.data(), i, run, &us) < run) continue;
            const double r = us / period, whole = std::floor(r + 0.5);
            if (whole < double(run) || whole > double(16 * run) || std::fabs(r - whole) >= 0.25) continue;
            sum += us;
            frames += whole;
        }
        if (frames > 0) period = sum / frames;
    }
    return period;
}

}  // namespace quendrel
