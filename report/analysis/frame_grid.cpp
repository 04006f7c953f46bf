#include "report/analysis/frame_grid.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "report/analysis/grid_findings.h"
#include "report/analysis/grid_placing.h"
#include "report/analysis/grid_runs.h"
#include "report/analysis/grid_thresholds.h"
#include "report/analysis/part_frames.h"
#include "report/analysis/rounding_period.h"

namespace quendrel {

namespace {

// Gaps, ranges, stamps off their places and repeated stamps in image order.
void sort_by_image(Grid_Result* result) {
    const auto by_image = [](const Span& a, const Span& b) { return a.to < b.to; };
    std::sort(result->gaps.begin(), result->gaps.end(), by_image);
    std::sort(result->uncertain.begin(), result->uncertain.end(), by_image);
    std::sort(result->displaced.begin(), result->displaced.end(),
              [](const Displaced_Stamp& a, const Displaced_Stamp& b) { return a.image < b.image; });
    std::sort(result->repeated.begin(), result->repeated.end());
}

// The part's period from the fit (or, where its spans vary by their rounding alone, the period
// the printed values allow) and the frames over the time they took (`ends`). A clock that drifts
// or is slewed has no one period: the fit (or the period allowed for a stretch) is then not the
// part's, and its rate is the frames over the time they took; where the period was narrowed by
// the printed values, only when their spans' mean moved or a value disagreed. Sums of printed
// differences that round the same way every time are off by up to `rounding_bias` a frame (the
// fit and the frames over the time alike): the period with them, and whatever is counted on it.
Period_Estimate part_period(Period_Estimate estimate, Period_Estimate ends, double rounding_bias, bool rounding_only,
                            bool steady_spans, std::int64_t narrowed_left_out) {
    if (ends.period > 0 && !rounding_only &&
        std::fabs(ends.period - estimate.period) > estimate.halfwidth + ends.halfwidth)
        estimate = ends;
    ends.halfwidth += rounding_bias;
    if (!rounding_only) {
        estimate.halfwidth += rounding_bias;
    } else if (ends.period > 0 && !steady_spans) {
        estimate = ends;
    } else if (ends.period > 0 && narrowed_left_out > 0) {
        // The printed values disagreed with every one period: it lies where either says.
        const double lo = std::min(ends.period - ends.halfwidth, estimate.period - estimate.halfwidth);
        const double hi = std::max(ends.period + ends.halfwidth, estimate.period + estimate.halfwidth);
        estimate = Period_Estimate{(lo + hi) / 2, (hi - lo) / 2};
    }
    return estimate;
}

// A stamp on a tick of the stamps' clock is anywhere within a tick of its place: the stamps'
// jitter is no less than that, however many spans print alike.
Jitter with_tick(Jitter jitter, double tick_us) {
    if (tick_us > 1) jitter.stamp_us = std::max(jitter.stamp_us, tick_us / std::sqrt(12.0));
    return jitter;
}

// A clock with no steady period: frames over the time they took, every span's count its own.
void count_every_span(const std::vector<Grid_Run>& runs, double period, const Noise& noise, double drift,
                      const Grid_Part& part, Grid_Result* result) {
    double time = 0, frames = 0;
    std::int64_t frame = 0, open = 0;
    bool known = true;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const Grid_Run& run = runs[r];
        if (r > 0 && run.joined_by) {
            const Span& span = *run.joined_by;
            const Stamp from = stamp_of(span.from), to = stamp_of(span.to);
            const double images = double(span.to - span.from);
            // The periods' jitter adds up over every period elapsed, lost ones too.
            const double elapsed = std::max(images, double(span.us) / period);
            const Count_Bounds count = count_within(double(span.us) / period - images,
                                                    certain_sigmas * std::sqrt(elapsed) * drift + noise.hard);
            state_count(result, from, to, double(span.us), count.low, count.high);
            frame += std::int64_t(images) + std::max<std::int64_t>(count.low, 0);
            open += std::max<std::int64_t>(count.high, 0) - std::max<std::int64_t>(count.low, 0);
        } else if (r > 0) {
            known = false;
        }
        count_spans_alone(run, period, noise, drift, part.want_frames, frame, open, known, result);
        if (result->frames && !result->frames->counted.empty()) {
            frame = result->frames->counted.back().frame;
            open = result->frames->counted.back().open;
        }
        time += run.stamps.back().at_us;
        frames += double(run.stamps.back().image - run.stamps.front().image);
    }
    sort_by_image(result);
    result->period_us = frames > 0 && time > 0 ? time / (frames + double(result->frames_missing)) : period;
    result->period_halfwidth_us = part.period_halfwidth_us;
    // Counts left open leave the frames, and so the period, open as far.
    double open_frames = 0;
    for (const Span& s : result->uncertain)
        open_frames += double(s.missing_high - std::max<std::int64_t>(s.missing_low, 0));
    if (frames > 0 && time > 0 && open_frames > 0)
        result->period_halfwidth_us =
            std::max(result->period_halfwidth_us,
                     result->period_us - time / (frames + double(result->frames_missing) + open_frames));
}

}  // namespace

