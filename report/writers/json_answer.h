// The answer for one input as a JSON object, for scripts: the same numbers as the text, every
// finding with its images, its span and its time into the recording.
#pragma once

#include <string>
#include <vector>

#include "report/analysis/frame_timing.h"
#include "report/reading/listing.h"

namespace quendrel {

// `name` is the input as given (empty for standard input), `notes` what the text says of it on
// standard error.
std::string json_answer(const std::string& name, const Listing& listing, const Frame_Timing& timing, int status,
                        const std::vector<std::string>& notes);

// An input that could not be read at all: its name, status and why.
std::string json_failure(const std::string& name, int status, const std::string& why);

}  // namespace quendrel
