// A child for child_process_test: does what its arguments say, one step after another.
//   out TEXT, err TEXT   write TEXT to standard output, standard error
//   args ...             write each argument after it as [HEX], its bytes in hexadecimal, so that
//                        no system's text mode changes them
//   cwd                  write the current folder (UTF-8)
//   sleep MS             sleep
//   exit N               end with status N
//   wait-interrupt       catch interrupts, write "waiting", wait for one, write "got SIGNAL" and die of it
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/file_io.h"
#include "platform/interrupts.h"

namespace {

void write_to(int handle, const std::string& text) { quendrel::write_all(handle, text.data(), text.size()); }

std::string hex(const char* text) {
    std::string digits;
    for (const char* c = text; *c != '\0'; ++c) {
        digits += "0123456789abcdef"[(unsigned char)*c >> 4];
        digits += "0123456789abcdef"[(unsigned char)*c & 15];
    }
    return digits;
}

}  // namespace

int main(int argc, char** argv) {
    argv = quendrel::utf8_arguments(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (step == "out" || step == "err") {
            write_to(step == "out" ? 1 : 2, value);
            ++i;
        } else if (step == "args") {
            for (++i; i < argc; ++i) write_to(1, "[" + hex(argv[i]) + "]");
        } else if (step == "cwd") {
            write_to(1, std::filesystem::current_path().u8string());
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value)));
            ++i;
        } else if (step == "exit") {
            return std::atoi(value);
        } else if (step == "wait-interrupt") {
            if (!quendrel::install_interrupt_handlers()) return 3;
            write_to(1, "waiting");
            // Without a time limit, only an interrupt ends the wait.
            if (quendrel::wait_for_output(nullptr, nullptr, 0, -1) != 0 || quendrel::interrupt_received() == 0)
                return 4;
            write_to(1, " got " + std::to_string(quendrel::interrupt_received()));
            quendrel::die_of_interrupt(quendrel::interrupt_received());
        } else {
            write_to(2, "child_helper: unknown step " + step);
            return 2;
        }
    }
    return 0;
}
