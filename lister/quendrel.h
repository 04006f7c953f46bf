// The quendrel command: lists the time stamps of the images in one HIS file.
#pragma once

#include "his/his_header.h"

namespace quendrel {

// How a run ends; a shell sees -1 as 255 and -10 as 246.
constexpr int exit_limit_reached = 0;
constexpr int exit_failure = -1;
constexpr int exit_reopen_failure = -10;

// The whole command; returns its exit status (0, -1 or -10) and never exits by itself.
int run_quendrel(int argc, char** argv);

// Opens the file, reads its first header and comment, closes it. Returns the head status:
// 0, or the code of the failure, whose message is already written.
int read_his_head(const char* name, HIS_Header* header);

// Walks the file from its first record, one listing line per record; returns the exit status.
// Takes over the comment buffer that `header` holds.
int run_listing_pass(HIS_Header* header, const char* path);

}  // namespace quendrel
