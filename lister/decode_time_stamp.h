// Turning a header's time stamp into a double through the scratch file temp.dat.
#pragma once

#include "his/his_header.h"

namespace quendrel {

// Failure values that stand in the listing in place of a time stamp.
constexpr double scratch_cannot_open = -10.0;
constexpr double scratch_cannot_write = -11.0;
constexpr double scratch_cannot_read = -1.0;

// Writes the eight time-stamp bytes to temp.dat in the working directory, reads them back as one
// double and deletes the file. Never touches a temp.dat that it did not create. Its messages go
// to standard output through standard_output.h, in line with the listing.
double decode_time_stamp(const HIS_Header& header);

}  // namespace quendrel
