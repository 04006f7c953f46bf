/*
 * Builds and draws the status line: how many files have been checked, then the run that has lasted
 * longest with its image count and seconds. The run's name is shortened from its start so that the
 * line stays within 79 characters. The first draw is held back one second, later draws come at
 * most every 250 ms, and unchanged text is not drawn again. status_line_wait_ms gives a caller's
 * wait its limit, so that the next draw is not late.
 */
#include "report/night_status.h"

#include "output/standard_output.h"
#include "report/text/text_encoding.h"

namespace quendrel {

namespace {

constexpr auto first_delay = std::chrono::seconds(1);
constexpr auto redraw_delay = std::chrono::milliseconds(250);
// Within a terminal's usual 80 columns, so that the line never wraps and \r reaches its start.
constexpr std::size_t widest_line = 79;

// Counts characters, not bytes, by stepping through the text by each length that
// next_utf8_character reports.
std::size_t characters(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = 0, length = 1; at < text.size(); at += length, ++count)
        next_utf8_character(text, at, &length);
    return count;
}

// The name's last `most` characters, its start replaced by an ellipsis where it is longer.
std::string name_end(const std::string& name, std::size_t most) {
    const std::size_t count = characters(name);
    if (count <= most) return name;
    std::size_t at = 0;
    // Skips count - (most - 1) characters, so most - 1 remain and the ellipsis makes most: a
    // 20-character name with most 12 skips 9 characters and keeps 11.
    for (std::size_t skipped = 0, length = 1; skipped < count - (most - 1); at += length, ++skipped)
        next_utf8_character(name, at, &length);
    return "\xe2\x80\xa6" + name.substr(at);
}

std::string status_text(const Night_Progress& progress, Status_Clock::time_point now) {
    std::string text = "quendrel-report: " + files_checked(progress.done, progress.total);
    if (progress.running.empty()) return text;
    // Whole seconds since the run started, rounded down.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - progress.started).count();
    const std::string tail = ": " + std::to_string(progress.images) + " images in " + std::to_string(seconds) + " s";
    // The room is what the fixed text, the "; " separator and the tail leave out of 79 characters.
    // At least 12 characters of the name are kept, even when that passes 79.
    const std::size_t fixed = characters(text) + 2 + characters(tail);
    const std::size_t room = fixed < widest_line ? widest_line - fixed : 0;
    return text + "; " + name_end(shown_name(progress.running), room < 12 ? 12 : room) + tail;
}

}  // namespace

std::string files_checked(std::size_t done, std::size_t total) {
    return std::to_string(done) + " of " + std::to_string(total) + (total == 1 ? " file" : " files") + " checked";
}

void start_status_line(Status_Line* line, bool on) {
    *line = Status_Line();
    line->on = on;
    line->due = Status_Clock::now() + first_delay;
}

void show_status_line(Status_Line* line, const Night_Progress& progress) {
    const Status_Clock::time_point now = Status_Clock::now();
    // Only the time is checked before the text is built; due moves on even when the new text turns
    // out to be unchanged.
    if (!line->on || now < line->due) return;
    line->due = now + redraw_delay;
    const std::string text = status_text(progress, now);
    // Skipping identical text avoids rewriting the terminal several times a second for nothing.
    if (line->shown && text == line->drawn) return;
    // From the line's start, the old text cleared after the new.
    put_err(("\r" + text + "\x1b[K").c_str());
    line->drawn = text;
    line->shown = true;
}

void clear_status_line(Status_Line* line) {
    if (!line->shown) return;
    put_err("\r\x1b[K");
    line->shown = false;
}

int status_line_wait_ms(const Status_Line& line) {
    if (!line.on) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(line.due - Status_Clock::now()).count();
    // One millisecond past due, so that a wait ending then finds the line due; 0 when it is
    // already due.
    return left > 0 ? int(left) + 1 : 0;
}

}  // namespace quendrel
