#include "report/input_check.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "output/standard_output.h"
#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/interrupts.h"
#include "platform/private_folder.h"
#include "platform/program_paths.h"
#include "report/answer.h"
#include "report/night_index.h"
#include "report/night_status.h"
#include "report/reading/listing_input.h"
#include "report/text/text_encoding.h"
#include "report/writers/json_answer.h"
#include "report/writers/report_text.h"

namespace quendrel {

namespace {

constexpr std::size_t pipe_read_size = std::size_t(1) << 16;

bool is_standard_input(const std::string& name) { return name.empty() || name == "-"; }

// A quendrel run in progress: its child, its folder, and the listing read from it so far.
struct Run {
    std::size_t input = 0;
    Child_Process child;
    std::string folder;
    Listing_Reader reader;
    std::unique_ptr<Listing> listing;
    Status_Clock::time_point started;
};

struct Check {
    const std::vector<Report_Input>* inputs = nullptr;
    const Check_Options* options = nullptr;
    std::vector<Answer> answers;
    std::vector<bool> done;
    std::size_t printed = 0;
    std::vector<Run> runs;
    int status = 0;
    Status_Line status_line;
};

std::string answer_name(const std::string& name) { return is_standard_input(name) ? std::string() : name; }

// What failed on an input, by its name: shown escaped, and said when the name ends in a carriage
// return, as names from a Windows list given through xargs do.
std::string failure_on(const char* what, const std::string& name, int error) {
    const bool carriage_return = !name.empty() && name.back() == '\r';
    return std::string(what) + " " + shown_name(name) + ": " + std::strerror(error) +
           (carriage_return ? " (the name ends in a carriage return)" : "");
}

Answer read_listing_input(const Report_Input& input, const Check_Options& options) {
    const bool from_file = !is_standard_input(input.name);
    const std::string name = from_file ? input.name : "standard input";
    const int handle = from_file ? open_for_reading(input.name.c_str()) : standard_input_handle();
    if (handle < 0) return answer_failure(answer_name(input.name), failure_on("cannot open", name, errno));
    Listing listing;
    const bool read = read_listing(handle, &listing, options.progress);
    const int read_error = errno;
    if (from_file) close_file(handle);
    if (!read) return answer_failure(answer_name(input.name), failure_on("cannot read", name, read_error));
    return answer_listing(answer_name(input.name), listing, options.set_rate, input.svg, input.frames);
}

// Starts quendrel on the HIS file in a new folder of its own; false with the answer given when it
// cannot be started.
bool start_run(Check* check, std::size_t index) {
    const Report_Input& input = (*check->inputs)[index];
    const std::string absolute = absolute_path(input.name.c_str());
    if (absolute.empty()) {
        check->answers[index] = answer_failure(input.name, failure_on("cannot find", input.name, errno));
        return false;
    }
    Run run;
    run.input = index;
    run.folder = make_private_folder();
    if (run.folder.empty()) {
        check->answers[index] = answer_failure(
            input.name, std::string("cannot make a folder for quendrel to run in: ") + std::strerror(errno));
        return false;
    }
    if (!start_child(check->options->quendrel.c_str(), {absolute}, run.folder.c_str(), &run.child)) {
        const int error = errno;
        remove_private_folder(run.folder);
        check->answers[index] = answer_failure(input.name, failure_on("cannot run", check->options->quendrel, error));
        return false;
    }
    run.listing.reset(new Listing());
    run.started = Status_Clock::now();
    check->runs.push_back(std::move(run));
    return true;
}

// How quendrel ended, and whether its listing's end explains that (a crash, the out-of-memory
// killer or a status of no end of quendrel's does not).
Quendrel_Exit quendrel_exit(const Child_Exit& how, const Listing& listing) {
    Quendrel_Exit exit;
    if (how.signal != 0) {
        exit.how = Quendrel_Exit::signal;
        exit.value = how.signal;
        exit.signal_name = signal_name(how.signal);
        exit.as_listed = false;
        return exit;
    }
    const std::optional<int> listed = listed_exit_code(listing);
    exit.as_listed = listed && child_returned(how, *listed);
    if (child_excepted(how)) {
        exit.how = Quendrel_Exit::exception;
        exit.value = std::int64_t(static_cast<unsigned>(how.status));
    } else {
        exit.how = Quendrel_Exit::status;
        exit.value = how.status;
    }
    return exit;
}

// The run has ended: its folder goes, and its listing becomes its answer.
void finish_run(Check* check, std::size_t at) {
    Run& run = check->runs[at];
    close_file(run.child.output);
    Child_Exit how;
    const bool waited = wait_for_child(&run.child, &how);
    const Report_Input& input = (*check->inputs)[run.input];
    const bool removed = remove_private_folder(run.folder);
    const int error = errno;
    finish_listing(&run.reader, run.listing.get());
    if (waited) run.listing->quendrel_exit = quendrel_exit(how, *run.listing);
    Answer& answer = check->answers[run.input];
    answer = answer_listing(input.name, *run.listing, check->options->set_rate, input.svg, input.frames);
    if (!removed) {
        answer.notes.push_back(failure_on("cannot remove quendrel's folder", run.folder, error));
        answer.status = report_failed;
    }
    check->done[run.input] = true;
    check->runs.erase(check->runs.begin() + std::ptrdiff_t(at));
}

// Every run ends at once, as the interrupt would have ended it, and its folder goes.
void stop_runs(Check* check, int signal) {
    for (Run& run : check->runs) stop_child(run.child, signal);
    for (Run& run : check->runs) {
        close_file(run.child.output);
        Child_Exit how;
        wait_for_child(&run.child, &how);
        remove_private_folder(run.folder);
    }
    check->runs.clear();
}

void print_answer(const Check& check, std::size_t index) {
    const std::vector<Report_Input>& inputs = *check.inputs;
    const Answer& answer = check.answers[index];
    const bool several = inputs.size() > 1;
    const std::string& name = inputs[index].name;
    // A table of frames on standard output stands in place of the text.
    if (!check.options->json && !answer.frames_out) {
        // One input that could not be read says so on standard error alone, as it always did.
        if (several || (!is_standard_input(name) && answer.read)) put_out(("file: " + shown_name(name) + "\n").c_str());
        put_out(answer.out.data(), answer.out.size());
    }
    const std::string about = several ? shown_name(name) + ": " : std::string();
    for (const std::string& note : answer.notes) put_err(("quendrel-report: " + about + note + "\n").c_str());
}

// The answers that are ready, in the inputs' order.
void print_ready(Check* check) {
    while (check->printed < check->done.size() && check->done[check->printed]) {
        clear_status_line(&check->status_line);
        print_answer(*check, check->printed);
        check->status = std::max(check->status, check->answers[check->printed].status);
        // What was printed is not needed again, but for the table and the JSON document.
        check->answers[check->printed].out.clear();
        check->answers[check->printed].out.shrink_to_fit();
        ++check->printed;
    }
}

// Reads what the runs have written; a run whose output has ended is finished. The wait ends in
// time for the status line.
void read_runs(Check* check, std::vector<unsigned char>* bytes) {
    std::vector<int> handles;
    for (const Run& run : check->runs) handles.push_back(run.child.output);
    std::unique_ptr<bool[]> ready(new bool[handles.size()]());
    const int wait_ms = status_line_wait_ms(check->status_line);
    if (wait_for_output(handles.data(), ready.get(), handles.size(), wait_ms) <= 0) return;
    for (std::size_t i = handles.size(); i-- > 0;) {
        if (!ready[i]) continue;
        Run& run = check->runs[i];
        const std::int64_t got = read_some(run.child.output, bytes->data(), bytes->size());
        if (got > 0) {
            feed_listing(&run.reader, run.listing.get(), bytes->data(), std::size_t(got));
        } else {
            finish_run(check, i);
        }
    }
}

// How far the check has got, for the status line: the runs are kept in the order they started.
Night_Progress progress(const Check& check) {
    Night_Progress now;
    now.done = std::size_t(std::count(check.done.begin(), check.done.end(), true));
    now.total = check.done.size();
    if (!check.runs.empty()) {
        const Run& longest = check.runs.front();
        now.running = (*check.inputs)[longest.input].name;
        now.images = images_listed(*longest.listing);
        now.started = longest.started;
    }
    return now;
}

void print_end(const Check& check) {
    const std::vector<Report_Input>& inputs = *check.inputs;
    if (check.options->json) {
        std::string json = "{\"status\": " + std::to_string(check.status) + ", \"inputs\": [";
        for (std::size_t i = 0; i < check.answers.size(); ++i) json += (i == 0 ? "" : ", ") + check.answers[i].json;
        json += "]}\n";
        put_out(json.data(), json.size());
        return;
    }
    if (inputs.size() < 2) return;
    std::vector<Table_Row> rows;
    for (const Answer& answer : check.answers) rows.push_back(answer.row);
    const std::string table = "\n" + summary_table(rows);
    put_out(table.data(), table.size());
}

}  // namespace

int check_inputs(const std::vector<Report_Input>& inputs, const Check_Options& options) {
    Check check;
    check.inputs = &inputs;
    check.options = &options;
    check.answers.resize(inputs.size());
    check.done.assign(inputs.size(), false);
    const bool runs_quendrel = std::any_of(inputs.begin(), inputs.end(), [](const Report_Input& i) { return i.his; });
    // Only a check that runs quendrel has folders to remove before it ends.
    if (runs_quendrel && !install_interrupt_handlers()) {
        put_err(("quendrel-report: cannot catch interrupts: " + std::string(std::strerror(errno)) + "\n").c_str());
        return report_failed;
    }
    std::vector<unsigned char> bytes(pipe_read_size);
    std::size_t next = 0;
    const std::size_t jobs = std::size_t(std::max(options.jobs, 1));
    start_status_line(&check.status_line, options.status_line && runs_quendrel);
    while (check.printed < inputs.size()) {
        if (runs_quendrel && interrupt_received() != 0) {
            const int signal = interrupt_received();
            stop_runs(&check, signal);
            flush_out();
            clear_status_line(&check.status_line);
            put_err(
                ("quendrel-report: interrupted: " + files_checked(progress(check).done, inputs.size()) + "\n").c_str());
            die_of_interrupt(signal);
        }
        while (check.runs.size() < jobs && next < inputs.size()) {
            const std::size_t index = next++;
            if (!inputs[index].his) {
                check.answers[index] = read_listing_input(inputs[index], options);
                check.done[index] = true;
            } else if (!start_run(&check, index)) {
                check.done[index] = true;
            }
            if (runs_quendrel && interrupt_received() != 0) break;
        }
        print_ready(&check);
        if (!check.runs.empty()) {
            read_runs(&check, &bytes);
            show_status_line(&check.status_line, progress(check));
        }
    }
    clear_status_line(&check.status_line);
    if (!options.page.empty())
        check.status = std::max(check.status, write_night_index(options.page, inputs, check.answers, check.status));
    print_end(check);
    return check.status;
}

}  // namespace quendrel
