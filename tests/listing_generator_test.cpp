/*
 * Checks the listing generator against hand-worked truth: exact listings for tiny cameras, gaps
 * found across undecoded images, random drops that match the spans of the printed values, a rate
 * change, the spread of the jitter, the rules on random displacements, and a pinned hash of every
 * value. Each test builds a Camera, mostly from quiet_camera, calls truth::generate once and
 * checks the listing, images or gaps it returns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "listing_generator.h"

namespace {

// Leaves every noise, drop and displacement field at its default, so stamps fall exactly on their
// frames' places.
truth::Camera quiet_camera(std::int64_t images, double rate_fps, double start_s) {
    truth::Camera camera;
    camera.images = images;
    camera.rate_fps = rate_fps;
    camera.start_s = start_s;
    return camera;
}

// Where the image's frame is, with no noise: the stamp a still camera gives it.
double place(const truth::Camera& camera, const truth::Image_Truth& image) {
    return camera.start_s + double(image.frame) / camera.rate_fps;
}

TEST(ListingGenerator, TinyListingsByteForByte) {
    // At 4 fps from 10, image 2 prints -11 with difference -11 - 10 = -21, and image 3 at frame 2
    // prints 10 + 2/4 = 10.5 with difference 21.5 from -11.
    truth::Camera write_fails = quiet_camera(3, 4, 10);
    write_fails.undecoded = {{2, 1, -11}};

    // The summary's count as stated, no end line, a first image that failed and two frames lost.
    truth::Camera odd_ends = quiet_camera(3, 10, 0.5);
    odd_ends.undecoded = {{1, 1, -1}};
    odd_ends.gaps = {{3, 2}};
    odd_ends.stated_images = 9;
    odd_ends.end_line = false;

    truth::Camera open_fails = quiet_camera(3, 25, 0);
    // A run of five from image 3 is clipped to image 3 alone.
    open_fails.undecoded = {{3, 5, -10}};

    const struct {
        truth::Camera camera;
        std::string listing;
    } cases[] = {
        {write_fails,
         "16 bits 3 images\nreading run.his.\n1\t10\t10.000000\ncan not write1 temp.dat\n2\t-11\t-21.000000\n"
         "3\t10.5\t21.500000\nsomething wrong -- return value is -1"},
        {odd_ends,
         "16 bits 9 images\nreading run.his.\ncannot read\n1\t-1\t-1.000000\n2\t0.6\t1.600000\n3\t0.9\t0.300000\n"},
        {open_fails,
         "16 bits 3 images\nreading run.his.\n1\t0\t0.000000\n2\t0.04\t0.040000\ncan not open temp.dat\n"
         "3\t-10\t-10.040000\nsomething wrong -- return value is -1"},
    };
    for (const auto& c : cases) EXPECT_EQ(truth::generate(c.camera).listing, c.listing);
}

TEST(ListingGenerator, GapsCountFramesAcrossUndecodedImages) {
    truth::Camera camera = quiet_camera(10, 20, 3);
    camera.undecoded = {{4, 3, -10}};        // 4, 5 and 6
    camera.gaps = {{3, 3}, {5, 2}, {8, 1}};  // the one before 5 lies between decoded 3 and 7
    const truth::Generated generated = truth::generate(camera);

    ASSERT_EQ(generated.gaps.size(), 3u);
    // The decoded images are 1, 2, 3, 7, 8, 9 and 10, so the gap planted before undecoded 5 shows
    // between 3 and 7; 3 + 2 + 1 = 6 frames are lost, which puts image 10 at frame 15.
    const std::int64_t expected[][3] = {{2, 3, 3}, {3, 7, 2}, {7, 8, 1}};
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(generated.gaps[k].from, expected[k][0]);
        EXPECT_EQ(generated.gaps[k].to, expected[k][1]);
        EXPECT_EQ(generated.gaps[k].missing, expected[k][2]);
    }
    EXPECT_EQ(generated.frames_missing, 6);
    EXPECT_EQ(generated.images.back().frame, 9 + 6);
    for (const truth::Image_Truth& image : generated.images) {
        if (image.decoded) {
            EXPECT_NEAR(image.value, place(camera, image), 1e-12);
        }
    }
}

// Random drops with undecoded runs: the gaps the truth lists are exactly what the printed values'
// spans say, and the drops are of every size from 1 to most_dropped.
TEST(ListingGenerator, RandomDropsAgreeWithTheValues) {
    truth::Camera camera = quiet_camera(5000, 30, 100);
    camera.drop_fraction = 0.2;
    camera.most_dropped = 3;
    camera.undecoded = {{10, 4, -1}, {2000, 1, -11}, {4000, 30, -10}};
    const truth::Generated generated = truth::generate(camera);

    std::int64_t missing = 0, last = 0;
    std::set<std::int64_t> sizes;
    std::size_t next_gap = 0;
    for (std::int64_t ordinal = 1; ordinal <= camera.images; ++ordinal) {
        const truth::Image_Truth& image = generated.images[std::size_t(ordinal - 1)];
        if (!image.decoded) continue;
        if (last != 0) {
            // With no jitter the span in intervals is a whole number, so rounding it and
            // subtracting the ordinal step gives the lost frames exactly.
            const double span = (image.value - generated.images[std::size_t(last - 1)].value) * camera.rate_fps;
            const auto lost = std::int64_t(std::llround(span)) - (ordinal - last);
            if (lost > 0) {
                ASSERT_LT(next_gap, generated.gaps.size());
                EXPECT_EQ(generated.gaps[next_gap].from, last);
                EXPECT_EQ(generated.gaps[next_gap].to, ordinal);
                EXPECT_EQ(generated.gaps[next_gap].missing, lost);
                ++next_gap;
                missing += lost;
                // Only spans between adjacent images give a single drop's size; a span over
                // undecoded images may merge several drops.
                if (ordinal - last == 1) sizes.insert(lost);
            }
        }
        last = ordinal;
    }
    EXPECT_EQ(next_gap, generated.gaps.size());
    EXPECT_EQ(generated.frames_missing, missing);
    EXPECT_EQ(sizes, (std::set<std::int64_t>{1, 2, 3}));
    // About one image in five gets a drop; drops merged over undecoded images barely move the
    // ratio.
    EXPECT_NEAR(double(generated.gaps.size()) / double(camera.images), 0.2, 0.03);
}

// Frames lost just before the change are still the old part's; the span to the change's image
// ends with one new interval.
TEST(ListingGenerator, RateChangeMovesTheSpansAfterIt) {
    truth::Camera camera = quiet_camera(10, 10, 0);
    camera.changes = {{6, 20}};
    camera.gaps = {{6, 2}};
    const truth::Generated generated = truth::generate(camera);

    EXPECT_EQ(generated.change_images, (std::vector<std::int64_t>{6}));
    for (std::size_t i = 1; i < generated.images.size(); ++i) {
        const double span = generated.images[i].value - generated.images[i - 1].value;
        // Spans ending at images 2 to 5 are 0.1; image 6's span is two lost frames at the old 0.1
        // plus one new 0.05, 0.25; later spans are 0.05.
        const double expected = i < 5 ? 0.1 : i == 5 ? 2 * 0.1 + 0.05 : 0.05;
        EXPECT_NEAR(span, expected, 1e-12) << "image " << i + 1;
    }
}

// A stamp's own error shows twice in a span, a period's once.
TEST(ListingGenerator, JitterHasTheStandardDeviationAskedFor) {
    const struct { double stamp_jitter, period_jitter; } cases[] = {{0.1, 0}, {0, 0.05}, {0.05, 0.05}};
    for (const auto& c : cases) {
        truth::Camera camera = quiet_camera(20000, 100, 5);
        camera.stamp_jitter = c.stamp_jitter;
        camera.period_jitter = c.period_jitter;
        camera.seed = 7;
        const truth::Generated generated = truth::generate(camera);

        double sum = 0, squares = 0;
        const auto n = double(generated.images.size() - 1);
        for (std::size_t i = 1; i < generated.images.size(); ++i) {
            const double intervals = (generated.images[i].value - generated.images[i - 1].value) * camera.rate_fps;
            sum += intervals;
            squares += intervals * intervals;
        }
        const double mean = sum / n;
        const double deviation = std::sqrt(squares / n - mean * mean);
        // A span holds two independent stamp errors and one period error, so its variance in
        // intervals is 2 s² + p²; for 0.05 and 0.05 that is about 0.087.
        const double asked = std::sqrt(2 * c.stamp_jitter * c.stamp_jitter + c.period_jitter * c.period_jitter);
        EXPECT_NEAR(mean, 1.0, 0.01) << c.stamp_jitter << " " << c.period_jitter;
        EXPECT_NEAR(deviation, asked, 0.1 * asked) << c.stamp_jitter << " " << c.period_jitter;
    }
}

TEST(ListingGenerator, RandomDisplacementsKeepClearOfEndsAndEachOther) {
    truth::Camera camera = quiet_camera(3000, 50, 1);
    camera.displaced_fraction = 0.4;
    camera.displaced_min = 0.3;
    camera.displaced_max = 0.6;
    camera.undecoded = {{100, 5, -10}};
    camera.displacements = {{50, -0.25}};
    const truth::Generated generated = truth::generate(camera);
    const std::vector<truth::Image_Truth>& images = generated.images;

    // Index 49 is image 50, which carries the planted displacement; the loop skips it when
    // checking the random rules.
    EXPECT_EQ(images[49].displaced, -0.25);
    EXPECT_EQ(images.front().displaced, 0);
    EXPECT_EQ(images.back().displaced, 0);
    int late = 0, early = 0;
    for (std::size_t i = 1; i + 1 < images.size(); ++i) {
        const double d = images[i].displaced;
        if (images[i].decoded) {
            // With no jitter a decoded stamp is its place plus d intervals of 1/50 s.
            EXPECT_NEAR(images[i].value, place(camera, images[i]) + d / camera.rate_fps, 1e-9) << "image " << i + 1;
        }
        if (d == 0 || i == 49) continue;
        EXPECT_TRUE(images[i - 1].decoded && images[i].decoded && images[i + 1].decoded) << "image " << i + 1;
        EXPECT_TRUE(images[i - 1].displaced == 0 && images[i + 1].displaced == 0) << "image " << i + 1;
        EXPECT_GE(std::fabs(d), 0.3);
        EXPECT_LE(std::fabs(d), 0.6);
        (d > 0 ? late : early)++;
    }
    // At a 0.4 chance over about 3,000 images, even after the rules refuse many, each side is
    // expected to pass 300.
    EXPECT_GT(late, 300);
    EXPECT_GT(early, 300);
}

// The values' bits, pinned: a build whose arithmetic or random numbers differ fails here.
TEST(ListingGenerator, SameDoublesOnEveryBuild) {
    // Uses every kind of noise, drops, displacements and a rate change, so a difference in any
    // draw's order or in any rounding changes some value's bits.
    truth::Camera camera = quiet_camera(1000, 29.97, 12.5);
    camera.stamp_jitter = 0.05;
    camera.period_jitter = 0.01;
    camera.drop_fraction = 0.02;
    camera.most_dropped = 4;
    camera.displaced_fraction = 0.01;
    camera.changes = {{600, 59.94}};
    camera.seed = 12345;
    const truth::Generated generated = truth::generate(camera);

    std::uint64_t hash = 14695981039346656037u;  // FNV-1a over every value's bits and frame
    for (const truth::Image_Truth& image : generated.images) {
        std::uint64_t bits;
        std::memcpy(&bits, &image.value, sizeof bits);
        // Each 64-bit word is folded in byte by byte, lowest byte first, the value's bits before
        // the frame.
        for (std::uint64_t word : {bits, std::uint64_t(image.frame)}) {
            for (int k = 0; k < 8; ++k) hash = (hash ^ ((word >> (8 * k)) & 0xFF)) * 1099511628211u;
        }
    }
    EXPECT_EQ(hash, 15798296909185179274u);
}

}  // namespace
