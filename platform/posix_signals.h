// Between the POSIX sides that catch signals: one way to put a handler on a set of them.
#pragma once

#include <signal.h>

#include <cstddef>

namespace quendrel {

// Puts `handler` on each of the signals (all of them held while it runs), restarting interrupted
// calls, except on a signal ignored at start (nohup, a shell's background job), which stays ignored.
inline void catch_signals_not_ignored(const int* signals, std::size_t count, void (*handler)(int)) {
    for (std::size_t i = 0; i < count; ++i) {
        struct sigaction old_action;
        if (sigaction(signals[i], nullptr, &old_action) != 0 || old_action.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = handler;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (std::size_t other = 0; other < count; ++other) sigaddset(&action.sa_mask, signals[other]);
        sigaction(signals[i], &action, nullptr);
    }
}

}  // namespace quendrel
