// The table that ends a check of several inputs: a row per input, aligned for a terminal.
#pragma once

#include <string>
#include <vector>

#include "report/analysis/frame_timing.h"
#include "report/reading/listing.h"

namespace quendrel {

// One input's row, its cells as text.
struct Table_Row {
    std::string file, status, images, end, rate, jitter, gaps, frames_missing;
};

Table_Row table_row(const std::string& name, const Listing& listing, const Frame_Timing& timing, int status);
// An input that could not be read at all.
Table_Row failed_row(const std::string& name, int status);

// The header and the rows, each column as wide as its widest cell in characters (names are
// given in full, as shown_name shows them), numbers to the right.
std::string summary_table(const std::vector<Table_Row>& rows);

}  // namespace quendrel
