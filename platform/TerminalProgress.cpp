/*
 * Rewrites one status line on stderr by starting each update with a carriage return and no
 * newline; finish then supplies the newline.
 */
#include "platform/TerminalProgress.h"

#include <cstdio>
#include <unistd.h>
#include <utility>

namespace platform {

TerminalProgress::TerminalProgress(std::string program, std::string step, int total)
    : m_program(std::move(program))
    , m_step(std::move(step))
    , m_total(total)
    , m_shown(total > 1 && ::isatty(STDERR_FILENO))
{
}

void TerminalProgress::stepDone(int done)
{
    auto now = std::chrono::steady_clock::now();
    if (!m_shown || (done < m_total && now < m_next))
        return;
    m_next = now + std::chrono::milliseconds(500);
    // Pending standard output goes out first, so it does not land in the middle of the progress
    // line.
    std::fflush(stdout);
    std::fprintf(stderr, "\r%s: %s %d of %d", m_program.c_str(), m_step.c_str(), done, m_total);
    std::fflush(stderr);
    m_written = true;
}

void TerminalProgress::finish()
{
    if (m_written)
        std::fputc('\n', stderr);
    // Cleared so that a second finish, such as the destructor's, adds no blank line.
    m_written = false;
}

} // namespace platform
