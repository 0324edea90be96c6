#pragma once

#include <chrono>
#include <string>

namespace platform {

// How far a counted run of a program has come, shown on the error output when that is a
// terminal: one line ("glimt-app: frame 120 of 640") rewritten at most twice a second and at
// the last step. Into a pipe or a file it writes nothing. A run of one step shows nothing.
class TerminalProgress {
public:
    // program and what a step is ("frame") name the line; total is the number of steps.
    TerminalProgress(std::string program, std::string step, int total);
    ~TerminalProgress() { finish(); }
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    // done steps of the total are done.
    void stepDone(int done);
    // Ends the line, before the program's next words on either output.
    void finish();

private:
    std::string m_program;
    std::string m_step;
    int m_total;
    bool m_shown;
    bool m_written { false };
    std::chrono::steady_clock::time_point m_next {};
};

} // namespace platform
