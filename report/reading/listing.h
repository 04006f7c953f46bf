// One quendrel listing as the report takes it in, line by line: the images with their printed
// differences, how the listing ended, and whatever made it less than one whole listing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/reading/listing_line.h"

namespace quendrel {

// quendrel lists at most this many images; a listing that goes on is not one of its own.
constexpr std::int64_t most_images = 1000000;

// quendrel's codes for a file it could not open: at the first opening (its head status) and at the
// second (its exit status).
constexpr int cannot_open_code = -20;
constexpr int cannot_reopen_code = -10;

enum End_Kind {
    end_none,        // no end line (yet)
    end_normal,      // "something wrong -- return value is -1"
    end_damaged,     // -21 to -24: a record that could not be read as one
    end_read_error,  // -25
    end_head_error,  // "error, read his-head - N": nothing was listed
    end_reopen_failed,
    end_no_file,  // the usage line
};

// How quendrel ended, where the report ran it on a HIS file.
struct Quendrel_Exit {
    enum How { not_run, status, signal, exception } how = not_run;
    std::int64_t value = 0;   // the exit status, the signal's number or the exception code
    std::string signal_name;  // the system's name for the signal; may be empty
    bool as_listed = true;    // false when the listing's end does not explain it
};

struct Listing {
    // Per image listed, in order: its printed difference in microseconds (or unmeasurable), and
    // whether its time is a time stamp at all.
    std::vector<std::int64_t> differences_us;
    std::vector<bool> decoded;
    // Its printed time, and the power of ten of its last printed digit (exact_time for 0).
    std::vector<double> times_s;
    std::vector<signed char> time_digit_powers;

    std::int64_t stated_count = 0;  // the summary's image count; 0 when there is none
    bool has_summary = false;
    bool has_reading = false;
    std::string name;  // from the "reading" line

    End_Kind end = end_none;
    int end_code = 0;
    bool limit_reached = false;  // "done." was seen
    std::string write_error;     // quendrel's own write error, when mixed in

    // The input is not one whole listing: what broke it, and from then on nothing is taken.
    std::string broken;

    // Images whose time or difference is not a finite number: how many, and the first of them.
    std::int64_t non_finite_images = 0;
    std::int64_t first_non_finite = 0;
    std::string first_non_finite_text;

    // Lines that are nothing quendrel writes: how many, and the first few with their line numbers.
    std::int64_t lines = 0;
    std::int64_t unknown_lines = 0;
    std::vector<std::string> first_unknown;
    bool known_lines = false;    // any line that is one of quendrel's
    bool starts_as_his = false;  // the input's first bytes are a HIS record's "IM"

    bool scratch_failure_pending = false;
    bool opening_failure_ended = false;  // the failed opening's head error has been taken

    // Images whose lines are damaged or missing (the ordinals jump ahead): how many, the first.
    std::int64_t skipped_images = 0;
    std::int64_t first_skipped = 0;
    // The scratch file's failures, by step: opening it, writing it, reading it back.
    std::int64_t scratch_failures[3] = {0, 0, 0};

    Quendrel_Exit quendrel_exit;  // set by whoever ran quendrel
};

// Takes one line (without its line end) into the listing.
void take_line(Listing* listing, std::string_view line);

inline std::int64_t images_listed(const Listing& listing) { return std::int64_t(listing.differences_us.size()); }

// The status quendrel's main returns at the end its listing tells: -1 after an end line, 0 at the
// limit, -10 when the file could not be opened a second time; none for a listing with no end.
std::optional<int> listed_exit_code(const Listing& listing);

// The listing reached the end of the file, and every image the first header states.
inline bool listing_complete(const Listing& listing) {
    return listing.end == end_normal && listing.stated_count <= images_listed(listing);
}

}  // namespace quendrel
