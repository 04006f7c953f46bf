// Runs the whole command on any bytes as a HIS file and compares what it prints with a listing
// worked out here on its own; aborts on any difference, or when a scratch file is left behind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_check {

// Works in the current directory: input.his, listing.out and the command's temp.dat.
void check_command_on(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz_check
