// Checking the inputs the report was given, listings and HIS files alike: quendrel run on each HIS
// file in a folder of its own, several runs at a time, each answer printed in the order the inputs
// were given, then the table or the JSON document.
#pragma once

#include <string>
#include <vector>

namespace quendrel {

struct Report_Input {
    std::string name;    // as given; "-" or empty for standard input
    bool his = false;    // a HIS file, for quendrel to list
    std::string svg;     // where its picture goes, or empty
    std::string frames;  // where its table of frames goes ("-": standard output), or empty
};

struct Check_Options {
    double set_rate = 0;
    bool json = false;
    int jobs = 1;
    std::string quendrel;      // the program, when an input is a HIS file
    bool progress = false;     // a terminal on standard error, for one listing read
    bool status_line = false;  // a terminal on standard error, for the runs of quendrel
    std::string page;          // the night's page beside the pictures, or empty
};

// Returns the status: the highest of the inputs', 3 when the report failed on one.
int check_inputs(const std::vector<Report_Input>& inputs, const Check_Options& options);

}  // namespace quendrel