Grid_Result place_on_grid(const Listing& listing, Grid_Part part) {
    Jitter jitter = with_tick(measure_jitter(part), part.tick_us);
    const double rough = mean_period(part);
    const bool use_times = times_resolve(listing, part, std::max(0.5 * jitter.stamp_us, rounding_us));
    // Summed printed differences wander by a rounding per image, as a period's jitter would.
    const double rounding_walk_us = use_times ? 0 : std::sqrt(1.0 / 12);
    std::vector<Placed> placed;
    std::vector<Judged> judged;
    Period_Estimate estimate{rough, part.period_halfwidth_us};
    int refits = 1;
    std::int64_t narrowed_left_out = 0;
    bool steady_spans = true;
    double stamp_off_us = 0;
    if (jitter.rounding_only) {
        // The printed values alone fix the period, to within what their rounding allows.
        const Rounding_Period narrowed = period_from_printed_values(listing, part);
        estimate = Period_Estimate{narrowed.period_us, narrowed.halfwidth_us};
        narrowed_left_out = narrowed.values_left_out;
        stamp_off_us = narrowed.farthest_left_out_us;
        steady_spans = spans_keep_their_mean(part, jitter.dither_us);
        jitter.stamp_us = 0;
        jitter.period_us = rounding_walk_us;
        refits = 0;
    } else {
        // Short blocks first: they follow the phase even where the rough period is off by a
        // percent (heavy jitter biases it), and the fit then fixes the period for the rest.
        Grid_Result scratch;
        // The first few tens of thousands of images fix the period far better than the phase
        // needs: the rest are placed once, on it.
        std::vector<Grid_Run> runs =
            runs_of(listing, part, rough, jitter.period_us, use_times, &scratch, first_fit_images);
        for (Grid_Run& run : runs)
            count_deliveries_twice(&run, rough, whole_period_slack(jitter.stamp_us, jitter.period_us, rough));
        // The spans' own measure of the jitter is rough too: only enough to find images to fit.
        Jitter first = jitter;
        first.stamp_us = std::min(std::hypot(jitter.stamp_us, jitter.period_us), 0.15 * rough);
        first.period_us = 0;
        estimate = fit_grid(&runs, estimate, rough, noise_of(first, rough), 16, 1, false, &placed, &judged);
        jitter = with_tick(jitter_on_grid(runs, placed, judged, estimate.period, jitter), part.tick_us);
    }
    Grid_Result result;
    if (part.want_frames) result.frames = std::make_shared<Part_Frames>();
    const double period = estimate.period;
    std::vector<Grid_Run> runs = runs_of(listing, part, period, jitter.period_us, use_times, &result);
    std::vector<Adjacent_Span>().swap(part.spans);
    // Summed differences of a fast clock drift off by up to a rounding per image, the same way
    // each time when the period is steady: blocks short enough that the phase follows.
    const std::size_t block =
        use_times ? phase_block : std::size_t(std::clamp(0.25 * period / rounding_us, 4.0, double(phase_block)));
    const Noise noise = noise_of(jitter, period, block);
    const double drift = jitter.period_us / period;
    const double clock_drift =
        std::sqrt(std::max(0.0, jitter.period_us * jitter.period_us - rounding_walk_us * rounding_walk_us)) / period;

    const double slack = whole_period_slack(jitter.stamp_us, jitter.period_us, period);
    for (Grid_Run& run : runs) count_deliveries_twice(&run, period, slack);
    if (!jitter.rounding_only && clock_drift * std::sqrt(double(phase_block)) > free_running) {
        count_every_span(runs, period, noise, drift, part, &result);
        return result;
    }

    // Placed once, on the first fit's period; the fit over all of them gives the rate.
    estimate = fit_grid(&runs, estimate, rough, noise, block, refits, false, &placed, &judged);
    estimate = part_period(estimate, end_to_end_period(runs, placed, judged, jitter.stamp_us, stamp_off_us),
                           use_times ? 0 : rounding_bias_us(jitter.dither_us), jitter.rounding_only, steady_spans,
                           narrowed_left_out);
    const double reach = certain_sigmas * noise.sigma + noise.hard;
    std::vector<Run_Join> joins(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (r > 0 && runs[r].joined_by) {
            const Count_Bounds count =
                state_join(runs[r - 1], placed[r - 1], runs[r], placed[r], estimate.period, estimate.halfwidth, noise,
                           jitter.rounding_only ? 0 : drift, jitter.rounding_only, &result);
            const Span& span = *runs[r].joined_by;
            joins[r].frames = span.to - span.from + std::max<std::int64_t>(count.low, 0);
            joins[r].open = std::max<std::int64_t>(count.high, 0) - std::max<std::int64_t>(count.low, 0);
        } else if (r > 0) {
            joins[r].counted = false;
        }
        state_run(runs[r], placed[r], judged[r], estimate.period, reach, &result);
    }
    if (part.want_frames) {
        // Kept for the frames, which are made when they are written; the phase is not needed.
        for (Placed& p : placed) std::vector<double>().swap(p.phase);
        result.frames->runs = std::move(runs);
        result.frames->placed = std::move(placed);
        result.frames->judged = std::move(judged);
        result.frames->joins = std::move(joins);
        result.frames->period = estimate.period;
        result.frames->reach = reach;
    }
    sort_by_image(&result);
    result.period_us = estimate.period;
    result.period_halfwidth_us = estimate.halfwidth;
    return result;
}

}  // namespace quendrel
