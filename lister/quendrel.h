// The quendrel command: lists the time stamps of the images in one HIS file.
#pragma once

#include <cstdint>

namespace quendrel {

// The three ways a run ends; a shell sees -1 as 255 and -10 as 246.
constexpr int exit_limit_reached = 0;     // the listing reached its limit of lines
constexpr int exit_listing_stopped = -1;  // at the end of the file or a damaged record, or no listing
constexpr int exit_reopen_failed = -10;   // the file could not be opened again for the listing

// A run lists at most this many images.
constexpr std::uint32_t listing_limit = 1000000;

// The whole command; returns its exit status and never exits by itself.
int run_quendrel(int argc, char** argv, std::uint32_t limit = listing_limit);

}  // namespace quendrel
