// The report's analysis against simulated acquisitions: the properties of acquisition_properties
// checked on every listing of random acquisitions and of families that each show one cause. Each
// property broken is reported once per family with the first listing that broke it (its seed and
// parameters, the first offending findings and the listing around the first of them); then rows
// that the analysis must get right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "acquisition_properties.h"

namespace {

using acquisition::Case;
using acquisition::Parameters;
using acquisition::property_count;
using acquisition::property_names;
using acquisition::Violation;

// Every property on every case of a family: for each one broken, how many listings broke it,
// and the first of them.
void expect_properties(const char* family, const std::vector<Parameters>& cases) {
    int failing[property_count] = {};
    std::string first[property_count], seeds[property_count];
    for (const Parameters& parameters : cases) {
        const Case c = acquisition::analysed(parameters);
        const std::vector<Violation> found = acquisition::violations(c);
        bool seen[property_count] = {};
        for (const Violation& v : found) seen[v.property] = true;
        for (int p = 0; p < property_count; ++p) {
            if (seen[p] && failing[p]++ == 0) first[p] = acquisition::offences(c, found, p);
            if (seen[p]) seeds[p] += " " + std::to_string(parameters.seed);
        }
    }
    for (int p = 0; p < property_count; ++p) {
        EXPECT_EQ(failing[p], 0) << family << ": property " << property_names[p] << " broken on " << failing[p]
                                 << " of " << cases.size() << " listings (seeds" << seeds[p] << "); first " << first[p];
    }
}

// Every property on one listing.
void expect_properties(const Case& c) {
    const std::vector<Violation> found = acquisition::violations(c);
    bool seen[property_count] = {};
    for (const Violation& v : found) seen[v.property] = true;
    for (int p = 0; p < property_count; ++p) {
        EXPECT_FALSE(seen[p]) << "property " << property_names[p] << " broken " << acquisition::offences(c, found, p);
    }
}

// A family of `count` listings of 2,000 to 8,000 images, each drawn from its seed and then made
// to show one cause.
std::vector<Parameters> plain_family(std::uint64_t first_seed, int count) {
    std::vector<Parameters> family;
    for (int k = 0; k < count; ++k) {
        const std::uint64_t seed = first_seed + std::uint64_t(k);
        Parameters p;
        p.seed = seed;
        truth::Random r = truth::stream(seed, 10);
        p.images = 2000 + std::int64_t(truth::uniform(&r) * 6000);
        const double rates[] = {15, 25, 29.97, 30, 50, 59.94, 100, 120, 200, 500, 1000};
        p.rate_fps = rates[std::int64_t(truth::uniform(&r) * 11)];
        p.start_s = truth::uniform(&r) < 0.5 ? 0 : truth::uniform(&r) * 1.7e9;
        p.stamp_jitter = truth::uniform(&r) * 0.03;
        family.push_back(p);
    }
    return family;
}

double between(truth::Random* r, double low, double high) { return low + (high - low) * truth::uniform(r); }

// Drawn acquisitions whose listing cannot tell what happened, each said where it is left out.
void leave_out(std::vector<Parameters>* cases, std::initializer_list<std::uint64_t> seeds) {
    cases->erase(std::remove_if(
                     cases->begin(), cases->end(),
                     [&](const Parameters& p) { return std::find(seeds.begin(), seeds.end(), p.seed) != seeds.end(); }),
                 cases->end());
}

TEST(AcquisitionTruth, RandomAcquisitions) {
    std::vector<Parameters> cases;
    for (std::uint64_t seed = 1; seed <= 200; ++seed) cases.push_back(acquisition::draw_parameters(seed, 2000, 20000));
    expect_properties("random acquisitions", cases);
}

// Acquisitions drawn as above, from seeds past the suite's, that once broke a property: frames
// twice in and around stall bursts, a stall's first stamp nearly a whole number of periods late
// read as on its place, repeats of late stamps, a clock too free to follow, a drifting clock on a
// millisecond tick, a small change of rate on one, frames lost where the rate changed, the first
// stamp at a new rate jittered towards the old one, a repeated stamp as the listing's last.
TEST(AcquisitionTruth, DrawnAcquisitionsThatOnceBrokeAProperty) {
    std::vector<Parameters> cases;
    for (const std::uint64_t seed :
         {344, 522, 696, 700, 795, 861, 947, 1061, 1258, 1489, 1619, 1631, 1713, 1781, 1919, 1932, 2040, 2089, 2197})
        cases.push_back(acquisition::draw_parameters(seed, 2000, 20000));
    // Drawn longer (20,000 to 100,000 images): a PC with no steady clock across a long undecoded
    // run, its count's reach taken over the images, not the periods elapsed.
    for (const std::uint64_t seed : {3107}) cases.push_back(acquisition::draw_parameters(seed, 20000, 100000));
    expect_properties("drawn acquisitions that once broke a property", cases);
}

TEST(AcquisitionTruth, FramesLostAtTheCamera) {
    std::vector<Parameters> cases = plain_family(1000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.drop_fraction = truth::uniform(&r) < 0.7 ? between(&r, 0.001, 0.02) : between(&r, 0.1, 0.5);
        p.most_dropped = 1 + std::int64_t(truth::uniform(&r) * 6);
        p.stamp_jitter = between(&r, 0.0, 0.05);
    }
    expect_properties("frames lost at the camera", cases);
}

TEST(AcquisitionTruth, HostStallsDrainedFromTheBuffer) {
    std::vector<Parameters> cases = plain_family(2000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.rate_fps = std::min(p.rate_fps, 200.0);
        p.stamper = acquisition::pc_stamps;
        p.latency_s = between(&r, 0.0, 0.004);
        p.stall_fraction = between(&r, 0.0005, 0.003);
        p.stall_min = between(&r, 1.5, 3);
        p.stall_max = p.stall_min + between(&r, 0.0, 12);
        p.buffer = 64;  // holds every frame of the longest stall: nothing lost
        p.drain_ms = between(&r, 0.1, 0.9);
    }
    expect_properties("host stalls drained from the buffer", cases);
}

TEST(AcquisitionTruth, HostStallsLongerThanTheBuffer) {
    std::vector<Parameters> cases = plain_family(3000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.rate_fps = std::min(p.rate_fps, 200.0);
        p.stamper = truth::uniform(&r) < 0.8 ? acquisition::pc_stamps : acquisition::camera_stamps;
        p.latency_s = between(&r, 0.0, 0.004);
        p.stall_fraction = between(&r, 0.0005, 0.003);
        p.stall_min = between(&r, 4, 10);
        p.stall_max = p.stall_min + between(&r, 0.0, 30);
        p.buffer = 2 + std::int64_t(truth::uniform(&r) * 6);
        p.drain_ms = between(&r, 0.1, 0.9);
    }
    expect_properties("host stalls longer than the buffer", cases);
}

// Host stalls where the camera also loses frames now and then: which of a burst's stamps are late
// depends on where its frames were lost, and a stamp is said late only where it is late wherever.
TEST(AcquisitionTruth, HostStallsWithFramesLostAtTheCamera) {
    std::vector<Parameters> cases = plain_family(11000, 40);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.rate_fps = std::min(p.rate_fps, 200.0);
        p.images = 10000 + std::int64_t(truth::uniform(&r) * 10000);
        p.stamper = acquisition::pc_stamps;
        p.latency_s = between(&r, 0.0, 0.005);
        p.stall_fraction = between(&r, 0.0005, 0.0015);
        p.stall_min = between(&r, 1.5, 3);
        p.stall_max = p.stall_min + between(&r, 0.0, 17);
        p.buffer = 2 + std::int64_t(truth::uniform(&r) * 28);
        p.drain_ms = between(&r, 0.1, 0.9);
        p.drop_fraction = between(&r, 0.05, 0.3);
        p.most_dropped = 1 + std::int64_t(truth::uniform(&r) * 3);
    }
    // A stamp late by a whole number of frames, with as many lost right after it, reads as those
    // frames lost before a stamp on its place: the listing cannot tell, and the report takes the
    // fewer findings. These three draw it.
    leave_out(&cases, {11016, 11031, 11037});
    expect_properties("host stalls with frames lost at the camera", cases);
}

