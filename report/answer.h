// One input's whole answer, made once from its listing: the text, what is said on standard error,
// the JSON object, the table's row and the status, and its picture written where one is asked for.
// The listing itself is not kept.
#pragma once

#include <string>
#include <vector>

#include "report/reading/listing.h"
#include "report/writers/summary_table.h"

namespace quendrel {

struct Answer {
    std::string out;                 // the report's lines
    std::vector<std::string> notes;  // for standard error, without the program's name
    std::string json;
    Table_Row row;
    int status = 0;           // 0, 1, 2; 3 when the input could not be read or its picture not written
    bool read = true;         // false when not even a listing came of it
    bool drawn = false;       // its picture was written
    bool frames_out = false;  // its frames went to standard output in place of the text
};

// `name` is the input as given, empty for standard input; `svg_path` empty for no picture;
// `frames_path` empty for no table of frames, "-" for standard output.
Answer answer_listing(const std::string& name, const Listing& listing, double set_rate, const std::string& svg_path,
                      const std::string& frames_path = std::string());

// An input the report could not read: status 3 and why.
Answer answer_failure(const std::string& name, const std::string& why);

}  // namespace quendrel
