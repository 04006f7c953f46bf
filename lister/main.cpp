/*
 * Sets up the scratch file's cleanup on interrupt, then runs the command.
 */
#include "lister/quendrel.h"
#include "lister/scratch_guard.h"

int main(int argc, char** argv) {
    quendrel::install_scratch_cleanup();
    return quendrel::run_quendrel(argc, argv);
}
