// One line of what quendrel writes (standard output, and standard error where the two were
// mixed), told apart by its text alone. Numbers are read by hand, never through the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quendrel {

enum Line_Kind {
    line_image,            // ORDINAL<TAB>TIME<TAB>DIFFERENCE
    line_scratch_failure,  // the scratch file failed: the next image's value is not a time
    line_summary,          // "16 bits N images"
    line_reading,          // "reading NAME."
    line_end,              // "something wrong -- return value is CODE"
    line_head_error,       // "error, read his-head - CODE"
    line_cannot_open,      // "can not open NAME for input"
    line_usage,            // quendrel was started without a file
    line_done,             // the limit's closing line on standard error
    line_write_error,      // "quendrel: write error: ..."
    line_message,          // another of quendrel's messages, or a blank line: nothing to take
    line_unknown,
};

// A difference that cannot be taken as a count of microseconds: not a finite number, or beyond
// what 64 bits hold.
constexpr std::int64_t unmeasurable = INT64_MIN;
// A finite difference beyond what 64 bits of microseconds hold (a time stamp of 1e+20 s from a
// damaged header): its direction is kept, its size is not.
constexpr std::int64_t far_forward = INT64_MAX;
constexpr std::int64_t far_back = INT64_MIN + 1;

// A time printed as 0 is exactly 0: no digit was rounded away.
constexpr int exact_time = -128;

// Which step of the scratch file failed.
enum Scratch_Step { scratch_open = 1, scratch_write = 2, scratch_read = 3 };

struct Listing_Line {
    Line_Kind kind = line_unknown;
    std::int64_t ordinal = 0;                  // image: its number in the listing, from 1
    std::int64_t stated_images = 0;            // summary: the image count the first header states
    int code = 0;                              // end, head error: quendrel's code
    Scratch_Step scratch_step = scratch_open;  // scratch failure: the step that failed
    bool is_number = true;                     // image: its time and its difference are finite numbers
    std::int64_t difference_us = 0;            // image: the difference in microseconds, or unmeasurable
    double time_s = 0;                         // image: its time, when a finite number
    // image: the power of ten of the time's last printed digit (six significant digits), or
    // exact_time when it printed as 0
    int time_digit_power = exact_time;
    std::string_view name;         // reading, cannot open: the file's name
    std::string_view values_text;  // image: its time and difference as written
    std::string_view rest;         // end, head error: another line that ran into it
};

// `line` comes without its line end (LF or CR LF). "failed to delete temp.dat.", which runs into
// the next line, is passed over: the line is what follows it.
Listing_Line classify_line(std::string_view line);

// A number as "%g" prints it: the double nearest its digits, and the power of ten of its last
// significant digit (its sixth: trailing zeros are not printed), exact_time for 0.
struct Printed_Number {
    double value = 0;
    int digit_power = exact_time;
};
std::optional<Printed_Number> parse_percent_g(std::string_view text);

// "-0.040000" as -40000: the difference as quendrel prints it, six decimals, read exactly.
// far_forward or far_back beyond 64 bits; unmeasurable for anything else.
std::int64_t parse_microseconds(std::string_view text);

}  // namespace quendrel
