#include "report/quendrel_report.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "output/standard_output.h"
#include "platform/file_io.h"
#include "platform/standard_streams.h"
#include "report/frame_timing.h"
#include "report/listing_input.h"
#include "report/listing_line.h"
#include "report/report_text.h"
#include "report/timing_plot.h"

namespace quendrel {

namespace {

const char usage[] =
    "Usage: quendrel-report [--rate FPS] [--svg FILE] [LISTING]\n"
    "Reads one listing of quendrel's (the file LISTING, or standard input when it is absent or \"-\")\n"
    "and tells whether frames were dropped and where, the acquisition rate and how steady it was:\n"
    "\n"
    "    quendrel run42.his | quendrel-report\n"
    "\n"
    "Exit status: 0 a complete listing with no gap, 1 gaps or time going back, 2 the answer does\n"
    "not cover the whole file (said on standard error), 3 the report's own failure.\n"
    "Options: --rate FPS the rate set on the camera, in frames per second: it decides which span is\n"
    "one frame, and the report gives the clock's offset from it; --svg FILE also draws the frame\n"
    "timing into FILE, an SVG picture; --help; --version.\n";

// The whole text into a new file; false with errno set when any of it could not be written.
bool write_file(const char* path, const std::string& text) {
    const int handle = create_for_writing(path);
    if (handle < 0) return false;
    if (write_all(handle, text.data(), text.size()) != text.size()) {
        const int error = errno;
        close_file(handle);
        errno = error;
        return false;
    }
    return close_file(handle);
}

int fail(const std::string& message) {
    put_err(("quendrel-report: " + message + "\n").c_str());
    return report_failed;
}

// A rate as the user writes it ("30", "29.97", "1e5"), read without the locale; 0 when it is not one.
double rate_option(const char* text) {
    double rate = 0;
    int digit_power = 0;
    if (!parse_percent_g(text, &rate, &digit_power) || !(rate > 0) || rate > 1e9) return 0;
    return rate;
}

int run(int argc, char** argv) {
    const char* path = nullptr;
    const char* svg_path = nullptr;
    double set_rate = 0;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!options_end && word == "--") {
            options_end = true;
        } else if (!options_end && word == "--svg") {
            if (++i == argc) return fail("--svg needs the name of the file to draw into");
            svg_path = argv[i];
        } else if (!options_end && word.rfind("--svg=", 0) == 0) {
            svg_path = argv[i] + 6;
        } else if (!options_end && (word == "--rate" || word.rfind("--rate=", 0) == 0)) {
            const char* value = word == "--rate" ? (++i == argc ? nullptr : argv[i]) : argv[i] + 7;
            if (value == nullptr) return fail("--rate needs the rate set on the camera, in frames per second");
            set_rate = rate_option(value);
            if (set_rate <= 0)
                return fail(std::string("--rate needs a rate above zero in frames per second, not '") + value + "'");
        } else if (!options_end && word == "--help") {
            put_out(usage);
            return report_clean;
        } else if (!options_end && word == "--version") {
            put_out("quendrel-report " QUENDREL_VERSION "\n");
            return report_clean;
        } else if (!options_end && word.size() > 1 && word[0] == '-') {
            return fail("unknown option '" + word + "'; try 'quendrel-report --help'");
        } else if (path != nullptr) {
            return fail("one listing at a time; try 'quendrel-report --help'");
        } else {
            path = argv[i];
        }
    }
    const bool from_file = path != nullptr && std::strcmp(path, "-") != 0;
    const std::string name = from_file ? path : "standard input";
    const int handle = from_file ? open_for_reading(path) : standard_input_handle();
    if (handle < 0) return fail("cannot open " + name + ": " + std::strerror(errno));
    Listing listing;
    const bool read = read_listing(handle, &listing, standard_error_is_terminal());
    const int read_error = errno;
    if (from_file) close_file(handle);
    if (!read) return fail("cannot read " + name + ": " + std::strerror(read_error));
    const Frame_Timing timing = analyse_frame_timing(listing, set_rate);
    const int status = write_report(listing, timing);
    if (svg_path != nullptr && !write_file(svg_path, timing_plot(listing, timing)))
        return fail(std::string("cannot write ") + svg_path + ": " + std::strerror(errno));
    return status;
}

}  // namespace

int run_report(int argc, char** argv) {
    start_standard_output();
    const int status = run(argc, argv);
    if (flush_out()) return status;
    return fail(std::string("write error: ") + std::strerror(standard_output_error()));
}

}  // namespace quendrel
