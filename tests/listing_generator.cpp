/*
 * Builds a quendrel listing for a simulated camera, together with the truth about each image.
 * generate first lays out a Plan of per-image periods, failure values, planted gaps and
 * displacements. It then walks the images once, advancing a clock place and a frame counter with
 * draws from seeded random streams, and stores each image's frame, decoded flag and printed value.
 * write_listing prints the lines from those stored values, and find_gaps derives the gaps from
 * their frame numbers, so generate must fill the images before calling either.
 */
#include "listing_generator.h"

#include <algorithm>

#include "output/printf_numbers.h"

namespace truth {

namespace {

std::uint64_t mixed(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

// Maps the failure value stored as an undecoded image's value to the scratch file's message; any
// value but -11 and -1, such as -10, gives the open message.
const char* failure_message(double failure) {
    if (failure == -11.0) return "can not write1 temp.dat\n";
    if (failure == -1.0) return "cannot read\n";
    return "can not open temp.dat\n";
}

// What the camera was told, laid out per image (index = ordinal - 1).
struct Plan {
    std::vector<double> period;         // of the image's part
    std::vector<double> failure;        // 0 for a decoded image
    std::vector<std::int64_t> missing;  // planted frames lost before the image
    std::vector<double> displaced;      // planted displacement, in intervals
};

// Changes must arrive sorted by at_image, since each one overwrites the period from its image to
// the end; an at_image below 1 counts as 1. Undecoded runs are clipped to ordinals 1..n, so a run
// of 5 from image 3 of 3 marks only image 3. Gaps before image 1 or past n are dropped and gaps on
// one image add up; of two displacements on one image, the later wins.
Plan plan_for(const Camera& camera, std::int64_t n, const std::vector<Rate_Change>& changes) {
    const auto size = std::size_t(n);
    Plan plan{std::vector<double>(size, 1.0 / camera.rate_fps), std::vector<double>(size, 0.0),
              std::vector<std::int64_t>(size, 0), std::vector<double>(size, 0.0)};
    for (const Rate_Change& change : changes) {
        for (std::int64_t i = std::max<std::int64_t>(change.at_image, 1) - 1; i < n; ++i)
            plan.period[std::size_t(i)] = 1.0 / change.rate_fps;
    }
    for (const Undecoded_Run& run : camera.undecoded) {
        const std::int64_t first = std::max<std::int64_t>(run.first_image, 1);
        const std::int64_t end = std::min(run.first_image + run.length, n + 1);
        for (std::int64_t ordinal = first; ordinal < end; ++ordinal)
            plan.failure[std::size_t(ordinal - 1)] = double(run.failure);
    }
    for (const Planted_Gap& gap : camera.gaps) {
        if (gap.before_image >= 2 && gap.before_image <= n)
            plan.missing[std::size_t(gap.before_image - 1)] += gap.missing;
    }
    for (const Planted_Displacement& d : camera.displacements) {
        if (d.image >= 1 && d.image <= n) plan.displaced[std::size_t(d.image - 1)] = d.intervals;
    }
    return plan;
}

// A random displacement stays clear of the ends, of undecoded images and of other displaced ones,
// so that both spans beside it are single intervals to neighbours on their places.
bool may_displace(const Plan& plan, const std::vector<Image_Truth>& images, std::size_t i) {
    const std::size_t n = plan.period.size();
    if (i == 0 || i + 1 >= n) return false;
    // images[i - 1].displaced is already final because images are filled in order, while for i + 1
    // only the planted value is known yet.
    if (plan.displaced[i] != 0 || plan.displaced[i + 1] != 0 || images[i - 1].displaced != 0) return false;
    return plan.failure[i - 1] == 0 && plan.failure[i] == 0 && plan.failure[i + 1] == 0;
}

void write_listing(const Camera& camera, Generated* out) {
    std::string& listing = out->listing;
    const auto n = std::int64_t(out->images.size());
    listing.reserve(out->images.size() * 32 + 64);
    // A negative stated_images prints the real count n.
    append_head(&listing, camera.stated_images < 0 ? n : camera.stated_images, "run.his");
    // previous starts at 0, so the first line's difference equals its value, and a failure value
    // becomes the previous for the next line: -11 then 10.5 prints 21.500000.
    double previous = 0.0;
    for (std::int64_t ordinal = 1; ordinal <= n; ++ordinal) {
        const Image_Truth& image = out->images[std::size_t(ordinal - 1)];
        append_image(&listing, ordinal, image.value, previous, image.decoded);
        previous = image.value;
    }
    if (camera.end_line) listing += complete_end;
}

// Works from frame numbers, not values, so a gap across undecoded images still counts: with
// decoded 3 at frame 5 and decoded 7 at frame 11, 11 - 5 - (7 - 3) = 2 frames lost.
void find_gaps(Generated* out) {
    const auto n = std::int64_t(out->images.size());
    std::int64_t last = 0;  // the last decoded ordinal so far, 0 for none
    for (std::int64_t ordinal = 1; ordinal <= n; ++ordinal) {
        const Image_Truth& image = out->images[std::size_t(ordinal - 1)];
        if (!image.decoded) continue;
        if (last != 0) {
            const std::int64_t missing = image.frame - out->images[std::size_t(last - 1)].frame - (ordinal - last);
            if (missing > 0) {
                out->gaps.push_back(Truth_Gap{last, ordinal, missing});
                out->frames_missing += missing;
            }
        }
        last = ordinal;
    }
}

}  // namespace

// The state only ever grows by a fixed step and the output is mixed from it, so each stream's
// sequence depends on its starting state alone.
std::uint64_t next_bits(Random* random) {
    random->state += 0x9E3779B97F4A7C15u;
    return mixed(random->state);
}

// From the top 53 bits.
double uniform(Random* random) { return double(next_bits(random) >> 11) * 0x1.0p-53; }

// Twelve uniforms less six.
double normal(Random* random) {
    double sum = 0;
    for (int k = 0; k < 12; ++k) sum += uniform(random);
    return sum - 6.0;
}

// Moving purpose into the top byte before the XOR gives each purpose a different starting state
// for the same seed, and mixed spreads that difference over all 64 bits.
Random stream(std::uint64_t seed, std::uint64_t purpose) { return Random{mixed(seed ^ (purpose << 56))}; }

void append_head(std::string* listing, std::int64_t stated_images, const std::string& name) {
    *listing += "16 bits " + std::to_string(stated_images) + " images\n";
    *listing += "reading " + name + ".\n";
}

// The buffer holds two printed doubles, two tabs, a newline and one spare byte; the difference is
// taken from the previous printed value, failure values included.
void append_image(std::string* listing, std::int64_t ordinal, double value, double previous_value, bool decoded) {
    if (!decoded) *listing += failure_message(value);
    *listing += std::to_string(ordinal);
    char line[2 * quendrel::printf_double_capacity + 4];
    char* at = line;
    *at++ = '\t';
    at = quendrel::put_percent_g(at, value);
    *at++ = '\t';
    at = quendrel::put_percent_lf(at, value - previous_value);
    *at++ = '\n';
    listing->append(line, std::size_t(at - line));
}

Generated generate(const Camera& camera) {
    Generated out;
    // A negative image count gives an empty listing. The stable sort lets plan_for's overwrites
    // follow image order, and change_images keeps only changes inside 1..n.
    const std::int64_t n = std::max<std::int64_t>(camera.images, 0);
    std::vector<Rate_Change> changes = camera.changes;
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Rate_Change& a, const Rate_Change& b) { return a.at_image < b.at_image; });
    for (const Rate_Change& change : changes) {
        if (change.at_image >= 1 && change.at_image <= n) out.change_images.push_back(change.at_image);
    }
    const Plan plan = plan_for(camera, n, changes);

