// The acquisition simulator on its own: each cause makes the stamps it says, the truth agrees
// with the listing, and the same parameters give the same bytes on every build.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition_simulator.h"

namespace {

using acquisition::Acquisition;
using acquisition::Image_Truth;
using acquisition::Parameters;

Parameters steady(std::int64_t images, double rate) {
    Parameters p;
    p.images = images;
    p.rate_fps = rate;
    return p;
}

TEST(AcquisitionSimulator, TinyListingByteForByte) {
    Parameters p = steady(6, 10);
    p.start_s = 1;
    p.stale_images = {3};
    p.twice_images = {5};
    p.undecoded = {{6, 1, -11}};
    const Acquisition a = acquisition::simulate(p);
    EXPECT_EQ(a.listing,
              "16 bits 6 images\nreading run.his.\n1\t1\t1.000000\n2\t1.1\t0.100000\n3\t1.1\t0.000000\n"
              "4\t1.3\t0.200000\n5\t1.3\t0.000000\ncan not write1 temp.dat\n6\t-11\t-12.300000\n"
              "something wrong -- return value is -1");
    const struct {
        std::int64_t frame;
        bool repeated, decoded;
        double offset;
    } expected[] = {{0, false, true, 0}, {1, false, true, 0}, {2, true, true, -1},
                    {3, false, true, 0}, {3, true, true, 0},  {4, false, false, 0}};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        EXPECT_EQ(a.images[i].frame, expected[i].frame);
        EXPECT_EQ(a.images[i].repeated, expected[i].repeated);
        EXPECT_EQ(a.images[i].decoded, expected[i].decoded);
        EXPECT_NEAR(a.images[i].offset, expected[i].offset, 1e-9);
        EXPECT_EQ(a.images[i].lost_before, 0);
    }
    EXPECT_NEAR(a.true_rate_fps, 10, 1e-9);
}

// A PC stopped for ten periods after image 10, with room for four frames: those four drained
// 0.6 ms apart, late by what they waited, then six lost, then on time. Where the camera stamps,
// the same frames are lost and every stamp keeps its place.
TEST(AcquisitionSimulator, AStallDrainsItsBufferAndLosesTheRest) {
    for (const acquisition::Stamper stamper : {acquisition::pc_stamps, acquisition::camera_stamps}) {
        SCOPED_TRACE(stamper == acquisition::pc_stamps ? "PC stamps" : "camera stamps");
        Parameters p = steady(30, 30);
        p.stamper = stamper;
        p.latency_s = 0.002;
        p.stalls = {{10, 10}};
        p.buffer = 4;
        p.drain_ms = 0.6;
        const Acquisition a = acquisition::simulate(p);
        const std::vector<Image_Truth>& images = a.images;
        const bool pc = stamper == acquisition::pc_stamps;
        for (std::size_t i = 0; i < images.size(); ++i) {
            SCOPED_TRACE("image " + std::to_string(i + 1));
            const bool in_burst = i >= 10 && i <= 13;
            EXPECT_EQ(images[i].drained, pc && in_burst);
            EXPECT_EQ(images[i].lost_before, i == 14 ? 6 : 0);
            EXPECT_EQ(images[i].frame, std::int64_t(i) + (i >= 14 ? 6 : 0));
            if (!pc || !in_burst) {
                EXPECT_NEAR(images[i].offset, 0, 1e-9);
                continue;
            }
            // The first waited 9.25 periods (the PC stopped a quarter period after image 10).
            EXPECT_NEAR(images[i].offset, 9.25 - double(i - 10) + double(i - 10) * 0.0006 * 30, 1e-9);
            if (i > 10) {
                EXPECT_NEAR(images[i].value - images[i - 1].value, 0.0006, 1e-12);
            }
        }
    }
}

TEST(AcquisitionSimulator, StampsOnATickAreWholeMillisecondsNearTheirPlaces) {
    for (const acquisition::Tick tick : {acquisition::tick_floor, acquisition::tick_round}) {
        Parameters p = steady(3000, 29.97);
        p.start_s = 1e6 + 0.3;
        p.tick = tick;
        const Acquisition a = acquisition::simulate(p);
        double least = 1, most = -1;
        for (const Image_Truth& image : a.images) {
            const double ms = image.value * 1000;
            ASSERT_NEAR(ms, std::round(ms), 1e-3) << image.value;
            least = std::min(least, image.offset_us);
            most = std::max(most, image.offset_us);
        }
        // Half a millisecond either way of the place (a floor's stamps are half a tick early on
        // average), and the doubles' own error at a clock of a million seconds.
        EXPECT_GT(least, -500.01);
        EXPECT_LT(most, 500.01);
        EXPECT_LT(least, -450);
        EXPECT_GT(most, 450);
    }
}

// A PC stamps no frame before it was made; a camera's error goes both ways.
TEST(AcquisitionSimulator, APcNeverStampsBeforeTheFrame) {
    for (const acquisition::Stamper stamper : {acquisition::pc_stamps, acquisition::camera_stamps}) {
        Parameters p = steady(5000, 100);
        p.stamper = stamper;
        p.latency_s = 0.001;
        p.stamp_jitter = 0.05;
        const Acquisition a = acquisition::simulate(p);
        // The place is the capture, the least latency and the latency's mean beyond it.
        const double mean_us = stamper == acquisition::pc_stamps ? 0.7979 * 0.05 * 1e4 : 0;
        double least = 1e9;
        for (const Image_Truth& image : a.images) least = std::min(least, image.offset_us + mean_us);
        if (stamper == acquisition::pc_stamps) {
            EXPECT_GE(least, -1e-6);
            EXPECT_LT(least, 5);
        } else {
            EXPECT_LT(least, -150);
        }
    }
}

