// The first look at the file: its first header and comment, and the summary they give.
#pragma once

#include "his/his_header.h"

namespace quendrel {

// Opens the file, reads its first header and comment into `header`, closes it. Returns the head
// status: 0, or the code of the failure, whose message is already written.
int read_his_head(const char* name, HIS_Header* header);

// The summary line for the first header's pixel type (when it has one) and "reading NAME.".
void write_summary(const HIS_Header& header, const char* name);

}  // namespace quendrel
