// What the command says about a file's structure: one place for every message of the reader's
// findings, and the code that each finding ends the run with.
#pragma once

#include <cstdint>

#include "his/his_reader.h"

namespace quendrel {

// The code that a read failure ends the listing with; the file ending in a header is -1.
constexpr int read_error_code = -25;

// Writes the finding's message to standard error and returns its code: the head status in the
// summary pass, the number in the failure line in the listing pass. `items_passed` is the count
// of whole pixel-data items that a short pixel-data read found.
int report_his_status(His_Status status, std::int64_t items_passed = 0);

}  // namespace quendrel