TEST(AcquisitionTruth, StampsOnAMillisecondTick) {
    std::vector<Parameters> cases = plain_family(4000, 30);
    const double rates[] = {10, 15, 24, 25, 29.97, 30, 50, 59.94, 60, 100};
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.rate_fps = rates[std::int64_t(truth::uniform(&r) * 10)];
        p.tick = truth::uniform(&r) < 0.5 ? acquisition::tick_floor : acquisition::tick_round;
        p.stamper = truth::uniform(&r) < 0.5 ? acquisition::pc_stamps : acquisition::camera_stamps;
        p.stamp_jitter = between(&r, 0.0, 0.02);
        p.drop_fraction = between(&r, 0.0, 0.01);
        if (truth::uniform(&r) < 0.5) {
            p.stall_fraction = 0.001;
            p.stall_min = 2;
            p.stall_max = 6;
            p.drain_ms = between(&r, 0.1, 0.9);
        }
    }
    expect_properties("stamps on a millisecond tick", cases);
}

// Stamps on a coarse tick: 5 or 10 ms, or the 15.625 ms of a PC's system timer, up to half the
// interval. The spans are a few of its multiples, none of them the interval.
TEST(AcquisitionTruth, StampsOnACoarseTick) {
    std::vector<Parameters> cases = plain_family(16000, 60);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        const double rates[] = {5, 10, 15, 24, 25, 30};
        p.rate_fps = rates[std::int64_t(truth::uniform(&r) * 6)];
        p.tick = truth::uniform(&r) < 0.5 ? acquisition::tick_floor : acquisition::tick_round;
        const double ticks[] = {5, 10, 15.625};
        p.tick_ms = ticks[std::int64_t(truth::uniform(&r) * 3)];
        p.stamper = truth::uniform(&r) < 0.5 ? acquisition::pc_stamps : acquisition::camera_stamps;
        p.stamp_jitter = between(&r, 0.0, 0.02);
        p.drop_fraction = between(&r, 0.0, 0.01);
    }
    expect_properties("stamps on a coarse tick", cases);
}

