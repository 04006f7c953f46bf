// The steps of the frame grid on their own: the period printed values fix when they vary by their
// rounding alone, each image's frames missing from where its stamp lies, the counts images on
// their places could still hold, where lost frames among stamps off their places go, and the
// clock's phase followed along a run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "acquisition_properties.h"
#include "listing_generator.h"
#include "report/analysis/clock_phase.h"
#include "report/analysis/frame_assignment.h"
#include "report/analysis/rounding_period.h"

namespace {

using quendrel::missing_before;

// A jitter-free camera too fast for its printed differences to vary: every one-frame span prints
// alike, and only counts the printed values fix narrow the period below their rounding.
TEST(RoundingPeriod, ShortSpansFixTheLongOnesAndTheTimeColumnTheRest) {
    const struct Row {
        std::string name;
        double start_s;
        std::vector<truth::Planted_Gap> gaps;
        std::vector<truth::Undecoded_Run> undecoded;
        std::vector<truth::Planted_Displacement> displacements;
        double widest;  // the half-width allowed, in µs
    } rows[] = {
        // The time column's digits are too coarse to help and nothing else is counted: the
        // rounding, and the doubles' own step of 0.24 µs there.
        {"one-frame spans alone", 1.7e9, {}, {}, {}, 0.75},
        {"one-frame spans and the time column", 0, {}, {}, {}, 1e-4},
        // Gaps of 2, 6, 13, 38, 101 and 401 frames: each fixed by the period the shorter ones
        // leave, the longest first in the listing.
        {"gaps of growing length",
         1.7e9,
         {{200, 400}, {300, 1}, {900, 5}, {1500, 12}, {2400, 37}, {4000, 100}},
         {},
         {},
         0.002},
        {"gaps and growing undecoded runs",
         1.7e9,
         {{300, 1}, {900, 5}, {1500, 12}, {2400, 37}, {4000, 100}},
         {{6000, 500, -10}, {8000, 1500, -10}, {12000, 5000, -11}},
         {},
         3e-4},
        {"stamps off their places fix nothing", 1.7e9, {{300, 1}, {900, 5}}, {}, {{500, 0.3}, {700, -0.4}}, 0.125},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        truth::Camera camera;
        camera.images = 20000;
        camera.rate_fps = 95000;
        camera.start_s = row.start_s;
        camera.gaps = row.gaps;
        camera.undecoded = row.undecoded;
        camera.displacements = row.displacements;
        const truth::Generated generated = truth::generate(camera);
        const quendrel::Listing listing = acquisition::listing_of(generated.listing);
        quendrel::Grid_Part part;
        part.first_image = 1;
        part.end_image = camera.images + 1;
        part.period_us = 10.5;
        for (std::size_t i = 1; i < generated.images.size(); ++i)
            if (generated.images[i].decoded && generated.images[i - 1].decoded)
                part.spans.push_back(quendrel::Adjacent_Span{
                    std::int64_t(i + 1),
                    std::round((generated.images[i].value - generated.images[i - 1].value) * 1e6)});
        const quendrel::Rounding_Period found = quendrel::period_from_printed_values(listing, part);
        // A clock far from zero adds whole steps of its doubles: the period is the one it kept.
        const double period = (generated.images.back().value - generated.images.front().value) * 1e6 /
                              double(generated.images.back().frame);
        EXPECT_LE(std::fabs(found.period_us - period), found.halfwidth_us);
        EXPECT_LE(found.halfwidth_us, row.widest);
        EXPECT_EQ(found.values_left_out, 0);
    }
}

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
