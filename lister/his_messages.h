// What the command says about a file: one table for every finding of the reader, its message and
// the code it ends the run with in either pass.
#pragma once

#include <cstdint>

#include "his/his_reader.h"

namespace quendrel {

enum His_Pass { summary_pass, listing_pass };

// Writes the finding's message and returns its code: in the summary pass the head status, in the
// listing pass the number of its failure line, or, for a file that cannot be opened again, the
// exit status. `items_passed` is the count of whole pixel-data items that a short pixel-data read
// found; `name` the file's name, for a file that cannot be opened.
int report_his_status(His_Status status, His_Pass pass, std::int64_t items_passed = 0, const char* name = "");

}  // namespace quendrel