    Random drops = stream(camera.seed, 1), periods = stream(camera.seed, 2), stamps = stream(camera.seed, 3),
           displacements = stream(camera.seed, 4);
    // At least 1, so a random drop loses 1 + floor(u * most_dropped) frames, from 1 to
    // most_dropped.
    const std::int64_t most_dropped = std::max<std::int64_t>(camera.most_dropped, 1);
    out.images.resize(std::size_t(n));
    double place = camera.start_s;
    std::int64_t frame = 0;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        const double period = plan.period[i];
        // Image 1 keeps place start_s and frame 0. Each later image first steps over its lost
        // frames at the previous part's period, then one frame at its own.
        if (i > 0) {
            std::int64_t missing = plan.missing[i];
            if (uniform(&drops) < camera.drop_fraction)
                missing += 1 + std::int64_t(uniform(&drops) * double(most_dropped));
            // Lost frames still belong to the previous image's part; the change takes effect at this image's frame.
            for (std::int64_t k = 0; k < missing; ++k)
                place += plan.period[i - 1] * (1.0 + camera.period_jitter * normal(&periods));
            place += period * (1.0 + camera.period_jitter * normal(&periods));
            frame += missing + 1;
        }
        double displaced = plan.displaced[i];
        // The choice is drawn for every image, but the size and sign draws happen only when the
        // displacement is accepted; may_displace refuses images that already carry a planted
        // displacement.
        const bool chosen = uniform(&displacements) < camera.displaced_fraction;
        if (chosen && may_displace(plan, out.images, i)) {
            const double size =
                camera.displaced_min + (camera.displaced_max - camera.displaced_min) * uniform(&displacements);
            displaced = uniform(&displacements) < 0.5 ? -size : size;
        }
        // Stamp noise and displacement are both scaled by the current period. An undecoded image
        // stores its failure value instead, yet its place and frame still advance.
        const double stamp = place + period * (camera.stamp_jitter * normal(&stamps)) + period * displaced;

        Image_Truth& image = out.images[i];
        image.frame = frame;
        image.decoded = plan.failure[i] == 0;
        image.displaced = displaced;
        image.value = image.decoded ? stamp : plan.failure[i];
    }
    write_listing(camera, &out);
    find_gaps(&out);
    return out;
}

}  // namespace truth
