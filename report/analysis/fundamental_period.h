// The camera's frame period, found from the spans between neighbouring decoded images: the
// period of which nearly all of them are whole multiples, and the parts of a listing that run at
// different periods.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quendrel {

// A span between neighbouring decoded images, in microseconds, and the image it ends at.
struct Adjacent_Span {
    std::int64_t to = 0;
    double us = 0;
};

struct Period_Fit {
    double period_us = 0;  // 0: none found
    double explained = 0;  // the share of the spans within a quarter period of a whole multiple
    double spread = 0;     // standard deviation of those spans' distance to it, in periods
};

// The fundamental period of `count` spans: of the shortest spans that recur, the one that
// explains the most of them, the longer one where two explain as many (never a fraction of the
// true period that is itself no span). `seed` (0 for none) is tried too. With `forced`, the
// seed's own multiple is one period, whatever the spans say; explained tells how well it fits.
Period_Fit fundamental_period(const Adjacent_Span* spans, std::size_t count, double seed, bool forced);

// The parts of the listing at one period each, in order, with the ordinal each starts at (the
// image its first span ends at; the first part starts at 0). A part starts where the spans settle
// on another period for a sustained run; without a set period (`set_period_us` 0), a run with no
// span of one period, long enough that no chance drops explain it, is a new part at the multiple.
struct Period_Part {
    std::int64_t first_image = 0;
    double period_us = 0;  // the median of its blocks'
    double spread = 0;     // the median of its blocks' spreads, in periods
};
// One round of refinement over many spans: the median of span / k over those within a quarter
// period of a multiple k of `period`; `period` itself when none is.
double refined_period(const Adjacent_Span* spans, std::size_t count, double period);

// How many of the spans from `from` on, up to `most`, follow one another image by image, and in
// `sum` the microseconds they hold.
std::size_t neighbouring_spans(const Adjacent_Span* spans, std::size_t from, std::size_t most, double* sum);

// The step of the stamps' clock as the printed spans show it: their greatest common divisor in
// whole microseconds, where it is a good deal shorter than the period (1 where the stamps do not
// tick: spans that are all whole periods show no tick).
double stamp_tick(const Adjacent_Span* spans, std::size_t count, double period_us);
// Whether a tick of `tick_us` is coarse beside the period: the spans are then few of its multiples.
bool coarse_tick(double tick_us, double period_us);

std::vector<Period_Part> find_period_parts(const std::vector<Adjacent_Span>& spans, double set_period_us);

}  // namespace quendrel