TEST(AcquisitionTruth, StampsNotUpdatedAndFramesDeliveredTwice) {
    std::vector<Parameters> cases = plain_family(5000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.stamper = truth::uniform(&r) < 0.5 ? acquisition::pc_stamps : acquisition::camera_stamps;
        p.stale_fraction = between(&r, 0.0, 0.005);
        p.twice_fraction = between(&r, 0.0, 0.005);
        p.drop_fraction = truth::uniform(&r) < 0.5 ? 0 : 0.005;
    }
    expect_properties("stamps not updated and frames delivered twice", cases);
}

// A frame delivered twice while the PC drains its queue after a stall (a buffer that holds the
// stall, so that no frame is lost there: with one lost, a frame twice reads as a stamp not
// updated): the burst's images exceed the frames the clock counts across it, on a coarse tick or
// none.
TEST(AcquisitionTruth, FramesDeliveredTwiceInsideADrainedBurst) {
    std::vector<Parameters> cases = plain_family(13000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        const double rates[] = {10, 15, 25, 30, 50};
        p.rate_fps = rates[std::int64_t(truth::uniform(&r) * 5)];
        p.stamper = acquisition::pc_stamps;
        p.stall_fraction = 0.004;
        p.stall_min = 3;
        p.stall_max = 14;
        p.buffer = 16;
        p.drain_ms = between(&r, 0.1, 0.9);
        p.twice_fraction = between(&r, 0.005, 0.02);
        const double tick = truth::uniform(&r);
        p.tick = tick < 0.4 ? acquisition::tick_round : tick < 0.6 ? acquisition::tick_floor : acquisition::no_tick;
    }
    // On a tick, a drained stamp late by a whole frame whose repeat is the burst's last reads as
    // on its place with the frame twice there: the listing cannot tell which. This one draws it.
    leave_out(&cases, {13016});
    expect_properties("frames delivered twice inside a drained burst", cases);
}

