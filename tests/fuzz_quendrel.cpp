// Fuzz target: any bytes, as a HIS file, through the whole command, both passes, checked against
// a listing worked out independently (fuzz_check.cpp).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_check.h"

namespace {

char work_dir[] = "/tmp/quendrel-fuzz-XXXXXX";

void remove_work_dir() {
    unlink("input.his");
    unlink("listing.out");
    rmdir(work_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A working directory of our own for the input file, the listing and the scratch file.
    if (mkdtemp(work_dir) == nullptr || chdir(work_dir) != 0) std::abort();
    std::atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_check::check_command_on(data, size);
    return 0;
}
