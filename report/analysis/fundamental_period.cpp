#include "report/analysis/fundamental_period.h"

#include <algorithm>
#include <cmath>

namespace quendrel {

namespace {

// The spans are looked at in blocks of this many, each with its own period: a change of rate shows
// as blocks that settle on another one.
constexpr std::size_t block_spans = 64;
// Blocks in a row that a change of rate must last (a change to a whole multiple, more: chance runs
// of lost frames must not make one).
constexpr std::size_t blocks_for_change = 3;
constexpr std::size_t blocks_for_multiple = 4;
// Multiples beyond this are left out when a period is fitted: a long gap says little of it.
constexpr double most_multiple = 16;

// The nearest whole number to a ratio of spans, without a call into the C library for the usual ones.
double nearest_whole(double r) { return r >= 0 && r < 1e15 ? double(std::int64_t(r + 0.5)) : std::round(r); }

double median_of(std::vector<double>* values) {
    const auto middle = values->begin() + std::ptrdiff_t(values->size() / 2);
    std::nth_element(values->begin(), middle, values->end());
    return *middle;
}

// The median of span / k over the spans within a quarter period of a multiple k, until it settles;
// 0 when no span is near a multiple.
double refine(const Adjacent_Span* spans, std::size_t count, double period, int rounds = 12) {
    std::vector<double> per_frame;
    per_frame.reserve(count);
    // Each span's multiple in the round before (0: left out): where none changes, the median is
    // the same again.
    std::vector<unsigned char> multiple(count, 0);
    for (int round = 0; round < rounds && period > 0; ++round) {
        per_frame.clear();
        bool changed = round == 0;
        for (std::size_t i = 0; i < count; ++i) {
            const double r = spans[i].us / period;
            const double k = nearest_whole(r);
            const bool taken = k >= 1 && k <= most_multiple && std::fabs(r - k) < 0.25;
            const unsigned char m = taken ? static_cast<unsigned char>(k) : 0;
            changed = changed || m != multiple[i];
            multiple[i] = m;
            if (taken) per_frame.push_back(spans[i].us / k);
        }
        if (per_frame.empty()) return 0;
        if (!changed) return period;
        const double next = median_of(&per_frame);
        if (std::fabs(next - period) <= 1e-9 * period) return next;
        period = next;
    }
    return period;
}

struct Candidate {
    Period_Fit fit;
    std::size_t at_one = 0;   // spans within a quarter period of one period
    std::size_t at_half = 0;  // spans within a quarter period of one and a half
};

Candidate evaluate(const Adjacent_Span* spans, std::size_t count, double period) {
    Candidate c;
    c.fit.period_us = period;
    if (period <= 0 || count == 0) return c;
    std::size_t explained = 0;
    std::vector<double> distances;
    distances.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double r = spans[i].us / period;
        const double k = nearest_whole(r);
        if (std::fabs(r - 1) < 0.25) ++c.at_one;
        if (std::fabs(r - 1.5) < 0.25) ++c.at_half;
        if (k >= 1 && k <= most_multiple) {
            distances.push_back(std::fabs(r - k));
            if (std::fabs(r - k) < 0.25) ++explained;
        }
    }
    c.fit.explained = double(explained) / double(count);
    // The spread from the median distance, which spans far off (displaced stamps) do not move.
    c.fit.spread = distances.empty() ? 0 : 1.4826 * median_of(&distances);
    return c;
}

std::size_t block_count(std::size_t spans) { return std::max<std::size_t>(1, spans / block_spans); }
std::size_t block_start(std::size_t block) { return block * block_spans; }
std::size_t block_end(std::size_t block, std::size_t blocks, std::size_t spans) {
    return block + 1 == blocks ? spans : (block + 1) * block_spans;
}

// How far a span is from a whole multiple (at least one) of the period, squared, at most a quarter.
double misfit(double us, double period) {
    const double r = us / period;
    const double k = std::max(1.0, nearest_whole(r));
    return std::min((r - k) * (r - k), 0.25);
}

// Where in [from, to) the spans turn from one period to the other: the split that fits both best,
// the earliest of equals. Returns the index of the first span of the new period.
std::size_t locate_change(const std::vector<Adjacent_Span>& spans, std::size_t from, std::size_t to, double before,
                          double after) {
    double cost = 0;
    for (std::size_t i = from; i < to; ++i) cost += misfit(spans[i].us, after);
    double best = cost;
    std::size_t at = from;
    for (std::size_t i = from; i < to; ++i) {
        cost += misfit(spans[i].us, before) - misfit(spans[i].us, after);
        if (cost < best - 1e-12) {
            best = cost;
            at = i + 1;
        }
    }
    return std::min(at, to - 1);
}

// How far the image where span `end` ends lies from the grid of `period` followed along the
// `count` one-frame spans before it (`forward` false) or after it (true), on average over them:
// each stamp's own jitter averaged out. Negative where those spans are not contiguous one-frame
// spans within the listing.
double off_grid(const std::vector<Adjacent_Span>& spans, std::size_t end, double period, bool forward) {
    constexpr std::size_t count = 3;
    double sum = 0, off = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t i = forward ? end + 1 + k : end - k;
        if ((!forward && k >= end + 1) || i >= spans.size()) return -1;
        if (i > 0 && (forward ? spans[i].to != spans[i - 1].to + 1 : i < end && spans[i + 1].to != spans[i].to + 1))
            return -1;
        if (std::fabs(spans[i].us / period - 1) >= 0.5) return -1;
        sum += spans[i].us - period;
        off += std::fabs(sum);
    }
    return off / double(count);
}

