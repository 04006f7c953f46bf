#include "e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace e2e {

std::string make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quendrel-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    chmod(pattern.c_str(), 0777);  // runs as nobody must be able to enter it
    return pattern;
}

void remove_tree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

std::vector<std::string> dir_entries(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Started_Run start_quendrel(const Run_Options& options) {
    Started_Run run;
    run.capture_dir = make_temp_dir();
    run.out_path = options.stdout_path.empty() ? run.capture_dir + "/stdout" : options.stdout_path;
    run.err_path = run.capture_dir + "/stderr";
    run.timeout_seconds = options.timeout_seconds;

    // Everything the child needs is prepared here: after fork it may only make system calls.
    std::vector<std::string> arg_strings = {QUENDREL_BINARY};
    arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    for (std::string& a : arg_strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& extra : options.env) replaced = replaced || extra.rfind(name, 0) == 0;
        if (!replaced) env_strings.push_back(entry);
    }
    env_strings.insert(env_strings.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0666);
        const int err = open(run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int in = open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(120);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(121);
        if (options.remove_cwd && rmdir(options.cwd.c_str()) != 0) _exit(122);
        if (options.as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(123);
        // Whatever the test runner ignores, the command starts as from a shell.
        for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) signal(sig, SIG_DFL);
        execve(argv[0], argv.data(), envp.data());
        _exit(124);
    }
    run.pid = pid;
    return run;
}

Run_Result wait_for(const Started_Run& run) {
    Run_Result result;
    int wstatus = 0;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run.timeout_seconds);
    for (;;) {
        const pid_t done = waitpid(run.pid, &wstatus, WNOHANG);
        if (done == run.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &wstatus, 0);
            result.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    if (WIFSIGNALED(wstatus)) result.signal = WTERMSIG(wstatus);
    if (run.out_path.rfind(run.capture_dir, 0) == 0) result.out = read_file(run.out_path);
    result.err = read_file(run.err_path);
    remove_tree(run.capture_dir);
    return result;
}

Run_Result run_quendrel(const Run_Options& options) { return wait_for(start_quendrel(options)); }

std::string listing_line(int ordinal, double time, double difference) {
    char line[1024];
    std::snprintf(line, sizeof line, "%d\t%g\t%lf\n", ordinal, time, difference);
    return line;
}

std::string listing(const std::vector<double>& times) {
    std::string out;
    double previous = 0.0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        out += listing_line(int(i + 1), times[i], times[i] - previous);
        previous = times[i];
    }
    return out;
}

std::vector<std::string> fault_env(const std::string& faults) {
    // A sanitizer runtime would refuse to start behind a preloaded library.
    return {"LD_PRELOAD=" QUENDREL_FAULT_LIBRARY, "QUENDREL_FAULT=" + faults,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

}  // namespace e2e
