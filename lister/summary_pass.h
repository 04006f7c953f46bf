// The first look at the file: its first header and comment, and the summary they give.
#pragma once

#include "his/his_header.h"
#include "his/his_reader.h"

namespace quendrel {

// Opens the file into `stream`, reads its first header and comment into `header`, and closes it
// again, unless it is not a regular file: a pipe, a FIFO or a device cannot be read from the start
// a second time, so it stays open, just past the first comment, for the listing to go on from
// there, and `kept_open` says so. Returns the head status: 0, or the code of the failure (whose
// message is already written), after which nothing is left open.
int read_his_head(const char* name, HIS_Header* header, HIS_Stream* stream, bool* kept_open);

// The summary line for the first header's pixel type (when it has one) and "reading NAME.".
void write_summary(const HIS_Header& header, const char* name);

}  // namespace quendrel