// The first span of the new period moved to where the stamps around it lie on the grids: the
// spans' lengths alone put a stamp jittered towards the other period on the wrong side. A stamp
// moves to the other grid only where it lies clearly nearer it.
constexpr double clearly_nearer = 1.5;

std::size_t settle_change(const std::vector<Adjacent_Span>& spans, std::size_t first, double before, double after) {
    for (int move = 0; move < 3 && first >= 2; ++move) {
        // The last image at the old period, on either grid.
        const double old_grid = off_grid(spans, first - 1, before, false);
        const double new_grid = off_grid(spans, first - 1, after, true);
        if (old_grid < 0 || new_grid < 0 || !(old_grid > clearly_nearer * new_grid)) break;
        --first;
    }
    for (int move = 0; move < 3 && first + 1 < spans.size(); ++move) {
        // The first image at the new period, on either grid.
        const double old_grid = off_grid(spans, first, before, false);
        const double new_grid = off_grid(spans, first, after, true);
        if (old_grid < 0 || new_grid < 0 || !(new_grid > clearly_nearer * old_grid)) break;
        ++first;
    }
    return first;
}

}  // namespace

Period_Fit fundamental_period(const Adjacent_Span* spans, std::size_t count, double seed, bool forced) {
    if (forced) {
        const double refined = refine(spans, count, seed);
        Period_Fit fit = evaluate(spans, count, refined > 0 ? refined : seed).fit;
        if (refined <= 0) fit.explained = 0;
        return fit;
    }
    // Most blocks of a listing run at their neighbour's period: where the seed's refinement is a
    // period that recurs and explains nearly every span, the search is not needed.
    if (seed > 0) {
        const double refined = refine(spans, count, seed);
        const Candidate c = evaluate(spans, count, refined);
        if (refined > 0 && c.fit.explained >= 0.9 && c.at_one >= std::min<std::size_t>(2, count) &&
            c.at_one >= c.at_half)
            return c.fit;
    }
    std::vector<double> seeds;
    if (seed > 0) seeds.push_back(seed);
    std::vector<double> sorted;
    sorted.reserve(count);
    for (std::size_t i = 0; i < count; ++i) sorted.push_back(spans[i].us);
    for (double quantile : {0.05, 0.25, 0.5}) {
        if (sorted.empty()) break;
        const auto at = sorted.begin() + std::ptrdiff_t(quantile * double(sorted.size() - 1));
        std::nth_element(sorted.begin(), at, sorted.end());
        seeds.push_back(*at);
    }
    std::vector<Candidate> candidates;
    for (double s : seeds) {
        const double refined = refine(spans, count, s);
        if (refined <= 0) continue;
        const Candidate c = evaluate(spans, count, refined);
        // A period is a span that recurs, with more spans at it than between it and its double.
        if (c.at_one < std::min<std::size_t>(2, count) || c.at_one < c.at_half) continue;
        candidates.push_back(c);
    }
    double most_explained = 0;
    for (const Candidate& c : candidates) most_explained = std::max(most_explained, c.fit.explained);
    const double tie = std::max(0.02, 1.0 / double(std::max<std::size_t>(count, 1)));
    Period_Fit best;
    for (const Candidate& c : candidates) {
        if (c.fit.explained >= most_explained - tie && c.fit.period_us > best.period_us) best = c.fit;
    }
    return best;
}

