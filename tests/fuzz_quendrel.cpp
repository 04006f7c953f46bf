// Fuzz target: any bytes, as a HIS file, through the whole command, both passes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lister/quendrel.h"

namespace {

char work_dir[] = "/tmp/quendrel-fuzz-XXXXXX";

void remove_work_dir() {
    unlink("input.his");
    rmdir(work_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A working directory of our own for the input file and the scratch file.
    if (mkdtemp(work_dir) == nullptr || chdir(work_dir) != 0) std::abort();
    std::atexit(remove_work_dir);
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* input = std::fopen("input.his", "wb");
    if (input == nullptr || std::fwrite(data, 1, size, input) != size || std::fclose(input) != 0)
        std::abort();
    char command[] = "quendrel";
    char path[] = "input.his";
    char* argv[] = {command, path, nullptr};
    const int status = quendrel::run_quendrel(2, argv);
    if (status != quendrel::exit_listing_stopped && status != quendrel::exit_reopen_failed &&
        status != quendrel::exit_limit_reached)
        std::abort();
    // Nothing of the scratch file may outlive a run.
    if (access("temp.dat", F_OK) == 0) std::abort();
    return 0;
}
