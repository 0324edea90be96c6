/*
 * Formats log lines on the stack and hands them to the one installed sink, dropping them while
 * there is none.
 */
#include "foundation/log/PlayerLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace foundation {

namespace {

std::atomic<PlayerLogSink> s_sink { nullptr };

} // namespace

void setPlayerLogSink(PlayerLogSink sink)
{
    s_sink.store(sink, std::memory_order_release);
}

void playerLog(int category, const char* format, ...)
{
    PlayerLogSink sink = s_sink.load(std::memory_order_acquire);
    if (!sink)
        return;
    // Longer lines are cut to 1023 characters; a sink that keeps the text must copy it.
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    sink(category, text);
}

} // namespace foundation
