// The quendrel-report command: reads one quendrel listing and tells whether frames were dropped,
// the acquisition rate and how steady it was.
#pragma once

namespace quendrel {

// The whole command; returns its exit status (see report_text.h) and never exits by itself.
int run_report(int argc, char** argv);

}  // namespace quendrel