TEST(AcquisitionTruth, UndecodedRuns) {
    std::vector<Parameters> cases = plain_family(6000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.undecoded_fraction = between(&r, 0.0002, 0.002);
        p.longest_undecoded = truth::uniform(&r) < 0.7 ? 10 : 1000;
        p.drop_fraction = between(&r, 0.0, 0.01);
        p.most_dropped = 3;
        p.stamp_jitter = between(&r, 0.0, 0.05);
    }
    expect_properties("undecoded runs", cases);
}

TEST(AcquisitionTruth, NoSteadyClock) {
    std::vector<Parameters> cases = plain_family(7000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.stamper = acquisition::no_steady_clock;
        p.stamp_jitter = between(&r, 0.0, 0.03);
        p.drop_fraction = between(&r, 0.0, 0.01);
        if (p.rate_fps <= 100 && truth::uniform(&r) < 0.3) p.tick = acquisition::tick_floor;
    }
    expect_properties("no steady clock", cases);
}

// The stamping clock slewed at 500 ppm, either way, for a stretch of up to a tenth of the images.
void add_slew(Parameters* p, truth::Random* r) {
    p->slew_length = 100 + std::int64_t(truth::uniform(r) * double(p->images / 10));
    p->slew_first = 1 + std::int64_t(truth::uniform(r) * double(p->images - p->slew_length));
    p->slew_ppm = truth::uniform(r) < 0.5 ? 500 : -500;
}

TEST(AcquisitionTruth, DriftAndSlew) {
    std::vector<Parameters> cases = plain_family(8000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.drift_ppm = between(&r, -1000, 1000);
        if (truth::uniform(&r) < 0.7) add_slew(&p, &r);
        p.stamper = truth::uniform(&r) < 0.5 ? acquisition::pc_stamps : acquisition::camera_stamps;
        p.drop_fraction = truth::uniform(&r) < 0.5 ? 0 : 0.003;
    }
    expect_properties("drift and slew", cases);
}

// Stamps with next to no jitter on a clock that drifts or is slewed: the printed differences round
// the same way for long stretches, so their sums are off by up to their rounding, and no one
// period fits every printed value.
TEST(AcquisitionTruth, JitterFreeClocksThatDriftOrAreSlewed) {
    std::vector<Parameters> cases = plain_family(10000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        const double rates[] = {200, 250, 300, 500, 750, 1000, 2000};
        p.rate_fps = rates[std::int64_t(truth::uniform(&r) * 7)] * between(&r, 0.9999, 1.0001);
        p.stamp_jitter = truth::uniform(&r) < 0.5 ? 0 : between(&r, 0, 0.3e-6 * p.rate_fps);  // under 0.3 us
        if (truth::uniform(&r) < 0.6) p.drift_ppm = between(&r, -1000, 1000);
        if (p.drift_ppm == 0 || truth::uniform(&r) < 0.5) add_slew(&p, &r);
        p.drop_fraction = truth::uniform(&r) < 0.5 ? 0 : 0.003;
    }
    expect_properties("jitter-free clocks that drift or are slewed", cases);
}

// A drifting camera clock stamped on a millisecond tick: the printed spans are whole ticks, the
// same for thousands of images, while the period moves under them.
TEST(AcquisitionTruth, DriftingClocksOnAMillisecondTick) {
    std::vector<Parameters> cases = plain_family(12000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        const double rates[] = {10, 20, 25, 40, 50, 100};
        p.rate_fps = rates[std::int64_t(truth::uniform(&r) * 6)];
        p.images = 8000 + std::int64_t(truth::uniform(&r) * 12000);
        p.stamp_jitter = 0;
        p.tick = truth::uniform(&r) < 0.5 ? acquisition::tick_floor : acquisition::tick_round;
        p.drift_ppm = (truth::uniform(&r) < 0.5 ? -1 : 1) * between(&r, 100, 1000);
        p.drop_fraction = truth::uniform(&r) < 0.5 ? 0 : 0.005;
    }
    expect_properties("drifting clocks on a millisecond tick", cases);
}

