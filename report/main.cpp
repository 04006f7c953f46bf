/*
 * Converts the arguments to UTF-8, then runs the report and returns its exit status.
 */
#include "platform/command_line.h"
#include "report/quendrel_report.h"

int main(int argc, char** argv) {
    argv = quendrel::utf8_arguments(&argc, argv);
    return quendrel::run_report(argc, argv);
}
