// The report's analysis against listings whose truth is known: every planted gap found with its
// count, no other, every range holding the truth, displaced stamps and rate changes told, the rate
// within what the printed values allow. Each row is a condition a camera produces.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition_properties.h"
#include "listing_generator.h"
#include "report/analysis/frame_timing.h"
#include "report/reading/listing.h"

namespace {

using quendrel::Frame_Timing;
using quendrel::Span;

struct Analysed {
    truth::Generated generated;
    Frame_Timing timing;
};

Frame_Timing analyse_listing(std::string_view text, double set_rate = 0) {
    return quendrel::analyse_frame_timing(acquisition::listing_of(text), set_rate);
}

Analysed analyse(const truth::Camera& camera, double set_rate = 0) {
    Analysed a;
    a.generated = truth::generate(camera);
    a.timing = analyse_listing(a.generated.listing, set_rate);
    return a;
}

// The status the report gives a complete listing.
int status_of(const Frame_Timing& t) {
    if (t.why_no_interval != nullptr || !t.uncertain.empty() || t.unmeasured > 0 || !t.fits_set_rate) return 2;
    return t.gaps.empty() && t.steps_back.empty() && t.parts.size() == 1 ? 0 : 1;
}

// The rate the stamps really have in the first part: at a clock far from zero the doubles
// themselves put the frames on a grid a little off the camera's.
double true_rate(const truth::Generated& g) {
    const std::int64_t end = g.change_images.empty() ? std::int64_t(g.images.size()) : g.change_images.front() - 1;
    const truth::Image_Truth* first = nullptr;
    const truth::Image_Truth* last = nullptr;
    for (std::int64_t i = 0; i < end; ++i) {
        const truth::Image_Truth& image = g.images[std::size_t(i)];
        if (!image.decoded || image.displaced != 0) continue;
        if (first == nullptr) first = &image;
        last = &image;
    }
    return double(last->frame - first->frame) / (last->value - first->value);
}

// What the report said of the frames, held against the truth.
struct Held {
    int exact = 0;          // planted gaps stated as certain with their count
    int wrong_certain = 0;  // counts stated as certain that are not the truth
    int ranges = 0;         // counts stated as a range
    int ranges_missing_truth = 0;
    std::int64_t widest_range = 0;
    int displaced_planted = 0, displaced_told = 0, displaced_wrong_way = 0, displaced_false = 0;
};

// The frames truly lost between images `from` and `to`, and how many planted gaps that holds.
std::pair<std::int64_t, int> truth_between(const Analysed& a, std::int64_t from, std::int64_t to) {
    std::int64_t missing = 0;
    int gaps = 0;
    for (const truth::Truth_Gap& g : a.generated.gaps) {
        if (g.from < from || g.to > to) continue;
        missing += g.missing;
        ++gaps;
    }
    return {missing, gaps};
}

// A line may span several images where the listing cannot tell which span holds the lost frames:
// it holds the truth when the frames lost inside it are its count (or within its range).
Held hold(const Analysed& a) {
    Held h;
    for (const Span& s : a.timing.uncertain) {
        ++h.ranges;
        h.widest_range = std::max(h.widest_range, s.missing_high - s.missing_low);
        const std::int64_t truth = truth_between(a, s.from, s.to).first;
        if (truth < s.missing_low || truth > s.missing_high) ++h.ranges_missing_truth;
    }
    for (const Span& s : a.timing.gaps) {
        const auto truth = truth_between(a, s.from, s.to);
        if (truth.first == s.missing_low) {
            h.exact += truth.second;
        } else {
            ++h.wrong_certain;
        }
    }
    // A planted gap said nowhere is a count of 0 stated as certain.
    for (const truth::Truth_Gap& g : a.generated.gaps) {
        bool said = false;
        for (const std::vector<Span>* lines : {&a.timing.gaps, &a.timing.uncertain})
            for (const Span& s : *lines) said = said || (s.from <= g.from && g.to <= s.to);
        if (!said) ++h.wrong_certain;
    }
    std::map<std::int64_t, double> told;
    for (const quendrel::Displaced_Stamp& d : a.timing.displaced) told[d.image] = d.offset_us;
    for (std::size_t i = 0; i < a.generated.images.size(); ++i) {
        const double planted = a.generated.images[i].displaced;
        const auto t = told.find(std::int64_t(i) + 1);
        if (planted == 0) {
            if (t != told.end()) ++h.displaced_false;
            continue;
        }
        if (std::fabs(planted) <= 0.5) continue;
        ++h.displaced_planted;
        if (t == told.end()) continue;
        ++h.displaced_told;
        if ((t->second > 0) != (planted > 0)) ++h.displaced_wrong_way;
    }
    return h;
}

truth::Camera camera(std::int64_t images, double rate) {
    truth::Camera c;
    c.images = images;
    c.rate_fps = rate;
    return c;
}

void expect_every_count_right(const Analysed& a, const Held& h) {
    EXPECT_EQ(h.wrong_certain, 0);
    EXPECT_EQ(h.ranges_missing_truth, 0);
    // Jitter alone is not read as displaced stamps in bulk.
    EXPECT_LE(h.displaced_false * 200, std::int64_t(a.generated.images.size()));
}

// Stamp jitter up to 15 % of the interval: every planted gap with its count, nothing else.
TEST(FrameTimingTruth, StampJitterHidesNoGapAndMakesNone) {
    for (const double jitter : {0.0, 0.05, 0.10, 0.15}) {
        for (const std::uint64_t seed : {1u, 2u}) {
            SCOPED_TRACE("jitter " + std::to_string(jitter) + ", seed " + std::to_string(seed));
            truth::Camera c = camera(10000, 30);
            c.stamp_jitter = jitter;
            c.drop_fraction = 0.003;
            c.most_dropped = 3;
            c.seed = seed;
            const Analysed a = analyse(c);
            const Held h = hold(a);
            expect_every_count_right(a, h);
            EXPECT_EQ(h.exact, int(a.generated.gaps.size()));
            EXPECT_EQ(h.ranges, 0);
            EXPECT_EQ(status_of(a.timing), 1);
            EXPECT_NEAR(1e6 / a.timing.interval_us, 30, 0.03);
        }
    }
}

// At 20 % the listing cannot always tell: where it cannot, a range that holds the truth.
TEST(FrameTimingTruth, HeavyStampJitterGivesRangesThatHoldTheTruth) {
    truth::Camera c = camera(10000, 30);
    c.stamp_jitter = 0.20;
    c.drop_fraction = 0.003;
    c.most_dropped = 3;
    const Analysed a = analyse(c);
    const Held h = hold(a);
    expect_every_count_right(a, h);
    EXPECT_EQ(a.timing.parts.size(), 1u);
    EXPECT_NEAR(1e6 / a.timing.interval_us, 30, 0.03);
}

// A stamp put off its place is never a gap; beyond half an interval it is told, late or early.
TEST(FrameTimingTruth, DisplacedStampsAreToldNotCounted) {
    for (const double jitter : {0.0, 0.05}) {
        SCOPED_TRACE("jitter " + std::to_string(jitter));
        truth::Camera c = camera(30000, 30);
        c.stamp_jitter = jitter;
        c.displaced_fraction = 0.01;
        c.displaced_min = 0.2;
        c.displaced_max = 0.8;
        const Analysed a = analyse(c);
        const Held h = hold(a);
        expect_every_count_right(a, h);
        EXPECT_TRUE(a.timing.gaps.empty());
        EXPECT_GT(h.displaced_planted, 100);
        EXPECT_EQ(h.displaced_told, h.displaced_planted);
        EXPECT_EQ(h.displaced_wrong_way, 0);
        EXPECT_EQ(status_of(a.timing), 0);
    }
    // Seven images, the fourth 0.6 interval late: the interval is not taken from the short span.
    truth::Camera c = camera(7, 30);
    c.displacements = {{4, 0.6}};
    const Analysed a = analyse(c);
    EXPECT_NEAR(a.timing.interval_us, 1e6 / 30, 1);
    EXPECT_TRUE(a.timing.gaps.empty());
    ASSERT_EQ(a.timing.displaced.size(), 1u);
    EXPECT_EQ(a.timing.displaced[0].image, 4);
    EXPECT_NEAR(a.timing.displaced[0].offset_us, 0.6e6 / 30, 1);
}

// Most spans holding a drop: the rate is still the camera's, every drop counted.
TEST(FrameTimingTruth, MostSpansHoldingADropReadAsGaps) {
    for (const double drops : {0.55, 0.70, 0.90}) {
        for (const double jitter : {0.0, 0.05}) {
            SCOPED_TRACE("drops " + std::to_string(drops) + ", jitter " + std::to_string(jitter));
            truth::Camera c = camera(10000, 30);
            c.drop_fraction = drops;
            c.stamp_jitter = jitter;
            const Analysed a = analyse(c);
            const Held h = hold(a);
            expect_every_count_right(a, h);
            EXPECT_EQ(h.exact, int(a.generated.gaps.size()));
            EXPECT_NEAR(1e6 / a.timing.interval_us, 30, 0.03);
            EXPECT_EQ(status_of(a.timing), 1);
        }
    }
    truth::Camera steady = camera(10000, 15);
    steady.stamp_jitter = 0.10;
    const Analysed a = analyse(steady);
    EXPECT_NEAR(1e6 / a.timing.interval_us, 15, 0.015);
    EXPECT_EQ(status_of(a.timing), 0);
}

// Fast cameras: the printed differences round the same way at a steady rate; the rate comes from
// gaps, undecoded runs and the time column, and every count it fixes is right.
TEST(FrameTimingTruth, FastCamerasOnAnyClock) {
    for (const double rate : {29970.0, 33333.0, 54845.0, 95000.0, 100000.0}) {
        for (const double start : {0.0, 86400.0, 1e6, 1.7e9}) {
            SCOPED_TRACE(std::to_string(rate) + " frames a second, clock from " + std::to_string(start));
            truth::Camera c = camera(45000, rate);
            c.start_s = start;
            c.gaps = {{300, 1}, {900, 100}, {1500, 37}, {2400, 5}, {4000, 64}, {40500, 12}, {42000, 2}};
            c.undecoded = {{10000, 30000, -10}, {41000, 500, -11}};
            const Analysed a = analyse(c);
            const Held h = hold(a);
            expect_every_count_right(a, h);
            const double measured = 1e6 / a.timing.interval_us;
            const double truth = true_rate(a.generated);
            if (start == 0) {
                // From zero the time column's digits fix everything.
                EXPECT_EQ(h.exact, int(a.generated.gaps.size()));
                EXPECT_EQ(status_of(a.timing), 1);
                EXPECT_NEAR(measured, rate, rate * 1e-4);
            } else {
                EXPECT_LE(std::fabs(measured / truth - 1), std::max(a.timing.rate_spread, 1e-4));
                EXPECT_LE(a.timing.rate_spread, 5e-4);
            }
        }
    }
    truth::Camera jittery = camera(10000, 100000);
    jittery.stamp_jitter = 0.10;
    const Analysed a = analyse(jittery);
    EXPECT_EQ(status_of(a.timing), 0);
}

// Period jitter across long undecoded runs: counts there are ranges as wide as the jitter makes
// them, and a count stated as certain is right.
TEST(FrameTimingTruth, PeriodJitterAcrossUndecodedRuns) {
    for (const double jitter : {0.005, 0.02, 0.05}) {
        for (const std::int64_t run : {1000, 10000}) {
            SCOPED_TRACE("period jitter " + std::to_string(jitter) + ", run " + std::to_string(run));
            truth::Camera c = camera(run + 8000, 30);
            c.period_jitter = jitter;
            c.gaps = {{200, 3}, {run + 6000, 1}};
            c.undecoded = {{3000, run, -10}};
            c.seed = std::uint64_t(run);
            const Analysed a = analyse(c);
            const Held h = hold(a);
            expect_every_count_right(a, h);
            // Three standard deviations either way, and the rounding.
            EXPECT_LE(double(h.widest_range), 6 * jitter * std::sqrt(double(run)) + 2);
        }
    }
}

// A change of rate is one finding at the image where it happened, not a run of gaps.
TEST(FrameTimingTruth, RateChangesAreOneFinding) {
    // The last row's new rate holds for only the last three blocks of 64 spans, the fewest that tell it.
    const struct {
        double from, to;
        std::int64_t images, at;
    } changes[] = {{100, 75, 10000, 3001},
                   {100, 50, 10000, 3001},
                   {100, 95, 10000, 3001},
                   {30, 60, 10000, 3001},
                   {100, 75, 641, 450}};
    for (const auto& change : changes) {
        SCOPED_TRACE(std::to_string(change.from) + " to " + std::to_string(change.to) + " at image " +
                     std::to_string(change.at));
        truth::Camera c = camera(change.images, change.from);
        c.changes = {{change.at, change.to}};
        const Analysed a = analyse(c);
        ASSERT_EQ(a.timing.parts.size(), 2u);
        EXPECT_NEAR(double(a.timing.parts[1].first_image), double(change.at), 1);
        EXPECT_NEAR(1e6 / a.timing.parts[0].interval_us, change.from, change.from * 1e-4);
        EXPECT_NEAR(1e6 / a.timing.parts[1].interval_us, change.to, change.to * 1e-4);
        EXPECT_TRUE(a.timing.gaps.empty());
        EXPECT_TRUE(a.timing.uncertain.empty());
        EXPECT_EQ(status_of(a.timing), 1);
    }
}

// Frames lost right where the rate changes (a change small enough that either rate counts them
// alike): the span into the new part's first image is a gap like any other.
TEST(FrameTimingTruth, FramesLostRightAtAChangeOfRate) {
    const struct {
        double from, to;
        std::int64_t at, missing;
    } changes[] = {{100, 75, 3001, 1}, {200, 220, 3745, 1}, {100, 95, 3001, 2}, {30, 33, 5001, 3}};
    for (const auto& change : changes) {
        SCOPED_TRACE(std::to_string(change.from) + " to " + std::to_string(change.to) + ", " +
                     std::to_string(change.missing) + " lost");
        truth::Camera c = camera(10000, change.from);
        c.changes = {{change.at, change.to}};
        c.gaps = {{change.at, change.missing}};
        const Analysed a = analyse(c);
        ASSERT_EQ(a.timing.parts.size(), 2u);
        EXPECT_NEAR(double(a.timing.parts[1].first_image), double(change.at), 1);
        ASSERT_EQ(a.timing.gaps.size(), 1u);
        EXPECT_EQ(a.timing.gaps[0].to, change.at);
        EXPECT_EQ(a.timing.gaps[0].missing_low, change.missing);
        EXPECT_EQ(a.timing.frames_missing, change.missing);
        EXPECT_TRUE(a.timing.uncertain.empty());
    }
}

// A change of rate among undecoded images: it may have happened anywhere among them, so the frames
// across them are counted in either rate, a range, never a gap from the one guessed.
TEST(FrameTimingTruth, AChangeOfRateAmongUndecodedImages) {
    truth::Camera c = camera(12000, 2000);
    c.changes = {{6000, 1614}};
    c.undecoded = {{5700, 600, -10}};
    const Analysed a = analyse(c);
    ASSERT_EQ(a.timing.parts.size(), 2u);
    EXPECT_EQ(a.timing.parts[1].first_image, 6300);
    EXPECT_TRUE(a.timing.gaps.empty());
    EXPECT_EQ(a.timing.frames_missing, 0);
    ASSERT_EQ(a.timing.uncertain.size(), 1u);
    EXPECT_EQ(a.timing.uncertain[0].from, 5699);
    EXPECT_EQ(a.timing.uncertain[0].to, 6300);
    EXPECT_EQ(a.timing.uncertain[0].missing_low, 0);
}

// A difference that is not a number in each part of the rate: both spans unmeasured, the first
// of them the one said.
TEST(FrameTimingTruth, TheFirstUnmeasuredSpanOfAllParts) {
    truth::Camera c = camera(10000, 100);
    c.changes = {{3001, 75}};
    std::string listing = truth::generate(c).listing;
    for (const char* image : {"\n1001\t", "\n6001\t"}) {
        const std::size_t line = listing.find(image) + 1;
        const std::size_t difference = listing.rfind('\t', listing.find('\n', line)) + 1;
        listing.replace(difference, listing.find('\n', line) - difference, "nan");
    }
    const Frame_Timing t = analyse_listing(listing);
    ASSERT_EQ(t.parts.size(), 2u);
    EXPECT_EQ(t.unmeasured, 2);
    EXPECT_EQ(t.first_unmeasured.from, 1000);
    EXPECT_EQ(t.first_unmeasured.to, 1002);
}

// The rate set on the camera decides which multiple is one frame, and the clock's offset from it
// is measured; a listing that does not fit it is said.
TEST(FrameTimingTruth, TheSetRate) {
    // Every other frame lost from the first image on.
    const Analysed halved = analyse(camera(1000, 15), 30);
    EXPECT_EQ(halved.timing.gaps.size(), 999u);
    EXPECT_EQ(halved.timing.frames_missing, 999);
    EXPECT_NEAR(1e6 / halved.timing.interval_us, 30, 0.003);

    // A clock 100 ppm fast, three gaps: those three, counted on the measured interval.
    truth::Camera fast = camera(100000, 100.01);
    fast.gaps = {{1000, 1}, {50000, 3}, {90000, 2}};
    const Analysed a = analyse(fast, 100);
    const Held h = hold(a);
    expect_every_count_right(a, h);
    EXPECT_EQ(h.exact, 3);
    EXPECT_EQ(a.timing.gaps.size(), 3u);
    EXPECT_TRUE(a.timing.fits_set_rate);
    EXPECT_NEAR((1e6 / a.timing.interval_us / 100 - 1) * 1e6, 100, 2);

    const Analysed wrong = analyse(camera(1000, 100), 30);
    EXPECT_FALSE(wrong.timing.fits_set_rate);
    EXPECT_NEAR(wrong.timing.own_rate_fps, 100, 0.01);
    EXPECT_EQ(status_of(wrong.timing), 2);
}

}  // namespace

