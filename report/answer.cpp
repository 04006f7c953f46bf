#include "report/answer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "report/analysis/frame_timing.h"
#include "report/text/text_encoding.h"
#include "report/writers/json_answer.h"
#include "report/writers/report_text.h"
#include "report/writers/timing_plot.h"

namespace quendrel {

namespace {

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

}  // namespace

Answer answer_listing(const std::string& name, const Listing& listing, double set_rate, const std::string& svg_path) {
    Answer answer;
    const Frame_Timing timing = analyse_frame_timing(listing, set_rate);
    Report_Text text;
    answer.status = write_report(listing, timing, &text);
    answer.out = std::move(text.out);
    answer.notes = std::move(text.notes);
    if (!svg_path.empty() && !write_file(svg_path.c_str(), timing_plot(listing, timing))) {
        answer.notes.push_back("cannot write " + shown_name(svg_path) + ": " + std::strerror(errno));
        answer.status = report_failed;
    }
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
    answer.row = failed_row(name.empty() ? "standard input" : name, answer.status);
    return answer;
}

}  // namespace quendrel