// With no steady clock each span is one work time from where the last ended, two where a frame
// was lost, and every stamp is its own place.
TEST(AcquisitionSimulator, NoSteadyClockSpansStartWhereTheLastEnded) {
    Parameters p = steady(20000, 50);
    p.stamper = acquisition::no_steady_clock;
    p.stamp_jitter = 0.03;
    p.drop_fraction = 0.01;
    const Acquisition a = acquisition::simulate(p);
    double sum = 0, squares = 0;
    int singles = 0, doubles = 0;
    for (std::size_t i = 1; i < a.images.size(); ++i) {
        EXPECT_EQ(a.images[i].offset, 0);
        const double works = (a.images[i].value - a.images[i - 1].value) * 50;
        const std::int64_t lost = a.images[i].lost_before;
        EXPECT_NEAR(works, double(lost + 1), 0.2 * double(lost + 1)) << "image " << i + 1;
        if (lost == 0) {
            ++singles;
            sum += works;
            squares += works * works;
        }
        if (lost == 1) ++doubles;
    }
    const double mean = sum / singles;
    EXPECT_NEAR(mean, 1, 0.002);
    EXPECT_NEAR(std::sqrt(squares / singles - mean * mean), 0.03, 0.003);
    EXPECT_NEAR(doubles, 200, 60);
}

// A drift stretches the period along the file; a slew stretches the stamped spans over its images.
TEST(AcquisitionSimulator, DriftAndSlewStretchThePeriod) {
    Parameters p = steady(10001, 100);
    p.drift_ppm = 1000;
    p.slew_first = 4001;
    p.slew_length = 1000;
    p.slew_ppm = -500;
    const Acquisition a = acquisition::simulate(p);
    // How much longer than 10 ms the span to an image is, and how much longer it should be.
    const auto longer = [&](std::size_t ordinal) {
        return (a.images[ordinal - 1].value - a.images[ordinal - 2].value) * 100 - 1;
    };
    const auto drifted = [](std::size_t ordinal, double slew) {
        return (1 + 1000e-6 * double(ordinal - 1) / 10000) * (1 + slew) - 1;
    };
    for (const std::size_t ordinal : {2, 4000, 5002, 10001}) EXPECT_NEAR(longer(ordinal), drifted(ordinal, 0), 1e-9);
    for (const std::size_t ordinal : {4001, 4500, 5000}) {
        EXPECT_NEAR(longer(ordinal), drifted(ordinal, -500e-6), 1e-9);
    }
    EXPECT_NEAR(longer(10001), 1000e-6, 1e-9);
    for (const Image_Truth& image : a.images) EXPECT_NEAR(image.offset_us, 0, 0.01);
}

// On drawn parameters: the truth and the listing tell the same story image by image.
TEST(AcquisitionSimulator, TheTruthAgreesWithTheListing) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const Parameters p = acquisition::draw_parameters(seed, 500, 3000);
        SCOPED_TRACE(acquisition::describe(p));
        const Acquisition a = acquisition::simulate(p);
        ASSERT_EQ(std::int64_t(a.images.size()), p.images);
        const std::string tail = "\n" + std::to_string(p.images) + "\t";
        EXPECT_NE(a.listing.find(tail), std::string::npos);
        EXPECT_EQ(a.listing.compare(a.listing.size() - std::strlen(truth::complete_end), std::string::npos,
                                    truth::complete_end),
                  0);
        const Image_Truth* before = nullptr;  // the image before, when decoded
        bool first = true;
        for (std::size_t i = 0; i < a.images.size(); ++i) {
            const Image_Truth& image = a.images[i];
            SCOPED_TRACE("image " + std::to_string(i + 1));
            if (!image.decoded) {
                EXPECT_TRUE(image.value == -10 || image.value == -11 || image.value == -1);
                EXPECT_FALSE(image.repeated);
            } else if (first) {
                EXPECT_EQ(image.frame, 0);
                first = false;
            }
            if (i > 0) {
                const std::int64_t step = image.frame - a.images[i - 1].frame;
                EXPECT_TRUE(step == image.lost_before + 1 || (step == 0 && image.lost_before == 0));
            }
            EXPECT_TRUE(!image.drained || p.stamper == acquisition::pc_stamps);
            if (image.decoded && before != nullptr) {
                if (image.repeated) {
                    EXPECT_EQ(image.value, before->value);
                } else if (p.tick != acquisition::no_tick) {
                    EXPECT_GE(image.value, before->value);  // a drain on a tick
                } else {
                    EXPECT_GT(image.value, before->value);
                }
            }
            before = image.decoded ? &image : nullptr;
        }
    }
}

// The listing's bytes, pinned: a build whose arithmetic or random numbers differ fails here.
TEST(AcquisitionSimulator, SameListingOnEveryBuild) {
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a over the listings' bytes
    for (const std::uint64_t seed : {5u, 6u, 19u, 32u, 46u}) {
        for (const char c : acquisition::simulate(acquisition::draw_parameters(seed, 2000, 4000)).listing)
            hash = (hash ^ std::uint8_t(c)) * 1099511628211u;
    }
    EXPECT_EQ(hash, 4529621876054521469u);
}

}  // namespace
