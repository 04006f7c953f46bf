// Fuzz target: any bytes, as a listing, through quendrel-report's reading, its analysis, its
// answer, its JSON, its picture and its table of frames. Nothing may crash, overrun or hang; the picture must stay small.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "report/analysis/frame_timing.h"
#include "report/reading/listing_input.h"
#include "report/writers/frames_csv.h"
#include "report/writers/json_answer.h"
#include "report/writers/report_text.h"
#include "report/writers/timing_plot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The bytes through a pipe, as a listing comes; more than a pipe holds is left out.
    if (size > 60000) return 0;
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    if (size > 0 && write(ends[1], data, size) != ssize_t(size)) std::abort();
    close(ends[1]);
    quendrel::Listing listing;
    const bool read = quendrel::read_listing(ends[0], &listing, false);
    close(ends[0]);
    if (!read) std::abort();
    const quendrel::Frame_Timing timing = quendrel::analyse_frame_timing(listing, 0, true);
    quendrel::Report_Text text;
    const int status = quendrel::write_report(listing, timing, &text);
    if (status < 0 || status > 2) std::abort();
    if (quendrel::json_answer("", listing, timing, status, text.notes).empty()) std::abort();
    if (quendrel::timing_plot(listing, timing).size() > 1000000) std::abort();
    // Every image's row, each a line of six fields.
    quendrel::Frame_Walk walk;
    const std::string rows = quendrel::frames_csv_rows(listing, timing, &walk, quendrel::images_listed(listing));
    if (std::count(rows.begin(), rows.end(), '\n') != quendrel::images_listed(listing)) std::abort();
    if (std::count(rows.begin(), rows.end(), ',') != 5 * quendrel::images_listed(listing)) std::abort();
    return 0;
}