namespace {

// A listing of stamps as quendrel prints them.
std::string listing_of_stamps(const std::vector<double>& stamps) {
    std::string text = "16 bits " + std::to_string(stamps.size()) + " images\nreading x.his.\n";
    double previous = 0;
    char line[96];
    for (std::size_t i = 0; i < stamps.size(); ++i) {
        std::snprintf(line, sizeof line, "%zu\t%g\t%f\n", i + 1, stamps[i], stamps[i] - previous);
        text += line;
        previous = stamps[i];
    }
    return text + "something wrong -- return value is -1";
}

// How acquisitions go wrong on the PC's side: what each must read as.
TEST(FrameTimingTruth, HostStallsTicksDriftAndRepeatedStamps) {
    const double period = 1.0 / 30;
    // Stalls of three periods every 500 frames, the queued frames taken 0.6 ms apart: late stamps.
    std::vector<double> stalled;
    for (int k = 0; k < 10000; ++k) {
        const int in_stall = k % 500 - 100;
        const double on_time = 1 + k * period + 0.0003 * ((k * 7919) % 11 - 5) / 5;
        stalled.push_back(in_stall >= 0 && in_stall < 3 ? 1 + (k - in_stall + 3) * period - 0.004 + 0.0006 * in_stall
                                                        : on_time);
    }
    Frame_Timing t = analyse_listing(listing_of_stamps(stalled));
    EXPECT_TRUE(t.gaps.empty());
    EXPECT_TRUE(t.uncertain.empty());
    EXPECT_EQ(t.displaced.size(), 60u);
    EXPECT_EQ(status_of(t), 0);

    // The same with frames lost in each burst (a buffer of two): one gap around each burst.
    std::vector<double> lost;
    int frame = 0;
    for (int k = 0; k < 10000; ++k, ++frame) {
        const int in_stall = k % 500 - 100;
        if (in_stall == 2) ++frame;  // the third queued frame did not fit
        lost.push_back(in_stall >= 0 && in_stall < 2 ? 1 + (frame - in_stall + 3) * period - 0.004 + 0.0006 * in_stall
                                                     : 1 + frame * period + 0.0003 * ((k * 7919) % 11 - 5) / 5);
    }
    t = analyse_listing(listing_of_stamps(lost));
    EXPECT_EQ(t.gaps.size(), 20u);
    EXPECT_EQ(t.frames_missing, 20);
    EXPECT_TRUE(t.uncertain.empty());
    for (const Span& gap : t.gaps) EXPECT_LE(gap.from % 500, 100) << gap.from << " to " << gap.to;

    // Stamps on a millisecond tick: the rate of the frames, not of the tick.
    for (const double rate : {30.0, 59.94, 120.0}) {
        std::vector<double> ticked;
        for (int k = 0; k < 20000; ++k) ticked.push_back(std::floor((1000 + k / rate) * 1000) / 1000);
        t = analyse_listing(listing_of_stamps(ticked));
        EXPECT_NEAR(1e6 / t.interval_us, rate, rate * 1e-5) << rate;
        EXPECT_EQ(t.rate_spread, 0) << rate;
        EXPECT_EQ(status_of(t), 0) << rate;
    }

    // A period drifting by 300 ppm across 100,000 frames with 2 % jitter: no finding.
    std::vector<double> drifting;
    double at = 0;
    for (int k = 0; k < 100000; ++k) {
        drifting.push_back(at + 0.0002 * ((k * 7919) % 11 - 5) / 5);
        at += 0.01 * (1 + 300e-6 * k / 100000);
    }
    t = analyse_listing(listing_of_stamps(drifting));
    EXPECT_TRUE(t.gaps.empty());
    EXPECT_TRUE(t.uncertain.empty());
    EXPECT_TRUE(t.displaced.empty());

    // A stamp not updated: one repeated stamp, no step back, no count changed.
    std::vector<double> repeated;
    for (int k = 0; k < 2000; ++k) repeated.push_back(5 + k * period + 0.0002 * ((k * 7919) % 11 - 5) / 5);
    repeated[700] = repeated[699];
    t = analyse_listing(listing_of_stamps(repeated));
    EXPECT_EQ(t.repeated, std::vector<std::int64_t>{701});
    EXPECT_TRUE(t.steps_back.empty());
    EXPECT_TRUE(t.gaps.empty());

    // Stamps that never advance: no interval, and no line per image.
    t = analyse_listing(listing_of_stamps(std::vector<double>(50, 5.0)));
    EXPECT_NE(t.why_no_interval, nullptr);
    EXPECT_TRUE(t.steps_back.empty());
    EXPECT_TRUE(t.repeated.empty());
}

}  // namespace
