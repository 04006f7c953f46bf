/*
 * Reads the command line into inputs and options, makes any output folders, marks which inputs are
 * HIS files, finds quendrel when any are, and passes everything to check_inputs. Options are taken
 * until "--", in the forms "--name VALUE" and "--name=VALUE", and a lone "-" is an input. --svg
 * and --frames name one file for a single input that neither names an existing folder nor ends in
 * a separator; otherwise they name a folder, made when missing, with one file per input.
 * run_report flushes standard output once at the end, and a failed write turns the status into a
 * failure.
 */
#include "report/quendrel_report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "output/standard_output.h"
#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/folders.h"
#include "platform/program_paths.h"
#include "platform/standard_streams.h"
#include "report/input_check.h"
#include "report/reading/listing_line.h"
#include "report/text/text_encoding.h"
#include "report/writers/report_text.h"

namespace quendrel {

namespace {

const char usage[] =
    "Usage: quendrel-report [--rate FPS] [--svg FILE|FOLDER] [--frames FILE|FOLDER|-] [--json] [--jobs N]\n"
    "                       [INPUT...]\n"
    "Tells whether frames were dropped and where, the acquisition rate and how steady it was, for\n"
    "each INPUT: a listing of quendrel's (a file, or standard input when there is none or it is\n"
    "\"-\"), or a HIS file itself (its name ends in .his, or it starts with \"IM\"), which the report\n"
    "lists with quendrel in a folder of its own:\n"
    "\n"
    "    quendrel run42.his | quendrel-report\n"
    "    quendrel-report *.his\n"
    "\n"
    "With several inputs each answer starts with its \"file:\" line, and a table ends the output.\n"
    "A stamp equal to the one before (not updated, or a frame delivered twice) is a repeated time\n"
    "stamp; a host stall's burst of stamps is late stamps, not a gap.\n"
    "Exit status (the highest of the inputs'): 0 complete listings with no gap, 1 gaps, time going\n"
    "back, a repeated stamp or a rate change, 2 an answer that does not cover the whole file (said\n"
    "on standard error), 3 the report's own failure.\n"
    "Options: --rate FPS the rate set on the camera, in frames per second: it decides which span is\n"
    "one frame, and the report gives the clock's offset from it; --svg FILE also draws the frame\n"
    "timing, an SVG picture; --svg FOLDER (an existing folder, a name ending in /, or any name with\n"
    "several inputs; made when missing) one picture per input, its file name with .svg added, and\n"
    "with several inputs index.html, a page of the table and the pictures; --frames FILE a CSV table\n"
    "of every image's frame, its stamp and its frame's place on the camera's clock (FOLDER as for\n"
    "--svg, each input's name with .frames.csv added; - standard output in place of the answer, for\n"
    "one input); --json the whole answer\n"
    "as one JSON document; --jobs N quendrel runs at a time (the number of processors); --help;\n"
    "--version.\n";

// Returns report_failed so that a caller can say why and stop in one statement.
int fail(const std::string& message) {
    put_err(("quendrel-report: " + message + "\n").c_str());
    return report_failed;
}

// A rate as the user writes it ("30", "29.97", "1e5"), read without the locale; 0 when it is not one.
double rate_option(const char* text) {
    // Refuses zero, negative values, NaN (for which !(value > 0) holds) and anything above 1e9
    // frames per second.
    const std::optional<Printed_Number> rate = parse_percent_g(text);
    if (!rate || !(rate->value > 0) || rate->value > 1e9) return 0;
    return rate->value;
}

// A count of runs, 1 to 1024; 0 when it is not one.
int jobs_option(const char* text) {
    int jobs = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        // Digits only, so "+4", " 4" and an empty text give 0. The check before each digit stops
        // growth once past 1024: "10250" is refused at its last digit, and "1025" passes the loop
        // but fails the test after it.
        if (*c < '0' || *c > '9' || jobs > 1024) return 0;
        jobs = jobs * 10 + (*c - '0');
    }
    return jobs <= 1024 ? jobs : 0;
}

bool ends_with_his(const std::string& name) {
    if (name.size() < 4) return false;
    std::string end = name.substr(name.size() - 4);
    // Only ASCII letters are lowered, with no locale, so ".HIS" and ".His" match too.
    for (char& c : end) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return end == ".his";
}

// A HIS file by its name, or a regular file that starts with a record's "IM"; pipes, FIFOs and
// devices are never read here, so that not a byte of a listing is lost.
bool is_his_file(const std::string& name) {
    if (ends_with_his(name)) return true;
    // Standard input is never read here, where its first bytes would be lost to the listing.
    if (name == "-") return false;
    // Other names are opened, and two bytes are read only from a regular file of at least two
    // bytes; a name that cannot be opened counts as a listing, to fail later as one.
    const int handle = open_for_reading(name.c_str());
    if (handle < 0) return false;
    char magic[2] = {0, 0};
    const bool his =
        regular_file_size(handle) >= 2 && read_all(handle, magic, 2) == 2 && magic[0] == 'I' && magic[1] == 'M';
    close_file(handle);
    return his;
}

// A name that ends in a folder separator names a folder.
bool ends_with_separator(const std::string& name) {
    return !name.empty() && (name.back() == '/' || name.back() == '\\');
}

// The file's path in the folder, with one separator between them.
std::string in_folder(const std::string& folder, const std::string& file) {
    return ends_with_separator(folder) ? folder + file : folder + "/" + file;
}

// A folder the report writes into, made when missing (one level); false once said why it cannot be.
bool output_folder(const std::string& folder) {
    // On failure the message carries errno's reason, and the caller stops with report_failed.
    if (make_folder(folder.c_str()) == 0) return true;
    fail("cannot make folder " + shown_name(folder) + ": " + std::strerror(errno));
    return false;
}

// The name's last part, for its picture's name.
std::string base_name(const std::string& name) {
    const std::string::size_type slash = name.find_last_of("/\\");
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    // An empty last part, as in a name ending in a separator, or "-" gives "standard-input".
    return base.empty() || base == "-" ? std::string("standard-input") : base;
}

// Each input's file in the folder: its name with `suffix` added, and -2, -3 before the suffix
// where names repeat.
std::vector<std::string> names_in_folder(const std::vector<Report_Input>& inputs, const std::string& folder,
                                         const std::string& suffix) {
    std::vector<std::string> taken, paths;
    for (const Report_Input& input : inputs) {
        const std::string base = base_name(input.name);
        std::string name = base + suffix;
        // Repeated names get -2, -3 in input order: a/run.his and b/run.his give run.his.svg and
        // run.his-2.svg.
        for (int n = 2; std::find(taken.begin(), taken.end(), name) != taken.end(); ++n)
            name = base + "-" + std::to_string(n) + suffix;
        taken.push_back(name);
        paths.push_back(in_folder(folder, name));
    }
    return paths;
}

// The value of an option given as "--name VALUE" (the next word, taken) or "--name=VALUE";
// nullptr when the next word is missing.
const char* option_value(int argc, char** argv, int* i, const std::string& name) {
    // Called only when the word is the option or starts with its name and "="; the value then
    // begins after the "=", so "--rate=30" gives "30".
    if (argv[*i] != name) return argv[*i] + name.size() + 1;
    return ++*i == argc ? nullptr : argv[*i];
}

int run(int argc, char** argv) {
    std::vector<Report_Input> inputs;
    const char* svg_path = nullptr;
    const char* frames_path = nullptr;
    Check_Options options;
    // 0 marks --jobs as not given; after parsing it becomes the processor count.
    options.jobs = 0;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (!options_end && word == "--") {
            options_end = true;
        } else if (!options_end && word == "--svg") {
            // An empty name is refused here and in the "--svg=" form below.
            if (++i == argc || argv[i][0] == '\0') return fail("--svg needs the name of the file to draw into");
            svg_path = argv[i];
        } else if (!options_end && word.rfind("--svg=", 0) == 0) {
            if (word.size() == 6) return fail("--svg needs the name of the file to draw into");
            svg_path = argv[i] + 6;
        } else if (!options_end && (word == "--frames" || word.rfind("--frames=", 0) == 0)) {
            // An empty value from "--frames=" is caught just below, with the missing next word.
            frames_path = option_value(argc, argv, &i, "--frames");
            if (frames_path == nullptr || frames_path[0] == '\0')
                return fail("--frames needs the name of the file to write every image's frame into");
        } else if (!options_end && (word == "--rate" || word.rfind("--rate=", 0) == 0)) {
            const char* value = option_value(argc, argv, &i, "--rate");
            if (value == nullptr) return fail("--rate needs the rate set on the camera, in frames per second");
            // rate_option gives 0 for anything it refuses, so one test covers bad text and bad
            // values.
            options.set_rate = rate_option(value);
            if (options.set_rate <= 0)
                return fail(std::string("--rate needs a rate above zero in frames per second, not '") + value + "'");
        } else if (!options_end && (word == "--jobs" || word.rfind("--jobs=", 0) == 0)) {
            const char* value = option_value(argc, argv, &i, "--jobs");
            if (value == nullptr) return fail("--jobs needs the number of quendrel runs at a time");
            options.jobs = jobs_option(value);
            if (options.jobs <= 0)
                return fail(std::string("--jobs needs a number of runs from 1 to 1024, not '") + value + "'");
        } else if (!options_end && word == "--json") {
            options.json = true;
        } else if (!options_end && word == "--help") {
            put_out(usage);
            return report_clean;
        } else if (!options_end && word == "--version") {
            put_out("quendrel-report " QUENDREL_VERSION "\n");
            return report_clean;
        } else if (!options_end && word.size() > 1 && word[0] == '-') {
            return fail("unknown option '" + word + "'; try 'quendrel-report --help'");
        } else {
            inputs.push_back(Report_Input{word, false, std::string(), std::string()});
        }
    }
    // With no inputs, standard input is read.
    if (inputs.empty()) inputs.push_back(Report_Input{"-", false, std::string(), std::string()});
    // The pictures' folder is made before any input is looked at.
    if (svg_path != nullptr) {
        const std::string svg = svg_path;
        // One input and a name that neither ends in a separator nor is an existing folder: the
        // picture goes there. Anything else is a folder, so several inputs always get one each.
        if (inputs.size() == 1 && !ends_with_separator(svg) && !is_folder(svg_path)) {
            inputs.front().svg = svg;
        } else {
            if (!output_folder(svg)) return report_failed;
            const std::vector<std::string> paths = names_in_folder(inputs, svg, ".svg");
            for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].svg = paths[i];
            // The page goes with the pictures only when there are several; write_night_index
            // relies on this path ending in index.html.
            if (inputs.size() > 1) options.page = in_folder(svg, "index.html");
        }
    }
    // So is the tables' of frames; standard output holds one answer only.
    if (frames_path != nullptr) {
        const std::string frames = frames_path;
        if (frames == "-") {
            // The table replaces the answer on standard output, so it is refused when a second
            // answer or the JSON document would share that stream.
            if (inputs.size() > 1 || options.json)
                return fail(
                    "--frames - writes the table of frames to standard output in place of the answer: for "
                    "one input, and not with --json");
            inputs.front().frames = frames;
        } else if (inputs.size() == 1 && !ends_with_separator(frames) && !is_folder(frames_path)) {
            inputs.front().frames = frames;
        } else {
            if (!output_folder(frames)) return report_failed;
            const std::vector<std::string> paths = names_in_folder(inputs, frames, ".frames.csv");
            for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].frames = paths[i];
        }
    }
    // Folders are made above, before is_his_file opens any input.
    bool any_his = false;
    for (Report_Input& input : inputs) {
        input.his = is_his_file(input.name);
        any_his = any_his || input.his;
    }
    if (any_his) {
        const std::string beside = executable_folder();
        // A quendrel beside this program is preferred to one on the PATH, and neither is searched
        // for unless some input needs it.
        options.quendrel = beside.empty() ? std::string() : find_program_in_folder(beside, "quendrel");
        if (options.quendrel.empty()) options.quendrel = find_program_in_path("quendrel");
        if (options.quendrel.empty())
            return fail("cannot find quendrel, beside quendrel-report" +
                        (beside.empty() ? "" : " (in " + beside + ")") +
                        " or on the PATH: it lists the HIS files given");
    }
    // Without --jobs, as many runs at a time as there are processors.
    if (options.jobs == 0) options.jobs = processor_count();
    // The count of images read is shown only for a single listing without --json; the status line
    // whenever standard error is a terminal.
    options.progress = inputs.size() == 1 && !options.json && standard_error_is_terminal();
    options.status_line = standard_error_is_terminal();
    return check_inputs(inputs, options);
}

}  // namespace

int run_report(int argc, char** argv) {
    start_standard_output();
    const int status = run(argc, argv);
    // Standard output is flushed once here, so a write error found then turns even a clean status,
    // such as --help's, into a failure.
    if (flush_out()) return status;
    return fail(std::string("write error: ") + std::strerror(standard_output_error()));
}

}  // namespace quendrel
