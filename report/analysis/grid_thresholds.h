// The thresholds of the frame grid: how sure a count must be to be stated, how far a stamp may be
// off its place, and when a clock has no steady period to follow.
#pragma once

#include <cstddef>

namespace quendrel {

// Counts are stated as certain only outside this many standard deviations of what moves them.
inline constexpr double certain_sigmas = 3;
// A stamp is off its place when it is farther from it than this many standard deviations, and at
// least this share of an interval.
inline constexpr double displaced_sigmas = 4.5;
inline constexpr double least_displacement = 0.1;
// A stamp is seldom early by more than this many intervals (a PC takes a frame after the camera
// made it): beyond it, an early stamp weighs this many times a late one.
inline constexpr double early_free_least = 0.25;
inline constexpr double early_weight = 4;
// Spans of the clock's own period jitter over a block this large (in intervals) leave no grid to
// follow: each span is then counted on its own. Three times it, the phase's wander over a block,
// stays well inside half an interval.
inline constexpr double free_running = 0.1;
// The images the first fit of the period takes, at most.
inline constexpr std::size_t first_fit_images = 32768;

}  // namespace quendrel
