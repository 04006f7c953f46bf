// quendrel as it is built, but ending its listing after 5 lines instead of 1,000,000.
#include "lister/quendrel.h"
#include "lister/scratch_guard.h"

int main(int argc, char** argv) {
    quendrel::install_scratch_cleanup();
    return quendrel::run_quendrel(argc, argv, 5);
}
