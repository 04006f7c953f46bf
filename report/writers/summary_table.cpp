/*
 * Builds the table that closes a check of several inputs. table_row turns one listing and its
 * timing into text cells, failed_row fills the cells of an input that was not read, and
 * summary_table lays the header and all rows out in aligned columns. Widths are counted in
 * characters a terminal shows, not bytes, so names outside ASCII stay aligned.
 */
#include "report/writers/summary_table.h"

#include <algorithm>
#include <cstdio>

#include "report/text/text_encoding.h"
#include "report/writers/report_text.h"

namespace quendrel {

namespace {

// How many characters a terminal shows for the text: a byte that is not UTF-8 shows as one.
std::size_t width_of(const std::string& text) {
    std::size_t width = 0;
    // The loop steps by the length next_utf8_character leaves, which stays 1 if it does not set
    // it, so the loop always moves forward.
    for (std::size_t at = 0; at < text.size(); ++width) {
        std::size_t length = 1;
        next_utf8_character(text, at, &length);
        at += length;
    }
    return width;
}

}  // namespace

Table_Row table_row(const std::string& name, const Listing& listing, const Frame_Timing& timing, int status) {
    Table_Row row;
    row.file = name.empty() ? "standard input" : shown_name(name);
    row.status = std::to_string(status);
    row.images = std::to_string(images_listed(listing));
    if (listing.has_summary) row.images += " of " + std::to_string(listing.stated_count);
    row.end = end_word(listing);
    // How quendrel ended, where the listing does not explain it: its signal, exception or status.
    if (!listing.quendrel_exit.as_listed) {
        const std::string cause = quendrel_exit_cause(listing.quendrel_exit);
        // Keeps the cause up to its first " (": "signal 11 (Segmentation fault)" gives " (signal
        // 11)". Where there is no " (", find gives npos and the whole cause is kept, as with
        // "status 3".
        row.end += " (" + cause.substr(0, cause.find(" (")) + ")";
    }
    const bool has_interval = timing.why_no_interval == nullptr;
    if (has_interval) {
        char rate[64];
        // Frames per second from the interval: 40000 us gives "25.000".
        std::snprintf(rate, sizeof rate, "%.3f", 1e6 / timing.interval_us);
        row.rate = rate;
    } else {
        row.rate = "-";
    }
    // Jitter is shown only under the same test the plot's subtitle uses; otherwise it is "-".
    row.jitter = has_interval && timing.largest_deviation_at != 0 ? seconds_text(timing.jitter_us) : "-";
    row.gaps = std::to_string(timing.gaps.size());
    row.frames_missing = std::to_string(timing.frames_missing);
    return row;
}

Table_Row failed_row(const std::string& name, int status) {
    return Table_Row{shown_name(name), std::to_string(status), "-", "not read", "-", "-", "-", "-"};
}

std::string summary_table(const std::vector<Table_Row>& rows) {
    // The header goes in as the first row, so each column is at least as wide as its heading.
    std::vector<Table_Row> all = {{"file", "status", "images", "end", "rate", "jitter", "gaps", "frames missing"}};
    all.insert(all.end(), rows.begin(), rows.end());
    std::string Table_Row::*const columns[] = {&Table_Row::file, &Table_Row::status,        &Table_Row::images,
                                               &Table_Row::end,  &Table_Row::rate,          &Table_Row::jitter,
                                               &Table_Row::gaps, &Table_Row::frames_missing};
    const bool right[] = {false, true, true, false, true, true, true, true};
    std::size_t widths[8] = {};
    for (const Table_Row& row : all)
        for (int c = 0; c < 8; ++c) widths[c] = std::max(widths[c], width_of(row.*columns[c]));
    std::string out;
    for (const Table_Row& row : all) {
        std::string line;
        for (int c = 0; c < 8; ++c) {
            const std::string& cell = row.*columns[c];
            // Every width is the largest over all rows, so this subtraction cannot go below zero.
            const std::string pad(widths[c] - width_of(cell), ' ');
            if (c > 0) line += "  ";
            line += right[c] ? pad + cell : cell + (c < 7 ? pad : "");
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace quendrel
