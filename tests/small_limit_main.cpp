// quendrel as it is built, but ending its listing after 5 lines instead of 1,000,000.
#include "lister/quendrel.h"
#include "platform/command_line.h"
#include "platform/scratch_guard.h"

int main(int argc, char** argv) {
    quendrel::install_scratch_cleanup();
    argv = quendrel::utf8_arguments(&argc, argv);
    return quendrel::run_quendrel(argc, argv, 5);
}
