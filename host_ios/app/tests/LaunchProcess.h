#pragma once

#include <cstdio>
#include <string>
#include <sys/wait.h>

// Runs the launcher with arguments (a shell command line) and collects what it prints.
struct LaunchResult {
    int status;
    std::string output; // standard output and error together
};

// With a time limit, a launcher still running after that many seconds is ended (status 124).
inline LaunchResult launch(const std::string& arguments, int timeLimitSeconds = 0)
{
    std::string limit = timeLimitSeconds > 0 ? "timeout -k 10 " + std::to_string(timeLimitSeconds) + " " : "";
    std::string command = limit + GLIMT_APP_LAUNCHER + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    LaunchResult run { -1, {} };
    char buffer[4096];
    size_t n;
    while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, n);
    int status = pipe ? pclose(pipe) : -1;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
