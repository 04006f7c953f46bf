// The steps of the frame grid on their own: each image's frames missing from where its stamp lies,
// the counts images on their places could still hold, where lost frames among stamps off their
// places go, and the clock's phase followed along a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "report/analysis/clock_phase.h"
#include "report/analysis/frame_assignment.h"

namespace {

using quendrel::missing_before;

// The frames elapsed less the images listed, for stamps on their places (0.0 off), late (+) and
// early (-): the nearest non-decreasing counts, late stamps cheaper than early ones.
TEST(FrameAssignment, TheNearestNonDecreasingCountsLateBeforeEarly) {
    const struct Row {
        std::string name;
        std::vector<double> excess;
        std::vector<std::int64_t> missing;
    } rows[] = {
        {"on their places", {0, 0.02, -0.03, 0.01}, {0, 0, 0, 0}},
        {"a drop of two", {0, 0.01, 2.02, 1.98, 2}, {0, 0, 2, 2, 2}},
        {"a stall drained in a burst: late, not lost", {0, 2.8, 1.8, 0.8, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
        // Fewer images after the burst than in it: still late, as an early run costs more.
        {"a burst near the end", {0, 0, 0, 3.8, 2.8, 1.8, 0.8, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"one late stamp before a drop", {0, 0, 0.6, 1, 1, 1}, {0, 0, 0, 1, 1, 1}},
        {"a slightly early stamp after a drop stays after it", {0, 0, 0.8, 1, 1}, {0, 0, 1, 1, 1}},
        {"an early stamp is early, not a frame less", {0, 0, -0.6, 0, 0}, {0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(missing_before(row.excess, 0.25, 4), row.missing);
    }
}

TEST(FrameAssignment, CountsImagesOnTheirPlacesCouldHold) {
    // Heavy jitter: the third image could be one frame on, but the image after it fixes it.
    const std::vector<double> excess = {0, 0.05, 0.45, 0.02, 1.1, 1.6};
    const std::vector<std::int64_t> missing = {0, 0, 0, 0, 1, 1};
    const std::vector<bool> on_place = {true, true, true, true, true, true};
    const std::vector<quendrel::Count_Bounds> bounds = quendrel::count_bounds(excess, 0.6, missing, on_place);
    const std::int64_t low[] = {0, 0, 0, 0, 1, 1}, high[] = {0, 0, 0, 0, 1, 2};
    for (std::size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(bounds[k].low, low[k]) << k;
        EXPECT_EQ(bounds[k].high, high[k]) << k;
    }
}

TEST(FrameAssignment, LostFramesGoWhereTheyLeaveTheFewestFindings) {
    const struct Row {
        std::string name;
        std::vector<double> excess;
        std::vector<bool> fixed;
        std::vector<std::int64_t> missing, expected;
    } rows[] = {
        // A frame lost before image 2 and image 4 early, rather than images 2 and 3 late and 4 early.
        {"one early stamp, not two late",
         {0, 1, 1, -0.25, 1},
         {true, false, false, false, true},
         {0, 0, 0, 0, 1},
         {0, 1, 1, 1, 1}},
        // A burst with frames lost: every place of the step leaves the same two late stamps; kept.
        {"a tie keeps the counts",
         {0, 3.9, 2.9, 1, 1},
         {true, false, false, true, true},
         {0, 1, 1, 1, 1},
         {0, 1, 1, 1, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::int64_t> missing = row.missing;
        quendrel::fewest_findings(row.excess, row.fixed, 0.1, &missing);
        EXPECT_EQ(missing, row.expected);
    }
}

// The phase follows a clock that drifts by a frame over a run without taking it for a lost frame,
// and a lost frame (a whole one) or a late burst does not move it.
TEST(ClockPhase, FollowsADriftNotALossNorABurst) {
    std::vector<double> excess;
    std::vector<std::int64_t> ordinal;
    for (std::int64_t i = 0; i < 2000; ++i) {
        double e = 1.5 * double(i) / 2000;    // drift: one and a half frames over the run
        if (i >= 1000) e += 1;                // a frame lost
        if (i >= 1500 && i < 1520) e += 0.6;  // a late burst
        excess.push_back(e);
        ordinal.push_back(i + 1);
    }
    const std::vector<double> phase = quendrel::clock_phase(excess, ordinal);
    for (std::int64_t i = 0; i < 2000; i += 50) {
        if (i >= 1500 && i < 1520) continue;
        const double left = excess[std::size_t(i)] - phase[std::size_t(i)];
        EXPECT_NEAR(left, std::round(left), 0.05) << i;
    }
    EXPECT_NEAR(phase[1999] - phase[0], 1.5, 0.1);
}

}  // namespace
