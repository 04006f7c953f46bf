// The night's page written beside its pictures, from the answers the table is made of.
#pragma once

#include <string>
#include <vector>

#include "report/answer.h"
#include "report/input_check.h"

namespace quendrel {

// Writes the page at `path`, in the pictures' folder, for the inputs and their answers and the
// status of them all. Returns 0, or report_failed once standard error has said why not.
int write_night_index(const std::string& path, const std::vector<Report_Input>& inputs,
                      const std::vector<Answer>& answers, int status);

}  // namespace quendrel