// A stamps' clock that ticks in steps of this share of the period or more is a coarse one; spans
// whose common step is more than this much of it show no tick, they are whole periods.
constexpr double coarse_tick_share = 0.125;
constexpr double longest_tick_share = 0.7;

// The median over runs of `window` neighbouring one-image spans of their mean: a coarse tick of
// the stamps' clock averages out along a run (spans of 30 and 40 ms at 30 frames a second on a
// 10 ms tick), and the runs holding a lost frame are outvoted. 0 with no such run.
double windowed_period(const Adjacent_Span* spans, std::size_t count) {
    constexpr std::size_t window = 16;
    std::vector<double> means;
    const std::size_t step = count / (65536 * window) + 1;  // a few tens of thousands are enough
    std::size_t start = 0;
    while (start + window <= count) {
        double sum = 0;
        const std::size_t k = neighbouring_spans(spans, start, window, &sum);
        if (k == window) means.push_back(sum / double(window));
        start += k == window ? window * step : k;
    }
    return means.empty() ? 0 : median_of(&means);
}

std::size_t neighbouring_spans(const Adjacent_Span* spans, std::size_t from, std::size_t most, double* sum) {
    *sum = spans[from].us;
    std::size_t k = 1;
    for (; k < most && spans[from + k].to == spans[from + k - 1].to + 1; ++k) *sum += spans[from + k].us;
    return k;
}

double refined_period(const Adjacent_Span* spans, std::size_t count, double period) {
    // A median needs no more than a few tens of thousands of spans: a million are taken in steps.
    const std::size_t step = count / 65536 + 1;
    std::vector<Adjacent_Span> taken;
    taken.reserve(count / step + 1);
    for (std::size_t i = 0; i < count; i += step) taken.push_back(spans[i]);
    double refined = refine(taken.data(), taken.size(), period, 1);
    if (refined <= 0) refined = period;
    // Where the stamps are whole ticks of a clock as coarse as a good part of the period, the
    // most common span is a tick's multiple, not the period: the spans' mean along runs of them.
    const double windowed = coarse_tick(stamp_tick(spans, count, refined), refined) ? windowed_period(spans, count) : 0;
    return windowed > 0 ? windowed : refined;
}

double stamp_tick(const Adjacent_Span* spans, std::size_t count, double period_us) {
    // A few thousand spans are enough: a stamps' clock that ticks shows in every one of them.
    const std::size_t step = count / 4096 + 1;
    std::int64_t tick = 0;
    for (std::size_t i = 0; i < count && tick != 1; i += step) {
        const double us = spans[i].us;
        if (!(us > 0 && us < 1e12)) continue;
        std::int64_t a = std::llround(us), b = tick;
        while (b != 0) {
            const std::int64_t r = a % b;
            a = b;
            b = r;
        }
        tick = a;
    }
    return tick > 1 && double(tick) <= longest_tick_share * period_us ? double(tick) : 1;
}

bool coarse_tick(double tick_us, double period_us) { return tick_us > 1 && tick_us >= coarse_tick_share * period_us; }

