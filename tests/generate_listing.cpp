// generate_listing [key=value ...]: a listing from listing_generator on standard output, for
// trying the report by hand; truth=FILE writes what really happened beside it. Keys: images=,
// rate=, start=, stamp_jitter=, period_jitter=, drop=, most_dropped=, displaced=, displaced_min=,
// displaced_max=, seed=, stated=, no_end, and, any number of times, gap=IMAGE:MISSING,
// displace=IMAGE:INTERVALS, undecoded=FIRST:LENGTH[:FAILURE], change=IMAGE:RATE.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "listing_generator.h"
#include "output/standard_output.h"

namespace {

// Each number must take its whole text.
bool read_double(const std::string& text, double* value) {
    // strtod on an empty string stops at its terminator, which would pass the check below.
    if (text.empty()) return false;
    char* end = nullptr;
    // errno is cleared, so only a range error from this call counts.
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // Trailing text fails. For example, "2.5x" is rejected.
    return errno == 0 && *end == '\0';
}

bool read_integer(const std::string& text, std::int64_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

// "A:B" or "A:B:C"; the third part is left as it is when it is not there.
bool read_pair(const std::string& text, std::string* a, std::string* b, std::string* c) {
    // Splits at the first colon. "5:3" gives a=5, b=3, and "5:3:-11" also gives c=-11.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    *a = text.substr(0, colon);
    *b = text.substr(colon + 1);
    const std::size_t second = b->find(':');
    if (second == std::string::npos) return true;
    // A third part where none is taken fails. For example, gap=4:2:1 is rejected.
    if (c == nullptr) return false;
    *c = b->substr(second + 1);
    b->resize(second);
    return true;
}

// Fills one field of the camera from key=value. A false return means an unknown key or an
// unreadable value. Scalar keys overwrite earlier ones; gap, displace, undecoded and change
// append.
bool read_argument(const std::string& key, const std::string& value, truth::Camera* camera, std::string* truth_file) {
    std::string a, b, c;
    if (key == "images") return read_integer(value, &camera->images);
    // A rate must be above zero. The same rule holds for change below.
    if (key == "rate") return read_double(value, &camera->rate_fps) && camera->rate_fps > 0;
    if (key == "start") return read_double(value, &camera->start_s);
    if (key == "stamp_jitter") return read_double(value, &camera->stamp_jitter);
    if (key == "period_jitter") return read_double(value, &camera->period_jitter);
    if (key == "drop") return read_double(value, &camera->drop_fraction);
    if (key == "most_dropped") return read_integer(value, &camera->most_dropped);
    if (key == "displaced") return read_double(value, &camera->displaced_fraction);
    if (key == "displaced_min") return read_double(value, &camera->displaced_min);
    if (key == "displaced_max") return read_double(value, &camera->displaced_max);
    if (key == "stated") return read_integer(value, &camera->stated_images);
    if (key == "truth") {
        *truth_file = value;
        return !value.empty();
    }
    if (key == "seed") {
        std::int64_t seed = 0;
        if (!read_integer(value, &seed)) return false;
        // A negative seed wraps to unsigned, so -1 becomes 2^64 - 1.
        camera->seed = std::uint64_t(seed);
        return true;
    }
    if (key == "gap") {
        truth::Planted_Gap gap;
        if (!read_pair(value, &a, &b, nullptr) || !read_integer(a, &gap.before_image) || !read_integer(b, &gap.missing))
            return false;
        camera->gaps.push_back(gap);
        return true;
    }
    if (key == "displace") {
        truth::Planted_Displacement displacement;
        if (!read_pair(value, &a, &b, nullptr) || !read_integer(a, &displacement.image) ||
            !read_double(b, &displacement.intervals))
            return false;
        camera->displacements.push_back(displacement);
        return true;
    }
    if (key == "undecoded") {
        truth::Undecoded_Run run;
        // With no third part, the failure stays -10. Only -10, -11 and -1 are taken.
        std::int64_t failure = -10;
        if (!read_pair(value, &a, &b, &c) || !read_integer(a, &run.first_image) || !read_integer(b, &run.length))
            return false;
        // c is empty both for "5:3" and for "5:3:", so both keep the default failure.
        if (!c.empty() && !read_integer(c, &failure)) return false;
        if (failure != -10 && failure != -11 && failure != -1) return false;
        run.failure = int(failure);
        camera->undecoded.push_back(run);
        return true;
    }
    if (key == "change") {
        truth::Rate_Change change;
        if (!read_pair(value, &a, &b, nullptr) || !read_integer(a, &change.at_image) ||
            !read_double(b, &change.rate_fps) || change.rate_fps <= 0)
            return false;
        camera->changes.push_back(change);
        return true;
    }
    return false;
}

// Writes one line per planted gap as from, to and missing, then the total missing. Next come the
// change images, then each displaced image with its 1-based number and displacement.
bool write_truth(const std::string& path, const truth::Generated& generated) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    for (const truth::Truth_Gap& gap : generated.gaps)
        std::fprintf(file, "gap %lld %lld %lld\n", (long long)gap.from, (long long)gap.to, (long long)gap.missing);
    std::fprintf(file, "frames_missing %lld\n", (long long)generated.frames_missing);
    for (std::int64_t image : generated.change_images) std::fprintf(file, "change %lld\n", (long long)image);
    for (std::size_t i = 0; i < generated.images.size(); ++i) {
        if (generated.images[i].displaced != 0)
            std::fprintf(file, "displaced %lld %.9g\n", (long long)(i + 1), generated.images[i].displaced);
    }
    // The stream's error flag catches a failed earlier write. fclose catches a failed final flush.
    const bool written = !std::ferror(file);
    return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    truth::Camera camera;
    std::string truth_file;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        const std::size_t equals = argument.find('=');
        // no_end is the only argument taken without an equals sign.
        if (argument == "no_end") {
            camera.end_line = false;
            continue;
        }
        if (equals == std::string::npos ||
            !read_argument(argument.substr(0, equals), argument.substr(equals + 1), &camera, &truth_file)) {
            std::fprintf(stderr, "generate_listing: cannot use '%s'\n", argv[k]);
            // An unusable argument exits with 2; failures to write exit with 1.
            return 2;
        }
    }
    const truth::Generated generated = truth::generate(camera);
    // Through the command's own output, which writes the bytes as they are on every system.
    quendrel::start_standard_output();
    quendrel::put_out(generated.listing.data(), generated.listing.size());
    // When the listing cannot be flushed, no truth file is written.
    if (!quendrel::flush_out()) return 1;
    // The truth file is written only after the listing is out in full.
    if (!truth_file.empty() && !write_truth(truth_file, generated)) {
        std::fprintf(stderr, "generate_listing: cannot write %s\n", truth_file.c_str());
        return 1;
    }
    return 0;
}
