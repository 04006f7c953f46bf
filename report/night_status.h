// The line on a terminal's standard error that says how far a night's check has got while quendrel
// runs: rewritten in place, and cleared before anything else is written to the terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quendrel {

using Status_Clock = std::chrono::steady_clock;

struct Status_Line {
    bool on = false;  // standard error is a terminal
    bool shown = false;
    Status_Clock::time_point due;  // when the line may be drawn next
    std::string drawn;
};

// What the line says of the check: its inputs, those answered, and the run that has run longest.
struct Night_Progress {
    std::size_t done = 0, total = 0;
    std::string running;  // its input's name as given; empty when none runs
    std::int64_t images = 0;
    Status_Clock::time_point started;
};

// Starts the line's clock: nothing shows in the first second, so that a quick check shows nothing.
void start_status_line(Status_Line* line, bool on);

// Draws the line, when it is on and due.
void show_status_line(Status_Line* line, const Night_Progress& progress);

// Clears the line, when it shows.
void clear_status_line(Status_Line* line);

// How long a wait may last before the line is due, in milliseconds; -1 when it is off.
int status_line_wait_ms(const Status_Line& line);

// "2 of 5 files checked", as the line and the interrupt's message say it.
std::string files_checked(std::size_t done, std::size_t total);

}  // namespace quendrel