TEST(AcquisitionTruth, RateChanges) {
    std::vector<Parameters> cases = plain_family(9000, 30);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        p.images = std::max<std::int64_t>(p.images, 3000);
        p.change_at = 1000 + std::int64_t(truth::uniform(&r) * double(p.images - 2000));
        p.change_fps = p.rate_fps * (truth::uniform(&r) < 0.5 ? between(&r, 0.7, 0.95) : between(&r, 1.05, 1.4));
        p.drop_fraction = truth::uniform(&r) < 0.5 ? 0 : 0.003;
    }
    expect_properties("rate changes", cases);
}

// A change of rate by a few percent with the stamps on a millisecond tick: the spans are whole
// ticks, and blocks of them agree on the new period only a while after the change.
TEST(AcquisitionTruth, SmallRateChangesOnAMillisecondTick) {
    std::vector<Parameters> cases = plain_family(15000, 60);
    for (Parameters& p : cases) {
        truth::Random r = truth::stream(p.seed, 11);
        const double rates[] = {15, 24, 25, 30, 50};
        p.rate_fps = rates[std::int64_t(truth::uniform(&r) * 5)];
        p.images = std::max<std::int64_t>(p.images, 4000);
        p.tick = truth::uniform(&r) < 0.5 ? acquisition::tick_floor : acquisition::tick_round;
        p.stamper = acquisition::pc_stamps;
        p.stamp_jitter = between(&r, 0.01, 0.03);
        p.latency_s = between(&r, 0.0, 0.005);
        p.change_at = 1000 + std::int64_t(truth::uniform(&r) * double(p.images - 3000));
        p.change_fps = p.rate_fps * (truth::uniform(&r) < 0.5 ? between(&r, 0.92, 0.97) : between(&r, 1.03, 1.08));
    }
    expect_properties("small rate changes on a millisecond tick", cases);
}

// The rows the analysis must get right, each a plain acquisition with one thing in it.

// As the report prints a rate.
std::string three_decimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

Parameters steady(std::int64_t images, double rate) {
    Parameters p;
    p.images = images;
    p.rate_fps = rate;
    return p;
}

TEST(AcquisitionTruth, ThirtyFpsStallOfThreePeriodsIsALateBurstNotAGap) {
    Parameters p = steady(1000, 30);
    p.stamper = acquisition::pc_stamps;
    p.latency_s = 0.002;
    p.stalls = {{500, 3}};
    p.drain_ms = 0.6;
    const Case c = acquisition::analysed(p);
    // 501 to 503 queued and drained 0.6 ms apart, 501 and 502 more than 0.3 interval late.
    ASSERT_TRUE(c.acquisition.images[500].drained && c.acquisition.images[502].drained);
    EXPECT_FALSE(c.acquisition.images[503].drained);
    EXPECT_TRUE(c.timing.gaps.empty());
    EXPECT_TRUE(c.timing.uncertain.empty());
    EXPECT_EQ(c.timing.frames_missing, 0);
    std::vector<std::int64_t> late;
    for (const quendrel::Displaced_Stamp& d : c.timing.displaced) {
        EXPECT_GT(d.offset_us, 0) << "image " << d.image;
        late.push_back(d.image);
    }
    EXPECT_TRUE(std::find(late.begin(), late.end(), 501) != late.end());
    EXPECT_TRUE(std::find(late.begin(), late.end(), 502) != late.end());
    expect_properties(c);
}

// A file that ends inside a stall's burst: nothing after it is on its place, so how many frames the
// burst lost is open; a range from the last image on its place, never a gap.
TEST(AcquisitionTruth, AFileThatEndsInAStallsBurstLeavesItsCountOpen) {
    const struct {
        double rate;
        std::int64_t images, stall_at;
        double periods, drift_ppm;
    } rows[] = {{30, 1000, 995, 8, 0},
                {59.94, 5579, 5571, 17, 458.6},  // its last block of the clock's phase mostly burst
                {100, 3000, 2995, 12, 0},
                {15, 2000, 1996, 30, -300}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.rate) + " fps, stall of " + std::to_string(row.periods) + " periods at " +
                     std::to_string(row.stall_at));
        Parameters p = steady(row.images, row.rate);
        p.stamper = acquisition::pc_stamps;
        p.latency_s = 0.0002;
        p.stalls = {{row.stall_at, row.periods}};
        p.drain_ms = 0.5;
        p.drift_ppm = row.drift_ppm;
        const Case c = acquisition::analysed(p);
        ASSERT_TRUE(c.acquisition.images.back().drained);
        EXPECT_TRUE(c.timing.gaps.empty());
        EXPECT_EQ(c.timing.frames_missing, 0);
        ASSERT_FALSE(c.timing.uncertain.empty());
        EXPECT_EQ(c.timing.uncertain.back().to, row.images);
        EXPECT_EQ(c.timing.uncertain.back().missing_low, 0);
        expect_properties(c);
    }
}

