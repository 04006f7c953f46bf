// The report's answer: its lines on standard output, the reasons it cannot cover the whole file on
// standard error, and its exit status.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/analysis/frame_timing.h"
#include "report/reading/listing.h"

namespace quendrel {

constexpr int report_clean = 0;       // a complete listing, no gap, no step back
constexpr int report_irregular = 1;   // a complete listing with gaps or steps back
constexpr int report_incomplete = 2;  // the answer cannot cover the whole file
constexpr int report_failed = 3;      // the report's own failure

// The answer for one listing: its lines for standard output, and what is to be said of it on
// standard error (each without the program's name and the line end).
struct Report_Text {
    std::string out;
    std::vector<std::string> notes;
};

// Writes the answer into `text` and returns the status it calls for (0, 1 or 2).
int write_report(const Listing& listing, const Frame_Timing& timing, Report_Text* text);

// How the listing ended, as the `end:` line says it, with how quendrel ended where the listing
// does not explain that.
std::string end_text(const Listing& listing);
// Its first words: complete, short, damaged, read error, limit, cut, not listed.
std::string end_word(const Listing& listing);

// How quendrel ended: "signal 11 (Segmentation fault)", "exception 0xC0000005", "status 3"; and
// as the end line says it: "quendrel killed by signal 11 (...)", "quendrel ended with status 3".
std::string quendrel_exit_cause(const Quendrel_Exit& exit);
std::string quendrel_exit_text(const Quendrel_Exit& exit);

// The report's line for each finding, as the text and the picture's titles give it.
std::string gap_line(const Span& gap);
std::string step_back_line(const Span& step);
std::string uncertain_line(const Span& open);
std::string displaced_line(const Displaced_Stamp& stamp);
std::string rate_change_line(const Frame_Timing& timing, std::size_t part);

// A count in decimal, as every writer of the answer gives it.
inline std::string number(std::int64_t n) { return std::to_string(n); }

// Microseconds as seconds with six decimals, exactly; rounded to the microsecond when a double.
std::string seconds_text(std::int64_t us);
std::string seconds_text(double us);

}  // namespace quendrel
