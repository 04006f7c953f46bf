// Running the built quendrel binary the way a user does, and what to expect from it.
#pragma once

#include <string>
#include <vector>

namespace e2e {

struct Run_Result {
    std::string out;
    std::string err;
    int status = 0;   // exit status as a shell sees it (0..255), when the process exited
    int signal = 0;   // the signal that ended it, or 0
    bool timed_out = false;
};

struct Run_Options {
    std::vector<std::string> args;       // after the command name; may be empty
    std::string cwd;                     // working directory of the run
    std::vector<std::string> env;        // extra NAME=value entries
    bool remove_cwd = false;             // remove the working directory once the run is in it
    bool as_nobody = false;              // drop root's rights before the run starts
    std::string stdout_path;             // where standard output goes instead of being captured
    int timeout_seconds = 60;
};

// A fresh empty directory under the system's temporary folder.
std::string make_temp_dir();
void remove_tree(const std::string& path);

std::string read_file(const std::string& path);
bool write_file(const std::string& path, const std::string& bytes);

// The directory's entries, sorted.
std::vector<std::string> dir_entries(const std::string& path);

// Starts the binary and returns at once; wait_for collects it.
struct Started_Run {
    int pid = -1;
    std::string out_path, err_path, capture_dir;
    int timeout_seconds = 60;
};
Started_Run start_quendrel(const Run_Options& options);
Run_Result wait_for(const Started_Run& run);
Run_Result run_quendrel(const Run_Options& options);

// What printf("%d\t%g\t%lf\n") makes of one listing line.
std::string listing_line(int ordinal, double time, double difference);

// The listing of records with these time stamps, previous time starting at 0.
std::string listing(const std::vector<double>& times);

// The environment that preloads the fault-injection library with these faults (see
// fault_injection.c for their spelling).
std::vector<std::string> fault_env(const std::string& faults);

}  // namespace e2e