TEST(AcquisitionTruth, StallLongerThanTheBufferIsOneGapAcrossTheBurst) {
    Parameters p = steady(1000, 30);
    p.stamper = acquisition::pc_stamps;
    p.stalls = {{500, 10}};
    p.buffer = 4;
    const Case c = acquisition::analysed(p);
    // 501 to 504 drained, six frames lost after them, 505 on time.
    ASSERT_EQ(c.acquisition.images[504].lost_before, 6);
    ASSERT_FALSE(c.acquisition.images[504].drained);
    ASSERT_EQ(c.timing.gaps.size(), 1u);
    EXPECT_EQ(c.timing.gaps[0].from, 500);
    EXPECT_EQ(c.timing.gaps[0].to, 505);
    EXPECT_EQ(c.timing.gaps[0].missing_low, 6);
    EXPECT_EQ(c.timing.gaps[0].missing_high, 6);
    EXPECT_EQ(c.timing.frames_missing, 6);
    EXPECT_TRUE(c.timing.uncertain.empty());
    expect_properties(c);
}

TEST(AcquisitionTruth, ThirtyFpsOnAMillisecondTickReadsItsRate) {
    for (const double rate : {30.0, 59.94}) {
        for (const acquisition::Tick tick : {acquisition::tick_floor, acquisition::tick_round}) {
            SCOPED_TRACE(std::to_string(rate) + (tick == acquisition::tick_floor ? " fps, floor" : " fps, round"));
            Parameters p = steady(20000, rate);
            p.tick = tick;
            const Case c = acquisition::analysed(p);
            ASSERT_GT(c.timing.interval_us, 0);
            EXPECT_EQ(c.timing.rate_spread, 0);
            EXPECT_EQ(three_decimals(1e6 / c.timing.interval_us), three_decimals(rate));
            EXPECT_TRUE(c.timing.displaced.empty());
            expect_properties(c);
        }
    }
}

TEST(AcquisitionTruth, ARepeatedStampIsRepeatedNotAStepOrAGap) {
    Parameters stale = steady(1000, 30);
    stale.stale_images = {500};
    Parameters twice = steady(1000, 30);
    twice.twice_images = {500};
    for (const Parameters& p : {stale, twice}) {
        SCOPED_TRACE(acquisition::describe(p));
        const Case c = acquisition::analysed(p);
        std::vector<std::int64_t> truly;
        for (std::size_t i = 0; i < c.acquisition.images.size(); ++i)
            if (c.acquisition.images[i].repeated) truly.push_back(std::int64_t(i) + 1);
        ASSERT_FALSE(truly.empty());
        EXPECT_EQ(c.timing.repeated, truly);
        EXPECT_TRUE(c.timing.gaps.empty());
        EXPECT_TRUE(c.timing.uncertain.empty());
        EXPECT_TRUE(c.timing.steps_back.empty());
        expect_properties(c);
    }
}

TEST(AcquisitionTruth, StampsThatNeverAdvanceHaveNoInterval) {
    Parameters p = steady(50, 30);
    for (std::int64_t image = 2; image <= 50; ++image) p.stale_images.push_back(image);
    const Case c = acquisition::analysed(p);
    EXPECT_NE(c.timing.why_no_interval, nullptr);
    EXPECT_TRUE(c.timing.gaps.empty());
    EXPECT_TRUE(c.timing.uncertain.empty());
    EXPECT_TRUE(c.timing.steps_back.empty());
    EXPECT_TRUE(c.timing.displaced.empty());
    EXPECT_TRUE(c.timing.repeated.empty());
}

}  // namespace
