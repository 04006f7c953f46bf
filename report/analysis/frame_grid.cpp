#include "report/analysis/frame_grid.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report/analysis/clock_phase.h"
#include "report/analysis/frame_assignment.h"
#include "report/analysis/grid_measures.h"
#include "report/analysis/rounding_grid.h"

namespace quendrel {

namespace {

// Counts are stated as certain only outside this many standard deviations of what moves them.
constexpr double certain_sigmas = 3;
// A stamp is off its place when it is farther from it than this many standard deviations, and at
// least this share of an interval.
constexpr double displaced_sigmas = 4.5;
constexpr double least_displacement = 0.1;
// A stamp is seldom early by more than this many intervals (a PC takes a frame after the camera
// made it): beyond it, an early stamp weighs this many times a late one.
constexpr double early_free_least = 0.25;
constexpr double early_weight = 4;
// Spans of the clock's own period jitter over a block this large (in intervals) leave no grid to
// follow: each span is then counted on its own.
constexpr double free_running = 0.15;
// The images the first fit of the period takes, at most.
constexpr std::size_t first_fit_images = 32768;

// A decoded image of a run, where its stamp lies.
struct Stamp {
    std::int64_t image = 0;
    double at_us = 0;        // since the run's first image: where it is placed from
    std::int64_t extra = 0;  // frames delivered twice before it in the run
    double sum_us = 0;       // the printed differences since the run's first image, summed: what a line says
};

// An image whose stamp is the one before it again, and the stamp it follows.
struct Repeat {
    std::int64_t image = 0;
    std::size_t after = 0;
};

// Decoded images between two breaks of the listing (an unmeasurable span, a step of the clock, a
// long run of undecoded images), and the span that joins it to the run before.
struct Run {
    std::vector<Stamp> stamps;
    std::vector<Repeat> repeats;
    std::optional<Span> joined_by;  // a span that can be counted across; none after a break
    // Stamps after repeats that may each have been a frame twice or a stamp not updated (frames
    // were lost there either way): how many more frames the count up to them may hold.
    std::vector<std::pair<std::size_t, std::int64_t>> open_twice;
};

// What a run's frames came out as.
struct Placed {
    std::vector<double> excess, phase;
    std::vector<std::int64_t> missing;
};

void add_missing(Grid_Result* result, std::int64_t missing) {
    if (__builtin_add_overflow(result->frames_missing, missing, &result->frames_missing))
        result->frames_missing = INT64_MAX;
}

void unmeasured(Grid_Result* result, const Span& span) {
    if (result->unmeasured++ == 0) result->first_unmeasured = span;
}

// The part's spans, cut into runs wherever the grid cannot be followed across.
std::vector<Run> runs_of(const Listing& listing, const Grid_Part& part, double period, double period_jitter,
                         bool use_times, Grid_Result* result, std::size_t most_stamps = SIZE_MAX) {
    std::size_t stamps = 1;
    std::vector<Run> runs(1);
    runs.back().stamps.push_back(Stamp{part.first_image, 0, 0});
    double at = 0;
    const auto start_run = [&](std::int64_t image, const std::optional<Span>& joined_by) {
        runs.emplace_back();
        runs.back().stamps.push_back(Stamp{image, 0, 0});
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
        Run& run = runs.back();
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
        const double time_us =
            (listing.times_s[std::size_t(span.to - 1)] - listing.times_s[std::size_t(run.stamps.front().image - 1)]) *
            1e6;
        run.stamps.push_back(Stamp{span.to, use_times ? time_us : at, 0, at});
    }
    return runs;
}

// The frames elapsed at each stamp on a grid of `period`, less the images before it.
std::vector<double> raw_excess(const Run& run, double period) {
    std::vector<double> excess(run.stamps.size());
    const std::int64_t first = run.stamps.front().image;
    for (std::size_t k = 0; k < excess.size(); ++k) {
        const Stamp& s = run.stamps[k];
        excess[k] = s.at_us / period - double(s.image - first - s.extra);
    }
    return excess;
}

std::vector<std::int64_t> ordinals(const Run& run) {
    std::vector<std::int64_t> o(run.stamps.size());
    for (std::size_t k = 0; k < o.size(); ++k) o[k] = run.stamps[k].image;
    return o;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// Stamps equal to the one before: frames delivered twice, or stamps not updated. The next stamp
// tells how many of them were which: g repeats then a stamp k periods on hold g + 1 - k frames
// delivered twice (one image less to count from there on each). A frame delivered twice and one
// lost next to it read the same as a stamp not updated: the fewer findings are taken.
void count_deliveries_twice(Run* run, double period) {
    std::int64_t extra = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < run->repeats.size();) {
        const std::size_t after = run->repeats[i].after;
        std::size_t j = i;
        while (j < run->repeats.size() && run->repeats[j].after == after) ++j;
        const std::int64_t repeats = std::int64_t(j - i);
        i = j;
        const std::size_t q = after + 1;
        if (q >= run->stamps.size()) continue;
        // A frame twice comes after a stamp on its place (a whole number of periods after the one
        // before it; one period for a run of them) and before one a period on. Otherwise the
        // repeats are drained frames of a burst on one tick of the stamps' clock.
        const double span = run->stamps[q].at_us - run->stamps[after].at_us;
        const double before = after > 0 ? (run->stamps[after].at_us - run->stamps[after - 1].at_us) / period : 1;
        const bool before_on_place =
            before >= 0.75 && std::fabs(before - std::round(before)) <= 0.25 && (repeats == 1 || before < 1.5);
        if (span < 0.75 * period || !before_on_place) continue;
        const std::int64_t periods = std::llround(std::min(span / period, 1e9));
        if (periods > repeats + 1) run->open_twice.emplace_back(q, repeats);
        const std::int64_t twice = std::clamp<std::int64_t>(repeats + 1 - periods, 0, repeats);
        if (twice == 0) continue;
        for (; next < q; ++next) run->stamps[next].extra = extra;
        extra += twice;
    }
    for (; next < run->stamps.size(); ++next) run->stamps[next].extra = extra;
}

struct Noise {
    double sigma = 0;  // of a stamp around its place, with the phase's own error, in intervals
    double hard = 0;   // the printed values' rounding, in intervals
};

Placed place_run(const Run& run, double period, const Noise& noise, std::size_t block = phase_block) {
    Placed placed;
    const std::vector<double> raw = raw_excess(run, period);
    placed.phase = clock_phase(raw, ordinals(run), block);
    placed.excess.resize(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) placed.excess[k] = raw[k] - placed.phase[k];
    const double early_free = std::max(early_free_least, certain_sigmas * noise.sigma + noise.hard);
    // The phase again from the stamps near a whole number of frames alone: late and early ones
    // take no part.
    const double threshold = std::max(least_displacement, displaced_sigmas * noise.sigma + noise.hard);
    std::vector<double> residual(raw.size());
    std::vector<bool> on_place(raw.size());
    for (std::size_t k = 0; k < raw.size(); ++k) {
        residual[k] = placed.excess[k] - std::floor(placed.excess[k] + 0.5);
        on_place[k] = std::fabs(residual[k]) <= threshold;
    }
    const std::vector<double> correction = phase_correction(residual, on_place, ordinals(run), block);
    for (std::size_t k = 0; k < raw.size(); ++k) {
        placed.phase[k] += correction[k];
        placed.excess[k] -= correction[k];
    }
    placed.missing = missing_before(placed.excess, early_free, early_weight);
    return placed;
}

// The pooled least-squares period over the images on their places, each run with its own offset.
struct Period_Estimate {
    double period = 0, halfwidth = 0;
};
struct Fit_Sums {
    double points = 0, runs = 0, ff = 0, fx = 0, xx = 0, frames = 0;
};
void add_run(Fit_Sums* sums, const Run& run, const Placed& placed, const std::vector<bool>& fixed) {
    double n = 0, mean_f = 0, mean_x = 0, ff = 0, fx = 0, xx = 0, first_f = 0, last_f = 0;
    for (std::size_t k = 0; k < run.stamps.size(); ++k) {
        if (!fixed[k]) continue;
        const Stamp& s = run.stamps[k];
        const double f = double(s.image - run.stamps.front().image - s.extra + placed.missing[k]);
        const double x = s.at_us;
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
// it averages a tick of the stamps' clock out.
double mean_period(const Grid_Part& part) {
    double period = part.period_us;
    for (int round = 0; round < 2; ++round) {
        double sum = 0, frames = 0;
        for (const Adjacent_Span& s : part.spans) {
            const double r = s.us / period, k = std::floor(r + 0.5);
            if (k < 1 || k > 16 || std::fabs(r - k) >= 0.25) continue;
            sum += s.us;
            frames += k;
        }
        if (frames > 0) period = sum / frames;
    }
    return period;
}

struct Judged {
    std::vector<bool> on_place, fixed;
    std::vector<Count_Bounds> bounds;
};

Judged judge_once(const Placed& placed, const Noise& noise) {
    Judged j;
    const std::size_t n = placed.excess.size();
    const double threshold = std::max(least_displacement, displaced_sigmas * noise.sigma + noise.hard);
    const double reach = certain_sigmas * noise.sigma + noise.hard;
    j.on_place.resize(n);
    j.fixed.resize(n);
    for (std::size_t k = 0; k < n; ++k)
        j.on_place[k] = std::fabs(placed.excess[k] - double(placed.missing[k])) <= threshold;
    j.bounds = count_bounds(placed.excess, std::vector<double>(n, reach), placed.missing, j.on_place);
    for (std::size_t k = 0; k < n; ++k) j.fixed[k] = j.on_place[k] && j.bounds[k].low == j.bounds[k].high;
    return j;
}

// Judged, with the explanation of fewest findings where frames were lost among stamps off their
// places.
Judged judge(const Run& run, double period, Placed* placed, const Noise& noise) {
    const double threshold = std::max(least_displacement, displaced_sigmas * noise.sigma + noise.hard);
    Judged judged = judge_once(*placed, noise);
    const std::vector<std::int64_t> before = placed->missing;
    fewest_findings(placed->excess, judged.fixed, threshold, &placed->missing);
    if (placed->missing != before) judged = judge_once(*placed, noise);
    // A PC drains its queue faster than the camera makes frames: an image taken well within a
    // period of a late one may be the last of the burst, late too, however near its stamp lies to a
    // place. Its frame is not taken as fixed: a count across it is said around it.
    for (std::size_t k = 1; k < run.stamps.size(); ++k) {
        const bool previous_late = !judged.on_place[k - 1] && placed->excess[k - 1] > double(placed->missing[k - 1]);
        if (previous_late && run.stamps[k].at_us - run.stamps[k - 1].at_us < 0.5 * period) judged.fixed[k] = false;
    }
    return judged;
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

// How many more frames the count between stamps `from` and `to` may hold for repeats between them
// that may each have been a frame twice.
std::int64_t open_twice(const Run& run, std::size_t from, std::size_t to) {
    std::int64_t more = 0;
    for (const auto& open : run.open_twice)
        if (from < open.first && open.first <= to) more += open.second;
    return more;
}

// What a run's frames say: gaps between the images whose frames are fixed, ranges where the
// frames are not, stamps off their places, repeated stamps, and the spread of one-frame spans.
void state_run(const Run& run, const Placed& placed, const Judged& judged, double period, double reach,
               Grid_Result* result) {
    const std::vector<Stamp>& s = run.stamps;
    const std::vector<std::int64_t>& m = placed.missing;
    std::ptrdiff_t last_fixed = -1;
    for (std::size_t k = 0; k < s.size(); ++k) {
        if (!judged.on_place[k]) {
            result->displaced.push_back(Displaced_Stamp{s[k].image, (placed.excess[k] - double(m[k])) * period});
            continue;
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
        std::int64_t low = from_low, high = from_low;
        for (std::size_t k = f + 1; k <= z; ++k) {
            if (judged.on_place[k]) {
                low = std::max(low, judged.bounds[k].low);
                high = judged.bounds[k].high;
            } else {
                high =
                    std::max({low, m[k], std::int64_t(std::floor(std::clamp(placed.excess[k] + reach, -1e15, 1e15)))});
            }
        }
        state_count(result, s[f], s[z], s[z].sum_us - s[f].sum_us, low - from_high,
                    high - from_low + open_twice(run, f, z));
    }
    for (const Repeat& r : run.repeats) {
        const std::size_t k = r.after;
        if (judged.on_place[k]) {
            result->repeated.push_back(r.image);
        } else {
            result->displaced.push_back(Displaced_Stamp{r.image, (placed.excess[k] - double(m[k]) + 1) * period});
        }
    }
}

// How fast the phase moves at the start or the end of a run, in frames per image.
double phase_slope(const Run& run, const Placed& placed, bool at_end) {
    const std::size_t n = run.stamps.size();
    if (n < 2) return 0;
    const std::size_t a = at_end ? (n > phase_block ? n - 1 - phase_block : 0) : 0;
    const std::size_t b = at_end ? n - 1 : std::min(n - 1, phase_block);
    const double images = double(run.stamps[b].image - run.stamps[a].image);
    return images > 0 ? (placed.phase[b] - placed.phase[a]) / images : 0;
}

// The count across the span that joins two runs, from its length on the clock around it.
Count_Bounds state_join(const Run& before, const Placed& placed_before, const Run& run, const Placed& placed,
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
    const double reach =
        certain_sigmas * std::sqrt(images * period_jitter * period_jitter + 2 * noise.sigma * noise.sigma) +
        noise.hard + images * halfwidth / period;
    const Count_Bounds count = count_within(missing, reach);
    state_count(result, before.stamps[a], run.stamps[0], double(span.us), count.low, count.high);
    return count;
}

// A clock with no steady period (a PC that asks for each frame when done with the last): each
// span counted on its own length against the interval.
void count_spans_alone(const Run& run, double period, const Noise& noise, double period_jitter, bool want_frames,
                       std::int64_t frame, std::int64_t open, bool known, Grid_Result* result) {
    if (want_frames) result->frames.push_back(Decoded_Frame{run.stamps[0].image, frame, open, 0, known});
    for (std::size_t k = 1; k < run.stamps.size(); ++k) {
        const Stamp& a = run.stamps[k - 1];
        const Stamp& b = run.stamps[k];
        const double images = double(b.image - a.image - (b.extra - a.extra));  // frames twice not counted
        const double missing = (b.at_us - a.at_us) / period - images;
        const double reach =
            certain_sigmas * std::sqrt(images * period_jitter * period_jitter + 2 * noise.sigma * noise.sigma) +
            noise.hard;
        const Count_Bounds count = count_within(missing, reach);
        state_count(result, a, b, b.sum_us - a.sum_us, count.low, count.high);
        if (want_frames) {
            frame += std::int64_t(images) + std::max<std::int64_t>(count.low, 0);
            open += std::max<std::int64_t>(count.high, 0) - std::max<std::int64_t>(count.low, 0);
            result->frames.push_back(Decoded_Frame{b.image, frame, open, 0, known});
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

// Where a run starts on the frame count, and how the last of its images ended on it.
struct Run_Frame {
    std::int64_t frame = 0, open = 0;
    bool known = true;
};

// Each of a run's images on the frame count: images whose frames are fixed at their count; those
// between at the lowest the images around allow, open up to the highest; repeated stamps between
// the frames of the images around them. Returns where the run's last image is.
Run_Frame frame_run(const Run& run, const Placed& placed, const Judged& judged, double period, double reach,
                    Run_Frame start, Grid_Result* result) {
    const std::vector<Stamp>& s = run.stamps;
    const std::vector<std::int64_t>& m = placed.missing;
    const std::size_t n = s.size();
    // The lowest and highest count each image may have.
    std::vector<std::int64_t> low(n), high(n);
    std::int64_t floor_count = m[0];
    for (std::size_t k = 0; k < n; ++k) {
        if (judged.fixed[k]) floor_count = m[k];
        low[k] = k == 0 ? m[0] : std::max(floor_count, std::min(m[k], floor_count));
    }
    std::int64_t ceiling = INT64_MIN;  // none fixed after: open to what the image itself allows
    for (std::size_t k = n; k-- > 0;) {
        if (judged.fixed[k]) ceiling = m[k];
        if (k == 0) {
            high[k] = m[0];
        } else if (ceiling != INT64_MIN) {
            high[k] = judged.fixed[k] ? m[k] : ceiling;
        } else {
            const std::int64_t own =
                judged.on_place[k]
                    ? judged.bounds[k].high
                    : std::max(m[k], std::int64_t(std::floor(std::clamp(placed.excess[k] + reach, -1e15, 1e15))));
            high[k] = std::max(low[k], own);
        }
    }
    for (std::size_t k = 1; k < n; ++k)
        if (!judged.fixed[k]) high[k] = std::max(high[k], high[k - 1]);
    std::vector<std::int64_t> frame(n);
    for (std::size_t k = 0; k < n; ++k)
        frame[k] = start.frame + (s[k].image - s[0].image) - s[k].extra + (low[k] - m[0]);
    std::size_t repeat = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double offset = (placed.excess[k] - double(low[k])) * period;
        result->frames.push_back(
            Decoded_Frame{s[k].image, frame[k], start.open + high[k] - low[k], offset, start.known});
        // The repeated stamps after this one, between its frame and the next image's: g of them
        // before an image f frames on hold g + 1 - f frames twice, in an order the stamps do not
        // tell, and any frames lost there anywhere among them.
        std::int64_t g = 0;
        while (repeat + std::size_t(g) < run.repeats.size() && run.repeats[repeat + std::size_t(g)].after == k) ++g;
        const std::int64_t on = k + 1 < n ? frame[k + 1] - frame[k] : g + 1;
        const std::int64_t twice = std::clamp<std::int64_t>(g + 1 - on, 0, g);
        const std::int64_t lost = std::max<std::int64_t>(0, on - 1 - g);
        for (std::int64_t i = 1; i <= g; ++i, ++repeat) {
            // With frames lost there, each repeat may be a frame twice or a stamp not updated.
            const std::int64_t at = frame[k] + (lost > 0 ? 0 : std::max<std::int64_t>(0, i - twice));
            const std::int64_t open = lost > 0 ? i + lost : std::min(i, twice);
            result->frames.push_back(Decoded_Frame{run.repeats[repeat].image, at, start.open + high[k] - low[k] + open,
                                                   offset - double(at - frame[k]) * period, start.known});
        }
    }
    return Run_Frame{frame[n - 1], start.open + high[n - 1] - low[n - 1], start.known};
}

Noise noise_of(const Jitter& jitter, double period, std::size_t block = phase_block) {
    Noise noise;
    const double stamp = jitter.stamp_us / period, drift = jitter.period_us / period;
    noise.sigma = std::sqrt(stamp * stamp * (1 + 1.0 / double(block)) + double(block) / 4 * drift * drift);
    noise.hard = 2 * rounding_us / period;
    return noise;
}

// Places every run's images and fits the period to those whose frames are fixed, `rounds` times.
// `rounds` fits, each after placing the images; with `place_last`, they are placed once more on
// the last period fitted.
Period_Estimate fit_grid(std::vector<Run>* runs, Period_Estimate estimate, double rough, const Noise& noise,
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

// The jitter measured on the grid itself, from the images whose frames are fixed: the distance of
// each from a grid of one period moves between neighbours by two stamps' jitter, and between
// images a block apart by the period's jitter over the block as well.
// A standard deviation without the largest hundredth (stamps the grid did not quite place):
// a clock's tick makes few distinct values, which a median of deviations would not see.
double spread_of(std::vector<double>* d) {
    if (d->size() < 8) return 0;
    const double centre = median(*d);
    for (double& v : *d) v = std::fabs(v - centre);
    std::sort(d->begin(), d->end());
    const std::size_t kept = d->size() - d->size() / 100;
    double sum = 0;
    for (std::size_t i = 0; i < kept; ++i) sum += (*d)[i] * (*d)[i];
    return std::sqrt(sum / double(kept));
}
Jitter jitter_on_grid(const std::vector<Run>& runs, const std::vector<Placed>& placed,
                      const std::vector<Judged>& judged, double period, Jitter jitter) {
    std::vector<double> near, far;
    double far_frames = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Run& run = runs[r];
        std::vector<double> distance;
        std::vector<double> frame;
        for (std::size_t k = 0; k < run.stamps.size(); ++k) {
            if (!judged[r].fixed[k]) continue;
            const Stamp& s = run.stamps[k];
            const double f = double(s.image - run.stamps.front().image - s.extra + placed[r].missing[k]);
            distance.push_back(s.at_us - period * f);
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

}  // namespace

Grid_Result place_on_grid(const Listing& listing, const Grid_Part& part) {
    Jitter jitter = measure_jitter(part);
    const double rough = mean_period(part);
    const bool use_times = times_resolve(listing, part, std::max(0.5 * jitter.stamp_us, rounding_us));
    // Summed printed differences wander by a rounding per image, as a period's jitter would.
    const double rounding_walk_us = use_times ? 0 : std::sqrt(1.0 / 12);
    std::vector<Placed> placed;
    std::vector<Judged> judged;
    Period_Estimate estimate{rough, part.period_halfwidth_us};
    int refits = 1;
    if (jitter.rounding_only) {
        // The printed values alone fix the period, to within what their rounding allows.
        const Grid_Result narrowed = place_on_rounding_grid(listing, part);
        estimate = Period_Estimate{narrowed.period_us, narrowed.period_halfwidth_us};
        jitter.stamp_us = 0;
        jitter.period_us = rounding_walk_us;
        refits = 0;
    } else {
        // Short blocks first: they follow the phase even where the rough period is off by a
        // percent (heavy jitter biases it), and the fit then fixes the period for the rest.
        Grid_Result scratch;
        // The first few tens of thousands of images fix the period far better than the phase
        // needs: the rest are placed once, on it.
        std::vector<Run> runs = runs_of(listing, part, rough, jitter.period_us, use_times, &scratch, first_fit_images);
        for (Run& run : runs) count_deliveries_twice(&run, rough);
        // The spans' own measure of the jitter is rough too: only enough to find images to fit.
        Jitter first = jitter;
        first.stamp_us = std::min(std::hypot(jitter.stamp_us, jitter.period_us), 0.15 * rough);
        first.period_us = 0;
        estimate = fit_grid(&runs, estimate, rough, noise_of(first, rough), 16, 1, false, &placed, &judged);
        jitter = jitter_on_grid(runs, placed, judged, estimate.period, jitter);
    }
    Grid_Result result;
    const double period = estimate.period;
    std::vector<Run> runs = runs_of(listing, part, period, jitter.period_us, use_times, &result);
    // Summed differences of a fast clock drift off by up to a rounding per image, the same way
    // each time when the period is steady: blocks short enough that the phase follows.
    const std::size_t block =
        use_times ? phase_block : std::size_t(std::clamp(0.25 * period / rounding_us, 4.0, double(phase_block)));
    const Noise noise = noise_of(jitter, period, block);
    const double drift = jitter.period_us / period;
    const double clock_drift =
        std::sqrt(std::max(0.0, jitter.period_us * jitter.period_us - rounding_walk_us * rounding_walk_us)) / period;

    for (Run& run : runs) count_deliveries_twice(&run, period);
    if (!jitter.rounding_only && clock_drift * std::sqrt(double(phase_block)) > free_running) {
        // Frames over the time they took: every span's count is its own.
        double time = 0, frames = 0;
        std::int64_t frame = 0, open = 0;
        bool known = true;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const Run& run = runs[r];
            if (r > 0 && run.joined_by) {
                const Span& span = *run.joined_by;
                const Stamp from{span.from, 0, 0, 0}, to{span.to, 0, 0, 0};
                const double images = double(span.to - span.from);
                const Count_Bounds count = count_within(double(span.us) / period - images,
                                                        certain_sigmas * std::sqrt(images) * drift + noise.hard);
                state_count(&result, from, to, double(span.us), count.low, count.high);
                frame += std::int64_t(images) + std::max<std::int64_t>(count.low, 0);
                open += std::max<std::int64_t>(count.high, 0) - std::max<std::int64_t>(count.low, 0);
            } else if (r > 0) {
                known = false;
            }
            count_spans_alone(run, period, noise, drift, part.want_frames, frame, open, known, &result);
            if (!result.frames.empty()) {
                frame = result.frames.back().frame;
                open = result.frames.back().open;
            }
            time += run.stamps.back().at_us;
            frames += double(run.stamps.back().image - run.stamps.front().image);
        }
        const auto by_image = [](const Span& a, const Span& b) { return a.to < b.to; };
        std::sort(result.gaps.begin(), result.gaps.end(), by_image);
        std::sort(result.uncertain.begin(), result.uncertain.end(), by_image);
        result.period_us = frames > 0 && time > 0 ? time / (frames + double(result.frames_missing)) : period;
        result.period_halfwidth_us = part.period_halfwidth_us;
        return result;
    }

    // Placed once, on the first fit's period; the fit over all of them gives the rate.
    estimate = fit_grid(&runs, estimate, rough, noise, block, refits, false, &placed, &judged);
    const double reach = certain_sigmas * noise.sigma + noise.hard;
    Run_Frame next{0, 0, true};
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (r > 0 && runs[r].joined_by) {
            const Count_Bounds count =
                state_join(runs[r - 1], placed[r - 1], runs[r], placed[r], estimate.period, estimate.halfwidth, noise,
                           jitter.rounding_only ? 0 : drift, jitter.rounding_only, &result);
            const Span& span = *runs[r].joined_by;
            next.frame += span.to - span.from + std::max<std::int64_t>(count.low, 0);
            next.open += std::max<std::int64_t>(count.high, 0) - std::max<std::int64_t>(count.low, 0);
        } else if (r > 0) {
            next.known = false;
        }
        state_run(runs[r], placed[r], judged[r], estimate.period, reach, &result);
        if (part.want_frames) next = frame_run(runs[r], placed[r], judged[r], estimate.period, reach, next, &result);
    }
    const auto by_image = [](const Span& a, const Span& b) { return a.to < b.to; };
    std::sort(result.gaps.begin(), result.gaps.end(), by_image);
    std::sort(result.uncertain.begin(), result.uncertain.end(), by_image);
    std::sort(result.displaced.begin(), result.displaced.end(),
              [](const Displaced_Stamp& a, const Displaced_Stamp& b) { return a.image < b.image; });
    std::sort(result.repeated.begin(), result.repeated.end());
    result.period_us = estimate.period;
    result.period_halfwidth_us = estimate.halfwidth;
    return result;
}

}  // namespace quendrel
