/*
 * Turns one listing into an Answer. The frame timing is analysed once, and the report text, an
 * optional SVG picture and an optional frames table are all made from it. The JSON object and the
 * table row are made last, so they carry every note and the final status. A failed write adds a
 * note with the errno text and sets the status to report_failed. answer_failure fills the same
 * fields for an input that gave no listing.
 */
#include "report/answer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "output/standard_output.h"
#include "platform/file_io.h"
#include "report/analysis/frame_timing.h"
#include "report/text/text_encoding.h"
#include "report/writers/frames_csv.h"
#include "report/writers/json_answer.h"
#include "report/writers/report_text.h"
#include "report/writers/timing_plot.h"

namespace quendrel {

namespace {

// Images per piece of the table: it is written as it is made, never held whole.
constexpr std::int64_t rows_at_once = 4096;

// The table of frames into the file (standard output for "-"); false with errno set on failure.
bool write_frames(const std::string& path, const Listing& listing, const Frame_Timing& timing) {
    // "-" means standard output: the handle stays -1 and is never closed.
    const bool out = path == "-";
    const int handle = out ? -1 : create_for_writing(path.c_str());
    if (!out && handle < 0) return false;
    const auto put = [&](const std::string& text) {
        if (out) {
            put_out(text.data(), text.size());
            return true;
        }
        return write_all(handle, text.data(), text.size()) == text.size();
    };
    bool written = put(frames_csv_header);
    const std::int64_t images = images_listed(listing);
    Frame_Walk walk;
    // Each piece ends at min(images, from + 4095), and one walk is handed to every piece. With
    // 10000 images the pieces end at 4096, 8192 and 10000. The loop stops at the first failed
    // write.
    for (std::int64_t from = 1; written && from <= images; from += rows_at_once)
        written = put(frames_csv_rows(listing, timing, &walk, std::min(images, from + rows_at_once - 1)));
    // Standard output always counts as written, since put returns true for it.
    if (out) return true;
    // The write's errno is saved before close can change it. A failed close counts only when every
    // write succeeded, and then its own errno stands.
    const int error = errno;
    const bool closed = close_file(handle);
    if (written && !closed) return false;
    errno = error;
    return written;
}

}  // namespace

Answer answer_listing(const std::string& name, const Listing& listing, double set_rate, const std::string& svg_path,
                      const std::string& frames_path) {
    Answer answer;
    // Told whether a frames table is asked for.
    const Frame_Timing timing = analyse_frame_timing(listing, set_rate, !frames_path.empty());
    Report_Text text;
    answer.status = write_report(listing, timing, &text);
    answer.out = std::move(text.out);
    answer.notes = std::move(text.notes);
    if (!svg_path.empty()) {
        const std::string svg = timing_plot(listing, timing);
        answer.drawn = write_whole_file(svg_path.c_str(), svg.data(), svg.size());
        if (!answer.drawn) {
            answer.notes.push_back("cannot write " + shown_name(svg_path) + ": " + std::strerror(errno));
            answer.status = report_failed;
        }
    }
    if (!frames_path.empty()) {
        answer.frames_out = frames_path == "-";
        if (!write_frames(frames_path, listing, timing)) {
            answer.notes.push_back("cannot write " + shown_name(frames_path) + ": " + std::strerror(errno));
            answer.status = report_failed;
        }
    }
    // Made after both writes, so their notes and failed status reach the JSON and the row.
    answer.json = json_answer(name, listing, timing, answer.status, answer.notes);
    answer.row = table_row(name, listing, timing, answer.status);
    return answer;
}

Answer answer_failure(const std::string& name, const std::string& why) {
    Answer answer;
    answer.status = report_failed;
    answer.read = false;
    answer.notes.push_back(why);
    answer.json = json_failure(name, answer.status, why);
    // An empty name is shown as "standard input" in the row, but the JSON keeps the name as given.
    answer.row = failed_row(name.empty() ? "standard input" : name, answer.status);
    return answer;
}

}  // namespace quendrel
