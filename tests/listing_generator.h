// Listings of quendrel's as it prints them for a camera whose timing is known, and the truth
// about every image: its frame number, whether its time stamp was decoded, how far its stamp was
// put off its place. The report's answers are checked against this truth, not against its own
// rules. The same camera and seed give the same listing on every build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace truth {

// From the frame of this image on, the camera runs at another rate.
struct Rate_Change {
    std::int64_t at_image = 0;  // ordinal, from 1
    double rate_fps = 0;
};

// Images whose time stamp the scratch file failed to decode: quendrel prints its message before
// each line and the failure value in place of the time.
struct Undecoded_Run {
    std::int64_t first_image = 0;  // ordinal, from 1
    std::int64_t length = 0;
    int failure = -10;  // -10 ("can not open temp.dat"), -11 ("can not write1 temp.dat") or -1 ("cannot read")
};

// Frames lost just before an image.
struct Planted_Gap {
    std::int64_t before_image = 0;  // ordinal, from 2
    std::int64_t missing = 1;
};

// An image whose stamp is put off its place, with its neighbours on theirs.
struct Planted_Displacement {
    std::int64_t image = 0;  // ordinal
    double intervals = 0;    // how far, in intervals of its part: positive late, negative early
};

struct Camera {
    std::int64_t images = 1000;
    double rate_fps = 30;  // the rate the clock measures (what the report should find)
    double start_s = 0;    // the clock's reading at the first frame
    // Noise, in intervals of the current part: each stamp's own error around its frame's place
    // (standard deviation), and each period's error (standard deviation), whose sum over many
    // frames moves the places themselves.
    double stamp_jitter = 0;
    double period_jitter = 0;
    // Random drops: the chance that frames are lost before an image, and then how many (1 to
    // most_dropped, evenly).
    double drop_fraction = 0;
    std::int64_t most_dropped = 1;
    // Random displaced stamps: the chance for an image (never the first or the last, never two
    // in a row, never on or beside an undecoded image or a planted displacement), and how far, in
    // intervals, evenly between the two, late or early at even odds.
    double displaced_fraction = 0;
    double displaced_min = 0.2, displaced_max = 0.8;
    std::vector<Planted_Gap> gaps;
    std::vector<Planted_Displacement> displacements;
    std::vector<Undecoded_Run> undecoded;
    std::vector<Rate_Change> changes;
    std::int64_t stated_images = -1;  // the summary's count; -1 for `images`
    bool end_line = true;             // "something wrong -- return value is -1" at the end
    std::uint64_t seed = 1;
};

struct Image_Truth {
    std::int64_t frame = 0;  // the frame it was taken at, counted from 0 for image 1
    bool decoded = true;
    double displaced = 0;  // intervals its stamp was put off its place (0 when it was not)
    double value = 0;      // what quendrel printed as its time
};

// Frames lost between two consecutive decoded images (undecoded images between them or not).
struct Truth_Gap {
    std::int64_t from = 0, to = 0;  // ordinals
    std::int64_t missing = 0;
};

struct Generated {
    std::string listing;  // as quendrel writes it, standard error's lines left out
    std::vector<Image_Truth> images;
    std::vector<Truth_Gap> gaps;  // in image order
    std::int64_t frames_missing = 0;
    std::vector<std::int64_t> change_images;  // where each rate change took effect
};

Generated generate(const Camera& camera);

// The pieces other generators share, so that every listing is printed and drawn alike.

// splitmix64, and doubles made from its bits with + - * / only: the C library's distributions and
// its log, cos and sqrt differ between systems, and the listing must not.
struct Random {
    std::uint64_t state = 0;
};
std::uint64_t next_bits(Random* random);
double uniform(Random* random);  // in [0, 1)
double normal(Random* random);   // mean 0, standard deviation 1, tails cut at 6
// One stream per purpose, so that turning one kind of noise up leaves the others as they were.
Random stream(std::uint64_t seed, std::uint64_t purpose);

// quendrel's lines: the summary and "reading" lines, one image's line (after its scratch file's
// message when its value is a failure), and the end of a complete file.
void append_head(std::string* listing, std::int64_t stated_images, const std::string& name);
void append_image(std::string* listing, std::int64_t ordinal, double value, double previous_value, bool decoded);
constexpr const char* complete_end = "something wrong -- return value is -1";

}  // namespace truth