std::vector<Period_Part> find_period_parts(const std::vector<Adjacent_Span>& spans, double set_period_us) {
    const std::size_t n = spans.size();
    const std::size_t blocks = block_count(n);
    const bool forced = set_period_us > 0;
    std::vector<Period_Fit> fits(blocks);
    double seed = set_period_us;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = block_start(b), to = block_end(b, blocks, n);
        if (forced) fits[b] = fundamental_period(spans.data() + from, to - from, set_period_us, true);
        // Where the set rate does not fit a block at all, the block has a rate of its own.
        if (!forced || fits[b].explained < 0.5)
            fits[b] = fundamental_period(spans.data() + from, to - from, seed, false);
        if (!forced && fits[b].period_us > 0) seed = fits[b].period_us;
    }
    // A part's period is the median of its first few blocks': one block alone may be far off.
    const auto reference = [&](std::size_t first) {
        std::vector<double> periods;
        for (std::size_t b = first; b < std::min(blocks, first + blocks_for_change); ++b)
            if (fits[b].period_us > 0) periods.push_back(fits[b].period_us);
        return periods.empty() ? 0.0 : median_of(&periods);
    };
    std::vector<Period_Part> parts;
    std::vector<std::size_t> first_blocks = {0};
    parts.push_back(Period_Part{0, reference(0), 0});
    const auto standard_error = [&](std::size_t b) {
        const double size = double(block_end(b, blocks, n) - block_start(b));
        return fits[b].spread / std::sqrt(std::max(1.0, fits[b].explained * size));
    };
    const auto tolerance = [&](std::size_t b) { return 0.004 + 3 * std::sqrt(2.0) * standard_error(b); };
    std::size_t last_at_current = 0;  // the last block that ran at the current part's period
    for (std::size_t b = 1; b < blocks; ++b) {
        const double current = parts.back().period_us;
        const double candidate = reference(b);
        if (current <= 0 || candidate <= 0 || fits[b].period_us <= 0) continue;
        if (std::fabs(fits[b].period_us / current - 1) <= tolerance(b)) {
            last_at_current = b;
            continue;
        }
        const double ratio = candidate / current;
        if (std::fabs(ratio - 1) <= tolerance(b)) continue;
        const double m = std::round(ratio);
        const bool multiple = m >= 2 && std::fabs(ratio - m) <= tolerance(b) * m;
        // With the rate known, spans at a multiple of it are frames lost, not a new rate.
        if (multiple && forced) continue;
        const std::size_t need = multiple ? blocks_for_multiple : blocks_for_change;
        if (b + need > blocks) continue;
        bool sustained = true;
        for (std::size_t x = b; x < b + need && sustained; ++x) {
            sustained = fits[x].period_us > 0 && std::fabs(fits[x].period_us / candidate - 1) <= tolerance(x) &&
                        std::fabs(fits[x].period_us / current - 1) > tolerance(x);
        }
        if (!sustained) continue;
        // The change lies after the last block at the current period: blocks between may not
        // have agreed on the new one yet (whole ticks of a coarse clock move a block's period).
        const std::size_t from = std::min(b >= 2 ? b - 2 : 0, last_at_current);
        const std::size_t first =
            settle_change(spans, locate_change(spans, block_start(from), block_end(b, blocks, n), current, candidate),
                          current, candidate);
        parts.push_back(Period_Part{spans[first].to, candidate, 0});
        first_blocks.push_back(b);
        last_at_current = b;
    }
    // Each part's period and spread from all its blocks.
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::size_t end = p + 1 < parts.size() ? first_blocks[p + 1] : blocks;
        std::vector<double> periods, spreads;
        for (std::size_t b = first_blocks[p]; b < end; ++b) {
            if (fits[b].period_us <= 0 || std::fabs(fits[b].period_us / parts[p].period_us - 1) > 0.25) continue;
            periods.push_back(fits[b].period_us);
            spreads.push_back(fits[b].spread);
        }
        if (periods.empty()) continue;
        parts[p].period_us = median_of(&periods);
        parts[p].spread = median_of(&spreads);
    }
    return parts;
}

}  // namespace quendrel
